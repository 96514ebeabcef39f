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

void TSettleSession::Prepare()
{
    if (FPrepared)
        return;
    FPrepared = true;
    if (FSettings.QuietMs == 0.0)
        return;
    if (FSettings.WatchAnimation)
        WatchAnimation(FSource, FSettings.Watch, FWatch, FClock);
    // Everything looks through the mask, which may grow during the grab.
    FMasked = std::make_unique<TMaskedSource>(FSource, FWatch.Mask, FWatch.Still);
    FByDamage = FSettings.Calibration.ByDamage;
    if (FSettings.QuietMs > 0.0) {
        FQuietMs = FAfterChangeMs = FSettings.QuietMs;
    } else {
        Calibrate();
        FCalibrated = true;
    }
    TSettleTiming t;
    t.QuietMs = FQuietMs;
    t.AfterChangeMs = FAfterChangeMs;
    t.CapMs = FSettings.CapMs;
    t.PollMs = FSettings.PollMs;
    t.ByDamage = FByDamage;
    if (FCalibrated) {
        // A calibration samples few steps; a slower one later raises Q.
        t.Grow = FSettings.Calibration.Factor;
        t.GrowCeilingMs = FSettings.Calibration.CeilingMs;
    }
    FSettling = std::make_unique<TSettlingStep>(*FMasked, t, FClock);
}

void TSettleSession::Calibrate()
{
    TCalibrationOptions c = FSettings.Calibration;
    c.CapMs = FSettings.CapMs;
    c.PollMs = FSettings.PollMs;
    TCalibrationMaps maps;
    FCalibration = CalibrateQuiet(*FMasked, FParamCount, c, FClock, &maps);
    if (FCalibration.Unreported) {
        FUnreported = true;
        c.ByDamage = false;
    }
    // What changes by itself (and did not come back for the same value, or
    // keeps changing) must not count as a slow repaint: mask it and count
    // the jumps again without it; calibrate anew at most twice.
    const auto inMask = [this](const TRect& box) { return FWatch.Mask.Covers(box); };
    for (int32_t round = 0; round < 2 && FSettings.WatchAnimation; ++round) {
        const size_t had = FWatch.Mask.Areas().size();
        FWatch.Mask.Merge(
            UnrepeatableAreas(maps.Trace.Changes, maps.Unrepeatable, FSettings.Watch.Margin, FWatch.Mask));
        FUnrepeatable = FUnrepeatable || FWatch.Mask.Areas().size() > had;
        if (!FRewatched && (FCalibration.Capped > 0 || FCalibration.QuietMs > FSettings.RewatchAboveMs)) {
            // Still changing by itself where the first watch did not see it
            // (a slow animation): watch longer and mask what that finds too.
            TAnimationWatchOptions longer = FSettings.Watch;
            longer.WatchMs = FSettings.RewatchMs;
            TAnimationWatch again;
            WatchAnimation(FSource, longer, again, FClock);
            FWatch.Mask.Merge(again.Mask);
            FWatch.Still.Assign(&again.Still);
            FWatch.OpenSettled = FWatch.OpenSettled && again.OpenSettled;
            FWatch.Looks += again.Looks;
            FRewatched = true;
        }
        if (FWatch.Mask.Areas().size() == had)
            break;
        FCalibration = SummarizeCalibration(maps, c, inMask);
        if (FCalibration.Capped == 0 && FCalibration.QuietMs <= FSettings.RewatchAboveMs)
            break;
        maps.Clear();
        FCalibration = CalibrateQuiet(*FMasked, FParamCount, c, FClock, &maps);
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
    const size_t had = FWatch.Mask.Areas().size();
    FWatch.Mask.Merge(UnrepeatableAreas(trace.Changes, unrepeatable, FSettings.Watch.Margin, FWatch.Mask));
    const size_t added = FWatch.Mask.Areas().size() - had;
    if (added == 0)
        return false;
    FRecheckedAreas += static_cast<int32_t>(added);
    record.Rewrite([this](TBitmap& picture) { FreezeMasked(FWatch.Mask, FWatch.Still, picture); });
    return true;
}

TSweepStep& TSettleSession::Sweep()
{
    Prepare();
    if (FSettling)
        return *FSettling;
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
    else
        std::snprintf(buf, sizeof buf, "settle %.0f ms (given)", FQuietMs);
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
    return lines;
}

} // namespace vl
