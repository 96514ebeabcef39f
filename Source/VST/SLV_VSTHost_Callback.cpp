// The host callback: finds the calling wrapper and host, raises the
// wrapper's events for notifications, answers queries from the host's
// settings, the process-wide values and the time information.
//
// Any thread may call it, also re-entrantly from inside a dispatcher call.
// No exception leaves it: any failure answers 0.
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "SLV_VSTHost.h"
#include "SLV_VSTHost_CallbackWindows.h"

const char* const kUnknownHostVendor = "Selvane Project";
const char* const kUnknownHostProduct = "Pellam VST Host";
const TAudioMasterCallbackFunc GHostCallbackAddress = &HostCallback;

namespace {
// A host-function query by name: effect nil and both opcode and index this.
constexpr int32_t kDeadBeef = static_cast<int32_t>(0xDEADBEEFu);
// The interface's limit for vendor and product strings, terminator included;
// the plug-in's buffer size is not passed.
constexpr size_t kVendorBufferSize = 64;
// Only this many characters of a capability text take part.
constexpr size_t kCanDoTextLimit = 255;

struct TCaller {
    TCustomVstPlugIn* wrapper = nullptr;
    TCustomVstHost* host = nullptr;
};

// The caller is looked up among the live wrappers by its effect pointer
// first; only an effect that is one of theirs is read. resvd1/resvd2 are
// then trusted only when resvd1 is that wrapper and resvd2 its host;
// anything else (a foreign or stale pointer, a plug-in that overwrote them,
// a call before they were stored) is served as for an unknown wrapper and
// host.
TCaller FindCaller(AEffect* effect)
{
    TCaller caller;
    TCustomVstPlugIn* wrapper = TCustomVstPlugIn::LiveWrapperOfEffect(effect);
    if (!wrapper)
        return caller;
    if (effect->resvd1 != reinterpret_cast<VstIntPtr>(wrapper))
        return caller;
    TCustomVstHost* host = wrapper->Host();
    if (effect->resvd2 != reinterpret_cast<VstIntPtr>(host))
        return caller;
    caller.wrapper = wrapper;
    caller.host = host;
    return caller;
}

// To nearest whole number, ties to even, clamped to the answer's range.
VstIntPtr RoundHalfEven(double x, double scale = 1.0)
{
    if (!std::isfinite(x))
        return 0;
    double r = std::floor(x);
    const double fraction = x - r;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    r *= scale;
    constexpr double lo = static_cast<double>(std::numeric_limits<VstIntPtr>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<VstIntPtr>::max());
    if (r <= lo)
        return std::numeric_limits<VstIntPtr>::min();
    if (r >= hi)
        return std::numeric_limits<VstIntPtr>::max();
    return static_cast<VstIntPtr>(r);
}

VstIntPtr CopyHostText(void* ptr, const std::string& text)
{
    const size_t n = text.size() < kVendorBufferSize - 1 ? text.size() : kVendorBufferSize - 1;
    std::memcpy(ptr, text.data(), n);
    static_cast<char*>(ptr)[n] = '\0';
    return 1;
}

VstIntPtr HostCanDo(const char* text)
{
    const std::string_view asked(text, strnlen(text, kCanDoTextLimit));
    const THostCanDos canDos(GProcessHostCanDos.load(std::memory_order_relaxed));
    for (int i = 0; i < 18; ++i)
        if (asked == kHostCanDoTexts[i])
            return canDos.Contains(static_cast<THostCanDo>(i)) ? 1 : 0;
    return 0;
}

VstIntPtr Serve(const TCaller& c, int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt)
{
    TCustomVstPlugIn* const w = c.wrapper;
    TCustomVstHost* const h = c.host;
    switch (opcode) {
    case audioMasterAutomate:
        if (w && w->OnAudioMasterAutomate)
            w->OnAudioMasterAutomate(w, index, static_cast<int32_t>(value), opt);
        return 0;
    case audioMasterVersion: return GProcessVstVersion.load(std::memory_order_relaxed);
    case audioMasterCurrentId:
        // The plug-in is asked to identify itself; its answer is not handed
        // back.
        if (w)
            w->Identify();
        return 0;
    case audioMasterIdle:
        if (!w)
            return 0;
        w->SetNeedIdle(true);
        if (w->OnAudioMasterIdle)
            w->OnAudioMasterIdle(w);
        if (h && h->ManageIdleAutomaticly()) {
            if (w->EditVisible())
                w->IdleEditor();
            TVstPlugIns* slots = h->VstPlugIns();
            for (int i = 0; slots && i < slots->Count(); ++i)
                if (slots->Items(i)->EditVisible())
                    slots->Items(i)->IdleEditor();
        }
        return 0;
    case audioMasterPinConnected:
        if (w && w->OnAudioMasterPinConnected)
            return w->OnAudioMasterPinConnected(w, index, value == 0) ? 0 : 1;
        return 0;
    case audioMasterWantMidi:
        if (w && w->OnAudioMasterWantMidi)
            w->OnAudioMasterWantMidi(w);
        return 0;
    case audioMasterGetTime:
        if (h && h->VstTimeInfo())
            return reinterpret_cast<VstIntPtr>(h->VstTimeInfo()->TimeInfoRecord());
        return 0;
    case audioMasterProcessEvents:
        if (w && w->OnProcessEvents)
            w->OnProcessEvents(w, static_cast<PVstEvents>(ptr));
        return 0;
    case audioMasterSetTime: return 0;
    case audioMasterTempoAt: return RoundHalfEven(GProcessTempo.load(std::memory_order_relaxed), 10000.0);
    case audioMasterGetNumAutomatableParameters: return h ? h->NumAutomatableParameters() : 0;
    case audioMasterGetParameterQuantization: return (h && value == -1) ? h->ParameterQuantization() : 0;
    case audioMasterIOChanged:
        if (w)
            w->HandleIOChanged();
        return 0;
    case audioMasterNeedIdle:
        if (!w)
            return 0;
        w->HandleNeedIdle();
        if (h && h->ManageIdleAutomaticly())
            w->IdlePlugIn();
        return 0;

    // Window services (SLV_VSTHost_CallbackWindows.cpp).
    case audioMasterSizeWindow: return CallbackSizeWindow(w, index, value);
    case audioMasterOpenWindow: return CallbackOpenWindow(w, h, ptr);
    case audioMasterOpenFileSelector: return CallbackOpenFileSelector(h, ptr);
    case audioMasterCloseFileSelector: return CallbackCloseFileSelector(ptr);

    case audioMasterGetSampleRate: return RoundHalfEven(GProcessSampleRate.load(std::memory_order_relaxed));
    case audioMasterGetBlockSize: return GProcessBlockSize.load(std::memory_order_relaxed);
    case audioMasterGetInputLatency: return h ? h->LatencyInput() : 0;
    case audioMasterGetOutputLatency: return h ? h->LatencyOutput() : 0;
    case audioMasterGetPreviousPlug:
    case audioMasterGetNextPlug: return 0;
    case audioMasterWillReplaceOrAccumulate: return w ? static_cast<VstIntPtr>(w->ReplaceOrAccumulate()) : 0;
    case audioMasterGetCurrentProcessLevel: return w ? static_cast<VstIntPtr>(w->CurrentProcessLevel()) : 0;
    case audioMasterGetAutomationState: return w ? static_cast<VstIntPtr>(w->AutomationState()) : 0;
    case audioMasterOfflineStart:
        if (w && w->OnAudioMasterOfflineStart)
            w->OnAudioMasterOfflineStart(w);
        return 0;
    case audioMasterOfflineRead:
        if (w && w->OnAudioMasterOfflineRead)
            w->OnAudioMasterOfflineRead(w, static_cast<PVstOfflineTaskRecord>(ptr));
        return 0;
    case audioMasterOfflineWrite:
        if (w && w->OnAudioMasterOfflineWrite)
            w->OnAudioMasterOfflineWrite(w, static_cast<PVstOfflineTaskRecord>(ptr));
        return 0;
    case audioMasterOfflineGetCurrentPass:
        if (w && w->OnAudioMasterOfflineGetCurrentPass)
            w->OnAudioMasterOfflineGetCurrentPass(w);
        return 0;
    case audioMasterOfflineGetCurrentMetaPass:
        if (w && w->OnAudioMasterOfflineGetCurrentMetaPass)
            w->OnAudioMasterOfflineGetCurrentMetaPass(w);
        return 0;
    case audioMasterSetOutputSampleRate:
        if (w && w->OnAudioMasterSetOutputsampleRate)
            w->OnAudioMasterSetOutputsampleRate(w, opt);
        GProcessSampleRate.store(opt, std::memory_order_relaxed);
        return 0;
    case audioMasterGetOutputSpeakerArrangement: return 0;
    case audioMasterGetVendorString:
        if (!ptr)
            return 0;
        return CopyHostText(ptr, h ? h->VendorString() : std::string(kUnknownHostVendor));
    case audioMasterGetProductString:
        if (!ptr)
            return 0;
        return CopyHostText(ptr, h ? h->ProductString() : std::string(kUnknownHostProduct));
    case audioMasterGetVendorVersion: return h ? h->VendorVersion() : 0;
    case audioMasterVendorSpecific:
        if (w && w->OnVendorSpecific)
            return w->OnVendorSpecific(static_cast<TAudioMasterOpcode>(opcode), index, static_cast<int32_t>(value), ptr,
                                       opt);
        return 0;
    case audioMasterSetIcon: return 0;
    case audioMasterCanDo: return ptr ? HostCanDo(static_cast<const char*>(ptr)) : 0;
    case audioMasterGetLanguage: return h ? static_cast<VstIntPtr>(h->Language()) : 0;
    case audioMasterCloseWindow: return 0;
    case audioMasterGetDirectory: return h ? reinterpret_cast<VstIntPtr>(h->PlugInDir().c_str()) : 0;
    case audioMasterUpdateDisplay:
        if (w && w->OnAudioMasterUpdateDisplay)
            w->OnAudioMasterUpdateDisplay(w);
        return 0;
    case audioMasterBeginEdit:
        if (w && w->OnAudioMasterBeginEdit)
            w->OnAudioMasterBeginEdit(w, index);
        return 0;
    case audioMasterEndEdit:
        if (w && w->OnAudioMasterEndEdit)
            w->OnAudioMasterEndEdit(w, index);
        return 0;
    case audioMasterEditFile:
    case audioMasterGetChunkFile: return 0;
    default:
        // audioMasterUnused, audioMasterGetInputSpeakerArrangement and every
        // unknown opcode: nothing happens, nothing is reported (this may run
        // on an audio thread).
        return 0;
    }
}
} // namespace

VstIntPtr VST_CALLCONV HostCallback(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                    float opt) noexcept
{
    try {
        if (!effect && ptr && opcode == kDeadBeef && index == kDeadBeef)
            return 0; // no host functions by name
        const TCaller caller = FindCaller(effect);
        ResetFPU();
        return Serve(caller, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}
