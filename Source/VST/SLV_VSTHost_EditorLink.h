// Internal to the editor units (SLV_VSTHost_EditorWindow.cpp,
// SLV_VSTHost_GenericEditor.cpp): what ties a wrapper's EditorControl and
// its generic controls to the lifetime of the control they are shown in.
//
// The generic controls have two owners: the target control (so that
// FindComponent finds them by name) and the wrapper's GenericControls list,
// which frees them. The wrapper also keeps EditorControl, which it does not
// own. When the control is destroyed first (its form closes while the
// wrapper lives on), a watch component owned by the control, always kept
// last in the control's owned list so that it goes before the generic
// controls, takes those controls away from the dying control (the list
// stays their only owner) and clears the wrapper's EditorControl.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <unordered_set>

#include "Components.h"

class TWinControl;
class TCustomVstPlugIn;

struct TEditorLink {
    TWinControl* Control = nullptr; // nullptr once destroyed
    TComponent* Watch = nullptr;    // the watch component on Control
    // Clears the wrapper's EditorControl when it is still Control; empty
    // once the wrapper is gone.
    std::function<void(TWinControl* dying)> ForgetControl;
    // Generic controls made on Control that are still alive.
    std::unordered_set<TComponent*> GenericControls;
};

// The link between `wrapperLink` (the wrapper's FEditorLink slot) and
// `control`: the existing one when the slot already holds the link of this
// control, else a new one, with a watch component placed on the control.
// `forget` is stored as ForgetControl.
std::shared_ptr<TEditorLink> LinkEditorControl(std::shared_ptr<void>& wrapperLink, TWinControl* control,
                                               std::function<void(TWinControl*)> forget);

// Moves the link's watch to the end of its control's owned components, so
// that it is destroyed before every control made so far. Builders call it
// when they are done (also when they fail).
void KeepWatchLast(const std::shared_ptr<TEditorLink>& link) noexcept;

// Registers a generic control made on the link's control; it unregisters
// itself when destroyed (the control classes of the generic editors call
// these from their destructors).
void AddGenericControl(const std::shared_ptr<TEditorLink>& link, TComponent* control);
void RemoveGenericControl(const std::shared_ptr<TEditorLink>& link, TComponent* control);
