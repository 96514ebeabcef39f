/*
 * Decides which parameters can be swept together, and checks afterwards that sharing a sweep did
 * no harm. ProbeFootprint measures where a parameter changes the editor by writing a few values,
 * and GroupParameters uses those boxes and the animation mask to build the groups. GroupMemberFits
 * and ChangesOutside then test a found region, or the marked changes, against the boxes expected
 * of the members.
 */
#include "Grouping.h"

#include <algorithm>
#include <cstdint>

#include "Sweep.h"

namespace vl {

const std::vector<float>& ProbeValues()
{
    static const std::vector<float> values = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, SweepValues().back()};
    return values;
}

TRect ProbeFootprint(TSweepStep& settled, int32_t index, float start)
{
    settled.BeginSweep(TSweepPhase::spStrip, index);
    TBitmap before, picture, changes;
    int32_t step = 0;
    settled.Step(index, step++, start, &before);
    // Starts inverted, with Left and Top at the far edges and Right and Bottom at 0, so the first
    // difference replaces all four sides. If no probe changes anything, it stays inverted and the
    // final test returns an empty box.
    TRect box{before.Width(), before.Height(), 0, 0};
    for (const float v : ProbeValues()) {
        settled.Step(index, step++, v, &picture);
        // Each probe is compared with the picture at `start`, not with the probe before it, so the
        // box holds everything that differs from the starting state. `changes` keeps old marks,
        // but only the returned box is used.
        const TRect d = MarkDifferences(picture, before, changes);
        if (d.Width() > 0 && d.Height() > 0)
            box = TRect{std::min(box.Left, d.Left), std::min(box.Top, d.Top), std::max(box.Right, d.Right),
                        std::max(box.Bottom, d.Bottom)};
    }
    // Puts the parameter back to `start`, so the next probe does not begin from this one's last
    // value.
    settled.Step(index, step, start, &picture);
    settled.Pump();
    return box.Right > box.Left && box.Bottom > box.Top ? box : TRect{};
}

TRect GrownBox(const TRect& box, int32_t margin, int32_t width, int32_t height)
{
    // An empty box stays empty; growing it would invent an area for a parameter that changed
    // nothing.
    if (box.Width() <= 0 || box.Height() <= 0)
        return TRect{};
    return TRect{std::max(box.Left - margin, 0), std::max(box.Top - margin, 0), std::min(box.Right + margin, width),
                 std::min(box.Bottom + margin, height)};
}

bool RectsMeet(const TRect& a, const TRect& b)
{
    return a.Width() > 0 && a.Height() > 0 && b.Width() > 0 && b.Height() > 0 && a.Left < b.Right && b.Left < a.Right &&
           a.Top < b.Bottom && b.Top < a.Bottom;
}

std::vector<std::vector<int32_t>> GroupParameters(const std::vector<TFootprint>& footprints, const TAnimationMask& mask,
                                                  int32_t width, int32_t height, const TGroupingOptions& options)
{
    std::vector<TFootprint> sorted = footprints;
    std::sort(sorted.begin(), sorted.end(), [](const TFootprint& a, const TFootprint& b) { return a.Index < b.Index; });
    // Independent means that the grown box meets neither a masked area nor another parameter's
    // box. Entries with the same index are not compared with each other.
    const auto independent = [&](const TFootprint& f) {
        if (f.Box.Width() <= 0 || f.Box.Height() <= 0)
            return false;
        const TRect grown = GrownBox(f.Box, options.Margin, width, height);
        for (const TRect& m : mask.Areas())
            if (RectsMeet(grown, m))
                return false;
        for (const TFootprint& o : sorted)
            if (o.Index != f.Index && RectsMeet(grown, o.Box))
                return false;
        return true;
    };
    std::vector<std::vector<int32_t>> groups;
    // The groups still taking members: of independent parameters, and of
    // parameters whose probe changed nothing.
    size_t open[2] = {SIZE_MAX, SIZE_MAX};
    const size_t most = static_cast<size_t>(std::max(options.MaxMembers, 1));
    for (const TFootprint& f : sorted) {
        const bool empty = f.Box.Width() <= 0 || f.Box.Height() <= 0;
        // A dependent parameter gets a group of its own without closing the open one. If 1 and 3
        // are independent and 2 is not, the groups are {1, 3} and {2}, given room for two members.
        if (!empty && !independent(f)) {
            groups.push_back({f.Index});
            continue;
        }
        size_t& at = open[empty ? 1 : 0];
        if (at == SIZE_MAX || groups[at].size() >= most) {
            at = groups.size();
            groups.push_back({f.Index});
        } else {
            groups[at].push_back(f.Index);
        }
    }
    return groups;
}

bool GroupMemberFits(const TRect& region, const TRect& frame, const TRect& grown, const std::vector<TRect>& others,
                     int32_t width, int32_t height)
{
    if (region.Width() > 0 && region.Height() > 0) {
        // Touching an edge of the grown box that is not the editor's: the
        // control may go on beyond it.
        if (region.Left < grown.Left || region.Top < grown.Top || region.Right > grown.Right ||
            region.Bottom > grown.Bottom)
            return false;
        // A region ending exactly on the grown box is refused unless that side is also the
        // editor's edge. With a grown box of 10..40, a region starting at 10 fails; with one of
        // 0..40, a region starting at 0 passes, since nothing can lie beyond it.
        if ((region.Left == grown.Left && grown.Left > 0) || (region.Top == grown.Top && grown.Top > 0) ||
            (region.Right == grown.Right && grown.Right < width) ||
            (region.Bottom == grown.Bottom && grown.Bottom < height))
            return false;
    }
    // Checked for an empty region too: the frame must stay clear of the other boxes either way.
    for (const TRect& o : others)
        if (RectsMeet(frame, o))
            return false;
    return true;
}

// Stops at the first mark that no area holds; with no areas given, a single mark is enough.
bool ChangesOutside(const TBitmap& changes, const std::vector<TRect>& areas)
{
    for (int32_t y = 0; y < changes.Height(); ++y) {
        const uint32_t* row = changes.ScanLine(y);
        for (int32_t x = 0; x < changes.Width(); ++x) {
            if (row[x] == 0)
                continue;
            const bool inside = std::any_of(areas.begin(), areas.end(), [&](const TRect& r) {
                return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
            });
            if (!inside)
                return true;
        }
    }
    return false;
}

} // namespace vl
