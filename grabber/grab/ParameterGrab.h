// One parameter's grab, the same for "Grab Knobs..." and the batch worker:
// locate the parameter's control, then cut its strip into a file.
//
// With settling on (a settle session whose SingleSweep() holds) the
// parameter is swept once: the live sweep is recorded, looked at again by
// the session (which may mask more and freeze the record) and replayed for
// the strip. Otherwise, and always with a fixed frame count (whose values
// the sweep does not hold), the cut sweeps `step` again after the search. Either way the search and the cut are LocateKnob and
// GrabStrip, so both front ends write the same bytes.
//
// Threads: the thread of the step (the user-interface thread). Order: per
// parameter, locate, `located`, cut; nothing is kept between parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Geometry.h"
#include "KnobGrab.h"
#include "StripLayout.h"

namespace vl {

class TSettleSession;

struct TParameterGrab {
    TRect Region;            // as the knob search found it; no control when empty
    TStripResult Strip;      // Frames 0: no file was written
    size_t StoredPixels = 0; // pixel words the single sweep's record held
};

// Grabs parameter `index` through `step` (the session's Sweep() when a
// session is given) into `fileName`. `located` (optional) is called with
// the region after the search, also when it is empty; it may raise to end
// the grab before the cut. Nothing is written when the region is empty or
// an exception ends the grab (EGrabAborted included); the exception passes.
TParameterGrab GrabParameter(TSweepStep& step, int32_t index, const TStripOptions& options, const std::string& fileName,
                             TSettleSession* settle, const std::function<void(const TRect&)>& located = {});

} // namespace vl
