/*
 * Keeps a tree of menu items and reports edits to the forms that show it. An edit climbs the
 * parent links to the root item, whose FMenu names the menu, and that menu calls MenuChanged on
 * its attached forms. A null item means the structure changed, otherwise one item's properties
 * did. Items outside a menu's tree change silently.
 */
#include "Menus.h"

#include <algorithm>

#include "Forms.h"

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner)
{}

TMenuItem::~TMenuItem()
{
    // Sub-items are only unlinked, not deleted. Remove reports the change through the parent; an
    // item without a parent reports it only if it had sub-items.
    std::vector<TMenuItem*> children;
    children.swap(FItems);
    for (TMenuItem* c : children)
        c->FParentItem = nullptr;
    if (FParentItem)
        FParentItem->Remove(this);
    else if (!children.empty())
        Changed(true);
}

void TMenuItem::SetCaption(const std::string& caption)
{
    if (caption == FCaption)
        return;
    // Worked out before FCaption is overwritten, since IsLine reads it. "File" to "-" counts as a
    // structure change, "File" to "Edit" as a property change.
    const bool lineChanged = IsLine() != (caption == "-");
    FCaption = caption;
    Changed(lineChanged);
}

void TMenuItem::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Changed(false);
}

void TMenuItem::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    Changed(true);
}

void TMenuItem::SetChecked(bool checked)
{
    if (checked == FChecked)
        return;
    FChecked = checked;
    Changed(false);
}

void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item)
        return;
    // Walks up from this item so that no cycle can form; GetParentMenu would loop forever on one.
    for (TMenuItem* p = this; p; p = p->FParentItem)
        if (p == item)
            throw Exception("A menu item cannot be inserted into itself");
    if (item->FParentItem)
        item->FParentItem->Remove(item);
    if (index < 0 || index > Count())
        ListIndexError(index);
    FItems.insert(FItems.begin() + index, item);
    item->FParentItem = this;
    Changed(true);
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end())
        return;
    FItems.erase(it);
    item->FParentItem = nullptr;
    Changed(true);
}

TMenuItem* TMenuItem::Items(int index) const
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return FItems[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TMainMenu* TMenuItem::GetParentMenu() const
{
    const TMenuItem* p = this;
    while (p->FParentItem)
        p = p->FParentItem;
    return p->FMenu;
}

void TMenuItem::Click()
{
    if (FEnabled && OnClick)
        OnClick(this);
}

void TMenuItem::Changed(bool structure)
{
    if (TMainMenu* m = GetParentMenu())
        m->Changed(structure ? nullptr : this);
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), FItems(nullptr)
{
    FItems.FMenu = this;
}

TMainMenu::~TMainMenu()
{
    // The root item is destroyed after this body, so with FMenu cleared it can no longer call into
    // the menu.
    FItems.FMenu = nullptr;
    std::vector<TForm*> forms;
    forms.swap(FForms);
    for (TForm* f : forms)
        if (f->Menu() == this)
            f->SetMenu(nullptr);
}

void TMainMenu::AttachForm(TForm* form)
{
    if (std::find(FForms.begin(), FForms.end(), form) == FForms.end())
        FForms.push_back(form);
}

void TMainMenu::DetachForm(TForm* form)
{
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
}

void TMainMenu::Changed(TMenuItem* item)
{
    // Loops over a copy, so a form may attach or detach while it handles the change.
    for (TForm* f : std::vector<TForm*>(FForms))
        f->MenuChanged(item);
}
