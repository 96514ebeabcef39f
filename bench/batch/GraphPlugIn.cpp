// A benchmark plug-in "Vorlatch Graph": one parameter that moves a curve
// across a 790 x 356 graph, so every sweep value gives a different picture
// of the whole graph: the largest strip a worker can be asked for (1001
// frames of 790 x 356, one under another). Used by batch_bench.sh for the
// worker's peak memory.
#include <cmath>

#include "SurfacePlugIn.h"

namespace {

using vl::plugin::TPlugInInfo;
using vl::plugin::TSurfacePlugIn;

constexpr int16_t kWidth = 800, kHeight = 366;
constexpr int32_t kGraphLeft = 5, kGraphTop = 5, kGraphWidth = 790, kGraphHeight = 356;

TPlugInInfo GraphInfo()
{
    TPlugInInfo info;
    info.NumParams = 1;
    info.UniqueID = 0x566C4772; // "VlGr"
    info.Rect = MakeERect(0, 0, kWidth, kHeight);
    info.Product = "Vorlatch Graph";
    info.EffectName = "Vorlatch Graph";
    return info;
}

class TGraphPlugIn : public TSurfacePlugIn {
public:
    explicit TGraphPlugIn(TAudioMasterCallbackFunc host) : TSurfacePlugIn(host, GraphInfo()) {}

protected:
    std::string ParamName(int32_t) const override { return "Shift"; }
    std::string ParamDisplay(int32_t, float value) const override { return std::to_string(value); }
    void Paint(uint32_t* pixels) override
    {
        for (int32_t i = 0; i < kWidth * kHeight; ++i)
            pixels[i] = 0x00181818u;
        const double shift = Value(0) * 1000.0;
        for (int32_t y = 0; y < kGraphHeight; ++y)
            for (int32_t x = 0; x < kGraphWidth; ++x) {
                uint32_t c = (x % 50 == 0 || y % 50 == 0) ? 0x00303840u : 0x00202428u;
                // A filled response curve whose shape follows the value.
                const double curve =
                    kGraphHeight * (0.5 + 0.4 * std::sin((x + shift) * 0.013) * std::cos((x - 2 * shift) * 0.0041));
                if (y > curve)
                    c += 0x00102030u + uint32_t((y - int32_t(curve)) & 0x0F);
                pixels[(kGraphTop + y) * kWidth + kGraphLeft + x] = c;
            }
    }
};

} // namespace

VL_PLUGIN_ENTRY(TGraphPlugIn)
