// The Win32 backend against real windows: what the program sets reaches the
// native windows (menu bar, client size, control state), what the user does
// to a native window comes back to the portable controls, and a child window
// drawn with GDI inside the panel, as a plug-in's editor is, is captured
// pixel-exact.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Capture.h"
#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "GuiPeers.h"
#include "GuiTestSupport.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace {

// Drives the portable controls and their native windows from both sides, reading each result back
// through the Win32 API. The form and wiring tests set a property and query the handle, or send
// the native message and look at the control and its events. The capture tests need a painted
// child window first: the fixture shows a form, creates the editor on its panel and pumps messages
// until the paint counter rises. What is captured is then compared with the same pattern function
// that the editor painted from, so both sides share one definition of the right pixel.
HWND Hwnd(TControl* c)
{
    return reinterpret_cast<HWND>(c->Peer()->Handle());
}

// The left and top of a client rectangle are 0 by definition, so callers read right and bottom as
// width and height.
RECT ClientRectOf(HWND h)
{
    RECT r{};
    GetClientRect(h, &r);
    return r;
}

// The grabber's window: its menu and the panel filling the client area.
struct MainWindow : MenuForm {
    // Owned by the form, so it goes when the form does. The base class is constructed before this
    // initializer runs, which is why form can already be used here.
    TPanel* panel = new TPanel(form.get());

    MainWindow(int clientWidth, int clientHeight)
    {
        panel->SetBevelOuter(bvNone);
        panel->SetParent(form.get());
        panel->SetAlign(alClient);
        // The 10 by 10 is a placeholder; what counts here is the position. The client size has to
        // be set afterwards, because a later SetBounds would overwrite it.
        form->SetBounds(286, 77, 10, 10);
        form->SetClientSize(clientWidth, clientHeight);
    }
};

std::string MenuText(HMENU m, UINT pos)
{
    // Zeroed, so a position without text comes back as an empty string. Positions count separators
    // too, which is why the item after the line is found at 3 and not at 2.
    char buf[256] = {};
    GetMenuStringA(m, pos, buf, sizeof(buf), MF_BYPOSITION);
    return buf;
}

TEST(Win32Forms, MenuBarMirrorsTheItemsInOrderWithTheirStates)
{
    MainWindow w(142, 59);
    HMENU bar = GetMenu(Hwnd(w.form.get()));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(MenuText(bar, 0), "&File");
    HMENU drop = GetSubMenu(bar, 0);
    ASSERT_NE(drop, nullptr);
    ASSERT_EQ(GetMenuItemCount(drop), 4);
    EXPECT_EQ(MenuText(drop, 0), "Open VST Plugin...");
    EXPECT_EQ(MenuText(drop, 1), "Grab Knobs...");
    EXPECT_EQ(MenuText(drop, 3), "E&xit");
    EXPECT_TRUE(GetMenuState(drop, 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(drop, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(drop, 0, MF_BYPOSITION) & MF_GRAYED);

    // The checks that follow use the drop-down handle taken earlier, so enabling and renaming an
    // item must leave that native menu in existence.
    w.grab->SetEnabled(true);
    w.grab->SetCaption("Grab &Knobs...");
    EXPECT_FALSE(GetMenuState(drop, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(MenuText(drop, 1), "Grab &Knobs...");

    w.line->SetVisible(false);
    // Fetched again, since hiding an item may rebuild the drop-down under a new handle. With the
    // separator gone, the last item moves from position 3 to 2.
    drop = GetSubMenu(GetMenu(Hwnd(w.form.get())), 0);
    ASSERT_EQ(GetMenuItemCount(drop), 3) << "hidden items leave the native menu";
    EXPECT_EQ(MenuText(drop, 2), "E&xit");
}

TEST(Win32Forms, ClientSizeIsTheNativeClientAreaBelowTheMenuBar)
{
    MainWindow w(142, 59);
    HWND form = Hwnd(w.form.get());
    RECT wr;
    GetWindowRect(form, &wr);
    EXPECT_EQ(wr.left, 286);
    EXPECT_EQ(wr.top, 77);
    // Grows and then shrinks, so a size that only follows in one direction is noticed. The last
    // pair must stay 320 by 164, as the border style check after the loop expects it.
    for (auto [cw, ch] : {std::pair{142, 59}, std::pair{400, 300}, std::pair{320, 164}}) {
        w.form->SetClientSize(cw, ch);
        const RECT cr = ClientRectOf(form);
        EXPECT_EQ(cr.right, cw);
        EXPECT_EQ(cr.bottom, ch);
        EXPECT_EQ(w.form->ClientWidth(), cw);
        EXPECT_EQ(w.form->ClientHeight(), ch);
        const RECT pr = ClientRectOf(Hwnd(w.panel));
        EXPECT_EQ(pr.right, cw) << "the panel fills the client area";
        EXPECT_EQ(pr.bottom, ch);
    }
    GetWindowRect(form, &wr);
    EXPECT_EQ(wr.left, 286) << "sizing keeps the position";

    // The new frame may have another thickness, so the outer rectangle has to be recalculated to
    // keep the client area. The old handle is still used to check, so the style must change on the
    // existing window.
    w.form->SetBorderStyle(bsSizeToolWin);
    EXPECT_EQ(ClientRectOf(form).right, 320) << "another frame keeps the client size";
    EXPECT_EQ(ClientRectOf(form).bottom, 164);
}

TEST(Win32Forms, UserResizeAndCloseReachTheForm)
{
    MainWindow w(200, 100);
    w.form->ShowForm();
    HWND form = Hwnd(w.form.get());
    RECT wr;
    GetWindowRect(form, &wr);
    // As a drag of the window's edge: the window system sizes the window.
    SetWindowPos(form, nullptr, 0, 0, wr.right - wr.left + 50, wr.bottom - wr.top + 30, SWP_NOMOVE | SWP_NOZORDER);
    // The frame and menu bar keep their size, so the whole growth goes to the client area: 200 +
    // 50 = 250 and 100 + 30 = 130. No messages are pumped in between, so the form and the panel
    // must follow while SetWindowPos is still running.
    EXPECT_EQ(w.form->ClientWidth(), 250);
    EXPECT_EQ(w.form->ClientHeight(), 130);
    EXPECT_EQ(w.panel->Width(), 250);
    EXPECT_EQ(ClientRectOf(Hwnd(w.panel)).bottom, 130);

    bool asked = false;
    // Leaves the close action as it was passed in, so the default action is what the checks below
    // see.
    w.form->OnClose = [&](TPersistent*, TCloseAction&) { asked = true; };
    SendMessageA(form, WM_CLOSE, 0, 0);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(w.form->Visible()) << "hidden (caHide), not destroyed";
    EXPECT_FALSE(IsWindowVisible(form));
    EXPECT_TRUE(IsWindow(form));
}

TEST(Win32Wiring, UserChangesOfNativeControlsReachOnChangeAndProgramChangesReachTheControls)
{
    TComponent owner(nullptr);
    auto* panel = new TPanel(&owner);
    panel->SetBounds(0, 0, 300, 100);
    auto* bar = new TScrollBar(&owner);
    bar->SetParent(panel);
    bar->SetMax(1000);
    // Differs from a line step of 1, so the page and line scrolls further down give different
    // positions.
    bar->SetLargeChange(10);
    auto* track = new TTrackBar(&owner);
    track->SetParent(panel);
    track->SetMax(100);
    auto* box = new TComboBox(&owner);
    box->SetStyle(csDropDownList);
    box->SetParent(panel);
    for (const char* s : {"Gain", "Cutoff"})
        box->Items().Add(s);
    std::vector<std::string> events;
    bar->OnChange = [&](TPersistent*) { events.push_back("bar " + std::to_string(bar->Position())); };
    track->OnChange = [&](TPersistent*) { events.push_back("track " + std::to_string(track->Position())); };
    box->OnChange = [&](TPersistent*) { events.push_back("box " + std::to_string(box->ItemIndex())); };
    // Taken before the changes below, which therefore have to arrive in these very windows and not
    // in newly made ones.
    HWND hp = Hwnd(panel), hb = Hwnd(bar), ht = Hwnd(track), hc = Hwnd(box);

    // Program changes: the native controls follow, nothing echoes back.
    bar->SetPosition(123);
    track->SetPosition(54);
    box->SetItemIndex(1);
    // GetScrollInfo needs the structure's size in its first field and the wanted fields in the
    // mask.
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(hb, SB_CTL, &si));
    EXPECT_EQ(si.nPos, 123);
    EXPECT_EQ(si.nMax, 1000);
    EXPECT_EQ(SendMessageA(ht, TBM_GETPOS, 0, 0), 54);
    EXPECT_EQ(SendMessageA(ht, TBM_GETRANGEMAX, 0, 0), 100);
    EXPECT_EQ(SendMessageA(hc, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(hc, CB_GETCURSEL, 0, 0), 1);
    // Setting a bar from code raises its OnChange exactly once; a second entry would mean that the
    // native control had echoed the change. Selecting a combo box item from code raises nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"bar 123", "track 54"})) << "only the bars' own OnChange";
    events.clear();

    // User changes, as the native controls report them to their parent.
    SendMessageA(hp, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(hb));
    // A native scroll bar does not move its own thumb; it sends the request to its parent with its
    // handle in lParam, and the program sets the position. From 123, the page step gives 133, the
    // line step back 132, and SB_RIGHT the maximum of 1000.
    SendMessageA(hp, WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), reinterpret_cast<LPARAM>(hb));
    SendMessageA(hp, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), reinterpret_cast<LPARAM>(hb));
    // The track bar and the combo box move themselves on a key and tell
    // their parent, which must be the panel they were put on.
    SendMessageA(ht, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(hc, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"bar 133", "bar 132", "bar 1000", "track 55", "box 0"}));
    EXPECT_EQ(box->Text(), "Gain");
    // Windows limits the position to the maximum less (page - 1), so 1000 can be held only if the
    // native page size is 0 or 1.
    ASSERT_TRUE(GetScrollInfo(hb, SB_CTL, &si));
    EXPECT_EQ(si.nPos, 1000);

    // A handler that throws is reported by the default handler; the change stays.
    std::vector<std::string> shown;
    // Answers the box at once; a real one would wait for a user and stall the test.
    TScopedMessageBoxHook hook([&](const TMessageBoxRequest& r) {
        shown.push_back(r.Text);
        return idOK;
    });
    // The exception starts inside a native message, so it has to be caught before it leaves the
    // window procedure. The position moves from 55 to 56 before the handler runs, and the failure
    // does not undo it.
    track->OnChange = [](TPersistent*) { throw Exception("String too short"); };
    SendMessageA(ht, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"String too short."}));
    EXPECT_EQ(track->Position(), 56);
}

TEST(Win32Wiring, RemadeControlsKeepTheirState)
{
    // A combo box's style and a bar's orientation need a new native window.
    TComponent owner(nullptr);
    auto* panel = new TPanel(&owner);
    auto* box = new TComboBox(&owner);
    box->SetParent(panel);
    for (const char* s : {"a", "b", "c"})
        box->Items().Add(s);
    box->SetItemIndex(2);
    // Set after the items and the selection, so the new native window has to be filled from what
    // the control remembers.
    box->SetStyle(csDropDownList);
    // Read after the style change, because a handle taken earlier could belong to the replaced
    // window.
    HWND hc = Hwnd(box);
    EXPECT_EQ(GetParent(hc), Hwnd(panel));
    EXPECT_TRUE(GetWindowLongPtrA(hc, GWL_STYLE) & CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessageA(hc, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(hc, CB_GETCURSEL, 0, 0), 2);

    auto* track = new TTrackBar(&owner);
    track->SetParent(panel);
    track->SetMax(100);
    track->SetPosition(40);
    // Comes last for the same reason: range and position must survive the change of tick style.
    track->SetTickStyle(tsNone);
    HWND ht = Hwnd(track);
    EXPECT_TRUE(GetWindowLongPtrA(ht, GWL_STYLE) & TBS_NOTICKS);
    EXPECT_EQ(SendMessageA(ht, TBM_GETPOS, 0, 0), 40);
    EXPECT_EQ(GetParent(ht), Hwnd(panel));
}

// ---- capture -----------------------------------------------------------------

constexpr int kW = 200, kH = 120;

// The known picture: every pixel differs from its neighbours.
uint32_t Pattern(int x, int y)
{
    // One channel in each of the low three bytes, with the top byte 0, as whole 32-bit values are
    // compared. Pattern(20, 10) is 60, 50 and 40, that is 0x0028323C. The masks make each channel
    // wrap at 256.
    return static_cast<uint32_t>(((x * 3) & 0xFF) | (((y * 5) & 0xFF) << 8) | (((x + 2 * y) & 0xFF) << 16));
}

// A stand-in for a plug-in's editor: a child window that paints the pattern
// with GDI.
int gPaints = 0;
// Handles painting itself and leaves every other message to the default procedure. The counter
// rises after EndPaint, so a waiting test sees it once the drawing calls are done.
LRESULT CALLBACK EditorProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_PAINT) {
        // Built at the first paint and reused by later ones.
        static std::vector<uint32_t> pixels = [] {
            std::vector<uint32_t> p(kW * kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    p[y * kW + x] = Pattern(x, y);
            return p;
        }();
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(h, &ps);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = kW;
        // Negative height means rows run from the top down, matching the pattern's y. A positive
        // one would turn the picture upside down.
        bi.bmiHeader.biHeight = -kH;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        SetDIBitsToDevice(dc, 0, 0, kW, kH, 0, 0, 0, kH, pixels.data(), &bi, DIB_RGB_COLORS);
        EndPaint(h, &ps);
        ++gPaints;
        return 0;
    }
    return DefWindowProcA(h, msg, w, l);
}

class Win32Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = EditorProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TestGdiEditor";
        // The class stays registered after a test. Registering the name again in the same process
        // fails and leaves the first registration in use, so the result is not checked.
        RegisterClassA(&wc);
        window = std::make_unique<MainWindow>(kW, kH);
        window->form->ShowForm();
        // Reset before the editor exists, so the wait below is ended by this editor's paint and
        // not by an earlier test's.
        gPaints = 0;
        editor = CreateWindowExA(0, "TestGdiEditor", "", WS_CHILD | WS_VISIBLE, 0, 0, kW, kH, Hwnd(window->panel),
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(PumpUntil([] { return gPaints > 0; })) << "the editor never painted";
        Application->ProcessMessages();
    }
    // Runs even when SetUp stopped at a failed assertion, hence the null check. The editor goes
    // first, because destroying the form's windows would take the child along and leave a dead
    // handle here.
    void TearDown() override
    {
        if (editor)
            DestroyWindow(editor);
        window.reset();
    }

    std::unique_ptr<MainWindow> window;
    HWND editor = nullptr;
};

TEST_F(Win32Capture, TheEditorInsideThePanelIsReadPixelExactAtTheEditorOffset)
{
    // An editor rectangle with left 20 and top 10: the copy starts there.
    TBitmap bmp;
    // 180 by 110, so the last pixel read is (199, 119), the editor's bottom right corner.
    bmp.SetSize(kW - 20, kH - 10);
    ASSERT_TRUE(CaptureWindow(window->panel->Handle(), 20, 10, bmp));
    // Counts every differing pixel but reports the first five, so a wholly wrong picture does not
    // flood the log.
    int wrong = 0;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            if (bmp.ScanLine(y)[x] != Pattern(x + 20, y + 10) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << bmp.ScanLine(y)[x] << " instead of "
                              << Pattern(x + 20, y + 10);
    EXPECT_EQ(wrong, 0);

    // The form's whole window holds the panel below the frame and the menu
    // bar: read there, it gives the same picture.
    POINT inForm{0, 0};
    // Both points are in screen coordinates, so their difference is the panel's offset inside the
    // whole window, frame and menu bar included. Row 7 of the editor is then read from there.
    ClientToScreen(Hwnd(window->panel), &inForm);
    RECT fr;
    GetWindowRect(Hwnd(window->form.get()), &fr);
    std::vector<uint32_t> row(kW);
    ASSERT_TRUE(CaptureWindowPixels(window->form->Handle(), inForm.x - fr.left, inForm.y - fr.top + 7, kW, 1,
                                    row.data(), kW * 4));
    for (int x = 0; x < kW; ++x)
        ASSERT_EQ(row[x], Pattern(x, 7)) << "x " << x;
}

TEST_F(Win32Capture, AreasOutsideTheWindowAreBlackAndAMissingWindowReadsNothing)
{
    const int w = 30, h = 4;
    // The pattern's top byte is 0, so a pixel the capture leaves unwritten matches neither the
    // pattern nor black.
    std::vector<uint32_t> px(w * h, 0xDEADBEEF);
    // Starts 10 pixels before the right edge and 2 rows above the top.
    ASSERT_TRUE(CaptureWindowPixels(window->panel->Handle(), kW - 10, -2, w, h, px.data(), w * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Columns 0 to 9 map to x 190 to 199 and the other 20 lie past the edge; rows 0 and 1
            // lie above the window. So px at column 0, row 2 must be Pattern(190, 0).
            const int wx = kW - 10 + x, wy = y - 2;
            const uint32_t expected = (wx < kW && wy >= 0) ? Pattern(wx, wy) : 0u;
            ASSERT_EQ(px[y * w + x], expected) << "pixel " << x << "," << y;
        }

    // Creating and destroying a window yields a handle that was real but no longer names one.
    HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    // Refilled, so the 120 zeros counted below must come from the failing call itself.
    std::fill(px.begin(), px.end(), 0xDEADBEEF);
    EXPECT_FALSE(CaptureWindowPixels(reinterpret_cast<TWindowHandle>(gone), 0, 0, w, h, px.data(), w * 4));
    EXPECT_EQ(std::count(px.begin(), px.end(), 0u), w * h) << "the area is black";
}

} // namespace
