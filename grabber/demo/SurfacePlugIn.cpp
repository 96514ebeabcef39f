#include "SurfacePlugIn.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vl::plugin {

namespace {

// Effects made by this module, freed when it is unloaded.
std::mutex gKeepLock;
// Returns the list without locking, so a caller must hold gKeepLock, as Keep does.
std::vector<std::unique_ptr<TSurfacePlugIn>>& Kept()
{
    static std::vector<std::unique_ptr<TSurfacePlugIn>> kept;
    return kept;
}

// Copies a text into the host's buffer (256 bytes by the interface; VST 2.x
// texts are short, so keep well inside it).
void CopyText(void* ptr, const std::string& text, size_t limit = 63)
{
    if (ptr == nullptr)
        return;
    // Longer texts are cut. The terminator comes on top of the limit, so a limit of 31 writes at
    // most 32 bytes.
    const size_t n = std::min(text.size(), limit);
    std::memcpy(ptr, text.data(), n);
    static_cast<char*>(ptr)[n] = '\0';
}

} // namespace

// If the list cannot grow, the effect is freed with the argument and Create answers nullptr.
void TSurfacePlugIn::Keep(std::unique_ptr<TSurfacePlugIn> plugIn)
{
    std::lock_guard<std::mutex> lock(gKeepLock);
    Kept().push_back(std::move(plugIn));
}

TSurfacePlugIn::TSurfacePlugIn(TAudioMasterCallbackFunc host, const TPlugInInfo& info)
    : FInfo(info), FHost(host), FValues(new std::atomic<float>[size_t(std::max(info.NumParams, 0))])
{
    for (int32_t i = 0; i < info.NumParams; ++i)
        FValues[size_t(i)].store(0.0f);
    FEffect.magic = kEffectMagic;
    FEffect.dispatcher = &TSurfacePlugIn::Dispatch;
    FEffect.process = &TSurfacePlugIn::Process;
    FEffect.processReplacing = &TSurfacePlugIn::Process;
    FEffect.setParameter = &TSurfacePlugIn::SetParameter;
    FEffect.getParameter = &TSurfacePlugIn::GetParameter;
    FEffect.numPrograms = info.NumPrograms;
    FEffect.numParams = info.NumParams;
    FEffect.numInputs = 2;
    FEffect.numOutputs = 2;
    FEffect.flags = (1 << effFlagsCanReplacing) | (info.HasEditor ? (1 << effFlagsHasEditor) : 0);
    FEffect.ioRatio = 1.0f;
    FEffect.object = this;
    FEffect.uniqueID = info.UniqueID;
    FEffect.version = 1000;
    FArea.assign(size_t(std::max(EditorWidth(), 0)) * size_t(std::max(EditorHeight(), 0)), 0u);
}

TSurfacePlugIn::~TSurfacePlugIn() = default;

float TSurfacePlugIn::Value(int32_t index) const
{
    return index >= 0 && index < FInfo.NumParams ? FValues[size_t(index)].load() : 0.0f;
}

VstIntPtr VST_CALLCONV TSurfacePlugIn::Dispatch(AEffect* e, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                                float opt) noexcept
{
    try {
        return e != nullptr && e->object != nullptr ? From(e)->Dispatch(opcode, index, value, ptr, opt) : 0;
    } catch (...) {
        return 0;
    }
}

void VST_CALLCONV TSurfacePlugIn::SetParameter(AEffect* e, int32_t index, float value) noexcept
{
    From(e)->StoreValue(index, value);
}

void TSurfacePlugIn::StoreValue(int32_t index, float value)
{
    if (index < 0 || index >= FInfo.NumParams)
        return;
    FValues[size_t(index)].store(value);
    FStale.store(true);
}

float VST_CALLCONV TSurfacePlugIn::GetParameter(AEffect* e, int32_t index) noexcept
{
    return From(e)->Value(index);
}

// A channel whose input and output are the same buffer already holds its result, and memcpy must
// not be given overlapping blocks.
void VST_CALLCONV TSurfacePlugIn::Process(AEffect* e, float** inputs, float** outputs, int32_t frames) noexcept
{
    // Passes the audio through unchanged.
    for (int32_t c = 0; c < e->numOutputs && inputs && outputs; ++c)
        if (inputs[c] && outputs[c] && inputs[c] != outputs[c])
            std::memcpy(outputs[c], inputs[c], sizeof(float) * size_t(std::max(frames, 0)));
}

VstIntPtr TSurfacePlugIn::Dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt)
{
    (void)opt;
    const bool validParam = index >= 0 && index < FInfo.NumParams;
    switch (opcode) {
    case effGetParamName: CopyText(ptr, validParam ? ParamName(index) : "", 31); return FInfo.TextAnswer;
    case effGetParamDisplay:
        CopyText(ptr, validParam ? ParamDisplay(index, Value(index)) : "", 31);
        return FInfo.TextAnswer;
    case effGetParamLabel: CopyText(ptr, validParam ? ParamLabel(index) : "", 31); return FInfo.TextAnswer;
    case effGetEffectName: CopyText(ptr, FInfo.EffectName, 31); return FInfo.TextAnswer;
    case effGetProgramName: CopyText(ptr, ProgramName(FProgram), 23); return FInfo.TextAnswer;
    case effGetProgram: return FProgram;
    case effSetProgram:
        if (value >= 0 && value < FInfo.NumPrograms) {
            FProgram = static_cast<int32_t>(value);
            ProgramChanged(FProgram);
        }
        return 0;
    case effGetVendorString: CopyText(ptr, FInfo.Vendor); return 1;
    case effGetProductString: CopyText(ptr, FInfo.Product); return 1;
    case effGetVstVersion: return 2400;
    case effGetPlugCategory: return vpcEffect;
    case effEditGetRect:
        if (!FInfo.HasEditor || ptr == nullptr)
            return 0;
        *static_cast<ERect**>(ptr) = &FInfo.Rect;
        return 1;
    case effEditOpen:
        if (!FInfo.HasEditor || !FSurface.Open(ptr, FInfo.Rect.right, FInfo.Rect.bottom))
            return 0;
        FStale.store(true);
        Repaint();
        return 1;
    case effEditClose: FSurface.Close(); return 0;
    case effEditIdle:
        if (!FSurface.IsOpen())
            return 0;
        FSurface.ProcessEvents();
        if (FStale.load())
            Repaint();
        return 1;
    default: return 0;
    }
}

void TSurfacePlugIn::Repaint()
{
    if (!FSurface.IsOpen() || FArea.empty())
        return;
    // Cleared before painting: a parameter set while Paint runs raises the flag again and is
    // picked up by the next idle call. Clearing it afterwards could lose that change.
    FStale.store(false);
    Paint(FArea.data());
    // The editor's area stands at (left, top) of the surface; the margin
    // above and left of it stays black.
    uint32_t* px = FSurface.Pixels();
    const int32_t sw = FSurface.Width();
    // Limits the copy to the surface beyond the margin. With (10, 20, 110, 70) on a 110 x 70
    // surface, w is 100, h is 50 and the first row starts at word 20 * 110 + 10 = 2210.
    const int32_t w = std::min(EditorWidth(), sw - FInfo.Rect.left);
    const int32_t h = std::min(EditorHeight(), FSurface.Height() - FInfo.Rect.top);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(px + size_t(y + FInfo.Rect.top) * size_t(sw) + size_t(FInfo.Rect.left),
                    FArea.data() + size_t(y) * size_t(EditorWidth()), sizeof(uint32_t) * size_t(std::max(w, 0)));
    FSurface.Present();
}

} // namespace vl::plugin
