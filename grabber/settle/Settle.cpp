#include "Settle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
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

void TSettleSource::Idle()
{
    TBitmap scratch;
    Refresh(&scratch);
}

void TSettleSource::CaptureArea(TBitmap* capture, const TRect&)
{
    // Without a capture of its own for an area: the whole picture (this
    // idles once more, which a settling that is still waiting can afford).
    Refresh(capture);
}

namespace {

TRect Clip(const TRect& r, int32_t width, int32_t height)
{
    TRect c{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width), std::min(r.Bottom, height)};
    if (c.Right <= c.Left || c.Bottom <= c.Top)
        return TRect{};
    return c;
}

TRect Union(const TRect& a, const TRect& b)
{
    if (a.Width() <= 0 || a.Height() <= 0)
        return b;
    if (b.Width() <= 0 || b.Height() <= 0)
        return a;
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}

// Captures the drawn `areas` into `capture` and compares them with what
// it held: returns the box of the pixels that changed (empty: none) and
// marks them in `changes` when given. Many small areas (text) are looked
// at as their bounding box: one capture instead of one per area.
TRect LookAtDrawn(TSettleSource& source, TBitmap* capture, std::vector<TRect>& areas, std::vector<uint32_t>& before,
                  TBitmap* changes)
{
    const int32_t w = capture->Width(), h = capture->Height();
    size_t kept = 0;
    for (const TRect& a : areas) {
        const TRect c = Clip(a, w, h);
        if (c.Width() > 0)
            areas[kept++] = c;
    }
    areas.resize(kept);
    if (areas.size() > 8) {
        TRect box;
        for (const TRect& a : areas)
            box = Union(box, a);
        areas.assign(1, box);
    }
    if (changes != nullptr)
        changes->SetSize(std::max(changes->Width(), w), std::max(changes->Height(), h));
    TRect changed;
    for (const TRect& a : areas) {
        const size_t rowWords = static_cast<size_t>(a.Width());
        before.resize(rowWords * static_cast<size_t>(a.Height()));
        for (int32_t y = a.Top; y < a.Bottom; ++y)
            std::memcpy(before.data() + rowWords * static_cast<size_t>(y - a.Top), capture->ScanLine(y) + a.Left,
                        rowWords * 4);
        source.CaptureArea(capture, a);
        for (int32_t y = a.Top; y < a.Bottom; ++y) {
            const uint32_t* now = capture->ScanLine(y) + a.Left;
            const uint32_t* was = before.data() + rowWords * static_cast<size_t>(y - a.Top);
            if (std::memcmp(now, was, rowWords * 4) == 0)
                continue;
            for (int32_t x = 0; x < a.Width(); ++x) {
                if (now[x] == was[x])
                    continue;
                changed = Union(changed, TRect{a.Left + x, y, a.Left + x + 1, y + 1});
                if (changes != nullptr)
                    changes->ScanLine(y)[a.Left + x] = 1;
            }
        }
    }
    return changed;
}

// SettlePicture with drawing reports (see there).
TSettleOutcome SettleByDamage(TSettleSource& source, TDamageSignal& damage, TBitmap* capture,
                              const TSettleTiming& timing, TSettleClock& clock, TSettleTrace* trace, TBitmap& scratch)
{
    TSettleOutcome out;
    out.ByDamage = true;
    const double start = clock.NowMs();
    const double afterChange = timing.AfterChangeMs > 0.0 ? timing.AfterChangeMs : timing.QuietMs;
    bool drawn = false;
    double lastChange = start;
    std::vector<TRect> areas;
    std::vector<uint32_t> before;
    // Looks at what was reported drawn, timed `asked`; true when it changed
    // the picture.
    const auto look = [&](double asked) {
        areas.clear();
        damage.Take(areas);
        if (areas.empty())
            return false;
        TRect drawnBox;
        for (const TRect& a : areas)
            drawnBox = Union(drawnBox, a);
        ++out.Looks;
        const TRect changed = LookAtDrawn(source, capture, areas, before, trace ? &trace->Changes : nullptr);
        if (trace != nullptr)
            trace->Drawn.push_back({asked - start, drawnBox});
        // Drawing that changes nothing is not the answer to the write: an
        // animation's frame (masked) or a redraw of the same picture must
        // not end the wait for the repaint.
        if (changed.Width() > 0) {
            if (!drawn) {
                drawn = out.Drawn = true;
                out.FirstChangeMs = asked - start;
            } else {
                out.LargestGapMs = std::max(out.LargestGapMs, asked - lastChange);
            }
            lastChange = asked;
            out.LastChangeMs = asked - start;
            if (trace != nullptr)
                trace->Events.push_back({asked - start, changed});
        }
        return changed.Width() > 0;
    };
    // What was drawn during the plain step (it may have been drawn after
    // that step's capture) is looked at first.
    if (!look(start) && timing.DrawingAnswers && !areas.empty()) {
        drawn = true; // the repaint came, and showed the same picture
        lastChange = start;
    }
    for (;;) {
        const double due = drawn ? lastChange + afterChange : start + timing.QuietMs;
        const double now = clock.NowMs();
        damage.Wait(std::clamp(due - now, 0.0, timing.PollMs));
        const double asked = clock.NowMs();
        source.Idle();
        // Drawing that goes on without changing anything (an animation
        // masked, a redraw of the same picture) does not hold the step.
        const bool changed = look(asked);
        if (!changed && asked >= (drawn ? lastChange + afterChange : start + timing.QuietMs))
            break;
        if (clock.NowMs() - start >= timing.CapMs) {
            out.Settled = false;
            return out;
        }
    }
    if (!drawn) {
        // No reported drawing changed anything: make sure that nothing
        // changed unreported either, which would mean that the reports miss
        // this editor's drawing (the caller then looks at pictures).
        TBitmap& whole = scratch;
        whole.Assign(capture);
        source.CaptureArea(&whole, TRect{0, 0, whole.Width(), whole.Height()});
        if (FramesDiffer(whole, *capture)) {
            out.Unreported = true;
            capture->Assign(&whole);
        }
    }
    return out;
}

} // namespace

TSettleOutcome SettlePicture(TSettleSource& source, TBitmap* capture, const TSettleTiming& timing, TSettleClock& clock,
                             TSettleTrace* trace, TBitmap* scratch)
{
    TSettleOutcome out;
    if (trace != nullptr) {
        trace->Events.clear();
        trace->Drawn.clear();
    }
    if (timing.QuietMs <= 0.0 || capture == nullptr)
        return out;
    TBitmap own;
    TBitmap& previous = scratch != nullptr ? *scratch : own;
    if (TDamageSignal* damage = timing.ByDamage ? source.Damage() : nullptr)
        return SettleByDamage(source, *damage, capture, timing, clock, trace, previous);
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
    TDamageSignal* damage = FTiming.QuietMs > 0.0 && FTiming.ByDamage ? FSource.Damage() : nullptr;
    FAreas.clear();
    if (damage != nullptr)
        damage->Take(FAreas); // drawn since the last step settled
    const TSettleOutcome last = FLast;
    const double lastStart = FLastStart, lastEnd = FLastEnd;
    const bool fromLast = damage != nullptr && FHavePicture && capture != nullptr;
    bool lateChange = false;
    if (fromLast) {
        // Only what is drawn from now on can differ, and what came late:
        // looked at before the write, so that its change is the late one.
        FStats.DrawnAfter += FAreas.empty() ? 0 : 1;
        FTiming.DrawingAnswers = FTiming.DrawingAnswers && FAreas.empty();
        capture->Assign(&FPicture);
        if (!FAreas.empty())
            lateChange = LookAtDrawn(FSource, capture, FAreas, FLateWords, nullptr).Width() > 0;
        FSource.Write(index, step, value, capture);
    } else {
        FSource.Step(index, step, value, capture);
    }
    FHavePicture = false;
    if (FTiming.QuietMs <= 0.0)
        return;
    FLastStart = FClock.NowMs();
    TSettleOutcome o = SettlePicture(FSource, capture, FTiming, FClock, nullptr, &FScratch);
    if (o.Unreported) {
        // The reports missed drawing: from now on look at pictures, with
        // this step settled again that way.
        ++FStats.Unreported;
        FTiming.ByDamage = false;
        o = SettlePicture(FSource, capture, FTiming, FClock, nullptr, &FScratch);
    }
    // A change found only after the plain step: this editor's drawing can
    // come later than the write.
    FTiming.DrawingAnswers = FTiming.DrawingAnswers && (!o.Drawn || o.FirstChangeMs == 0.0) && !o.Unreported;
    FLast = o;
    FLastEnd = FClock.NowMs();
    if (lateChange && lastStart >= 0.0) {
        // What was drawn after the step before was over changed its
        // picture: that step ended before its repaint. It came at least
        // this late, so later steps get more time (by Grow each time).
        ++FStats.Late;
        const double late = lastEnd - lastStart;
        if (last.Drawn)
            Raise(0.0, late - last.LastChangeMs);
        else
            Raise(late, 0.0);
    }
    if (!o.ByDamage)
        FLastStart = -1.0;
    else if (capture != nullptr) {
        FPicture.Assign(capture);
        FHavePicture = true;
    }
    ++FStats.Steps;
    FStats.ByDamage += o.ByDamage;
    FStats.Looks += o.Looks;
    if (!o.Settled) {
        ++FStats.Capped;
        return;
    }
    FStats.SlowestMs = std::max(FStats.SlowestMs, o.LastChangeMs);
    Raise(o.FirstChangeMs, o.LargestGapMs);
}

void TSettlingStep::Raise(double firstMs, double gapMs)
{
    if (FTiming.Grow <= 0.0)
        return;
    // Slower than the calibration saw: give the following steps more time.
    bool raised = false;
    const double first = std::min(FTiming.GrowCeilingMs, FTiming.Grow * firstMs);
    if (first > FTiming.QuietMs) {
        FTiming.QuietMs = first;
        raised = true;
    }
    const double gap = std::min(FTiming.QuietMs, std::min(FTiming.GrowCeilingMs, FTiming.Grow * gapMs));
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
    watch.ByDamage = options.ByDamage;
    m.ByDamage = options.ByDamage && source.Damage() != nullptr;
    TBitmap capture;
    TBitmap previous;
    source.Refresh(&previous);
    const float last = SweepValues().back();
    const float mid = 0.5f;
    const float mid1 = NextSweepValue(mid);
    const float mid2 = NextSweepValue(mid1);
    std::vector<TRect> stale;
    bool allAtOnce = m.ByDamage;
    for (const int32_t index : CalibrationParameters(paramCount, options.Parameters)) {
        const float value = source.ParameterValue(index);
        // 0 is written twice, both times after the last value: a picture of
        // the value must come back.
        TBitmap zero;
        int32_t zeros = 0;
        std::vector<float> jumps{last, 0.0f, mid, mid1, mid2, last, 0.0f, value};
        if (options.BigJumpsOnly) {
            jumps.assign({last, 0.0f});
            if (value != 0.0f)
                jumps.push_back(value);
        }
        int32_t atOnce = 0; // jumps in a row drawn wholly within their write
        for (size_t j = 0; j < jumps.size(); ++j) {
            const float v = jumps[j];
            if (m.ByDamage) // each jump's drawing is its own
                source.Damage()->Take(stale);
            source.Step(index, 0, v, &capture);
            MarkDifferences(capture, previous, m.Trace.Changes);
            const double began = clock.NowMs();
            const TSettleOutcome o = SettlePicture(source, &capture, watch, clock, &m.Trace);
            if (o.Unreported || (m.ByDamage && o.Settled && m.Trace.Drawn.empty() && FramesDiffer(capture, previous))) {
                // The editor's picture changed without a report: its drawing
                // cannot be timed by reports. Calibrate on pictures instead.
                TCalibrationOptions pictures = options;
                pictures.ByDamage = false;
                m.Clear();
                TCalibration c = CalibrateQuiet(source, paramCount, pictures, clock, &m);
                c.Unreported = true;
                return c;
            }
            m.Jumps.push_back({o.Settled, clock.NowMs() - began, m.Trace.Events, m.Trace.Drawn});
            // Changed, and drawn only within the plain step itself (the
            // write's own idles): its capture showed the change, reported,
            // and nothing was drawn later in the whole watch.
            const bool whole = m.ByDamage && o.Settled && (!o.Drawn || o.LastChangeMs == 0.0) &&
                               !m.Trace.Drawn.empty() &&
                               std::all_of(m.Trace.Drawn.begin(), m.Trace.Drawn.end(),
                                           [](const TChangeEvent& e) { return e.AtMs == 0.0; }) &&
                               FramesDiffer(capture, previous);
            atOnce = whole && atOnce >= 0 ? atOnce + 1 : -1;
            allAtOnce = allAtOnce && whole;
            if (options.AtOnceJumps > 0 && atOnce == options.AtOnceJumps && j + 2 < jumps.size()) {
                // Enough to tell: on to writing the value back.
                jumps.erase(jumps.begin() + static_cast<ptrdiff_t>(j) + 1, jumps.end() - 1);
                atOnce = -1;
            }
            previous.Assign(&capture);
            if (v == 0.0f && zeros++ == 0)
                zero.Assign(&capture);
            else if (v == 0.0f)
                MarkDifferences(capture, zero, m.Unrepeatable);
        }
    }
    TCalibration c = SummarizeCalibration(m, options);
    c.AtOnce = allAtOnce && c.Jumps > 0;
    return c;
}

TCalibration SummarizeCalibration(const TCalibrationMaps& maps, const TCalibrationOptions& options,
                                  const std::function<bool(const TRect&)>& ignore)
{
    TCalibration cal;
    cal.ByDamage = maps.ByDamage;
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
    cal.QuietMs = bound(maps.ByDamage ? options.DamageFloorMs : options.FloorMs, cal.SlowestFirstMs);
    cal.AfterChangeMs =
        std::min(cal.QuietMs, bound(maps.ByDamage ? options.DamageAfterChangeFloorMs : options.AfterChangeFloorMs,
                                    cal.LargestGapMs));
    return cal;
}

TSettleStats& TSettleStats::operator+=(const TSettleStats& other)
{
    Steps += other.Steps;
    Looks += other.Looks;
    Capped += other.Capped;
    SlowestMs = std::max(SlowestMs, other.SlowestMs);
    Raised += other.Raised;
    Late += other.Late;
    ByDamage += other.ByDamage;
    Unreported += other.Unreported;
    DrawnAfter += other.DrawnAfter;
    return *this;
}

} // namespace vl
