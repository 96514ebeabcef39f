// Settling, self-changing pixels and the single sweep over painted editors
// that show values late in known ways (FakeEditor.h). Ground truth is the
// grab of the same editor painting at once, swept twice as without
// settling; files are compared byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "AnimationMask.h"
#include "FakeEditor.h"
#include "KnobGrab.h"
#include "SettleSession.h"
#include "SingleSweep.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace vl;
using namespace vltest::settle;

namespace {

struct TGrabbed {
    std::map<int32_t, std::string> Files; // parameter -> file bytes
    std::map<int32_t, TRect> Regions;     // located parameters only
};

// A new file name in the program's scratch folder (removed at its end).
fs::path TempFile(const std::string& tag, int32_t index)
{
    static const vltest::TWorkDir scratch("settle-logic");
    static int n = 0;
    return scratch.File(tag + "-" + std::to_string(n++) + "-" + std::to_string(index) + ".png");
}

bool Located(const TRect& r)
{
    return r.Width() > 0 && r.Height() > 0;
}

// Every parameter as "Grab Knobs..." does: two sweeps, or one (looked at
// again by `check` after each sweep, as the grab's session does).
TGrabbed GrabAll(TSweepStep& step, bool single, const std::string& tag, TSweepCheck* check = nullptr)
{
    TGrabbed g;
    for (int32_t i = 0; i < kParams; ++i) {
        const fs::path file = TempFile(tag, i);
        TRect r;
        if (single) {
            r = GrabSingleSweep(step, i, file.string(), check).Region;
        } else {
            r = LocateKnob(step, i);
            if (Located(r))
                GrabKnobStrip(step, i, r, file.string());
        }
        if (Located(r)) {
            g.Regions[i] = r;
            g.Files[i] = vltest::ReadBytes(file);
        }
        fs::remove(file);
    }
    return g;
}

const TGrabbed& Truth()
{
    static const TGrabbed truth = [] {
        TFakeClock clock;
        TFakeEditor editor(clock, {"now", TLate::Now});
        return GrabAll(editor, false, "truth");
    }();
    return truth;
}

void ExpectSameStrips(const TGrabbed& got, const TGrabbed& want, const std::string& what)
{
    ASSERT_EQ(got.Files.size(), want.Files.size()) << what;
    for (const auto& [i, bytes] : want.Files) {
        ASSERT_TRUE(got.Files.count(i)) << what << ": parameter " << i << " not located";
        EXPECT_EQ(got.Regions.at(i), want.Regions.at(i)) << what << ": parameter " << i;
        EXPECT_TRUE(got.Files.at(i) == bytes) << what << ": strip of parameter " << i << " differs";
    }
}

TEST(SettleTruth, TheImmediateEditorGivesTheControlsAsPainted)
{
    const TGrabbed& t = Truth();
    ASSERT_EQ(t.Files.size(), 3u); // parameter 3 shows nothing
    for (int32_t p = 0; p < 3; ++p)
        EXPECT_EQ(t.Regions.at(p), kArea[p]) << p;
}

// ---- settling ---------------------------------------------------------------

const TLateSpec kLate[] = {
    {"second idle", TLate::Idles, 2},       {"fifth idle", TLate::Idles, 5},    {"after 8 ms", TLate::Ms, 0, 8.0},
    {"timer 20 ms", TLate::Timer, 0, 20.0}, {"over 4 idles", TLate::Staged, 4},
};

class SettleLate : public ::testing::TestWithParam<TLateSpec> {};

// The fault being mended: one idle per step shows an earlier value.
TEST_P(SettleLate, PlainStepsGiveWrongStrips)
{
    TFakeClock clock;
    TFakeEditor editor(clock, GetParam());
    const TGrabbed plain = GrabAll(editor, false, "plain");
    bool anyDiffers = plain.Files.size() != Truth().Files.size();
    for (const auto& [i, bytes] : Truth().Files)
        anyDiffers = anyDiffers || !plain.Files.count(i) || plain.Files.at(i) != bytes;
    EXPECT_TRUE(anyDiffers);
}

TEST_P(SettleLate, CalibratedSettlingGivesTheTrueStripsInOneSweep)
{
    TFakeClock clock;
    TFakeEditor editor(clock, GetParam());
    TSettleSettings s;
    TSettleSession session(editor, kParams, s, clock);
    session.Prepare();
    EXPECT_TRUE(session.Mask().Empty());
    EXPECT_TRUE(session.SingleSweep());
    const int64_t stepsBefore = editor.Steps;
    ExpectSameStrips(GrabAll(session.Sweep(), true, "settled", &session), Truth(), GetParam().Name);
    // The check after each sweep writes the first and the last value twice again.
    EXPECT_EQ(editor.Steps - stepsBefore, kParams * (1001 + 4)) << "one sweep per parameter";
    EXPECT_EQ(session.RecheckedAreas(), 0) << "a deterministic editor has nothing to mask";
    EXPECT_TRUE(session.Mask().Empty());
    ASSERT_NE(session.Stats(), nullptr);
    EXPECT_EQ(session.Stats()->Capped, 0);
}

TEST_P(SettleLate, CalibrationCoversTheLatenessAndRestoresValues)
{
    TFakeClock clock;
    TFakeEditor editor(clock, GetParam());
    editor.Written[0] = editor.Shown[0] = 0.25f;
    editor.Written[3] = editor.Shown[3] = 0.75f;
    TCalibrationOptions o;
    const TCalibration c = CalibrateQuiet(editor, kParams, o, clock);
    EXPECT_EQ(c.Jumps, 3 * 8);
    EXPECT_EQ(c.Capped, 0);
    EXPECT_GE(c.QuietMs, o.FloorMs);
    EXPECT_DOUBLE_EQ(c.QuietMs, std::max(o.FloorMs, o.Factor * c.SlowestFirstMs));
    EXPECT_DOUBLE_EQ(c.AfterChangeMs, std::min(c.QuietMs, std::max(o.AfterChangeFloorMs, o.Factor * c.LargestGapMs)));
    EXPECT_LE(c.SlowestFirstMs, c.SlowestMs);
    const TLateSpec& spec = GetParam();
    if (spec.Kind == TLate::Ms) {
        EXPECT_GE(c.SlowestFirstMs, spec.Ms - 1.0);
    }
    if (spec.Kind == TLate::Timer) {
        EXPECT_GT(c.SlowestFirstMs, spec.Ms / 2);
    }
    if (spec.Kind == TLate::Staged) {
        EXPECT_GT(c.LargestGapMs, 0.0) << "a repaint in parts changes more than once";
    }
    EXPECT_EQ(editor.Written[0], 0.25f);
    EXPECT_EQ(editor.Shown[0], 0.25f);
    EXPECT_EQ(editor.Written[3], 0.75f);
    EXPECT_EQ(editor.Written[1], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Editors, SettleLate, ::testing::ValuesIn(kLate), [](const auto& info) {
    std::string n = info.param.Name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(Settle, ImmediateEditorWithCalibrationGivesTheSameFilesAsThePlainSweep)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"now", TLate::Now});
    TSettleSession session(editor, kParams, TSettleSettings{}, clock);
    session.Prepare();
    EXPECT_DOUBLE_EQ(session.QuietMs(), TCalibrationOptions{}.FloorMs);
    ExpectSameStrips(GrabAll(session.Sweep(), true, "calibrated"), Truth(), "immediate");
}

TEST(Settle, ZeroIsThePlainStepCallForCall)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"fifth idle", TLate::Idles, 5});
    TSettleSettings s;
    s.QuietMs = 0.0;
    TSettleSession session(editor, kParams, s, clock);
    session.Prepare();
    EXPECT_FALSE(session.SingleSweep());
    EXPECT_EQ(&session.Sweep(), static_cast<TSweepStep*>(&editor));
    EXPECT_EQ(editor.Refreshes, 0);
    EXPECT_TRUE(session.Report().empty());

    TFakeClock clock2;
    TFakeEditor same(clock2, {"fifth idle", TLate::Idles, 5});
    const TGrabbed viaSession = GrabAll(session.Sweep(), false, "zero");
    ExpectSameStrips(viaSession, GrabAll(same, false, "zero-plain"), "settle 0");
    EXPECT_EQ(editor.Refreshes, 0);
}

TEST(Settle, GivenQuietTimeSkipsCalibration)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0});
    TSettleSettings s;
    s.QuietMs = 12.0;
    s.WatchAnimation = false;
    TSettleSession session(editor, kParams, s, clock);
    session.Prepare();
    EXPECT_FALSE(session.Calibrated());
    EXPECT_EQ(editor.Steps, 0);
    EXPECT_DOUBLE_EQ(session.QuietMs(), 12.0);
    ExpectSameStrips(GrabAll(session.Sweep(), true, "given"), Truth(), "given 12 ms");
}

// Quiet time shorter than the lateness: the settling sees no change and
// stops too early - the calibration is what prevents this.
TEST(Settle, QuietTimeBelowTheLatenessStillLags)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0});
    TSettleSettings s;
    s.QuietMs = 3.0;
    s.WatchAnimation = false;
    TSettleSession session(editor, kParams, s, clock);
    const TGrabbed g = GrabAll(session.Sweep(), true, "short");
    EXPECT_FALSE(g.Files == Truth().Files);
}

// The calibration samples few steps: a step slower than it saw raises the
// quiet times for the steps that follow.
TEST(Settle, ASlowerStepRaisesTheQuietTimes)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0});
    TSettleTiming t;
    t.QuietMs = 10.0;
    t.AfterChangeMs = 4.0;
    t.Grow = 1.5;
    TSettlingStep step(editor, t, clock);
    TBitmap capture;
    step.Step(0, 0, 0.999f, &capture);
    EXPECT_GE(step.Timing().QuietMs, 1.5 * 8.0);
    EXPECT_EQ(step.Stats().Raised, 1);
    step.Step(0, 0, 0.0f, &capture);
    EXPECT_EQ(step.Stats().Raised, 1) << "the raised time covers the next such step";

    TSettleTiming fixed = t;
    fixed.Grow = 0.0;
    TSettlingStep given(editor, fixed, clock);
    given.Step(0, 0, 0.999f, &capture);
    EXPECT_DOUBLE_EQ(given.Timing().QuietMs, 10.0) << "a given quiet time stays";
}

TEST(SettlePicture, ACapEndsAPictureThatNeverSettles)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"now", TLate::Now}, /*animated=*/true);
    TBitmap capture;
    editor.Step(0, 0, 0.0f, &capture);
    TSettleTiming t;
    t.QuietMs = 50.0;
    t.CapMs = 300.0;
    const double start = clock.Now;
    const TSettleOutcome o = SettlePicture(editor, &capture, t, clock);
    EXPECT_FALSE(o.Settled);
    EXPECT_GE(clock.Now - start, 300.0);
    EXPECT_LT(clock.Now - start, 310.0);
}

// A thread held up past the quiet time must still see the late repaint:
// every decision follows a fresh look.
TEST(SettlePicture, AHoldUpLongerThanTheQuietTimeDoesNotHideTheRepaint)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0}, false, 0.0);
    TBitmap capture;
    editor.Step(0, 0, 0.999f, &capture);
    TSettleTiming t;
    t.QuietMs = 5.0;
    t.PollMs = 40.0; // each pause is longer than both
    const TSettleOutcome o = SettlePicture(editor, &capture, t, clock);
    EXPECT_TRUE(o.Settled);
    EXPECT_EQ(capture.ScanLine(kArea[0].Top)[kArea[0].Left], LookColor(0, 15));
}

// ---- drawing reports --------------------------------------------------------

class SettleReported : public ::testing::TestWithParam<TLateSpec> {};

// With the editor's drawing reported the sweep sleeps between idles and
// looks only at what was drawn: the same true strips, and not one look at
// the whole picture while sweeping.
TEST_P(SettleReported, CalibratedSettlingGivesTheTrueStripsWithoutWholePictures)
{
    TFakeClock clock;
    TFakeEditor editor(clock, GetParam(), false, 0.25, TReports::Drawing);
    TSettleSession session(editor, kParams, TSettleSettings{}, clock);
    session.Prepare();
    EXPECT_TRUE(session.Calibration().ByDamage);
    EXPECT_FALSE(session.Calibration().Unreported);
    const int64_t refreshesBefore = editor.Refreshes;
    ExpectSameStrips(GrabAll(session.Sweep(), true, "reported", &session), Truth(), GetParam().Name);
    EXPECT_EQ(editor.Refreshes, refreshesBefore) << "no whole-picture look while sweeping";
    EXPECT_GT(editor.AreaLooks, 0);
    ASSERT_NE(session.Stats(), nullptr);
    EXPECT_EQ(session.Stats()->Capped, 0);
    EXPECT_EQ(session.Stats()->Unreported, 0);
    EXPECT_EQ(session.Stats()->ByDamage, session.Stats()->Steps);
}

INSTANTIATE_TEST_SUITE_P(Editors, SettleReported, ::testing::ValuesIn(kLate), [](const auto& info) {
    std::string n = info.param.Name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// An editor that draws within the step's own idle: with reports a step is
// over after one quiet idle, not after the quiet floor of looking at
// pictures. Times are the fake clock's.
TEST(SettleReported, AnEditorThatPaintsAtOnceCostsAQuietIdlePerStep)
{
    double perStep[2] = {};
    for (const TReports reports : {TReports::None, TReports::Drawing}) {
        TFakeClock clock;
        TFakeEditor editor(clock, {"now", TLate::Now}, false, 0.25, reports);
        TSettleSession session(editor, kParams, TSettleSettings{}, clock);
        session.Prepare();
        const double start = clock.Now;
        const fs::path file = TempFile("at-once", 0);
        const TSingleSweepResult r = GrabSingleSweep(session.Sweep(), 0, file.string());
        fs::remove(file);
        EXPECT_EQ(r.Region, kArea[0]);
        perStep[reports == TReports::Drawing] = (clock.Now - start) / 1001.0;
    }
    const TCalibrationOptions o;
    EXPECT_GE(perStep[0], o.FloorMs) << "pictures: every unchanged step waits the floor";
    EXPECT_LE(perStep[1], o.DamageFloorMs + 2 * o.PollMs) << "reports: " << perStep[1] << " ms per step";
    EXPECT_LT(perStep[1] * 5, perStep[0]);
}

// Reports that never come, though the editor says it has them: the change
// in the picture gives it away, in the calibration and in a sweep with a
// given quiet time, and the pictures are compared instead.
TEST(SettleReported, ReportsThatNeverComeFallBackToPictures)
{
    struct TCase {
        const char* Name;
        double QuietMs;
    };
    for (const TCase& c : {TCase{"calibrated", -1.0}, TCase{"given 12 ms", 12.0}}) {
        TFakeClock clock;
        TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0}, false, 0.25, TReports::Never);
        TSettleSettings s;
        s.QuietMs = c.QuietMs;
        s.WatchAnimation = false;
        TSettleSession session(editor, kParams, s, clock);
        session.Prepare();
        if (c.QuietMs < 0) {
            EXPECT_TRUE(session.Calibration().Unreported) << c.Name;
            EXPECT_FALSE(session.Calibration().ByDamage) << c.Name;
            EXPECT_GE(session.QuietMs(), 8.0) << c.Name;
        }
        ExpectSameStrips(GrabAll(session.Sweep(), true, "never"), Truth(), c.Name);
        ASSERT_NE(session.Stats(), nullptr);
        EXPECT_EQ(session.Stats()->Capped, 0) << c.Name;
        if (c.QuietMs > 0) {
            EXPECT_EQ(session.Stats()->Unreported, 1) << c.Name << ": the first missed change switches";
        }
        bool noted = false;
        for (const std::string& line : session.Report())
            noted = noted || line.find("drawing reports missed a change") != std::string::npos;
        EXPECT_TRUE(noted) << c.Name;
    }
}

// Drawing inside a masked area is no drawing for the settling: the corner
// that is redrawn on every idle neither keeps steps from settling nor
// makes them look at it.
TEST(SettleReported, DrawingInsideAMaskedAreaIsLeftOut)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0}, true, 0.25, TReports::Drawing);
    TSettleSession session(editor, kParams, TSettleSettings{}, clock);
    session.Prepare();
    ASSERT_EQ(session.Mask().Areas().size(), 1u);
    EXPECT_EQ(session.Calibration().Capped, 0);
    EXPECT_TRUE(session.Calibration().ByDamage);
    ExpectSameStrips(GrabAll(session.Sweep(), true, "masked-reports", &session), Truth(), "animated, reported");
    ASSERT_NE(session.Stats(), nullptr);
    EXPECT_EQ(session.Stats()->Capped, 0);
    EXPECT_EQ(session.Stats()->ByDamage, session.Stats()->Steps);
}

// ---- self-changing pixels ---------------------------------------------------

TEST(AnimationMask, GroupsAreGrownMergedAndClipped)
{
    struct TCase {
        const char* Name;
        std::vector<TPoint> Changed;
        std::vector<TRect> Want;
    };
    const TCase cases[] = {
        {"none", {}, {}},
        {"one pixel in the corner", {{0, 0}}, {{0, 0, 3, 3}}},
        {"one pixel at the far corner", {{39, 29}}, {{37, 27, 40, 30}}},
        {"diagonal neighbours are one group", {{10, 10}, {11, 11}, {12, 12}}, {{8, 8, 15, 15}}},
        {"two far groups", {{5, 5}, {30, 20}}, {{3, 3, 8, 8}, {28, 18, 33, 23}}},
        {"groups that touch once grown merge", {{5, 5}, {10, 5}}, {{3, 3, 13, 8}}},
    };
    for (const TCase& c : cases) {
        TBitmap changes;
        changes.SetSize(40, 30);
        for (const TPoint& p : c.Changed)
            changes.ScanLine(p.Y)[p.X] = 1;
        const TAnimationMask m = TAnimationMask::FromChanges(changes, 2);
        EXPECT_EQ(m.Areas(), c.Want) << c.Name;
    }
}

// Which groups of changed pixels count as self-changing: those holding a
// pixel that did not come back, and those touching a known area.
TEST(AnimationMask, UnrepeatableGroupsAreTheOnesThatDidNotComeBackOrTouchAKnownArea)
{
    struct TCase {
        const char* Name;
        std::vector<TRect> Changed; // filled with changes
        std::vector<TPoint> Unrepeatable;
        std::vector<TRect> Known;
        std::vector<TRect> Want; // grown by 1
    };
    const TCase cases[] = {
        {"everything came back", {{2, 2, 6, 6}, {20, 10, 24, 14}}, {}, {}, {}},
        {"one pixel of one group did not", {{2, 2, 6, 6}, {20, 10, 24, 14}}, {{21, 12}}, {}, {{19, 9, 25, 15}}},
        {"an unrepeatable pixel outside any change", {{2, 2, 6, 6}}, {{30, 20}}, {}, {{29, 19, 32, 22}}},
        {"a group touching a known area", {{2, 2, 6, 6}, {20, 10, 24, 14}}, {}, {{24, 10, 30, 14}}, {{19, 9, 25, 15}}},
        {"a group one pixel clear of it", {{2, 2, 6, 6}, {20, 10, 23, 14}}, {}, {{24, 10, 30, 14}}, {}},
    };
    for (const TCase& c : cases) {
        TBitmap changes, unrepeatable;
        changes.SetSize(40, 30);
        unrepeatable.SetSize(40, 30);
        for (const TRect& r : c.Changed)
            for (int32_t y = r.Top; y < r.Bottom; ++y)
                for (int32_t x = r.Left; x < r.Right; ++x)
                    changes.ScanLine(y)[x] = 1;
        for (const TPoint& p : c.Unrepeatable)
            unrepeatable.ScanLine(p.Y)[p.X] = 1;
        TAnimationMask known(40, 30);
        for (const TRect& r : c.Known)
            known.Add(r);
        EXPECT_EQ(UnrepeatableAreas(changes, unrepeatable, 1, known).Areas(), c.Want) << c.Name;
    }
}

TEST(AnimationMask, TheWatchFindsTheAnimatedCornerOnly)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"now", TLate::Now}, /*animated=*/true);
    TAnimationWatch w;
    WatchAnimation(editor, TAnimationWatchOptions{}, w, clock);
    EXPECT_FALSE(w.OpenSettled) << "the corner never lets the editor be still";
    ASSERT_EQ(w.Mask.Areas().size(), 1u);
    const TRect& a = w.Mask.Areas()[0];
    EXPECT_LE(a.Left, kCorner.Left);
    EXPECT_LE(a.Top, kCorner.Top);
    EXPECT_EQ(a.Right, kWidth);
    EXPECT_EQ(a.Bottom, kHeight);
    for (int32_t p = 0; p < 3; ++p)
        EXPECT_FALSE(a.Left < kArea[p].Right && kArea[p].Left < a.Right && a.Top < kArea[p].Bottom &&
                     kArea[p].Top < a.Bottom)
            << "mask covers control " << p;
    EXPECT_EQ(editor.Steps, 0) << "the watch writes no value";
}

TEST(AnimationMask, AnAnimatedCornerNeitherBecomesARegionNorAddsFrames)
{
    // Without the mask the corner is "located" for the empty parameter 3
    // and every strip is spoiled.
    {
        TFakeClock clock;
        TFakeEditor editor(clock, {"now", TLate::Now}, true);
        TSettleSettings s;
        s.WatchAnimation = false;
        s.QuietMs = 10.0;
        s.CapMs = 40.0;
        TSettleSession session(editor, kParams, s, clock);
        const TGrabbed g = GrabAll(session.Sweep(), true, "unmasked");
        ASSERT_TRUE(g.Regions.count(3));
        EXPECT_FALSE(g.Files == Truth().Files);
    }
    TFakeClock clock;
    TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0}, true);
    TSettleSession session(editor, kParams, TSettleSettings{}, clock);
    session.Prepare();
    ASSERT_EQ(session.Mask().Areas().size(), 1u);
    EXPECT_EQ(session.Calibration().Capped, 0) << "the frozen corner lets every jump settle";
    const std::vector<std::string> report = session.Report();
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("self-changing area"), std::string::npos) << report[0];
    ExpectSameStrips(GrabAll(session.Sweep(), true, "masked", &session), Truth(), "animated corner");
}

bool Overlaps(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Areas that are still whenever they are watched but whose picture does not
// come back for the same value: a walker slower than the watch, a display
// that renders anew at every write. Unmasked they become regions (parameter
// 3 shows nothing) or spoil strips; found by writing values again, they are
// masked and the strips are the deterministic ones.
TEST(AnimationMask, WhatDoesNotComeBackForTheSameValueIsMasked)
{
    struct TCase {
        const char* Name;
        bool Walker, Anew;
        TRect Area;
    };
    const TCase cases[] = {
        {"slow walker", true, false, kWalkBand},
        {"renders anew at every write", false, true, kAnew},
        {"both", true, true, kWalkBand},
    };
    for (const TCase& c : cases) {
        {
            TFakeClock clock;
            TFakeEditor editor(clock, {"now", TLate::Now});
            editor.Walker = c.Walker;
            editor.Anew = c.Anew;
            TSettleSettings s;
            s.RecheckQuietMs = 0.0;
            s.Calibration.Parameters = 0;
            TSettleSession session(editor, kParams, s, clock);
            const TGrabbed g = GrabAll(session.Sweep(), true, "unchecked");
            EXPECT_TRUE(g.Regions.count(3) || g.Files != Truth().Files) << c.Name << ": the fault is not shown";
        }
        TFakeClock clock;
        TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0});
        editor.Walker = c.Walker;
        editor.Anew = c.Anew;
        TSettleSession session(editor, kParams, TSettleSettings{}, clock);
        ExpectSameStrips(GrabAll(session.Sweep(), true, c.Name, &session), Truth(), c.Name);
        EXPECT_TRUE(session.Mask().Covers(c.Area)) << c.Name;
        if (c.Anew) {
            EXPECT_TRUE(session.Mask().Covers(kAnew)) << c.Name;
        }
        for (const TRect& a : session.Mask().Areas())
            for (int32_t p = 0; p < 3; ++p)
                EXPECT_FALSE(Overlaps(a, kArea[p])) << c.Name << ": mask covers control " << p;
        EXPECT_LT(session.QuietMs(), 100.0) << c.Name << ": what is masked no longer slows the steps";
    }
}

// ---- one sweep instead of two ---------------------------------------------------

TEST(SingleSweep, SameBytesAsTwoSweepsAndMemoryBoundByTheChangedArea)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"now", TLate::Now});
    TGrabbed single;
    for (int32_t i = 0; i < kParams; ++i) {
        const fs::path file = TempFile("single", i);
        const int64_t steps = editor.Steps;
        const TSingleSweepResult r = GrabSingleSweep(editor, i, file.string());
        EXPECT_EQ(editor.Steps - steps, 1001) << i;
        if (!Located(r.Region)) {
            EXPECT_EQ(r.Frames, 0);
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        single.Regions[i] = r.Region;
        single.Files[i] = vltest::ReadBytes(file);
        fs::remove(file);
        // Only pictures that differ from the one before them are kept, and
        // of those only the pixels that differ from the value-0 picture.
        const int64_t area = int64_t(r.Region.Width()) * r.Region.Height();
        EXPECT_LE(int64_t(r.StoredPixels), area * (r.Frames - 1)) << i;
        EXPECT_GT(r.StoredPixels, 0u);
    }
    ExpectSameStrips(single, Truth(), "single sweep");
}

TEST(SingleSweep, TheRecordRebuildsEveryPictureExactly)
{
    TSweepRecord rec;
    TBitmap a, b, c, out;
    a.SetSize(6, 4);
    b.SetSize(6, 4);
    c.SetSize(3, 5); // the editor changed its size
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            a.ScanLine(y)[x] = 0xFF000000u | uint32_t(x + 10 * y); // the fourth byte too
            b.ScanLine(y)[x] = (x == 2 || (x > 3 && y == 1)) ? 0x123456u : a.ScanLine(y)[x];
        }
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 3; ++x)
            c.ScanLine(y)[x] = uint32_t(7 * x + y);
    const TBitmap* seq[] = {&a, &b, &b, &a, &c, &b};
    for (int32_t s = 0; s < 6; ++s)
        rec.Add(s, *seq[s]);
    EXPECT_EQ(rec.StoredPixels(), 4u + 2u + 15u + 6u) << "b twice: one copy; a again: nothing";
    for (int32_t s = 0; s < 6; ++s) {
        rec.Rebuild(s, out);
        ASSERT_EQ(out.Width(), seq[s]->Width()) << s;
        ASSERT_EQ(out.Height(), seq[s]->Height()) << s;
        for (int32_t y = 0; y < out.Height(); ++y)
            for (int32_t x = 0; x < out.Width(); ++x)
                ASSERT_EQ(out.ScanLine(y)[x], seq[s]->ScanLine(y)[x]) << s << " " << x << "," << y;
    }
    EXPECT_THROW(rec.Rebuild(6, out), EListError);
}

// A graph that changes everywhere at every step is held compressed, and
// every picture still comes back exactly (MarkChanges too).
TEST(SingleSweep, AGraphThatChangesEverywhereIsHeldCompressed)
{
    constexpr int32_t w = 300, h = 120, steps = 60;
    const auto graph = [&](int32_t k, TBitmap& b) {
        b.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                b.ScanLine(y)[x] = 0x00101820u + uint32_t((x + k) % 7 == 0 ? 0x404040 : 0);
        for (int32_t x = 0; x < w; ++x)
            b.ScanLine(int32_t(60 + 50 * std::sin((x + 5 * k) * 0.04)))[x] = 0x00F0F0F0u;
    };
    TSweepRecord rec;
    TBitmap pic, out;
    for (int32_t k = 0; k < steps; ++k) {
        graph(k, pic);
        rec.Add(k, pic);
    }
    EXPECT_GT(rec.StoredPixels(), size_t(w) * h * (steps - 1) / 5) << "the stripes and the curve differ";
    EXPECT_LT(rec.HeldBytes() * 20, size_t(w) * h * 4 * (steps - 1)) << rec.HeldBytes() << " bytes held";
    for (int32_t k = 0; k < steps; ++k) {
        graph(k, pic);
        rec.Rebuild(k, out);
        ASSERT_FALSE(FramesDiffer(out, pic)) << k;
    }
    // Marked: every pixel in which some step differs from step 0.
    TBitmap first, want;
    graph(0, first);
    want.SetSize(w, h);
    for (int32_t k = 1; k < steps; ++k) {
        graph(k, pic);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                want.ScanLine(y)[x] |= pic.ScanLine(y)[x] != first.ScanLine(y)[x] ? 1u : 0u;
    }
    TBitmap changes;
    rec.MarkChanges(changes);
    EXPECT_FALSE(FramesDiffer(changes, want));
}

// A request to end the grab during the replay: no file.
TEST(SingleSweep, AnAbortDuringTheReplayWritesNothing)
{
    class TAborting : public TFakeEditor {
    public:
        using TFakeEditor::TFakeEditor;
        void Pump() override
        {
            TFakeEditor::Pump();
            // The live sweep pumps 1002 times (once per step, once more
            // after value 0); anything beyond comes from the replay.
            if (Pumps > 1002)
                throw EGrabAborted();
        }
    };
    TFakeClock clock;
    TAborting editor(clock, {"now", TLate::Now});
    const fs::path file = TempFile("abort", 0);
    EXPECT_THROW(GrabSingleSweep(editor, 0, file.string()), EGrabAborted);
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
