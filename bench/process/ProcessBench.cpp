// ProcessBlocks32 (checks, channel arrays built per call, ProcessAudio)
// next to the raw CallProcessReplacing with arrays built once, both on the
// 2-in/2-out recording plug-in; also the in-place call and a block whose
// 40 channels take the heap path.
#include <benchmark/benchmark.h>

#include <memory>

#include "ProcessRecorder.h"
#include "SLV_SampleBlocks.h"
#include "SLV_VSTHost.h"

namespace {

// A load failure is only flagged here and the plug-in is still returned. After SkipWithError the
// benchmark loop runs no iteration, so callers need no check of their own before their timed call.
std::unique_ptr<TVstPlugIn> LoadedPlugIn(benchmark::State& state)
{
    auto plugIn = std::make_unique<TVstPlugIn>(nullptr);
    plugIn->LoadFromFile(VL_PROC_FIXTURE);
    if (!plugIn->Effect())
        state.SkipWithError("fixture plug-in not loaded");
    return plugIn;
}

void RawCallProcessReplacing(benchmark::State& state)
{
    auto plugIn = LoadedPlugIn(state);
    const auto frames = static_cast<int32_t>(state.range(0));
    TSampleBlock32 in(2, frames), out(2, frames);
    float* inputs[] = {in.ChannelData(0), in.ChannelData(1)};
    float* outputs[] = {out.ChannelData(0), out.ChannelData(1)};
    for (auto _ : state) {
        plugIn->CallProcessReplacing(inputs, outputs, frames);
        // Forces pending writes out to memory, so the compiler cannot treat the output samples as
        // unused and drop work.
        benchmark::ClobberMemory();
    }
    // An item is a frame, not a sample: 10 iterations of 64 frames count as 640 whatever the
    // channel count.
    state.SetItemsProcessed(state.iterations() * frames);
}

void ProcessBlocks32(benchmark::State& state)
{
    auto plugIn = LoadedPlugIn(state);
    const auto frames = static_cast<int32_t>(state.range(0));
    const auto channels = static_cast<int32_t>(state.range(1));
    TSampleBlock32 in(channels, frames), out(channels, frames);
    for (auto _ : state) {
        plugIn->ProcessBlocks32(in, out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void ProcessInPlace32(benchmark::State& state)
{
    auto plugIn = LoadedPlugIn(state);
    const auto frames = static_cast<int32_t>(state.range(0));
    // The block is not refilled between iterations, so each pass works on whatever the previous
    // one left in it.
    TSampleBlock32 block(2, frames);
    for (auto _ : state) {
        plugIn->ProcessInPlace32(block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

BENCHMARK(RawCallProcessReplacing)->Arg(64)->Arg(512);
// Frames come first, channels second. The two 2-channel rows use the raw benchmark's frame counts,
// so they can be compared directly.
BENCHMARK(ProcessBlocks32)->Args({64, 2})->Args({512, 2})->Args({64, 40});
BENCHMARK(ProcessInPlace32)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
