// Capture of native windows and the X error guard, against a real X server.
// A "plug-in" window is made here with Xlib on a connection of its own, as a
// child of the panel's Handle(), exactly as an editor opens in effEditOpen.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Capture.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "GuiTestSupport.h"
#include "Menus.h"
#include "Process.h"
#include "TestSupport.h"

namespace {

// One size for the form's client area, the editor window and the pattern, so panel coordinates can
// be used as pattern coordinates.
constexpr int kW = 200, kH = 120;

// The known picture: every pixel differs from its neighbours.
uint32_t Pattern(int x, int y)
{
    // The masks make each channel wrap at 256. The last pixel (199, 119) gives 597, 595 and 437,
    // which become 0x55, 0x53 and 0xB5, so the value is 0xB55355.
    return static_cast<uint32_t>(((x * 3) & 0xFF) | (((y * 5) & 0xFF) << 8) | (((x + 2 * y) & 0xFF) << 16));
}

// unique_ptr does not call its deleter for a null pointer, so a display that failed to open is
// never closed.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

class X11Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasWindowSystem())
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        plugin.reset(XOpenDisplay(nullptr));
        ASSERT_TRUE(plugin) << "cannot open DISPLAY";
        if (DefaultDepth(plugin.get(), DefaultScreen(plugin.get())) != 24)
            GTEST_SKIP() << "needs a 24-bit screen";

        form = std::make_unique<TForm>(nullptr);
        menu = new TMainMenu(form.get());
        auto* file = new TMenuItem(form.get());
        file->SetCaption("&File");
        menu->Items()->Add(file);
        form->SetMenu(menu);
        panel = new TPanel(form.get());
        panel->SetBevelOuter(bvNone);
        panel->SetParent(form.get());
        panel->SetAlign(alClient);
        form->SetBounds(300, 200, 10, 10);
        form->SetClientSize(kW, kH);
        form->ShowForm();
        const TWindowHandle parent = panel->Handle();
        ASSERT_NE(parent, 0u);

        Display* d = plugin.get();
        editor = XCreateSimpleWindow(d, static_cast<Window>(parent), 0, 0, kW, kH, 0, 0, 0);
        XMapWindow(d, editor);
        XSync(d, False);
        ASSERT_TRUE(PumpUntil([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(d, editor, &a) && a.map_state == IsViewable;
        })) << "the editor window never became viewable";
        Draw();
    }

    void TearDown() override
    {
        if (plugin && editor)
            XDestroyWindow(plugin.get(), editor);
        if (plugin)
            XSync(plugin.get(), False);
        form.reset();
    }

    void Draw()
    {
        Display* d = plugin.get();
        auto* data = static_cast<char*>(std::malloc(kW * kH * 4));
        XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0, data, kW, kH, 32, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                XPutPixel(img, x, y, Pattern(x, y));
        GC gc = XCreateGC(d, editor, 0, nullptr);
        XPutImage(d, editor, gc, img, 0, 0, 0, 0, kW, kH);
        XFreeGC(d, gc);
        XDestroyImage(img);
        XSync(d, False);
    }

    // Captures (x, y, w, h) of the panel and counts pixels that differ from
    // the pattern (inside the editor) or from black (outside it).
    int Mismatches(int x, int y, int w, int h, bool* readable = nullptr)
    {
        std::vector<uint32_t> buf(static_cast<size_t>(w) * h, 0xDEADBEEF);
        const bool ok = CaptureWindowPixels(panel->Handle(), x, y, w, h, buf.data(), w * 4);
        if (readable)
            *readable = ok;
        int bad = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int px = x + i, py = y + j;
                const bool inside = px >= 0 && py >= 0 && px < kW && py < kH;
                if (buf[static_cast<size_t>(j) * w + i] != (inside ? Pattern(px, py) : 0u))
                    ++bad;
            }
        return bad;
    }

    std::unique_ptr<Display, DisplayCloser> plugin;
    Window editor = 0;
    std::unique_ptr<TForm> form;
    TMainMenu* menu = nullptr;
    TPanel* panel = nullptr;
};

TEST_F(X11Capture, PanelHasTheFormsClientSizeBelowTheMenuBar)
{
    Display* d = plugin.get();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, static_cast<Window>(panel->Handle()), &a));
    EXPECT_EQ(a.width, kW);
    EXPECT_EQ(a.height, kH);
    EXPECT_EQ(a.y, 0) << "the panel fills its client widget";
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, static_cast<Window>(panel->Handle()), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    // The difference on the left is how far the panel starts below the form's top, and on the
    // right what the form's height has beyond the client area. Both are the menu bar's share.
    EXPECT_EQ(y - form->Top(), form->Height() - kH) << "the client area starts below the menu bar";

    form->SetClientSize(400, 300);
    // Resizing goes through the server and the message loop, so the new size is polled for and not
    // expected at once.
    ASSERT_TRUE(PumpUntil([&] {
        return XGetWindowAttributes(d, static_cast<Window>(panel->Handle()), &a) && a.width == 400 && a.height == 300;
    }));
}

TEST_F(X11Capture, ReadsExactPixelsAtEveryOffset)
{
    struct Area {
        int x, y, w, h;
    };
    const Area areas[] = {
        {0, 0, kW, kH},                             // the whole editor
        {20, 10, 50, 40},                           // an editor rectangle whose top and left are not 0
        {kW - 1, kH - 1, 1, 1}, {180, 100, 40, 40}, // partly outside: black there
        {-10, -5, 30, 30},
    };
    for (const Area& a : areas) {
        bool readable = false;
        EXPECT_EQ(Mismatches(a.x, a.y, a.w, a.h, &readable), 0) << a.x << "," << a.y << " " << a.w << "x" << a.h;
        EXPECT_TRUE(readable);
    }
}

TEST_F(X11Capture, IntoABitmapAtItsSize)
{
    TBitmap bmp;
    bmp.SetSize(50, 40);
    ASSERT_TRUE(CaptureWindow(panel->Handle(), 20, 10, bmp));
    int bad = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            bad += bmp.ScanLine(y)[x] != Pattern(20 + x, 10 + y);
    EXPECT_EQ(bad, 0);
}

TEST_F(X11Capture, StaysRightWhileCoveredOrHalfOffScreen)
{
    Display* d = plugin.get();
    // Another program's window on top of the form.
    XSetWindowAttributes sa;
    sa.override_redirect = True;
    sa.background_pixel = WhitePixel(d, DefaultScreen(d));
    const Window cover = XCreateWindow(d, DefaultRootWindow(d), form->Left(), form->Top(), 600, 400, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &sa);
    XMapRaised(d, cover);
    XSync(d, False);
    Application->ProcessMessages();
    EXPECT_EQ(Mismatches(0, 0, kW, kH), 0) << "covered";
    XDestroyWindow(d, cover);
    XSync(d, False);

    form->SetLeft(-kW / 2);
    ASSERT_TRUE(PumpUntil([&] {
        int x = 0, y = 0;
        Window c;
        XTranslateCoordinates(d, static_cast<Window>(panel->Handle()), DefaultRootWindow(d), 0, 0, &x, &y, &c);
        return x < 0;
    }));
    EXPECT_EQ(Mismatches(0, 0, kW, kH), 0) << "half off-screen";
}

// Drawing into the editor (a child window on another connection) is
// reported for the panel, at the place it was drawn; once taken it is not
// reported again, and a wait without drawing reports nothing.
TEST_F(X11Capture, DrawingIntoAChildWindowIsReportedWhereItWasDrawn)
{
    TWindowDamage damage(panel->Handle());
    ASSERT_TRUE(damage.Available()) << "the X server has the Damage extension";
    std::vector<TRect> areas;
    damage.Take(areas); // whatever was drawn before
    areas.clear();
    EXPECT_FALSE(damage.Take(areas)) << "nothing drawn since";
    EXPECT_FALSE(damage.Wait(20.0));

    Display* d = plugin.get();
    GC gc = XCreateGC(d, editor, 0, nullptr);
    XSetForeground(d, gc, 0x00FF8000u);
    XFillRectangle(d, editor, gc, 30, 40, 17, 9);
    XFreeGC(d, gc);
    XFlush(d);
    EXPECT_TRUE(damage.Wait(5000.0)) << "a wait ends when drawing is reported";
    ASSERT_TRUE(damage.Take(areas));
    TRect box{kW, kH, 0, 0};
    for (const TRect& a : areas)
        box = TRect{std::min(box.Left, a.Left), std::min(box.Top, a.Top), std::max(box.Right, a.Right),
                    std::max(box.Bottom, a.Bottom)};
    EXPECT_EQ(box, (TRect{30, 40, 47, 49}));
    areas.clear();
    EXPECT_FALSE(damage.Take(areas)) << "taken once";
}

TEST_F(X11Capture, AWindowThatIsGoneReadsAsBlackWithoutEndingTheProgram)
{
    const unsigned foreign = WindowSystemErrorCount();
    // Starts out white, so the black expected below must have been written by the failed call.
    std::vector<uint32_t> buf(16, 0xFFFFFFFF);
    EXPECT_FALSE(CaptureWindowPixels(0x7FFFFFF0, 0, 0, 4, 4, buf.data(), 16));
    EXPECT_EQ(buf, std::vector<uint32_t>(16, 0u));
    EXPECT_EQ(WindowSystemErrorCount(), foreign) << "our own connection's errors are not a plug-in's";
}

TEST_F(X11Capture, TheKeyboardReachesTheMenuThroughItsAccelerators)
{
    const std::string xdotool = vl::FindOnPath("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "needs xdotool";
    auto* file = menu->Items()->Items(0);
    auto* open = new TMenuItem(form.get());
    open->SetCaption("Open VST Plugin...");
    auto* exit = new TMenuItem(form.get());
    exit->SetCaption("E&xit");
    file->Add(open);
    file->Add(exit);
    std::vector<TMenuItem*> clicks;
    for (TMenuItem* i : {open, exit})
        i->OnClick = [&clicks](TPersistent* s) { clicks.push_back(static_cast<TMenuItem*>(s)); };
    form->ShowForm(); // takes the focus even without a window manager
    Application->ProcessMessages();

    // Alt+F opens "&File"; X is "E&xit"'s letter. xdotool only queues the
    // keys at the server, the loop below handles them.
    const vltest::TProgramRun keys = vltest::RunProgram(xdotool, {"key", "--delay", "20", "alt+f", "x"});
    ASSERT_EQ(keys.Code, 0) << keys.Output;
    ASSERT_TRUE(PumpUntil([&] { return !clicks.empty(); })) << "no menu command arrived";
    EXPECT_EQ(clicks, (std::vector<TMenuItem*>{exit}));
}

int gPluginHandlerCalls = 0;
int PluginHandler(Display*, XErrorEvent*)
{
    ++gPluginHandlerCalls; // stands for a toolkit's handler that exits
    return 0;
}

TEST(XErrorGuard, ErrorsOfPlugInConnectionsNeverEndTheProgram)
{
    if (!HasWindowSystem())
        GTEST_SKIP() << "needs an X server (DISPLAY)";
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(nullptr));
    ASSERT_TRUE(d);

    // A plug-in replaced the handler; the host puts its guard back.
    XSetErrorHandler(PluginHandler);
    GuardWindowSystemErrors();
    const unsigned before = WindowSystemErrorCount();
    XMapWindow(d.get(), 0x7FFFFFF0);                                  // BadWindow
    char* name = XGetAtomName(d.get(), static_cast<Atom>(0x7FFFFFF)); // BadAtom, as editors raise
    XSync(d.get(), False);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(WindowSystemErrorCount(), before + 2);
    EXPECT_EQ(gPluginHandlerCalls, 0) << "a handler installed over the guard is not chained";
}

} // namespace
