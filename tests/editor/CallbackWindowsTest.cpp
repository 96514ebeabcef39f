// The host callback's window services, asked for by a fixture plug-in
// through the real callback: resizing the editor's control, windows a
// plug-in asks for, and the file selector.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Dialogs.h"
#include "EditorTestSupport.h"
#include "SLV_VSTHost_CallbackWindows.h"

namespace {

// Gives each test a host window with the fixture plug-in loaded, and a way to call the host as
// that plug-in. Nothing is loaded in SetUp, so a test calls Open first and chooses there the
// vendor and how the panel sits in its form.
class CallbackWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Fx.EditorOk()) << Fx.Error();
        // Texts, answers and parameters set by one test would otherwise reach the next through the
        // module's control blocks.
        Fx.ResetAll();
    }

    // The vendor text, its answer and the parameter count are set before Load, so they are in
    // place for whatever the host asks while loading. The log is cleared last, so later counts
    // cover only calls made after opening.
    TCustomVstPlugIn* Open(const std::string& vendor = "Plain Audio", bool aligned = false)
    {
        std::strncpy(Fx.Control().texts[effGetVendorString], vendor.c_str(), kFixtureTextSize - 1);
        Fx.Control().answers[effGetVendorString] = 1;
        Fx.Control().numParams = 2;
        Window = std::make_unique<THostWindow>(142, 59, aligned);
        Window->Show();
        TCustomVstPlugIn* p = Window->Load(Fx.FilePath());
        Fx.ClearLog();
        return p;
    }

    // Calls the host with the fixture's last effect as the caller, which is how the host finds the
    // wrapper concerned. Tests of an unknown caller use Fx.CallHost with a null effect instead.
    VstIntPtr Ask(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr)
    {
        return Fx.CallHost(Fx.LastEffect(), opcode, index, value, ptr, 0.0f);
    }

    // Declared before Window, so it is destroyed after it: the wrapper goes while the fixture
    // object still exists.
    TEditorFixture Fx{"fixture_editor_texts"};
    std::unique_ptr<THostWindow> Window;
};

// Answer is the expected return value and also selects the check: nonzero expects the new size,
// zero expects the old one.
struct TVendorCase {
    const char* Vendor;
    VstIntPtr Answer;
};

class SizeWindowVendors : public CallbackWindows, public ::testing::WithParamInterface<TVendorCase> {};

TEST_P(SizeWindowVendors, ResizeTheEditorsControlUnlessTheVendorIsExcluded)
{
    const TVendorCase c = GetParam();
    TCustomVstPlugIn* p = Open(c.Vendor);
    p->EmbedEditor(Window->Panel);
    // Read after the embed, which may size the control itself, so that the excluded vendors are
    // compared with the size just before the request.
    const int w = Window->Panel->ClientWidth(), h = Window->Panel->ClientHeight();
    EXPECT_EQ(Ask(audioMasterSizeWindow, 300, 200), c.Answer);
    if (c.Answer) {
        EXPECT_EQ(Window->Panel->ClientWidth(), 300);
        EXPECT_EQ(Window->Panel->ClientHeight(), 200);
    } else {
        EXPECT_EQ(Window->Panel->ClientWidth(), w);
        EXPECT_EQ(Window->Panel->ClientHeight(), h);
    }
    // The vendor string was asked for (twice when it passed the first test).
    EXPECT_GE(Fx.Count(effGetVendorString), 1);
}

// The excluded words match in either case and inside a longer text: "the dash company" and "by
// WUSIK.com" both answer 0. They must be unbroken, so "Da sh / Wu sik" still gets its resize.
INSTANTIATE_TEST_SUITE_P(Vendors, SizeWindowVendors,
                         ::testing::Values(TVendorCase{"Plain Audio", 1}, TVendorCase{"DASH Signature", 0},
                                           TVendorCase{"the dash company", 0}, TVendorCase{"dAsH", 0},
                                           TVendorCase{"Wusik", 0}, TVendorCase{"by WUSIK.com", 0},
                                           TVendorCase{"Da sh / Wu sik", 1}));

TEST_F(CallbackWindows, SizeWindowWithoutAShownEditorAnswersZero)
{
    Open();
    // The plug-in is loaded and known here, but without EmbedEditor there is no control to resize.
    EXPECT_EQ(Ask(audioMasterSizeWindow, 300, 200), 0);
    // And from a caller the host does not know.
    EXPECT_EQ(Fx.CallHost(nullptr, audioMasterSizeWindow, 300, 200, nullptr, 0.0f), 0);
}

TEST_F(CallbackWindows, SizeWindowOnAControlThatFillsItsFormResizesTheForm)
{
    // With true the panel is aligned to the form's client area, so its size follows the form. The
    // request for 310 x 190 has to go to the form, and both must end at that size.
    TCustomVstPlugIn* p = Open("Plain Audio", true);
    p->EmbedEditor(Window->Panel);
    EXPECT_EQ(Ask(audioMasterSizeWindow, 310, 190), 1);
    EXPECT_EQ(Window->Form->ClientWidth(), 310);
    EXPECT_EQ(Window->Form->ClientHeight(), 190);
    EXPECT_EQ(Window->Panel->ClientWidth(), 310);
    EXPECT_EQ(Window->Panel->ClientHeight(), 190);
}

TEST_F(CallbackWindows, WindowServicesAskedFromAnotherThreadTouchNothing)
{
    TCustomVstPlugIn* p = Open();
    p->EmbedEditor(Window->Panel);
    const int w = Window->Panel->ClientWidth();
    const int windows = PlugInWindowCount();
    VstWindow request;
    std::memset(&request, 0, sizeof request);
    VstFileSelect select;
    std::memset(&select, 0, sizeof select);
    VstIntPtr answers[3] = {-1, -1, -1};
    // Should a service run anyway, it must not wait for a user.
    int asked = 0;
    TScopedMessageBoxHook box([&](const TMessageBoxRequest&) { return ++asked, idOK; });
    TScopedFileDialogHook dialog([&](TOpenDialog&) { return ++asked, false; });
    std::thread audio([&] {
        answers[0] = Ask(audioMasterSizeWindow, 300, 200);
        answers[1] = Ask(audioMasterOpenWindow, 0, 0, &request);
        answers[2] = Ask(audioMasterOpenFileSelector, 0, 0, &select);
    });
    audio.join();
    for (VstIntPtr a : answers)
        EXPECT_EQ(a, 0);
    EXPECT_EQ(Window->Panel->ClientWidth(), w);
    EXPECT_EQ(PlugInWindowCount(), windows);
    EXPECT_FALSE(FileSelectorOpen());
    EXPECT_EQ(asked, 0);
}

// --- windows asked for by plug-ins ----------------------------------------------

class OpenWindow : public CallbackWindows {
protected:
    VstWindow Request(const char* title, void* parent, int32_t style)
    {
        VstWindow w;
        std::memset(&w, 0, sizeof w);
        std::strncpy(w.title, title, sizeof w.title - 1);
        w.xPos = 15;
        w.yPos = 25;
        w.width = 210;
        w.height = 120;
        w.style = style;
        w.parent = parent;
        return w;
    }
    // The plug-in windows the host component owns.
    std::vector<TForm*> HostWindows() const
    {
        std::vector<TForm*> r;
        for (int i = 0; i < Window->Host->ComponentCount(); ++i)
            if (auto* f = dynamic_cast<TForm*>(Window->Host->Components(i)))
                r.push_back(f);
        return r;
    }

    // Declared before Hook, whose callback appends to it, so it is constructed earlier and
    // destroyed later than the hook.
    std::vector<TMessageBoxRequest> Boxes;
    TScopedMessageBoxHook Hook{[this](const TMessageBoxRequest& r) {
        Boxes.push_back(r);
        return idOK;
    }};
};

TEST_F(OpenWindow, MakesAnUnshownWindowOwnedByTheHostAndTellsTheUser)
{
    Open();
    // The count covers more than this host's windows, so the checks compare with the value before
    // the request.
    const int before = PlugInWindowCount();
    VstWindow w = Request("Plug-in Panel", nullptr, 0);
    // The answer is 0 although a window is made, so only the count and the host's component list
    // show that the request worked.
    EXPECT_EQ(Ask(audioMasterOpenWindow, 0, 0, &w), 0);
    EXPECT_EQ(PlugInWindowCount(), before + 1);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].Text.find("Plug-in Panel"), std::string::npos);
    const auto windows = HostWindows();
    ASSERT_EQ(windows.size(), 1u);
    TForm* f = windows[0];
    EXPECT_EQ(f->Caption(), "Plug-in Panel");
    // Width and height become right and bottom edges: 15 + 210 = 225 and 25 + 120 = 145.
    EXPECT_EQ(f->BoundsRect(), Rect(15, 25, 15 + 210, 25 + 120));
    EXPECT_EQ(f->BorderStyle(), bsSizeToolWin);
    EXPECT_EQ(f->Parent(), nullptr);
    EXPECT_FALSE(f->Visible() && f->Parent());
    // The record's other fields are not filled in.
    EXPECT_EQ(w.winHandle, nullptr);
    // A null record gets the same answer as a served one; the unchanged count tells the two apart.
    EXPECT_EQ(Ask(audioMasterOpenWindow, 0, 0, nullptr), 0);
    EXPECT_EQ(PlugInWindowCount(), before + 1);
}

TEST_F(OpenWindow, NestsOnlyInControlsTheHostKnows)
{
    TCustomVstPlugIn* p = Open();
    p->EmbedEditor(Window->Panel);
    // Its address stands for a parent pointer that is no control. The host may only compare such a
    // pointer with the controls it knows, since using it as a control would be undefined.
    int notAControl = 0;
    struct TCase {
        void* Parent;
        TWinControl* Expected;
        int32_t Style;
        TFormBorderStyle Border;
    };
    // A known control becomes the parent. An unknown pointer, or the panel's window handle in
    // place of its object pointer, leaves the window without a parent but does not stop it being
    // made. The border follows the style alone: 1 gives bsNone, 7 bsSizeable and 0 bsSizeToolWin.
    const TCase cases[] = {
        {Window->Panel, Window->Panel, 1, bsNone},
        {&notAControl, nullptr, 7, bsSizeable},
        {reinterpret_cast<void*>(Window->Panel->Handle()), nullptr, 0, bsSizeToolWin},
    };
    for (const TCase& c : cases) {
        VstWindow w = Request("nested", c.Parent, c.Style);
        Ask(audioMasterOpenWindow, 0, 0, &w);
        // Windows from earlier rounds are still there, so the one just made is the last.
        const auto windows = HostWindows();
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(windows.back()->Parent(), c.Expected);
        EXPECT_EQ(windows.back()->BorderStyle(), c.Border);
    }
    // A window made before is known too.
    TForm* first = HostWindows().front();
    VstWindow w = Request("inner", first, 1);
    Ask(audioMasterOpenWindow, 0, 0, &w);
    EXPECT_EQ(HostWindows().back()->Parent(), first);
}

TEST_F(OpenWindow, EachWindowIsReleasedExactlyOnce)
{
    Open();
    const int before = PlugInWindowCount();
    VstWindow a = Request("a", nullptr, 0);
    Ask(audioMasterOpenWindow, 0, 0, &a);
    Ask(audioMasterOpenWindow, 0, 0, &a);
    EXPECT_EQ(PlugInWindowCount(), before + 2);
    // One goes with an early release, the list forgets it...
    delete HostWindows().front();
    EXPECT_EQ(PlugInWindowCount(), before + 1);
    // ...the other with its host component.
    Window.reset();
    EXPECT_EQ(PlugInWindowCount(), before);
    // A caller the host does not know: the application owns the window
    // until the library's release.
    VstWindow b = Request("b", nullptr, 1);
    EXPECT_EQ(Fx.CallHost(nullptr, audioMasterOpenWindow, 0, 0, &b, 0.0f), 0);
    EXPECT_EQ(PlugInWindowCount(), before + 1);
    ReleasePlugInWindows();
    EXPECT_EQ(PlugInWindowCount(), 0);
    ReleasePlugInWindows(); // nothing left to release twice
    EXPECT_EQ(PlugInWindowCount(), 0);
}

// --- the file selector ------------------------------------------------------------

class FileSelector : public CallbackWindows {
protected:
    void TearDown() override
    {
        // No test leaves a dialog open for the next one.
        Window.reset();
        // Checked only after the window is gone, because a dialog still open is released with its
        // host component.
        EXPECT_FALSE(FileSelectorOpen());
    }

    // The record points into the caller's vector, so that vector must outlive the record and must
    // not grow while it is in use. An empty vector gives a null pointer and a count of 0.
    static VstFileSelect Request(int32_t command, const char* title, std::vector<VstFileType>& types)
    {
        VstFileSelect s;
        std::memset(&s, 0, sizeof s);
        s.command = command;
        std::strncpy(s.title, title, sizeof s.title - 1);
        s.nbFileTypes = static_cast<int32_t>(types.size());
        s.fileTypes = types.empty() ? nullptr : types.data();
        return s;
    }
    static VstFileType Type(const char* name, const char* dos)
    {
        VstFileType t;
        std::memset(&t, 0, sizeof t);
        std::strncpy(t.name, name, sizeof t.name - 1);
        std::strncpy(t.dosType, dos, sizeof t.dosType - 1);
        return t;
    }

    struct TSeen {
        bool Save = false;
        std::string Title, Filter, InitialDir;
        TOpenOptions Options = 0;
    };
    std::vector<TSeen> Seen;
    std::string Answer; // empty: cancel
    TScopedFileDialogHook Hook{[this](TOpenDialog& d) {
        Seen.push_back({d.IsSaveDialog(), d.Title(), d.Filter(), d.InitialDir(), d.Options()});
        if (Answer.empty())
            return false;
        d.SetResult({Answer}, 1);
        return true;
    }};
};

TEST_F(FileSelector, SaveDialogWithFilterHandsOutTheChosenNameUntilClosed)
{
    Open();
    std::vector<VstFileType> types{Type("Wave", "wav"), Type("Aiff sound", "aif")};
    VstFileSelect s = Request(1, "Export sound", types);
    char folder[] = "/tmp/sounds";
    s.initialPath = folder;
    Answer = "/tmp/sounds/take one.wav";
    EXPECT_EQ(Ask(audioMasterOpenFileSelector, 0, 0, &s), 1);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_TRUE(Seen[0].Save);
    EXPECT_EQ(Seen[0].Title, "Export sound");
    EXPECT_EQ(Seen[0].Filter, "Wave (*.wav)|*.wav|Aiff sound (*.aif)|*.aif|");
    EXPECT_EQ(Seen[0].InitialDir, "/tmp/sounds");
    EXPECT_EQ(Seen[0].Options & ofAllowMultiSelect, 0u);
    EXPECT_NE(Seen[0].Options & ofNoChangeDir, 0u); // the host's current folder stays
    ASSERT_NE(s.returnPath, nullptr);
    EXPECT_STREQ(s.returnPath, "/tmp/sounds/take one.wav");
    EXPECT_EQ(s.sizeReturnPath, static_cast<int32_t>(Answer.size()));
    EXPECT_TRUE(FileSelectorOpen());

    // One at a time.
    VstFileSelect second = Request(0, "Other", types);
    EXPECT_EQ(Ask(audioMasterOpenFileSelector, 0, 0, &second), 0);
    EXPECT_EQ(Seen.size(), 1u);
    // Closing needs the same title and a served command.
    VstFileSelect wrongTitle = Request(1, "Export", types);
    EXPECT_EQ(Ask(audioMasterCloseFileSelector, 0, 0, &wrongTitle), 0);
    VstFileSelect wrongCommand = Request(3, "Export sound", types);
    Ask(audioMasterCloseFileSelector, 0, 0, &wrongCommand);
    EXPECT_TRUE(FileSelectorOpen());
    EXPECT_STREQ(s.returnPath, "/tmp/sounds/take one.wav"); // still valid
    EXPECT_EQ(Ask(audioMasterCloseFileSelector, 0, 0, &s), 0);
    EXPECT_FALSE(FileSelectorOpen());

    // Now another one may open.
    Answer.clear();
    EXPECT_EQ(Ask(audioMasterOpenFileSelector, 0, 0, &second), 1);
    EXPECT_EQ(Seen.size(), 2u);
}

TEST_F(FileSelector, CommandsChooseTheDialogAndCancellingClosesIt)
{
    Open();
    std::vector<VstFileType> none;
    struct TCase {
        int32_t Command;
        bool Shown;
        bool Save;
    };
    // Commands 0 and 2 show an open dialog and 1 a save dialog. For 3 and -1 nothing is shown, yet
    // the answer is still 1, so the return value does not say that a dialog appeared.
    for (const TCase c : {TCase{0, true, false}, TCase{2, true, false}, TCase{1, true, true}, TCase{3, false, false},
                          TCase{-1, false, false}}) {
        SCOPED_TRACE(c.Command);
        Seen.clear();
        VstFileSelect s = Request(c.Command, "t", none);
        EXPECT_EQ(Ask(audioMasterOpenFileSelector, 0, 0, &s), 1);
        ASSERT_EQ(Seen.size(), c.Shown ? 1u : 0u);
        if (c.Shown) {
            EXPECT_EQ(Seen[0].Save, c.Save);
            EXPECT_EQ(Seen[0].Filter, "");
        }
        // Cancelled with no returnPath of the plug-in: nothing stays open.
        EXPECT_EQ(s.returnPath, nullptr);
        EXPECT_FALSE(FileSelectorOpen());
    }
    // A plug-in's own returnPath keeps the dialog open even on cancel, and
    // is left as the plug-in set it.
    char own[64] = "mine";
    VstFileSelect s = Request(0, "keep", none);
    s.returnPath = own;
    EXPECT_EQ(Ask(audioMasterOpenFileSelector, 0, 0, &s), 1);
    // Compares the pointers, not the text: the host must not put a buffer of its own in place of
    // the plug-in's.
    EXPECT_EQ(s.returnPath, own);
    EXPECT_TRUE(FileSelectorOpen());
    Ask(audioMasterCloseFileSelector, 0, 0, &s);
    EXPECT_FALSE(FileSelectorOpen());
    EXPECT_EQ(Ask(audioMasterOpenFileSelector, 0, 0, nullptr), 0);
}

TEST_F(FileSelector, AnOpenDialogGoesWithItsHostComponent)
{
    Open();
    std::vector<VstFileType> types{Type("Preset", "fxp")};
    VstFileSelect s = Request(0, "Load preset", types);
    Answer = "/tmp/a.fxp";
    EXPECT_EQ(Ask(audioMasterOpenFileSelector, 0, 0, &s), 1);
    EXPECT_TRUE(FileSelectorOpen());
    Window.reset(); // the host component with its dialog
    EXPECT_FALSE(FileSelectorOpen());
}

} // namespace
