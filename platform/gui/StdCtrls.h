// Standard controls: label, scroll bar, combo box, and the string list the
// combo box holds. User-interface thread only.
//
// Change events: OnChange of a scroll bar fires whenever its position
// actually changes, whether the user or the program moved it (the program
// sets the position before binding OnChange when it wants no call).
// A combo box fires OnChange only when the user picks an item or edits the
// text, never when the program sets ItemIndex or Text.
#pragma once

#include <string>
#include <vector>

#include "Controls.h"

// An ordered list of strings; tells its holder after every change.
class TStrings : public TPersistent {
public:
    std::string ClassName() const override { return "TStrings"; }
    void Assign(TPersistent* source) override;

    int Count() const { return static_cast<int>(FItems.size()); }
    // EListError "List index out of bounds (%d)" outside 0..Count-1.
    const std::string& Strings(int index) const;
    const std::string& operator[](int index) const { return Strings(index); }
    void SetStrings(int index, const std::string& s);
    // Returns the index of the new string.
    int Add(const std::string& s);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear();
    // Exact, case-sensitive; -1 when absent.
    int IndexOf(const std::string& s) const;
    const std::vector<std::string>& Items() const { return FItems; }

    std::function<void()> OnChange;

private:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
    std::vector<std::string> FItems;
};

// A text. AutoSize (default on): the label takes its text's width and
// height in its font whenever the caption, the font or AutoSize changes
// (an explicitly set size stays until then). Labels have no border.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);
    std::string ClassName() const override { return "TLabel"; }

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);

protected:
    void TextChanged() override { AdjustBounds(); }

private:
    void AdjustBounds();
    bool FAutoSize = true;
    TAlignment FAlignment = taLeftJustify;
};

enum TScrollBarKind { sbHorizontal, sbVertical };

// A scroll bar with a position from Min to Max (default 0..100).
class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* owner);
    std::string ClassName() const override { return "TScrollBar"; }

    TScrollBarKind Kind() const { return FKind; }
    // A new kind swaps width and height, as the class library does.
    void SetKind(TScrollBarKind kind);
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    void SetMin(int v) { SetParams(FPosition, v, FMax); }
    void SetMax(int v) { SetParams(FPosition, FMin, v); }
    void SetPosition(int v) { SetParams(v, FMin, FMax); }
    // Max below Min raises Exception "Scroll bar property out of range" and
    // changes nothing. The position is clamped into Min..Max; OnChange fires
    // when it changed.
    void SetParams(int position, int min, int max);
    int SmallChange() const { return FSmallChange; }
    void SetSmallChange(int v);
    int LargeChange() const { return FLargeChange; }
    void SetLargeChange(int v);

    TNotifyEvent OnChange;

    // For backends: the user moved the bar.
    void PeerPositionChanged(int position) { SetPosition(position); }

private:
    TScrollBarKind FKind = sbHorizontal;
    int FMin = 0, FMax = 100, FPosition = 0;
    int FSmallChange = 1, FLargeChange = 1;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// A drop-down box. ItemIndex -1: nothing selected. With csDropDown the
// text is free; picking item i sets the text to it. With csDropDownList the
// text is always the selected item's (or empty).
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;
    std::string ClassName() const override { return "TComboBox"; }

    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle style);
    TStrings& Items() { return FItems; }
    const TStrings& Items() const { return FItems; }
    int ItemIndex() const { return FItemIndex; }
    // Outside -1..Count-1 becomes -1. Does not fire OnChange.
    void SetItemIndex(int index);
    std::string Text() const override { return FText; }
    // Selects the item with this text when there is one, else (csDropDown)
    // keeps the text with nothing selected. Does not fire OnChange.
    void SetText(const std::string& text) override;
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int h);
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int n) { FDropDownCount = n; }

    TNotifyEvent OnChange;

    // For backends: the user picked item `index` / typed `text`.
    void PeerItemPicked(int index);
    void PeerTextEdited(const std::string& text);

private:
    void ItemsChanged();
    TComboBoxStyle FStyle = csDropDown;
    TStrings FItems;
    int FItemIndex = -1;
    std::string FText;
    int FItemHeight = 13;
    int FDropDownCount = 8;
};
