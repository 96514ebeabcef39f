// Audio processing calls of the plug-in wrapper: the three raw calls that
// pass caller-built channel arrays to the effect's entry points, ProcessAudio
// (replacing or accumulating by the effect's flags) and the four block calls
// that check sample blocks against the effect's channel counts and build the
// channel arrays themselves.
//
// These calls may run on an application's audio thread: they take no lock,
// keep no state between calls and leave the floating-point control word as
// it is. An entry point that the effect leaves 0 is never called: the call
// then does nothing (an audio thread is better served by silence than by an
// exception).
#include <array>
#include <memory>

#include "Exceptions.h"
#include "SLV_VSTHost.h"

namespace {

constexpr const char* kUnit = "SLV_VSTHost";

// The channel pointer array of one block for the length of one call: one
// entry per channel of the block, in channel order. Up to kInlineChannels
// entries live in the object itself (on the caller's stack), so the usual
// block call allocates nothing on the heap; larger blocks take a heap array,
// freed with the object also when the call ends with an exception.
template <typename TSample>
class TChannelArray {
public:
    static constexpr int32_t kInlineChannels = 32;

    explicit TChannelArray(TSampleBlock<TSample>& block)
    {
        const int32_t count = block.ChannelCount();
        if (count > kInlineChannels) {
            FHeap = std::make_unique_for_overwrite<TSample*[]>(static_cast<size_t>(count));
            FData = FHeap.get();
        }
        for (int32_t i = 0; i < count; ++i)
            FData[i] = block.ChannelData(i);
    }
    TChannelArray(const TChannelArray&) = delete;
    TChannelArray& operator=(const TChannelArray&) = delete;

    TSample** Data() noexcept { return FData; }

private:
    std::array<TSample*, kInlineChannels> FInline; // filled up to the block's channel count
    std::unique_ptr<TSample*[]> FHeap;
    TSample** FData = FInline.data();
};

// ProcessAudio's body, shared with the block calls so that they reach the
// effect without another out-of-line call: processReplacing when the flags
// (read now: the plug-in may change them at any time) hold
// effFlagsCanReplacing, else process; nothing for a missing entry point.
inline void ProcessAudioOf(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames)
{
    if (!effect)
        return;
    const bool replacing = (effect->flags & (1 << effFlagsCanReplacing)) != 0;
    const TProcessProc entry = replacing ? effect->processReplacing : effect->process;
    if (entry)
        entry(effect, inputs, outputs, sampleFrames);
}

// The channel bounds of the block calls: the wrapper's numInputs and
// numOutputs (0 without an effect), read once per call.
struct TChannelBounds {
    int32_t inputs;
    int32_t outputs;
};

inline TChannelBounds BoundsOf(const AEffect* effect)
{
    return effect ? TChannelBounds{effect->numInputs, effect->numOutputs} : TChannelBounds{0, 0};
}

} // namespace

void TCustomVstPlugIn::CallProcess(float** inputs, float** outputs, int32_t sampleFrames)
{
    if (FEffect && FEffect->process)
        FEffect->process(FEffect, inputs, outputs, sampleFrames);
}

void TCustomVstPlugIn::CallProcessReplacing(float** inputs, float** outputs, int32_t sampleFrames)
{
    if (FEffect && FEffect->processReplacing)
        FEffect->processReplacing(FEffect, inputs, outputs, sampleFrames);
}

void TCustomVstPlugIn::CallProcessDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames)
{
    if (FEffect && FEffect->processDoubleReplacing)
        FEffect->processDoubleReplacing(FEffect, inputs, outputs, sampleFrames);
}

void TCustomVstPlugIn::ProcessAudio(float** inputs, float** outputs, int32_t sampleFrames)
{
    ProcessAudioOf(FEffect, inputs, outputs, sampleFrames);
}

void TCustomVstPlugIn::ProcessBlocks32(TSampleBlock32& input, TSampleBlock32& output)
{
    const TChannelBounds bounds = BoundsOf(FEffect);
    VL_ASSERT(input.SampleFrames() == output.SampleFrames(), kUnit);
    VL_ASSERT(input.ChannelCount() >= bounds.inputs, kUnit);
    VL_ASSERT(output.ChannelCount() >= bounds.outputs, kUnit);
    TChannelArray<float> inputs(input);
    TChannelArray<float> outputs(output);
    ProcessAudioOf(FEffect, inputs.Data(), outputs.Data(), input.SampleFrames());
}

void TCustomVstPlugIn::ProcessBlocks64(TSampleBlock64& input, TSampleBlock64& output)
{
    const TChannelBounds bounds = BoundsOf(FEffect);
    VL_ASSERT(input.SampleFrames() == output.SampleFrames(), kUnit);
    VL_ASSERT(input.ChannelCount() >= bounds.inputs, kUnit);
    VL_ASSERT(output.ChannelCount() >= bounds.outputs, kUnit);
    TChannelArray<double> inputs(input);
    TChannelArray<double> outputs(output);
    CallProcessDoubleReplacing(inputs.Data(), outputs.Data(), input.SampleFrames());
}

void TCustomVstPlugIn::ProcessInPlace32(TSampleBlock32& block)
{
    const TChannelBounds bounds = BoundsOf(FEffect);
    VL_ASSERT(block.ChannelCount() >= bounds.inputs, kUnit);
    VL_ASSERT(block.ChannelCount() >= bounds.outputs, kUnit);
    TChannelArray<float> channels(block);
    ProcessAudioOf(FEffect, channels.Data(), channels.Data(), block.SampleFrames());
}

void TCustomVstPlugIn::ProcessInPlace64(TSampleBlock64& block)
{
    const TChannelBounds bounds = BoundsOf(FEffect);
    VL_ASSERT(block.ChannelCount() >= bounds.inputs, kUnit);
    VL_ASSERT(block.ChannelCount() >= bounds.outputs, kUnit);
    TChannelArray<double> channels(block);
    CallProcessDoubleReplacing(channels.Data(), channels.Data(), block.SampleFrames());
}
