// A settled sweep that settles only the steps that can change: the batch
// grab's record of one parameter.
//
// Settling every one of the 1001 steps costs the quiet time each, although
// a switch shows two pictures and a knob a few dozen. Here:
//  2. a coarse pass settles every Stride-th step and the last;
//  3. between two settled steps whose pictures differ the middle step is
//     settled, until every change lies between neighbouring steps (when no
//     step is left unsettled, or settling the rest costs no more than step
//     1 would, that is the sweep);
//  1. then a plain pass over every step (write, one idle, capture; no
//     waiting), and looks for a quiet time after the last, keeps a hash of
//     each picture and when it was looked at: the change detector;
//  4. every change the plain pass saw must be explained: its picture must
//     be one of the settled pictures of the steps that may have caused it
//     (the steps written within the quiet time before the look, or the step
//     itself when the editor showed every settled step's picture at the
//     first look). A picture no settled step explains - a change one step
//     wide between two equal neighbours, A B A - has the steps that may
//     have caused it settled, and 3 and 4 run again;
//  5. when some change between neighbouring settled steps was not seen by
//     the plain pass at all (an editor that paints only once writes stop),
//     the detector cannot be trusted and every step is settled; so too
//     when the sweep shows no change to prove the detector on and no
//     earlier sweep of the editor proved it.
// The plain pass is taken to show each step's picture at once (and traced
// back to that step alone) only when the settled pictures of every settled
// step, some change among them, were there at the first look.
// A step left unsettled lies between two settled steps with the same
// picture and gets that picture. For an editor that shows the same picture
// for the same value the record is the one of settling every step, so the
// strips are byte for byte the same. A change narrower than the editor's
// own repaint period (a timer) cannot be seen without settling each step;
// such an editor loses it here.
//
// Threads: the user-interface thread, as the steps it drives. Order: the
// coarse pass and the bisection, the plain pass, then further settled steps
// (ascending within each round, rounds going back over the range).
#pragma once

#include <cstdint>

#include "Settle.h"
#include "SingleSweep.h"

namespace vl {

struct TSparseOptions {
    int32_t Stride = 25; // the coarse pass settles every Stride-th step
    // Added to the settling quiet time when a look is traced back to the
    // writes that may have caused it.
    double SlackMs = 4.0;
    // A session settles every step in order once a settled step has cost
    // less than this many quick looks (the quick pass would not pay).
    double WorthRatio = 3.0;
};

// What earlier sweeps of the editor showed of the plain pass.
enum class TDetectorTrust {
    dtUnknown, // nothing yet
    dtProven,  // it saw every change some sweep's settled steps showed
    dtBlind    // it missed a change: settle every step, in order, without it
};

struct TSparseStats {
    int32_t Looks = 0;      // steps of the plain pass
    int32_t Settled = 0;    // steps settled
    bool Exact = false;     // every settled picture was there at the first look
    bool Proven = false;    // settled changes were found and the plain pass saw each
    bool Blind = false;     // the plain pass missed a change: every step was settled
    bool Unproven = false;  // nothing proved the plain pass: every step was settled
    double QuickMs = 0.0;   // time spent on the plain pass
    double SettledMs = 0.0; // time spent on settled steps
};

// Sweeps parameter `index` as described above: the plain pass through
// `plain`, the settled steps through `settled` (which writes through the
// same editor); `clock` times the looks. `record` gets every step's
// picture in sweep order (step 0 the value 0), its bounds from `settled`.
// Raises what the steps raise (EGrabAborted included).
// `trust` is what earlier sweeps of the same editor proved (dtBlind: no
// plain pass, every step settled in sweep order).
// `quickMsPerLook` (0: unknown) is what a quick look cost in earlier sweeps:
// when settling the steps the coarse pass and the bisection left costs no
// more than a quick look at every step, they are settled instead.
TSparseStats RecordSparse(TSettleSource& plain, TSettlingStep& settled, TSettleClock& clock, int32_t index,
                          TSweepRecord& record, TDetectorTrust trust = TDetectorTrust::dtUnknown,
                          const TSparseOptions& options = TSparseOptions(), double quickMsPerLook = 0.0);

// A 64-bit hash of a picture's size and pixel words.
uint64_t PictureHash(const TBitmap& picture);

} // namespace vl
