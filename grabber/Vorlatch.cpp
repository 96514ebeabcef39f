// Program entry: the window program, or the batch grab for "--grab".
#include "BatchGrab.h"
#include "Forms.h"
#include "VLmain.h"

int main(int argc, char** argv)
{
    if (vl::IsBatchGrab(argc, argv))
        return vl::RunBatchGrab(argc, argv);
    Application->Initialize(argc, argv);
    Application->CreateForm<TFmVorlatch>(&FmVorlatch);
    Application->Run();
    return 0;
}
