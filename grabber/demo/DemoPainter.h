// The picture of the bundled demo plug-in's editor, as pure pixel code.
//
// Six parameters, each shown by its own control: three rotary knobs
// (Cutoff, Resonance, Drive) drawn anti-aliased with a value arc and an
// indicator, a vertical slider (Mix), a two-state switch (Bypass, on from
// 0.5) and a numeric display (Gain, -24 to +24 dB). Each control stays
// inside its own rectangle (DemoControlRect), so a grab finds one region per
// parameter. Painting is deterministic: the same values give the same pixels.
//
// Pixels are 32-bit words 0x00RRGGBB (blue in the low byte), rows top down,
// kDemoWidth words per row. Any thread; no state between calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Geometry.h"

namespace vl::demo {

inline constexpr int kDemoWidth = 400;
inline constexpr int kDemoHeight = 180;
inline constexpr int kDemoParamCount = 6;

enum TDemoParam : int {
    dpCutoff = 0,
    dpResonance = 1,
    dpDrive = 2,
    dpMix = 3,
    dpBypass = 4,
    dpGain = 5,
};

using TDemoValues = std::array<float, kDemoParamCount>;

// The parameter's name ("Cutoff", ...), its value as text and its unit, as
// the plug-in reports them to the host.
std::string DemoParamName(int index);
std::string DemoParamDisplay(int index, float value);
std::string DemoParamLabel(int index);

// The rectangle (right and bottom exclusive) that holds everything drawn for
// parameter `index`; pixels outside it never depend on that parameter.
TRect DemoControlRect(int index);

// Paints the whole editor into `pixels` (kDemoWidth * kDemoHeight words).
// Values are clamped to 0..1.
void PaintDemoEditor(uint32_t* pixels, const TDemoValues& values);

// Draws `text` with the built-in 5 x 7 font, each font pixel a
// scale x scale block, clipped to the buffer. Characters without a glyph
// draw as blanks. Returns the advance in pixels (6 * scale per character).
int DrawDemoText(uint32_t* pixels, int width, int height, int x, int y, const std::string& text, uint32_t color,
                 int scale);

} // namespace vl::demo
