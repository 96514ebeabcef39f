// The wrapper's field readers, parameter entry points and single-opcode
// dispatcher operations.
#include <cstring>

#include "FaultGuard.h"
#include "SLV_VSTHost.h"

namespace {
// ReadText and ReadAnyText hand the plug-in a buffer of this size. It is far larger than the
// limits below, so a text somewhat over its limit still fits and CheckText can measure it.
constexpr size_t kTextBufferSize = 256;
constexpr size_t kProgramNameLimit = 24;
constexpr size_t kParamTextLimit = 8;
constexpr size_t kVendorTextLimit = 64;
} // namespace

// --- field readers ----------------------------------------------------------

int32_t TCustomVstPlugIn::numPrograms() const
{
    // The field is read from the effect on each call and not cached, so a value the plug-in
    // changes shows up at the next read. Without an effect the answer is 0, as in the readers
    // below.
    return FEffect ? FEffect->numPrograms : 0;
}
int32_t TCustomVstPlugIn::numParams() const
{
    return FEffect ? FEffect->numParams : 0;
}
int32_t TCustomVstPlugIn::numInputs() const
{
    return FEffect ? FEffect->numInputs : 0;
}
int32_t TCustomVstPlugIn::numOutputs() const
{
    return FEffect ? FEffect->numOutputs : 0;
}
int32_t TCustomVstPlugIn::InitialDelay() const
{
    return FEffect ? FEffect->initialDelay : 0;
}
int32_t TCustomVstPlugIn::Version() const
{
    return FEffect ? FEffect->version : 0;
}

std::string TCustomVstPlugIn::UniqueID() const
{
    if (!FEffect)
        return std::string();
    // The cast to unsigned keeps the shifts below free of sign extension when the top bit of the
    // ID is set.
    const auto id = static_cast<uint32_t>(FEffect->uniqueID);
    std::string text(4, '\0');
    // The highest byte comes first: 0x41424344 gives "ABCD" on any byte order. An ID of 0 gives
    // four NUL characters, not an empty string; only a missing effect gives that.
    text[0] = static_cast<char>(id >> 24);
    text[1] = static_cast<char>(id >> 16);
    text[2] = static_cast<char>(id >> 8);
    text[3] = static_cast<char>(id);
    return text;
}

// --- parameters --------------------------------------------------------------

float TCustomVstPlugIn::GetParameter(int32_t index)
{
    // A missing entry point answers 0.0, which the caller cannot tell from a parameter that really
    // stands at 0.0.
    if (!FEffect || !FEffect->getParameter)
        return 0.0f;
    return FEffect->getParameter(FEffect, index);
}

namespace {
// Carries the arguments of one setParameter call through the single void pointer that
// RunFaultGuarded passes on. It lives on the stack of SetParameter for the length of the call.
struct TParameterWrite {
    AEffect* effect;
    int32_t index;
    float value;
};

void RunSetParameter(void* context)
{
    auto* w = static_cast<TParameterWrite*>(context);
    w->effect->setParameter(w->effect, w->index, w->value);
}
} // namespace

void TCustomVstPlugIn::SetParameter(int32_t index, float value)
{
    if (!FEffect || !FEffect->setParameter)
        return;
    // Guarded against processor faults only: the plug-in's C++ exceptions
    // pass as before.
    TParameterWrite write{FEffect, index, value};
    if (!RunFaultGuarded(&RunSetParameter, &write))
        NoteFault("setParameter");
}

// --- texts -------------------------------------------------------------------

bool TCustomVstPlugIn::CheckingStringLengths() const
{
    // A wrapper without a host never checks lengths, so CheckText lets every text pass there.
    TCustomVstHost* host = Host();
    return host && host->CheckStringLengths();
}

void TCustomVstPlugIn::CheckText(const std::string& text, size_t limit, bool assertion, int line) const
{
    // The limit itself is still allowed: with a limit of 8, a text of 8 characters passes and one
    // of 9 throws. The text is never shortened, whether checks are on or off.
    if (!CheckingStringLengths() || text.size() <= limit)
        return;
    if (assertion)
        throw EAssertionFailed("Assertion fehlges", "SLV_VSTHost", line);
    throw Exception("String too short");
}

// Opcodes differ in what their result means, so takeOnNonZero says which result marks a valid
// text. The raw result goes out through the optional pointer even when the text is refused.
std::string TCustomVstPlugIn::ReadText(int32_t opcode, int32_t index, bool takeOnNonZero, VstIntPtr* result)
{
    // The buffer starts zeroed, so a plug-in that ignores the opcode yields an empty text and not
    // stack garbage.
    char buffer[kTextBufferSize] = {};
    VstIntPtr r = CallDispatcher(opcode, index, 0, buffer, 0.0f);
    if (result)
        *result = r;
    // With takeOnNonZero false, a result of 0 keeps the text and 1 drops it; with true it is the
    // reverse. CallDispatcher also returns 0 when the call fails, so a failed call is dropped only
    // in the second case.
    if ((r != 0) != takeOnNonZero)
        return std::string();
    // A plug-in that fills the whole buffer gets no terminator: stop at its end.
    return std::string(buffer, strnlen(buffer, kTextBufferSize));
}

std::string TCustomVstPlugIn::ProgramName()
{
    if (!FActive)
        return std::string();
    std::string text = ReadText(effGetProgramName, 0, false);
    CheckText(text, kProgramNameLimit, false, __LINE__);
    return text;
}

void TCustomVstPlugIn::SetProgramName(const std::string& name)
{
    if (!FActive)
        return;
    // The dispatcher takes a non-const pointer, and a plug-in that writes through it must not
    // alter the caller's string.
    std::string copy = name; // the plug-in gets a text of its own
    CallDispatcher(effSetProgramName, 0, 0, copy.data(), 0.0f);
}

std::string TCustomVstPlugIn::GetParamLabel(int32_t index)
{
    if (!FActive)
        return std::string();
    std::string text = ReadText(effGetParamLabel, index, false);
    CheckText(text, kParamTextLimit, false, __LINE__);
    return text;
}

std::string TCustomVstPlugIn::GetParamDisplay(int32_t index)
{
    if (!FActive)
        return std::string();
    std::string text = ReadText(effGetParamDisplay, index, false);
    CheckText(text, kParamTextLimit, false, __LINE__);
    return text;
}

std::string TCustomVstPlugIn::GetParamName(int32_t index)
{
    if (!FActive)
        return std::string();
    std::string text = ReadText(effGetParamName, index, false);
    CheckText(text, kParamTextLimit, false, __LINE__);
    return text;
}

std::string TCustomVstPlugIn::VendorString()
{
    if (!FActive)
        return std::string();
    std::string text = ReadText(effGetVendorString, 0, true);
    CheckText(text, kVendorTextLimit, true, __LINE__);
    return text;
}

std::string TCustomVstPlugIn::ProductString()
{
    if (!FActive)
        return std::string();
    std::string text = ReadText(effGetProductString, 0, true);
    CheckText(text, kVendorTextLimit, true, __LINE__);
    return text;
}

VstIntPtr TCustomVstPlugIn::ShellGetNextPlugin(std::string& name)
{
    // Cleared before anything can return or throw, so the caller never sees the name of the
    // previous sub-plug-in again. When the result is 0, ReadText refuses the text and the name
    // stays empty.
    name.clear();
    if (!FActive)
        return 0;
    VstIntPtr result = 0;
    std::string text = ReadText(effShellGetNextPlugin, 0, true, &result);
    CheckText(text, kVendorTextLimit, true, __LINE__);
    name = text;
    return result;
}

// --- texts whatever the result ------------------------------------------------

std::string TCustomVstPlugIn::ReadAnyText(int32_t opcode, int32_t index, size_t limit, bool assertion, int line)
{
    // Unlike ReadText, this checks FActive itself and ignores the dispatcher's result: whatever
    // the plug-in wrote into the buffer is the text. The callers below pass their own line number
    // for the assertion.
    if (!FActive)
        return std::string();
    char buffer[kTextBufferSize] = {};
    CallDispatcher(opcode, index, 0, buffer, 0.0f);
    std::string text(buffer, strnlen(buffer, kTextBufferSize));
    CheckText(text, limit, assertion, line);
    return text;
}

std::string TCustomVstPlugIn::ParamNameText(int32_t index)
{
    return ReadAnyText(effGetParamName, index, kParamTextLimit, false, __LINE__);
}

std::string TCustomVstPlugIn::ParamLabelText(int32_t index)
{
    return ReadAnyText(effGetParamLabel, index, kParamTextLimit, false, __LINE__);
}

std::string TCustomVstPlugIn::ParamDisplayText(int32_t index)
{
    return ReadAnyText(effGetParamDisplay, index, kParamTextLimit, false, __LINE__);
}

std::string TCustomVstPlugIn::ProgramNameText()
{
    return ReadAnyText(effGetProgramName, 0, kProgramNameLimit, false, __LINE__);
}

std::string TCustomVstPlugIn::VendorText()
{
    return ReadAnyText(effGetVendorString, 0, kVendorTextLimit, true, __LINE__);
}

std::string TCustomVstPlugIn::ProductText()
{
    return ReadAnyText(effGetProductString, 0, kVendorTextLimit, true, __LINE__);
}

std::string TCustomVstPlugIn::EffectNameText()
{
    return ReadAnyText(effGetEffectName, 0, kVendorTextLimit, true, __LINE__);
}

// --- programs ------------------------------------------------------------------

int32_t TCustomVstPlugIn::ProgramNr()
{
    // Asks the plug-in each time and refreshes FProgramNr, which SetProgramNr compares against. A
    // closed effect sets it to -1, so a later request for program 0 is not taken for a repeat.
    if (FActive)
        FProgramNr = static_cast<int32_t>(CallDispatcher(effGetProgram, 0, 0, nullptr, 0.0f));
    else
        FProgramNr = -1;
    return FProgramNr;
}

void TCustomVstPlugIn::SetProgramNr(int32_t n)
{
    // The comparison uses the last known number, not the plug-in's current one. If the plug-in
    // switched programs by itself, call ProgramNr first or use SelectProgram, which always sends
    // the change.
    if (!FActive || n == FProgramNr)
        return;
    FProgramNr = n;
    CallDispatcher(effSetProgram, 0, n, nullptr, 0.0f);
}

void TCustomVstPlugIn::SelectProgram(int32_t n)
{
    if (!FActive)
        return;
    FProgramNr = n;
    // The begin and end opcodes must enclose the change, so that the plug-in can treat all that
    // happens between them as one program switch.
    CallDispatcher(effBeginSetProgram, 0, 0, nullptr, 0.0f);
    CallDispatcher(effSetProgram, 0, n, nullptr, 0.0f);
    CallDispatcher(effEndSetProgram, 0, 0, nullptr, 0.0f);
}

// --- single opcodes --------------------------------------------------------------

int32_t TCustomVstPlugIn::VendorVersion()
{
    // A closed effect answers -1 here, but CallDispatcher answers 0 when an open one fails, so the
    // two cases stay distinct.
    return FActive ? static_cast<int32_t>(CallDispatcher(effGetVendorVersion, 0, 0, nullptr, 0.0f)) : -1;
}

VstIntPtr TCustomVstPlugIn::GetVstVersion()
{
    return FActive ? CallDispatcher(effGetVstVersion, 0, 0, nullptr, 0.0f) : -1;
}

VstIntPtr TCustomVstPlugIn::GetPlugCategory()
{
    return FActive ? CallDispatcher(effGetPlugCategory, 0, 0, nullptr, 0.0f) : 0;
}

void TCustomVstPlugIn::SetPanLaw(int32_t type, float gain)
{
    if (FActive)
        CallDispatcher(effSetPanLaw, 0, type, nullptr, gain);
}

VstIntPtr TCustomVstPlugIn::SetSampleRate(float rate)
{
    // From here on the operations do not test FActive; they reach any effect that is present, open
    // or not. Without one, CallDispatcher returns 0.
    return CallDispatcher(effSetSampleRate, 0, 0, nullptr, rate);
}

VstIntPtr TCustomVstPlugIn::SetBlockSize(int32_t size)
{
    return CallDispatcher(effSetBlockSize, 0, size, nullptr, 0.0f);
}

VstIntPtr TCustomVstPlugIn::MainsChanged(bool on)
{
    return CallDispatcher(effMainsChanged, 0, on ? 1 : 0, nullptr, 0.0f);
}

VstIntPtr TCustomVstPlugIn::Identify()
{
    return CallDispatcher(effIdentify, 0, 0, nullptr, 0.0f);
}

VstIntPtr TCustomVstPlugIn::GetChunk(void*& p, bool isPreset)
{
    // The plug-in writes the address of its data into p and returns the size. Nothing is copied or
    // freed here, and p keeps its old value if the plug-in writes nothing, so set it to null
    // beforehand.
    return CallDispatcher(effGetChunk, isPreset ? 1 : 0, 0, &p, 0.0f);
}

VstIntPtr TCustomVstPlugIn::SetChunk(void* p, int32_t size, bool isPreset)
{
    return CallDispatcher(effSetChunk, isPreset ? 1 : 0, size, p, 0.0f);
}

VstIntPtr TCustomVstPlugIn::SetBypass(bool on)
{
    return CallDispatcher(effSetBypass, 0, on ? 1 : 0, nullptr, 0.0f);
}

VstIntPtr TCustomVstPlugIn::CanDo(const std::string& capability)
{
    std::string copy = capability;
    return CallDispatcher(effCanDo, 0, 0, copy.data(), 0.0f);
}
