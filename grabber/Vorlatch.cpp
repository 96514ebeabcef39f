// Program entry: the window program, or the batch grab for "--grab" (and
// its worker processes, which are this program started again).
#include "BatchRun.h"
#include "Forms.h"
#include "VLmain.h"

int main(int argc, char** argv)
{
    if (vl::IsBatchCommand(argc, argv))
        return vl::RunBatchCommand(argc, argv);
    Application->Initialize(argc, argv);
    Application->CreateForm<TFmVorlatch>(&FmVorlatch);
    Application->Run();
    return 0;
}
