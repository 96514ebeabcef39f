// Showing a plug-in's own editor inside a control, its rectangle, idling,
// capturing its picture and closing it, with a fixture plug-in that draws a
// known picture on an editor window of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bitmap.h"
#include "Capture.h"
#include "EditorTestSupport.h"

namespace {

#define REQUIRE_WINDOW_SYSTEM()                                                                                        \
    do {                                                                                                               \
        if (!HasWindowSystem())                                                                                        \
            GTEST_SKIP() << "needs a display (DISPLAY unset)";                                                         \
    } while (0)

class OwnEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Fx.EditorOk()) << Fx.Error();
        Fx.ResetAll();
    }

    // Loads the fixture into a freshly shown host window.
    TCustomVstPlugIn* Open(int width = 142, int height = 59, bool aligned = true)
    {
        Window = std::make_unique<THostWindow>(width, height, aligned);
        Window->Show();
        TCustomVstPlugIn* p = Window->Load(Fx.FilePath());
        Fx.ClearLog();
        return p;
    }

    // Idles the editor, lets the window system catch up and captures.
    void Capture(TBitmap& bmp)
    {
        Window->PlugIn->IdleEditor();
        for (int i = 0; i < 5; ++i)
            Application->ProcessMessages();
        Window->PlugIn->CaptureEditor(&bmp);
    }

    // Positions where `bmp` differs from the fixture's picture at p0,
    // taken from window position (left, top) on.
    static int Mismatches(const TBitmap& bmp, int left, int top, float p0, std::string* first)
    {
        int bad = 0;
        for (int y = 0; y < bmp.Height(); ++y) {
            const uint32_t* row = bmp.ScanLine(y);
            for (int x = 0; x < bmp.Width(); ++x) {
                const uint32_t want = EditorFixturePixel(x + left, y + top, p0);
                if ((row[x] & 0xFFFFFFu) != want && bad++ == 0 && first)
                    *first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(row[x]) +
                             " instead of " + std::to_string(want);
            }
        }
        return bad;
    }

    TEditorFixture Fx{"fixture_editor_surface"};
    int CloseEvents = 0; // outlives Window, which raises events while it goes
    std::unique_ptr<THostWindow> Window;
};

TEST_F(OwnEditor, EmbedOpensTheEditorInTheControlsWindowOnceAndIdlesIt)
{
    REQUIRE_WINDOW_SYSTEM();
    TCustomVstPlugIn* p = Open();
    std::vector<TWinControl*> shownIn;
    struct TUnbind {
        TCustomVstPlugIn* p;
        ~TUnbind() { p->OnShowEdit = nullptr; }
    } unbind{p};
    p->OnShowEdit = [&](TPersistent* sender, TWinControl* control) {
        EXPECT_EQ(sender, p);
        shownIn.push_back(control);
    };
    p->EmbedEditor(Window->Panel);

    const auto opens = Fx.Events(fkDispatcher);
    ASSERT_EQ(Fx.Count(effEditOpen), 1);
    for (const FixtureEvent& e : opens)
        if (e.opcode == effEditOpen) {
            EXPECT_EQ(e.ptr, static_cast<uint64_t>(Window->Panel->Handle()));
        }
    EXPECT_TRUE(p->EditVisible());
    EXPECT_EQ(p->EditorControl(), Window->Panel);
    EXPECT_EQ(Fx.Count(effEditIdle), 1);
    EXPECT_EQ(Fx.Editor().surfaceOpen, 1);
    // The control takes the editor's size; the panel fills the form, so the
    // form's client area follows.
    EXPECT_EQ(Window->Panel->ClientWidth(), 400);
    EXPECT_EQ(Window->Panel->ClientHeight(), 300);
    EXPECT_EQ(Window->Form->ClientWidth(), 400);

    // A second embed, even into another control, opens nothing and keeps
    // the first control; the event fires again with it.
    TPanel other(nullptr);
    other.SetParent(Window->Form);
    p->EmbedEditor(&other);
    EXPECT_EQ(Fx.Count(effEditOpen), 1);
    EXPECT_EQ(p->EditorControl(), Window->Panel);
    ASSERT_EQ(shownIn.size(), 2u);
    EXPECT_EQ(shownIn[0], Window->Panel);
    EXPECT_EQ(shownIn[1], Window->Panel);
    other.SetParent(nullptr);
}

struct TCaptureCase {
    ERect Rect; // as the plug-in reports it
    float P0;
};

class CaptureCases : public OwnEditor, public ::testing::WithParamInterface<TCaptureCase> {};

TEST_P(CaptureCases, CopiesTheDrawnPictureAtTheRectanglesOffsetPixelForPixel)
{
    REQUIRE_WINDOW_SYSTEM();
    const TCaptureCase c = GetParam();
    Fx.Control().editRect = c.Rect;
    TCustomVstPlugIn* p = Open();
    p->EmbedEditor(Window->Panel);
    // Room for the whole window the plug-in drew, offset included.
    Window->Form->SetClientSize(c.Rect.right, c.Rect.bottom);
    p->SetParameter(0, c.P0);

    TRect r;
    p->EditorBounds(r);
    EXPECT_EQ(r, Rect(c.Rect.left, c.Rect.top, c.Rect.right, c.Rect.bottom));

    TBitmap bmp;
    bmp.SetPixelFormat(TPixelFormat::pf32bit);
    Fx.ClearLog();
    Capture(bmp);
    EXPECT_EQ(Fx.Count(effEditGetRect), 1); // asked again on every capture
    ASSERT_EQ(bmp.Width(), c.Rect.right - c.Rect.left);
    ASSERT_EQ(bmp.Height(), c.Rect.bottom - c.Rect.top);
    EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pf32bit);
    std::string first;
    EXPECT_EQ(Mismatches(bmp, c.Rect.left, c.Rect.top, c.P0, &first), 0) << first;
}

INSTANTIATE_TEST_SUITE_P(Rects, CaptureCases,
                         ::testing::Values(TCaptureCase{MakeERect(0, 0, 400, 300), 0.0f},
                                           TCaptureCase{MakeERect(0, 0, 400, 300), 0.5f},
                                           TCaptureCase{MakeERect(20, 10, 220, 130), 1.0f},
                                           TCaptureCase{MakeERect(0, 0, 97, 33), 0.25f}));

TEST_F(OwnEditor, IdleCallsReachThePluginOnlyWhileShownOrAsked)
{
    REQUIRE_WINDOW_SYSTEM();
    TCustomVstPlugIn* p = Open();
    // Nothing shown, nothing asked: nothing sent.
    EXPECT_EQ(p->IdleEditor(), 0);
    EXPECT_EQ(p->IdlePlugIn(), 0);
    EXPECT_EQ(Fx.Count(effEditIdle), 0);
    EXPECT_EQ(Fx.Count(effIdle), 0);

    p->EmbedEditor(Window->Panel);
    const int paintsAfterOpen = Fx.Editor().paints;
    for (int i = 0; i < 3; ++i)
        p->IdleEditor();
    EXPECT_EQ(Fx.Count(effEditIdle), 4);                // one from the embed
    EXPECT_EQ(Fx.Editor().paints, paintsAfterOpen + 3); // repainted on each
    EXPECT_EQ(Fx.Count(effIdle), 0);

    Fx.CallHost(Fx.LastEffect(), audioMasterNeedIdle);
    p->IdlePlugIn();
    p->IdlePlugIn();
    EXPECT_EQ(Fx.Count(effIdle), 2);
}

TEST_F(OwnEditor, DismissClosesAndASecondEmbedShowsTheEditorAgain)
{
    REQUIRE_WINDOW_SYSTEM();
    TCustomVstPlugIn* p = Open();
    p->OnCloseEdit = [this](TPersistent*) { ++CloseEvents; };
    p->EmbedEditor(Window->Panel);
    p->DismissEditor();
    EXPECT_EQ(CloseEvents, 1);
    EXPECT_EQ(Fx.Count(effEditClose), 1);
    EXPECT_FALSE(p->EditVisible());
    EXPECT_EQ(Fx.Editor().surfaceOpen, 0);
    EXPECT_EQ(p->EditorControl(), Window->Panel); // kept
    EXPECT_EQ(p->IdleEditor(), 0);

    p->EmbedEditor(Window->Panel);
    EXPECT_EQ(Fx.Count(effEditOpen), 2);
    EXPECT_TRUE(p->EditVisible());
    p->SetParameter(0, 0.75f);
    TBitmap bmp;
    Capture(bmp);
    ASSERT_EQ(bmp.Width(), 400);
    std::string first;
    EXPECT_EQ(Mismatches(bmp, 0, 0, 0.75f, &first), 0) << first;
}

TEST_F(OwnEditor, AnOpenAnsweredWithZeroCountsAsClosedButCanBeCaptured)
{
    REQUIRE_WINDOW_SYSTEM();
    Fx.Editor().openAnswer = 0;
    // Room for the editor from the start: nothing idles it to repaint
    // what a later resize uncovers.
    TCustomVstPlugIn* p = Open(400, 300);
    p->EmbedEditor(Window->Panel);
    EXPECT_FALSE(p->EditVisible());
    EXPECT_EQ(Fx.Count(effEditIdle), 0);
    p->DismissEditor();
    EXPECT_EQ(Fx.Count(effEditClose), 0);
    // The window the plug-in opened anyway is there to be read.
    TBitmap bmp;
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
    p->CaptureEditor(&bmp);
    EXPECT_EQ(bmp.Width(), 400);
    EXPECT_EQ(Mismatches(bmp, 0, 0, 0.0f, nullptr), 0);
}

TEST_F(OwnEditor, TheStyleCannotChangeWhileTheEditorIsOpen)
{
    REQUIRE_WINDOW_SYSTEM();
    TCustomVstPlugIn* p = Open();
    p->EmbedEditor(Window->Panel);
    try {
        p->SetGUIStyle(gsList);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Close editor first!");
    }
    EXPECT_EQ(p->GUIStyle(), gsDefault);
    p->DismissEditor();
    p->SetGUIStyle(gsList);
    EXPECT_EQ(p->GUIStyle(), gsList);
}

TEST_F(OwnEditor, AnEditorThatKnowsItsSizeOnlyOnceOpenGetsItThroughSizeWindow)
{
    REQUIRE_WINDOW_SYSTEM();
    // 0 x 0 before the open; the plug-in asks for its size from inside
    // effEditOpen, as some editor toolkits do.
    Fx.Editor().rectZeroUntilOpen = 1;
    Fx.Editor().sizeWindowOnOpen = 1;
    Fx.Control().editRect = MakeERect(0, 0, 333, 222);
    TCustomVstPlugIn* p = Open();
    TRect before;
    p->EditorBounds(before);
    EXPECT_EQ(before, TRect{});
    p->EmbedEditor(Window->Panel);
    EXPECT_EQ(Fx.Editor().sizeWindowAnswer, 1);
    EXPECT_EQ(Window->Panel->ClientWidth(), 333);
    EXPECT_EQ(Window->Panel->ClientHeight(), 222);
    EXPECT_EQ(Window->Form->ClientWidth(), 333);
    EXPECT_EQ(Window->Form->ClientHeight(), 222);
    // Later requests move it too.
    EXPECT_EQ(Fx.CallHost(Fx.LastEffect(), audioMasterSizeWindow, 250, 120), 1);
    EXPECT_EQ(Window->Panel->ClientWidth(), 250);
    EXPECT_EQ(Window->Panel->ClientHeight(), 120);
}

TEST_F(OwnEditor, AControlDestroyedBeforeTheWrapperIsForgotten)
{
    REQUIRE_WINDOW_SYSTEM();
    TCustomVstPlugIn* p = Open();
    p->EmbedEditor(Window->Panel);
    delete Window->Panel;
    Window->Panel = nullptr;
    EXPECT_EQ(p->EditorControl(), nullptr);
    TBitmap bmp;
    EXPECT_THROW(p->CaptureEditor(&bmp), Exception);
    EXPECT_EQ(Fx.CallHost(Fx.LastEffect(), audioMasterSizeWindow, 200, 100), 0);
    p->DismissEditor(); // the plug-in closes its (already gone) window
    EXPECT_EQ(Fx.Count(effEditClose), 1);
}

// Failures that need no window.
TEST(EditorFailures, EmbedWithoutControlAndCaptureBeforeEmbedRaiseAndChangeNothing)
{
    TEditorFixture fx("fixture_editor_surface");
    ASSERT_TRUE(fx.EditorOk()) << fx.Error();
    fx.ResetAll();
    TVstHost host(nullptr);
    host.VstPlugIns()->Add();
    TCustomVstPlugIn* p = host.VstPlugIn(0);
    p->LoadFromFile(fx.FilePath());
    p->SetActive(true);
    fx.ClearLog();

    int shown = 0;
    p->OnShowEdit = [&](TPersistent*, TWinControl*) { ++shown; };
    try {
        p->EmbedEditor(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Control must exist!");
    }
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(p->EditVisible());
    EXPECT_EQ(fx.Count(effEditOpen), 0);

    TBitmap bmp;
    bmp.SetSize(7, 5);
    bmp.ScanLine(0)[0] = 0x123456;
    try {
        p->CaptureEditor(&bmp);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Editor not instanciated yet");
    }
    EXPECT_EQ(bmp.Width(), 7);
    EXPECT_EQ(bmp.Height(), 5);
    EXPECT_EQ(bmp.ScanLine(0)[0], 0x123456u);
    EXPECT_EQ(fx.Count(effEditGetRect), 0);
}

} // namespace
