/*
 * Paints the demo editor's picture into a caller's pixel buffer and supplies the names, texts and
 * rectangles of its parameters. Shapes are found by measuring how far each pixel centre lies from
 * an edge, turning that distance into a coverage from 0 to 1 and mixing the colour into what is
 * already there. So the order of painting matters: PaintDemoEditor lays the background first, then
 * each control from its lowest layer to its highest. Text is drawn in hard-edged blocks instead.
 * The layout constants feed both the painting and DemoControlRect, so a control and its rectangle
 * move together.
 */
#include "DemoPainter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace vl::demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- font -----------------------------------------------------------------

struct TGlyph {
    char Ch;
    // Cell (gx, gy) is at index gy * 5 + gx, so each string needs 35 characters; a shorter one
    // would be read past its end.
    const char* Rows; // 7 rows of 5 cells, '#' set
};

// clang-format off
constexpr TGlyph kGlyphs[] = {
    {'A', ".###.#...##...#######...##...##...#"},
    {'B', "####.#...##...#####.#...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."},
    {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....#....####.#....#....#####"},
    {'F', "######....#....####.#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"},
    {'H', "#...##...##...#######...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."},
    {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
    {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##.#.##...##...##...#"},
    {'N', "#...##...###..##.#.##..###...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."},
    {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"},
    {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."},
    {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."},
    {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."},
    {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."},
    {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."},
    {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"},
    {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."},
    {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."},
    {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."},
    {'9', ".###.#...##...#.####....#...#..##.."},
    {'.', "..........................##...##.."},
    {'-', "...............#####..............."},
    {'+', ".......#....#..#####..#....#......."},
    {'%', "##...##..#...#...#...#...#..##...##"},
    {':', "......##...##........##...##......."},
};
// clang-format on

const char* GlyphRows(char c)
{
    // Small letters share the capitals' glyphs. The cast to unsigned char is needed because
    // toupper is undefined for negative values other than EOF.
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const TGlyph& g : kGlyphs)
        if (g.Ch == u)
            return g.Rows;
    // A space ends up here too; DrawDemoText then moves on without drawing.
    return nullptr;
}

// ---- colours and blending ----------------------------------------------------

constexpr uint32_t Rgb(int r, int g, int b)
{
    // Each part must be within 0..255, or its bits spill into the neighbouring channel.
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Moves each channel of dst towards src by the share `coverage`. For a channel going from 20 to
// 240 at 0.5 the result is 20 + 220 * 0.5 = 130.
uint32_t Mix(uint32_t dst, uint32_t src, double coverage)
{
    if (coverage <= 0.0)
        return dst;
    // Full coverage replaces the pixel; the mask keeps the top byte zero, as the pixel format
    // wants.
    if (coverage >= 1.0)
        return src & 0x00FFFFFFu;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Signed ints, because s - d is negative when the new colour is darker.
        const int d = static_cast<int>((dst >> shift) & 0xFF);
        const int s = static_cast<int>((src >> shift) & 0xFF);
        const int v = static_cast<int>(std::lround(d + (s - d) * coverage));
        out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
    }
    return out;
}

uint32_t Shade(uint32_t c, double factor)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int v = static_cast<int>(std::lround(((c >> shift) & 0xFF) * factor));
        out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
    }
    return out;
}

double Clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// A view of the caller's buffer, which must hold W * H words; it owns nothing and is cheap to
// build for each call.
struct TCanvasRef {
    uint32_t* Px;
    int W;
    int H;

    void Blend(int x, int y, uint32_t color, double coverage) const
    {
        // Shapes may reach past the picture's edge: their loops don't clip, so this test is what
        // keeps the writes inside the buffer.
        if (x < 0 || y < 0 || x >= W || y >= H)
            return;
        uint32_t& p = Px[static_cast<size_t>(y) * W + x];
        p = Mix(p, color, coverage);
    }
    void Fill(const TRect& r, uint32_t color) const
    {
        // Right and bottom are exclusive. Clipping the bounds up front leaves the loops empty for
        // a rectangle that lies wholly outside.
        for (int y = std::max(0, r.Top); y < std::min(H, r.Bottom); ++y)
            for (int x = std::max(0, r.Left); x < std::min(W, r.Right); ++x)
                Px[static_cast<size_t>(y) * W + x] = color;
    }
};

// Signed distance from (px, py) to a box of half size (hw, hh) centred at
// (cx, cy) with corner radius rad; negative inside.
double RoundBoxDistance(double px, double py, double cx, double cy, double hw, double hh, double rad)
{
    // The box is shrunk by rad on each side; qx and qy tell how far the point lies beyond that
    // inner box, negative when within it.
    const double qx = std::fabs(px - cx) - (hw - rad);
    const double qy = std::fabs(py - cy) - (hh - rad);
    const double ox = std::max(qx, 0.0);
    const double oy = std::max(qy, 0.0);
    // The root covers points beyond the inner box, the min term points within it, and taking off
    // rad moves the edge back out. At the centre of the slider's track (hw 3, hh 49, rad 3) qx is
    // 0 and qy is -46, which gives -3: three pixels from the nearest side.
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - rad;
}

void FillRoundBox(const TCanvasRef& c, double cx, double cy, double hw, double hh, double rad, uint32_t color)
{
    // The extra pixel on each side takes in the soft edge. Coverage is 0.5 minus the distance at
    // the pixel's centre, so a centre right on the edge gets one half and one half a pixel outside
    // gets nothing.
    for (int y = static_cast<int>(cy - hh - 1); y <= static_cast<int>(cy + hh + 1); ++y)
        for (int x = static_cast<int>(cx - hw - 1); x <= static_cast<int>(cx + hw + 1); ++x)
            c.Blend(x, y, color, Clamp01(0.5 - RoundBoxDistance(x + 0.5, y + 0.5, cx, cy, hw, hh, rad)));
}

void FillDisk(const TCanvasRef& c, double cx, double cy, double r, uint32_t color, double topLight = 0.0)
{
    for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
        for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            // The same one-pixel ramp as in FillRoundBox, with the distance to a circle.
            const double cov = Clamp01(r - std::sqrt(dx * dx + dy * dy) + 0.5);
            // A little light from the top gives the body some depth.
            const uint32_t shaded = topLight != 0.0 ? Shade(color, 1.0 - topLight * dy / r) : color;
            c.Blend(x, y, shaded, cov);
        }
}

// Angle of a knob position, clockwise from straight up, in radians:
// value 0 points to the lower left (-135 degrees), 1 to the lower right.
double KnobAngle(double value)
{
    // The middle value 0.5 gives 0, straight up. Values in 0..1 stay within -135..135 degrees and
    // so clear of the jump in FillArc's angle at the bottom.
    return (-135.0 + 270.0 * value) * kPi / 180.0;
}

// A ring between radii r0 and r1 over the angles a0..a1 (clockwise from up).
void FillArc(const TCanvasRef& c, double cx, double cy, double r0, double r1, double a0, double a1, uint32_t color)
{
    // A knob at value 0 has equal angles for its value arc and gets no coloured part at all.
    if (a1 <= a0)
        return;
    for (int y = static_cast<int>(cy - r1 - 1); y <= static_cast<int>(cy + r1 + 1); ++y)
        for (int x = static_cast<int>(cx - r1 - 1); x <= static_cast<int>(cx + r1 + 1); ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            // The product of the outer and the inner edge's ramps leaves just the ring between r0
            // and r1.
            const double radial = Clamp01(r1 - d + 0.5) * Clamp01(d - r0 + 0.5);
            if (radial <= 0.0)
                continue;
            // With the arguments in this order the angle is 0 straight up and grows clockwise: a
            // point to the right (dx 1, dy 0) gives pi / 2. It jumps from pi to -pi straight down,
            // so an arc must not run across the bottom.
            const double a = std::atan2(dx, -dy);
            // An angle times the radius is a length in pixels, so the two ends get the same
            // one-pixel soft edge as the sides, whatever the radius.
            const double ends = Clamp01((a - a0) * d + 0.5) * Clamp01((a1 - a) * d + 0.5);
            c.Blend(x, y, color, radial * ends);
        }
}

// A line of width w from (x0, y0) to (x1, y1) with round ends.
void DrawLine(const TCanvasRef& c, double x0, double y0, double x1, double y1, double w, uint32_t color)
{
    // The search box is widened by w + 1, more than the w / 2 + 0.5 that the line and its soft
    // edge reach.
    const int left = static_cast<int>(std::min(x0, x1) - w - 1);
    const int right = static_cast<int>(std::max(x0, x1) + w + 1);
    const int top = static_cast<int>(std::min(y0, y1) - w - 1);
    const int bottom = static_cast<int>(std::max(y0, y1) + w + 1);
    const double vx = x1 - x0;
    const double vy = y1 - y0;
    const double len2 = vx * vx + vy * vy;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const double px = x + 0.5 - x0;
            const double py = y + 0.5 - y0;
            // The place of the nearest point on the segment, 0 at the start and 1 at the end. The
            // clamp makes the ends round, and a line of no length becomes a dot instead of a
            // division by zero.
            const double t = len2 > 0.0 ? Clamp01((px * vx + py * vy) / len2) : 0.0;
            const double ex = px - t * vx;
            const double ey = py - t * vy;
            c.Blend(x, y, color, Clamp01(w / 2.0 - std::sqrt(ex * ex + ey * ey) + 0.5));
        }
}

// ---- layout -------------------------------------------------------------------

constexpr uint32_t kBackTop = Rgb(0x35, 0x3B, 0x45);
constexpr uint32_t kBackBottom = Rgb(0x1F, 0x23, 0x2A);
constexpr uint32_t kText = Rgb(0xD8, 0xDC, 0xE2);
constexpr uint32_t kDimText = Rgb(0x8A, 0x92, 0x9E);
constexpr uint32_t kAccent = Rgb(0xF0, 0x8A, 0x24);
constexpr uint32_t kTrack = Rgb(0x14, 0x17, 0x1C);
constexpr uint32_t kKnobBody = Rgb(0x6A, 0x72, 0x7E);
constexpr uint32_t kLcdBack = Rgb(0x10, 0x22, 0x14);
constexpr uint32_t kLcdText = Rgb(0x6C, 0xF0, 0x7A);

struct TKnobPlace {
    double Cx, Cy;
};
// Indexed by the parameter number, so dpCutoff, dpResonance and dpDrive must stay 0, 1 and 2.
constexpr TKnobPlace kKnobs[3] = {{62.0, 92.0}, {152.0, 92.0}, {242.0, 92.0}};
constexpr double kKnobRing = 34.0;  // outer radius of the value ring
constexpr double kKnobBodyR = 26.0; // radius of the knob's body

constexpr int kSliderX = 300;     // left of the slider's control rectangle
constexpr int kSliderTop = 46;    // top of the slider's travel
constexpr int kSliderTravel = 92; // pixels the thumb's centre moves
constexpr int kSliderWidth = 26;
constexpr int kThumbHalfHeight = 6;

constexpr TRect kSwitchRect{342, 48, 390, 76};
constexpr TRect kDisplayRect{336, 104, 396, 126};

// These tables follow the order of TDemoParam; a new or moved parameter has to change in each of
// them.
const char* const kNames[kDemoParamCount] = {"Cutoff", "Resonance", "Drive", "Mix", "Bypass", "Gain"};
const char* const kLabels[kDemoParamCount] = {"Hz", "%", "dB", "%", "", "dB"};
const char* const kCaptions[kDemoParamCount] = {"CUTOFF", "RESO", "DRIVE", "MIX", "BYPASS", "GAIN"};

// `fmt` must take exactly one double. Text beyond 63 characters would be cut off.
std::string Format(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// A logarithmic scale from 20 to 20000: the middle value 0.5 gives 20 * sqrt(1000), about 632.
double CutoffHz(double v)
{
    return 20.0 * std::pow(1000.0, v);
}

double GainDb(double v)
{
    return -24.0 + 48.0 * v;
}

void PaintBackground(const TCanvasRef& c)
{
    for (int y = 0; y < c.H; ++y) {
        // Dividing by H - 1 gives the last row exactly kBackBottom; it needs a height of at least
        // 2.
        const uint32_t row = Mix(kBackTop, kBackBottom, static_cast<double>(y) / (c.H - 1));
        for (int x = 0; x < c.W; ++x)
            c.Px[static_cast<size_t>(y) * c.W + x] = row;
    }
    c.Fill(TRect{0, 30, c.W, 31}, Rgb(0x4A, 0x52, 0x5E));
    DrawDemoText(c.Px, c.W, c.H, 12, 8, "VORLATCH DEMO", kText, 2);
    DrawDemoText(c.Px, c.W, c.H, 300, 15, "FILTER UNIT", kDimText, 1);
}

// Paints from the bottom up: the whole ring as track, the value's part over it, a dark disk as
// shadow, the body, its darker cap and the indicator.
void PaintKnob(const TCanvasRef& c, int i, double v)
{
    const TKnobPlace& k = kKnobs[i];
    const double a0 = KnobAngle(0.0);
    const double av = KnobAngle(v);
    FillArc(c, k.Cx, k.Cy, kKnobRing - 4.0, kKnobRing, a0, KnobAngle(1.0), kTrack);
    FillArc(c, k.Cx, k.Cy, kKnobRing - 4.0, kKnobRing, a0, av, kAccent);
    // Sits 1.5 pixels lower than the body, which then covers all of it but a thin crescent at the
    // bottom.
    FillDisk(c, k.Cx, k.Cy + 1.5, kKnobBodyR, Rgb(0x10, 0x12, 0x16));
    FillDisk(c, k.Cx, k.Cy, kKnobBodyR, kKnobBody, 0.25);
    FillDisk(c, k.Cx, k.Cy, kKnobBodyR - 5.0, Shade(kKnobBody, 0.9));
    // The angle as a direction in picture coordinates, where y grows downwards: angle 0 gives (0,
    // -1), up.
    const double s = std::sin(av);
    const double co = -std::cos(av);
    // Runs from radius 7 to 22, so even its round end of 1.5 pixels stays on the body of radius
    // 26.
    DrawLine(c, k.Cx + s * 7.0, k.Cy + co * 7.0, k.Cx + s * (kKnobBodyR - 4.0), k.Cy + co * (kKnobBodyR - 4.0), 3.0,
             Rgb(0xF4, 0xF6, 0xF8));
    const std::string caption = kCaptions[i];
    // Each character takes 6 pixels, but the last needs no gap: CUTOFF is 6 * 6 - 1 = 35 wide and
    // starts at 62 - 17 = 45.
    const int tw = static_cast<int>(caption.size()) * 6 - 1;
    DrawDemoText(c.Px, c.W, c.H, static_cast<int>(k.Cx) - tw / 2, 134, caption, kDimText, 1);
}

void PaintSlider(const TCanvasRef& c, double v)
{
    const double cx = kSliderX + kSliderWidth / 2.0;
    FillRoundBox(c, cx, kSliderTop + kSliderTravel / 2.0, 3.0, kSliderTravel / 2.0 + 3.0, 3.0, kTrack);
    // The y axis points down, so a higher value gives a smaller ty: 0.25 puts the thumb's centre
    // at 46 + 92 * 0.75 = 115, and the coloured bar runs from there to 138.
    const double ty = kSliderTop + kSliderTravel * (1.0 - v);
    // At value 0 the bar has no height and is left out.
    if (ty < kSliderTop + kSliderTravel)
        FillRoundBox(c, cx, (ty + kSliderTop + kSliderTravel) / 2.0, 2.0, (kSliderTop + kSliderTravel - ty) / 2.0, 2.0,
                     kAccent);
    // Painted after the bar so that the thumb hides the bar's upper end.
    FillRoundBox(c, cx, ty, kSliderWidth / 2.0 - 1.0, kThumbHalfHeight, 2.5, Rgb(0xC8, 0xCC, 0xD2));
    FillRoundBox(c, cx, ty, kSliderWidth / 2.0 - 4.0, 0.75, 0.5, Rgb(0x30, 0x34, 0x3A));
    DrawDemoText(c.Px, c.W, c.H, kSliderX + 4, 152, "MIX", kDimText, 1);
}

void PaintSwitch(const TCanvasRef& c, bool on)
{
    const double cx = (kSwitchRect.Left + kSwitchRect.Right) / 2.0;
    const double cy = kSwitchRect.Top + 9.0;
    FillRoundBox(c, cx, cy, 17.0, 8.0, 8.0, on ? kAccent : kTrack);
    // The disk moves 9 pixels to either side; with its radius of 6.5 it reaches 15.5 and stays
    // within the 17 of the housing.
    FillDisk(c, on ? cx + 9.0 : cx - 9.0, cy, 6.5, Rgb(0xE8, 0xEA, 0xEE));
    DrawDemoText(c.Px, c.W, c.H, kSwitchRect.Left + (on ? 19 : 13), kSwitchRect.Top + 20, on ? "ON" : "OFF",
                 on ? kAccent : kDimText, 1);
}

void PaintDisplay(const TCanvasRef& c, double v)
{
    const TRect& r = kDisplayRect;
    FillRoundBox(c, (r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0, (r.Right - r.Left) / 2.0,
                 (r.Bottom - r.Top) / 2.0, 3.0, kLcdBack);
    // The plus flag shows a sign for gains from zero up as well. The longest text, such as
    // +24.0DB, is 7 * 6 - 1 = 41 pixels wide and fits the field of 60.
    const std::string text = Format("%+.1f", GainDb(v)) + "DB";
    const int tw = static_cast<int>(text.size()) * 6 - 1;
    DrawDemoText(c.Px, c.W, c.H, (r.Left + r.Right) / 2 - tw / 2, r.Top + 7, text, kLcdText, 1);
    DrawDemoText(c.Px, c.W, c.H, r.Left + 18, 132, "GAIN", kDimText, 1);
}

} // namespace

std::string DemoParamName(int index)
{
    // An index outside the table gives an empty text instead of a read beyond it.
    return index >= 0 && index < kDemoParamCount ? kNames[index] : "";
}

std::string DemoParamLabel(int index)
{
    return index >= 0 && index < kDemoParamCount ? kLabels[index] : "";
}

std::string DemoParamDisplay(int index, float value)
{
    // The same clamp as in PaintDemoEditor, so text and picture agree for values outside 0..1.
    const double v = Clamp01(value);
    switch (index) {
    case dpCutoff: return Format("%.0f", CutoffHz(v));
    case dpResonance: return Format("%.1f", v * 100.0);
    case dpDrive: return Format("%.1f", v * 24.0);
    case dpMix: return Format("%.0f", v * 100.0);
    // The threshold must match the one PaintDemoEditor hands to PaintSwitch.
    case dpBypass: return v >= 0.5 ? "On" : "Off";
    case dpGain: return Format("%+.1f", GainDb(v));
    default: return "";
    }
}

TRect DemoControlRect(int index)
{
    switch (index) {
    case dpCutoff:
    case dpResonance:
    case dpDrive: {
        const TKnobPlace& k = kKnobs[index];
        // One pixel more than the ring's radius makes room for its soft edge; the further + 1
        // below is for the exclusive right and bottom. For Cutoff this gives 27, 57, 98, 128.
        const int r = static_cast<int>(kKnobRing) + 1;
        return TRect{static_cast<int>(k.Cx) - r, static_cast<int>(k.Cy) - r, static_cast<int>(k.Cx) + r + 1,
                     static_cast<int>(k.Cy) + r + 1};
    }
    case dpMix:
        // The thumb's centre stops at the ends of the travel, so half the thumb and 4 spare pixels
        // are added at both ends: rows 36 to 147. The caption at 152 stays outside.
        return TRect{kSliderX, kSliderTop - kThumbHalfHeight - 4, kSliderX + kSliderWidth,
                     kSliderTop + kSliderTravel + kThumbHalfHeight + 4};
    case dpBypass: return kSwitchRect;
    case dpGain: return kDisplayRect;
    default: return TRect{};
    }
}

void PaintDemoEditor(uint32_t* pixels, const TDemoValues& values)
{
    const TCanvasRef c{pixels, kDemoWidth, kDemoHeight};
    PaintBackground(c);
    // The knob number is also the parameter's index.
    for (int i = 0; i < 3; ++i)
        PaintKnob(c, i, Clamp01(values[i]));
    PaintSlider(c, Clamp01(values[dpMix]));
    // No clamp is needed here, as the value is just compared with the threshold.
    PaintSwitch(c, values[dpBypass] >= 0.5f);
    PaintDisplay(c, Clamp01(values[dpGain]));
}

int DrawDemoText(uint32_t* pixels, int width, int height, int x, int y, const std::string& text, uint32_t color,
                 int scale)
{
    const TCanvasRef c{pixels, width, height};
    int pen = x;
    for (char ch : text) {
        if (const char* rows = GlyphRows(ch)) {
            for (int gy = 0; gy < 7; ++gy)
                for (int gx = 0; gx < 5; ++gx)
                    if (rows[gy * 5 + gx] == '#')
                        c.Fill(TRect{pen + gx * scale, y + gy * scale, pen + (gx + 1) * scale, y + (gy + 1) * scale},
                               color);
        }
        // Also done for characters without a glyph, so they keep their width: 5 cells and a gap of
        // one.
        pen += 6 * scale;
    }
    // Includes the gap after the last character, which the callers that centre a text leave out of
    // their own width.
    return pen - x;
}

} // namespace vl::demo
