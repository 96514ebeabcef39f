// The main menu and its items. User-interface thread only.
//
// A form shows the menu given to TForm::SetMenu as its menu bar: the
// top-level items are the bar's entries, their sub-items the drop-down
// entries, in the order they were added. A caption "-" is a separator; "&"
// marks the accelerator letter ("&&" is a literal "&"). Property changes
// show at once; a disabled item cannot be chosen.
//
// Destroying an item detaches it from its parent and detaches its sub-items
// (their owner frees them), so items owned by a form are freed exactly once.
#pragma once

#include <string>
#include <vector>

#include "Components.h"

class TMainMenu;
class TForm;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    std::string ClassName() const override { return "TMenuItem"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    bool IsLine() const { return FCaption == "-"; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    bool Checked() const { return FChecked; }
    void SetChecked(bool checked);

    // Appends `item` (moving it from a previous parent item).
    void Add(TMenuItem* item);
    // Inserts at `index` (0..Count).
    void Insert(int index, TMenuItem* item);
    // Detaches without freeing.
    void Remove(TMenuItem* item);
    int Count() const { return static_cast<int>(FItems.size()); }
    // EListError outside 0..Count-1.
    TMenuItem* Items(int index) const;
    int IndexOf(const TMenuItem* item) const;
    TMenuItem* ParentItem() const { return FParentItem; }
    // The menu this item belongs to (through its parents), or nullptr.
    TMainMenu* GetParentMenu() const;

    // Raises OnClick when set. Backends call it (inside the application's
    // exception guard) when the user chooses an enabled item.
    virtual void Click();
    TNotifyEvent OnClick;

private:
    friend class TMainMenu;
    void Changed(bool structure);

    std::string FCaption;
    bool FEnabled = true;
    bool FVisible = true;
    bool FChecked = false;
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParentItem = nullptr;
    TMainMenu* FMenu = nullptr; // set on the root item only
};

class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;
    std::string ClassName() const override { return "TMainMenu"; }

    // The root item: its sub-items are the menu bar's entries.
    TMenuItem* Items() { return &FItems; }

    // For forms and backends: the forms that show this menu.
    void AttachForm(TForm* form);
    void DetachForm(TForm* form);
    // An item's properties (item) or the menu's structure (nullptr) changed.
    void Changed(TMenuItem* item);

private:
    TMenuItem FItems;
    std::vector<TForm*> FForms;
};
