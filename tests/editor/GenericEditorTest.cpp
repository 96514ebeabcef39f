// The generic parameter editors on a plug-in without an editor of its own:
// layout, value mapping, the value label's text rules, the picker, and what
// happens when they are built twice, dismissed, or their control goes first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ComCtrls.h"
#include "EditorTestSupport.h"
#include "StdCtrls.h"

namespace {

// Each test opens a window through Open, embeds an editor into its panel, then inspects the
// controls by name or tag and the parameter writes the fixture logged. Fx is declared before
// Window and so destroyed after it: the host window and its wrapper go while the fixture object
// still exists.
class GenericEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Fx.EditorOk()) << Fx.Error();
        Fx.ResetAll();
    }

    // A plug-in with `count` parameters named as given, in a free-standing
    // (not aligned) panel of the given size.
    TCustomVstPlugIn* Open(int count, int width = 142, int height = 59)
    {
        // Set before the load, so that the plug-in already has this count when the wrapper opens
        // it. Tests set texts and parameter values before Open for the same reason.
        Fx.Control().numParams = count;
        Window = std::make_unique<THostWindow>(width, height, false);
        Window->Show();
        TCustomVstPlugIn* p = Window->Load(Fx.FilePath());
        // Leaves out the calls made by the load, so that Writes starts with what the editor does.
        Fx.ClearLog();
        return p;
    }

    template <class T>
    T* Find(const std::string& name) const
    {
        // Null when the name is unknown and also when the component has another type, so a wrong
        // control type fails a test just as a missing one does.
        return dynamic_cast<T*>(Window->Panel->FindComponent(name));
    }

    // Controls of `T` on the panel with this tag, in creation order.
    template <class T>
    std::vector<T*> OnPanel(intptr_t tag) const
    {
        // The list editor tags a row's controls with the parameter index, so one tag selects one
        // row. Creation order matters to callers: of a row's two labels, the name comes first and
        // the value second.
        std::vector<T*> r;
        for (int i = 0; i < Window->Panel->ControlCount(); ++i)
            if (auto* c = dynamic_cast<T*>(Window->Panel->Controls(i)); c && c->Tag() == tag)
                r.push_back(c);
        return r;
    }

    std::vector<FixtureEvent> Writes() const { return Fx.Events(fkSetParameter); }

    TEditorFixture Fx{"fixture_editor_texts"};
    std::unique_ptr<THostWindow> Window;
};

TEST_F(GenericEditor, ListEditorLaysOutOneRowPerParameter)
{
    const char* names[] = {"Gain", "Pan", "Q"}; // narrow enough for bars in 142 pixels
    for (int i = 0; i < 3; ++i)
        Fx.SetTexts(i, names[i], "0.5", "");
    TCustomVstPlugIn* p = Open(3);
    p->EmbedEditor(Window->Panel);

    EXPECT_TRUE(p->EditVisible());
    EXPECT_EQ(p->EditorControl(), Window->Panel);
    ASSERT_NE(p->GenericControls(), nullptr);
    // Three controls per row, a name label, a value label and a bar, so 3 rows give 9.
    EXPECT_EQ(p->GenericControls()->Count(), 9);
    // Each row takes 16 pixels and the whole list 4 more: 3 * 16 + 4 = 52.
    EXPECT_EQ(Window->Panel->ClientHeight(), 52);
    EXPECT_EQ(Window->Panel->ClientWidth(), 142);
    EXPECT_EQ(Window->Panel->Width(), 142);
    EXPECT_TRUE(Window->Panel->Visible());

    // Measures the names with a label on the same panel, so that the expected column width comes
    // from the text metrics in use and not from a fixed number. The widest name plus ":_" sets the
    // column for all rows.
    TLabel probe(nullptr);
    probe.SetParent(Window->Panel);
    int nameWidth = 0;
    for (const char* n : names)
        nameWidth = std::max(nameWidth, probe.TextWidth(std::string(n) + ":_"));
    // Taken off the panel before the rows are checked; left there with a tag of 0, it would be
    // counted as a third label of row 0.
    probe.SetParent(nullptr);

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Rows start at 2, 18 and 34.
        const int top = i * 16 + 2;
        auto labels = OnPanel<TLabel>(i);
        ASSERT_EQ(labels.size(), 2u); // name, value
        TLabel* name = labels[0];
        EXPECT_EQ(name->Caption(), std::string(names[i]) + ":");
        EXPECT_EQ(name->Left(), 2);
        EXPECT_EQ(name->Top(), top);
        EXPECT_EQ(name->Alignment(), taCenter);
        EXPECT_TRUE(name->AutoSize());

        auto* value = Find<TLabel>("LbV" + std::to_string(i));
        ASSERT_EQ(value, labels[1]);
        EXPECT_EQ(value->Left(), 70);
        EXPECT_EQ(value->Width(), 65);
        EXPECT_EQ(value->Height(), 16);
        EXPECT_EQ(value->Top(), top);
        EXPECT_FALSE(value->AutoSize());
        EXPECT_EQ(value->Caption(), "0.5");

        auto bars = OnPanel<TScrollBar>(i);
        ASSERT_EQ(bars.size(), 1u);
        TScrollBar* bar = bars[0];
        // The bar fills the gap between the name column and the value label: it starts 2 pixels
        // past the widest name and ends at 70, where the value label begins. Wider names therefore
        // make all bars shorter.
        EXPECT_EQ(bar->Left(), nameWidth + 2);
        EXPECT_EQ(bar->Left() + bar->Width(), 70);
        EXPECT_EQ(bar->Top(), top);
        EXPECT_EQ(bar->Height(), 16);
        EXPECT_EQ(bar->Min(), 0);
        EXPECT_EQ(bar->Max(), 1000);
        EXPECT_EQ(bar->LargeChange(), 10);
        EXPECT_EQ(bar->TabOrder(), i + 3);
        EXPECT_EQ(bar->Kind(), sbHorizontal);
        EXPECT_EQ(bar->Anchors(), akLeft | akTop | akRight);
    }
}

// Value is the parameter before the build, Position the bar position expected from it, and Written
// the value the plug-in must get back.
struct TRoundCase {
    float Value;
    int Position;
    float Written;
};

class ListRounding : public GenericEditor, public ::testing::WithParamInterface<TRoundCase> {};

// The build multiplies the value by 1000, rounds it, limits it to the bar's range and writes
// position / 1000 back. 0.12345 becomes 123 and is written as 0.123, so merely showing the list
// can change a parameter.
TEST_P(ListRounding, PositionIsTheValueInThousandthsAndIsWrittenBack)
{
    const TRoundCase c = GetParam();
    Fx.Control().params[0] = c.Value;
    TCustomVstPlugIn* p = Open(1);
    p->EmbedEditor(Window->Panel);
    auto bars = OnPanel<TScrollBar>(0);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->Position(), c.Position);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u); // the build's own call, not a change event
    EXPECT_EQ(writes[0].index, 0);
    EXPECT_EQ(writes[0].opt, c.Written);
}

// 0.0625 gives 62.5 and 0.1875 gives 187.5; they become 62 and 188, so halves go to the even
// neighbour. 2.5 would be 2500 and stops at the bar's maximum of 1000. Zero is written back too.
INSTANTIATE_TEST_SUITE_P(Values, ListRounding,
                         ::testing::Values(TRoundCase{0.12345f, 123, 0.123f}, TRoundCase{0.0625f, 62, 0.062f},
                                           TRoundCase{0.1875f, 188, 0.188f}, TRoundCase{1.0f, 1000, 1.0f},
                                           TRoundCase{0.0f, 0, 0.0f}, TRoundCase{2.5f, 1000, 1.0f}));

struct TCaptionCase {
    const char* Display;
    const char* Label;
    const char* Caption;
};

class ValueCaption : public GenericEditor, public ::testing::WithParamInterface<TCaptionCase> {};

// Display, a space and the label are shown whole while they stay short. "0.500000 dB" has 11
// characters, so zeros are cut from the end of the display until one is left: "0.50 dB". If the
// result with its label is still over 9, the label is dropped: "1234.50 kHz" has 11, which leaves
// "1234.50".
TEST_P(ValueCaption, FollowsTheNineCharacterRule)
{
    const TCaptionCase c = GetParam();
    Fx.SetTexts(0, "P", c.Display, c.Label);
    TCustomVstPlugIn* p = Open(1);
    p->EmbedEditor(Window->Panel);
    auto* value = Find<TLabel>("LbV0");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Caption(), c.Caption);
}

INSTANTIATE_TEST_SUITE_P(Texts, ValueCaption,
                         ::testing::Values(TCaptionCase{"0.500000", "dB", "0.50 dB"},
                                           TCaptionCase{"-12.000000", "Hz", "-12.0 Hz"},
                                           TCaptionCase{"123456789", "ms", "123456789"},
                                           TCaptionCase{"0.5", "dB", "0.5 dB"}, TCaptionCase{"12.5", "", "12.5"},
                                           // exactly 9 characters: shortened
                                           TCaptionCase{"1.0000000", "", "1.0"},
                                           // 9 after shortening: kept with the label
                                           TCaptionCase{"100.50000", "dB", "100.50 dB"},
                                           // more than 9 after shortening: the display alone
                                           TCaptionCase{"1234.5000", "kHz", "1234.50"},
                                           // no "." : nothing is cut
                                           TCaptionCase{"100000000", "", "100000000"}));

TEST_F(GenericEditor, MovingAScrollBarWritesItsParameterAndUpdatesItsLabel)
{
    Fx.SetTexts(0, "A", "", "");
    Fx.SetTexts(1, "B", "0.250000", "dB");
    TCustomVstPlugIn* p = Open(2);
    p->EmbedEditor(Window->Panel);
    // The build writes each parameter once; clearing here leaves just the write caused by the
    // move.
    Fx.ClearLog();
    auto bars = OnPanel<TScrollBar>(1);
    ASSERT_EQ(bars.size(), 1u);
    // Setting the position raises the bar's change event, which writes 250 / 1000 = 0.25 to the
    // parameter of that row and reads its text again. The fixture's display text is fixed, so the
    // caption checks the formatting, not the new value.
    bars[0]->SetPosition(250);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].index, 1);
    EXPECT_EQ(writes[0].opt, 0.25f);
    EXPECT_EQ(Find<TLabel>("LbV1")->Caption(), "0.250 dB"); // the last character always stays
    // The controls follow the user only: a write by other means moves
    // nothing.
    p->SetParameter(1, 0.9f);
    EXPECT_EQ(bars[0]->Position(), 250);
}

TEST_F(GenericEditor, BuildingTwiceWithoutDismissFailsOnTheDuplicateName)
{
    TCustomVstPlugIn* p = Open(2);
    p->EmbedEditor(Window->Panel);
    // The value labels are named components of the panel, and "LbV0" is still taken by the first
    // build. An editor has to be dismissed before it is built again on the same control.
    EXPECT_THROW(p->EmbedEditor(Window->Panel), Exception);
    // Whatever the failed build made is still owned by the list and goes
    // with it.
    p->DismissEditor();
    EXPECT_EQ(Window->Panel->ControlCount(), 0);
    EXPECT_EQ(Window->Panel->FindComponent("LbV0"), nullptr);
}

TEST_F(GenericEditor, DismissRemovesEveryControlAndCaptureStillReadsTheControl)
{
    TCustomVstPlugIn* p = Open(3);
    p->EmbedEditor(Window->Panel);
    ASSERT_EQ(Window->Panel->ControlCount(), 9);
    p->DismissEditor();
    EXPECT_FALSE(p->EditVisible());
    EXPECT_EQ(p->GenericControls(), nullptr);
    EXPECT_EQ(Window->Panel->ControlCount(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Window->Panel->FindComponent("LbV" + std::to_string(i)), nullptr);
    EXPECT_EQ(p->EditorControl(), Window->Panel);
    // Just the capture needs a display; the other checks also run without one.
    if (HasWindowSystem()) {
        TBitmap bmp;
        p->CaptureEditor(&bmp);
        // The size comes from the generic rectangle, 320 by 3 * 16 + 4 = 52, and not from the
        // panel, which is 142 wide.
        EXPECT_EQ(bmp.Width(), 320);
        EXPECT_EQ(bmp.Height(), 52);
    }
    // And a new editor can be built on the same control.
    p->EmbedEditor(Window->Panel);
    // Works because the dismissal freed the names; without it this call would raise as in the test
    // above.
    EXPECT_EQ(Window->Panel->ControlCount(), 9);
}

TEST_F(GenericEditor, BoundsAreTheGenericRectangleWhateverTheStyleAndSize)
{
    TCustomVstPlugIn* p = Open(10);
    for (TGUIStyle style : {gsDefault, gsOld, gsList}) {
        SCOPED_TRACE(static_cast<int>(style));
        p->SetGUIStyle(style);
        p->EmbedEditor(Window->Panel);
        TRect r;
        p->EditorBounds(r);
        // The height follows the parameter count, 10 * 16 + 4 = 164, even for the picker, which
        // has no rows and leaves the panel's height alone.
        EXPECT_EQ(r, Rect(0, 0, 320, 164));
        // Needed on each pass, since SetGUIStyle raises while an editor is open.
        p->DismissEditor();
    }
}

TEST_F(GenericEditor, AControlDestroyedFirstLeavesTheWrapperSound)
{
    TCustomVstPlugIn* p = Open(3);
    p->EmbedEditor(Window->Panel);
    // From here on Find and OnPanel must not be called, because both go through Window->Panel.
    delete Window->Panel;
    Window->Panel = nullptr;
    EXPECT_EQ(p->EditorControl(), nullptr);
    // The generic controls outlived their control and are freed once, by
    // the list.
    ASSERT_NE(p->GenericControls(), nullptr);
    EXPECT_EQ(p->GenericControls()->Count(), 9);
    p->DismissEditor();
    EXPECT_EQ(p->GenericControls(), nullptr);
}

// --- the picker editor ---------------------------------------------------------

class PickerEditor : public GenericEditor {
protected:
    // Selects the picker with gsOld. The style has to be set between the load and EmbedEditor: it
    // decides which controls are built and cannot change while an editor is open.
    TCustomVstPlugIn* OpenPicker(int count)
    {
        TCustomVstPlugIn* p = Open(count);
        p->SetGUIStyle(gsOld);
        return p;
    }
};

TEST_F(PickerEditor, LaysOutBoxBarAndLabel)
{
    Fx.SetTexts(0, "Drive", "", "");
    Fx.SetTexts(1, "Tone", "", "");
    TCustomVstPlugIn* p = OpenPicker(2);
    p->EmbedEditor(Window->Panel);
    EXPECT_TRUE(p->EditVisible());
    EXPECT_EQ(Window->Panel->ClientHeight(), 59); // the picker leaves the size
    // One box, one bar and one label serve all parameters, so this count does not grow with them
    // as the list's does.
    EXPECT_EQ(p->GenericControls()->Count(), 3);

    auto* label = Find<TLabel>("LbL");
    auto* bar = Find<TTrackBar>("ParamBar");
    auto* box = Find<TComboBox>("ParamBox");
    ASSERT_TRUE(label && bar && box);
    EXPECT_EQ(label->Left(), 10);
    EXPECT_EQ(label->Top(), 64);
    EXPECT_EQ(bar->BoundsRect(), Rect(5, 33, 5 + 122, 33 + 32));
    EXPECT_EQ(bar->Min(), 0);
    EXPECT_EQ(bar->Max(), 100);
    EXPECT_EQ(bar->TabOrder(), 3);
    EXPECT_EQ(bar->TickStyle(), tsNone);
    EXPECT_EQ(bar->TickMarks(), tmBottomRight);
    EXPECT_EQ(box->BoundsRect(), Rect(4, 5, 4 + 126, 5 + 21));
    EXPECT_EQ(box->TabOrder(), 2);
    // Items stand in parameter order, so the box's item index is also the parameter index. The
    // first one is selected by the build.
    ASSERT_EQ(box->Items().Count(), 2);
    EXPECT_EQ(box->Items()[0], "Drive");
    EXPECT_EQ(box->Items()[1], "Tone");
    EXPECT_EQ(box->ItemIndex(), 0);
}

// 0.004 * 100 = 0.4 rounds to 0, where the bar already stands. No change event follows, and it is
// that event which writes the parameter and fills the label, so both stay untouched. The list
// editor differs: it writes back even a zero.
TEST_F(PickerEditor, ASmallValueLeavesTheBarAtZeroAndWritesNothing)
{
    Fx.Control().params[0] = 0.004f;
    TCustomVstPlugIn* p = OpenPicker(2);
    p->EmbedEditor(Window->Panel);
    EXPECT_EQ(Find<TTrackBar>("ParamBar")->Position(), 0);
    EXPECT_EQ(Find<TLabel>("LbL")->Caption(), "");
    EXPECT_TRUE(Writes().empty());
}

// 0.537 * 100 = 53.7 rounds to 54, and the bar's change event writes 54 / 100 = 0.54. The bar has
// 100 steps against the list's 1000, so the picker rounds more coarsely.
TEST_F(PickerEditor, AValueMovesTheBarWhichWritesTheRoundedValueBack)
{
    Fx.Control().params[0] = 0.537f;
    Fx.SetTexts(0, "Drive", "0.54", "dB");
    TCustomVstPlugIn* p = OpenPicker(2);
    p->EmbedEditor(Window->Panel);
    EXPECT_EQ(Find<TTrackBar>("ParamBar")->Position(), 54);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].index, 0);
    EXPECT_EQ(writes[0].opt, 0.54f);
    // The picker joins display and label without a space, unlike the list.
    EXPECT_EQ(Find<TLabel>("LbL")->Caption(), "Value: 0.54dB");
}

TEST_F(PickerEditor, PickingAnotherParameterShowsItsValue)
{
    Fx.Control().params[1] = 0.3f;
    Fx.SetTexts(1, "Tone", "30", "%");
    TCustomVstPlugIn* p = OpenPicker(2);
    p->EmbedEditor(Window->Panel);
    // Drops whatever the build wrote for parameter 0, which was selected first.
    Fx.ClearLog();
    Find<TComboBox>("ParamBox")->PeerItemPicked(1);
    EXPECT_EQ(Find<TTrackBar>("ParamBar")->Position(), 30);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    // The new selection must be in place before the bar moves; otherwise the change event would
    // write 0.3 to parameter 0.
    EXPECT_EQ(writes[0].index, 1);
    EXPECT_EQ(writes[0].opt, 0.3f);
    EXPECT_EQ(Find<TLabel>("LbL")->Caption(), "Value: 30%");
}

TEST_F(PickerEditor, WithoutParametersTheBoxIsEmptyAndTheBarWritesNothing)
{
    TCustomVstPlugIn* p = OpenPicker(0);
    p->EmbedEditor(Window->Panel);
    auto* box = Find<TComboBox>("ParamBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Items().Count(), 0);
    // The bar can still be moved, but with no parameter selected its change event must neither
    // write nor fill the label.
    Find<TTrackBar>("ParamBar")->SetPosition(40);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Find<TLabel>("LbL")->Caption(), "");
}

// Most plug-ins fill their texts and return 1: both editors show them.
TEST_F(GenericEditor, TextsOfAPlugInThatReturnsOneAreShown)
{
    Fx.Editor().textAnswer = 1;
    Fx.SetTexts(0, "Drive", "0.50", "dB");
    Fx.SetTexts(1, "Tone", "30", "%");
    // Not zero, so that the picker's bar moves off its start and its label gets filled; at 0 the
    // label would stay empty.
    Fx.Control().params[0] = 0.5f;
    Fx.Control().params[1] = 0.3f;
    TCustomVstPlugIn* list = Open(2);
    list->EmbedEditor(Window->Panel);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto labels = OnPanel<TLabel>(i);
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0]->Caption(), i == 0 ? "Drive:" : "Tone:");
        EXPECT_EQ(labels[1]->Caption(), i == 0 ? "0.50 dB" : "30 %");
    }
    list->DismissEditor();
    // Frees the first window, and with it the wrapper behind `list`, before the second is made.
    // Without this, the assignment in Open would construct the new window while the old one still
    // existed.
    Window.reset();

    TCustomVstPlugIn* picker = Open(2);
    picker->SetGUIStyle(gsOld);
    picker->EmbedEditor(Window->Panel);
    auto* box = Find<TComboBox>("ParamBox");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Items().Count(), 2);
    EXPECT_EQ(box->Items()[0], "Drive");
    EXPECT_EQ(box->Items()[1], "Tone");
    EXPECT_EQ(Find<TLabel>("LbL")->Caption(), "Value: 0.50dB");
}

TEST_F(GenericEditor, ListWithoutParametersHasNoRowsAndHeightFour)
{
    TCustomVstPlugIn* p = Open(0);
    p->EmbedEditor(Window->Panel);
    // 0 * 16 + 4 = 4. The editor still counts as visible although it has no controls.
    EXPECT_EQ(Window->Panel->ClientHeight(), 4);
    EXPECT_EQ(Window->Panel->ControlCount(), 0);
    EXPECT_TRUE(p->EditVisible());
}

} // namespace
