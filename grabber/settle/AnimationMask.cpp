/*
 * Finds the pixels of an editor picture that change by themselves and keeps them out of later
 * pictures. Differences between pictures are collected as marks in a bitmap, ForEachGroup joins
 * the marks into connected groups, and FromChanges turns the groups into grown, merged rectangles.
 * WatchAnimation gathers marks from an idle editor, UnrepeatableAreas from values written again.
 * The resulting mask, together with the still picture, drives FreezeMasked and the masked source,
 * and StripsToCutAgain compares a later mask with the ones used for earlier cuts.
 */
#include "AnimationMask.h"

#include <algorithm>

namespace vl {

namespace {

// The comparisons include equality, so rectangles that share just an edge or a corner count: one
// ending at Right 10 touches one starting at Left 10, although they have no pixel in common.
bool Touch(const TRect& a, const TRect& b)
{
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

TRect Union(const TRect& a, const TRect& b)
{
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}

} // namespace

bool TAnimationMask::Contains(int32_t x, int32_t y) const
{
    for (const TRect& r : FAreas)
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
            return true;
    return false;
}

namespace {

// Calls `group(pixels, box)` for each 8-connected group of marked pixels
// (index y * width + x), walked with an explicit stack.
template <class F>
void ForEachGroup(const TBitmap& map, F&& group)
{
    const int32_t w = map.Width();
    const int32_t h = map.Height();
    std::vector<uint8_t> seen(static_cast<size_t>(w) * static_cast<size_t>(std::max(h, 0)), 0);
    std::vector<int32_t> stack;
    std::vector<int32_t> pixels;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = map.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>(y) * w + x;
            if (row[x] == 0 || seen[at])
                continue;
            TRect box{x, y, x + 1, y + 1};
            // A pixel is marked as seen when it is pushed, not when it is popped. Otherwise
            // several neighbours could push it before its turn, and it would appear more than once
            // in `pixels`.
            seen[at] = 1;
            stack.assign(1, static_cast<int32_t>(at));
            pixels.clear();
            while (!stack.empty()) {
                const int32_t p = stack.back();
                stack.pop_back();
                pixels.push_back(p);
                const int32_t px = p % w;
                const int32_t py = p / w;
                box = Union(box, TRect{px, py, px + 1, py + 1});
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const int32_t nx = px + dx;
                        const int32_t ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        const size_t n = static_cast<size_t>(ny) * w + nx;
                        if (seen[n] || map.ScanLine(ny)[nx] == 0)
                            continue;
                        seen[n] = 1;
                        stack.push_back(static_cast<int32_t>(n));
                    }
            }
            group(pixels, box);
        }
    }
}

} // namespace

// Tests pixel by pixel because several areas may cover `r` jointly while none of them holds it
// alone. An empty `r` counts as covered.
bool TAnimationMask::Covers(const TRect& r) const
{
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x)
            if (!Contains(x, y))
                return false;
    return true;
}

namespace {

// Merges rectangles that overlap or touch until none do; sorted by top, then left.
void MergeTouching(std::vector<TRect>& areas)
{
    // Each merge restarts the search, since the larger rectangle may now touch one that was passed
    // over. With spans 0..10, 20..30 and 10..20 on the same rows, the first pass joins the first
    // and third into 0..20, and the next pass joins that with 20..30. Every merge removes one
    // rectangle, so the loop ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < areas.size() && !merged; ++i)
            for (size_t j = i + 1; j < areas.size(); ++j)
                if (Touch(areas[i], areas[j])) {
                    areas[i] = Union(areas[i], areas[j]);
                    areas.erase(areas.begin() + static_cast<ptrdiff_t>(j));
                    merged = true;
                    break;
                }
    }
    std::sort(areas.begin(), areas.end(),
              [](const TRect& a, const TRect& b) { return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left; });
}

} // namespace

TAnimationMask TAnimationMask::FromChanges(const TBitmap& changes, int32_t margin)
{
    const int32_t w = changes.Width();
    const int32_t h = changes.Height();
    TAnimationMask mask(w, h);
    ForEachGroup(changes, [&](const std::vector<int32_t>&, const TRect& box) {
        // Growing is clipped at the picture's edges: a group at columns 2..5 with margin 6 in a
        // picture 100 wide gives 0..11.
        mask.FAreas.push_back(TRect{std::max(0, box.Left - margin), std::max(0, box.Top - margin),
                                    std::min(w, box.Right + margin), std::min(h, box.Bottom + margin)});
    });
    MergeTouching(mask.FAreas);
    return mask;
}

// An area is skipped only if a single rectangle holds it, including one added earlier in this
// loop. An area covered jointly by two rectangles is still added and counted, and smaller areas
// inside a new one stay in the list.
int32_t TAnimationMask::Merge(const TAnimationMask& other)
{
    FWidth = std::max(FWidth, other.FWidth);
    FHeight = std::max(FHeight, other.FHeight);
    int32_t added = 0;
    for (const TRect& r : other.FAreas)
        if (std::none_of(FAreas.begin(), FAreas.end(), [&](const TRect& a) {
                return a.Left <= r.Left && a.Top <= r.Top && r.Right <= a.Right && r.Bottom <= a.Bottom;
            })) {
            FAreas.push_back(r);
            ++added;
        }
    return added;
}

TRect MarkDifferences(const TBitmap& a, const TBitmap& b, TBitmap& map)
{
    TRect box{0, 0, 0, 0};
    bool any = false;
    // Taking the map's own size into the maximum means it never shrinks, so marks from earlier,
    // larger pictures stay inside it.
    map.SetSize(std::max({map.Width(), a.Width(), b.Width()}), std::max({map.Height(), a.Height(), b.Height()}));
    const int32_t w = std::max(a.Width(), b.Width());
    const int32_t h = std::max(a.Height(), b.Height());
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* m = map.ScanLine(y);
        const uint32_t* ra = y < a.Height() ? a.ScanLine(y) : nullptr;
        const uint32_t* rb = y < b.Height() ? b.ScanLine(y) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            const bool inA = ra != nullptr && x < a.Width();
            const bool inB = rb != nullptr && x < b.Width();
            // A pixel only one picture has counts as changed.
            if (inA != inB || (inA && ra[x] != rb[x])) {
                m[x] = 1;
                const TRect p{x, y, x + 1, y + 1};
                // The first differing pixel starts the box. A union with the initial 0,0,0,0 would
                // stretch it to the top left corner.
                box = any ? Union(box, p) : p;
                any = true;
            }
        }
    }
    return box;
}

TAnimationMask UnrepeatableAreas(const TBitmap& changes, const TBitmap& unrepeatable, int32_t margin,
                                 const TAnimationMask& known)
{
    // Both sets of marks go into one map before grouping, so an unrepeatable pixel also condemns
    // the merely changed pixels connected to it.
    TBitmap all;
    all.SetSize(std::max(changes.Width(), unrepeatable.Width()), std::max(changes.Height(), unrepeatable.Height()));
    const auto mark = [&](const TBitmap& from) {
        for (int32_t y = 0; y < from.Height(); ++y)
            for (int32_t x = 0; x < from.Width(); ++x)
                all.ScanLine(y)[x] |= from.ScanLine(y)[x] != 0 ? 1u : 0u;
    };
    mark(changes);
    mark(unrepeatable);
    TBitmap chosen;
    chosen.SetSize(all.Width(), all.Height());
    const int32_t w = all.Width();
    ForEachGroup(all, [&](const std::vector<int32_t>& pixels, const TRect& box) {
        // The group's box grown by one pixel is a cheap first test against the known areas. Only
        // if it meets one are the group's pixels and their eight neighbours checked, because a box
        // can meet an area that none of its pixels is next to.
        const TRect near{box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1};
        const bool touches = std::any_of(known.Areas().begin(), known.Areas().end(),
                                         [&](const TRect& a) {
                                             return a.Left < near.Right && near.Left < a.Right && a.Top < near.Bottom &&
                                                    near.Top < a.Bottom;
                                         }) &&
                             std::any_of(pixels.begin(), pixels.end(), [&](int32_t p) {
                                 const int32_t x = p % w;
                                 const int32_t y = p / w;
                                 for (int32_t dy = -1; dy <= 1; ++dy)
                                     for (int32_t dx = -1; dx <= 1; ++dx)
                                         if (known.Contains(x + dx, y + dy))
                                             return true;
                                 return false;
                             });
        const bool moved =
            touches || std::any_of(pixels.begin(), pixels.end(), [&](int32_t p) {
                const int32_t x = p % w;
                const int32_t y = p / w;
                // `all` may be larger than `unrepeatable`, so the position is checked before its
                // row is read.
                return x < unrepeatable.Width() && y < unrepeatable.Height() && unrepeatable.ScanLine(y)[x] != 0;
            });
        // The whole group is copied, not just its unrepeatable pixels, so the mask's rectangle
        // spans everything that moved with them.
        if (moved)
            for (const int32_t p : pixels)
                chosen.ScanLine(p / w)[p % w] = 1;
    });
    return TAnimationMask::FromChanges(chosen, margin);
}

TSettleOutcome WaitForFirstPaint(TSettleSource& source, const TAnimationWatchOptions& options, TBitmap& picture,
                                 TSettleClock& clock)
{
    const double start = clock.NowMs();
    source.Refresh(&picture);
    int32_t looks = 1;
    // A single colour is taken as an editor that has not painted yet, so it is polled until the
    // picture differs from this first look. An editor that really stays one colour uses up the
    // whole cap and is reported as not settled.
    if (OneColour(picture)) {
        TBitmap first;
        first.Assign(&picture);
        while (clock.NowMs() - start < options.OpenCapMs) {
            clock.WaitMs(options.PollMs);
            source.Refresh(&picture);
            ++looks;
            if (FramesDiffer(picture, first))
                break;
        }
    }
    TSettleTiming open;
    open.QuietMs = options.OpenQuietMs;
    // The wait for paint and the wait for quiet share one cap: with 2000 ms and a paint after 300
    // ms, 1700 ms remain for settling.
    open.CapMs = std::max(0.0, options.OpenCapMs - (clock.NowMs() - start));
    open.PollMs = options.PollMs;
    TSettleOutcome o;
    if (open.CapMs > 0.0)
        o = SettlePicture(source, &picture, open, clock);
    else
        o.Settled = false;
    o.Looks += looks;
    return o;
}

void WatchAnimation(TSettleSource& source, const TAnimationWatchOptions& options, TAnimationWatch& result,
                    TSettleClock& clock)
{
    TBitmap& still = result.Still;
    const TSettleOutcome o = WaitForFirstPaint(source, options, still, clock);
    result.OpenSettled = o.Settled;
    result.Looks = o.Looks;

    TBitmap changes;
    changes.SetSize(still.Width(), still.Height());
    TBitmap look;
    // The first paint's drawing is not the watch's.
    TDamageSignal* damage = source.Damage();
    std::vector<TRect> drawn;
    result.Reported = damage != nullptr;
    result.Drawn = false;
    // Takes the reports still pending from opening and drops them; left in place, they would set
    // Drawn at the first look.
    if (damage != nullptr)
        damage->Take(drawn);
    const double start = clock.NowMs();
    while (clock.NowMs() - start < options.WatchMs) {
        clock.WaitMs(options.PollMs);
        source.Refresh(&look);
        ++result.Looks;
        // Compared with the still picture, not with the previous look, and the marks add up over
        // the watch. A pixel that changes once and returns therefore stays marked.
        MarkDifferences(look, still, changes);
        drawn.clear();
        if (damage != nullptr && damage->Take(drawn))
            result.Drawn = true;
    }
    result.Mask = TAnimationMask::FromChanges(changes, options.Margin);
}

std::vector<int32_t> StripsToCutAgain(const std::vector<TCutStrip>& strips, const TAnimationMask& final)
{
    std::vector<int32_t> again;
    for (const TCutStrip& strip : strips) {
        const TRect& g = strip.Region;
        const bool stale = std::any_of(final.Areas().begin(), final.Areas().end(), [&](const TRect& a) {
            // Only the part of the area inside the strip's region matters. For columns 0..10
            // against a region of 5..20, the old mask has to cover just 5..10; what it missed
            // outside the region cannot affect the strip.
            const TRect both{std::max(a.Left, g.Left), std::max(a.Top, g.Top), std::min(a.Right, g.Right),
                             std::min(a.Bottom, g.Bottom)};
            return both.Left < both.Right && both.Top < both.Bottom && !strip.Mask.Covers(both);
        });
        if (stale)
            again.push_back(strip.Index);
    }
    std::sort(again.begin(), again.end());
    again.erase(std::unique(again.begin(), again.end()), again.end());
    return again;
}

void FreezeMasked(const TAnimationMask& mask, const TBitmap& still, TBitmap& picture)
{
    const int32_t w = std::min(still.Width(), picture.Width());
    const int32_t h = std::min(still.Height(), picture.Height());
    for (const TRect& r : mask.Areas()) {
        const int32_t x0 = std::max(0, r.Left);
        const int32_t x1 = std::min(w, r.Right);
        // An area wholly outside the shared width would give std::copy a reversed range, so it is
        // skipped.
        if (x1 <= x0)
            continue;
        for (int32_t y = std::max(0, r.Top); y < std::min(h, r.Bottom); ++y)
            std::copy(still.ScanLine(y) + x0, still.ScanLine(y) + x1, picture.ScanLine(y) + x0);
    }
}

void TMaskedSource::Step(int32_t index, int32_t step, float value, TBitmap* capture)
{
    FInner.Step(index, step, value, capture);
    // Frozen after the inner step, since its capture would overwrite the still pixels; a step
    // without a capture has nothing to freeze.
    if (capture != nullptr)
        FreezeMasked(FMask, FStill, *capture);
}

void TMaskedSource::Refresh(TBitmap* capture)
{
    FInner.Refresh(capture);
    if (capture != nullptr)
        FreezeMasked(FMask, FStill, *capture);
}

void TMaskedSource::CaptureArea(TBitmap* capture, const TRect& area)
{
    FInner.CaptureArea(capture, area);
    // The mask is applied to the whole capture at its own coordinates, not just within `area`.
    if (capture != nullptr)
        FreezeMasked(FMask, FStill, *capture);
}

// Filters the inner reports through FAll, so the caller's list gains only drawing that reaches
// outside the mask. A report that is partly masked passes unclipped. When all reports lie inside
// the mask the result is false, as if nothing had been drawn, so an animation's redraws do not
// look like a reaction to a value.
bool TMaskedSource::TMaskedDamage::Take(std::vector<TRect>& areas)
{
    FAll.clear();
    TDamageSignal* inner = FOwner.FInner.Damage();
    if (inner == nullptr || !inner->Take(FAll))
        return false;
    bool any = false;
    for (const TRect& r : FAll)
        if (!FOwner.FMask.Covers(r)) {
            areas.push_back(r);
            any = true;
        }
    return any;
}

} // namespace vl
