// Program entry: the window program, or the batch grab for "--grab" (and
// its worker processes, which are this program started again), or the
// window's trial run of a plug-in ("--check-worker", PlugInCheck.h). "--help"
// prints the usage and "--version" the version without starting the window
// system; the window mode without a usable display says so in one line
// instead of letting the toolkit abort.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BatchCatalogue.h"
#include "BatchOptions.h"
#include "BatchRun.h"
#include "Forms.h"
#include "PlugInCheck.h"
#include "Process.h"
#include "VLmain.h"
#include "Version.h"

int main(int argc, char** argv)
{
    // Before anything that would start the window system.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        vl::AttachParentConsole();
        std::printf("%s\n", vl::VersionLine().c_str());
        std::fflush(stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--merge") == 0)
        return vl::RunMergeCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (argc >= 2 && std::strcmp(argv[1], vl::kCheckWorkerFlag) == 0)
        return vl::RunCheckWorker(std::vector<std::string>(argv + 1, argv + argc), argv[0]);
    if (vl::IsBatchCommand(argc, argv))
        return vl::RunBatchCommand(argc, argv);
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        vl::AttachParentConsole();
        std::fputs(vl::BatchUsage().c_str(), stdout);
        std::fflush(stdout);
        return vl::kExitGrabbed;
    }
    const std::string problem = WindowSystemProblem();
    if (!problem.empty()) {
        vl::AttachParentConsole();
        std::fprintf(stderr,
                     "vorlatch: cannot open the window: %s; \"vorlatch --grab PLUGIN\" grabs without one "
                     "(see \"vorlatch --help\")\n",
                     problem.c_str());
        return vl::kExitFailed;
    }
    // The window tries every plug-in in a child process first.
    std::string warning;
    TFmVorlatch::DefaultPlugInCheck = vl::WindowPlugInCheck(warning);
    if (!warning.empty()) {
        vl::AttachParentConsole();
        std::fprintf(stderr, "vorlatch: %s\n", warning.c_str());
    }
    Application->Initialize(argc, argv);
    Application->CreateForm<TFmVorlatch>(&FmVorlatch);
    Application->Run();
    return 0;
}
