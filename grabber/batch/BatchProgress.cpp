/*
 * Turns the step reports of the worker slots into an estimate of the work left, and writes that
 * estimate and the strips' results as text to one stream. A slot's steps build up in its own
 * record and move into shared phase and parameter totals when a phase or parameter closes. The
 * estimates combine those totals with the slots still busy, so they move between closings too. A
 * slot has to begin before its steps or its end count. The report's mode decides which lines reach
 * the stream.
 */
#include "BatchProgress.h"

#include <algorithm>
#include <cmath>

namespace vl {

std::string FormatDuration(double seconds)
{
    // Written as a negation so that NaN, which fails every comparison, also becomes 0 before the
    // cast.
    if (!(seconds >= 0.0))
        seconds = 0.0;
    // Rounds to the nearest second before splitting, so 59.6 gives "1:00" and 3725.4 gives
    // "1:02:05".
    const auto total = static_cast<int64_t>(seconds + 0.5);
    const int64_t h = total / 3600;
    const int64_t m = (total / 60) % 60;
    const int64_t s = total % 60;
    char buf[32];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                      static_cast<long long>(s));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(m), static_cast<long long>(s));
    return buf;
}

double EstimateRemaining(double fraction, double elapsedSeconds)
{
    // Too little done says nothing about the rest.
    if (!(fraction >= 0.01) || elapsedSeconds <= 0.0)
        return -1.0;
    if (fraction >= 1.0)
        return 0.0;
    // A quarter done in 30 s leaves 30 * 0.75 / 0.25 = 90 s.
    return elapsedSeconds * (1.0 - fraction) / fraction;
}

namespace {
// Steps of one sweep: the value 0 and the 1000 sweep values.
constexpr double kSweepStepCount = 1001.0;
} // namespace

// Grows the list on demand, so slots need no registration. The reference points into the vector: a
// later call with a higher slot number can invalidate it.
TProgressEstimate::TSlotWork& TProgressEstimate::Slot(size_t slot)
{
    if (slot >= FSlots.size())
        FSlots.resize(slot + 1);
    return FSlots[slot];
}

void TProgressEstimate::Begin(size_t slot, double nowMs)
{
    TSlotWork& s = Slot(slot);
    // Clears the phase, steps and strip flag of the slot's previous parameter.
    s = TSlotWork{};
    s.Busy = true;
    s.BeginMs = nowMs;
    s.PhaseStartMs = nowMs;
}

// Picks the total by the slot's current phase, so it has to run before that phase is changed.
void TProgressEstimate::ClosePhase(TSlotWork& s, double nowMs)
{
    TPhase& phase = s.Phase == 'S' ? FStrip : FLocate;
    phase.Ms += nowMs - s.PhaseStartMs;
    phase.Steps += s.PassSteps + s.Step;
}

void TProgressEstimate::Step(size_t slot, char phase, int32_t step, double nowMs)
{
    TSlotWork& s = Slot(slot);
    if (!s.Busy)
        return;
    // Keeps the step within the sweep's range, which the step counts rely on.
    step = std::clamp(step, 0, 1000);
    if (phase == 'S' && s.Phase == 'L') {
        // The locating sweep is over, with whatever it did after its last
        // step report.
        s.Step = std::max(s.Step, 1000);
        // Closes the locating time before the phase changes; the strip's clock then starts at the
        // same instant, leaving no gap between the two.
        ClosePhase(s, nowMs);
        s.Phase = 'S';
        s.PhaseStartMs = nowMs;
        s.PassSteps = 0;
        s.Step = 0;
        s.StripStarted = true;
    } else if (step < s.Step) {
        // A further pass over the same values: its steps add to the phase's.
        s.PassSteps += s.Step;
    }
    s.Step = step;
}

void TProgressEstimate::End(size_t slot, double nowMs)
{
    TSlotWork& s = Slot(slot);
    if (!s.Busy)
        return;
    // The last report may fall short of the end: a sweep last seen at 980 counts as 1000 steps.
    s.Step = std::max(s.Step, 1000);
    ClosePhase(s, nowMs);
    FParamMs += nowMs - s.BeginMs;
    ++FParamsDone;
    FStripsDone += s.StripStarted ? 1 : 0;
    s.Busy = false;
}

void TProgressEstimate::Drop(size_t slot)
{
    Slot(slot).Busy = false;
}

// Running slots count beside closed phases: 2000 ms over 1000 closed steps plus 500 ms over 250
// running ones gives 2 ms per step. Without any step the result is -1, which callers test before
// using it as a rate.
double TProgressEstimate::MsPerStep(char phase, double nowMs) const
{
    const TPhase& done = phase == 'S' ? FStrip : FLocate;
    double ms = done.Ms, steps = done.Steps;
    for (const TSlotWork& s : FSlots)
        if (s.Busy && s.Phase == phase) {
            ms += nowMs - s.PhaseStartMs;
            steps += s.PassSteps + s.Step;
        }
    return steps > 0.0 ? ms / steps : -1.0;
}

double TProgressEstimate::StripMsPerParam(double nowMs) const
{
    const double rate = MsPerStep('S', nowMs);
    if (rate < 0.0)
        return 0.0; // none measured: a replay costs nothing, and a live one shows soon
    const double share = FParamsDone > 0 ? double(FStripsDone) / FParamsDone : 1.0;
    return rate * kSweepStepCount * share;
}

double TProgressEstimate::DoneMs(double nowMs) const
{
    double ms = FParamMs;
    for (const TSlotWork& s : FSlots)
        if (s.Busy)
            ms += nowMs - s.BeginMs;
    return ms;
}

// The result is work summed over all slots, not wall time; RemainingSeconds divides it among the
// workers.
double TProgressEstimate::LeftMs(int32_t queued, double nowMs) const
{
    queued = std::max(queued, 0);
    // Two parameters finished in 10000 ms make 5000 each. With three queued and one running for
    // 2000 ms, 15000 + 3000 = 18000 ms are left. A slot already past the average adds 0 instead of
    // lowering the sum.
    if (FParamsDone > 0) {
        // Whole parameters measured: however many passes a parameter's
        // sweeps take, it costs what the finished ones cost on average.
        const double perParam = FParamMs / FParamsDone;
        double ms = queued * perParam;
        for (const TSlotWork& s : FSlots)
            if (s.Busy)
                ms += std::max(0.0, perParam - (nowMs - s.BeginMs));
        return ms;
    }
    // The first parameters: from the time per step of their sweeps so far.
    const double locate = MsPerStep('L', nowMs);
    if (locate < 0.0)
        return -1.0;
    const double strip = StripMsPerParam(nowMs);
    // The -1 for "not measured" must not enter the sum, where it would subtract time.
    const double stripRate = std::max(MsPerStep('S', nowMs), 0.0);
    double ms = queued * (locate * kSweepStepCount + strip);
    for (const TSlotWork& s : FSlots) {
        if (!s.Busy)
            continue;
        const double left = kSweepStepCount - s.Step;
        // A locating slot still has its whole strip ahead. At step 501 and 2 ms per step, with no
        // strip time measured, it has 500 * 2 = 1000 ms left.
        ms += s.Phase == 'L' ? left * locate + strip : left * stripRate;
    }
    return ms;
}

double TProgressEstimate::RemainingSeconds(int32_t queued, int32_t workers, double nowMs) const
{
    const double left = LeftMs(queued, nowMs);
    if (left < 0.0)
        return -1.0;
    const int32_t busy =
        static_cast<int32_t>(std::count_if(FSlots.begin(), FSlots.end(), [](const TSlotWork& s) { return s.Busy; }));
    // No more slots can work than there are parameters running or queued: four workers with one
    // running and one queued count as 2. The lower bound of 1 prevents a division by zero.
    const int32_t parallel = std::max(1, std::min(std::max(workers, 1), busy + std::max(queued, 0)));
    return left / parallel / 1000.0;
}

double TProgressEstimate::Fraction(int32_t queued, int32_t workers, double nowMs) const
{
    (void)workers;
    const double left = LeftMs(queued, nowMs);
    const double done = DoneMs(nowMs);
    if (left < 0.0 || done + left <= 0.0)
        return 0.0;
    // Both terms are summed over slots, so the worker count cancels out: 12000 ms done and 18000
    // left give 0.4.
    return std::clamp(done / (done + left), 0.0, 1.0);
}

std::string FormatProgressLine(const TProgressState& s, int32_t width)
{
    const double f = std::clamp(s.Fraction, 0.0, 1.0);
    constexpr int kBar = 20;
    // Rounds down, so the bar is full only at 1.0; 0.99 still shows 19 of 20 marks.
    const int filled = static_cast<int>(std::floor(f * kBar));
    std::string line = "[";
    line.append(size_t(filled), '#').append(size_t(kBar - filled), '.').append("] ");
    if (s.InFlight.size() > 1) {
        // Several workers: how many are done and each parameter in hand.
        line += s.PlugIn + "  " + std::to_string(s.Done) + " of " + std::to_string(s.Total) + " done, at";
        for (const TInFlight& p : s.InFlight) {
            line += " #" + std::to_string(p.Index);
            if (!p.Name.empty())
                line += " " + p.Name;
            line += " " + std::string(1, p.Phase) + std::to_string(p.Step / 10) + "%";
        }
        line += "  ";
    } else {
        line += s.PlugIn + "  parameter " + std::to_string(s.Position) + " of " + std::to_string(s.Total);
        line += " (#";
        line += std::to_string(s.Index);
        if (!s.Name.empty())
            line += " " + s.Name;
        line += ")  ";
        line += s.Phase == 'S' ? "strip " : "locating ";
        line += std::to_string(s.Step) + "/1000  ";
    }
    line += FormatDuration(s.ElapsedSeconds);
    const double left = s.RemainingSeconds >= 0.0 ? s.RemainingSeconds : EstimateRemaining(f, s.ElapsedSeconds);
    line += left >= 0.0 ? ", ~" + FormatDuration(left) + " left" : ", estimating";
    // The width counts bytes; 0 or less leaves the line uncut.
    if (width > 0 && static_cast<int32_t>(line.size()) > width)
        line.resize(size_t(width));
    return line;
}

std::string FormatStripLine(const std::string& path, int32_t index, const std::string& name, int32_t frames,
                            int32_t width, int32_t height, const std::string& orientation)
{
    std::string line = path + "  parameter " + std::to_string(index);
    if (!name.empty())
        line += " (" + name + ")";
    line += ", " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") + " of " + std::to_string(width) +
            " x " + std::to_string(height) + ", " + orientation;
    return line;
}

void TBatchReport::Progress(const TProgressState& s, double nowMs, bool force)
{
    if (FMode != TReportMode::rmBar)
        return;
    // The starting value of the last draw time lies far in the past, so the first call gets
    // through.
    if (!force && nowMs - FLastDrawMs < 100.0)
        return;
    FLastDrawMs = nowMs;
    // \r, the line, then clear to the end of the line.
    std::fprintf(FOut, "\r%s\x1b[K", FormatProgressLine(s, 160).c_str());
    std::fflush(FOut);
    FBarShown = true;
}

void TBatchReport::ClearBar()
{
    if (FBarShown) {
        std::fputs("\r\x1b[K", FOut);
        std::fflush(FOut);
        FBarShown = false;
    }
}

// Needs no clearing, since no bar is drawn in this mode.
void TBatchReport::Strip(const std::string& line)
{
    if (FMode != TReportMode::rmLines)
        return;
    std::fprintf(FOut, "%s\n", line.c_str());
    std::fflush(FOut);
}

void TBatchReport::Always(const std::string& line)
{
    // Removes the bar first, or the text would overwrite only part of it; the next progress call
    // draws it again.
    ClearBar();
    std::fprintf(FOut, "%s\n", line.c_str());
    std::fflush(FOut);
}

void TBatchReport::Summary(const std::string& line)
{
    if (FMode == TReportMode::rmQuiet)
        return;
    Always(line);
}

} // namespace vl
