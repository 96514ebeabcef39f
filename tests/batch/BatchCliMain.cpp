// The batch command as its own program, for the tests: the same entry the
// application takes for "--grab" and for its workers.
#include <cstdio>

#include "BatchRun.h"

int main(int argc, char** argv)
{
    if (vl::IsBatchCommand(argc, argv))
        return vl::RunBatchCommand(argc, argv);
    std::fputs("usage: vorlatch-batch --grab [PLUGIN...] [options]\n", stderr);
    return vl::kExitUsage;
}
