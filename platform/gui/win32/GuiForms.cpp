// The Win32 peer of a form: a top-level window (or, with a parent, a child
// window) with its border style and its menu bar. As on every backend, a
// form's Left/Top are where its window (frame included) stands, while
// Width/Height leave out the frame the window system draws (caption and
// borders) and include the menu bar: the client area is the bounds less the
// menu bar. The menu bar's height is measured from the window (so a bar that
// wraps to two lines counts); before the window has a client area it is the
// system's one-line height.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "Forms.h"
#include "GuiWin32.h"
#include "Menus.h"

namespace GuiWin32 {
namespace {

HWND H(Hwnd h)
{
    return static_cast<HWND>(h);
}

struct FrameStyle {
    DWORD style;
    DWORD exStyle;
};

FrameStyle FrameFor(int border)
{
    switch (border) {
    case bsNone: return {WS_POPUP, 0};
    case bsSingle: return {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0};
    case bsDialog: return {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME};
    case bsToolWindow: return {WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW};
    case bsSizeToolWin: return {WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_TOOLWINDOW};
    case bsSizeable:
    default: return {WS_OVERLAPPEDWINDOW, 0};
    }
}

// Style bits a border style owns; the rest (visible, disabled, child) stays.
constexpr DWORD kFrameBits = WS_POPUP | WS_OVERLAPPEDWINDOW | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                             WS_MAXIMIZEBOX | WS_BORDER | WS_DLGFRAME;
constexpr DWORD kFrameExBits = WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;

class FormPeer : public PeerT<TFormPeer> {
public:
    explicit FormPeer(TForm* form) : PeerT<TFormPeer>(form), FForm(form)
    {
        const FrameStyle fs = FrameFor(FBorder);
        CreateNative(kFormClass, fs.style | WS_CLIPCHILDREN, fs.exStyle);
    }

    ~FormPeer() override
    {
        if (FWindow)
            ::SetMenu(H(FWindow), nullptr);
        if (FBar)
            DestroyMenu(FBar);
        FBar = nullptr;
    }

    // A form with a parent becomes a child window of it; without one, a
    // top-level window again. Child windows carry no menu bar.
    void SetParent(TWinControl* parent) override
    {
        FParent = parent;
        if (!FWindow)
            return;
        Block block(this);
        HWND hwnd = H(FWindow);
        LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
        if (parent)
            style = (style | WS_CHILD) & ~static_cast<LONG_PTR>(WS_POPUP);
        else
            style = (style & ~static_cast<LONG_PTR>(WS_CHILD)) | (FrameFor(FBorder).style & WS_POPUP);
        if (parent)
            ::SetMenu(hwnd, nullptr);
        SetWindowLongPtrA(hwnd, GWL_STYLE, style);
        ::SetParent(hwnd, H(ParentWindowFor(parent)));
        if (!parent)
            ::SetMenu(hwnd, FBar);
        ApplyNativeBounds();
    }

    TRect ClientInsets() const override { return Rect(0, MenuBarHeight(), 0, 0); }

    void SetBorderStyle(int style) override
    {
        FBorder = style;
        if (!FWindow)
            return;
        Block block(this);
        HWND hwnd = H(FWindow);
        const FrameStyle fs = FrameFor(style);
        LONG_PTR s = GetWindowLongPtrA(hwnd, GWL_STYLE);
        LONG_PTR ex = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
        const bool child = (s & WS_CHILD) != 0;
        s = (s & ~static_cast<LONG_PTR>(kFrameBits)) | (fs.style & (child ? ~static_cast<DWORD>(WS_POPUP) : ~0ul));
        ex = (ex & ~static_cast<LONG_PTR>(kFrameExBits)) | fs.exStyle;
        SetWindowLongPtrA(hwnd, GWL_STYLE, s);
        SetWindowLongPtrA(hwnd, GWL_EXSTYLE, ex);
        // The bounds stay; the window grows or shrinks by the new frame.
        ApplyNativeBounds();
    }

    void SetMenu(TMainMenu* menu) override
    {
        FMenu = menu;
        Rebuild();
    }

    void MenuChanged(TMenuItem* item) override
    {
        if (!item || !UpdateItem(item))
            Rebuild();
    }

    void Activate() override
    {
        if (!FWindow)
            return;
        HWND hwnd = H(FWindow);
        if (!(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) {
            SetForegroundWindow(hwnd);
            SetActiveWindow(hwnd);
        }
        SetFocus(hwnd);
    }

    bool PostMenuClick(TMenuItem* item) override
    {
        if (!FWindow || !FBar || IsChild())
            return false;
        WORD id = 0;
        for (const auto& [k, v] : FIds)
            if (v == item)
                id = k;
        if (id == 0)
            return false; // not a command in the bar (a separator, a drop-down, hidden)
        // As the user sees it: the item and every drop-down above it enabled.
        for (TMenuItem* i = item; i && FPlaces.count(i); i = i->ParentItem()) {
            const Place& p = FPlaces.at(i);
            if (GetMenuState(p.menu, p.position, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))
                return false;
        }
        return PostMessageA(H(FWindow), WM_COMMAND, MAKEWPARAM(id, 0), 0) != 0;
    }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        HWND hwnd = H(FWindow);
        switch (msg) {
        case WM_CLOSE: {
            // Never DefWindowProc: closing is the form's decision.
            TForm* form = FForm;
            Guard([form] { form->PeerCloseRequested(); }, form);
            return 0;
        }
        case WM_COMMAND:
            if (lParam == 0 && HIWORD(wParam) == 0) {
                auto it = FIds.find(LOWORD(wParam));
                if (it != FIds.end()) {
                    TMenuItem* item = it->second;
                    Guard([item] { item->Click(); }, item);
                }
                return 0;
            }
            break;
        case WM_WINDOWPOSCHANGED: {
            const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
            ReportBoundsFromSystem();
            return r;
        }
        case WM_GETMINMAXINFO: {
            // Small client sizes are set exactly, not raised to the
            // system's minimum tracking size.
            DefWindowProcA(hwnd, msg, wParam, lParam);
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
            mmi->ptMinTrackSize.x = 1;
            mmi->ptMinTrackSize.y = 1;
            return 0;
        }
        default: break;
        }
        return WindowPeer::WindowProc(msg, wParam, lParam);
    }

protected:
    Hwnd ParentWindowFor(TWinControl* parent) const override
    {
        if (parent)
            return reinterpret_cast<Hwnd>(parent->Handle());
        return nullptr;
    }

    TRect NativeBounds(const TRect& b) const override
    {
        const TRect f = FrameInsets();
        return Rect(b.Left, b.Top, b.Left + b.Width() + f.Left + f.Right, b.Top + b.Height() + f.Top + f.Bottom);
    }

    TRect BoundsFromNative(const TRect& n) const override
    {
        const TRect f = FrameInsets();
        return Rect(n.Left, n.Top, n.Left + std::max(0, n.Width() - f.Left - f.Right),
                    n.Top + std::max(0, n.Height() - f.Top - f.Bottom));
    }

private:
    struct Place {
        HMENU menu;
        UINT position;
    };

    bool IsChild() const { return FWindow && (GetWindowLongPtrA(H(FWindow), GWL_STYLE) & WS_CHILD); }

    // The frame the window system draws around the bounds (no menu bar).
    TRect FrameInsets() const
    {
        DWORD style, ex;
        if (FWindow) {
            style = static_cast<DWORD>(GetWindowLongPtrA(H(FWindow), GWL_STYLE));
            ex = static_cast<DWORD>(GetWindowLongPtrA(H(FWindow), GWL_EXSTYLE));
        } else {
            const FrameStyle fs = FrameFor(FBorder);
            style = fs.style;
            ex = fs.exStyle;
        }
        RECT r{0, 0, 0, 0};
        AdjustWindowRectEx(&r, style, FALSE, ex);
        return Rect(-r.left, -r.top, r.right, r.bottom);
    }

    int MenuBarHeight() const
    {
        if (!FBar || !FWindow || IsChild())
            return 0;
        HWND hwnd = H(FWindow);
        RECT wr, cr;
        POINT origin{0, 0};
        if (!IsIconic(hwnd) && GetWindowRect(hwnd, &wr) && GetClientRect(hwnd, &cr) && cr.bottom > 0 &&
            ClientToScreen(hwnd, &origin))
            return std::max(0, static_cast<int>(origin.y - wr.top) - FrameInsets().Top);
        return GetSystemMetrics(SM_CYMENU);
    }

    void ApplyNativeBounds()
    {
        if (!FWindow)
            return;
        Block block(this);
        const TRect nb = NativeBounds(FBounds);
        SetWindowPos(H(FWindow), nullptr, nb.Left, nb.Top, nb.Width(), nb.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }

    static UINT StateOf(const TMenuItem* item)
    {
        return (item->Enabled() ? MFS_ENABLED : MFS_GRAYED) | (item->Checked() ? MFS_CHECKED : MFS_UNCHECKED);
    }

    void Fill(HMENU menu, TMenuItem* parent)
    {
        UINT position = 0;
        for (int i = 0; i < parent->Count(); ++i) {
            TMenuItem* item = parent->Items(i);
            if (!item->Visible())
                continue;
            if (item->IsLine()) {
                AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            } else {
                const UINT flags = (item->Enabled() ? MF_ENABLED : MF_GRAYED) | (item->Checked() ? MF_CHECKED : 0);
                if (item->Count() > 0) {
                    HMENU sub = CreatePopupMenu();
                    Fill(sub, item);
                    AppendMenuA(menu, MF_POPUP | MF_STRING | flags, reinterpret_cast<UINT_PTR>(sub),
                                item->Caption().c_str());
                } else {
                    // An item keeps its id across rebuilds, so a command
                    // already queued still reaches it.
                    const WORD id = IdOf(item);
                    FIds[id] = item;
                    AppendMenuA(menu, MF_STRING | flags, id, item->Caption().c_str());
                }
            }
            FPlaces[item] = Place{menu, position++};
        }
    }

    bool IdInUse(WORD id) const
    {
        for (const auto& [item, used] : FStableIds)
            if (used == id)
                return true;
        return false;
    }

    WORD IdOf(TMenuItem* item)
    {
        auto it = FStableIds.find(item);
        if (it != FStableIds.end())
            return it->second;
        // Command ids fit the 16 bits WM_COMMAND carries; 0 means none.
        do {
            FNextId = static_cast<WORD>(FNextId + 1);
        } while (FNextId == 0 || IdInUse(FNextId));
        FStableIds[item] = FNextId;
        return FNextId;
    }

    void Rebuild()
    {
        HMENU old = FBar;
        FIds.clear();
        FPlaces.clear();
        FBar = nullptr;
        if (FMenu) {
            FBar = CreateMenu();
            Fill(FBar, FMenu->Items());
        }
        // Items no longer in the menu lose their ids.
        for (auto it = FStableIds.begin(); it != FStableIds.end();)
            it = FPlaces.count(it->first) ? std::next(it) : FStableIds.erase(it);
        if (FWindow && !IsChild()) {
            Block block(this);
            ::SetMenu(H(FWindow), FBar);
            DrawMenuBar(H(FWindow));
        }
        if (old)
            DestroyMenu(old);
    }

    // Caption, enabled and checked state of one item in place; false when
    // the item is not in the menu as built.
    bool UpdateItem(TMenuItem* item)
    {
        auto it = FPlaces.find(item);
        if (it == FPlaces.end() || item->IsLine())
            return false;
        std::string caption = item->Caption();
        MENUITEMINFOA mii{};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_STATE | MIIM_STRING;
        mii.fState = StateOf(item);
        mii.dwTypeData = caption.data();
        mii.cch = static_cast<UINT>(caption.size());
        if (!SetMenuItemInfoA(it->second.menu, it->second.position, TRUE, &mii))
            return false;
        if (FWindow && !IsChild())
            DrawMenuBar(H(FWindow));
        return true;
    }

    TForm* FForm;
    int FBorder = bsSizeable;
    TMainMenu* FMenu = nullptr;
    HMENU FBar = nullptr;
    std::unordered_map<WORD, TMenuItem*> FIds;
    std::unordered_map<TMenuItem*, Place> FPlaces;
    std::unordered_map<TMenuItem*, WORD> FStableIds;
    WORD FNextId = 0;
};

} // namespace
} // namespace GuiWin32

namespace GuiBackend {

std::unique_ptr<TFormPeer> CreateFormPeer(TForm* form)
{
    GuiWin32::EnsureApplication();
    return std::make_unique<GuiWin32::FormPeer>(form);
}

} // namespace GuiBackend
