// Program entry: the window program, or the batch grab for "--grab" (and
// its worker processes, which are this program started again).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BatchCatalogue.h"
#include "BatchRun.h"
#include "Forms.h"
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
    if (vl::IsBatchCommand(argc, argv))
        return vl::RunBatchCommand(argc, argv);
    Application->Initialize(argc, argv);
    Application->CreateForm<TFmVorlatch>(&FmVorlatch);
    Application->Run();
    return 0;
}
