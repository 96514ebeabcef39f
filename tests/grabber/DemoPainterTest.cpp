// The demo plug-in's editor picture: each control stays in its rectangle,
// the knobs are anti-aliased, the texts the plug-in reports, and a grab over
// the painted editor finds one region per parameter.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "DemoPainter.h"
#include "KnobGrab.h"

using namespace vl;
using namespace vl::demo;

namespace {

// Renders the demo editor straight into memory and checks the pixels, with no window or loaded
// plug-in. Paint() makes a whole picture from one set of values; the tests compare such pictures
// with each other and with the rectangles from DemoControlRect. TDemoStep puts the same painter
// behind the sweep interface, so LocateKnob runs on it unchanged. Paint() fills its buffer with
// 0xDEADBEEF first, so a pixel the painter skips keeps a non-zero top byte and is noticed.
std::vector<uint32_t> Paint(const TDemoValues& values)
{
    std::vector<uint32_t> px(size_t(kDemoWidth) * kDemoHeight, 0xDEADBEEFu);
    PaintDemoEditor(px.data(), values);
    return px;
}

bool Inside(const TRect& r, int x, int y)
{
    // Right and bottom are exclusive, so two controls that touch share no pixel.
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

class DemoParameter : public ::testing::TestWithParam<int> {};

TEST_P(DemoParameter, ChangesOnlyItsOwnControl)
{
    const int p = GetParam();
    const TRect box = DemoControlRect(p);
    ASSERT_GT(box.Width(), 0);
    const TDemoValues base{0.2f, 0.4f, 0.6f, 0.3f, 0.0f, 0.5f};
    const std::vector<uint32_t> before = Paint(base);
    for (float v : {0.0f, 0.51f, 0.99f, 1.0f}) {
        TDemoValues moved = base;
        moved[size_t(p)] = v;
        const std::vector<uint32_t> after = Paint(moved);
        int changed = 0;
        for (int y = 0; y < kDemoHeight; ++y) {
            for (int x = 0; x < kDemoWidth; ++x) {
                const size_t i = size_t(y) * kDemoWidth + size_t(x);
                // This also proves full coverage: an unpainted pixel would still hold 0xDE here.
                ASSERT_EQ(after[i] >> 24, 0u) << "fourth byte set at " << x << "," << y;
                if (after[i] != before[i]) {
                    ++changed;
                    ASSERT_TRUE(Inside(box, x, y)) << DemoParamName(p) << " changed " << x << "," << y;
                }
            }
        }
        // No change is expected where v equals the base value, nor for bypass below 0.5, which
        // looks off just as the base does.
        if (v != base[size_t(p)] && !(p == dpBypass && v < 0.5f)) {
            EXPECT_GT(changed, 5) << DemoParamName(p) << " at " << v;
        }
        // Same values, same pixels.
        EXPECT_EQ(after, Paint(moved));
    }
}

INSTANTIATE_TEST_SUITE_P(AllSix, DemoParameter, ::testing::Range(0, kDemoParamCount));

TEST(DemoPainter, ControlsDoNotOverlapAndFitTheEditor)
{
    for (int a = 0; a < kDemoParamCount; ++a) {
        const TRect ra = DemoControlRect(a);
        EXPECT_GE(ra.Left, 0);
        EXPECT_GE(ra.Top, 0);
        EXPECT_LE(ra.Right, kDemoWidth);
        EXPECT_LE(ra.Bottom, kDemoHeight);
        for (int b = a + 1; b < kDemoParamCount; ++b) {
            const TRect rb = DemoControlRect(b);
            // Two rectangles are disjoint once they are separated along one axis; equal edges
            // count as apart because right and bottom are exclusive.
            const bool apart = ra.Right <= rb.Left || rb.Right <= ra.Left || ra.Bottom <= rb.Top || rb.Bottom <= ra.Top;
            EXPECT_TRUE(apart) << a << " and " << b;
        }
    }
}

TEST(DemoPainter, KnobEdgesAreAntiAliased)
{
    // A row through a knob's centre crosses its ring and body edges: blended
    // pixels give many shades, a hard-edged drawing would give a handful.
    const std::vector<uint32_t> px = Paint({0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f});
    const TRect knob = DemoControlRect(dpCutoff);
    // Seven pixels below the middle of the control's rectangle: a top of 10 and a bottom of 70
    // would give row 47.
    const int y = (knob.Top + knob.Bottom) / 2 + 7;
    std::set<uint32_t> shades;
    for (int x = knob.Left; x < knob.Right; ++x)
        shades.insert(px[size_t(y) * kDemoWidth + size_t(x)]);
    EXPECT_GE(shades.size(), 12u);
}

struct TTextCase {
    int Param;
    float Value;
    const char* Display;
};

class DemoTexts : public ::testing::TestWithParam<TTextCase> {};

TEST_P(DemoTexts, DisplayOfAValue)
{
    EXPECT_EQ(DemoParamDisplay(GetParam().Param, GetParam().Value), GetParam().Display);
}

// The gain cases fix a line from -24 at 0 through 0 at 0.5. Continued, it would reach +72 at 2.0,
// so the expected "+24.0" shows that values above 1 are clamped. The bypass pair pins the switch
// to exactly 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, DemoTexts,
                         ::testing::Values(TTextCase{dpCutoff, 0.0f, "20"}, TTextCase{dpCutoff, 1.0f, "20000"},
                                           TTextCase{dpResonance, 0.25f, "25.0"}, TTextCase{dpDrive, 0.5f, "12.0"},
                                           TTextCase{dpMix, 0.7f, "70"}, TTextCase{dpBypass, 0.49f, "Off"},
                                           TTextCase{dpBypass, 0.5f, "On"}, TTextCase{dpGain, 0.5f, "+0.0"},
                                           TTextCase{dpGain, 0.0f, "-24.0"}, TTextCase{dpGain, 2.0f, "+24.0"}));

TEST(DemoTexts, NamesAndUnits)
{
    const char* names[] = {"Cutoff", "Resonance", "Drive", "Mix", "Bypass", "Gain"};
    const char* units[] = {"Hz", "%", "dB", "%", "", "dB"};
    for (int i = 0; i < kDemoParamCount; ++i) {
        EXPECT_EQ(DemoParamName(i), names[i]);
        EXPECT_EQ(DemoParamLabel(i), units[i]);
    }
    // One past the last index must give an empty name, not read beyond the table.
    EXPECT_EQ(DemoParamName(kDemoParamCount), "");
}

// The painted demo editor as a sweep step.
class TDemoStep : public TSweepStep {
public:
    TRect EditorBounds() override { return Rect(0, 0, kDemoWidth, kDemoHeight); }
    void Step(int32_t index, int32_t, float value, TBitmap* capture) override
    {
        // Values outlive the step, so within a sweep only the swept parameter moves and the others
        // hold still.
        Values[size_t(index)] = value;
        capture->SetSize(kDemoWidth, kDemoHeight);
        // The painter fills the picture through one pointer, so the bitmap needs its size first
        // and its rows must follow each other in memory from row 0.
        PaintDemoEditor(capture->ScanLine(0), Values);
    }
    // Step has already painted the picture when it returns, so there are no messages to wait for.
    void Pump() override {}
    TDemoValues Values{};
};

TEST(DemoPainter, EachParameterIsLocatedInsideItsControl)
{
    // One step serves all parameters: each is located while those before it rest at the sweep's
    // last value.
    TDemoStep step;
    for (int p = 0; p < kDemoParamCount; ++p) {
        const TRect r = LocateKnob(step, p);
        const TRect box = DemoControlRect(p);
        // The minimum size rules out the empty region LocateKnob returns when nothing changes.
        EXPECT_GT(r.Width(), 10) << DemoParamName(p);
        EXPECT_GT(r.Height(), 5) << DemoParamName(p);
        EXPECT_GE(r.Left, box.Left);
        EXPECT_GE(r.Top, box.Top);
        EXPECT_LE(r.Right, box.Right);
        EXPECT_LE(r.Bottom, box.Bottom);
    }
}

} // namespace
