// The editor members that need no window: the rectangle, idling, opening
// and closing the plug-in's own editor by handle, dismissing and the style.
#include <algorithm>

#include "Capture.h"
#include "Controls.h"
#include "HostTestSupport.h"

namespace {
// A stand-in parent handle: the fixture never touches it.
void* const kParentHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234));
} // namespace

// EditorBounds passes the plug-in's rectangle through and cuts only an oversized extent, keeping
// the origin. In the third case the width is 30000 - (-5) = 30005, so right becomes -5 + maxW,
// while the height of 6 (from -7 to -1) is kept.
TEST_F(HostTest, OwnEditorBoundsComeFromThePlugInEveryTime)
{
    struct Case {
        ERect e;
        TRect expected;
    };
    Open("fixture_editor");
    // Beyond the screen (where a window system tells its size) or the
    // largest control it is cut from its top-left corner; a negative extent
    // stays for the caller to refuse.
    int maxW = kMaxControlExtent;
    int maxH = kMaxControlExtent;
    int screenW = 0;
    int screenH = 0;
    // When no screen size is available, kMaxControlExtent stays the only limit, so the expected
    // values hold with or without a display.
    if (ScreenSize(screenW, screenH)) {
        maxW = std::min(maxW, screenW);
        maxH = std::min(maxH, screenH);
    }
    for (const Case& c :
         {Case{MakeERect(0, 0, 400, 300), TRect{0, 0, 400, 300}},
          Case{MakeERect(20, 10, 420, 310), TRect{20, 10, 420, 310}},
          Case{MakeERect(-5, -7, 30000, -1), TRect{-5, -7, -5 + maxW, -1}},
          Case{MakeERect(-32768, -32768, 32767, 32767), TRect{-32768, -32768, -32768 + maxW, -32768 + maxH}}}) {
        fx->Control().editRect = c.e;
        // The nines make a call that leaves r untouched fail the comparison.
        TRect r{9, 9, 9, 9};
        plugIn->EditorBounds(r);
        EXPECT_EQ(r, c.expected);
    }
    // Four cases give four requests, so the rectangle must not be cached between calls.
    EXPECT_EQ(fx->Count(effEditGetRect), 4);
}

TEST_F(HostTest, OwnEditorWithoutARectangleGivesTheEmptyOne)
{
    Open("fixture_editor");
    fx->Control().editRectNil = 1;
    TRect r{1, 2, 3, 4};
    plugIn->EditorBounds(r);
    EXPECT_EQ(r, (TRect{0, 0, 0, 0}));

    // Inactive: the plug-in is not even asked.
    fx->Control().editRectNil = 0;
    // The rectangle is on offer again here, so the empty result below can only come from the
    // inactive state.
    plugIn->SetActive(false);
    fx->ClearLog();
    plugIn->EditorBounds(r);
    EXPECT_EQ(r, (TRect{0, 0, 0, 0}));
    EXPECT_EQ(fx->Count(effEditGetRect), 0);
}

// Unlike EditorBounds, which hands back an empty rectangle, QueryEditorRect keeps the caller's
// values when the plug-in supplies none, so callers have to fill the record beforehand.
TEST_F(HostTest, QueryEditorRectLeavesTheRecordWhenThereIsNone)
{
    Open("fixture_editor");
    fx->Control().editRectNil = 1;
    ERect e = MakeERect(1, 2, 3, 4);
    plugIn->QueryEditorRect(e);
    EXPECT_EQ(e.left, 1);
    EXPECT_EQ(e.bottom, 4);
    fx->Control().editRectNil = 0;
    fx->Control().editRect = MakeERect(5, 6, 7, 8);
    plugIn->QueryEditorRect(e);
    EXPECT_EQ(e.left, 5);
    EXPECT_EQ(e.top, 6);
    EXPECT_EQ(e.right, 7);
    EXPECT_EQ(e.bottom, 8);
}

// The expected heights follow 4 + 16 per parameter at a fixed width of 320: 10 parameters give
// 164, 1 gives 20 and 0 gives 4.
TEST_F(HostTest, GenericEditorBoundsDependOnTheParameterCountOnly)
{
    struct Case {
        int32_t params;
        TRect expected;
    };
    Use("fixture_plugin");
    for (const Case& c :
         {Case{10, TRect{0, 0, 320, 164}}, Case{0, TRect{0, 0, 320, 4}}, Case{1, TRect{0, 0, 320, 20}}}) {
        // The count is set before the load, so that the newly loaded effect already carries it.
        fx->Control().numParams = c.params;
        plugIn->LoadFromFile(fx->FilePath());
        plugIn->SetActive(true);
        for (TGUIStyle style : {gsDefault, gsOld, gsList}) {
            plugIn->SetGUIStyle(style);
            TRect r;
            plugIn->EditorBounds(r);
            EXPECT_EQ(r, c.expected) << c.params << " parameters, style " << int(style);
        }
    }
    // Not even gsDefault asks this fixture for a rectangle.
    EXPECT_EQ(fx->Count(effEditGetRect), 0);
}

TEST_F(HostTest, NativeEditorOpensWhenThePlugInSaysSo)
{
    Open("fixture_editor");
    struct Case {
        int64_t answer;
        bool visible;
    };
    // Only a positive answer counts as opened: 1 and 2 show the editor, 0 and -1 do not.
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{-1, false}, Case{2, true}}) {
        fx->Control().answers[effEditOpen] = c.answer;
        fx->ClearLog();
        plugIn->OpenNativeEditor(kParentHandle);
        EXPECT_EQ(plugIn->EditVisible(), c.visible) << c.answer;
        auto calls = fx->Events(fkDispatcher);
        // This has to be an ASSERT, since the next lines index calls[0].
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].opcode, effEditOpen);
        EXPECT_EQ(calls[0].ptr, reinterpret_cast<uintptr_t>(kParentHandle));
        // Closing is also called when the open was refused; effEditClose may then not reach the
        // plug-in.
        plugIn->CloseNativeEditor();
        EXPECT_FALSE(plugIn->EditVisible());
        EXPECT_EQ(fx->Count(effEditClose), c.visible ? 1 : 0);
    }
    // The answer is still 2 from the last case, so only the exception can keep the editor closed.
    // It must not escape OpenNativeEditor, or the test fails.
    fx->Control().throwOnOpcode = effEditOpen;
    plugIn->OpenNativeEditor(kParentHandle);
    EXPECT_FALSE(plugIn->EditVisible());
}

TEST_F(HostTest, IdleEditorOnlyWhileVisible)
{
    Open("fixture_editor");
    // With 5 prepared, the 0 returned before opening must come from the wrapper itself, without a
    // dispatcher call.
    fx->Control().answers[effEditIdle] = 5;
    EXPECT_EQ(plugIn->IdleEditor(), 0);
    EXPECT_EQ(fx->Count(effEditIdle), 0);
    fx->Control().answers[effEditOpen] = 1;
    plugIn->OpenNativeEditor(kParentHandle);
    EXPECT_EQ(plugIn->IdleEditor(), 5);
    EXPECT_EQ(plugIn->IdleEditor(), 5);
    EXPECT_EQ(fx->Count(effEditIdle), 2);
}

TEST_F(HostTest, IdlePlugInOnceAskedAlways)
{
    Open("fixture_plugin");
    fx->Control().answers[effIdle] = 1;
    EXPECT_EQ(plugIn->IdlePlugIn(), 0);
    EXPECT_EQ(fx->Count(effIdle), 0);
    // A single request from the plug-in switches idling on for good: each of the three later calls
    // reaches effIdle, and NeedIdle stays set.
    fx->CallHost(plugIn->Effect(), audioMasterNeedIdle);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plugIn->IdlePlugIn(), 1);
    EXPECT_EQ(fx->Count(effIdle), 3);
    EXPECT_TRUE(plugIn->NeedIdle());
}

TEST_F(HostTest, ManagedIdleServesEditorsAndThePlugIn)
{
    Use("fixture_editor");
    fx->Control().answers[effEditOpen] = 1;
    plugIn->LoadFromFile(fx->FilePath());
    // A second slot loads the same file, so both effects write to one log and events are told
    // apart by effect address.
    auto* second = static_cast<TCustomVstPlugIn*>(host->VstPlugIns()->Add());
    second->LoadFromFile(fx->FilePath());
    plugIn->SetActive(true);
    second->SetActive(true);
    plugIn->OpenNativeEditor(kParentHandle);
    second->OpenNativeEditor(kParentHandle);
    const uint64_t mine = reinterpret_cast<uintptr_t>(plugIn->Effect());
    const uint64_t theirs = reinterpret_cast<uintptr_t>(second->Effect());
    auto idles = [&](uint64_t effect) {
        int n = 0;
        for (const FixtureEvent& e : fx->Events(fkDispatcher))
            n += e.opcode == effEditIdle && e.effect == effect;
        return n;
    };

    // Drops the load and open events, leaving only what the two callbacks cause.
    fx->ClearLog();
    fx->CallHost(plugIn->Effect(), audioMasterIdle);
    fx->CallHost(plugIn->Effect(), audioMasterNeedIdle);
    EXPECT_TRUE(fx->Opcodes().empty()) << "idle services are off by default";

    host->SetManageIdleAutomaticly(true);
    fx->ClearLog();
    fx->CallHost(plugIn->Effect(), audioMasterIdle);
    EXPECT_EQ(idles(mine), 2); // the caller first, then every visible slot
    EXPECT_EQ(idles(theirs), 1);
    fx->ClearLog();
    fx->CallHost(second->Effect(), audioMasterNeedIdle);
    // A need-idle request sends one effIdle to the caller alone and idles no editor, although both
    // are visible.
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effIdle}));
    EXPECT_EQ(fx->Events(fkDispatcher)[0].effect, theirs);
}

TEST_F(HostTest, DismissEditorNeedsAnEffectAndAlwaysEndsClosed)
{
    int closes = 0;
    plugIn->OnCloseEdit = [&](TPersistent* sender) {
        ++closes;
        EXPECT_EQ(sender, plugIn);
    };
    plugIn->DismissEditor(); // no effect: nothing at all
    EXPECT_EQ(closes, 0);

    Open("fixture_editor");
    plugIn->DismissEditor(); // an effect but no editor: the event still fires
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(fx->Count(effEditClose), 0);

    fx->Control().answers[effEditOpen] = 1;
    plugIn->OpenNativeEditor(kParentHandle);
    fx->ClearLog();
    plugIn->DismissEditor();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effEditClose}));
    EXPECT_FALSE(plugIn->EditVisible());

    plugIn->OpenNativeEditor(kParentHandle);
    plugIn->OnCloseEdit = [](TPersistent*) { throw Exception("veto"); };
    // The handler's exception reaches the caller, yet the editor ends up closed, so that state
    // must not depend on the handler returning.
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->DismissEditor()), "veto");
    EXPECT_FALSE(plugIn->EditVisible());
}

TEST_F(HostTest, DismissEditorOfAnotherStyleSendsNoEditClose)
{
    Open("fixture_editor");
    // The style has to be set before opening, because SetGUIStyle throws while an editor is
    // visible.
    plugIn->SetGUIStyle(gsList);
    fx->Control().answers[effEditOpen] = 1;
    plugIn->OpenNativeEditor(kParentHandle);
    fx->ClearLog();
    plugIn->DismissEditor();
    EXPECT_EQ(fx->Count(effEditClose), 0);
    EXPECT_FALSE(plugIn->EditVisible());
}

TEST_F(HostTest, GUIStyleRefusesChangesWhileAnEditorIsOpen)
{
    Open("fixture_editor");
    plugIn->SetGUIStyle(gsOld);
    fx->Control().answers[effEditOpen] = 1;
    // A prepared answer alone does not block the change; only an open editor does.
    plugIn->SetGUIStyle(gsDefault);
    plugIn->OpenNativeEditor(kParentHandle);
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->SetGUIStyle(gsList)), "Close editor first!");
    // The refused call must leave the previous style in place.
    EXPECT_EQ(plugIn->GUIStyle(), gsDefault);
    plugIn->DismissEditor();
    plugIn->SetGUIStyle(gsList);
    EXPECT_EQ(plugIn->GUIStyle(), gsList);
}

TEST_F(HostTest, ClosingTheEffectClosesTheEditorFirst)
{
    Open("fixture_editor");
    fx->Control().answers[effEditOpen] = 1;
    int closes = 0;
    plugIn->OnCloseEdit = [&](TPersistent*) { ++closes; };
    plugIn->OpenNativeEditor(kParentHandle);
    fx->ClearLog();
    plugIn->SetActive(false);
    // The whole sequence is compared: the editor has to be closed while the effect still exists,
    // so effEditClose precedes effClose. OnCloseEdit fires on this path too, once.
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effEditClose, effClose}));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(plugIn->EditVisible());
}

// Neither Open nor Use is called, so these are the values of a wrapper that has loaded nothing.
// The offline task object already exists then, while both control pointers are null.
TEST_F(HostTest, WrapperStartsWithTheEditorClosed)
{
    EXPECT_FALSE(plugIn->EditVisible());
    EXPECT_FALSE(plugIn->NeedIdle());
    EXPECT_EQ(plugIn->GUIStyle(), gsDefault);
    EXPECT_EQ(plugIn->EditorControl(), nullptr);
    EXPECT_EQ(plugIn->GenericControls(), nullptr);
    EXPECT_EQ(plugIn->PluginVstVersion(), -1);
    EXPECT_EQ(plugIn->PlugCategory(), vpcUnknown);
    EXPECT_EQ(plugIn->AutomationState(), as0NotSupported);
    EXPECT_EQ(plugIn->CurrentProcessLevel(), cpl0NotSupported);
    EXPECT_EQ(plugIn->ReplaceOrAccumulate(), roa0NotSupported);
    EXPECT_EQ(plugIn->DisplayName(), "TVstPlugIn");
    EXPECT_NE(plugIn->VstOfflineTasks(), nullptr);
}
