// What the batch grab tells while it works, on standard error: on a
// terminal a one-line bar redrawn in place (plug-in, parameter i of n and
// its name, phase and step, elapsed time, estimate); otherwise one plain
// line per strip written; nothing but failures with --quiet.
//
// Formatting is pure; TBatchReport writes. Threads: the parent's one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vl {

// A parameter being grabbed by one worker.
struct TInFlight {
    int32_t Index = 0; // the parameter's index
    std::string Name;  // its name
    char Phase = 'L';  // 'L' locating, 'S' cutting the strip
    int32_t Step = 0;  // 0..1000
};

struct TProgressState {
    std::string PlugIn;   // the plug-in's file name (no folder)
    int32_t Position = 0; // 1-based place of the current parameter among the selected
    int32_t Total = 0;    // parameters selected
    int32_t Done = 0;     // parameters finished
    int32_t Index = 0;    // the current parameter's index (one worker)
    std::string Name;     // its name
    char Phase = 'L';     // 'L' locating, 'S' cutting the strip
    int32_t Step = 0;     // 0..1000
    // With several workers: every parameter in hand, ascending by index
    // (the fields above then are not shown).
    std::vector<TInFlight> InFlight;
    double Fraction = 0.0; // of the plug-in's work done, 0..1
    double ElapsedSeconds = 0.0;
    double RemainingSeconds = -1.0; // < 0: not known yet
};

// The time a plug-in's grab still needs, from how long the sweeps done so
// far took: once parameters are finished, what a parameter cost on
// average (from its first step report to its end, whatever passes its
// sweeps took); before that, the time per step of the sweeps in hand, per
// phase (locating, cutting). Loading and catching up before a parameter's
// begin do not count, and a strip cut from a recorded sweep's replay
// (instant) costs what it measured, nearly nothing. Each worker slot
// reports its parameter's begin, its steps and its end; times in
// milliseconds of any one clock. Pure bookkeeping: the parent's thread.
class TProgressEstimate {
public:
    // Slot `slot` begins a parameter at `nowMs`.
    void Begin(size_t slot, double nowMs);
    // Slot `slot` is at `step` (0..1000) of phase 'L' or 'S'.
    void Step(size_t slot, char phase, int32_t step, double nowMs);
    // Slot `slot` finished its parameter (strip or no control) at `nowMs`.
    void End(size_t slot, double nowMs);
    // Slot `slot` ended without finishing (its time is kept, its parameter
    // is not counted as done).
    void Drop(size_t slot);

    // The work left, in seconds of wall time, with `queued` parameters not
    // handed out yet and `workers` slots working at once; < 0 while no step
    // has been measured.
    double RemainingSeconds(int32_t queued, int32_t workers, double nowMs) const;
    // The work done so far against all of it, 0..1 (0 while unknown).
    double Fraction(int32_t queued, int32_t workers, double nowMs) const;

private:
    struct TPhase {
        double Ms = 0.0;
        double Steps = 0.0;
    };
    struct TSlotWork {
        bool Busy = false;
        char Phase = 'L';
        double BeginMs = 0.0;
        double PhaseStartMs = 0.0;
        int32_t Step = 0;      // in the current pass
        int32_t PassSteps = 0; // of the phase's earlier passes
        bool StripStarted = false;
    };
    void ClosePhase(TSlotWork& s, double nowMs);
    // Time per step of a phase, from the finished phases and those in hand.
    double MsPerStep(char phase, double nowMs) const;
    // Expected strip-phase time of one parameter.
    double StripMsPerParam(double nowMs) const;
    // Milliseconds spent on finished and running work.
    double DoneMs(double nowMs) const;
    double LeftMs(int32_t queued, double nowMs) const;
    TSlotWork& Slot(size_t slot);

    std::vector<TSlotWork> FSlots;
    TPhase FLocate, FStrip; // finished phases
    double FParamMs = 0.0;  // finished parameters, begin to end
    int32_t FParamsDone = 0;
    int32_t FStripsDone = 0; // finished parameters that had a strip phase
};

// "1:05" / "12:00:09" for seconds.
std::string FormatDuration(double seconds);

// The remaining time from the fraction done and the time it took; negative
// when it cannot be told yet.
double EstimateRemaining(double fraction, double elapsedSeconds);

// The bar line, at most `width` characters, no line break. With the
// estimate in RemainingSeconds when that is known, else from the fraction.
std::string FormatProgressLine(const TProgressState& s, int32_t width);

// The plain line for a strip written.
std::string FormatStripLine(const std::string& path, int32_t index, const std::string& name, int32_t frames,
                            int32_t width, int32_t height, const std::string& orientation);

enum class TReportMode { rmBar, rmLines, rmQuiet };

class TBatchReport {
public:
    TBatchReport(TReportMode mode, FILE* out = stderr) : FMode(mode), FOut(out) {}
    ~TBatchReport() { ClearBar(); }

    TReportMode Mode() const { return FMode; }
    // Redraws the bar (bar mode only; at most ten times a second unless forced).
    void Progress(const TProgressState& s, double nowMs, bool force = false);
    // A strip written (lines mode).
    void Strip(const std::string& line);
    // A line that is always shown (failures, warnings).
    void Always(const std::string& line);
    // A closing line per plug-in (not in quiet mode).
    void Summary(const std::string& line);

private:
    void ClearBar();

    TReportMode FMode;
    FILE* FOut;
    bool FBarShown = false;
    double FLastDrawMs = -1e9;
};

} // namespace vl
