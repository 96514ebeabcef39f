// Controls of the window layer: the base control with its bounds, alignment,
// anchors, caption, font and colour, and the window control that has a
// native window (a handle) and holds child controls.
//
// All state lives here, in portable code; each control has a peer made by
// the window-system backend (GuiPeers.h), which mirrors that state into a
// native window. Setters store the value and push it to the peer at once.
// Changes that come from the window system (the user drags a window edge)
// come back through the Peer* calls.
//
// Threads: user-interface thread only. Nothing is locked.
//
// Ownership and parents are separate, as in the class library: the owner
// (TComponent) destroys a control; the parent only shows it. Destroying a
// window control detaches its children (they lose their parent and stay
// alive until their owner frees them) instead of destroying them, so no
// control is ever freed twice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Components.h"
#include "Geometry.h"

// A native window: an HWND on Windows, an X11 Window id on Linux.
using TWindowHandle = uintptr_t;

// System colours, as fixed values (this layer has no theme).
constexpr TColor clWindowText = 0x000000;
constexpr TColor clWindow = 0xFFFFFF;
constexpr TColor clBtnText = 0x000000;

class TControl;
class TWinControl;
class TControlPeer;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Anchors: a bit set, e.g. akLeft | akTop | akRight.
using TAnchors = unsigned;
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Font styles: a bit set.
using TFontStyles = unsigned;
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font: name, height in pixels (negative: the character height without
// internal leading, as "Tahoma" -11 = 8 point at 96 pixels per inch;
// positive: the cell height), colour and style. A control's font tells the
// control when it changes.
class TFont : public TPersistent {
public:
    TFont() = default;
    TFont(const TFont& other) { CopyFrom(other); }
    TFont& operator=(const TFont& other)
    {
        if (this != &other) {
            CopyFrom(other);
            Changed();
        }
        return *this;
    }

    std::string ClassName() const override { return "TFont"; }
    void Assign(TPersistent* source) override;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& name);
    int Height() const { return FHeight; }
    void SetHeight(int height);
    // Size in points at 96 pixels per inch (Height = -Size * 96 / 72).
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles style);

    bool operator==(const TFont& o) const
    {
        return FName == o.FName && FHeight == o.FHeight && FColor == o.FColor && FStyle == o.FStyle;
    }

    // Called after every change (set by the control that holds the font).
    std::function<void()> OnChange;

private:
    void CopyFrom(const TFont& o)
    {
        FName = o.FName;
        FHeight = o.FHeight;
        FColor = o.FColor;
        FStyle = o.FStyle;
    }
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    std::string FName = "Tahoma";
    int FHeight = -11;
    TColor FColor = clWindowText;
    TFontStyles FStyle = 0;
};

// The base of every visible control.
// The largest width or height of a control, and the farthest a control's
// position may lie from its parent's origin: whatever a plug-in asks for,
// edges and sums of these stay far from the int range's ends.
inline constexpr int kMaxControlExtent = 16384;
inline constexpr int kMaxControlOffset = 1 << 20;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    std::string ClassName() const override { return "TControl"; }

    // The window control this control is shown in; nullptr: none (a control
    // without a parent is not shown, except a top-level form). Setting it
    // moves the control to the end of the new parent's control list and
    // realigns both parents.
    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);

    // Bounds in the parent's client coordinates (for a top-level form: on
    // the screen; Width/Height then include the menu bar and any border the
    // layer draws itself, never the window manager's frame).
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
    void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
    void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
    void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
    // Negative sizes become 0, sizes above kMaxControlExtent that, and
    // positions beyond kMaxControlOffset either way are brought back to
    // it, so no edge computed from them overflows. An aligned control is put back where its
    // alignment says right after (alClient keeps filling its parent).
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Rect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }

    // The client area: the bounds less the non-client insets (a form's menu
    // bar); plain controls have none.
    TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    // Sets the outer size so that the client area gets this size.
    void SetClientWidth(int w);
    void SetClientHeight(int h);
    void SetClientSize(int w, int h);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign align);
    // Anchors of a control with alNone: akLeft|akRight makes the width
    // follow the parent's client width, akRight alone keeps the distance to
    // the right edge (the same vertically). Default akLeft | akTop.
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors anchors) { FAnchors = anchors; }

    // Default True; a control is seen when it and all its parents are
    // visible (forms start hidden).
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    // Text is the same as Caption (combo boxes override what it means).
    virtual std::string Text() const { return FCaption; }
    virtual void SetText(const std::string& text) { SetCaption(text); }

    // The font. While ParentFont is True (the default) it follows the
    // parent's font; changing any of its properties sets ParentFont False.
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& font) { FFont = font; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool value);

    TColor Color() const { return FColor; }
    void SetColor(TColor color);

    // A free number for the application (the generic editor keeps the
    // parameter index in it).
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t tag) { FTag = tag; }
    // Stored; the keyboard order is the creation order.
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int order) { FTabOrder = order; }

    // Invalidate: repaint later. Update: paint what is invalid now.
    // Repaint: both.
    void Invalidate();
    void Update();
    void Repaint()
    {
        Invalidate();
        Update();
    }

    // Width and height of `text` in this control's font, in pixels.
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;

    // After the bounds changed (by a setter, alignment or the window system).
    TNotifyEvent OnResize;

    // --- for backends -----------------------------------------------------
    TControlPeer* Peer() const { return FPeer.get(); }
    // The window system moved or resized the control (e.g. the user dragged
    // a form's edge): store the bounds, realign children, raise OnResize.
    void PeerBoundsChanged(const TRect& bounds);

protected:
    // The most-derived constructor hands over its peer: the peer gets the
    // whole current state at once.
    void AttachPeer(std::unique_ptr<TControlPeer> peer);
    // Insets of the client area within the bounds (a form's menu bar).
    virtual TRect ClientInsets() const { return TRect{}; }
    // Called after the caption or the font changed (labels resize).
    virtual void TextChanged() {}
    // Called after Visible changed.
    virtual void VisibleChanged() {}
    // For constructors, before the peer is attached.
    void SetDefaultVisible(bool visible) { FVisible = visible; }
    virtual void FontChanged();
    // Applies the bounds without alignment checks; raises OnResize when the
    // size or position changed.
    void ApplyBounds(int left, int top, int width, int height);
    virtual void BoundsApplied(int oldClientWidth, int oldClientHeight);
    void RequestAlign();

private:
    friend class TWinControl;
    void ParentFontChanged();
    bool FFromPeer = false;

    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors = akLeft | akTop;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FCaption;
    TFont FFont;
    bool FParentFont = true;
    bool FFontFromParent = false;
    TColor FColor = clBtnFace;
    intptr_t FTag = 0;
    int FTabOrder = -1;
    std::unique_ptr<TControlPeer> FPeer;
};

// A control with a native window that can hold child controls.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    std::string ClassName() const override { return "TWinControl"; }

    // The native window, created on demand (with the native windows of all
    // parents). Plug-in editors open as children of this window. On Linux
    // the X11 Window id, on Windows the HWND. 0 only when the window system
    // cannot create one (no display).
    TWindowHandle Handle();
    bool HandleAllocated() const;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    // EListError outside 0..ControlCount-1.
    TControl* Controls(int index) const;

    // Puts aligned children where their alignment says (alTop, alBottom,
    // alLeft, alRight in that order, then alClient fills what is left).
    void AlignControls();

protected:
    void BoundsApplied(int oldClientWidth, int oldClientHeight) override;
    void FontChanged() override;

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    std::vector<TControl*> FControls;
    bool FAligning = false;
};
