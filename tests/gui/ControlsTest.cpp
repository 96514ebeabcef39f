// Layout, fonts and the value controls of the window layer.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace {

// Builds small trees of panels, labels, bars and boxes, changes one property at a time and
// compares the resulting bounds, positions, texts and event counts. Two relations between controls
// matter throughout: the owner decides who frees a control, while the parent decides its layout
// and font. The tests work on the portable classes alone, and where a user action is needed they
// call the entry point that a native widget would use. OnChange handlers are mostly attached after
// the setup steps, so that the counters hold only what the tested call fires.
TRect Bounds(const TControl& c)
{
    return c.BoundsRect();
}

// Owns the controls of one test (the owner frees them, last first).
struct Owner {
    TComponent root{nullptr};
};

TEST(Layout, AlignedChildrenShareTheClientAreaInOrderAndFollowResizes)
{
    Owner o;
    auto* parent = new TPanel(&o.root);
    parent->SetBounds(0, 0, 200, 100);
    // The start position (5, 5) is overwritten by the alignment. Of the size only the thickness
    // against the docked edge survives: the width for alLeft and alRight, the height for alTop and
    // alBottom.
    auto make = [&](TAlign a, int w, int h) {
        auto* c = new TPanel(&o.root);
        c->SetBounds(5, 5, w, h);
        c->SetParent(parent);
        c->SetAlign(a);
        return c;
    };
    // Made in an order unlike the alignment order: the passes decide.
    TPanel* client = make(alClient, 1, 1);
    TPanel* right = make(alRight, 40, 1);
    TPanel* left = make(alLeft, 30, 1);
    TPanel* bottom = make(alBottom, 1, 20);
    TPanel* top = make(alTop, 1, 10);

    // Top and bottom take the full width first, leaving rows 10 to 80 of the 100. Left and right
    // then share that height, leaving columns 30 to 160 of the 200 for the client panel.
    EXPECT_EQ(Bounds(*top), Rect(0, 0, 200, 10));
    EXPECT_EQ(Bounds(*bottom), Rect(0, 80, 200, 100));
    EXPECT_EQ(Bounds(*left), Rect(0, 10, 30, 80));
    EXPECT_EQ(Bounds(*right), Rect(160, 10, 200, 80));
    EXPECT_EQ(Bounds(*client), Rect(30, 10, 160, 80));

    // The thickness of the docked panels stays and only the free room grows: bottom now starts at
    // 200 - 20 = 180 and right at 300 - 40 = 260.
    parent->SetBounds(0, 0, 300, 200);
    EXPECT_EQ(Bounds(*bottom), Rect(0, 180, 300, 200));
    EXPECT_EQ(Bounds(*right), Rect(260, 10, 300, 180));
    EXPECT_EQ(Bounds(*client), Rect(30, 10, 260, 180));

    // A hidden aligned control gives its room to the others.
    top->Hide();
    EXPECT_EQ(Bounds(*client), Rect(30, 0, 260, 180));
}

TEST(Layout, ClientAlignedControlKeepsFillingItsParentWhenSizedDirectly)
{
    Owner o;
    auto* parent = new TPanel(&o.root);
    parent->SetBounds(0, 0, 142, 59);
    auto* child = new TPanel(&o.root);
    child->SetParent(parent);
    child->SetAlign(alClient);
    // The direct request loses against the alignment, so the child has to come out at its parent's
    // 142 by 59 and not at 400 by 300.
    child->SetClientSize(400, 300);
    EXPECT_EQ(Bounds(*child), Rect(0, 0, 142, 59));
    // The parent itself is not aligned, so here the request holds and the child follows it.
    parent->SetClientSize(400, 300);
    EXPECT_EQ(Bounds(*child), Rect(0, 0, 400, 300));
}

// Whatever a plug-in asks a control to be, its edges are computed without
// overflow (the sanitized build fails on a signed overflow) and stay in the
// limits.
TEST(Layout, AbsurdBoundsAreBroughtIntoTheLimits)
{
    struct Case {
        int left, top, width, height;
        TRect expected;
    };
    // Sizes are held within 0..M and positions within -O..O. A right or bottom edge may therefore
    // reach O + M, which must still fit an int.
    const int M = kMaxControlExtent;
    const int O = kMaxControlOffset;
    // Each value is limited on its own before the edges are added up. In the fourth row -5 and 7
    // are within the limits and stay, the width 30000 is cut to M, and the height -30000 becomes
    // 0, so that the bottom edge equals the top edge 7.
    for (const Case& c :
         {Case{0, 0, INT_MAX, INT_MAX, Rect(0, 0, M, M)},
          Case{INT_MAX, INT_MAX, INT_MAX, INT_MAX, Rect(O, O, O + M, O + M)},
          Case{INT_MIN, INT_MIN, INT_MIN, INT_MIN, Rect(-O, -O, -O, -O)},
          Case{-5, 7, 30000, -30000, Rect(-5, 7, -5 + M, 7)}, Case{10, 20, 300, 200, Rect(10, 20, 310, 220)}}) {
        Owner o;
        auto* panel = new TPanel(&o.root);
        panel->SetBounds(c.left, c.top, c.width, c.height);
        EXPECT_EQ(panel->BoundsRect(), c.expected) << c.left << " " << c.top << " " << c.width << " " << c.height;
        // The client size is set through the same limits.
        panel->SetClientSize(c.width, c.height);
        EXPECT_LE(panel->Width(), M);
        EXPECT_LE(panel->Height(), M);
    }
}

TEST(Layout, AnchorsKeepTheDistancesToTheEdgesTheyHold)
{
    struct Case {
        TAnchors anchors;
        TRect expected;
    };
    // The parent grows by 50 and 30. Holding only the right edge moves the child (10..60 becomes
    // 60..110), holding left and right stretches it (10..110), and holding only the bottom moves
    // it down by 30 (10..30 becomes 40..60).
    const Case cases[] = {
        {akLeft | akTop, Rect(10, 10, 60, 30)},    {akLeft | akTop | akRight, Rect(10, 10, 110, 30)},
        {akTop | akRight, Rect(60, 10, 110, 30)},  {akLeft | akTop | akRight | akBottom, Rect(10, 10, 110, 60)},
        {akLeft | akBottom, Rect(10, 40, 60, 60)},
    };
    for (const Case& c : cases) {
        Owner o;
        auto* parent = new TPanel(&o.root);
        parent->SetBounds(0, 0, 200, 100);
        auto* child = new TLabel(&o.root);
        // Labels size themselves to their text by default, which would replace the 50 by 20 set
        // below.
        child->SetAutoSize(false);
        child->SetParent(parent);
        child->SetBounds(10, 10, 50, 20);
        // The held distances are those at this moment: 200 - 60 = 140 to the right edge and 100 -
        // 30 = 70 to the bottom. The bounds must therefore be set before the parent is resized.
        child->SetAnchors(c.anchors);
        parent->SetBounds(0, 0, 250, 130);
        EXPECT_EQ(Bounds(*child), c.expected) << "anchors " << c.anchors;
    }
}

TEST(Layout, FormClientAreaExcludesTheMenuBar)
{
    // The form has no owner and is freed by the unique_ptr. The panel and the menu objects belong
    // to the form and go with it.
    auto form = std::make_unique<TForm>(nullptr);
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetAlign(alClient);
    form->SetClientSize(142, 59);
    EXPECT_EQ(form->Height(), 59);
    EXPECT_EQ(Bounds(*panel), Rect(0, 0, 142, 59));

    auto* menu = new TMainMenu(form.get());
    auto* file = new TMenuItem(form.get());
    file->SetCaption("&File");
    menu->Items()->Add(file);
    form->SetMenu(menu);
    // Setting a menu keeps the client area and lets the outer height grow, so that aligned
    // children do not move.
    EXPECT_EQ(form->ClientWidth(), 142);
    EXPECT_EQ(form->ClientHeight(), 59);
    EXPECT_GT(form->Height(), 59) << "the menu bar takes room above the client area";
    EXPECT_EQ(Bounds(*panel), Rect(0, 0, 142, 59));

    form->SetClientSize(400, 300);
    EXPECT_EQ(Bounds(*panel), Rect(0, 0, 400, 300));
    // Taking the menu away gives its room back, and the outer height equals the client height of
    // 300 again.
    form->SetMenu(nullptr);
    EXPECT_EQ(form->Height(), 300);
}

TEST(Layout, DestroyingAParentDetachesChildrenOwnedElsewhere)
{
    Owner o;
    auto* label = new TLabel(&o.root);
    auto* panel = new TPanel(nullptr);
    label->SetParent(panel);
    ASSERT_EQ(panel->ControlCount(), 1);
    // The panel is only the label's parent, not its owner. Its destructor has to clear the label's
    // parent link and leave the label alive, since the owner still frees it later.
    delete panel;
    EXPECT_EQ(label->Parent(), nullptr);
    label->SetCaption("still alive"); // no use of freed memory
    EXPECT_EQ(label->Caption(), "still alive");
}

TEST(Layout, AControlCannotBecomeItsOwnAncestor)
{
    Owner o;
    auto* outer = new TPanel(&o.root);
    auto* inner = new TPanel(&o.root);
    inner->SetParent(outer);
    // Covers a cycle through a child and a control made its own parent. Either would make a walk
    // up the parents endless. The refusal has to come before any link changes, hence the check
    // that outer still has no parent.
    EXPECT_THROW(outer->SetParent(inner), Exception);
    EXPECT_THROW(outer->SetParent(outer), Exception);
    EXPECT_EQ(outer->Parent(), nullptr);
}

TEST(Fonts, ChildrenFollowTheParentFontUntilTheyGetTheirOwn)
{
    Owner o;
    auto* panel = new TPanel(&o.root);
    auto* label = new TLabel(&o.root);
    label->SetCaption("Parameter:");
    label->SetParent(panel);
    // Measured after SetParent, so that the label already uses the panel's font and the later
    // growth comes from the new height alone.
    const int smallWidth = label->Width();

    panel->Font().SetHeight(-24);
    EXPECT_EQ(label->Font().Height(), -24);
    EXPECT_TRUE(label->ParentFont());
    EXPECT_GT(label->Width(), smallWidth) << "an auto-sized label grows with its font";

    // Changing one property of its own font ends the following. The label keeps the inherited
    // height of -24 and differs only in the name, so the panel's later -8 no longer reaches it.
    label->Font().SetName("Courier");
    EXPECT_FALSE(label->ParentFont());
    panel->Font().SetHeight(-8);
    EXPECT_EQ(label->Font().Height(), -24);
    EXPECT_EQ(label->Font().Name(), "Courier");

    // Following again takes over the parent's present font at once, without waiting for its next
    // change.
    label->SetParentFont(true);
    EXPECT_EQ(label->Font().Height(), -8);
}

TEST(Fonts, SizeAndHeightConvertAtNinetySixPixelsPerInch)
{
    TFont f;
    // A negative height is the character height in pixels and a size is in points of 1/72 inch: 8
    // * 96 / 72 = 10.67 rounds to 11, and back 16 * 72 / 96 = 12.
    f.SetSize(8);
    EXPECT_EQ(f.Height(), -11);
    f.SetHeight(-16);
    EXPECT_EQ(f.Size(), 12);
}

TEST(Labels, AutoSizeTakesTheTextExtentAndRightJustifiedKeepsTheRightEdge)
{
    Owner o;
    auto* label = new TLabel(&o.root);
    label->SetCaption("Cutoff:");
    EXPECT_EQ(label->Width(), label->TextWidth("Cutoff:"));
    EXPECT_EQ(label->Height(), label->TextHeight("Cutoff:"));
    EXPECT_GT(label->Width(), 0);
    EXPECT_GT(label->TextWidth("Cutoff frequency:"), label->Width());

    // Without auto-sizing a longer caption must leave the bounds as they were set, with the right
    // edge at 70 + 65 = 135.
    label->SetAutoSize(false);
    label->SetBounds(70, 2, 65, 16);
    label->SetCaption("a much longer text than before");
    EXPECT_EQ(Bounds(*label), Rect(70, 2, 135, 18));

    // The justification is set first, so that the resize started by SetAutoSize already knows to
    // hold the right edge at 135 and move the left one.
    label->SetAlignment(taRightJustify);
    label->SetAutoSize(true);
    EXPECT_EQ(label->Left() + label->Width(), 135);
    EXPECT_EQ(label->Width(), label->TextWidth("a much longer text than before"));
}

TEST(ScrollBars, PositionIsClampedAndChangesFireOnChangeOnce)
{
    struct Case {
        int min, max, set, position, changes;
    };
    // The bar starts at its minimum, and an event depends on the position after clamping, not on
    // the value asked for. Setting 1001 ends at 1000 and counts one change; setting -5 ends at 0,
    // where the bar already was, and counts none.
    const Case cases[] = {
        {0, 1000, 123, 123, 1}, {0, 1000, 0, 0, 0},  {0, 1000, 1001, 1000, 1},
        {0, 1000, -5, 0, 0},    {10, 20, 15, 15, 1}, {10, 20, 0, 10, 0},
    };
    for (const Case& c : cases) {
        Owner o;
        auto* bar = new TScrollBar(&o.root);
        // The arguments are position, minimum and maximum. This runs before the handler is
        // attached, so it is not counted.
        bar->SetParams(c.min, c.min, c.max);
        int changes = 0;
        bar->OnChange = [&](TPersistent* sender) {
            EXPECT_EQ(sender, bar);
            ++changes;
        };
        bar->SetPosition(c.set);
        EXPECT_EQ(bar->Position(), c.position) << c.min << ".." << c.max << " set " << c.set;
        EXPECT_EQ(changes, c.changes) << c.min << ".." << c.max << " set " << c.set;
    }
}

TEST(ScrollBars, RangeChangesClampThePositionAndABadRangeIsRefused)
{
    Owner o;
    auto* bar = new TScrollBar(&o.root);
    bar->SetMax(1000);
    bar->SetPosition(800);
    int changes = 0;
    bar->OnChange = [&](TPersistent*) { ++changes; };
    // Lowering the maximum below the position pulls the position from 800 to 500, which is a real
    // change and fires once.
    bar->SetMax(500);
    EXPECT_EQ(bar->Position(), 500);
    EXPECT_EQ(changes, 1);
    // The maximum 9 lies below the minimum 10. The range has to be checked before anything is
    // stored, so that the old range and position survive the exception.
    EXPECT_THROW(bar->SetParams(5, 10, 9), Exception);
    EXPECT_EQ(bar->Min(), 0);
    EXPECT_EQ(bar->Max(), 500);
    EXPECT_EQ(bar->Position(), 500);
}

TEST(ScrollBars, ChangingTheKindSwapsWidthAndHeight)
{
    Owner o;
    auto* bar = new TScrollBar(&o.root);
    bar->SetBounds(0, 0, 121, 16);
    bar->SetKind(sbVertical);
    EXPECT_EQ(bar->Width(), 16);
    EXPECT_EQ(bar->Height(), 121);
}

TEST(TrackBars, PositionFiresOnlyOnRealChangesAndFollowsTheRange)
{
    Owner o;
    auto* bar = new TTrackBar(&o.root);
    bar->SetMax(100);
    int changes = 0;
    bar->OnChange = [&](TPersistent*) { ++changes; };
    bar->SetPosition(0);
    EXPECT_EQ(changes, 0) << "the same position fires nothing";
    bar->SetPosition(54);
    EXPECT_EQ(changes, 1);
    bar->SetPosition(54);
    EXPECT_EQ(changes, 1);
    // 500 is clamped to 100 first and then compared with the present 54, which makes one change.
    bar->SetPosition(500);
    EXPECT_EQ(bar->Position(), 100);
    EXPECT_EQ(changes, 2);
    bar->SetMax(40);
    EXPECT_EQ(bar->Position(), 40);
    EXPECT_EQ(changes, 3);
    // Unlike SetParams of the scroll bar, a crossing limit is not refused here. The minimum 60
    // pushes the maximum up from 40, and the position follows from 40 to 60 with a single event.
    bar->SetMin(60);
    EXPECT_EQ(bar->Max(), 60) << "a minimum above the maximum raises the maximum";
    EXPECT_EQ(bar->Position(), 60);
    EXPECT_EQ(changes, 4);
}

TEST(ComboBoxes, ItemIndexAndTextFollowEachOtherWithoutFiringOnChange)
{
    Owner o;
    auto* box = new TComboBox(&o.root);
    int changes = 0;
    box->OnChange = [&](TPersistent*) { ++changes; };
    for (const char* s : {"Gain", "Cutoff", "Resonance"})
        box->Items().Add(s);
    EXPECT_EQ(box->ItemIndex(), -1);

    box->SetText("");
    box->SetItemIndex(0);
    EXPECT_EQ(box->Text(), "Gain");
    // A text equal to an item selects that item, the third one here. A text that matches none
    // clears the index but stays in the box.
    box->SetText("Resonance");
    EXPECT_EQ(box->ItemIndex(), 2);
    box->SetText("free text");
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), "free text");
    // An index past the three items means no selection. It neither throws nor stops at the last
    // item.
    box->SetItemIndex(7);
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(changes, 0);

    box->SetItemIndex(2);
    box->Items().Delete(2);
    EXPECT_EQ(box->ItemIndex(), -1) << "the selected item went away";

    // In this style the box can show only its items, so a text that matches none is dropped
    // instead of kept as free text.
    box->SetStyle(csDropDownList);
    box->SetText("not an item");
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(changes, 0);
}

TEST(ComboBoxes, AUserPickFiresOnChangeOncePerNewItem)
{
    Owner o;
    auto* box = new TComboBox(&o.root);
    for (const char* s : {"a", "b"})
        box->Items().Add(s);
    std::vector<int> seen;
    // The handler reads ItemIndex, so the new index has to be stored before the event fires.
    box->OnChange = [&](TPersistent*) { seen.push_back(box->ItemIndex()); };
    // These calls take the place of the native widget's reports. The repeated 1 changes nothing
    // and 5 lies outside the two items, so only the first 1 and the 0 are seen.
    box->PeerItemPicked(1);
    box->PeerItemPicked(1);
    box->PeerItemPicked(0);
    box->PeerItemPicked(5);
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
    EXPECT_EQ(box->Text(), "a");
}

TEST(Components, ControlsOwnedByATargetAreFoundByName)
{
    Owner o;
    auto* panel = new TPanel(&o.root);
    // The panel is both owner and parent here. The lookup by name goes through ownership, and
    // deleting the label must take it out of the component list and the child list alike.
    auto* value = new TLabel(panel);
    value->SetName("LbV0");
    value->SetParent(panel);
    EXPECT_EQ(panel->FindComponent("LbV0"), value);
    delete value;
    EXPECT_EQ(panel->FindComponent("LbV0"), nullptr);
    EXPECT_EQ(panel->ControlCount(), 0);
}

} // namespace
