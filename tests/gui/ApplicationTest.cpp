// The application object: default exception handler, timers, menus through
// the native menu bar, closing and releasing forms.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "GuiTestSupport.h"
#include "Menus.h"
#include "Timer.h"

namespace {

// Collects every message box instead of showing it.
struct MessageRecorder {
    // Declared before the hook, so it is built first and destroyed last; the hook's lambda writes
    // to it through this. A recorder must therefore stay where it was made.
    std::vector<TMessageBoxRequest> seen;
    TScopedMessageBoxHook hook{[this](const TMessageBoxRequest& r) {
        seen.push_back(r);
        return idOK;
    }};
};

TEST(CommandLine, ArgumentsReachParamStrAndNotTheToolkit)
{
    // These values depend on the command line the test program passes on. Index 0 is the program's
    // name, which ParamCount leaves out, and an index outside the range gives an empty string.
    EXPECT_EQ(ParamStr(0), "gui_tests");
    EXPECT_EQ(ParamStr(1), "--plugin");
    EXPECT_EQ(ParamCount(), 1);
    EXPECT_EQ(ParamStr(2), "");
    EXPECT_EQ(ParamStr(-1), "");
    EXPECT_EQ(Application->Title(), "gui_tests");
}

TEST(ExceptionHandler, ShowsTheMessageTheWayThePlatformFormsIt)
{
    // Pairs something that throws with the exact text the message box must carry.
    struct Case {
        std::function<void()> raise;
        std::string shown;
    };
    // A full stop is added after a plain word, but not after an exclamation mark, a full stop or a
    // closing bracket. The last case throws an int, which has no message at all, so a fixed text
    // takes its place.
    const Case cases[] = {
        {[] { throw Exception("File x.dll does not exists"); }, "File x.dll does not exists."},
        {[] { throw Exception("Loading failed!"); }, "Loading failed!"},
        {[] { throw Exception("Ends with a dot."); }, "Ends with a dot."},
        {[] { throw Exception("(brackets)"); }, "(brackets)"},
        {[] { throw std::runtime_error("runtime"); }, "runtime."},
        {[] { throw 42; }, "Unknown exception."},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, so a count of 1 means one box for this exception.
        MessageRecorder rec;
        Application->Guarded(c.raise);
        ASSERT_EQ(rec.seen.size(), 1u);
        EXPECT_EQ(rec.seen[0].Text, c.shown);
        EXPECT_EQ(rec.seen[0].Caption, "gui_tests");
        // Masked, because the flags may carry other bits, such as the buttons.
        EXPECT_EQ(rec.seen[0].Flags & mbIconError, mbIconError);
    }
}

TEST(ExceptionHandler, ATimerHandlerThatThrowsIsReportedAndTheTimerGoesOn)
{
    MessageRecorder rec;
    TComponent owner(nullptr);
    auto* timer = new TTimer(&owner);
    timer->SetInterval(5);
    int ticks = 0;
    timer->SetOnTimer([&](TPersistent*) {
        ++ticks;
        throw Exception("Editor not instanciated yet");
    });
    // Waiting for the second tick is the real check: the first one has already thrown, so the
    // timer must have survived it.
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));
    timer->SetEnabled(false);
    ASSERT_GE(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].Text, "Editor not instanciated yet.");
}

TEST(ExceptionHandler, OnCreateThatThrowsStillGivesTheForm)
{
    struct ThrowingForm : TForm {
        explicit ThrowingForm(TComponent* owner) : TForm(owner)
        {
            // Set in the constructor, because CreateForm both builds the form and raises OnCreate,
            // leaving the caller no moment in between.
            OnCreate = [](TPersistent*) { throw Exception("This is not a valid Vst Plugin!"); };
        }
    };
    MessageRecorder rec;
    ThrowingForm* form = nullptr;
    Application->CreateForm(&form);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].Text, "This is not a valid Vst Plugin!");
    delete form;
    // The application object is shared by the tests, so it must not keep pointing to the deleted
    // form.
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(ExceptionHandler, OnExceptionReplacesTheMessageBox)
{
    MessageRecorder rec;
    std::string got;
    // Receives the raw message, without the full stop that the message box would add.
    Application->OnException = [&](TPersistent*, const std::exception& e) { got = e.what(); };
    Application->Guarded([] { throw Exception("quiet"); });
    // The handler refers to a local variable and the application outlives this test, so it has to
    // be removed before the function ends.
    Application->OnException = nullptr;
    EXPECT_EQ(got, "quiet");
    EXPECT_TRUE(rec.seen.empty());
}

TEST(Timers, FireFromTheMessageLoopAndNeverNestInTheirOwnHandler)
{
    TComponent owner(nullptr);
    auto* timer = new TTimer(&owner);
    timer->SetInterval(2);
    int ticks = 0, depth = 0, maxDepth = 0;
    // Depth counts the handler calls now on the stack. The first tick pumps messages for 20 ms at
    // an interval of 2 ms, long enough for further ticks to fall due; one delivered there would
    // raise maxDepth to 2.
    timer->SetOnTimer([&](TPersistent* sender) {
        EXPECT_EQ(sender, timer);
        ++ticks;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // A handler that runs the loop (as the grab does) gets no nested tick.
        if (ticks == 1)
            PumpUntil([] { return false; }, 20);
        --depth;
    });
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(maxDepth, 1);

    timer->SetEnabled(false);
    // The count is taken after disabling, then the loop runs for ten more intervals, in which a
    // timer still alive would show itself.
    const int stopped = ticks;
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(ticks, stopped);
}

TEST(Menus, ItemsKeepTheirOrderAndSeparator)
{
    MenuForm m;
    // Items() is the root of the tree: its one child is the drop-down, which in turn holds the
    // four entries.
    ASSERT_EQ(m.menu->Items()->Count(), 1);
    ASSERT_EQ(m.file->Count(), 4);
    EXPECT_EQ(m.file->Items(0), m.open);
    EXPECT_EQ(m.file->Items(3), m.exit);
    EXPECT_TRUE(m.line->IsLine());
    // The item sits two levels down, so the menu is found through its parent item.
    EXPECT_EQ(m.grab->GetParentMenu(), m.menu);
}

TEST(Menus, OnlyEnabledItemsCanBeChosenAndClicksArriveThroughTheLoop)
{
    MenuForm m;
    std::vector<TPersistent*> clicks;
    for (TMenuItem* i : {m.open, m.grab})
        i->OnClick = [&](TPersistent* s) { clicks.push_back(s); };

    // False means that no click was queued. It is the answer for a disabled item and for a
    // separator, although neither is an error.
    EXPECT_FALSE(m.form->PostMenuClick(m.grab)) << "disabled at start";
    EXPECT_FALSE(m.form->PostMenuClick(m.line));
    m.grab->SetEnabled(true);
    // True means queued, not handled; OnClick runs in a later loop pass.
    ASSERT_TRUE(m.form->PostMenuClick(m.grab));
    EXPECT_TRUE(clicks.empty()) << "the click waits for the message loop";
    ASSERT_TRUE(PumpUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks, (std::vector<TPersistent*>{m.grab}));

    // The item itself is still enabled, so the refusal comes from its parent. The parent is
    // enabled again because the rest of the test posts through it.
    m.file->SetEnabled(false);
    EXPECT_FALSE(m.form->PostMenuClick(m.open)) << "a disabled drop-down hides its items";
    m.file->SetEnabled(true);

    // Items added later appear in the native menu too.
    TMenuItem* later = m.Item("Later");
    bool laterClicked = false;
    later->OnClick = [&](TPersistent*) { laterClicked = true; };
    m.file->Add(later);
    // Posted with no loop pass after Add, so the native menu must already know the item by then.
    ASSERT_TRUE(m.form->PostMenuClick(later));
    EXPECT_TRUE(PumpUntil([&] { return laterClicked; }));
}

TEST(Menus, AClickHandlerThatThrowsIsReported)
{
    MessageRecorder rec;
    MenuForm m;
    m.open->OnClick = [](TPersistent*) { throw Exception("File y does not exists"); };
    ASSERT_TRUE(m.form->PostMenuClick(m.open));
    ASSERT_TRUE(PumpUntil([&] { return !rec.seen.empty(); }));
    EXPECT_EQ(rec.seen[0].Text, "File y does not exists.");
}

TEST(Menus, StructureChangesInsideAClickHandlerAreSafe)
{
    MenuForm m;
    int clicks = 0;
    m.open->OnClick = [&](TPersistent*) {
        ++clicks;
        m.file->Remove(m.open); // rebuilds the native menu under the click
        // Remove detaches the item without destroying it, so the same object, with the handler now
        // running, can go back to its old place.
        m.file->Insert(0, m.open);
    };
    ASSERT_TRUE(m.form->PostMenuClick(m.open));
    ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
    // A second click shows that the reinserted item is connected again, not merely that the first
    // handler returned.
    ASSERT_TRUE(m.form->PostMenuClick(m.open));
    EXPECT_TRUE(PumpUntil([&] { return clicks == 2; }));
}

TEST(Forms, CloseAsksOnCloseQueryAndActsOnTheCloseAction)
{
    bool destroyed = false;
    // Has no owner and is not deleted here: the caFree close at the end frees it, and the pointer
    // must not be used after that.
    auto* form = new TForm(nullptr);
    form->OnDestroy = [&](TPersistent*) { destroyed = true; };
    form->ShowForm();
    ASSERT_TRUE(form->Visible());

    // The query comes first and can veto the close, whatever the close action would be.
    form->OnCloseQuery = [](TPersistent*, bool& can) { can = false; };
    form->Close();
    EXPECT_TRUE(form->Visible()) << "refused";

    form->OnCloseQuery = nullptr;
    form->Close();
    EXPECT_FALSE(form->Visible()) << "caHide by default";

    // Shown again because the previous close hid it; otherwise caNone would have nothing visible
    // to keep.
    form->ShowForm();
    form->OnClose = [](TPersistent*, TCloseAction& a) { a = caNone; };
    form->Close();
    EXPECT_TRUE(form->Visible());

    form->OnClose = [](TPersistent*, TCloseAction& a) { a = caFree; };
    form->Close();
    EXPECT_FALSE(destroyed) << "freed only at the next loop pass";
    // Outside any handler, this pass carries out the pending deletion.
    Application->ProcessMessages();
    EXPECT_TRUE(destroyed);
}

TEST(Forms, ReleaseInsideAHandlerWaitsUntilEveryHandlerReturned)
{
    bool destroyed = false;
    auto* form = new TForm(nullptr);
    form->OnDestroy = [&](TPersistent*) { destroyed = true; };
    // Guarded stands for a running handler here. The release stays pending while it is on the
    // stack, even though the inner loop pass gives it a chance to run.
    Application->Guarded([&] {
        form->Release();
        Application->ProcessMessages(); // a loop pass inside the handler
        EXPECT_FALSE(destroyed);
    });
    Application->ProcessMessages();
    EXPECT_TRUE(destroyed);
}

TEST(Forms, OwnedComponentsGoBeforeTheWindowsTheirEditorsLiveIn)
{
    // Stands for the plug-in host: made before the panel, it must still
    // find the panel and the form's window when it closes its editor.
    struct Probe : TComponent {
        Probe(TForm* f, bool* panelSeen, bool* handleSeen)
            : TComponent(f), form(f), panel(panelSeen), handle(handleSeen)
        {}
        // Runs while the form is being deleted, and records what can still be reached through it
        // at that moment.
        ~Probe() override
        {
            auto* p = dynamic_cast<TPanel*>(form->FindComponent("PnGUI"));
            *panel = p != nullptr && p->HandleAllocated();
            *handle = form->HandleAllocated();
        }
        TForm* form;
        // Points to the test's local variable, because the probe itself is gone when the results
        // are checked.
        bool* panel;
        bool* handle;
    };
    bool panelSeen = false, handleSeen = false, destroyedSeen = false;
    auto* form = new TForm(nullptr);
    form->OnDestroy = [&](TPersistent*) { destroyedSeen = form->FindComponent("PnGUI") != nullptr; };
    // Made before the panel, so freeing the components in order of creation reaches the probe
    // while the panel still exists.
    new Probe(form, &panelSeen, &handleSeen);
    auto* panel = new TPanel(form);
    panel->SetName("PnGUI");
    panel->SetParent(form);
    // Asking for the handle makes the native windows exist; without them the probe's handle checks
    // could not succeed.
    ASSERT_NE(panel->Handle(), 0u);
    ASSERT_TRUE(form->HandleAllocated());
    delete form;
    EXPECT_TRUE(destroyedSeen) << "OnDestroy comes before anything is freed";
    EXPECT_TRUE(panelSeen);
    EXPECT_TRUE(handleSeen);
}

} // namespace
