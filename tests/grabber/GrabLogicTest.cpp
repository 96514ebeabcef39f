// The sweep, the strip names and the two sweeps of "Grab Knobs..." driven by
// a step that paints known pictures, so every region, frame count and frame
// pixel is known in advance. No window is involved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "FileNames.h"
#include "KnobGrab.h"
#include "ParameterGrab.h"
#include "PngRead.h"
#include "TestSupport.h"
#include "PngImage.h"
#include "Sweep.h"

namespace fs = std::filesystem;
using namespace vl;

namespace {

// Checks the sweep's values, the strip file names, and LocateKnob and GrabKnobStrip against a
// made-up editor. TPaintedStep fills a background, paints rectangles whose colours follow the
// parameter values, counts its calls and can abort midway by throwing. The strip tests locate a
// region, grab it into a PNG in a TempDir, then decode that file and compare its pixels with the
// known looks. Floats that must match exactly are compared through Bits.
uint32_t Bits(float f)
{
    uint32_t b;
    // memcpy reads the float's bits without breaking the aliasing rules, as a pointer cast would.
    std::memcpy(&b, &f, 4);
    return b;
}

// ---- the sweep -----------------------------------------------------------------

TEST(Sweep, ThousandValuesEndingJustBelowOne)
{
    const std::vector<float>& v = SweepValues();
    ASSERT_EQ(v.size(), 1000u);
    EXPECT_EQ(Bits(v.front()), Bits(0.001f));
    EXPECT_DOUBLE_EQ(static_cast<double>(v.front()), 0.0010000000474974513);
    // Rounding adds up over the sums: the thousandth value is 0.9999907 and not 1.0.
    EXPECT_EQ(Bits(v.back()), 0x3F7FFF64u);
    EXPECT_DOUBLE_EQ(static_cast<double>(v.back()), 0.999990701675415);
    // The next sum leaves the sweep, so 1.0 itself is never written.
    EXPECT_FALSE(InSweep(NextSweepValue(v.back())));
    EXPECT_NEAR(NextSweepValue(v.back()), 1.0009907f, 1e-6f);
    for (size_t i = 1; i < v.size(); ++i) {
        ASSERT_GT(v[i], v[i - 1]) << i;
        ASSERT_NE(v[i], 1.0f);
    }
}

TEST(Sweep, EachValueIsThePreviousPlusAThousandthInExtendedPrecision)
{
    const std::vector<float>& v = SweepValues();
    for (size_t i = 1; i < v.size(); ++i) {
        // The sum is formed in long double and rounded to float once per step. Summing in float,
        // or with 0.001f, which is slightly above a thousandth, could change the last bits, and
        // each error would carry into the values after it.
        const long double sum = static_cast<long double>(v[i - 1]) + 0.001L;
        ASSERT_EQ(Bits(v[i]), Bits(static_cast<float>(sum))) << i;
    }
}

// ---- strip names -----------------------------------------------------------------

struct TPrefixCase {
    const char* FileName;
    const char* Prefix;
};

class StripPrefix : public ::testing::TestWithParam<TPrefixCase> {};

TEST_P(StripPrefix, NamePartCutBeforeItsFirstDot)
{
    EXPECT_EQ(StripFilePrefix(GetParam().FileName), GetParam().Prefix);
}

INSTANTIATE_TEST_SUITE_P(Cases, StripPrefix,
                         ::testing::Values(TPrefixCase{"C:\\VST\\Synth.dll", "Synth"},
                                           TPrefixCase{"D:\\Plugins\\Comp.dll", "Comp"},
                                           TPrefixCase{"My.Synth.x64.dll", "My"},
                                           TPrefixCase{"C:\\a.b\\Filter", "Filter"}, TPrefixCase{"Filter", "Filter"},
                                           TPrefixCase{".dll", ""}, TPrefixCase{"C:\\VST\\.dll", ""},
                                           TPrefixCase{"C:Drive.dll", "Drive"},
                                           TPrefixCase{"/usr/lib/vst/PingPongPan-vst.so", "PingPongPan-vst"},
                                           TPrefixCase{"/opt/my.plugins/Amp.x86_64.so", "Amp"},
                                           TPrefixCase{"C:\\mixed/dir\\Last.dll", "Last"}, TPrefixCase{"", ""}));

TEST(StripFileNames, IndexInDecimalWithoutPadding)
{
    EXPECT_EQ(StripFileName("Comp", 0), "Comp0.png");
    EXPECT_EQ(StripFileName("Comp", 12), "Comp12.png");
    // An empty prefix, as ".dll" produces, leaves the index alone as the name.
    EXPECT_EQ(StripFileName("", 3), "3.png");
}

TEST(StripFileNames, NamedAfterTheParameterWithTheIndexOnAClash)
{
    struct {
        const char* Name;
        const char* Part;
    } parts[] = {
        {"Attack", "Attack"},
        {"Attack Time (ms)", "Attack_Time_ms"},
        {"  Rel-Boost_2 ", "Rel-Boost_2"},
        {"\xC3\x84rger", "rger"},
        {"1/2 Note", "1_2_Note"},
        {"%%%", ""},
        {"", ""},
        {"a..b", "a_b"},
    };
    for (const auto& c : parts)
        EXPECT_EQ(FileNamePart(c.Name), c.Part) << c.Name;

    const std::vector<std::string> files =
        ParamFileNames("ZamComp", {"Attack", "Release", "Gain", "gain", "???", "Knee", "Out Gain"});
    EXPECT_EQ(files,
              (std::vector<std::string>{"ZamComp-Attack.png", "ZamComp-Release.png", "ZamComp2.png", "ZamComp3.png",
                                        "ZamComp4.png", "ZamComp-Knee.png", "ZamComp-Out_Gain.png"}));
    // Two names that differ only in what is dropped clash as well.
    EXPECT_EQ(ParamFileNames("P", {"A b", "A/b"}), (std::vector<std::string>{"P0.png", "P1.png"}));
}

// ---- sweeps over painted pictures ----------------------------------------------

constexpr uint32_t kBackground = 0x00304050;

// A control: a rectangle filled with a colour that depends on one
// parameter's value.
struct TPaintedControl {
    int32_t Param;
    // In picture coordinates, whatever the editor's own position. It must lie inside the picture,
    // because Step paints it without clipping.
    TRect Area;
    std::function<uint32_t(float)> Color;
};

// The step of a plug-in whose editor is W x H and draws the given controls.
class TPaintedStep : public TSweepStep {
public:
    TPaintedStep(TRect bounds, std::vector<TPaintedControl> controls) : FBounds(bounds), FControls(std::move(controls))
    {}

    TRect EditorBounds() override { return FBounds; }

    void Step(int32_t index, int32_t step, float value, TBitmap* capture) override
    {
        ++Steps;
        LastStep = step;
        Values[index] = value;
        // The call is counted before the check, so with AbortAtStep = 600 the 600th call throws,
        // leaves its capture untouched, and 599 pictures have been painted.
        if (AbortAtStep >= 0 && Steps == AbortAtStep)
            throw EGrabAborted();
        capture->SetSize(FBounds.Width(), FBounds.Height());
        for (int32_t y = 0; y < capture->Height(); ++y) {
            uint32_t* row = capture->ScanLine(y);
            for (int32_t x = 0; x < capture->Width(); ++x)
                row[x] = kBackground;
        }
        for (const TPaintedControl& c : FControls) {
            // Controls are painted in order, so a later one covers an earlier one. The map yields
            // 0.0 for a parameter that has not been stepped yet, so its control shows its look at
            // 0.
            const uint32_t color = c.Color(Values[c.Param]);
            for (int32_t y = c.Area.Top; y < c.Area.Bottom; ++y)
                for (int32_t x = c.Area.Left; x < c.Area.Right; ++x)
                    capture->ScanLine(y)[x] = color;
        }
    }

    void Pump() override { ++Pumps; }

    // Keeps the last value written to each parameter, which lets the tests see where a sweep left
    // it.
    std::map<int32_t, float> Values;
    int Steps = 0;
    int Pumps = 0;
    int LastStep = -1;
    // Counted from 1 against Steps; a negative value means no abort.
    int AbortAtStep = -1;

private:
    TRect FBounds;
    std::vector<TPaintedControl> FControls;
};

// Level k of a control drawn as a distinct grey-blue colour.
uint32_t LevelColor(int k)
{
    // Equal increments keep the levels apart. Level 127 gives 0x008FFF7D, so the top byte stays
    // zero for the 128 levels used here.
    return 0x00100000u + static_cast<uint32_t>(k) * 0x00010203u;
}

// A fresh folder for written strips, removed afterwards.
struct TempDir : vltest::TWorkDir {
    TempDir() : vltest::TWorkDir("grab-logic") {}
};

struct TStripCase {
    const char* Name;
    TRect Area;
    std::function<int(float)> Level; // which look the control has at a value
    int ExpectedFrames;
    // True when the control is wider than tall, such as 100 x 20, and its frames are stacked. Tall
    // and square controls get their frames side by side.
    bool Vertical;
    std::vector<int> FrameLevels; // the looks of the frames, in order (empty: 0, 1, 2, ...)
};

class PaintedStrip : public ::testing::TestWithParam<TStripCase> {};

TEST_P(PaintedStrip, RegionFramesLayoutAndPixels)
{
    const TStripCase& c = GetParam();
    const TRect bounds = Rect(0, 0, 220, 140);
    TPaintedStep step(bounds, {{0, c.Area, [&](float v) { return LevelColor(c.Level(v)); }}});

    const TRect r = LocateKnob(step, 0);
    EXPECT_EQ(r, c.Area);
    // One capture at 0 to compare with, then the 1000 sweep values.
    EXPECT_EQ(step.Steps, 1001);
    EXPECT_EQ(step.Pumps, 1);

    TempDir dir;
    const std::string file = dir.File("strip.png");
    // The step is reused, so the counters restart, but its parameter still holds the last sweep
    // value. A first frame at level 0 therefore shows that the grab goes back to 0 by itself.
    step.Steps = step.Pumps = 0;
    const int32_t frames = GrabKnobStrip(step, 0, r, file);
    EXPECT_EQ(frames, c.ExpectedFrames);
    EXPECT_EQ(step.Steps, 1001);
    // The first frame adds no pump of its own: 128 frames give 1001 + 127 = 1128.
    EXPECT_EQ(step.Pumps, 1001 + frames - 1); // after every capture and every kept frame
    // The parameter is left at the last sweep value and is not put back.
    EXPECT_EQ(Bits(step.Values[0]), 0x3F7FFF64u);

    vltest::TDecodedPng png;
    std::string error;
    ASSERT_TRUE(vltest::DecodePngFile(file, png, error)) << error;
    const int32_t kw = c.Area.Width();
    const int32_t kh = c.Area.Height();
    // The strip grows along one axis only: 128 frames of 40 x 60 make 5120 x 60, and two of 100 x
    // 20 make 100 x 40.
    if (c.Vertical) {
        EXPECT_EQ(png.Width, kw);
        EXPECT_EQ(png.Height, kh * c.ExpectedFrames);
    } else {
        EXPECT_EQ(png.Width, kw * c.ExpectedFrames);
        EXPECT_EQ(png.Height, kh);
    }
    for (int f = 0; f < c.ExpectedFrames; ++f) {
        const int level = c.FrameLevels.empty() ? f : c.FrameLevels[size_t(f)];
        const int32_t ox = c.Vertical ? 0 : f * kw;
        const int32_t oy = c.Vertical ? f * kh : 0;
        // Corners and centre of every frame carry that frame's look.
        for (auto [dx, dy] : {std::pair{0, 0}, {kw - 1, 0}, {0, kh - 1}, {kw - 1, kh - 1}, {kw / 2, kh / 2}})
            ASSERT_EQ(png.At(ox + dx, oy + dy), LevelColor(level)) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaintedStrip,
    ::testing::Values(
        // 127 changes over the sweep: 128 frames side by side.
        TStripCase{
            "Tall40x60", Rect(10, 20, 50, 80), [](float v) { return int(std::floor(v * 128.0f)); }, 128, false, {}},
        TStripCase{"Wide100x20", Rect(5, 100, 105, 120), [](float v) { return v >= 0.5f ? 1 : 0; }, 2, true, {}},
        TStripCase{"Square30", Rect(150, 10, 180, 40), [](float v) { return int(v * 4.0f); }, 4, false, {}},
        // A, B, A: the return to A is a frame of its own.
        TStripCase{"BackAndForth",
                   Rect(60, 60, 90, 70),
                   [](float v) { return v < 0.3f ? 0 : (v < 0.6f ? 1 : 0); },
                   3,
                   true,
                   {0, 1, 0}},
        // Already different at the first sweep value.
        TStripCase{"ChangesAtFirstStep", Rect(0, 0, 8, 8), [](float v) { return v > 0.0f ? 1 : 0; }, 2, false, {}},
        // Touching the last column and row: right and bottom are exclusive.
        TStripCase{
            "BottomRightCorner", Rect(200, 120, 220, 140), [](float v) { return v > 0.5f ? 1 : 0; }, 2, false, {}}),
    [](const ::testing::TestParamInfo<TStripCase>& info) { return std::string(info.param.Name); });

TEST(LocateKnob, NothingChangingGivesAnEmptyRegion)
{
    TPaintedStep still(Rect(0, 0, 64, 48), {{0, Rect(5, 5, 20, 20), [](float) { return 0x00FF0000u; }}});
    const TRect r = LocateKnob(still, 0);
    // Nothing found comes back as left = width, top = height and right = bottom = 1. Here that is
    // 1 - 64 = -63 wide and 1 - 48 = -47 high, so a size of zero or less means no region.
    EXPECT_EQ(r, Rect(64, 48, 1, 1));
    EXPECT_LE(r.Width(), 0);
    EXPECT_LE(r.Height(), 0);
}

TEST(LocateKnob, AnEditorWithoutPixelsHasNoKnob)
{
    // A plug-in that gives no editor rectangle: nothing to locate, so no
    // 1 x 1 "region" either.
    TPaintedStep empty(Rect(0, 0, 0, 0), {});
    // For a 0 x 0 picture the empty result of the test above would read (0, 0, 1, 1), which has a
    // positive size, so this case has to be told apart.
    const TRect r = LocateKnob(empty, 0);
    EXPECT_LE(r.Width(), 0);
    EXPECT_LE(r.Height(), 0);
    EXPECT_EQ(empty.Steps, 1001); // still swept: the parameter ends at the last value
    EXPECT_EQ(Bits(empty.Values[0]), 0x3F7FFF64u);
}

TEST(LocateKnob, ALookShownOnlyAtOneIsNotFound)
{
    // The sweep's last value is 0.9999907, so the white look is never captured and every picture
    // is the same.
    TPaintedStep atOne(Rect(0, 0, 64, 48),
                       {{0, Rect(5, 5, 20, 20), [](float v) { return v >= 1.0f ? 0x00FFFFFFu : 0x00000080u; }}});
    const TRect r = LocateKnob(atOne, 0);
    EXPECT_LE(r.Width(), 0);
}

TEST(LocateKnob, OneParameterMovingTwoControlsGivesTheEnclosingRectangle)
{
    auto lit = [](float v) { return v > 0.5f ? 0x00FFFFFFu : 0x00000000u; };
    TPaintedStep step(Rect(0, 0, 100, 80),
                      {{0, Rect(5, 6, 15, 16), lit}, {0, Rect(50, 40, 61, 52), lit}, {1, Rect(70, 0, 80, 10), lit}});
    EXPECT_EQ(LocateKnob(step, 0), Rect(5, 6, 61, 52));
    EXPECT_EQ(LocateKnob(step, 1), Rect(70, 0, 80, 10));
}

TEST(LocateKnob, RegionIsInPictureCoordinatesOfAnOffsetEditor)
{
    // The editor rectangle starts at (20, 10); pictures are its own size.
    TPaintedStep step(Rect(20, 10, 120, 90),
                      {{0, Rect(30, 40, 50, 70), [](float v) { return LevelColor(int(v * 3.0f)); }}});
    // Taking off the editor's origin would wrongly give (10, 30, 30, 60).
    EXPECT_EQ(LocateKnob(step, 0), Rect(30, 40, 50, 70));
}

TEST(GrabKnobStrip, AbortedSweepWritesNothing)
{
    TPaintedStep step(Rect(0, 0, 50, 50), {{0, Rect(0, 0, 10, 10), [](float v) { return LevelColor(int(v * 9)); }}});
    TempDir dir;
    const std::string file = dir.File("aborted.png");
    // Step 600 comes at a value near 0.6, where int(v * 9) is already 5. Several looks have been
    // seen by then, so the absent file is not due to a lack of frames.
    step.AbortAtStep = 600;
    EXPECT_THROW(GrabKnobStrip(step, 0, Rect(0, 0, 10, 10), file), EGrabAborted);
    EXPECT_FALSE(fs::exists(file));
    // No step follows the exception.
    EXPECT_EQ(step.Steps, 600);
}

TEST(GrabKnobStrip, FileIsByteIdenticalToGrowingByExactResizes)
{
    const TRect area = Rect(3, 4, 43, 64);
    auto level = [](float v) { return int(std::floor(v * 128.0f)); };
    TPaintedStep step(Rect(0, 0, 60, 70), {{0, area, [&](float v) { return LevelColor(level(v)); }}});
    TempDir dir;
    const std::string file = dir.File("grown.png");
    ASSERT_EQ(GrabKnobStrip(step, 0, area, file), 128);

    // The same strip grown one exact SetSize at a time.
    TBitmap frame;
    frame.SetSize(area.Width(), area.Height());
    frame.SetPixelFormat(TPixelFormat::pf32bit);
    TPNGObject reference;
    for (int k = 0; k < 128; ++k) {
        for (int32_t y = 0; y < frame.Height(); ++y)
            for (int32_t x = 0; x < frame.Width(); ++x)
                frame.ScanLine(y)[x] = LevelColor(k);
        if (k == 0) {
            reference.Assign(&frame);
            continue;
        }
        reference.SetSize(reference.Width() + area.Width(), reference.Height());
        reference.ImageCanvas()->CopyRect(
            Rect(reference.Width() - area.Width(), 0, reference.Width(), reference.Height()), frame.Canvas(),
            Rect(0, 0, area.Width(), area.Height()));
    }
    const std::string refFile = dir.File("reference.png");
    reference.SaveToFile(refFile);

    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::vector<char> a = bytes(file);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == bytes(refFile));
}

// ---- one parameter's grab ---------------------------------------------------------

// Without a settle session: one sweep to locate, the hook, one to cut; what
// the hook raises ends the grab before the cut; no control, no file.
TEST(GrabParameter, LocatesCallsTheHookThenCuts)
{
    struct {
        const char* Name;
        int32_t Param; // 1 shows nothing
        bool HookRaises;
        int ExpectedSteps; // steps written: 1001 per sweep
        int32_t ExpectedFrames;
    } cases[] = {
        {"a control", 0, false, 2 * 1001, 10},
        {"the hook ends it", 0, true, 1001, 0},
        {"no control", 1, false, 1001, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPaintedStep step(Rect(0, 0, 40, 30),
                          {{0, Rect(5, 6, 25, 16), [](float v) { return LevelColor(int(v * 10.0f)); }}});
        TempDir dir;
        const std::string file = dir.File("p.png");
        int hooked = 0;
        TRect seen;
        const auto hook = [&](const TRect& r) {
            ++hooked;
            seen = r;
            EXPECT_EQ(step.Steps, 1001); // after the search, before the cut
            if (c.HookRaises)
                throw EGrabAborted();
        };
        TParameterGrab g;
        if (c.HookRaises) {
            EXPECT_THROW(GrabParameter(step, c.Param, TStripOptions{}, file, nullptr, hook), EGrabAborted);
        } else {
            g = GrabParameter(step, c.Param, TStripOptions{}, file, nullptr, hook);
        }
        EXPECT_EQ(hooked, 1);
        EXPECT_EQ(step.Steps, c.ExpectedSteps);
        EXPECT_EQ(g.Strip.Frames, c.ExpectedFrames);
        EXPECT_EQ(fs::exists(file), c.ExpectedFrames > 0);
        if (c.Param == 0) {
            EXPECT_EQ(seen, Rect(5, 6, 25, 16));
        } else {
            EXPECT_LE(seen.Width(), 0);
        }
        if (c.ExpectedFrames > 0) {
            EXPECT_EQ(g.Region, seen);
            EXPECT_TRUE(g.Strip.Vertical); // 20 x 10: wider than high
            vltest::TDecodedPng png;
            std::string error;
            ASSERT_TRUE(vltest::DecodePngFile(file, png, error)) << error;
            EXPECT_EQ(png.Width, 20);
            EXPECT_EQ(png.Height, 10 * 10);
        }
    }
}

} // namespace
