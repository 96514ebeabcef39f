// Sweeping parameters together (Grouping.h): the rule that groups them, the
// probe that finds a footprint, the record of one member cut out of a
// grouped sweep's record, and the check after the sweep.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Grouping.h"
#include "SingleSweep.h"
#include "StripLayout.h"
#include "Sweep.h"

using namespace vl;

namespace {

constexpr int32_t kW = 200, kH = 100;

TEST(Grouping, IndependentParametersAreGroupedTheOthersSweptAlone)
{
    using TGroups = std::vector<std::vector<int32_t>>;
    struct TCase {
        const char* Name;
        std::vector<TFootprint> Footprints;
        std::vector<TRect> Mask;
        int32_t MaxMembers;
        TGroups Groups;
    };
    const TRect a = Rect(10, 10, 30, 30), b = Rect(40, 10, 60, 30), c = Rect(70, 10, 90, 30);
    const std::vector<TCase> cases = {
        {"apart: one group, in index order", {{5, c}, {2, a}, {3, b}}, {}, 16, {{2, 3, 5}}},
        // 6 free pixels between two footprints are the margin; 5 are not.
        {"within the margin of another", {{0, a}, {1, Rect(35, 10, 50, 30)}, {2, c}}, {}, 16, {{0}, {1}, {2}}},
        {"just beyond the margin", {{0, a}, {1, Rect(36, 10, 50, 30)}}, {}, 16, {{0, 1}}},
        // Two knobs that both change one value display: their footprints
        // take it in, and meet.
        {"a shared display",
         {{0, Rect(10, 10, 120, 90)},
          {1, Rect(40, 50, 120, 90)},
          {2, Rect(150, 10, 170, 30)},
          {3, Rect(150, 60, 170, 80)}},
         {},
         16,
         {{0}, {1}, {2, 3}}},
        // A switch that greys another control: its footprint holds that one.
        {"one changes the other's look",
         {{0, a}, {1, Rect(10, 10, 90, 30)}, {2, Rect(10, 60, 30, 80)}},
         {},
         16,
         {{0}, {1}, {2}}},
        // Those swept together with nothing to show for it, apart from the others.
        {"nothing changed in the probe",
         {{0, a}, {1, TRect{}}, {2, c}, {3, TRect{}}, {4, TRect{}}},
         {},
         2,
         {{0, 2}, {1, 3}, {4}}},
        {"near a self-changing area", {{0, a}, {1, b}, {2, c}}, {Rect(62, 0, 66, 5)}, 16, {{0}, {1}, {2}}},
        {"at most MaxMembers a group",
         {{0, a}, {1, b}, {2, c}, {3, Rect(10, 60, 30, 80)}, {4, Rect(40, 60, 60, 80)}},
         {},
         2,
         {{0, 1}, {2, 3}, {4}}},
        // Clipped at the editor's edge, a footprint there still groups.
        {"at the editor's edges", {{0, Rect(0, 0, 10, 10)}, {1, Rect(190, 90, 200, 100)}}, {}, 16, {{0, 1}}},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        TAnimationMask mask(kW, kH);
        for (const TRect& r : t.Mask)
            mask.Add(r);
        TGroupingOptions options;
        options.MaxMembers = t.MaxMembers;
        EXPECT_EQ(GroupParameters(t.Footprints, mask, kW, kH, options), t.Groups);
    }
}

TEST(Grouping, AMemberFitsOnlyWellInsideItsFootprint)
{
    const TRect grown = Rect(20, 20, 60, 60);
    const std::vector<TRect> others = {Rect(70, 20, 90, 40)};
    struct TCase {
        const char* Name;
        TRect Region, Frame, Grown;
        bool Fits;
    };
    const TCase cases[] = {
        {"inside", Rect(26, 26, 54, 54), Rect(26, 26, 54, 54), grown, true},
        {"no region", TRect{}, TRect{}, grown, true},
        {"reaches the right edge of its box", Rect(26, 26, 60, 54), Rect(26, 26, 60, 54), grown, false},
        {"reaches the top edge", Rect(26, 20, 54, 54), Rect(26, 20, 54, 54), grown, false},
        {"its frame takes in another footprint", Rect(26, 26, 54, 54), Rect(26, 26, 75, 54), grown, false},
        // The editor's own edge is no sign of a control going on.
        {"at the editor's edge", Rect(0, 0, 30, 30), Rect(0, 0, 30, 30), Rect(0, 0, 40, 40), true},
        {"at the editor's far edge", Rect(180, 80, 200, 100), Rect(180, 80, 200, 100), Rect(170, 70, 200, 100), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(GroupMemberFits(c.Region, c.Frame, c.Grown, others, kW, kH), c.Fits);
    }
}

TEST(Grouping, ChangesOutsideTheFootprintsAreFound)
{
    TBitmap changes;
    changes.SetSize(kW, kH);
    for (int32_t y = 0; y < kH; ++y)
        std::fill_n(changes.ScanLine(y), kW, 0u);
    const std::vector<TRect> areas = {Rect(10, 10, 30, 30), Rect(50, 10, 70, 30)};
    EXPECT_FALSE(ChangesOutside(changes, areas));
    changes.ScanLine(29)[29] = 1; // last pixel of the first area
    changes.ScanLine(10)[50] = 1;
    EXPECT_FALSE(ChangesOutside(changes, areas));
    changes.ScanLine(10)[30] = 1; // just right of it
    EXPECT_TRUE(ChangesOutside(changes, areas));
}

// An editor of two controls painted at once: parameter 0 a block whose
// colour follows int(v * 8), parameter 1 a block lit from 0.5 on; every
// write and capture is logged.
class TTwoControls : public TSweepStep {
public:
    TRect EditorBounds() override { return {0, 0, kW, kH}; }
    void Step(int32_t index, int32_t, float value, TBitmap* capture) override
    {
        Values[index] = value;
        Writes.emplace_back(index, value);
        Paint(*capture);
    }
    void Pump() override {}
    void Paint(TBitmap& picture)
    {
        picture.SetSize(kW, kH);
        for (int32_t y = 0; y < kH; ++y)
            std::fill_n(picture.ScanLine(y), kW, 0x101010u);
        Fill(picture, Rect(10, 10, 30, 40), 0x200000u + static_cast<uint32_t>(Values[0] * 8.0f));
        if (Values[1] >= 0.5f)
            Fill(picture, Rect(100, 50, 140, 60), 0x00FF00u);
    }
    static void Fill(TBitmap& p, const TRect& r, uint32_t colour)
    {
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            std::fill(p.ScanLine(y) + r.Left, p.ScanLine(y) + r.Right, colour);
    }
    std::map<int32_t, float> Values{{0, 0.4f}, {1, 0.0f}};
    std::vector<std::pair<int32_t, float>> Writes;
};

TEST(Grouping, AProbeFindsWhatTheParameterChangesAndLeavesItsValue)
{
    TTwoControls editor;
    EXPECT_EQ(ProbeFootprint(editor, 0, 0.4f), Rect(10, 10, 30, 40));
    ASSERT_FALSE(editor.Writes.empty());
    EXPECT_EQ(editor.Writes.front(), std::make_pair(0, 0.4f)); // the picture before
    EXPECT_EQ(editor.Writes.back(), std::make_pair(0, 0.4f));  // and its value again
    EXPECT_EQ(editor.Values[0], 0.4f);
    for (const auto& [index, value] : editor.Writes)
        EXPECT_EQ(index, 0); // no other parameter is written
    // A switch from 0.5: seen at 2/3 and at the last value.
    EXPECT_EQ(ProbeFootprint(editor, 1, 0.0f), Rect(100, 50, 140, 60));
    editor.Values[1] = 0.0f;
    // A parameter that changes nothing has no footprint.
    EXPECT_EQ(ProbeFootprint(editor, 2, 0.0f), TRect{});
}

TEST(Grouping, AMembersRecordShowsOnlyItsOwnPixelsChange)
{
    // A grouped sweep of both controls; parameter 0's record restricted to
    // its box must show its own looks and, everywhere else, the first
    // picture, whatever parameter 1 does.
    TTwoControls editor;
    editor.Values[0] = 0.0f;
    TSweepRecord group;
    TBitmap picture;
    for (int32_t k = 0; k <= kSweepSteps; ++k) {
        const float v = SweepValueAtStep(k);
        editor.Values[1] = v;
        editor.Step(0, k, v, &picture);
        group.Add(k, picture);
    }
    const TRect box = Rect(4, 4, 36, 46);
    TSweepRecord own;
    ASSERT_TRUE(group.Restrict(box, own));
    ASSERT_EQ(own.Steps(), group.Steps());
    TBitmap first, whole, mine;
    group.Rebuild(0, first);
    for (const int32_t k : {0, 1, 124, 125, 499, 500, 501, 999, 1000}) {
        SCOPED_TRACE(k);
        group.Rebuild(k, whole);
        own.Rebuild(k, mine);
        ASSERT_EQ(mine.Width(), kW);
        ASSERT_EQ(mine.Height(), kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const bool inside = x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
                ASSERT_EQ(mine.ScanLine(y)[x], (inside ? whole : first).ScanLine(y)[x]) << x << ", " << y;
            }
    }
    // Its changes are its own eight looks, at the steps they begin; the
    // switch's change at 0.5 is not one of them.
    std::vector<int32_t> expected;
    for (int32_t k = 1; k <= kSweepSteps; ++k)
        if (static_cast<int>(SweepValueAtStep(k) * 8.0f) != static_cast<int>(SweepValueAtStep(k - 1) * 8.0f))
            expected.push_back(k);
    EXPECT_EQ(expected.size(), 7u);
    EXPECT_EQ(own.ChangeSteps(), expected);
    EXPECT_LT(own.HeldBytes(), group.HeldBytes());

    // A picture of another size cannot be split.
    TSweepRecord resized;
    resized.Add(0, first);
    picture.SetSize(kW / 2, kH);
    resized.Add(1, picture);
    EXPECT_FALSE(resized.Restrict(box, own));
    EXPECT_EQ(own.Steps(), 0);
}

} // namespace
