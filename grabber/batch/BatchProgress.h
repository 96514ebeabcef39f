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

namespace vl {

struct TProgressState {
    std::string PlugIn;    // the plug-in's file name (no folder)
    int32_t Position = 0;  // 1-based place of the current parameter among the selected
    int32_t Total = 0;     // parameters selected
    int32_t Index = 0;     // the current parameter's index
    std::string Name;      // its name
    char Phase = 'L';      // 'L' locating, 'S' cutting the strip
    int32_t Step = 0;      // 0..1000
    double Fraction = 0.0; // of the plug-in's work done, 0..1
    double ElapsedSeconds = 0.0;
};

// "1:05" / "12:00:09" for seconds.
std::string FormatDuration(double seconds);

// The remaining time from the fraction done and the time it took; negative
// when it cannot be told yet.
double EstimateRemaining(double fraction, double elapsedSeconds);

// The bar line, at most `width` characters, no line break.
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
