// Private to the Win32 window layer: the native-window core every control
// peer is built on, the registry that maps native windows to peers, and the
// process-wide pieces (window classes, the hidden utility window, the font
// cache). Window-system types stay opaque here (`Hwnd` is an HWND,
// LRESULT/WPARAM/LPARAM are intptr_t/uintptr_t/intptr_t), so the header
// needs no system header; only the Gui*.cpp files of this folder include it.
//
// Threads: user-interface thread only; nothing is locked.
//
// Order: EnsureStarted() runs before the first native window is made (every
// Create*Peer calls it, and so does GuiBackend::Initialize); Shutdown() runs
// after the last control went. A peer's native window exists from its
// constructor to its destructor (re-made only when a style cannot change in
// place); a control without a parent is parked in the hidden utility window.
#pragma once

#include <cstdint>
#include <string>

#include "Controls.h"
#include "GuiPeers.h"

namespace GuiWin32 {

using Hwnd = void*;
class WindowPeer;

// Registers the window classes, starts the common controls (track bar) and
// makes the utility window. Idempotent; GuiBackend::Shutdown undoes it.
void EnsureStarted();
// The hidden top-level window that parks parentless controls and receives
// timer ticks and wake-ups.
Hwnd UtilityWindow();

// Class names of our own windows (all served by the same window procedure).
extern const char* const kFormClass;
extern const char* const kPanelClass;
extern const char* const kLabelClass;

// A font of the cache for `font` (name, height, style); an HFONT that lives
// until the process ends. Never null: falls back to the system's GUI font.
void* FontHandle(const TFont& font);

// Runs `f` inside the application's guard; as Application->Guarded.
void Guard(const std::function<void()>& f, TPersistent* sender) noexcept;

// Starts the application object (and so the window system) with an empty
// command line when no one did yet; every Create*Peer calls it first.
void EnsureApplication();

// The map from our native windows to their peers (filled by CreateNative).
void RegisterWindow(Hwnd window, WindowPeer* peer);
void UnregisterWindow(Hwnd window);

// The native side of one control: its window, the state last pushed, and
// the handling of the messages the window system sends about it.
class WindowPeer {
public:
    explicit WindowPeer(TControl* control) : FControl(control) {}
    virtual ~WindowPeer();
    WindowPeer(const WindowPeer&) = delete;
    WindowPeer& operator=(const WindowPeer&) = delete;

    // The peer of one of our native windows; nullptr for any other window
    // (a plug-in's, a system control's child).
    static WindowPeer* FromWindow(Hwnd window);

    Hwnd Window() const { return FWindow; }
    // The window is going away with its parent (the window layer shuts
    // down): forget it without destroying it.
    void ForgetWindow();
    TControl* Control() const { return FControl; }

    // Messages for our own window classes; the default does the common
    // painting-free handling and calls DefWindowProc. Never throws out of
    // the window procedure (the procedure catches and shows).
    virtual intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // Notifications a parent receives about this (child) window:
    // WM_COMMAND, WM_HSCROLL/WM_VSCROLL and WM_CTLCOLOR*. True when served;
    // `result` is then the answer.
    virtual bool Reflected(unsigned msg, uintptr_t wParam, intptr_t lParam, intptr_t& result);

    // --- the common TControlPeer behaviour ---------------------------------
    void DoSetParent(TWinControl* parent);
    void DoSetBounds(const TRect& bounds);
    void DoSetVisible(bool visible);
    void DoSetEnabled(bool enabled);
    void DoSetCaption(const std::string& caption);
    void DoSetFont(const TFont& font);
    void DoSetColor(TColor color);
    void DoInvalidate();
    void DoUpdate();
    TPoint DoTextExtent(const std::string& text, const TFont& font) const;

protected:
    // Makes the native window with the stored state (parent, bounds,
    // visibility, caption, font). Subclasses push their own state after it.
    void CreateNative(const char* className, uint32_t style, uint32_t exStyle);
    // Destroys the native window without telling the control.
    void DestroyNative();
    // Native window bounds for the control's bounds (a drop-down combo box
    // is taller than its edit field).
    virtual TRect NativeBounds(const TRect& bounds) const { return bounds; }
    // The reverse: the control's bounds for the native window's rectangle.
    virtual TRect BoundsFromNative(const TRect& native) const { return native; }
    // True for system controls that send their notifications to the window
    // they were made in, whatever their parent is later (track bar, combo
    // box): a new parent then needs a new native window.
    virtual bool NotifiesCreationParent() const { return false; }
    // Makes the native window again with all state (after DestroyNative).
    virtual void Remake() {}
    // DestroyNative, then Remake: for a style the window takes only when it
    // is made.
    void RemakeNative();
    // Stores such a style (a scroll bar's kind, a track bar's orientation, a
    // combo box's style); a different value makes the window anew.
    void SetCreationStyle(int& field, int value);
    // The native parent for `parent` (nullptr: the utility window; a form
    // overrides this to become top-level).
    virtual Hwnd ParentWindowFor(TWinControl* parent) const;
    // The background brush (an HBRUSH of the control's colour).
    void* Brush() const { return FBrush; }
    // The window system moved or resized our window on its own (not from a
    // setter): tell the control.
    void ReportBoundsFromSystem();

    TControl* FControl;
    Hwnd FWindow = nullptr;
    TWinControl* FParent = nullptr;
    TRect FBounds;
    bool FVisible = false;
    bool FEnabled = true;
    std::string FCaption;
    TFont FFont;
    void* FFontHandle = nullptr;
    TColor FColor = clBtnFace;
    void* FBrush = nullptr;
    // Above 0 while we change the native window ourselves: notifications the
    // change causes do not go back to the control.
    int FBlock = 0;
    // The native parent the window was made in.
    Hwnd FCreationParent = nullptr;

    struct Block {
        explicit Block(WindowPeer* p) : peer(p) { ++peer->FBlock; }
        ~Block() { --peer->FBlock; }
        WindowPeer* peer;
    };
};

// Puts the common peer behaviour behind one of the peer interfaces.
template <class Iface>
class PeerT : public Iface, public WindowPeer {
public:
    explicit PeerT(TControl* control) : WindowPeer(control) {}
    void SetParent(TWinControl* parent) override { DoSetParent(parent); }
    void SetBounds(const TRect& bounds) override { DoSetBounds(bounds); }
    void SetVisible(bool visible) override { DoSetVisible(visible); }
    void SetEnabled(bool enabled) override { DoSetEnabled(enabled); }
    void SetCaption(const std::string& caption) override { DoSetCaption(caption); }
    void SetFont(const TFont& font) override { DoSetFont(font); }
    void SetColor(TColor color) override { DoSetColor(color); }
    void Invalidate() override { DoInvalidate(); }
    void Update() override { DoUpdate(); }
    TPoint TextExtent(const std::string& text, const TFont& font) const override { return DoTextExtent(text, font); }
    TWindowHandle Handle() override { return reinterpret_cast<TWindowHandle>(FWindow); }
    bool HandleAllocated() const override { return FWindow != nullptr; }
};

} // namespace GuiWin32
