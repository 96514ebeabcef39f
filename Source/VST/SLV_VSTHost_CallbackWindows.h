// The host callback's window services: resizing the editor's control
// (audioMasterSizeWindow), windows requested by plug-ins
// (audioMasterOpenWindow) and the file selector
// (audioMasterOpenFileSelector / audioMasterCloseFileSelector).
//
// Called by HostCallback inside its exception guard, with the caller
// already found (wrapper and host may be nil). They create and change
// window-layer objects, which belong to the user-interface thread (the
// thread that ran the program's start-up): asked from any other thread
// they answer 0 and touch nothing. Each returns the callback's answer.
#pragma once

#include <cstdint>

#include "SLV_VSTEffect.h"

class TCustomVstHost;
class TCustomVstPlugIn;
class TWinControl;

// audioMasterSizeWindow: index = width, value = height. 0 for a plug-in
// whose vendor string contains "DASH" or "WUSIK" in any case, or that
// shows no editor; else the editor's control gets that client size: 1.
VstIntPtr CallbackSizeWindow(TCustomVstPlugIn* wrapper, int32_t width, VstIntPtr height);

// audioMasterOpenWindow: ptr is a VstWindow. Makes a (never shown) form
// owned by the host, nested in `parent` only when that is a control this
// host knows (an editor control of one of its wrappers, or a window made
// here before), otherwise top-level; tells the user in a message box.
// Always 0.
VstIntPtr CallbackOpenWindow(TCustomVstPlugIn* wrapper, TCustomVstHost* host, void* ptr);

// audioMasterOpenFileSelector: ptr is a VstFileSelect. 0 for nil or while
// a file selector is open; otherwise runs the dialog and answers 1. The
// chosen name handed out in returnPath stays valid while that dialog is
// open, which ends with CallbackCloseFileSelector, at once when returnPath
// stays nil, or when its host component is destroyed.
VstIntPtr CallbackOpenFileSelector(TCustomVstHost* host, void* ptr);

// audioMasterCloseFileSelector: closes the open dialog when ptr's command
// is 0, 1 or 2 and its title is the dialog's. Always 0.
VstIntPtr CallbackCloseFileSelector(void* ptr);

// Sets the client size of the editor's control; a control that fills its
// parent (alClient) cannot be sized itself, so its parent's client area
// grows or shrinks by the difference instead. False without a control.
bool ResizeEditorControl(TWinControl* control, int width, int height);

// The windows made for plug-ins that still exist, and whether a file
// selector is open (for tests and the shutdown).
int PlugInWindowCount();
bool FileSelectorOpen();
// Releases every window made for plug-ins that still exists. Runs at the
// host library's shutdown; an application may call it earlier.
void ReleasePlugInWindows();
