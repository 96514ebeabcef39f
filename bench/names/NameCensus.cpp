// name_census PLUGIN: loads and opens one plug-in with the host library and
// prints one tab-separated line: the file, its parameter count, then how
// many of its parameters have a non-empty name, label and display text by
// the readers that keep a text only when the plug-in answers the success
// value (GetParamName, GetParamLabel, GetParamDisplay) and by those that
// take it whatever the answer (ParamNameText, ParamLabelText,
// ParamDisplayText), and whether its effect name and vendor string came
// through (old reader, new reader). One plug-in per process, so one that
// crashes costs only its own line (name_census.sh runs a folder).
#include <cstdio>
#include <exception>
#include <string>

#include "SLV_VSTHost.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: name_census PLUGIN\n");
        return 2;
    }
    try {
        TVstHost host(nullptr);
        auto* plugIn = static_cast<TCustomVstPlugIn*>(host.VstPlugIns()->Add());
        plugIn->LoadFromFile(argv[1]);
        plugIn->SetActive(true);
        const int32_t count = plugIn->numParams();
        int oldName = 0, oldLabel = 0, oldDisplay = 0, newName = 0, newLabel = 0, newDisplay = 0;
        for (int32_t i = 0; i < count; ++i) {
            oldName += !plugIn->GetParamName(i).empty();
            oldLabel += !plugIn->GetParamLabel(i).empty();
            oldDisplay += !plugIn->GetParamDisplay(i).empty();
            newName += !plugIn->ParamNameText(i).empty();
            newLabel += !plugIn->ParamLabelText(i).empty();
            newDisplay += !plugIn->ParamDisplayText(i).empty();
        }
        const bool vendorOld = !plugIn->VendorString().empty();
        const bool vendorNew = !plugIn->VendorText().empty();
        const bool effectNew = !plugIn->EffectNameText().empty();
        std::printf("%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", argv[1], count, oldName, oldLabel, oldDisplay,
                    newName, newLabel, newDisplay, vendorOld ? 1 : 0, vendorNew ? 1 : 0, effectNew ? 1 : 0);
        plugIn->SetActive(false);
        plugIn->Unload();
        return 0;
    } catch (const std::exception& e) {
        std::printf("%s\tfailed: %s\n", argv[1], e.what());
        return 1;
    }
}
