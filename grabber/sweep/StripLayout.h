// The strip cut: the window's strip grab (KnobGrab.h) is this cut with
// layout auto and every distinct frame; the batch grab may choose a layout
// and a fixed number of frames at evenly spaced sweep values. It also tells
// the value each frame shows. The file is written under a temporary name
// and renamed when complete, so a strip file is there whole or not at all.
//
// Threads: the thread of the step it is given (the user-interface thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Geometry.h"
#include "KnobGrab.h"

namespace vl {

// How the frames of a strip are laid out.
enum class TStripLayout {
    slAuto,       // one under another when the control is wider than high, else side by side
    slHorizontal, // always side by side
    slVertical    // always one under another
};

// The frames a strip keeps.
inline constexpr int32_t kMinFrames = 2;    // the first and the last sweep value
inline constexpr int32_t kMaxFrames = 1001; // every sweep value

// True when the frames go one under another.
bool StripIsVertical(TStripLayout layout, int32_t frameWidth, int32_t frameHeight);

// The sweep steps (0 = the value 0, 1..1000 the sweep values) whose pictures
// make a strip of exactly `frames` frames: evenly spaced, the first 0 and
// the last 1000, ascending. kMinFrames <= frames <= kMaxFrames.
std::vector<int32_t> FrameSteps(int32_t frames);

// The value written at sweep step `step` (0 for step 0).
float SweepValueAtStep(int32_t step);

struct TStripOptions {
    TStripLayout Layout = TStripLayout::slAuto;
    int32_t Frames = 0; // 0: every picture that differs from the last kept one
};

struct TStripResult {
    int32_t Frames = 0;
    bool Vertical = false;
    std::vector<float> Values; // the value shown by each frame, in strip order
};

// Sweeps parameter `index` once more, cuts `knob` out of each picture and
// saves the strip as `fileName` (AtomicFile.h). Raises what
// the step raises and the file errors; then no file is left.
TStripResult GrabStrip(TSweepStep& step, int32_t index, const TRect& knob, const TStripOptions& options,
                       const std::string& fileName);

} // namespace vl
