// Settling, self-changing pixels and the single sweep over painted editors
// that show values late in known ways (FakeEditor.h). Ground truth is the
// grab of the same editor painting at once, swept twice as without
// settling; files are compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "AnimationMask.h"
#include "FakeEditor.h"
#include "KnobGrab.h"
#include "SettleSession.h"
#include "SingleSweep.h"
#include "Sweep.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace vl;
using namespace vltest::settle;

namespace {

// Both maps get their entries in the same branch of GrabAll, so they have the same keys. A
// parameter missing from them was not located, and its picture is not kept as an empty string.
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

// Worked out on the first call and then shared by the tests. It has its own clock and editor, so
// neither the order of the tests nor their waiting can change it.
const TGrabbed& Truth()
{
    static const TGrabbed truth = [] {
        TFakeClock clock;
        TFakeEditor editor(clock, {"now", TLate::Now});
        // Two plain sweeps use neither settling nor the single sweep, so the reference does not
        // depend on the code that is measured against it.
        return GrabAll(editor, false, "truth");
    }();
    return truth;
}

// Equal counts plus the presence of each wanted key prove that the same parameters were located. A
// failed ASSERT leaves this helper but not the calling test, which carries on. The strips are
// compared inside EXPECT_TRUE so that a failure does not print raw file bytes.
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
    // Control 2 looks the same at 0 and at 1, so its area can be found only from values between
    // 0.3 and 0.6; comparing the two ends would miss it.
    for (int32_t p = 0; p < 3; ++p)
        EXPECT_EQ(t.Regions.at(p), kArea[p]) << p;
}

// ---- settling ---------------------------------------------------------------

const TLateSpec kLate[] = {
    {"second idle", TLate::Idles, 2},       {"fifth idle", TLate::Idles, 5},    {"after 8 ms", TLate::Ms, 0, 8.0},
    {"timer 20 ms", TLate::Timer, 0, 20.0}, {"over 4 idles", TLate::Staged, 4},
};

// Holds no state: each test builds its own clock and editor from the parameter, so lateness left
// over from one case cannot reach the next.
class SettleLate : public ::testing::TestWithParam<TLateSpec> {};

// The fault being mended: one idle per step shows an earlier value.
TEST_P(SettleLate, PlainStepsGiveWrongStrips)
{
    TFakeClock clock;
    TFakeEditor editor(clock, GetParam());
    // Each write sets the idle count to 0 and then idles once. For "fifth idle" the count stays at
    // 1 against 5 and no value gets shown. For "over 4 idles" only the first quarter of the rows
    // is new, 5 of the 20 rows of control 0, so the located area is too small.
    const TGrabbed plain = GrabAll(editor, false, "plain");
    bool anyDiffers = plain.Files.size() != Truth().Files.size();
    // The count is tested before at(), which would throw for a parameter that was not located. One
    // difference of any kind is enough.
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
    // The check after each sweep writes the first and the last value twice
    // again; the first three parameters swept calibrate on 8 jumps of their own.
    EXPECT_EQ(editor.Steps - stepsBefore, kParams * (1001 + 4) + 3 * 8) << "one sweep per parameter";
    EXPECT_EQ(session.RecheckedAreas(), 0) << "a deterministic editor has nothing to mask";
    EXPECT_TRUE(session.Mask().Empty());
    ASSERT_NE(session.Stats(), nullptr);
    EXPECT_EQ(session.Stats()->Capped, 0);
}

// The batch's way: only the steps that can change are settled; the strips
// stay the true ones whichever way the editor is late.
TEST_P(SettleLate, SparseSettlingGivesTheTrueStrips)
{
    TFakeClock clock;
    TFakeEditor editor(clock, GetParam());
    TSettleSettings s;
    s.Sparse = true;
    TSettleSession session(editor, kParams, s, clock);
    session.Prepare();
    ExpectSameStrips(GrabAll(session.Sweep(), true, "sparse", &session), Truth(), GetParam().Name);
    EXPECT_GT(session.SparseTotals().Settled, 0);
}

TEST_P(SettleLate, CalibrationCoversTheLatenessAndRestoresValues)
{
    TFakeClock clock;
    TFakeEditor editor(clock, GetParam());
    // Written and Shown are set together so that the picture agrees with the values before the
    // calibration begins. Values other than 0 let the checks at the end tell a restored value from
    // one that was merely reset.
    editor.Written[0] = editor.Shown[0] = 0.25f;
    editor.Written[3] = editor.Shown[3] = 0.75f;
    TCalibrationOptions o;
    const TCalibration c = CalibrateQuiet(editor, kParams, o, clock);
    EXPECT_EQ(c.Jumps, 3 * 8);
    EXPECT_EQ(c.Capped, 0);
    EXPECT_GE(c.QuietMs, o.FloorMs);
    // The quiet time is the slowest first change times the factor, but at least the floor. The
    // time after a change is built the same way from the largest gap and is then limited to the
    // quiet time, so it cannot be the longer of the two.
    EXPECT_DOUBLE_EQ(c.QuietMs, std::max(o.FloorMs, o.Factor * c.SlowestFirstMs));
    EXPECT_DOUBLE_EQ(c.AfterChangeMs, std::min(c.QuietMs, std::max(o.AfterChangeFloorMs, o.Factor * c.LargestGapMs)));
    EXPECT_LE(c.SlowestFirstMs, c.SlowestMs);
    const TLateSpec& spec = GetParam();
    if (spec.Kind == TLate::Ms) {
        // The editor counts from the write, and 0.25 ms of idling pass inside Step before the
        // caller sees a picture. A lateness measured from there can come out slightly below 8 ms,
        // hence the allowance.
        EXPECT_GE(c.SlowestFirstMs, spec.Ms - 1.0);
    }
    if (spec.Kind == TLate::Timer) {
        // A write falls anywhere within the 20 ms period, so a single wait lies between almost
        // nothing and a full period. The slowest of the jumps must at least pass the middle.
        EXPECT_GT(c.SlowestFirstMs, spec.Ms / 2);
    }
    if (spec.Kind == TLate::Staged) {
        EXPECT_GT(c.LargestGapMs, 0.0) << "a repaint in parts changes more than once";
    }
    EXPECT_EQ(editor.Written[0], 0.25f);
    // Shown is checked as well as Written: the restored value must have reached the picture, which
    // for a late editor takes further idling after the last write.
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

// The calibration writes only the parameter about to be swept, right
// before its sweep: no other parameter is jumped away and back, so no
// editor can keep a trace of such a jump in the strips of others.
TEST(Settle, CalibrationWritesOnlyTheParameterAboutToBeSwept)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0});
    TSettleSession session(editor, kParams, TSettleSettings{}, clock);
    session.Prepare();
    EXPECT_FALSE(session.Calibrated());
    for (int32_t p = 0; p < kParams; ++p)
        EXPECT_EQ(editor.WritesOf[p], 0) << "the watch writes nothing";
    const fs::path file = TempFile("calibrated-own", 2);
    GrabSingleSweep(session.Sweep(), 2, file.string(), &session);
    fs::remove(file);
    EXPECT_TRUE(session.Calibrated());
    EXPECT_EQ(editor.WritesOf[2], 8 + 1001 + 4) << "its own jumps, its sweep, the check";
    for (const int32_t other : {0, 1, 3})
        EXPECT_EQ(editor.WritesOf[other], 0) << other;
    EXPECT_GE(session.QuietMs(), 8.0);
    EXPECT_EQ(session.Calibration().Jumps, 8);
}

TEST(Settle, ImmediateEditorWithCalibrationGivesTheSameFilesAsThePlainSweep)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"now", TLate::Now});
    TSettleSession session(editor, kParams, TSettleSettings{}, clock);
    session.Prepare();
    ExpectSameStrips(GrabAll(session.Sweep(), true, "calibrated"), Truth(), "immediate");
    EXPECT_TRUE(session.Calibrated());
    EXPECT_DOUBLE_EQ(session.QuietMs(), TCalibrationOptions{}.FloorMs);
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
    // The session hands back the editor itself and not a wrapper. The cast gives both pointers the
    // same base type, so that the same object compares equal.
    EXPECT_EQ(&session.Sweep(), static_cast<TSweepStep*>(&editor));
    EXPECT_EQ(editor.Refreshes, 0);
    EXPECT_TRUE(session.Report().empty());

    // A second editor with its own clock, because the first one has values and time behind it
    // after its sweeps. Both start from the same state, so their lateness falls on the same steps.
    TFakeClock clock2;
    TFakeEditor same(clock2, {"fifth idle", TLate::Idles, 5});
    const TGrabbed viaSession = GrabAll(session.Sweep(), false, "zero");
    ExpectSameStrips(viaSession, GrabAll(same, false, "zero-plain"), "settle 0");
    EXPECT_EQ(editor.Refreshes, 0);
}

// An editor that first paints some time after opening: without settling
// the batch still waits for that paint and for stillness, so the first
// sweep's reference is the painted editor, not its blank window.
TEST(Settle, ZeroWaitsForTheFirstPaintWhenAsked)
{
    struct TLatePaint : public TSettleSource {
        TFakeClock& Clock;
        double PaintsAtMs;
        float Value = 0.0f;
        TLatePaint(TFakeClock& c, double at) : Clock(c), PaintsAtMs(at) {}
        TRect EditorBounds() override { return {0, 0, 20, 10}; }
        void Step(int32_t, int32_t, float v, TBitmap* capture) override
        {
            Value = v;
            Refresh(capture);
        }
        void Pump() override {}
        float ParameterValue(int32_t) override { return Value; }
        void Refresh(TBitmap* bmp) override
        {
            Clock.Now += 0.5;
            bmp->SetSize(20, 10);
            for (int32_t y = 0; y < 10; ++y)
                std::fill_n(bmp->ScanLine(y), 20, 0u);
            if (Clock.Now < PaintsAtMs)
                return; // not painted yet: one colour
            for (int32_t y = 0; y < 10; ++y)
                std::fill_n(bmp->ScanLine(y), 20, 0x00304050u);
            std::fill_n(bmp->ScanLine(4) + 2, 4, 0x00FF0000u + static_cast<uint32_t>(Value >= 0.5f));
        }
    };
    struct TCase {
        bool Wait;
        double PaintsAtMs;
        bool WantPainted;
    } const cases[] = {{false, 1600.0, false}, {true, 1600.0, true}, {true, 2500.0, true}, {true, 0.0, true}};
    for (const TCase& c : cases) {
        TFakeClock clock;
        TLatePaint editor(clock, c.PaintsAtMs);
        TSettleSettings s;
        s.QuietMs = 0.0;
        s.WaitForPaint = c.Wait;
        TSettleSession session(editor, 1, s, clock);
        const double before = clock.Now;
        session.Prepare();
        TBitmap reference;
        session.Sweep().Step(0, 0, 0.0f, &reference);
        EXPECT_EQ(reference.ScanLine(0)[0] != 0u, c.WantPainted) << c.PaintsAtMs;
        if (c.Wait) {
            // Still for the open quiet time after the paint, and no longer.
            const double painted = std::max(c.PaintsAtMs, before);
            EXPECT_GE(clock.Now, painted + TAnimationWatchOptions{}.OpenQuietMs) << c.PaintsAtMs;
            EXPECT_LT(clock.Now, painted + TAnimationWatchOptions{}.OpenQuietMs + 20.0) << c.PaintsAtMs;
        }
    }
}

// Another part of the editor repaints late, during the sweep of the next
// parameter (a mode switch that redraws a panel long after it was written):
// that change is not the parameter's own and must not become its region.
TEST(Settle, ARegionComesOnlyFromTheParametersOwnWrites)
{
    struct TLatePanel : public TSettleSource {
        TFakeClock& Clock;
        float Values[3] = {};
        double ModeWrittenAt = -1e9;
        float Mode = 0.0f, OldMode = 0.0f;
        explicit TLatePanel(TFakeClock& c) : Clock(c) {}
        TRect EditorBounds() override { return {0, 0, 40, 20}; }
        void Step(int32_t index, int32_t, float v, TBitmap* capture) override
        {
            if (index == 0) {
                OldMode = Shown();
                Mode = v;
                ModeWrittenAt = Clock.Now;
            }
            Values[index] = v;
            Refresh(capture);
        }
        void Pump() override {}
        float ParameterValue(int32_t index) override { return Values[index]; }
        // The panel shows the mode 450 ms after it was written.
        float Shown() const { return Clock.Now - ModeWrittenAt >= 450.0 ? Mode : OldMode; }
        void Refresh(TBitmap* bmp) override
        {
            Clock.Now += 0.5;
            bmp->SetSize(40, 20);
            for (int32_t y = 0; y < 20; ++y)
                std::fill_n(bmp->ScanLine(y), 40, 0x00102030u);
            for (int32_t y = 2; y < 18; ++y)
                std::fill_n(bmp->ScanLine(y) + 2, 10, Shown() >= 0.5f ? 0x00FF8000u : 0x00008000u);
            const uint32_t knob = 0x00000080u + static_cast<uint32_t>(std::min(3.0f, Values[1] * 4.0f));
            for (int32_t y = 2; y < 18; ++y)
                std::fill_n(bmp->ScanLine(y) + 20, 8, knob);
        }
    };
    struct TCase {
        int32_t Param;
        TRect Want;
    } const cases[] = {{1, {20, 2, 28, 18}}, {2, {40, 20, 1, 1}}};
    for (const TCase& c : cases) {
        TFakeClock clock;
        TLatePanel editor(clock);
        TSettleSettings s;
        s.QuietMs = 25.0;
        TSettleSession session(editor, 3, s, clock);
        session.Prepare();
        // The previous parameter's sweep ended: its panel repaints later.
        TBitmap picture;
        editor.Step(0, 1000, SweepValues().back(), &picture);
        TSweepRecord record;
        EXPECT_EQ(LocateRecorded(session.Sweep(), c.Param, record, &session), c.Want) << c.Param;
        const std::vector<std::string> report = session.Report();
        EXPECT_TRUE(std::any_of(report.begin(), report.end(), [](const std::string& l) {
            return l.find("own writes did not cause") != l.npos;
        })) << c.Param;
    }
}

TEST(Settle, GivenQuietTimeSkipsCalibration)
{
    TFakeClock clock;
    TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0});
    TSettleSettings s;
    // 12 ms is longer than the 8 ms lateness, so the repaint arrives while the step is still
    // waiting. With the watch off as well, Prepare has no reason to write a value.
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
    // Each write starts the 8 ms afresh, and 3 ms without a change end the step before they are
    // over.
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
    // A change seen about 8 ms after the write asks for 1.5 * 8 = 12 ms, more than the 10 ms set
    // above, so the first step has to raise the time.
    t.Grow = 1.5;
    TSettlingStep step(editor, t, clock);
    TBitmap capture;
    step.Step(0, 0, 0.999f, &capture);
    EXPECT_GE(step.Timing().QuietMs, 1.5 * 8.0);
    EXPECT_EQ(step.Stats().Raised, 1);
    // Going back to 0 changes control 0 from look 15 to look 0, so this step is as late as the
    // first one. A value with the same look would prove nothing.
    step.Step(0, 0, 0.0f, &capture);
    EXPECT_EQ(step.Stats().Raised, 1) << "the raised time covers the next such step";

    TSettleTiming fixed = t;
    // A factor of 0 switches the raising off. The editor was left at 0, so the next write to 0.999
    // is again a visible change 8 ms late, which would raise the time if the factor were 1.5.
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
    // The corner takes a new colour every 7 ms, so 50 ms of stillness cannot occur and the cap has
    // to end the wait. The upper bound of 310 ms leaves room for the last pause and look.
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
    // Idling costs no time here, so the clock moves only by the pauses. One pause of 40 ms passes
    // both the 5 ms quiet time and the 8 ms lateness; judging by the clock alone would then return
    // the old picture.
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
    // Calibrated on the first parameters' own steps, before their sweeps.
    for (int32_t p = 0; p < kParams; ++p)
        session.BeforeSweep(p);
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
        session.BeforeSweep(0); // the calibration on its own steps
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
        session.BeforeSweep(0);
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
    session.BeforeSweep(0);
    EXPECT_EQ(session.Calibration().Capped, 0);
    EXPECT_TRUE(session.Calibration().ByDamage);
    ExpectSameStrips(GrabAll(session.Sweep(), true, "masked-reports", &session), Truth(), "animated, reported");
    ASSERT_NE(session.Stats(), nullptr);
    EXPECT_EQ(session.Stats()->Capped, 0);
    EXPECT_EQ(session.Stats()->ByDamage, session.Stats()->Steps);
}

// A repaint that comes only after its step was over (the quiet time was
// too short) and changes that step's picture is seen when the next step
// begins: counted late, the quiet time raised, and the picture is right
// from then on. With no repaint due, nothing is late.
TEST(SettleReported, AChangeDrawnAfterItsStepRaisesTheQuietTime)
{
    struct TCase {
        const char* Name;
        float Second; // the value written by the step that comes late
        bool Late;
    };
    for (const TCase& c : {TCase{"late change", 0.999f, true}, TCase{"no repaint due", 0.0f, false}}) {
        TFakeClock clock;
        TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0}, false, 0.25, TReports::Drawing);
        TSettleTiming t;
        t.QuietMs = 3.0;
        t.AfterChangeMs = 1.0;
        t.Grow = 1.5;
        TSettlingStep step(editor, t, clock);
        TBitmap capture;
        step.BeginSweep(TSweepPhase::spLocate, 0);
        step.Step(0, 0, 0.0f, &capture);
        clock.WaitMs(20.0);
        editor.Idle(); // shows 0 (nothing new) before the next step
        step.Step(0, 1, c.Second, &capture);
        EXPECT_EQ(capture.ScanLine(kArea[0].Top)[kArea[0].Left], LookColor(0, 0)) << c.Name << ": still the old look";
        clock.WaitMs(20.0);
        editor.Idle(); // the repaint that came too late, on its own
        step.Step(0, 2, c.Second, &capture);
        EXPECT_EQ(step.Stats().Late, c.Late ? 1 : 0) << c.Name;
        if (c.Late) {
            EXPECT_GE(step.Timing().QuietMs, 1.5 * 3.0) << c.Name;
            EXPECT_EQ(capture.ScanLine(kArea[0].Top)[kArea[0].Left], LookColor(0, Look(0, c.Second))) << c.Name;
        } else {
            EXPECT_DOUBLE_EQ(step.Timing().QuietMs, 3.0) << c.Name;
        }
    }
}

// ---- an editor that draws only when written -----------------------------------

// The session as the grab's check, timing the checks after the sweeps on
// the fake clock.
class TTimedCheck : public TSweepCheck {
public:
    TTimedCheck(TSettleSession& session, TFakeClock& clock) : FSession(session), FClock(clock) {}
    bool Record(int32_t index, TSweepRecord& record) override { return FSession.Record(index, record); }
    bool Recheck(int32_t index, TSweepRecord& record) override
    {
        const double start = FClock.Now;
        const bool changed = FSession.Recheck(index, record);
        SlowestMs = std::max(SlowestMs, FClock.Now - start);
        FastestMs = std::min(FastestMs, FClock.Now - start);
        return changed;
    }
    double SlowestMs = 0.0;
    double FastestMs = 1e9;

private:
    TSettleSession& FSession;
    TFakeClock& FClock;
};

// The check after each sweep waits for areas that change by themselves only
// where there can be any: with drawing reports, an editor that drew
// nothing during the watch and drew every change within the step that
// wrote its value is checked again at the sweep's own pace, and still has
// a display that renders anew at every write masked. Without reports, or
// once something was drawn unasked (an animation, a walker slower than the
// watch), each value waits the full quiet time again and the animation is
// masked as before.
TEST(SettleStill, TheRecheckWaitsOnlyWhereSomethingCanChangeByItself)
{
    struct TCase {
        const char* Name;
        TLateSpec Late;
        TReports Reports;
        bool Corner, Walker, Anew;
        double RedrawMs; // the same picture drawn again this often (0: never)
        double QuietMs;  // < 0: calibrated
        bool Quick;      // the first check does not wait
        bool Still;      // ... nor does any, the editor is still at the end
        TRect Masked;    // empty: nothing to mask
    };
    const TLateSpec now{"now", TLate::Now};
    const TLateSpec ms8{"after 8 ms", TLate::Ms, 0, 8.0};
    const TCase cases[] = {
        {"paints at once, reported", now, TReports::Drawing, false, false, false, 0.0, -1.0, true, true, {}},
        {"after 8 ms, reported", ms8, TReports::Drawing, false, false, false, 0.0, -1.0, true, true, {}},
        // The calibration's two pictures of 0 differ: masked there, and
        // the checks wait from then on.
        {"renders anew, calibrated", now, TReports::Drawing, false, false, true, 0.0, -1.0, false, false, kAnew},
        // Not calibrated: the first check finds it without waiting.
        {"renders anew, given Q", now, TReports::Drawing, false, false, true, 0.0, 3.0, true, false, kAnew},
        {"paints at once, no reports", now, TReports::None, false, false, false, 0.0, -1.0, false, false, {}},
        {"animated corner, reported", ms8, TReports::Drawing, true, false, false, 0.0, -1.0, false, false, kCorner},
        // An editor that draws the same picture again on a timer draws
        // while nothing is written: its pictures show nothing to mask, but
        // the drawing is not the answer to a write.
        {"redraws on a timer, reported", now, TReports::Drawing, false, false, false, 50.0, -1.0, false, false, {}},
        {"slow walker, reported", now, TReports::Drawing, false, true, false, 0.0, -1.0, false, false, kWalkBand},
    };
    for (const TCase& c : cases) {
        TFakeClock clock;
        TFakeEditor editor(clock, c.Late, c.Corner, 0.25, c.Reports);
        editor.Walker = c.Walker;
        editor.Anew = c.Anew;
        editor.RedrawMs = c.RedrawMs;
        TSettleSettings s;
        s.Watch.Margin = 2; // as in WhatDoesNotComeBackForTheSameValueIsMasked
        s.Sparse = true;
        s.QuietMs = c.QuietMs;
        TSettleSession session(editor, kParams, s, clock);
        TTimedCheck check(session, clock);
        ExpectSameStrips(GrabAll(session.Sweep(), true, c.Name, &check), Truth(), c.Name);
        EXPECT_EQ(session.Still(), c.Still) << c.Name;
        if (c.Quick) {
            EXPECT_LT(check.FastestMs, s.RecheckQuietMs) << c.Name << ": four values at the sweep's pace";
        } else {
            EXPECT_GE(check.FastestMs, 4 * s.RecheckQuietMs) << c.Name << ": every value waits the quiet time";
        }
        if (c.Still) {
            EXPECT_LT(check.SlowestMs, s.RecheckQuietMs) << c.Name;
        }
        if (c.Masked.Width() > 0) {
            EXPECT_TRUE(session.Mask().Covers(c.Masked)) << c.Name;
        } else {
            EXPECT_TRUE(session.Mask().Empty()) << c.Name;
        }
    }
}

// Drawing that comes after its step was over is drawing the reports cannot
// tie to a write: the editor is not still from then on, and the checks
// after the sweeps wait the full quiet time again. With no repaint due,
// nothing is drawn after the step and the editor stays still.
TEST(SettleStill, DrawingAfterAStepWasOverEndsStillness)
{
    struct TCase {
        const char* Name;
        float Second; // the value written by the step that comes late
        bool Still;
    };
    for (const TCase& c : {TCase{"late change", 0.999f, false}, TCase{"no repaint due", 0.0f, true}}) {
        TFakeClock clock;
        TFakeEditor editor(clock, {"after 8 ms", TLate::Ms, 0, 8.0}, false, 0.25, TReports::Drawing);
        TSettleSettings s;
        s.QuietMs = 3.0; // given, shorter than the repaint
        TSettleSession session(editor, kParams, s, clock);
        session.Prepare();
        EXPECT_TRUE(session.Still()) << c.Name << ": nothing drawn while watched, no step yet";
        TSweepStep& step = session.Sweep();
        TBitmap capture;
        step.BeginSweep(TSweepPhase::spLocate, 1);
        step.Step(1, 0, 0.0f, &capture);
        step.Step(1, 1, c.Second, &capture); // over before its repaint
        clock.WaitMs(20.0);
        editor.Idle(); // the repaint, drawn on its own after the step
        step.Step(1, 2, c.Second, &capture);
        ASSERT_NE(session.Stats(), nullptr);
        EXPECT_EQ(session.Stats()->DrawnAfter, c.Still ? 0 : 1) << c.Name;
        EXPECT_EQ(session.Still(), c.Still) << c.Name;
        TTimedCheck check(session, clock);
        const fs::path file = TempFile("drawn-after", 0);
        GrabSingleSweep(session.Sweep(), 0, file.string(), &check);
        fs::remove(file);
        if (c.Still) {
            EXPECT_LT(check.SlowestMs, s.RecheckQuietMs) << c.Name;
        } else {
            EXPECT_GE(check.FastestMs, 4 * s.RecheckQuietMs) << c.Name;
        }
    }
}

// The parameters calibrated after the first one of a still editor jump
// only to the last value, to 0 and back, and that still finds a control
// that repaints more slowly than the first (which paints at once and so
// ends its calibration early): its strip is the true one. An editor
// without reports is calibrated in full on every one.
TEST(SettleStill, LaterCalibrationsOfAStillEditorJumpOnlyFarAndStillFindASlowerControl)
{
    struct TCase {
        const char* Name;
        TReports Reports;
        int64_t FirstJumps; // writes of parameter 0, which paints at once, by its calibration
        int64_t LaterJumps; // writes of parameter 1 by its calibration
    };
    for (const TCase& c : {TCase{"reported", TReports::Drawing, 4, 3}, TCase{"no reports", TReports::None, 8, 8}}) {
        TFakeClock clock;
        TFakeEditor editor(clock, {"after 40 ms", TLate::Ms, 0, 40.0}, false, 0.25, c.Reports);
        editor.LateOnly = 1;
        editor.Written[1] = editor.Shown[1] = 0.25f; // restored after the jumps
        TSettleSession session(editor, kParams, TSettleSettings{}, clock);
        session.Prepare();
        session.BeforeSweep(0);
        EXPECT_EQ(editor.WritesOf[0], c.FirstJumps) << c.Name;
        const double firstQ = session.QuietMs();
        EXPECT_LT(firstQ, 40.0) << c.Name;
        const fs::path f0 = TempFile("slower", 0);
        GrabSingleSweep(session.Sweep(), 0, f0.string(), &session);
        fs::remove(f0);
        session.BeforeSweep(1);
        EXPECT_EQ(editor.WritesOf[1], c.LaterJumps) << c.Name;
        EXPECT_EQ(editor.Written[1], 0.25f) << c.Name;
        EXPECT_GE(session.QuietMs(), 40.0) << c.Name << ": the slower control raised Q";
        const fs::path f1 = TempFile("slower", 1);
        const TSingleSweepResult r = GrabSingleSweep(session.Sweep(), 1, f1.string(), &session);
        EXPECT_EQ(r.Region, Truth().Regions.at(1)) << c.Name;
        EXPECT_TRUE(vltest::ReadBytes(f1) == Truth().Files.at(1)) << c.Name;
        fs::remove(f1);
    }
}

// A still editor's first calibration ends after three jumps, each drawn
// wholly within its write, and writes the value back; an editor whose
// drawing comes later in any way (a second idle, a delay, a timer, in
// parts), that draws by itself, or whose drawing is not reported is given
// every jump. The quiet time is the same either way for the one that paints
// at once, and its strips are the true ones.
TEST(SettleStill, AFirstCalibrationEndsEarlyOnlyForAnEditorThatPaintsAtOnce)
{
    struct TCase {
        TLateSpec Late;
        TReports Reports;
        bool Corner;
        int64_t Jumps;
    };
    const TCase cases[] = {
        {{"now", TLate::Now}, TReports::Drawing, false, 4},
        {{"now, no reports", TLate::Now}, TReports::None, false, 8},
        {{"now, animated corner", TLate::Now}, TReports::Drawing, true, 8},
        {{"second idle", TLate::Idles, 2}, TReports::Drawing, false, 8},
        {{"after 8 ms", TLate::Ms, 0, 8.0}, TReports::Drawing, false, 8},
        {{"timer 20 ms", TLate::Timer, 0, 20.0}, TReports::Drawing, false, 8},
        {{"over 4 idles", TLate::Staged, 4}, TReports::Drawing, false, 8},
    };
    for (const TCase& c : cases) {
        TFakeClock clock;
        TFakeEditor editor(clock, c.Late, c.Corner, 0.25, c.Reports);
        editor.Written[0] = editor.Shown[0] = 0.25f;
        TSettleSession session(editor, kParams, TSettleSettings{}, clock);
        session.Prepare();
        session.BeforeSweep(0);
        EXPECT_EQ(editor.WritesOf[0], c.Jumps) << c.Late.Name;
        EXPECT_EQ(editor.Written[0], 0.25f) << c.Late.Name << ": the value is written back";
        EXPECT_EQ(editor.Shown[0], 0.25f) << c.Late.Name;
        if (c.Jumps < 8) {
            EXPECT_DOUBLE_EQ(session.QuietMs(), TCalibrationOptions{}.DamageFloorMs) << c.Late.Name;
        }
        ExpectSameStrips(GrabAll(session.Sweep(), true, "at-once", &session), Truth(), c.Late.Name);
    }
}

// An editor that paints as it is idled and redraws itself on every write:
// once its calibration saw every jump drawn within the write, a step whose
// redraw shows the same picture is over one quiet idle later instead of
// waiting the quiet time for a change. One that redraws the old picture at
// once and shows the value 8 ms later keeps waiting, and its strips stay
// the true ones.
TEST(SettleStill, ARedrawWithinTheWriteAnswersItOnlyWhereTheCalibrationSawNothingLater)
{
    struct TCase {
        TLateSpec Late;
        bool Redraws;
        bool Answers; // unchanged steps end without the quiet time
    };
    const TCase cases[] = {
        {{"now, redraws on writes", TLate::Now}, true, true},
        {{"now, draws only changes", TLate::Now}, false, false},
        {{"old picture at once, value after 8 ms", TLate::Ms, 0, 8.0}, true, false},
        {{"old picture at once, value on the second idle", TLate::Idles, 2}, true, false},
    };
    for (const TCase& c : cases) {
        TFakeClock clock;
        TFakeEditor editor(clock, c.Late, false, 0.25, TReports::Drawing);
        editor.RedrawOnWrite = c.Redraws;
        TSettleSession session(editor, kParams, TSettleSettings{}, clock);
        session.Prepare();
        session.BeforeSweep(0);
        const double q = session.QuietMs();
        const double start = clock.Now;
        const fs::path file = TempFile("answers", 0);
        const TSingleSweepResult r = GrabSingleSweep(session.Sweep(), 0, file.string());
        const double perStep = (clock.Now - start) / 1001.0;
        EXPECT_EQ(r.Region, Truth().Regions.at(0)) << c.Late.Name;
        EXPECT_TRUE(vltest::ReadBytes(file) == Truth().Files.at(0)) << c.Late.Name;
        fs::remove(file);
        // Control 0 changes its look on 15 of the 1001 steps.
        if (c.Answers) {
            EXPECT_LT(perStep, q) << c.Late.Name;
        } else {
            EXPECT_GE(perStep, q) << c.Late.Name;
        }
    }
}

// ---- self-changing pixels ---------------------------------------------------

TEST(AnimationMask, GroupsAreGrownMergedAndClipped)
{
    struct TCase {
        const char* Name;
        std::vector<TPoint> Changed;
        std::vector<TRect> Want;
    };
    // Each group is grown by 2 and cut at the 40 x 30 picture. Pixel (39, 29) would reach 42 and
    // 32 and is cut to 40 and 30. Pixels (5, 5) and (10, 5) grow to 3..8 and 8..13, which share
    // the edge at 8 and so become one area.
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
        // The lists are compared in order, so the areas must also come out in the order written in
        // the table.
        EXPECT_EQ(m.Areas(), c.Want) << c.Name;
    }
}

// A mask found after some strips were cut: the strips whose region meets an
// area they were cut without are the ones to cut again.
TEST(AnimationMask, StripsCutWithoutALaterAreaAreCutAgain)
{
    const TRect spectrum{100, 10, 200, 60};
    TAnimationMask none(300, 100), early(300, 100), final(300, 100);
    early.Add(spectrum);
    final.Add(spectrum);
    final.Add({10, 80, 40, 100}); // found late, by a later parameter's check
    struct TCase {
        const char* Name;
        TRect Region;
        const TAnimationMask* CutWith;
        bool Again;
    } const cases[] = {
        {"apart from every area", {250, 10, 280, 40}, &none, false},
        {"meets an area it was cut with", {190, 20, 230, 40}, &early, false},
        {"meets an area found later", {30, 70, 60, 90}, &early, true},
        {"meets an area, cut with no mask", {150, 0, 160, 20}, &none, true},
        {"touches an area only at its edge", {200, 10, 220, 30}, &none, false},
        {"meets both, cut with the final mask", {30, 50, 120, 90}, &final, false},
    };
    std::vector<TCutStrip> strips;
    std::vector<int32_t> want;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
        strips.push_back(TCutStrip{i, cases[i].Region, *cases[i].CutWith});
        if (cases[i].Again)
            want.push_back(i);
        EXPECT_EQ(StripsToCutAgain({strips.back()}, final).size(), cases[i].Again ? 1u : 0u) << cases[i].Name;
    }
    EXPECT_EQ(StripsToCutAgain(strips, final), want);
    EXPECT_FALSE(StripsToCutAgain(strips, early).empty()) << "cut with no mask, under the spectrum";
}

// Areas found at different times: what one covers is not added again; the
// rest is kept as found (joining two into their bounding rectangle could
// cover a control between them).
TEST(AnimationMask, MergeAddsWhatIsNotCoveredYet)
{
    struct TCase {
        const char* Name;
        std::vector<TRect> Have, Add, Want;
        int32_t Added;
    };
    const TCase cases[] = {
        {"apart stay apart", {{0, 0, 4, 4}}, {{10, 0, 14, 4}}, {{0, 0, 4, 4}, {10, 0, 14, 4}}, 1},
        {"inside adds nothing", {{0, 0, 10, 10}}, {{2, 2, 5, 5}}, {{0, 0, 10, 10}}, 0},
        {"overlapping areas stay as they are", {{0, 0, 4, 4}}, {{3, 1, 11, 2}}, {{0, 0, 4, 4}, {3, 1, 11, 2}}, 1},
        {"one of two inside", {{0, 0, 4, 4}}, {{1, 1, 2, 2}, {20, 20, 22, 22}}, {{0, 0, 4, 4}, {20, 20, 22, 22}}, 1},
    };
    for (const TCase& c : cases) {
        TAnimationMask have(40, 30), add(40, 30);
        for (const TRect& r : c.Have)
            have.Add(r);
        for (const TRect& r : c.Add)
            add.Add(r);
        EXPECT_EQ(have.Merge(add), c.Added) << c.Name;
        EXPECT_EQ(have.Areas(), c.Want) << c.Name;
    }
}

// An animation whose fringe changes seldom, a few pixels out from what the
// watch saw change: the default margin keeps the fringe out of the region
// of a knob beside it.
TEST(AnimationMask, TheMarginCoversASeldomChangingFringe)
{
    struct TFringed : public TSettleSource {
        TFakeClock& Clock;
        float Value = 0.0f;
        explicit TFringed(TFakeClock& c) : Clock(c) {}
        TRect EditorBounds() override { return {0, 0, 60, 30}; }
        void Step(int32_t, int32_t, float v, TBitmap* capture) override
        {
            Value = v;
            Refresh(capture);
        }
        void Pump() override {}
        float ParameterValue(int32_t) override { return Value; }
        void Refresh(TBitmap* bmp) override
        {
            Clock.Now += 0.25;
            bmp->SetSize(60, 30);
            for (int32_t y = 0; y < 30; ++y)
                std::fill_n(bmp->ScanLine(y), 60, 0x00101010u);
            // The core changes at every look; one pixel 4 px right of it every 20 s.
            const uint32_t t = static_cast<uint32_t>(Clock.Now * 4.0);
            for (int32_t y = 10; y < 20; ++y)
                std::fill_n(bmp->ScanLine(y) + 30, 10, 0x00800000u + (t * 2654435761u >> 12));
            bmp->ScanLine(15)[43] = 0x00404040u + static_cast<uint32_t>(Clock.Now / 20000.0) % 2;
            const uint32_t knob = 0x00002000u + static_cast<uint32_t>(std::min(7.0f, Value * 8.0f));
            for (int32_t y = 10; y < 20; ++y)
                std::fill_n(bmp->ScanLine(y) + 48, 10, knob);
        }
    };
    TFakeClock clock;
    TFringed editor(clock);
    TSettleSession session(editor, 1, TSettleSettings{}, clock);
    session.Prepare();
    ASSERT_FALSE(session.Mask().Empty());
    EXPECT_TRUE(session.Mask().Contains(43, 15)) << "the fringe is inside the grown area";
    EXPECT_FALSE(session.Mask().Contains(48, 15)) << "the knob is not";
    TSweepRecord record;
    EXPECT_EQ(LocateRecorded(session.Sweep(), 0, record, &session), (TRect{48, 10, 58, 20}));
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
    // The mask may be larger than the corner because it is grown, but it is cut at the picture's
    // edge. Since the corner reaches that edge, Right and Bottom can be checked exactly.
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
    const std::vector<std::string> report = session.Report();
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("self-changing area"), std::string::npos) << report[0];
    ExpectSameStrips(GrabAll(session.Sweep(), true, "masked", &session), Truth(), "animated corner");
    EXPECT_TRUE(session.Calibrated());
    EXPECT_EQ(session.Calibration().Capped, 0) << "the frozen corner lets every jump settle";
}

// Edges are exclusive, so rectangles that merely share an edge do not overlap.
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
        // The walker and the display lie closer to the controls (and to
        // each other) than the default margin: grown by it they would join
        // into one area over control 0, and control 2, which changes right
        // beside the walker's area, would count as more of the walker.
        TSettleSettings s;
        s.Watch.Margin = 2;
        TSettleSession session(editor, kParams, s, clock);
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
            // Differs from a in 6 pixels: column 2 in each of the 4 rows, and columns 4 and 5 in
            // row 1. Those pixels have a fourth byte of 0 where a has 0xFF, so the record must
            // keep all 32 bits.
            b.ScanLine(y)[x] = (x == 2 || (x > 3 && y == 1)) ? 0x123456u : a.ScanLine(y)[x];
        }
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 3; ++x)
            c.ScanLine(y)[x] = uint32_t(7 * x + y);
    const TBitmap* seq[] = {&a, &b, &b, &a, &c, &b};
    for (int32_t s = 0; s < 6; ++s)
        rec.Add(s, *seq[s]);
    // The first b stores 4 + 2 pixels and its repeat none. Going back to a stores none because a
    // is the reference. c has another size and is stored whole, 3 * 5 = 15, and the b after it
    // costs 6 again, which makes 27.
    EXPECT_EQ(rec.StoredPixels(), 4u + 2u + 15u + 6u) << "b twice: one copy; a again: nothing";
    for (int32_t s = 0; s < 6; ++s) {
        rec.Rebuild(s, out);
        // The sizes are asserted before any pixel is read, because out is reused and changes from
        // 6 x 4 to 3 x 5 and back; a wrong size would make the loops read the wrong rows.
        ASSERT_EQ(out.Width(), seq[s]->Width()) << s;
        ASSERT_EQ(out.Height(), seq[s]->Height()) << s;
        for (int32_t y = 0; y < out.Height(); ++y)
            for (int32_t x = 0; x < out.Width(); ++x)
                ASSERT_EQ(out.ScanLine(y)[x], seq[s]->ScanLine(y)[x]) << s << " " << x << "," << y;
    }
    // Six pictures were added as 0 to 5, so 6 is the first index past the end and must throw
    // instead of leaving the previous picture in out.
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
            // The base class counts the call first, so the exception comes on pump 1003, the first
            // one after the live sweep.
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
    // The exception must reach the caller with its own type. TempFile made sure the path was free,
    // so a file found afterwards could only come from this grab.
    EXPECT_THROW(GrabSingleSweep(editor, 0, file.string()), EGrabAborted);
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
