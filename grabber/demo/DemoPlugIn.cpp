// The bundled demo plug-in "Vorlatch Demo": six parameters shown by three
// knobs, a slider, a switch and a value display (DemoPainter). It passes its
// audio through; it exists so "Grab Knobs..." has an editor to work on.
#include "DemoPainter.h"
#include "SurfacePlugIn.h"

namespace {

using namespace vl::demo;
using vl::plugin::TPlugInInfo;
using vl::plugin::TSurfacePlugIn;

TPlugInInfo DemoInfo()
{
    TPlugInInfo info;
    info.NumParams = kDemoParamCount;
    info.UniqueID = 0x566C446D; // "VlDm"
    info.HasEditor = true;
    info.Rect = MakeERect(0, 0, kDemoWidth, kDemoHeight);
    info.Product = "Vorlatch Demo";
    info.EffectName = "Vorlatch Demo";
    return info;
}

class TDemoPlugIn : public TSurfacePlugIn {
public:
    explicit TDemoPlugIn(TAudioMasterCallbackFunc host) : TSurfacePlugIn(host, DemoInfo()) {}

protected:
    std::string ParamName(int32_t index) const override { return DemoParamName(index); }
    std::string ParamDisplay(int32_t index, float value) const override { return DemoParamDisplay(index, value); }
    std::string ParamLabel(int32_t index) const override { return DemoParamLabel(index); }
    void Paint(uint32_t* pixels) override
    {
        TDemoValues values{};
        for (int i = 0; i < kDemoParamCount; ++i)
            values[size_t(i)] = Value(i);
        PaintDemoEditor(pixels, values);
    }
};

} // namespace

VL_PLUGIN_ENTRY(TDemoPlugIn)
