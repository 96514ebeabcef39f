// Win32 peers of the child controls: the common native-window core, the
// panel and label (our own window classes, painted here) and the system's
// scroll bar, track bar and combo box. Notifications of the system controls
// arrive at their parent, one of our windows, which hands them back to the
// child's peer (Reflected).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "GuiWin32.h"
#include "StdCtrls.h"

namespace GuiWin32 {

namespace {
HWND H(Hwnd h)
{
    return static_cast<HWND>(h);
}

// A device context of the screen, released in every case.
class ScreenDC {
public:
    ScreenDC() : FDC(GetDC(nullptr)) {}
    ~ScreenDC()
    {
        if (FDC)
            ReleaseDC(nullptr, FDC);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC get() const { return FDC; }

private:
    HDC FDC;
};

// A GDI object selected into a DC for the scope.
class Selection {
public:
    // A null object selects nothing, and the destructor then has nothing to put back. Declare a
    // Selection after the holder of its device context, so that the old object returns before the
    // context is released.
    Selection(HDC dc, HGDIOBJ obj) : FDC(dc), FOld(obj ? SelectObject(dc, obj) : nullptr) {}
    ~Selection()
    {
        if (FOld)
            SelectObject(FDC, FOld);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// BeginPaint/EndPaint for the scope.
class Paint {
public:
    // BeginPaint also validates the update region. Without it Windows would send WM_PAINT again
    // and again, even if nothing needed drawing.
    explicit Paint(HWND hwnd) : FWnd(hwnd) { FDC = BeginPaint(hwnd, &FPS); }
    ~Paint() { EndPaint(FWnd, &FPS); }
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;
    HDC dc() const { return FDC; }

private:
    HWND FWnd;
    PAINTSTRUCT FPS{};
    HDC FDC;
};

// Gives each child window its own control id. Notifications are matched to peers by window handle,
// so the number itself carries no meaning here.
int gNextChildId = 100;
} // namespace

// ---- the common core ---------------------------------------------------------

WindowPeer::~WindowPeer()
{
    // The window goes before the brush it paints with. The font handle is not deleted, since the
    // font cache owns it.
    DestroyNative();
    if (FBrush)
        DeleteObject(static_cast<HGDIOBJ>(FBrush));
}

// Builds the window from the stored fields alone, so the first creation and a later remake take
// the same path. It calls the virtual NativeBounds, so a constructor must call it from the body of
// the class that overrides that method, as ComboBoxPeer does; a base constructor would get the
// base version.
void WindowPeer::CreateNative(const char* className, uint32_t style, uint32_t exStyle)
{
    EnsureStarted();
    const TRect nb = NativeBounds(FBounds);
    HWND parent = H(ParentWindowFor(FParent));
    if (FVisible)
        style |= WS_VISIBLE;
    if (!FEnabled)
        style |= WS_DISABLED;
    // For a child window the menu argument of CreateWindowExA is the control id; for other windows
    // it would be a menu, so it stays null.
    const bool child = (style & WS_CHILD) != 0;
    // The background brush exists before the first WM_ERASEBKGND.
    if (!FBrush)
        FBrush = CreateSolidBrush(FColor & 0xFFFFFF);
    Block block(this);
    HWND hwnd = CreateWindowExA(exStyle, className, FCaption.c_str(), style, nb.Left, nb.Top, nb.Width(), nb.Height(),
                                parent, child ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(gNextChildId++)) : nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (!hwnd)
        throw Exception("Error creating window");
    FWindow = hwnd;
    // Kept for DoSetParent, which compares it with the next parent to decide whether the window
    // must be made anew.
    FCreationParent = parent;
    // For panels and labels this starts the flow of messages to WindowProc. The system controls
    // keep their own window procedure; for them the entry lets the parent find the peer that a
    // notification belongs to.
    RegisterWindow(hwnd, this);
    if (!FFontHandle)
        FFontHandle = FontHandle(FFont);
    // System controls draw with the font they are sent here, while panels and labels select
    // FFontHandle themselves when they paint.
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FFontHandle), FALSE);
}

void WindowPeer::DestroyNative()
{
    if (!FWindow)
        return;
    HWND hwnd = H(FWindow);
    // The entry and FWindow go before DestroyWindow, so that the closing messages do not reach a
    // peer that may already be in its destructor.
    UnregisterWindow(hwnd);
    FWindow = nullptr;
    // The system may have destroyed the window already, along with a parent; then only the
    // bookkeeping above was left to do.
    if (!IsWindow(hwnd))
        return;
    // Our controls still inside (they normally left already) go to the
    // parking place instead of dying with this window.
    HWND util = H(UtilityWindow());
    std::vector<HWND> ours;
    // The children are listed before any is moved, because SetParent changes the sibling chain
    // being walked. Children without a peer are left out and are destroyed with the window.
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (FromWindow(c))
            ours.push_back(c);
    for (HWND c : ours)
        ::SetParent(c, util);
    DestroyWindow(hwnd);
}

// Only what the peer holds in its fields survives this. A new property of a control must be stored
// and sent again by its Remake, or it is lost here.
void WindowPeer::RemakeNative()
{
    DestroyNative();
    Remake();
}

// For properties that Windows reads only while creating a window. The field is set before the
// remake because Make reads it: a change of FKind to sbVertical leads to a new window with
// SBS_VERT. An equal value returns early and spares the window.
void WindowPeer::SetCreationStyle(int& field, int value)
{
    if (value == field)
        return;
    field = value;
    RemakeNative();
}

// Drops the handle without destroying the window, for use when the window is about to die with its
// parent. Later setters then only store their values.
void WindowPeer::ForgetWindow()
{
    if (FWindow)
        UnregisterWindow(FWindow);
    FWindow = nullptr;
}

// A control without a parent, or whose parent yields no handle, goes into the utility window, so a
// child window has a parent at all times.
Hwnd WindowPeer::ParentWindowFor(TWinControl* parent) const
{
    if (parent) {
        if (HWND p = reinterpret_cast<HWND>(parent->Handle()))
            return p;
    }
    return UtilityWindow();
}

void WindowPeer::DoSetParent(TWinControl* parent)
{
    FParent = parent;
    if (!FWindow)
        return;
    HWND target = H(ParentWindowFor(parent));
    // Parked controls tell no one, so leaving a parent needs no new window.
    if (parent && NotifiesCreationParent() && target != H(FCreationParent)) {
        // Such controls keep sending notifications to the parent they were made with. Made while
        // parked and then put on form A, the control gets a new window. Taken off A and put back
        // on it, the window is only moved, since A is still its creation parent.
        RemakeNative();
        return;
    }
    Block block(this);
    ::SetParent(H(FWindow), target);
    // A child's position counts from its parent's client area, so the bounds are applied again
    // under the new parent.
    const TRect nb = NativeBounds(FBounds);
    SetWindowPos(H(FWindow), nullptr, nb.Left, nb.Top, nb.Width(), nb.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowPeer::DoSetBounds(const TRect& bounds)
{
    // Stored before the window moves: a panel gets WM_WINDOWPOSCHANGED inside SetWindowPos, and
    // ReportBoundsFromSystem compares against this value.
    FBounds = bounds;
    if (!FWindow)
        return;
    Block block(this);
    const TRect nb = NativeBounds(bounds);
    SetWindowPos(H(FWindow), nullptr, nb.Left, nb.Top, nb.Width(), nb.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowPeer::DoSetVisible(bool visible)
{
    FVisible = visible;
    if (!FWindow)
        return;
    Block block(this);
    // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
    ShowWindow(H(FWindow), visible ? SW_SHOWNA : SW_HIDE);
}

void WindowPeer::DoSetEnabled(bool enabled)
{
    FEnabled = enabled;
    if (!FWindow)
        return;
    Block block(this);
    EnableWindow(H(FWindow), enabled ? TRUE : FALSE);
}

void WindowPeer::DoSetCaption(const std::string& caption)
{
    FCaption = caption;
    if (!FWindow)
        return;
    Block block(this);
    SetWindowTextA(H(FWindow), caption.c_str());
    // Panels and labels draw FCaption themselves, so a new window text must be followed by a
    // repaint.
    InvalidateRect(H(FWindow), nullptr, TRUE);
}

void WindowPeer::DoSetFont(const TFont& font)
{
    FFont = font;
    // The previous handle is simply dropped, not deleted, as other controls may be using the same
    // cached font.
    FFontHandle = FontHandle(font);
    if (!FWindow)
        return;
    Block block(this);
    SendMessageA(H(FWindow), WM_SETFONT, reinterpret_cast<WPARAM>(FFontHandle), TRUE);
    InvalidateRect(H(FWindow), nullptr, TRUE);
}

void WindowPeer::DoSetColor(TColor color)
{
    FColor = color;
    // The mask keeps the three colour bytes and drops the top one: 0x01FF8000 becomes 0x00FF8000,
    // the form a COLORREF needs.
    HBRUSH brush = CreateSolidBrush(color & 0xFFFFFF);
    if (FBrush)
        DeleteObject(static_cast<HGDIOBJ>(FBrush));
    FBrush = brush;
    // System controls that ask for a brush through WM_CTLCOLOR messages do so again when
    // repainting, and so pick up the new one.
    if (FWindow)
        InvalidateRect(H(FWindow), nullptr, TRUE);
}

void WindowPeer::DoInvalidate()
{
    if (FWindow)
        InvalidateRect(H(FWindow), nullptr, TRUE);
}

void WindowPeer::DoUpdate()
{
    // Paints at once what is already marked invalid; with nothing marked, no WM_PAINT is sent.
    if (FWindow)
        UpdateWindow(H(FWindow));
}

// Measures on a screen device context, so it works before the control has a window. If the context
// or the measuring fails, the extent is zero in both directions.
TPoint WindowPeer::DoTextExtent(const std::string& text, const TFont& font) const
{
    ScreenDC dc;
    if (!dc.get())
        return TPoint{};
    Selection sel(dc.get(), static_cast<HGDIOBJ>(FontHandle(font)));
    SIZE size{};
    if (!GetTextExtentPoint32A(dc.get(), text.c_str(), static_cast<int>(text.size()), &size))
        return TPoint{};
    if (text.empty()) {
        // No text has no width but still one line's height.
        TEXTMETRICA tm{};
        GetTextMetricsA(dc.get(), &tm);
        size.cy = tm.tmHeight;
    }
    return TPoint{size.cx, size.cy};
}

// Tells the control about a move or resize that did not come from the control itself. FBlock above
// zero marks changes the peer is making, which must not come back as news.
void WindowPeer::ReportBoundsFromSystem()
{
    if (FBlock > 0 || !FWindow)
        return;
    HWND hwnd = H(FWindow);
    // A minimized window's rectangle is not its real place and would overwrite the good bounds.
    if (IsIconic(hwnd))
        return;
    RECT wr;
    if (!GetWindowRect(hwnd, &wr))
        return;
    // GetWindowRect gives screen coordinates, but a child's bounds count from its parent's client
    // area. With that area starting at (100, 50), a child at screen position (110, 70) lies at
    // (10, 20).
    if (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)
        MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&wr), 2);
    const TRect r = BoundsFromNative(Rect(wr.left, wr.top, wr.right, wr.bottom));
    if (r == FBounds)
        return;
    // Stored before the control is told, so a nested report of the same bounds ends at the
    // comparison above.
    FBounds = r;
    TControl* control = FControl;
    // The control is captured by value and nothing of the peer is touched afterwards, because the
    // handler may free the control and its peer.
    Guard([control, r] { control->PeerBoundsChanged(r); }, control);
}

bool WindowPeer::Reflected(unsigned, uintptr_t, intptr_t, intptr_t&)
{
    // False means not handled: the parent's WindowProc then passes the message on to
    // DefWindowProcA.
    return false;
}

intptr_t WindowPeer::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // Copied at the start because WM_NCDESTROY clears FWindow and still needs the handle for
    // default processing.
    HWND hwnd = H(FWindow);
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, static_cast<HBRUSH>(FBrush));
        // Nonzero tells Windows that the background has been erased.
        return 1;
    }
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR: {
        // For these messages lParam is the handle of the sending control. It is null for menu
        // commands and for a window's own scroll bars, which have no peer to hand the message to.
        HWND from = reinterpret_cast<HWND>(lParam);
        if (!from)
            break;
        WindowPeer* child = FromWindow(from);
        // A combo box's edit field speaks for the combo box.
        if (!child && IsWindow(from))
            child = FromWindow(GetParent(from));
        intptr_t result = 0;
        // The test against this matters for a foreign control placed directly in our window: the
        // search by parent then finds this very peer, which must not treat the message as its
        // child's.
        if (child && child != this && child->Reflected(msg, wParam, lParam, result))
            return result;
        break;
    }
    case WM_NCDESTROY:
        // Someone else destroyed our window (its parent went): forget it.
        UnregisterWindow(FWindow);
        FWindow = nullptr;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

namespace {

// ---- panel -------------------------------------------------------------------

class PanelPeer : public PeerT<TPanelPeer> {
public:
    explicit PanelPeer(TPanel* panel) : PeerT<TPanelPeer>(panel)
    {
        // Children clipped out: a plug-in's editor inside is never painted over.
        CreateNative(kPanelClass, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0);
    }

    void SetBevel(int outer, int inner) override
    {
        FOuter = outer;
        FInner = inner;
        DoInvalidate();
    }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        switch (msg) {
        case WM_PAINT: PaintPanel(); return 0;
        case WM_WINDOWPOSCHANGED:
            // A plug-in may size its parent window itself.
            ReportBoundsFromSystem();
            // Default processing must still follow, since it derives WM_SIZE and WM_MOVE from this
            // message.
            break;
        default: break;
        }
        return WindowPeer::WindowProc(msg, wParam, lParam);
    }

private:
    // DrawEdge builds a full edge from an outer and an inner half. The panel draws its two bevels
    // as one half each, so the same bevel value maps to different flags.
    static UINT EdgeFor(int bevel, bool outer)
    {
        switch (bevel) {
        case bvLowered: return outer ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
        case bvRaised: return outer ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
        default: return 0;
        }
    }

    void PaintPanel()
    {
        HWND hwnd = H(FWindow);
        Paint paint(hwnd);
        HDC dc = paint.dc();
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, static_cast<HBRUSH>(Brush()));
        // The outer bevel comes first, and each one drawn shrinks the rectangle by a pixel per
        // side. In a 100 by 40 panel with a raised outer and no inner bevel, the caption is
        // centred in the area from (1, 1) to (99, 39).
        for (auto [bevel, outer] : {std::pair{FOuter, true}, std::pair{FInner, false}}) {
            // bvNone must be skipped here: EdgeFor gives 0 for it just as for bvSpace, which does
            // take up a pixel.
            if (bevel == bvNone)
                continue;
            if (const UINT edge = EdgeFor(bevel, outer))
                DrawEdge(dc, &r, edge, BF_RECT | BF_ADJUST);
            else
                InflateRect(&r, -1, -1); // bvSpace: a blank line
        }
        if (FCaption.empty())
            return;
        Selection sel(dc, static_cast<HGDIOBJ>(FFontHandle));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, FFont.Color() & 0xFFFFFF);
        DrawTextA(dc, FCaption.c_str(), static_cast<int>(FCaption.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    int FOuter = bvRaised;
    int FInner = bvNone;
};

// ---- label -------------------------------------------------------------------

class LabelPeer : public PeerT<TLabelPeer> {
public:
    explicit LabelPeer(TLabel* label) : PeerT<TLabelPeer>(label) { CreateNative(kLabelClass, WS_CHILD, 0); }

    void SetAlignment(TAlignment alignment) override
    {
        FAlignment = alignment;
        DoInvalidate();
    }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        switch (msg) {
        case WM_PAINT: {
            HWND hwnd = H(FWindow);
            Paint paint(hwnd);
            HDC dc = paint.dc();
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(dc, &r, static_cast<HBRUSH>(Brush()));
            Selection sel(dc, static_cast<HGDIOBJ>(FFontHandle));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, FFont.Color() & 0xFFFFFF);
            // Alignments other than centre and right are drawn from the left.
            const UINT align = FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
            // The text is drawn as measured (no "&" processing).
            DrawTextA(dc, FCaption.c_str(), static_cast<int>(FCaption.size()), &r,
                      align | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
            return 0;
        }
        case WM_NCHITTEST:
            // Labels take no mouse input; clicks go to what lies below.
            return HTTRANSPARENT;
        default: break;
        }
        return WindowPeer::WindowProc(msg, wParam, lParam);
    }

private:
    TAlignment FAlignment = taLeftJustify;
};

// ---- the common part of scroll bar and track bar ------------------------------

// A system control with a position in a range: the range last set, and the
// user's moves handed to the control.
template <class Iface, class Control>
class RangePeer : public PeerT<Iface> {
public:
    // Makes no window yet, as PushParams is still pure virtual at this point; the derived
    // constructors call Make for that. Until SetParams is called the range runs from 0 to the
    // given maximum.
    RangePeer(Control* bar, int max) : PeerT<Iface>(bar), FBar(bar), FMax(max) {}

    void SetParams(int position, int min, int max) override
    {
        // The values are stored even without a window, so that Make can send them to the next one.
        FPosition = position;
        FMin = min;
        FMax = max;
        PushParams();
    }

protected:
    // Sends range and position to the native window, when there is one.
    virtual void PushParams() = 0;

    // The user moved the control to `pos`: the control hears of it unless
    // that is the position it set.
    void ReportPosition(int pos)
    {
        // FPosition is what SetParams last stored and is not changed here. With FPosition at 5, a
        // report of 5 is silent; a report of 6 goes to the control, and FPosition follows only
        // when SetParams is called with it.
        if (pos == FPosition)
            return;
        Control* bar = FBar;
        Guard([bar, pos] { bar->PeerPositionChanged(pos); }, bar);
    }

    Control* FBar;
    int FPosition = 0, FMin = 0, FMax;
};

// ---- scroll bar --------------------------------------------------------------

class ScrollBarPeer : public RangePeer<TScrollBarPeer, TScrollBar> {
public:
    explicit ScrollBarPeer(TScrollBar* bar) : RangePeer(bar, 100) { Make(); }

    // The orientation is fixed when a scroll bar window is made.
    void SetKind(int kind) override { SetCreationStyle(FKind, kind); }

    void Remake() override { Make(); }

    void SetSteps(int smallChange, int largeChange) override
    {
        // Nothing is sent to the window: a scroll bar control knows no step sizes, so Reflected
        // does the adding itself.
        FSmall = smallChange;
        FLarge = largeChange;
    }

    bool Reflected(unsigned msg, uintptr_t wParam, intptr_t, intptr_t& result) override
    {
        if (msg != WM_HSCROLL && msg != WM_VSCROLL)
            return false;
        result = 0;
        // The message counts as handled although nothing is reported, so it does not go on to
        // default processing.
        if (FBlock > 0)
            return true;
        int pos = FPosition;
        switch (LOWORD(wParam)) {
        // The codes for left and up, and for right and down, have the same values, so these cases
        // serve vertical bars as well.
        case SB_LINELEFT: pos -= FSmall; break;
        case SB_LINERIGHT: pos += FSmall; break;
        case SB_PAGELEFT: pos -= FLarge; break;
        case SB_PAGERIGHT: pos += FLarge; break;
        case SB_LEFT: pos = FMin; break;
        case SB_RIGHT: pos = FMax; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The 32-bit track position (the message carries only 16 bits).
            SCROLLINFO si{sizeof(si), SIF_TRACKPOS, 0, 0, 0, 0, 0};
            if (GetScrollInfo(H(FWindow), SB_CTL, &si))
                pos = si.nTrackPos;
            else
                pos = static_cast<short>(HIWORD(wParam));
            break;
        }
        // Other codes, such as the end of scrolling, bring no new position.
        default: return true;
        }
        // std::clamp needs a lower bound not above the upper one, hence the inner maximum: a range
        // of 10 to 5 is treated as 10 to 10. In a range of 0 to 100, a page step of 10 from 95
        // gives 105 and is cut to 100.
        ReportPosition(std::clamp(pos, FMin, std::max(FMin, FMax)));
        return true;
    }

private:
    void Make()
    {
        CreateNative("SCROLLBAR", WS_CHILD | WS_TABSTOP | (FKind == sbVertical ? SBS_VERT : SBS_HORZ), 0);
        // A new window starts with the system's default range, so the stored values are sent
        // straight away.
        PushParams();
    }

    void PushParams() override
    {
        if (!FWindow)
            return;
        Block block(this);
        // A page size of 0 lets the thumb reach FMax itself; in a range of 0 to 100, a page of 10
        // would stop it at 91. SIF_DISABLENOSCROLL greys the bar when there is nothing to scroll
        // instead of removing it.
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL, FMin, FMax, 0, FPosition, 0};
        SetScrollInfo(H(FWindow), SB_CTL, &si, TRUE);
    }

    int FKind = sbHorizontal;
    int FSmall = 1, FLarge = 1;
};

// ---- track bar ---------------------------------------------------------------

class TrackBarPeer : public RangePeer<TTrackBarPeer, TTrackBar> {
public:
    explicit TrackBarPeer(TTrackBar* bar) : RangePeer(bar, 10) { Make(); }

    void SetOrientation(int orientation) override { SetCreationStyle(FOrientation, orientation); }

    void SetTicks(int frequency, int tickStyle, int tickMarks) override
    {
        FFrequency = frequency;
        // Compared before the fields are overwritten. Tick style and marks are creation styles and
        // need a new window, while the frequency alone can be sent to the existing one.
        const bool styleChanged = tickStyle != FTickStyle || tickMarks != FTickMarks;
        FTickStyle = tickStyle;
        FTickMarks = tickMarks;
        if (styleChanged)
            RemakeNative();
        else
            PushTicks();
    }

    void SetSteps(int lineSize, int pageSize) override
    {
        FLine = lineSize;
        FPage = pageSize;
        PushSteps();
    }

    bool Reflected(unsigned msg, uintptr_t, intptr_t, intptr_t& result) override
    {
        if (msg == WM_CTLCOLORSTATIC) {
            // A track bar asks its parent for its background this way; the peer's brush gives it
            // the control's colour. Without a brush the default answer is used.
            result = reinterpret_cast<intptr_t>(Brush());
            return Brush() != nullptr;
        }
        if (msg != WM_HSCROLL && msg != WM_VSCROLL)
            return false;
        result = 0;
        if (FBlock > 0)
            return true;
        // Unlike a scroll bar, a track bar has already moved its slider when it notifies, so its
        // position is read back and the notification code need not be examined.
        ReportPosition(static_cast<int>(SendMessageA(H(FWindow), TBM_GETPOS, 0, 0)));
        return true;
    }

private:
    DWORD Style() const
    {
        DWORD s = WS_CHILD | WS_TABSTOP | (FOrientation == trVertical ? TBS_VERT : TBS_HORZ);
        if (FTickStyle == tsNone)
            s |= TBS_NOTICKS;
        else if (FTickStyle == tsAuto)
            s |= TBS_AUTOTICKS;
        // tmBottomRight needs no flag, being the system's default side.
        if (FTickMarks == tmTopLeft)
            s |= TBS_TOP; // TBS_LEFT for vertical bars
        else if (FTickMarks == tmBoth)
            s |= TBS_BOTH;
        return s;
    }

    void Make()
    {
        CreateNative(TRACKBAR_CLASSA, Style(), 0);
        PushParams();
        PushTicks();
        PushSteps();
    }

    bool NotifiesCreationParent() const override { return true; }
    void Remake() override { Make(); }

    void PushParams() override
    {
        if (!FWindow)
            return;
        Block block(this);
        HWND h = H(FWindow);
        // The range goes first because the track bar cuts a position to the range in force: moving
        // from 0..10 to 0..100 with position 50, the position sent first would end at 10. Only the
        // last message asks for a redraw.
        SendMessageA(h, TBM_SETRANGEMIN, FALSE, FMin);
        SendMessageA(h, TBM_SETRANGEMAX, FALSE, FMax);
        SendMessageA(h, TBM_SETPOS, TRUE, FPosition);
    }

    void PushTicks()
    {
        if (!FWindow)
            return;
        Block block(this);
        // The frequency has an effect only with TBS_AUTOTICKS, which Style sets for tsAuto alone.
        if (FTickStyle == tsAuto)
            SendMessageA(H(FWindow), TBM_SETTICFREQ, static_cast<WPARAM>(FFrequency), 0);
    }

    void PushSteps()
    {
        if (!FWindow)
            return;
        Block block(this);
        // The track bar does its own stepping for keys and clicks, so it must know both sizes.
        SendMessageA(H(FWindow), TBM_SETLINESIZE, 0, FLine);
        SendMessageA(H(FWindow), TBM_SETPAGESIZE, 0, FPage);
    }

    int FOrientation = trHorizontal;
    int FFrequency = 1;
    int FTickStyle = tsAuto;
    int FTickMarks = tmBottomRight;
    int FLine = 1, FPage = 2;
};

// ---- combo box ---------------------------------------------------------------

class ComboBoxPeer : public PeerT<TComboBoxPeer> {
public:
    explicit ComboBoxPeer(TComboBox* box) : PeerT<TComboBoxPeer>(box), FBox(box) { Make(); }

    // A combo box's kind is fixed when its window is made.
    void SetStyle(int style) override { SetCreationStyle(FStyle, style); }

    bool NotifiesCreationParent() const override { return true; }
    void Remake() override { Make(); }

    void SetItems(const std::vector<std::string>& items) override
    {
        FItems = items;
        PushItems();
    }

    void SetSelection(int index, const std::string& text) override
    {
        FIndex = index;
        FText = text;
        PushSelection();
    }

    void SetItemHeight(int height) override
    {
        FItemHeight = height;
        if (!FWindow)
            return;
        Block block(this);
        // Index 0 addresses the list items. A height of zero or less is stored but not sent,
        // leaving the window's current item height.
        if (height > 0)
            SendMessageA(H(FWindow), CB_SETITEMHEIGHT, 0, height);
        DoSetBounds(FBounds); // the drop-down part follows the item height
    }

    bool Reflected(unsigned msg, uintptr_t wParam, intptr_t lParam, intptr_t& result) override
    {
        switch (msg) {
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, FFont.Color() & 0xFFFFFF);
            // The brush covers only the area around the text; the background behind the letters
            // comes from the device context, so both need the same colour.
            SetBkColor(dc, FColor & 0xFFFFFF);
            result = reinterpret_cast<intptr_t>(Brush());
            return Brush() != nullptr;
        }
        case WM_COMMAND: break;
        default: return false;
        }
        (void)lParam;
        result = 0;
        // Consumes notifications while the peer itself is changing the box, so filling the list or
        // setting the selection is not reported as the user's choice.
        if (FBlock > 0)
            return true;
        TComboBox* box = FBox;
        switch (HIWORD(wParam)) {
        case CBN_SELCHANGE: {
            const int index = static_cast<int>(SendMessageA(H(FWindow), CB_GETCURSEL, 0, 0));
            // Stored before the control is told, so a remake of the window brings back the user's
            // choice.
            FIndex = index;
            Guard([box, index] { box->PeerItemPicked(index); }, box);
            break;
        }
        case CBN_EDITCHANGE: {
            const std::string text = WindowText();
            // Kept for PushSelection, which writes it back when no item is selected. The local
            // copy goes to the handler, which may free this peer.
            FText = text;
            Guard([box, text] { box->PeerTextEdited(text); }, box);
            break;
        }
        default: break;
        }
        return true;
    }

protected:
    TRect NativeBounds(const TRect& bounds) const override
    {
        // A simple combo box shows its list permanently, so the given bounds already include it.
        if (FStyle == csSimple)
            return bounds;
        // The window holds the drop-down list too.
        TRect r = bounds;
        // Adds room for eight items and two pixels. With an item height of 13 that is 106, so a
        // box 21 high gets a window 127 high. A height below 1 counts as 1, so the list does not
        // vanish.
        r.Bottom += std::max(FItemHeight, 1) * kDropDownCount + 2;
        return r;
    }

private:
    static constexpr int kDropDownCount = 8;

    void Make()
    {
        // Styles other than csSimple and csDropDown become a plain drop-down list without an edit
        // field.
        DWORD kind = FStyle == csSimple ? CBS_SIMPLE : FStyle == csDropDown ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
        CreateNative("COMBOBOX", WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL | kind, 0);
        if (FItemHeight > 0) {
            Block block(this);
            SendMessageA(H(FWindow), CB_SETITEMHEIGHT, 0, FItemHeight);
        }
        PushItems();
    }

    void PushItems()
    {
        if (!FWindow)
            return;
        Block block(this);
        HWND h = H(FWindow);
        SendMessageA(h, CB_RESETCONTENT, 0, 0);
        // Without CBS_SORT the strings are added at the end, so the window's indexes match those
        // of FItems, on which the selection depends.
        for (const std::string& s : FItems)
            SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        // Resetting the content also cleared the selection, so it is set again once the items are
        // in.
        PushSelection();
    }

    void PushSelection()
    {
        if (!FWindow)
            return;
        Block block(this);
        HWND h = H(FWindow);
        // An index of -1 clears both the selection and the edit field, so free text can only be
        // written afterwards. A drop-down list has no edit field and gets no text.
        SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(FIndex), 0);
        if (FIndex < 0 && FStyle != csDropDownList)
            SetWindowTextA(h, FText.c_str());
    }

    std::string WindowText() const
    {
        const int n = GetWindowTextLengthA(H(FWindow));
        // One extra character makes room for the terminator: for "abc" the length is 3, the buffer
        // 4 and the result is cut back to 3. The string is sized by what was really copied, as the
        // reported length may be larger.
        std::string s(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
        const int got = GetWindowTextA(H(FWindow), s.data(), n + 1);
        s.resize(static_cast<size_t>(std::max(got, 0)));
        return s;
    }

    TComboBox* FBox;
    int FStyle = csDropDown;
    std::vector<std::string> FItems;
    int FIndex = -1;
    std::string FText;
    int FItemHeight = 13;
};

} // namespace
} // namespace GuiWin32

namespace GuiBackend {

using namespace GuiWin32;

std::unique_ptr<TPanelPeer> CreatePanelPeer(TPanel* panel)
{
    // Must come before the peer is made, because its constructor creates a native window at once
    // and needs the window classes and the utility window. The other factories below keep the same
    // order.
    EnsureApplication();
    return std::make_unique<PanelPeer>(panel);
}

std::unique_ptr<TLabelPeer> CreateLabelPeer(TLabel* label)
{
    EnsureApplication();
    return std::make_unique<LabelPeer>(label);
}

std::unique_ptr<TScrollBarPeer> CreateScrollBarPeer(TScrollBar* bar)
{
    EnsureApplication();
    return std::make_unique<ScrollBarPeer>(bar);
}

std::unique_ptr<TTrackBarPeer> CreateTrackBarPeer(TTrackBar* bar)
{
    EnsureApplication();
    return std::make_unique<TrackBarPeer>(bar);
}

std::unique_ptr<TComboBoxPeer> CreateComboBoxPeer(TComboBox* box)
{
    EnsureApplication();
    return std::make_unique<ComboBoxPeer>(box);
}

} // namespace GuiBackend
