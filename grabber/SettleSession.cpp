/*
 * Makes a parameter sweep wait until the editor's picture has come to rest. Prepare builds a chain
 * once: the raw source, a masked source over it if some areas change by themselves, and a settling
 * step on top with a given or measured quiet time. Sweep hands out the top of that chain, or the
 * bare source when settling is off, and Report describes what Prepare found and how the steps
 * went. The editor source's own refresh and parameter reading are here too.
 */
#include "SettleSession.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Capture.h"
#include "SLV_VSTHost.h"

namespace vl {

bool ParseSettleMs(const std::string& text, double& ms, std::string& error)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Each test stops something the others let through: empty text would parse as 0, "12ms" leaves
    // end at the "m", and NaN passes both range comparisons. On failure ms keeps its old value.
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 60000.0) {
        error = "--settle needs milliseconds from 0 to 60000, not \"" + text + "\"";
        return false;
    }
    ms = v;
    return true;
}

TSettleSession::TSettleSession(TSettleSource& source, int32_t paramCount, const TSettleSettings& settings,
                               TSettleClock& clock)
    : FSource(source), FParamCount(paramCount), FSettings(settings), FClock(clock)
{
}

void TSettleSession::Prepare()
{
    // Sweep calls this every time, so a repeated call must not watch, calibrate or rebuild the
    // chain again.
    if (FPrepared)
        return;
    FPrepared = true;
    // Leaves FSettling null, which Sweep and Report read as "no settling".
    if (FSettings.QuietMs == 0.0)
        return;
    TSettleSource* source = &FSource;
    if (FSettings.WatchAnimation) {
        WatchAnimation(FSource, FSettings.Watch, FWatch, FClock);
        if (!FWatch.Mask.Empty()) {
            FMasked = std::make_unique<TMaskedSource>(FSource, FWatch.Mask, FWatch.Still);
            source = FMasked.get();
        }
    }
    // Zero has already returned, so a negative value is what asks for calibration. A given 60
    // serves as both the quiet time and the time after a change.
    if (FSettings.QuietMs > 0.0) {
        FQuietMs = FAfterChangeMs = FSettings.QuietMs;
    } else {
        TCalibrationOptions c = FSettings.Calibration;
        c.CapMs = FSettings.CapMs;
        c.PollMs = FSettings.PollMs;
        FCalibration = CalibrateQuiet(*source, FParamCount, c, FClock);
        // A jump that hit the cap, or a long quiet time, suggests that something moves without
        // being asked. This happens at most once, as the second calibration is not tested again.
        if (FSettings.WatchAnimation && (FCalibration.Capped > 0 || FCalibration.QuietMs > FSettings.RewatchAboveMs)) {
            // Still changing by itself where the first watch did not see it
            // (a slow animation): watch longer, mask what that finds too,
            // and calibrate again.
            TAnimationWatchOptions longer = FSettings.Watch;
            longer.WatchMs = FSettings.RewatchMs;
            TAnimationWatch again;
            // Watches the raw source, not the masked one, so areas already hidden are looked at as
            // well. The first watch's areas are then added, in case this one missed them.
            WatchAnimation(FSource, longer, again, FClock);
            for (const TRect& r : FWatch.Mask.Areas())
                again.Mask.Add(r);
            FWatch.Mask = again.Mask;
            FWatch.Still.Assign(&again.Still);
            FWatch.OpenSettled = FWatch.OpenSettled && again.OpenSettled;
            FWatch.Looks += again.Looks;
            FRewatched = true;
            // Needed only when the first watch found nothing to mask; otherwise source already
            // points to FMasked.
            if (!FWatch.Mask.Empty() && !FMasked) {
                FMasked = std::make_unique<TMaskedSource>(FSource, FWatch.Mask, FWatch.Still);
                source = FMasked.get();
            }
            FCalibration = CalibrateQuiet(*source, FParamCount, c, FClock);
        }
        FCalibrated = true;
        FQuietMs = FCalibration.QuietMs;
        FAfterChangeMs = FCalibration.AfterChangeMs;
    }
    TSettleTiming t;
    t.QuietMs = FQuietMs;
    t.AfterChangeMs = FAfterChangeMs;
    t.CapMs = FSettings.CapMs;
    t.PollMs = FSettings.PollMs;
    // Only a measured quiet time gets growth settings here; one given by the user does not.
    if (FCalibrated) {
        // A calibration samples few steps; a slower one later raises Q.
        t.Grow = FSettings.Calibration.Factor;
        t.GrowCeilingMs = FSettings.Calibration.CeilingMs;
    }
    // source points either to FSource or to the object FMasked owns, never to a local, so it
    // outlasts this call.
    FSettling = std::make_unique<TSettlingStep>(*source, t, FClock);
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
    // Reused for each line, which is copied into lines before the next one is written; longer text
    // is cut to fit.
    char buf[200];
    for (const TRect& r : FWatch.Mask.Areas()) {
        std::snprintf(buf, sizeof buf, "self-changing area %d x %d at (%d, %d), kept out of the knob search",
                      r.Width(), r.Height(), r.Left, r.Top);
        lines.emplace_back(buf);
    }
    if (!FWatch.OpenSettled)
        lines.emplace_back("the editor never became still after opening");
    if (FRewatched)
        lines.emplace_back("watched again for longer: the editor kept changing by itself");
    if (FCalibrated)
        std::snprintf(buf, sizeof buf,
                      "settle %.0f ms, %.0f ms after a change (of %d jumps: first change at most %.0f ms, "
                      "changes at most %.0f ms apart, settled at most %.0f ms, %d never settled)",
                      FQuietMs, FAfterChangeMs, FCalibration.Jumps, FCalibration.SlowestFirstMs,
                      FCalibration.LargestGapMs, FCalibration.SlowestMs, FCalibration.Capped);
    else
        std::snprintf(buf, sizeof buf, "settle %.0f ms (given)", FQuietMs);
    lines.emplace_back(buf);
    // Absent until a step has been settled. The line above shows the quiet time Prepare chose,
    // while this one reads the step's current timing, which may have been raised since.
    if (const TSettleStats* s = Stats(); s && s->Steps > 0) {
        std::snprintf(buf, sizeof buf,
                      "%lld steps settled, slowest %.0f ms, %lld reached the %.0f ms cap; settle now %.0f ms, "
                      "%.0f ms after a change (raised %lld times)",
                      static_cast<long long>(s->Steps), s->SlowestMs, static_cast<long long>(s->Capped),
                      FSettings.CapMs, FSettling->Timing().QuietMs, FSettling->Timing().AfterChangeMs,
                      static_cast<long long>(s->Raised));
        lines.emplace_back(buf);
    }
    return lines;
}

void TEditorSettleSource::Refresh(TBitmap* capture)
{
    FPlugIn.IdleEditor();
    FPlugIn.IdlePlugIn();
    GuardWindowSystemErrors();
    FPlain.Pump();
    // Comes last so that the picture includes what the idle calls and the pump made the editor
    // draw.
    FPlugIn.CaptureEditor(capture);
}

float TEditorSettleSource::ParameterValue(int32_t index)
{
    return FPlugIn.GetParameter(index);
}

} // namespace vl
