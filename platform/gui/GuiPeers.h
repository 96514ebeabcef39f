// What a window-system backend supplies: one peer per control (a native
// window mirroring the portable control's state), timers, message loop
// steps, message boxes and file dialogs. The portable classes call these;
// each backend (platform/gui/qt/, platform/gui/win32/) implements them. No window-
// system header here.
//
// Rules for peers:
// - A peer is made by the most-derived control's constructor, after the
//   control's defaults are set, and gets the whole state pushed once.
// - Setters are pushed only when the value changed; a peer never calls back
//   into the control while a setter runs (block native notifications).
// - Changes from the user come back through the control's Peer* calls,
//   which the backend must run inside Application->Guarded(...).
// - Bounds are in the parent's client coordinates; a top-level form's are
//   on the screen, and its Width/Height are the native window's without a
//   window manager's frame.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controls.h"

class TForm;
class TPanel;
class TLabel;
class TScrollBar;
class TTrackBar;
class TComboBox;
class TTimer;
class TMainMenu;
class TMenuItem;
class TOpenDialog;

class TControlPeer {
public:
    virtual ~TControlPeer() = default;
    // nullptr: no parent (hidden unless a form).
    virtual void SetParent(TWinControl* parent) = 0;
    virtual void SetBounds(const TRect& bounds) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetFont(const TFont& font) = 0;
    virtual void SetColor(TColor color) = 0;
    virtual void Invalidate() = 0;
    virtual void Update() = 0;
    // Width and height of one line of `text` in `font`.
    virtual TPoint TextExtent(const std::string& text, const TFont& font) const = 0;
    // Creates the native window (and its parents') when needed.
    virtual TWindowHandle Handle() = 0;
    virtual bool HandleAllocated() const = 0;
};

class TFormPeer : public TControlPeer {
public:
    // Where the client area lies inside the native window (menu bar).
    virtual TRect ClientInsets() const = 0;
    virtual void SetBorderStyle(int style) = 0; // a TFormBorderStyle
    // Shows `menu` (nullptr: none) as the menu bar.
    virtual void SetMenu(TMainMenu* menu) = 0;
    // `item`'s properties (or, for nullptr, the structure) changed.
    virtual void MenuChanged(TMenuItem* item) = 0;
    // Raise the window and give it the keyboard focus.
    virtual void Activate() = 0;
    // For tests: queue the native menu command of `item` as the user's
    // choice would (delivered by the next message-loop pass, inside the
    // guard). False when the native menu bar has no such item or shows it
    // disabled (then nothing is queued).
    virtual bool PostMenuClick(TMenuItem* item) = 0;
};

class TPanelPeer : public TControlPeer {
public:
    virtual void SetBevel(int outer, int inner) = 0; // TPanelBevel values
};

class TLabelPeer : public TControlPeer {
public:
    virtual void SetAlignment(TAlignment alignment) = 0;
};

class TScrollBarPeer : public TControlPeer {
public:
    virtual void SetKind(int kind) = 0; // a TScrollBarKind
    virtual void SetParams(int position, int min, int max) = 0;
    virtual void SetSteps(int smallChange, int largeChange) = 0;
};

class TTrackBarPeer : public TControlPeer {
public:
    virtual void SetOrientation(int orientation) = 0; // TTrackBarOrientation
    virtual void SetParams(int position, int min, int max) = 0;
    virtual void SetTicks(int frequency, int tickStyle, int tickMarks) = 0;
    virtual void SetSteps(int lineSize, int pageSize) = 0;
};

class TComboBoxPeer : public TControlPeer {
public:
    virtual void SetStyle(int style) = 0; // a TComboBoxStyle
    virtual void SetItems(const std::vector<std::string>& items) = 0;
    // Selects `index` (-1: none) and shows `text`.
    virtual void SetSelection(int index, const std::string& text) = 0;
    virtual void SetItemHeight(int height) = 0;
};

// Runs while it exists: calls timer->PeerTimer() every interval.
class TTimerPeer {
public:
    virtual ~TTimerPeer() = default;
};

namespace GuiBackend {
// Starts the window system (Application->Initialize calls it once).
void Initialize(int argc, char** argv);
// Why Initialize would fail here ("" when it would not).
std::string StartProblem();
// Shuts it down; no control may exist any more.
void Shutdown();
// Handles all pending events without waiting.
void ProcessMessages();
// Waits until at least one event came and handles the pending ones.
void WaitAndProcessMessages();
// Makes a running WaitAndProcessMessages return.
void WakeUp();

std::unique_ptr<TFormPeer> CreateFormPeer(TForm* form);
std::unique_ptr<TPanelPeer> CreatePanelPeer(TPanel* panel);
std::unique_ptr<TLabelPeer> CreateLabelPeer(TLabel* label);
std::unique_ptr<TScrollBarPeer> CreateScrollBarPeer(TScrollBar* bar);
std::unique_ptr<TTrackBarPeer> CreateTrackBarPeer(TTrackBar* bar);
std::unique_ptr<TComboBoxPeer> CreateComboBoxPeer(TComboBox* box);
std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer* timer, int intervalMs);

// A real, modal message box; returns the button (idOK...).
int ShowMessageBox(const std::string& text, const std::string& caption, int flags);
// A real, modal file dialog; on confirm calls dialog.SetResult and returns
// true. The backend must leave the current folder unchanged: the caller
// changes it (without ofNoChangeDir).
bool ExecuteFileDialog(TOpenDialog& dialog);
} // namespace GuiBackend
