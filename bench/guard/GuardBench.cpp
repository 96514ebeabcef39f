// The fault guard's cost per call (BM_Direct against BM_Guarded, a call
// that does as little as a plug-in's dispatcher can) and, for comparison,
// what a check in a worker process costs per plug-in opened
// (BM_WorkerLoad: the program started again, the plug-in loaded and its
// editor opened in a window, then ended: "vorlatch --grab PLUGIN" over a
// plug-in without parameters). Needs DISPLAY for the last one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FaultGuard.h"
#include "Process.h"

namespace {

int gCounter = 0;

// As small as a dispatcher call gets; not inlined, as a call into a
// plug-in never is.
__attribute__((noinline)) void Touch(void* context)
{
    ++*static_cast<int*>(context);
    benchmark::ClobberMemory();
}

void BM_Direct(benchmark::State& state)
{
    for (auto _ : state)
        Touch(&gCounter);
}
BENCHMARK(BM_Direct);

void BM_Guarded(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RunFaultGuarded(&Touch, &gCounter));
}
BENCHMARK(BM_Guarded);

void BM_WorkerLoad(benchmark::State& state)
{
    const std::string bin = VL_BENCH_BIN;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vl-guard-bench";
    std::filesystem::create_directories(dir);
    const std::string plugIn = (dir / "hostile-plain.so").string();
    std::filesystem::copy_file(bin + "/hostile.so", plugIn, std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state) {
        vl::TChildProcess p;
        std::string error;
        if (!p.Start(bin + "/vorlatch", {"--grab", plugIn, "-o", dir.string(), "--settle", "0", "--quiet"}, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        std::string out;
        while (!p.Poll().Ended) {
            p.ReadAvailable(out);
            vl::SleepMs(1);
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WorkerLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
