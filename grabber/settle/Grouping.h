// Sweeping several parameters in the same steps (the batch grab's way):
// their controls must not interact.
//
// A short settled probe of each parameter (a few values and back to the
// value it had) gives its footprint: the box of the pixels it changes. A
// parameter whose footprint, grown by a margin, meets no other parameter's
// footprint and no self-changing area is independent; independent
// parameters are swept together in groups, each step writing every
// member's value. A parameter near another's footprint (they interact, or
// share a value display or a graph) is swept alone. Parameters whose probe
// changed nothing (a control on a page not shown, or none at all) are
// swept together in groups of their own: a sweep of them that changes
// any pixel sends them all to be grabbed alone.
//
// A grouped sweep gives one record; each member's record is that record
// with every pixel outside the member's grown footprint kept at the first
// picture (TSweepRecord::Restrict), so its knob search sees only its own
// control. Afterwards each member is checked (GroupMemberFits): a member
// whose changes reach the edge of its grown footprint, or whose frame
// would take in another parameter's footprint, and every member of a group
// whose sweep changed pixels outside all of their footprints, is grabbed
// alone instead.
//
// Pure functions except ProbeFootprint, which drives the step it is given
// (the user-interface thread).
#pragma once

#include <cstdint>
#include <vector>

#include "AnimationMask.h"
#include "KnobGrab.h"

namespace vl {

struct TFootprint {
    int32_t Index = 0;
    TRect Box; // picture coordinates; empty (Width() <= 0) when nothing changed
    bool operator==(const TFootprint&) const = default;
};

struct TGroupingOptions {
    // Pixels added around each footprint: at least the self-changing
    // areas' margin (a control's edge drawn a little wider at values the
    // probe did not write).
    int32_t Margin = 6;
    int32_t MaxMembers = 16;
};

// The values a probe writes, in order, before the parameter's own value
// is written back.
const std::vector<float>& ProbeValues();

// Writes parameter `index` its value `start` (settled: the picture before),
// then each ProbeValues() value, then `start` again, all through `settled`
// (a settled step: the picture after each write is the one that stays);
// returns the box of every pixel that differed from the picture before.
TRect ProbeFootprint(TSweepStep& settled, int32_t index, float start);

// `box` grown by `margin` on every side, clipped to width x height; an
// empty box stays empty.
TRect GrownBox(const TRect& box, int32_t margin, int32_t width, int32_t height);

// True when the two rectangles share a pixel.
bool RectsMeet(const TRect& a, const TRect& b);

// The groups to sweep, in ascending order of their first member: each
// independent parameter (see above) in a group of at most MaxMembers, in
// index order; so too, in groups of their own, the parameters without a
// footprint; every other parameter alone. `mask` is the self-changing
// areas known; `width` x `height` the editor.
std::vector<std::vector<int32_t>> GroupParameters(const std::vector<TFootprint>& footprints, const TAnimationMask& mask,
                                                  int32_t width, int32_t height,
                                                  const TGroupingOptions& options = TGroupingOptions());

// The check after a grouped sweep for one member: `region` (found in its
// restricted record; empty when none) lies strictly inside `grown` (its
// footprint grown, within the editor: an edge of the editor may be
// touched) and `frame` (the rectangle its strip cuts) meets no box of
// `others` (the other parameters' footprints).
bool GroupMemberFits(const TRect& region, const TRect& frame, const TRect& grown, const std::vector<TRect>& others,
                     int32_t width, int32_t height);

// True when `changes` (a word not zero = changed) marks a pixel outside
// every rectangle of `areas`.
bool ChangesOutside(const TBitmap& changes, const std::vector<TRect>& areas);

} // namespace vl
