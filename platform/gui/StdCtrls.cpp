/*
 * Holds the portable state of a string list, a label, a scroll bar and a combo box, and mirrors
 * the controls to native peers. A control's constructor sets default bounds, attaches the peer and
 * then pushes the settings special to its kind. Setters store a new value before they push it, so
 * event handlers read the current state. The combo box also listens to its string list, so edits
 * to the list reach the peer through ItemsChanged.
 */
#include "StdCtrls.h"

#include "GuiPeers.h"

// ---- TStrings ----------------------------------------------------------------

void TStrings::Assign(TPersistent* source)
{
    if (auto* s = dynamic_cast<TStrings*>(source)) {
        // Copies only the strings; this list keeps its own OnChange, which fires once for the
        // whole copy.
        FItems = s->FItems;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

const std::string& TStrings::Strings(int index) const
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return FItems[static_cast<size_t>(index)];
}

void TStrings::SetStrings(int index, const std::string& s)
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    FItems[static_cast<size_t>(index)] = s;
    Changed();
}

int TStrings::Add(const std::string& s)
{
    FItems.push_back(s);
    Changed();
    return Count() - 1;
}

void TStrings::Insert(int index, const std::string& s)
{
    // Unlike in Delete, index may equal Count, which appends: with 3 strings, 3 is valid and 4 is
    // an error.
    if (index < 0 || index > Count())
        ListIndexError(index);
    FItems.insert(FItems.begin() + index, s);
    Changed();
}

void TStrings::Delete(int index)
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TStrings::Clear()
{
    if (FItems.empty())
        return;
    FItems.clear();
    Changed();
}

int TStrings::IndexOf(const std::string& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)] == s)
            return i;
    return -1;
}

// ---- TLabel ------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TControl(owner)
{
    SetBounds(0, 0, 65, 17);
    AttachPeer(GuiBackend::CreateLabelPeer(this));
    static_cast<TLabelPeer*>(Peer())->SetAlignment(FAlignment);
    AdjustBounds();
}

void TLabel::SetAutoSize(bool value)
{
    if (value == FAutoSize)
        return;
    FAutoSize = value;
    AdjustBounds();
}

void TLabel::SetAlignment(TAlignment alignment)
{
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    if (Peer())
        static_cast<TLabelPeer*>(Peer())->SetAlignment(alignment);
}

void TLabel::AdjustBounds()
{
    if (!FAutoSize || !Peer())
        return;
    // An empty caption measures as one blank, so the label keeps a height.
    const std::string& text = Caption().empty() ? std::string(" ") : Caption();
    const TPoint ext = Peer()->TextExtent(text, Font());
    int left = Left();
    // Keeps the right edge in place: with Left 100 and Width 65 it is at 165, so a text 40 wide
    // moves Left to 125.
    if (FAlignment == taRightJustify)
        left = Left() + Width() - ext.X;
    SetBounds(left, Top(), ext.X, ext.Y);
}

// ---- TScrollBar --------------------------------------------------------------

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 121, 17);
    AttachPeer(GuiBackend::CreateScrollBarPeer(this));
    auto* p = static_cast<TScrollBarPeer*>(Peer());
    p->SetKind(FKind);
    p->SetParams(FPosition, FMin, FMax);
    p->SetSteps(FSmallChange, FLargeChange);
}

void TScrollBar::SetKind(TScrollBarKind kind)
{
    if (kind == FKind)
        return;
    FKind = kind;
    if (Peer())
        static_cast<TScrollBarPeer*>(Peer())->SetKind(kind);
    // Height and Width are passed swapped, so a 121 by 17 bar becomes 17 by 121 at the same top
    // left corner.
    SetBounds(Left(), Top(), Height(), Width());
}

void TScrollBar::SetParams(int position, int min, int max)
{
    if (max < min)
        throw Exception("Scrollbar property out of range");
    if (position < min)
        position = min;
    if (position > max)
        position = max;
    // Narrowing the range can move the position too: at 80 in 0..100, SetMax(50) clamps it to 50
    // and OnChange fires. A call that leaves all three values as they were ends here, so a handler
    // that sets the same position again does not recurse.
    const bool changed = position != FPosition;
    if (!changed && min == FMin && max == FMax)
        return;
    FMin = min;
    FMax = max;
    FPosition = position;
    if (Peer())
        static_cast<TScrollBarPeer*>(Peer())->SetParams(position, min, max);
    if (changed && OnChange)
        OnChange(this);
}

void TScrollBar::SetSmallChange(int v)
{
    FSmallChange = v;
    if (Peer())
        static_cast<TScrollBarPeer*>(Peer())->SetSteps(FSmallChange, FLargeChange);
}

void TScrollBar::SetLargeChange(int v)
{
    FLargeChange = v;
    if (Peer())
        static_cast<TScrollBarPeer*>(Peer())->SetSteps(FSmallChange, FLargeChange);
}

// ---- TComboBox ---------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
    AttachPeer(GuiBackend::CreateComboBoxPeer(this));
    auto* p = static_cast<TComboBoxPeer*>(Peer());
    p->SetStyle(FStyle);
    p->SetItemHeight(FItemHeight);
    // Bound after the peer is set up; from here on an edit made through Items() updates the native
    // list and selection.
    FItems.OnChange = [this] { ItemsChanged(); };
}

TComboBox::~TComboBox()
{
    FItems.OnChange = nullptr;
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    if (style == FStyle)
        return;
    FStyle = style;
    if (Peer())
        static_cast<TComboBoxPeer*>(Peer())->SetStyle(style);
    // This style has no free text, so text without a selected item is dropped before the selection
    // is pushed again.
    if (FStyle == csDropDownList && FItemIndex < 0)
        FText.clear();
    if (Peer())
        static_cast<TComboBoxPeer*>(Peer())->SetSelection(FItemIndex, FText);
}

void TComboBox::ItemsChanged()
{
    // The selected index may now lie past the end: with item 2 of 3 selected, Clear leaves Count 0
    // and the index becomes -1. Styles other than csDropDownList keep the old text as free text.
    if (FItemIndex >= FItems.Count()) {
        FItemIndex = -1;
        if (FStyle == csDropDownList)
            FText.clear();
    }
    if (Peer()) {
        auto* p = static_cast<TComboBoxPeer*>(Peer());
        p->SetItems(FItems.Items());
        p->SetSelection(FItemIndex, FText);
    }
}

void TComboBox::SetItemIndex(int index)
{
    if (index < -1 || index >= FItems.Count())
        index = -1;
    FItemIndex = index;
    FText = index >= 0 ? FItems[index] : std::string();
    if (Peer())
        static_cast<TComboBoxPeer*>(Peer())->SetSelection(FItemIndex, FText);
}

void TComboBox::SetText(const std::string& text)
{
    // The first match wins when the list holds duplicates. In csDropDownList a text that is not
    // found gives -1, and SetItemIndex then clears both selection and text.
    const int i = FItems.IndexOf(text);
    if (i >= 0 || FStyle == csDropDownList) {
        SetItemIndex(i);
        return;
    }
    FItemIndex = -1;
    FText = text;
    if (Peer())
        static_cast<TComboBoxPeer*>(Peer())->SetSelection(FItemIndex, FText);
}

void TComboBox::SetItemHeight(int h)
{
    FItemHeight = h;
    if (Peer())
        static_cast<TComboBoxPeer*>(Peer())->SetItemHeight(h);
}

void TComboBox::PeerItemPicked(int index)
{
    // Picking the item that is already selected is no change and raises no event.
    if (index < -1 || index >= FItems.Count() || index == FItemIndex)
        return;
    SetItemIndex(index);
    if (OnChange)
        OnChange(this);
}

void TComboBox::PeerTextEdited(const std::string& text)
{
    if (FStyle == csDropDownList || text == FText)
        return;
    FText = text;
    // Typing an item's exact text selects that item, otherwise the index becomes -1. Nothing is
    // pushed, because the native box already shows what the user typed.
    FItemIndex = FItems.IndexOf(text);
    if (OnChange)
        OnChange(this);
}
