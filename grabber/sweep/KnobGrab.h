// Locating a parameter's control in the editor's picture and cutting its
// film strip: the knob search and the strip grab of "Grab Knobs...".
//
// Both sweep one parameter from 0 through the 1000 sweep values (Sweep.h).
// Everything a sweep does per value - write the value, let the plug-in and
// its editor catch up, take the picture - goes through one TSweepStep, so
// how a step settles (or whether it runs elsewhere) can change without
// touching the searches. The main window gives them a step that drives the
// plug-in in slot 0; tests give them steps that draw known pictures.
//
// Threads: the user-interface thread, like the step they are given; the
// searches call the step strictly in sweep order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Exceptions.h"
#include "Geometry.h"

namespace vl {

// Which sweep a step belongs to, for progress display.
enum class TSweepPhase { spLocate, spStrip };

// Raised by a step when the grab is to end early (the window is closing):
// the sweeps free what they hold, no file is written for the parameter in
// hand, and the grab command ends without a message.
class EGrabAborted : public Exception {
public:
    EGrabAborted() : Exception("Grab aborted") {}
};

class TSweepStep {
public:
    virtual ~TSweepStep() = default;

    // The editor's rectangle (left, top, right, bottom) as the plug-in
    // reports it now; the sweeps size their bitmaps from it.
    virtual TRect EditorBounds() = 0;

    // Tells which sweep and which parameter the following steps belong to.
    virtual void BeginSweep(TSweepPhase phase, int32_t index)
    {
        (void)phase;
        (void)index;
    }

    // One value of the sweep: write `value` to parameter `index`, idle the
    // editor and then the plug-in, run one pass of the message loop, and
    // capture the editor's picture into `capture` (resized to the editor).
    // `step` is 0 for the value 0 and 1..1000 for the sweep values.
    virtual void Step(int32_t index, int32_t step, float value, TBitmap* capture) = 0;

    // One further pass of the message loop (after the value-0 capture, after
    // each capture of the strip sweep, after each kept frame).
    virtual void Pump() = 0;
};

// The rectangle, in picture coordinates (0, 0 = the editor rectangle's
// top-left pixel; right and bottom exclusive), of every pixel that differed
// at any sweep value from the picture at 0. When nothing changed the result
// is (width, height, 1, 1), whose width and height are not above 0; an
// editor rectangle without pixels gives (0, 0, 0, 0). `extraValues` are
// written after the sweep values, as steps 1001, 1002, ..., and count too.
TRect LocateKnob(TSweepStep& step, int32_t index, const std::vector<float>& extraValues = {});

// Sweeps the parameter again, cuts `knob` out of each picture, keeps every
// picture that differs from the frame kept before it and saves the frames as
// one PNG strip in `fileName`: one under another when the knob is wider than
// high, side by side otherwise. Nothing is written when the sweep ends by an
// exception (EGrabAborted included). Returns the number of frames written.
int32_t GrabKnobStrip(TSweepStep& step, int32_t index, const TRect& knob, const std::string& fileName);

// True when the two 32-bit pictures differ in any pixel word; rows from the
// top, words from the left, stopping at the first difference.
bool FramesDiffer(const TBitmap& a, const TBitmap& b);

// True when every pixel word of `picture` equals its first (and for an
// empty picture); `first`, when given, gets that first word.
bool OneColour(const TBitmap& picture, uint32_t* first = nullptr);

} // namespace vl
