// The strip cut: the window's strip grab (KnobGrab.h) is this cut with
// layout auto and every distinct frame; the batch grab may choose a layout
// (also a grid), a margin, square frames and a fixed number of frames at
// the values k/(N-1). It also tells the value each frame shows. The file is written under a temporary name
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
    slVertical,   // always one under another
    slGrid        // rows of a given number of frames, left to right, top to bottom
};

// The frames a strip keeps.
inline constexpr int32_t kMinFrames = 2;    // 0 and 1
inline constexpr int32_t kMaxFrames = 1001; // as many as the sweep has values
// The long side many GPU textures, vector back-ends and browsers still load.
inline constexpr int32_t kSafeStripSide = 16384;

// True when the frames go one under another (grid: false).
bool StripIsVertical(TStripLayout layout, int32_t frameWidth, int32_t frameHeight);

// The values of a strip of exactly `frames` frames: frame k at k/(frames-1)
// rounded to a float, so the first is 0 and the last exactly 1. Empty
// outside kMinFrames..kMaxFrames.
std::vector<float> FrameValues(int32_t frames);

// The value written at sweep step `step` (0 for step 0).
float SweepValueAtStep(int32_t step);

struct TStripOptions {
    TStripLayout Layout = TStripLayout::slAuto;
    // 0: every picture that differs from the last kept one; else this many
    // frames at the values FrameValues gives.
    int32_t Frames = 0;
    int32_t Columns = 0; // grid: frames per row (at least 1)
    int32_t Pad = 0;     // editor pixels added around the region on each side
    bool Square = false; // the frame grows to a square around the region
    // > 0: a fixed frame count is lowered (not below kMinFrames) so that the
    // strip's long side stays within this many pixels.
    int32_t MaxSide = 0;
};

// The rectangle cut from each picture of a `editorWidth` x `editorHeight`
// editor for the control at `region`: the region grown by `Pad` on every
// side, then (with `Square`) its short side grown to its long side, centred
// on it; always within the editor, so a square larger than the editor's
// short side is as high (or wide) as the editor.
TRect FrameRect(const TRect& region, int32_t editorWidth, int32_t editorHeight, const TStripOptions& options);

// Where the frames of a strip go.
struct TStripShape {
    bool Vertical = false;
    int32_t Columns = 1; // frames per row
    int32_t Rows = 1;
    int32_t Width = 0; // of the whole image
    int32_t Height = 0;
};

// The shape of a strip of `frames` frames of `frameWidth` x `frameHeight`.
TStripShape StripShape(const TStripOptions& options, int32_t frames, int32_t frameWidth, int32_t frameHeight);

// The number of frames a fixed-count strip of such frames gets (0 when the
// count is not fixed): options.Frames, lowered for MaxSide.
int32_t FixedFrameCount(const TStripOptions& options, int32_t frameWidth, int32_t frameHeight);

// The value the locate sweep writes after its sweep values when the strip
// has a fixed frame count (its last frame shows exactly 1, which the sweep
// never writes); empty otherwise. Any further values are stepped after the
// sweep values, as steps kSweepSteps + 1, ...
std::vector<float> LocateExtraValues(const TStripOptions& options);

// The value a parameter is left at by a grab with these options.
float LastGrabValue(const TStripOptions& options);

struct TStripResult {
    int32_t Frames = 0;
    bool Vertical = false;
    TRect Frame;               // the rectangle cut from each picture (FrameRect)
    TStripShape Shape;         // where the frames went
    std::vector<float> Values; // the value shown by each frame, in strip order
};

// Sweeps parameter `index` once more, cuts FrameRect(`knob`) out of each
// picture and saves the strip as `fileName` (AtomicFile.h).
// With a fixed frame count it writes only the frame values (0, then the
// others ascending, as steps 0..1000 in proportion) through `step`, so
// `step` must then be a live one, not a replay. Raises what the step raises
// and the file errors; then no file is left.
TStripResult GrabStrip(TSweepStep& step, int32_t index, const TRect& knob, const TStripOptions& options,
                       const std::string& fileName);

} // namespace vl
