// Program entry: the window program, or the batch grab for "--grab" (and
// its worker processes, which are this program started again). "--help"
// prints the usage without starting the window system; the window mode
// without a usable display says so in one line instead of letting the
// toolkit abort.
#include <cstdio>
#include <string>

#include "BatchOptions.h"
#include "BatchRun.h"
#include "Forms.h"
#include "Process.h"
#include "VLmain.h"

int main(int argc, char** argv)
{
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
    Application->Initialize(argc, argv);
    Application->CreateForm<TFmVorlatch>(&FmVorlatch);
    Application->Run();
    return 0;
}
