#include "Controls.h"

#include <algorithm>

#include "GuiPeers.h"

// ---- TFont -------------------------------------------------------------------

void TFont::Assign(TPersistent* source)
{
    if (auto* f = dynamic_cast<TFont*>(source)) {
        *this = *f;
        return;
    }
    TPersistent::Assign(source);
}

void TFont::SetName(const std::string& name)
{
    if (name == FName)
        return;
    FName = name;
    Changed();
}

void TFont::SetHeight(int height)
{
    if (height == FHeight)
        return;
    FHeight = height;
    Changed();
}

int TFont::Size() const
{
    // Points at 96 pixels per inch, rounded like MulDiv.
    const int h = FHeight < 0 ? -FHeight : FHeight;
    return (h * 72 + 48) / 96;
}

void TFont::SetSize(int points)
{
    SetHeight(-((points * 96 + 36) / 72));
}

void TFont::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == FStyle)
        return;
    FStyle = style;
    Changed();
}

// ---- TControl ----------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner)
{
    FFont.OnChange = [this] {
        if (!FFontFromParent)
            FParentFont = false;
        FontChanged();
    };
}

TControl::~TControl()
{
    FFont.OnChange = nullptr;
    FPeer.reset();
    if (FParent)
        FParent->RemoveControl(this);
    FParent = nullptr;
}

void TControl::AttachPeer(std::unique_ptr<TControlPeer> peer)
{
    FPeer = std::move(peer);
    if (!FPeer)
        return;
    FPeer->SetFont(FFont);
    FPeer->SetColor(FColor);
    FPeer->SetCaption(FCaption);
    FPeer->SetEnabled(FEnabled);
    FPeer->SetBounds(BoundsRect());
    if (FParent)
        FPeer->SetParent(FParent);
    FPeer->SetVisible(FVisible);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent)
        return;
    for (TWinControl* p = parent; p; p = p->FParent)
        if (p == this)
            throw Exception("A control cannot have itself as its parent");
    TWinControl* old = FParent;
    if (old)
        old->RemoveControl(this);
    FParent = parent;
    if (parent)
        parent->InsertControl(this);
    if (FPeer)
        FPeer->SetParent(parent);
    if (parent && FParentFont)
        ParentFontChanged();
    if (old && !old->Destroying())
        old->AlignControls();
    if (parent)
        parent->AlignControls();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    ApplyBounds(left, top, width, height);
    if (FAlign != alNone)
        RequestAlign();
}

void TControl::ApplyBounds(int left, int top, int width, int height)
{
    width = std::clamp(width, 0, kMaxControlExtent);
    height = std::clamp(height, 0, kMaxControlExtent);
    left = std::clamp(left, -kMaxControlOffset, kMaxControlOffset);
    top = std::clamp(top, -kMaxControlOffset, kMaxControlOffset);
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
        return;
    const int oldCW = ClientWidth(), oldCH = ClientHeight();
    const bool sized = width != FWidth || height != FHeight;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    if (FPeer && !FFromPeer)
        FPeer->SetBounds(BoundsRect());
    BoundsApplied(oldCW, oldCH);
    if (sized && OnResize)
        OnResize(this);
}

void TControl::BoundsApplied(int, int)
{}

void TControl::PeerBoundsChanged(const TRect& bounds)
{
    FFromPeer = true;
    try {
        ApplyBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    } catch (...) {
        FFromPeer = false;
        throw;
    }
    FFromPeer = false;
}

TRect TControl::ClientRect() const
{
    const TRect in = ClientInsets();
    return Rect(0, 0, std::max(0, FWidth - in.Left - in.Right), std::max(0, FHeight - in.Top - in.Bottom));
}

void TControl::SetClientSize(int w, int h)
{
    const TRect in = ClientInsets();
    SetBounds(FLeft, FTop, std::clamp(w, 0, kMaxControlExtent) + in.Left + in.Right,
              std::clamp(h, 0, kMaxControlExtent) + in.Top + in.Bottom);
}

void TControl::SetClientWidth(int w)
{
    SetClientSize(w, ClientHeight());
}

void TControl::SetClientHeight(int h)
{
    SetClientSize(ClientWidth(), h);
}

void TControl::SetAlign(TAlign align)
{
    if (align == FAlign)
        return;
    FAlign = align;
    RequestAlign();
}

void TControl::RequestAlign()
{
    if (FParent)
        FParent->AlignControls();
}

void TControl::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    if (FPeer)
        FPeer->SetVisible(visible);
    if (FParent)
        FParent->AlignControls();
    VisibleChanged();
}

void TControl::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    if (FPeer)
        FPeer->SetEnabled(enabled);
}

void TControl::SetCaption(const std::string& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    if (FPeer)
        FPeer->SetCaption(caption);
    TextChanged();
}

void TControl::SetParentFont(bool value)
{
    FParentFont = value;
    if (value)
        ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!FParentFont || !FParent)
        return;
    FFontFromParent = true;
    try {
        FFont = FParent->FFont; // raises OnChange -> FontChanged when different
    } catch (...) {
        FFontFromParent = false;
        throw;
    }
    FFontFromParent = false;
}

void TControl::FontChanged()
{
    if (FPeer)
        FPeer->SetFont(FFont);
    TextChanged();
}

void TControl::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    if (FPeer)
        FPeer->SetColor(color);
}

void TControl::Invalidate()
{
    if (FPeer)
        FPeer->Invalidate();
}

void TControl::Update()
{
    if (FPeer)
        FPeer->Update();
}

int TControl::TextWidth(const std::string& text) const
{
    return FPeer ? FPeer->TextExtent(text, FFont).X : 0;
}

int TControl::TextHeight(const std::string& text) const
{
    return FPeer ? FPeer->TextExtent(text, FFont).Y : 0;
}

// ---- TWinControl -------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner)
{}

TWinControl::~TWinControl()
{
    // Children lose their parent but stay alive: their owner frees them.
    FDestroying = true;
    std::vector<TControl*> children;
    children.swap(FControls);
    for (TControl* c : children) {
        c->FParent = nullptr;
        if (c->FPeer)
            c->FPeer->SetParent(nullptr);
    }
}

TWindowHandle TWinControl::Handle()
{
    return Peer() ? Peer()->Handle() : 0;
}

bool TWinControl::HandleAllocated() const
{
    return Peer() && Peer()->HandleAllocated();
}

TControl* TWinControl::Controls(int index) const
{
    if (index < 0 || index >= ControlCount())
        ListIndexError(index);
    return FControls[static_cast<size_t>(index)];
}

void TWinControl::InsertControl(TControl* control)
{
    FControls.push_back(control);
}

void TWinControl::RemoveControl(TControl* control)
{
    auto it = std::find(FControls.begin(), FControls.end(), control);
    if (it != FControls.end())
        FControls.erase(it);
    if (!Destroying())
        AlignControls();
}

void TWinControl::AlignControls()
{
    if (FAligning || Destroying())
        return;
    FAligning = true;
    try {
        TRect r = ClientRect();
        for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
            for (TControl* c : std::vector<TControl*>(FControls)) {
                if (!c->FVisible || c->FAlign != pass)
                    continue;
                const int w = std::max(0, r.Width()), h = std::max(0, r.Height());
                switch (pass) {
                case alTop:
                    c->ApplyBounds(r.Left, r.Top, w, c->FHeight);
                    r.Top += c->FHeight;
                    break;
                case alBottom:
                    c->ApplyBounds(r.Left, r.Bottom - c->FHeight, w, c->FHeight);
                    r.Bottom -= c->FHeight;
                    break;
                case alLeft:
                    c->ApplyBounds(r.Left, r.Top, c->FWidth, h);
                    r.Left += c->FWidth;
                    break;
                case alRight:
                    c->ApplyBounds(r.Right - c->FWidth, r.Top, c->FWidth, h);
                    r.Right -= c->FWidth;
                    break;
                case alClient: c->ApplyBounds(r.Left, r.Top, w, h); break;
                case alNone: break;
                }
            }
        }
    } catch (...) {
        FAligning = false;
        throw;
    }
    FAligning = false;
}

void TWinControl::BoundsApplied(int oldClientWidth, int oldClientHeight)
{
    const int dw = ClientWidth() - oldClientWidth;
    const int dh = ClientHeight() - oldClientHeight;
    if (dw == 0 && dh == 0)
        return;
    // Anchored children keep their distances to the edges they hold.
    for (TControl* c : std::vector<TControl*>(FControls)) {
        if (c->FAlign != alNone)
            continue;
        int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
        const TAnchors a = c->FAnchors;
        if (a & akRight) {
            if (a & akLeft)
                w += dw;
            else
                l += dw;
        }
        if (a & akBottom) {
            if (a & akTop)
                h += dh;
            else
                t += dh;
        }
        c->ApplyBounds(l, t, w, h);
    }
    AlignControls();
}

void TWinControl::FontChanged()
{
    TControl::FontChanged();
    for (TControl* c : std::vector<TControl*>(FControls))
        c->ParentFontChanged();
}
