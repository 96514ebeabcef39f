// The two sweeps of one parameter over the demo plug-in's painted editor,
// without a window: what the knob search and the strip grab cost on top of
// the plug-in's painting and the captures.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "DemoPainter.h"
#include "KnobGrab.h"

namespace {

using namespace vl;
using namespace vl::demo;

class TDemoStep : public TSweepStep {
public:
    explicit TDemoStep(bool paint) : FPaint(paint) {}
    TRect EditorBounds() override { return Rect(0, 0, kDemoWidth, kDemoHeight); }
    void Step(int32_t index, int32_t, float value, TBitmap* capture) override
    {
        Values[size_t(index)] = value;
        capture->SetSize(kDemoWidth, kDemoHeight);
        if (FPaint || !FPainted) {
            PaintDemoEditor(capture->ScanLine(0), Values);
            FPainted = !FPaint;
        }
    }
    void Pump() override {}
    TDemoValues Values{};

private:
    bool FPaint;
    bool FPainted = false;
};

// Painting alone, for comparison: 1001 pictures.
void BM_PaintDemo1001(benchmark::State& state)
{
    TDemoStep step(true);
    TBitmap capture;
    for (auto _ : state)
        for (int i = 0; i <= 1000; ++i)
            step.Step(0, i, i / 1000.0f, &capture);
}
BENCHMARK(BM_PaintDemo1001)->Unit(benchmark::kMillisecond);

// The knob search over a fixed picture: the XOR/OR passes and the scan.
void BM_LocateKnobStill(benchmark::State& state)
{
    TDemoStep step(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(LocateKnob(step, dpCutoff));
}
BENCHMARK(BM_LocateKnobStill)->Unit(benchmark::kMillisecond);

// The strip of the Cutoff knob, every picture painted (about 1000 frames).
void BM_GrabCutoffStrip(benchmark::State& state)
{
    TDemoStep step(true);
    const TRect knob = LocateKnob(step, dpCutoff);
    const std::string file = (std::filesystem::temp_directory_path() / "vl-bench-strip.png").string();
    int32_t frames = 0;
    for (auto _ : state)
        frames = GrabKnobStrip(step, dpCutoff, knob, file);
    state.counters["frames"] = frames;
    std::filesystem::remove(file);
}
BENCHMARK(BM_GrabCutoffStrip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
