// The sparse sweep (SparseSweep.h) over a painted editor whose controls
// are a switch, blips one step wide between equal neighbours (also at the
// ends of the range) and a knob, shown late in the ways real editors are
// late. The truth is the same editor painting at once, every step looked
// at; the sparse record must hold that picture at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "FakeEditor.h"
#include "KnobGrab.h"
#include "SettleSession.h"
#include "SparseSweep.h"
#include "StripLayout.h"
#include "Sweep.h"

using namespace vl;
using vltest::settle::TFakeClock;

namespace {

constexpr int32_t kW = 48, kH = 20;
constexpr int32_t kCount = 6;
constexpr int32_t kBlipStep = 437;
// One area per parameter; parameter 4 shows nothing.
constexpr TRect kPlace[kCount] = {{2, 2, 10, 10},  {12, 2, 20, 10}, {22, 2, 30, 10},
                                  {32, 2, 44, 10}, {0, 0, 0, 0},    {2, 12, 40, 18}};

bool AtStep(float v, int32_t step)
{
    return v == SweepValueAtStep(step);
}

// The look of parameter p at value v.
int Look(int32_t p, float v)
{
    switch (p) {
    case 0: return v >= 0.5f ? 1 : 0;                          // a switch
    case 1: return AtStep(v, kBlipStep) ? 1 : 0;               // one step wide, A B A
    case 2: return AtStep(v, 1) || AtStep(v, 999) ? 1 : 0;     // at both ends of the range
    case 3: return std::min(11, static_cast<int>(v * 12.0f));  // a knob with 12 looks
    case 5: return static_cast<int>(std::lround(v * 1000.0f)); // a display of every step
    default: return 0;
    }
}

// How the values written reach the picture.
enum class TLag {
    Now,      // on the next idle
    Queue,    // N idles behind the writes
    Ms,       // what was written Ms ago
    Timer,    // on each tick of an Ms-period timer, what was written by then
    Debounce, // only once nothing was written for Ms
};

struct TLagSpec {
    const char* Name;
    TLag Kind;
    int N = 0;
    double Ms = 0.0;
};

class TLateEditor : public TSettleSource {
public:
    TLateEditor(TFakeClock& clock, TLagSpec spec) : FClock(clock), FSpec(spec) { FHistory.push_back({0.0, 0, {}}); }

    TRect EditorBounds() override { return {0, 0, kW, kH}; }
    void Step(int32_t index, int32_t, float value, TBitmap* capture) override
    {
        TState s = FHistory.back();
        s.At = FClock.Now;
        s.Idle = FIdles;
        s.Values[index] = value;
        FHistory.push_back(s);
        if (FHistory.size() > 4096)
            FHistory.pop_front();
        ++Writes;
        Idle();
        Paint(capture);
    }
    void Pump() override {}
    void Refresh(TBitmap* capture) override
    {
        Idle();
        Paint(capture);
    }
    float ParameterValue(int32_t index) override { return FHistory.back().Values[index]; }

    int64_t Writes = 0;

private:
    struct TState {
        double At = 0.0;
        int64_t Idle = 0;
        float Values[kCount] = {};
    };
    // The latest state written at or before `ms`.
    const TState& WrittenBy(double ms) const
    {
        for (auto it = FHistory.rbegin(); it != FHistory.rend(); ++it)
            if (it->At <= ms)
                return *it;
        return FHistory.front();
    }
    void Idle()
    {
        FClock.Now += 0.5;
        ++FIdles;
        switch (FSpec.Kind) {
        case TLag::Now: FShown = FHistory.back(); break;
        case TLag::Queue:
            for (auto it = FHistory.rbegin(); it != FHistory.rend(); ++it)
                if (it->Idle <= FIdles - FSpec.N) {
                    FShown = *it;
                    break;
                }
            break;
        case TLag::Ms: FShown = WrittenBy(FClock.Now - FSpec.Ms); break;
        case TLag::Timer: {
            const double tick = std::floor(FClock.Now / FSpec.Ms) * FSpec.Ms;
            if (tick > FLastTick) {
                FLastTick = tick;
                FShown = WrittenBy(tick);
            }
            break;
        }
        case TLag::Debounce:
            if (FClock.Now - FHistory.back().At >= FSpec.Ms)
                FShown = FHistory.back();
            break;
        }
    }
    void Paint(TBitmap* bmp) const
    {
        bmp->SetSize(kW, kH);
        for (int32_t y = 0; y < kH; ++y)
            std::fill_n(bmp->ScanLine(y), kW, 0x00102030u);
        for (int32_t p = 0; p < kCount; ++p) {
            const uint32_t c = 0x00500000u + uint32_t(p) * 0x00110000u + uint32_t(Look(p, FShown.Values[p])) * 0x0407u;
            for (int32_t y = kPlace[p].Top; y < kPlace[p].Bottom; ++y)
                std::fill_n(bmp->ScanLine(y) + kPlace[p].Left, kPlace[p].Width(), c);
        }
    }

    TFakeClock& FClock;
    TLagSpec FSpec;
    std::deque<TState> FHistory;
    TState FShown;
    int64_t FIdles = 0;
    double FLastTick = 0.0;
};

TSettleTiming Quiet()
{
    TSettleTiming t;
    t.QuietMs = 25.0;
    t.AfterChangeMs = 15.0;
    return t;
}

// Every step's picture of parameter `index` as the editor painting at once shows it.
void TruthRecord(int32_t index, TSweepRecord& truth)
{
    TFakeClock clock;
    TLateEditor editor(clock, {"now", TLag::Now});
    TRecordingStep recording(editor, truth);
    (void)LocateKnob(recording, index);
}

// The first step whose picture differs between the two records (-1: none).
int32_t FirstDifference(const TSweepRecord& a, const TSweepRecord& b)
{
    TBitmap pa, pb;
    for (int32_t k = 0; k < std::max(a.Steps(), b.Steps()); ++k) {
        if (k >= a.Steps() || k >= b.Steps())
            return k;
        a.Rebuild(k, pa);
        b.Rebuild(k, pb);
        if (FramesDiffer(pa, pb))
            return k;
    }
    return -1;
}

const TLagSpec kLags[] = {
    {"now", TLag::Now},
    {"two_idles_behind", TLag::Queue, 2},
    {"eight_ms_behind", TLag::Ms, 0, 8.0},
    {"timer_20ms", TLag::Timer, 0, 20.0},
    {"debounce_6ms", TLag::Debounce, 0, 6.0},
};

class SparseSweep : public ::testing::TestWithParam<TLagSpec> {};

TEST_P(SparseSweep, RecordsEveryStepsSettledPicture)
{
    const TLagSpec& lag = GetParam();
    for (int32_t p = 0; p < kCount; ++p) {
        // A change narrower than a timer's period never reaches the picture
        // of a quick look; only settling each step would show it.
        if (lag.Kind == TLag::Timer && (p == 1 || p == 2))
            continue;
        TFakeClock clock;
        TLateEditor editor(clock, lag);
        TSettlingStep settled(editor, Quiet(), clock);
        TSweepRecord record;
        const TSparseStats s = RecordSparse(editor, settled, clock, p, record);
        ASSERT_EQ(record.Steps(), kSweepSteps + 1) << lag.Name << " parameter " << p;
        TSweepRecord truth;
        TruthRecord(p, truth);
        EXPECT_EQ(FirstDifference(record, truth), -1) << lag.Name << " parameter " << p;
        if (p == 5) {
            // A picture of its own at every step: the bisection settles
            // them all and no quick look is needed.
            EXPECT_EQ(s.Looks, 0) << lag.Name;
            // Every step, and the last value once more to end there.
            EXPECT_EQ(s.Settled, kSweepSteps + 2) << lag.Name;
            continue;
        }
        EXPECT_GT(s.Looks, kSweepSteps);
        if (lag.Kind == TLag::Debounce) {
            // Nothing reaches the picture while values keep coming: the
            // quick look sees no change and every step is settled.
            EXPECT_TRUE(s.Blind || s.Unproven) << p;
            EXPECT_EQ(s.Blind, p == 0 || p == 3) << p;
            EXPECT_GT(s.Settled, kSweepSteps) << p;
        } else {
            EXPECT_FALSE(s.Blind) << lag.Name << " parameter " << p;
            EXPECT_EQ(s.Proven, p != 4) << lag.Name << " parameter " << p;
        }
        if (p == 4) {
            // No change to prove the quick look on, and no earlier sweep
            // proved it.
            EXPECT_TRUE(s.Unproven);
            EXPECT_EQ(s.Settled, 41 + kSweepSteps + 1) << "the coarse pass, then every step in order";
        }
        EXPECT_EQ(s.Exact, lag.Kind == TLag::Now && p != 4) << lag.Name << " parameter " << p;
        if (lag.Kind == TLag::Now && p < 3) {
            // The coarse pass, a bisection per change, and for a blip the
            // steps written within the quiet time before it was seen.
            EXPECT_LE(s.Settled, p == 0 ? 41 + 5 : 41 + 2 * (5 + 60)) << p;
        }
        if (lag.Kind != TLag::Debounce && p != 4) {
            EXPECT_LT(s.Settled, 400) << lag.Name << " parameter " << p;
        }
    }
}

// Once an earlier sweep proved the quick look, a parameter that shows
// nothing costs the coarse pass only; once it missed a change, every step
// is settled in order without it.
TEST(SparseSweepTrust, EarlierSweepsDecideWhatAQuietSweepCosts)
{
    struct TCase {
        TDetectorTrust Trust;
        int32_t Param;
        int32_t Looks, Settled;
    } const cases[] = {
        {TDetectorTrust::dtProven, 4, kSweepSteps + 1, 41},
        {TDetectorTrust::dtUnknown, 4, kSweepSteps + 1, 41 + kSweepSteps + 1},
        {TDetectorTrust::dtBlind, 4, 0, kSweepSteps + 1},
        {TDetectorTrust::dtBlind, 1, 0, kSweepSteps + 1},
    };
    for (const TCase& c : cases) {
        TFakeClock clock;
        TLateEditor editor(clock, kLags[2]);
        TSettlingStep settled(editor, Quiet(), clock);
        TSweepRecord record, truth;
        const TSparseStats s = RecordSparse(editor, settled, clock, c.Param, record, c.Trust);
        TruthRecord(c.Param, truth);
        EXPECT_EQ(FirstDifference(record, truth), -1) << c.Param;
        EXPECT_EQ(s.Looks, c.Looks) << c.Param;
        EXPECT_EQ(s.Settled, c.Settled) << c.Param;
        EXPECT_EQ(editor.Writes, c.Looks + c.Settled) << c.Param;
    }
}

// A knob with many looks leaves few steps unsettled after the bisection:
// once quick looks are known to cost about what settling those would, they
// are settled instead, and the record is the same.
TEST(SparseSweepCost, FewStepsLeftAreSettledRatherThanLookedAt)
{
    struct TCase {
        double QuickMsPerLook;
        bool Quick;
    } const cases[] = {{0.0, true}, {0.001, true}, {50.0, false}};
    for (const TCase& c : cases) {
        TFakeClock clock;
        TLateEditor editor(clock, kLags[0]);
        TSettlingStep settled(editor, Quiet(), clock);
        TSweepRecord record, truth;
        const TSparseStats s = RecordSparse(editor, settled, clock, 3, record, TDetectorTrust::dtProven,
                                            TSparseOptions(), c.QuickMsPerLook);
        TruthRecord(3, truth);
        EXPECT_EQ(FirstDifference(record, truth), -1) << c.QuickMsPerLook;
        EXPECT_EQ(s.Looks, c.Quick ? kSweepSteps + 1 : 0) << c.QuickMsPerLook;
        if (!c.Quick) {
            // Every step, and the last value once more to end there.
            EXPECT_EQ(s.Settled, kSweepSteps + 2) << c.QuickMsPerLook;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, SparseSweep, ::testing::ValuesIn(kLags),
                         [](const auto& info) { return std::string(info.param.Name); });

// Through the session and the knob search: the strips are those of settling
// every step, byte for byte, and the switch costs a small part of the steps.
TEST(SparseSession, GivesTheStripsOfSettlingEveryStep)
{
    for (const TLagSpec& lag : {kLags[0], kLags[2]}) {
        TFakeClock clockAll, clockSparse;
        TLateEditor all(clockAll, lag), sparse(clockSparse, lag);
        TSettleSettings s;
        s.QuietMs = 25.0;
        s.WatchAnimation = false;
        TSettleSession everyStep(all, kCount, s, clockAll);
        s.Sparse = true;
        TSettleSession fewSteps(sparse, kCount, s, clockSparse);
        for (int32_t p = 0; p < kCount; ++p) {
            TSweepRecord a, b;
            const TRect ra = LocateRecorded(everyStep.Sweep(), p, a, &everyStep);
            const int64_t before = sparse.Writes;
            const TRect rb = LocateRecorded(fewSteps.Sweep(), p, b, &fewSteps);
            EXPECT_EQ(ra, rb) << lag.Name << " parameter " << p;
            EXPECT_EQ(FirstDifference(a, b), -1) << lag.Name << " parameter " << p;
            if (p == 0) {
                EXPECT_LT(sparse.Writes - before, 1001 + 120) << "the switch: the quick look and a few settled steps";
            }
        }
        EXPECT_GT(fewSteps.SparseTotals().Settled, 0);
        EXPECT_LT(fewSteps.SparseTotals().Settled, fewSteps.SparseTotals().Looks / 2) << lag.Name;
        EXPECT_LT(clockSparse.Now - 1000.0, (clockAll.Now - 1000.0) / 2) << lag.Name;
    }
}

// An editor whose settled steps cost about what a quick look costs: after
// the first sweep the session settles every step in order, without the
// quick pass, and the pictures stay those of settling every step.
TEST(SparseSession, SettlesEveryStepOnceSettlingIsCheap)
{
    TFakeClock clockAll, clockSparse;
    TLateEditor all(clockAll, kLags[0]), sparse(clockSparse, kLags[0]);
    TSettleSettings s;
    s.QuietMs = 0.05;
    s.PollMs = 0.1;
    s.WatchAnimation = false;
    TSettleSession everyStep(all, kCount, s, clockAll);
    s.Sparse = true;
    TSettleSession fewSteps(sparse, kCount, s, clockSparse);
    for (int32_t p = 0; p < 3; ++p) {
        TSweepRecord a, b;
        LocateRecorded(everyStep.Sweep(), p, a, &everyStep);
        LocateRecorded(fewSteps.Sweep(), p, b, &fewSteps);
        EXPECT_EQ(FirstDifference(a, b), -1) << p;
    }
    EXPECT_EQ(fewSteps.SparseTotals().Looks, kSweepSteps + 1) << "only the first sweep looked quickly";
    const std::vector<std::string> report = fewSteps.Report();
    EXPECT_TRUE(std::any_of(report.begin(), report.end(),
                            [](const std::string& l) { return l.find("(2 settled every step)") != l.npos; }));
}

} // namespace

// The quick looks are matched to settled pictures by hash alone: one pixel
// changed anywhere (in a full run of eight pixels or in a row's tail), two
// pixels swapped, or the same words in another shape must give another
// hash, and the same picture the same one.
TEST(PictureHash, OnePixelAnywhereOrTheShapeChangesIt)
{
    const auto picture = [](TBitmap& b, int32_t w, int32_t h) {
        b.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                b.ScanLine(y)[x] = 0x00102030u + static_cast<uint32_t>((x * 7 + y * 13) % 5);
    };
    struct TSize {
        int32_t W, H;
    };
    for (const TSize size : {TSize{1, 3}, TSize{7, 2}, TSize{8, 2}, TSize{9, 3}, TSize{17, 4}, TSize{400, 5}}) {
        TBitmap base, same;
        picture(base, size.W, size.H);
        picture(same, size.W, size.H);
        const uint64_t h = PictureHash(base);
        EXPECT_EQ(PictureHash(same), h) << size.W << " x " << size.H;
        std::vector<uint64_t> seen{h};
        for (int32_t y = 0; y < size.H; ++y)
            for (int32_t x = 0; x < size.W; ++x) {
                TBitmap one;
                picture(one, size.W, size.H);
                one.ScanLine(y)[x] ^= 0x00000100u;
                seen.push_back(PictureHash(one));
            }
        if (size.W > 1) {
            TBitmap swapped, back;
            picture(swapped, size.W, size.H);
            swapped.ScanLine(0)[0] = 1;
            swapped.ScanLine(0)[size.W - 1] = 2;
            picture(back, size.W, size.H);
            back.ScanLine(0)[0] = 2;
            back.ScanLine(0)[size.W - 1] = 1;
            seen.push_back(PictureHash(swapped));
            seen.push_back(PictureHash(back));
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end())
            << size.W << " x " << size.H << ": two pictures share a hash";
    }
    // The same sixteen words as 16 x 1, 8 x 2 and 2 x 8.
    TBitmap a, b, c;
    a.SetSize(16, 1);
    b.SetSize(8, 2);
    c.SetSize(2, 8);
    for (int32_t i = 0; i < 16; ++i) {
        a.ScanLine(0)[i] = static_cast<uint32_t>(i);
        b.ScanLine(i / 8)[i % 8] = static_cast<uint32_t>(i);
        c.ScanLine(i / 2)[i % 2] = static_cast<uint32_t>(i);
    }
    EXPECT_NE(PictureHash(a), PictureHash(b));
    EXPECT_NE(PictureHash(b), PictureHash(c));
    EXPECT_NE(PictureHash(a), PictureHash(c));
}
