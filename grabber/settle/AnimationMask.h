// Self-changing pixels: areas of an editor that change with no parameter
// change (an animation, a meter, a spectrum, a graph on a timer).
//
// Before the sweeps the editor is watched for a while with nothing written:
// every pixel that differs from the first picture is self-changing. Each
// connected group of them, grown by a small margin, is masked by its
// bounding rectangle, since an animation seldom shows every pixel it will
// ever touch within the watch. A masked source then replaces the masked
// pixels of every picture with those of the first picture, so the knob
// search, the frame comparison and the settling never see them change: an
// animated area becomes no region, does not make every frame distinct and
// does not keep a step from settling.
//
// Threads: the user-interface thread only. Order: watch once after the
// editor is open, then wrap the source for the calibration and the sweeps.
#pragma once

#include <cstdint>
#include <vector>

#include "Settle.h"

namespace vl {

struct TAnimationWatchOptions {
    double OpenQuietMs = 200.0; // the editor must first be quiet this long after opening
    double OpenCapMs = 2000.0;  // ... or this long has passed (it never settles)
    double WatchMs = 1000.0;    // then watched this long
    double PollMs = 5.0;
    // Pixels added around each changing group: an animation's fringe (the
    // anti-aliased edge of a spectrum, a glow) changes seldom and a few
    // pixels out, so a watch of a second seldom sees all of it.
    int32_t Margin = 6;
};

// The masked part of an editor picture: rectangles in picture coordinates
// (right and bottom exclusive), possibly overlapping.
class TAnimationMask {
public:
    TAnimationMask() = default;
    TAnimationMask(int32_t width, int32_t height) : FWidth(width), FHeight(height) {}

    bool Empty() const { return FAreas.empty(); }
    const std::vector<TRect>& Areas() const { return FAreas; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void Add(const TRect& r) { FAreas.push_back(r); }
    // Adds the areas of `other` that are not inside one area already and
    // returns how many (0: the mask is as it was). Areas found at different
    // times may overlap; they are not joined into their bounding rectangle,
    // which could cover a control between them.
    int32_t Merge(const TAnimationMask& other);
    bool Contains(int32_t x, int32_t y) const;
    // True when every pixel of `r` is masked.
    bool Covers(const TRect& r) const;

    // From a picture of changed pixels (a word not zero = changed): each
    // 8-connected group, grown by `margin` pixels and clipped to the
    // picture, gives its bounding rectangle; groups whose rectangles touch
    // after growing are merged.
    static TAnimationMask FromChanges(const TBitmap& changes, int32_t margin);

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<TRect> FAreas;
};

// Marks in `map` every pixel where `a` and `b` differ (the word is not
// zero); `map` grows to hold the larger picture and keeps its marks.
// Returns the bounding box of those pixels (empty when none differ).
TRect MarkDifferences(const TBitmap& a, const TBitmap& b, TBitmap& map);

// Self-changing areas found by writing a value again. Of the pixels marked
// in `changes` (changed while values were written) or in `unrepeatable`
// (different when the same value was written again and left quiet), each
// 8-connected group that holds an unrepeatable pixel is not a picture of
// the value: an animation that went on meanwhile, or a display that renders
// differently every time. So is a group that touches an area of `known`
// (an animation that went on past where it had been seen). Returns those
// groups' mask, grown and merged as FromChanges does; empty when every
// change came back.
TAnimationMask UnrepeatableAreas(const TBitmap& changes, const TBitmap& unrepeatable, int32_t margin,
                                 const TAnimationMask& known = TAnimationMask());

// A strip as it was cut: its region and the mask in force then.
struct TCutStrip {
    int32_t Index = 0;
    TRect Region;
    TAnimationMask Mask;
};

// The strips whose region meets some area of `final` that the mask they
// were cut with did not cover there: cut with `final` they could differ
// (ascending indices, each once).
std::vector<int32_t> StripsToCutAgain(const std::vector<TCutStrip>& strips, const TAnimationMask& final);

struct TAnimationWatch {
    TAnimationMask Mask;
    TBitmap Still;           // the picture the masked pixels are frozen to
    bool OpenSettled = true; // false: the editor never became quiet after opening
    int32_t Looks = 0;
    bool Reported = false; // the editor's drawing was reported during the watch
    // With reports: something was drawn while nothing was written (even a
    // redraw of the same picture), once the first paint was still.
    bool Drawn = false;
};

// Waits for the freshly opened editor's first paint (its picture changes,
// or it holds more than one colour at the first look) and then until it has
// been still for OpenQuietMs, both within OpenCapMs; `picture` ends with
// the last look. Settled is false when the cap ended the wait.
TSettleOutcome WaitForFirstPaint(TSettleSource& source, const TAnimationWatchOptions& options, TBitmap& picture,
                                 TSettleClock& clock = SteadyClock());

// Waits for the freshly opened editor's first paint and stillness
// (WaitForFirstPaint), takes its picture and watches it for WatchMs with
// no value written; with drawing reports it also notes whether anything
// was drawn meanwhile.
void WatchAnimation(TSettleSource& source, const TAnimationWatchOptions& options, TAnimationWatch& result,
                    TSettleClock& clock = SteadyClock());

// Copies the masked areas of `still` into `picture` (clipped to both).
void FreezeMasked(const TAnimationMask& mask, const TBitmap& still, TBitmap& picture);

// A source whose pictures have the masked areas frozen, and whose drawing
// reports leave out drawing inside them; everything else is the wrapped
// source's. The mask and the still picture must outlive it.
class TMaskedSource : public TSettleSource {
public:
    TMaskedSource(TSettleSource& inner, const TAnimationMask& mask, const TBitmap& still)
        : FInner(inner), FMask(mask), FStill(still), FDamage(*this)
    {}

    TRect EditorBounds() override { return FInner.EditorBounds(); }
    void BeginSweep(TSweepPhase phase, int32_t index) override { FInner.BeginSweep(phase, index); }
    void Step(int32_t index, int32_t step, float value, TBitmap* capture) override;
    void Pump() override { FInner.Pump(); }
    void Refresh(TBitmap* capture) override;
    float ParameterValue(int32_t index) override { return FInner.ParameterValue(index); }
    TDamageSignal* Damage() override { return FInner.Damage() != nullptr ? &FDamage : nullptr; }
    void Idle() override { FInner.Idle(); }
    void CaptureArea(TBitmap* capture, const TRect& area) override;
    void Write(int32_t index, int32_t step, float value, TBitmap* capture) override
    {
        FInner.Write(index, step, value, capture);
    }

private:
    class TMaskedDamage : public TDamageSignal {
    public:
        explicit TMaskedDamage(TMaskedSource& owner) : FOwner(owner) {}
        bool Take(std::vector<TRect>& areas) override;
        void Wait(double ms) override { FOwner.FInner.Damage()->Wait(ms); }

    private:
        TMaskedSource& FOwner;
        std::vector<TRect> FAll;
    };

    TSettleSource& FInner;
    const TAnimationMask& FMask;
    const TBitmap& FStill;
    TMaskedDamage FDamage;
};

} // namespace vl
