// Reading an editor-sized window: a panel with an Xlib child window (as a
// plug-in editor opens), captured into a bitmap the way every sweep step does.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

#include "Capture.h"
#include "ExtCtrls.h"
#include "Forms.h"

namespace {

void BM_CaptureEditorArea(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    // Checked before any window is made, so a run without a display is reported as skipped.
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs DISPLAY");
        return;
    }
    static char arg0[] = "bench_capture";
    char* argv[] = {arg0, nullptr};
    Application->Initialize(1, argv);
    auto form = std::make_unique<TForm>(nullptr);
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetAlign(alClient);
    form->SetClientSize(w, h);
    form->ShowForm();
    // Opens a second connection to the X server, apart from the toolkit's, so the child window
    // belongs to a different client than the panel.
    Display* d = XOpenDisplay(nullptr);
    const Window child = XCreateSimpleWindow(d, static_cast<Window>(panel->Handle()), 0, 0, w, h, 0, 0, 0x336699);
    XMapWindow(d, child);
    // Waits until the server has handled the create and map requests, which Xlib would otherwise
    // leave buffered.
    XSync(d, False);
    for (int i = 0; i < 50; ++i)
        Application->ProcessMessages();

    // Sized once outside the timed loop, so the loop does not measure this setup.
    TBitmap bmp;
    bmp.SetSize(w, h);
    for (auto _ : state) {
        if (!CaptureWindow(panel->Handle(), 0, 0, bmp)) {
            state.SkipWithError("capture failed");
            break;
        }
        benchmark::DoNotOptimize(bmp.ScanLine(0)[0]);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(w) * h * 4);
    // The child goes while its connection is open and the form still exists; the form is freed
    // only on return.
    XDestroyWindow(d, child);
    XCloseDisplay(d);
}
BENCHMARK(BM_CaptureEditorArea)->Args({400, 300})->Args({972, 525})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
