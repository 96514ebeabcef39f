#include "BatchProgress.h"

#include <algorithm>
#include <cmath>

namespace vl {

std::string FormatDuration(double seconds)
{
    if (!(seconds >= 0.0))
        seconds = 0.0;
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
    return elapsedSeconds * (1.0 - fraction) / fraction;
}

std::string FormatProgressLine(const TProgressState& s, int32_t width)
{
    const double f = std::clamp(s.Fraction, 0.0, 1.0);
    constexpr int kBar = 20;
    const int filled = static_cast<int>(std::floor(f * kBar));
    std::string line = "[";
    line.append(size_t(filled), '#').append(size_t(kBar - filled), '.').append("] ");
    line += s.PlugIn + "  parameter " + std::to_string(s.Position) + " of " + std::to_string(s.Total);
    line += " (#";
    line += std::to_string(s.Index);
    if (!s.Name.empty())
        line += " " + s.Name;
    line += ")  ";
    line += s.Phase == 'S' ? "strip " : "locating ";
    line += std::to_string(s.Step) + "/1000  " + FormatDuration(s.ElapsedSeconds);
    const double left = EstimateRemaining(f, s.ElapsedSeconds);
    line += left >= 0.0 ? ", ~" + FormatDuration(left) + " left" : ", estimating";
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

void TBatchReport::Strip(const std::string& line)
{
    if (FMode != TReportMode::rmLines)
        return;
    std::fprintf(FOut, "%s\n", line.c_str());
    std::fflush(FOut);
}

void TBatchReport::Always(const std::string& line)
{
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
