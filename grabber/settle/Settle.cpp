#include "Settle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "AnimationMask.h"
#include "Sweep.h"

namespace vl {

namespace {

class TSteadyClock : public TSettleClock {
public:
    double NowMs() override
    {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    }
    void WaitMs(double ms) override
    {
        if (ms > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    }
};

} // namespace

TSettleClock& SteadyClock()
{
    static TSteadyClock clock;
    return clock;
}

TSettleOutcome SettlePicture(TSettleSource& source, TBitmap* capture, const TSettleTiming& timing, TSettleClock& clock,
                             TSettleTrace* trace)
{
    TSettleOutcome out;
    if (trace != nullptr)
        trace->Events.clear();
    if (timing.QuietMs <= 0.0 || capture == nullptr)
        return out;
    TBitmap previous;
    previous.Assign(capture);
    const double start = clock.NowMs();
    double lastChange = start;
    bool changed = false;
    const double afterChange = timing.AfterChangeMs > 0.0 ? timing.AfterChangeMs : timing.QuietMs;
    for (;;) {
        clock.WaitMs(timing.PollMs);
        // Quiet is judged by when the editor was asked, not when its answer
        // was read: a thread held up between the idle and the reading must
        // not count as quiet time the editor never had.
        const double asked = clock.NowMs();
        source.Refresh(capture);
        ++out.Looks;
        const double now = clock.NowMs();
        if (FramesDiffer(*capture, previous)) {
            if (trace != nullptr)
                trace->Events.push_back({now - start, MarkDifferences(*capture, previous, trace->Changes)});
            previous.Assign(capture);
            if (changed)
                out.LargestGapMs = std::max(out.LargestGapMs, now - lastChange);
            else
                out.FirstChangeMs = now - start;
            changed = true;
            lastChange = now;
            out.LastChangeMs = now - start;
        } else if (asked - lastChange >= (changed ? afterChange : timing.QuietMs)) {
            return out;
        }
        if (now - start >= timing.CapMs) {
            out.Settled = false;
            return out;
        }
    }
}

TSettlingStep::TSettlingStep(TSettleSource& source, const TSettleTiming& timing, TSettleClock& clock)
    : FSource(source), FTiming(timing), FClock(clock)
{}

void TSettlingStep::Step(int32_t index, int32_t step, float value, TBitmap* capture)
{
    FSource.Step(index, step, value, capture);
    if (FTiming.QuietMs <= 0.0)
        return;
    const TSettleOutcome o = SettlePicture(FSource, capture, FTiming, FClock);
    ++FStats.Steps;
    FStats.Looks += o.Looks;
    if (!o.Settled) {
        ++FStats.Capped;
        return;
    }
    FStats.SlowestMs = std::max(FStats.SlowestMs, o.LastChangeMs);
    if (FTiming.Grow <= 0.0)
        return;
    // Slower than the calibration saw: give the following steps more time.
    bool raised = false;
    const double first = std::min(FTiming.GrowCeilingMs, FTiming.Grow * o.FirstChangeMs);
    if (first > FTiming.QuietMs) {
        FTiming.QuietMs = first;
        raised = true;
    }
    const double gap = std::min(FTiming.QuietMs, std::min(FTiming.GrowCeilingMs, FTiming.Grow * o.LargestGapMs));
    if (FTiming.AfterChangeMs > 0.0 && gap > FTiming.AfterChangeMs) {
        FTiming.AfterChangeMs = gap;
        raised = true;
    }
    FStats.Raised += raised;
}

std::vector<int32_t> CalibrationParameters(int32_t count, int32_t wanted)
{
    std::vector<int32_t> r;
    if (count <= 0 || wanted <= 0)
        return r;
    const int32_t n = std::min(count, wanted);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = n == 1 ? 0 : static_cast<int32_t>((static_cast<int64_t>(k) * (count - 1)) / (n - 1));
        if (r.empty() || r.back() != i)
            r.push_back(i);
    }
    return r;
}

TCalibration CalibrateQuiet(TSettleSource& source, int32_t paramCount, const TCalibrationOptions& options,
                            TSettleClock& clock, TCalibrationMaps* maps)
{
    TCalibrationMaps own;
    TCalibrationMaps& m = maps != nullptr ? *maps : own;
    TSettleTiming watch;
    watch.QuietMs = options.WatchQuietMs;
    watch.CapMs = options.CapMs;
    watch.PollMs = options.PollMs;
    TBitmap capture;
    TBitmap previous;
    source.Refresh(&previous);
    const float last = SweepValues().back();
    const float mid = 0.5f;
    const float mid1 = NextSweepValue(mid);
    const float mid2 = NextSweepValue(mid1);
    for (const int32_t index : CalibrationParameters(paramCount, options.Parameters)) {
        const float value = source.ParameterValue(index);
        // 0 is written twice, both times after the last value: a picture of
        // the value must come back.
        TBitmap zero;
        int32_t zeros = 0;
        for (const float v : {last, 0.0f, mid, mid1, mid2, last, 0.0f, value}) {
            source.Step(index, 0, v, &capture);
            MarkDifferences(capture, previous, m.Trace.Changes);
            const double began = clock.NowMs();
            const TSettleOutcome o = SettlePicture(source, &capture, watch, clock, &m.Trace);
            m.Jumps.push_back({o.Settled, clock.NowMs() - began, m.Trace.Events});
            previous.Assign(&capture);
            if (v == 0.0f && zeros++ == 0)
                zero.Assign(&capture);
            else if (v == 0.0f)
                MarkDifferences(capture, zero, m.Unrepeatable);
        }
    }
    return SummarizeCalibration(m, options);
}

TCalibration SummarizeCalibration(const TCalibrationMaps& maps, const TCalibrationOptions& options,
                                  const std::function<bool(const TRect&)>& ignore)
{
    TCalibration cal;
    for (const TCalibrationMaps::TJump& jump : maps.Jumps) {
        ++cal.Jumps;
        double first = 0.0, lastAt = 0.0, gap = 0.0;
        bool any = false;
        for (const TChangeEvent& e : jump.Events) {
            if (ignore && ignore(e.Box))
                continue;
            if (any)
                gap = std::max(gap, e.AtMs - lastAt);
            else
                first = e.AtMs;
            lastAt = e.AtMs;
            any = true;
        }
        const bool settled = jump.Settled || !any || jump.DurationMs - lastAt >= options.WatchQuietMs;
        if (!settled) {
            ++cal.Capped;
            continue;
        }
        cal.SlowestMs = std::max(cal.SlowestMs, lastAt);
        cal.SlowestFirstMs = std::max(cal.SlowestFirstMs, first);
        cal.LargestGapMs = std::max(cal.LargestGapMs, gap);
    }
    const auto bound = [&](double floor, double ms) {
        return std::max(floor, std::min(options.CeilingMs, options.Factor * ms));
    };
    cal.QuietMs = bound(options.FloorMs, cal.SlowestFirstMs);
    cal.AfterChangeMs = std::min(cal.QuietMs, bound(options.AfterChangeFloorMs, cal.LargestGapMs));
    return cal;
}

} // namespace vl
