#include "SettleSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Sweep.h"

namespace vl {

TSettleSession::TSettleSession(TSettleSource& source, int32_t paramCount, const TSettleSettings& settings,
                               TSettleClock& clock)
    : FSource(source), FParamCount(paramCount), FSettings(settings), FClock(clock)
{}

namespace {

// One parameter of a source as the only one: the calibration of the
// parameter about to be swept writes that parameter and no other.
class TOneParameter : public TSettleSource {
public:
    TOneParameter(TSettleSource& inner, int32_t index) : FInner(inner), FIndex(index) {}
    TRect EditorBounds() override { return FInner.EditorBounds(); }
    void BeginSweep(TSweepPhase phase, int32_t) override { FInner.BeginSweep(phase, FIndex); }
    void Step(int32_t, int32_t step, float value, TBitmap* capture) override
    {
        FInner.Step(FIndex, step, value, capture);
    }
    void Pump() override { FInner.Pump(); }
    void Refresh(TBitmap* capture) override { FInner.Refresh(capture); }
    float ParameterValue(int32_t) override { return FInner.ParameterValue(FIndex); }
    TDamageSignal* Damage() override { return FInner.Damage(); }
    void Idle() override { FInner.Idle(); }
    void CaptureArea(TBitmap* capture, const TRect& area) override { FInner.CaptureArea(capture, area); }

private:
    TSettleSource& FInner;
    int32_t FIndex;
};

} // namespace

void TSettleSession::TGate::BeginSweep(TSweepPhase phase, int32_t index)
{
    if (phase == TSweepPhase::spLocate)
        FSession.BeforeSweep(index);
    FSession.FSettling->BeginSweep(phase, index);
}

void TSettleSession::Prepare()
{
    if (FPrepared)
        return;
    FPrepared = true;
    if (FSettings.QuietMs == 0.0) {
        if (FSettings.WaitForPaint) {
            TBitmap picture;
            WaitForFirstPaint(FSource, FSettings.Watch, picture, FClock);
        }
        return;
    }
    if (FSettings.WatchAnimation)
        WatchAnimation(FSource, FSettings.Watch, FWatch, FClock);
    // Everything looks through the mask, which may grow during the grab.
    FMasked = std::make_unique<TMaskedSource>(FSource, FWatch.Mask, FWatch.Still);
    FByDamage = FSettings.Calibration.ByDamage;
    if (FSettings.QuietMs > 0.0) {
        FQuietMs = FAfterChangeMs = FSettings.QuietMs;
    } else {
        // Calibrated on the first parameters' own steps, each right before
        // its sweep (BeforeSweep); until then the floors.
        FQuietMs = FSettings.Calibration.FloorMs;
        FAfterChangeMs = std::min(FQuietMs, FSettings.Calibration.AfterChangeFloorMs);
        FCalibrationsLeft = std::max(0, FSettings.Calibration.Parameters);
    }
    MakeSettlingStep();
}

void TSettleSession::MakeSettlingStep()
{
    TSettleTiming t;
    t.QuietMs = FQuietMs;
    t.AfterChangeMs = FAfterChangeMs;
    t.CapMs = FSettings.CapMs;
    t.PollMs = FSettings.PollMs;
    t.ByDamage = FByDamage;
    // A still editor whose calibration saw every jump drawn within its write.
    t.DrawingAnswers = FCalibrated && FCalibration.AtOnce && Still();
    if (FSettings.QuietMs < 0.0) {
        // A calibration samples few steps; a slower one later raises Q.
        t.Grow = FSettings.Calibration.Factor;
        t.GrowCeilingMs = FSettings.Calibration.CeilingMs;
    }
    if (FSettling && FSettling->Stats().Steps > 0) {
        // What the steps so far raised the times to stays, and so do their figures.
        t.QuietMs = std::max(t.QuietMs, FSettling->Timing().QuietMs);
        t.AfterChangeMs = std::max(t.AfterChangeMs, FSettling->Timing().AfterChangeMs);
        t.ByDamage = t.ByDamage && FSettling->Timing().ByDamage;
        t.DrawingAnswers = t.DrawingAnswers && FSettling->Timing().DrawingAnswers;
        FStatsBefore += FSettling->Stats();
    }
    FSettling = std::make_unique<TSettlingStep>(*FMasked, t, FClock);
}

void TSettleSession::BeforeSweep(int32_t index)
{
    if (FCalibrationsLeft <= 0 || index < 0 || index >= FParamCount || !FCalibratedParams.insert(index).second)
        return;
    --FCalibrationsLeft;
    TOneParameter one(*FMasked, index);
    Calibrate(one);
    FCalibrated = true;
    MakeSettlingStep();
}

void TSettleSession::Calibrate(TSettleSource& one)
{
    TCalibrationOptions c = FSettings.Calibration;
    c.CapMs = FSettings.CapMs;
    c.PollMs = FSettings.PollMs;
    // A still editor's first calibration has shown how it repaints; a later
    // parameter need only show whether its control repaints more slowly.
    c.BigJumpsOnly = FCalibrated && Still();
    // So is a still editor that shows itself painting as it is idled.
    c.AtOnceJumps = Still() ? FSettings.AtOnceJumps : 0;
    TCalibrationMaps maps;
    c.ByDamage = c.ByDamage && !FUnreported;
    TCalibration cal = CalibrateQuiet(one, 1, c, FClock, &maps);
    if (cal.Unreported) {
        FUnreported = true;
        c.ByDamage = false;
    }
    // What changes by itself (and did not come back for the same value, or
    // keeps changing) must not count as a slow repaint: mask it and count
    // the jumps again without it; calibrate anew at most twice.
    const auto inMask = [this](const TRect& box) { return FWatch.Mask.Covers(box); };
    for (int32_t round = 0; round < 2 && FSettings.WatchAnimation; ++round) {
        int32_t added = FWatch.Mask.Merge(
            UnrepeatableAreas(maps.Trace.Changes, maps.Unrepeatable, FSettings.Watch.Margin, FWatch.Mask));
        FUnrepeatable = FUnrepeatable || added > 0;
        if (!FRewatched && (cal.Capped > 0 || cal.QuietMs > FSettings.RewatchAboveMs)) {
            // Still changing by itself where the first watch did not see it
            // (a slow animation): watch longer and mask what that finds too.
            TAnimationWatchOptions longer = FSettings.Watch;
            longer.WatchMs = FSettings.RewatchMs;
            TAnimationWatch again;
            WatchAnimation(FSource, longer, again, FClock);
            added += FWatch.Mask.Merge(again.Mask);
            FWatch.Still.Assign(&again.Still);
            FWatch.OpenSettled = FWatch.OpenSettled && again.OpenSettled;
            FWatch.Looks += again.Looks;
            FRewatched = true;
        }
        if (added == 0)
            break;
        cal = SummarizeCalibration(maps, c, inMask);
        if (cal.Capped == 0 && cal.QuietMs <= FSettings.RewatchAboveMs)
            break;
        maps.Clear();
        cal = CalibrateQuiet(one, 1, c, FClock, &maps);
    }
    // The calibrations of several parameters add up: the slowest counts.
    if (!FCalibrated) {
        FCalibration = cal;
    } else {
        FCalibration.QuietMs = std::max(FCalibration.QuietMs, cal.QuietMs);
        FCalibration.AfterChangeMs = std::max(FCalibration.AfterChangeMs, cal.AfterChangeMs);
        FCalibration.SlowestMs = std::max(FCalibration.SlowestMs, cal.SlowestMs);
        FCalibration.SlowestFirstMs = std::max(FCalibration.SlowestFirstMs, cal.SlowestFirstMs);
        FCalibration.LargestGapMs = std::max(FCalibration.LargestGapMs, cal.LargestGapMs);
        FCalibration.Jumps += cal.Jumps;
        FCalibration.Capped += cal.Capped;
        FCalibration.ByDamage = FCalibration.ByDamage && cal.ByDamage;
        FCalibration.AtOnce = FCalibration.AtOnce && cal.AtOnce;
        FCalibration.Unreported = FCalibration.Unreported || cal.Unreported;
    }
    FQuietMs = FCalibration.QuietMs;
    FAfterChangeMs = FCalibration.AfterChangeMs;
    FByDamage = FCalibration.ByDamage;
}

bool TSettleSession::Recheck(int32_t index, TSweepRecord& record)
{
    if (!FSettling || !FSettings.WatchAnimation || FSettings.RecheckQuietMs <= 0.0 || record.Steps() == 0)
        return false;
    TSettleTiming quiet;
    quiet.QuietMs = std::max(FSettings.RecheckQuietMs, FSettling->Timing().QuietMs);
    quiet.CapMs = FSettings.CapMs;
    quiet.PollMs = FSettings.PollMs;
    quiet.ByDamage = FByDamage && FSettling->Timing().ByDamage;
    if (Still()) {
        // Nothing changes here unless written: the pictures of the same
        // value are still compared (a display that renders anew at every
        // write is masked), but no animation needs waiting for.
        quiet.QuietMs = FSettling->Timing().QuietMs;
        quiet.AfterChangeMs = FSettling->Timing().AfterChangeMs;
        ++FQuickRechecks;
    }
    TSettleTrace trace;
    record.MarkChanges(trace.Changes);
    // The first and the last value twice each, every time coming from the
    // other one: the two pictures of one value are compared with each
    // other, not with the sweep's, so that an editor whose anti-aliasing
    // depends on where the value came from is not taken for an animation.
    const float values[2] = {0.0f, SweepValues().back()};
    TBitmap first[2];
    TBitmap again;
    TBitmap unrepeatable;
    for (int32_t k = 0; k < 4; ++k) {
        FMasked->Step(index, 0, values[k % 2], &again);
        SettlePicture(*FMasked, &again, quiet, FClock, &trace);
        if (k < 2)
            first[k].Assign(&again);
        else
            MarkDifferences(again, first[k % 2], unrepeatable);
    }
    const int32_t added =
        FWatch.Mask.Merge(UnrepeatableAreas(trace.Changes, unrepeatable, FSettings.Watch.Margin, FWatch.Mask));
    FRecheckedAreas += added;

    // Changes the parameter's own writes did not cause: where the sweep began
    // with another picture than the value 0 shows now, ended with what the
    // last value shows now, and both values now show the same, something
    // else repainted during the sweep (a late repaint after the previous
    // parameter). Those pixels keep their picture of now at every step.
    TBitmap began, ended, foreign;
    record.Rebuild(0, began);
    record.Rebuild(record.Steps() - 1, ended);
    const int32_t w = std::min({began.Width(), ended.Width(), first[0].Width(), first[1].Width()});
    const int32_t h = std::min({began.Height(), ended.Height(), first[0].Height(), first[1].Height()});
    foreign.SetSize(w, h);
    bool anyForeign = false;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* b = began.ScanLine(y);
        const uint32_t* e = ended.ScanLine(y);
        const uint32_t* z = first[0].ScanLine(y);
        const uint32_t* l = first[1].ScanLine(y);
        uint32_t* f = foreign.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            f[x] = b[x] != z[x] && z[x] == l[x] && e[x] == l[x] ? 1u : 0u;
            anyForeign = anyForeign || f[x] != 0;
        }
    }
    if (added == 0 && !anyForeign)
        return false;
    if (anyForeign)
        ++FForeignSweeps;
    const TBitmap& now = first[0];
    record.Rewrite([&](TBitmap& picture) {
        FreezeMasked(FWatch.Mask, FWatch.Still, picture);
        if (!anyForeign)
            return;
        for (int32_t y = 0; y < std::min(h, picture.Height()); ++y)
            for (int32_t x = 0; x < std::min(w, picture.Width()); ++x)
                if (foreign.ScanLine(y)[x] != 0)
                    picture.ScanLine(y)[x] = now.ScanLine(y)[x];
    });
    return true;
}

bool TSettleSession::Record(int32_t index, TSweepRecord& record)
{
    if (!FSettings.Sparse || !FSettling)
        return false;
    BeforeSweep(index);
    // Once settled steps have cost about what quick looks cost (an editor
    // whose drawing reports end a step at once), settling every step in
    // order is no dearer than the quick pass and the bisection.
    const bool cheap =
        FSparse.Settled > 0 && FSparse.Looks > 0 &&
        FSparse.SettledMs / FSparse.Settled < FSettings.SparseOptions.WorthRatio * FSparse.QuickMs / FSparse.Looks;
    const TSparseStats s =
        RecordSparse(*FMasked, *FSettling, FClock, index, record, cheap ? TDetectorTrust::dtBlind : FTrust,
                     FSettings.SparseOptions, FSparse.Looks > 0 ? FSparse.QuickMs / FSparse.Looks : 0.0);
    ++FSparseSweeps;
    FSparse.Looks += s.Looks;
    FSparse.Settled += s.Settled;
    FSparse.QuickMs += s.QuickMs;
    FSparse.SettledMs += s.SettledMs;
    FEveryStep += cheap ? 1 : 0;
    // A sweep settled in order because settling was cheap missed nothing.
    FSparse.Blind = FSparse.Blind || (s.Blind && !cheap);
    FSparse.Proven = FSparse.Proven || s.Proven;
    // One missed change and the quick look is not trusted again.
    if (s.Blind && !cheap)
        FTrust = TDetectorTrust::dtBlind;
    else if (s.Proven && FTrust == TDetectorTrust::dtUnknown)
        FTrust = TDetectorTrust::dtProven;
    return true;
}

bool TSettleSession::ShareArea(const TRect& area)
{
    if (!FMasked)
        return false;
    TAnimationMask one(FWatch.Mask.Width(), FWatch.Mask.Height());
    one.Add(area);
    return FWatch.Mask.Merge(one) > 0;
}

bool TSettleSession::Still() const
{
    if (!FSettling || !FWatch.Reported || FWatch.Drawn || !FWatch.Mask.Empty() || FRewatched || FUnrepeatable ||
        FUnreported || !FByDamage || !FSettling->Timing().ByDamage)
        return false;
    const TSettleStats* s = Stats();
    return s->DrawnAfter == 0 && s->Late == 0 && s->Unreported == 0 && s->Capped == 0;
}

const TSettleStats* TSettleSession::Stats() const
{
    if (!FSettling)
        return nullptr;
    FStatsAll = FStatsBefore;
    FStatsAll += FSettling->Stats();
    return &FStatsAll;
}

TSweepStep& TSettleSession::Sweep()
{
    Prepare();
    if (FSettling)
        return FGate;
    return FSource;
}

std::vector<std::string> TSettleSession::Report() const
{
    std::vector<std::string> lines;
    if (!FSettling)
        return lines;
    char buf[200];
    for (const TRect& r : FWatch.Mask.Areas()) {
        std::snprintf(buf, sizeof buf, "self-changing area %d x %d at (%d, %d), kept out of the knob search", r.Width(),
                      r.Height(), r.Left, r.Top);
        lines.emplace_back(buf);
    }
    if (!FWatch.OpenSettled)
        lines.emplace_back("the editor never became still after opening");
    if (FRewatched)
        lines.emplace_back("watched again for longer: the editor kept changing by itself");
    if (FUnrepeatable)
        lines.emplace_back("areas whose picture did not come back for the same value were masked in calibration");
    if (FRecheckedAreas > 0) {
        std::snprintf(buf, sizeof buf,
                      "%d area(s) masked after a sweep: their picture did not come back for the same value",
                      FRecheckedAreas);
        lines.emplace_back(buf);
    }
    if (FCalibrated)
        std::snprintf(buf, sizeof buf,
                      "settle %.0f ms, %.0f ms after a change (of %d jumps: first %s at most %.0f ms, "
                      "changes at most %.0f ms apart, settled at most %.0f ms, %d never settled)",
                      FQuietMs, FAfterChangeMs, FCalibration.Jumps,
                      FCalibration.ByDamage ? "drawing reported" : "change", FCalibration.SlowestFirstMs,
                      FCalibration.LargestGapMs, FCalibration.SlowestMs, FCalibration.Capped);
    else if (FSettings.QuietMs > 0.0)
        std::snprintf(buf, sizeof buf, "settle %.0f ms (given)", FQuietMs);
    else // to be calibrated on the first parameter swept
        buf[0] = '\0';
    if (buf[0] != '\0')
        lines.emplace_back(buf);
    if (const TSettleStats* s = Stats(); s && s->Steps > 0) {
        std::snprintf(buf, sizeof buf,
                      "%lld steps settled, slowest %.0f ms, %lld reached the %.0f ms cap; settle now %.0f ms, "
                      "%.0f ms after a change (raised %lld times)",
                      static_cast<long long>(s->Steps), s->SlowestMs, static_cast<long long>(s->Capped),
                      FSettings.CapMs, FSettling->Timing().QuietMs, FSettling->Timing().AfterChangeMs,
                      static_cast<long long>(s->Raised));
        lines.emplace_back(buf);
        if (FUnreported || s->Unreported > 0)
            lines.emplace_back("the editor's drawing reports missed a change: its pictures were compared instead");
        if (s->ByDamage > 0) {
            std::snprintf(buf, sizeof buf, "%lld steps settled by drawing reports, %lld drew after they were taken",
                          static_cast<long long>(s->ByDamage), static_cast<long long>(s->Late));
            lines.emplace_back(buf);
        }
    }
    if (FQuickRechecks > 0) {
        std::snprintf(buf, sizeof buf,
                      "%d sweep(s) checked again without waiting: the editor drew only right after writes",
                      FQuickRechecks);
        lines.emplace_back(buf);
    }
    if (FForeignSweeps > 0) {
        std::snprintf(buf, sizeof buf,
                      "%d sweep(s) saw changes that the parameter's own writes did not cause; they were left out",
                      FForeignSweeps);
        lines.emplace_back(buf);
    }
    if (FSparseSweeps > 0) {
        std::snprintf(buf, sizeof buf,
                      "%d steps settled and %d looked at quickly in %d sweeps (%d settled every step)%s",
                      FSparse.Settled, FSparse.Looks, FSparseSweeps, FEveryStep,
                      FSparse.Blind ? "; the editor painted too late for the quick look, so some sweeps settled "
                                      "every step"
                                    : "");
        lines.emplace_back(buf);
    }
    return lines;
}

} // namespace vl
