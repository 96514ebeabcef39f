// The platform layer's failure texts and list bounds, which every other unit
// relies on for its messages.
#include "Components.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AssertionCase {
    const char* message;
    const char* unit;
    int line;
    const char* expected;
};

TEST(PlatformSmoke, FormatAssertionAppendsUnitAndLine)
{
    // The third case pins two details: an empty message still leaves the space before the bracket,
    // and a large line number is printed without digit grouping.
    const AssertionCase cases[] = {
        {"Assertion fehlges", "SLV_VSTHost", 12, "Assertion fehlges (SLV_VSTHost, Zeile 12)"},
        {"Assertion fehlges", "SLV_VSTEffect", 0, "Assertion fehlges (SLV_VSTEffect, Zeile 0)"},
        {"", "U", 123456, " (U, Zeile 123456)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatAssertion(c.message, c.unit, c.line), c.expected) << c.unit << ":" << c.line;
    }
}

TEST(PlatformSmoke, AssertMacroRaisesWithCallersLineOnlyWhenFalse)
{
    EXPECT_NO_THROW(VL_ASSERT(1 + 1 == 2, "SLV_VSTHost"));
    // VL_ASSERT must stay exactly two lines below this one, since the offset of 2 is counted by
    // hand; a line added or removed in between makes the comparison fail.
    const int expectedLine = __LINE__ + 2;
    try {
        VL_ASSERT(1 + 1 == 3, "SLV_VSTHost");
        FAIL() << "VL_ASSERT did not raise";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), FormatAssertion("Assertion fehlges", "SLV_VSTHost", expectedLine));
        EXPECT_STREQ(e.what(), e.Message().c_str());
    }
}

class TNamedItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
};

TEST(PlatformSmoke, CollectionItemsOutsideBoundsRaiseListError)
{
    // The lambda is the factory that Add() relies on to make each item, so the three calls give
    // the indexes 0 to 2.
    TCollection items([](TCollection* c) { return new TNamedItem(c); });
    items.Add();
    items.Add();
    items.Add();
    ASSERT_EQ(items.Count(), 3);
    EXPECT_NE(items.Items(2), nullptr);
    EXPECT_EQ(items.Items(2)->Index(), 2);

    // With three items, 3 is the first index past the end, -1 lies below the start and 1000 is far
    // off. The message must carry the index with its sign, as in "List index out of bounds (-1)".
    for (int bad : {3, -1, 1000}) {
        try {
            items.Items(bad);
            ADD_FAILURE() << "no EListError for index " << bad;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
        }
    }
}

} // namespace
