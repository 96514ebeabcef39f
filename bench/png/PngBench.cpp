// Encoding speed of the PNG writer next to libpng (same rows, Sub filter,
// level 7, window 15, memLevel 8, default strategy, 65535-byte IDATs), and
// the cost of growing a strip one frame at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "PngTestSupport.h"

using namespace pngtest;

namespace {

// Editor-like picture: a grey panel with a grid of knobs.
Picture EditorPicture()
{
    Picture p = Noise(400, 300, 99, true);
    for (auto& v : p.px)
        v = 0x00303438u + (v & 0x00030303u);
    int k = 0;
    for (int ky = 0; ky + 60 <= 300; ky += 75)
        for (int kx = 0; kx + 40 <= 400; kx += 50, ++k) {
            const Picture f = KnobFrame(40, 60, -2.0 + 0.2 * k, uint32_t(k + 1));
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 40; ++x)
                    p.at(kx + x, ky + y) = f.at(x, y);
        }
    return p;
}

const Picture& Image(int index)
{
    static const Picture images[] = {
        KnobStrip(40, 60, 128, false),  // 5120 x 60
        KnobStrip(64, 64, 1001, false), // 64064 x 64
        KnobStrip(100, 60, 100, true),  // 100 x 6000, a stacked slider
        EditorPicture(),                // 400 x 300
    };
    return images[index];
}

const char* const kNames[] = {"5120x60", "64064x64", "100x6000", "400x300"};

class CountingSink : public TPNGSink {
public:
    void Write(const uint8_t* data, size_t size) override
    {
        bytes += size;
        last = data[size - 1];
    }
    size_t bytes = 0;
    uint8_t last = 0;
};

void BM_Ours(benchmark::State& state)
{
    const Picture& p = Image(int(state.range(0)));
    auto bmp = ToBitmap(p);
    TPNGObject png;
    png.Assign(bmp.get());
    size_t bytes = 0;
    for (auto _ : state) {
        CountingSink sink;
        png.SaveToStream(sink);
        benchmark::DoNotOptimize(sink.last);
        bytes = sink.bytes;
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["file_bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.px.size()) * 3);
}

void BM_Libpng(benchmark::State& state)
{
    const Picture& p = Image(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> f = LibpngEncode(p);
        benchmark::DoNotOptimize(f.data());
        bytes = f.size();
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["file_bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.px.size()) * 3);
}

// Both encoders in turn on the same image, so load from other processes
// hits both alike; reports our time and the ratio of the fastest runs.
void BM_OursOverLibpng(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Picture& p = Image(int(state.range(0)));
    auto bmp = ToBitmap(p);
    TPNGObject png;
    png.Assign(bmp.get());
    double bestOurs = 1e30, bestRef = 1e30;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CountingSink sink;
        png.SaveToStream(sink);
        const auto t1 = Clock::now();
        const std::vector<uint8_t> f = LibpngEncode(p);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(f.data());
        benchmark::DoNotOptimize(sink.last);
        const double ours = std::chrono::duration<double>(t1 - t0).count();
        bestOurs = std::min(bestOurs, ours);
        bestRef = std::min(bestRef, std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(ours);
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["ours_ms"] = bestOurs * 1e3;
    state.counters["libpng_ms"] = bestRef * 1e3;
    state.counters["ratio"] = bestOurs / bestRef;
}

// Builds a horizontal strip of `frames` frames of fw x fh, growing it per
// frame with SetSize (store re-created each time) or GrowTo (capacity).
void BuildStrip(benchmark::State& state, bool grow)
{
    const int fw = int(state.range(0)), fh = fw, frames = int(state.range(1));
    TBitmap frame;
    frame.SetSize(fw, fh);
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
            frame.ScanLine(y)[x] = uint32_t(x * 3 + y * 5);
    for (auto _ : state) {
        TPNGObject png;
        png.Assign(&frame);
        for (int f = 1; f < frames; ++f) {
            const int w = png.Width() + fw, h = png.Height();
            if (grow)
                png.GrowTo(w, h);
            else
                png.SetSize(w, h);
            png.ImageCanvas()->CopyRect(Rect(w - fw, 0, w, h), frame.Canvas(), Rect(0, 0, fw, fh));
        }
        benchmark::DoNotOptimize(png.Width());
    }
    state.SetLabel(std::to_string(fw) + "x" + std::to_string(fh) + " x " + std::to_string(frames) + " frames");
}

void BM_StripSetSize(benchmark::State& state)
{
    BuildStrip(state, false);
}
void BM_StripGrowTo(benchmark::State& state)
{
    BuildStrip(state, true);
}

} // namespace

BENCHMARK(BM_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libpng)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursOverLibpng)->DenseRange(0, 3)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripSetSize)->Args({64, 1001})->Args({200, 200})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripGrowTo)->Args({64, 1001})->Args({200, 200})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
