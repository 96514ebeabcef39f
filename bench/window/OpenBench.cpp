// What the trial run in a child process adds to "Open VST Plugin...": the
// same window opens the same plug-in in turn with the trial run (this
// program's vorlatch beside it as the child, its default 300 ms of idling,
// and again with no idling) and without it. Needs a display (Xvfb). Plug-ins: the bundled demo and,
// when installed, two of Debian's (dpf-plugins-vst, zam-plugins).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Dialogs.h"
#include "Files.h"
#include "Forms.h"
#include "Menus.h"
#include "SLV_VSTHost.h"
#include "VLmain.h"

namespace {

std::string BesideMe(const std::string& name)
{
    return ExtractFileDir(ExeName()) + "/" + name;
}

TFmVorlatch* Window()
{
    static TFmVorlatch* form = [] {
        static char name[] = "open_bench";
        static char* argv[] = {name, nullptr};
        Application->Initialize(1, argv);
        auto* f = new TFmVorlatch(Application);
        f->DoCreate();
        f->ShowForm();
        Application->ProcessMessages();
        return f;
    }();
    return form;
}

// "Open VST Plugin..." on `file`; false when a message box came up.
bool Open(TFmVorlatch* form, const std::string& file)
{
    bool failed = false;
    TScopedMessageBoxHook box([&](const TMessageBoxRequest&) {
        failed = true;
        return idOK;
    });
    TScopedFileDialogHook dialog([&](TOpenDialog& d) {
        d.SetResult({file}, 1);
        return true;
    });
    Application->Guarded([&] { form->MIOpen->Click(); }, form->MIOpen);
    Application->ProcessMessages();
    return !failed && form->LoadedPlugInFileName() == file;
}

void BM_Open(benchmark::State& state, const std::string& file, bool trial, int32_t idleMs)
{
    if (!FileExists(file)) {
        state.SkipWithError("not installed");
        return;
    }
    TFmVorlatch* form = Window();
    form->PlugInCheck = vl::TPlugInCheckSettings{};
    form->PlugInCheck.Enabled = trial;
    form->PlugInCheck.Program = BesideMe("vorlatch");
    form->PlugInCheck.IdleMs = idleMs;
    for (auto _ : state)
        if (!Open(form, file)) {
            state.SkipWithError("the plug-in did not open");
            return;
        }
}

const std::vector<std::string>& PlugIns()
{
    static const std::vector<std::string> files = {BesideMe("vorlatch-demo.so"), "/usr/lib/vst/3BandEQ-vst.so",
                                                   "/usr/lib/vst/ZamComp-vst.so"};
    return files;
}

const bool registered = [] {
    for (const std::string& file : PlugIns()) {
        const std::string name = ExtractFileName(file);
        benchmark::RegisterBenchmark(("BM_Open/in-process/" + name).c_str(), BM_Open, file, false, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_Open/with-trial/" + name).c_str(), BM_Open, file, true,
                                     vl::kDefaultCheckIdleMs)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // The same without the idling: what the process and the load cost.
        benchmark::RegisterBenchmark(("BM_Open/trial-no-idle/" + name).c_str(), BM_Open, file, true, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
