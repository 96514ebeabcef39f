// Reading the drawn pixels of a native window, and keeping the window
// system's error handling from ending the program.
//
// Capture has window-device-context semantics: coordinates are relative to
// the window's top-left corner, and what is read is what the window system
// has drawn there, child windows (a plug-in's editor) included. Nothing is
// asked to paint: callers idle the editor and run the message loop first.
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Controls.h"
#include "Geometry.h"

// Copies the area (x, y, width, height) of `window` into `dst`: 32-bit
// words blue, green, red, fourth byte 0; rows top-down, `strideBytes`
// apart. Pixels of the area outside the window are black. Returns false
// when the window could not be read at all (no such window, no window
// system); the area is then black. On Linux this reads over the layer's
// own X connection (shared memory when available), with the window's
// top-level redirected so that covered or off-screen parts read right.
bool CaptureWindowPixels(TWindowHandle window, int x, int y, int width, int height, uint32_t* dst,
                         ptrdiff_t strideBytes);

// Fills the whole of `bitmap`, at its current size, from `window` at
// (x, y), as CaptureWindowPixels.
bool CaptureWindow(TWindowHandle window, int x, int y, TBitmap& bitmap);

// The size of the screen windows are shown on (all monitors together):
// false, and nothing set, when no window system runs.
bool ScreenSize(int& width, int& height);

// Makes the window's picture readable while covered or partly off-screen
// (Linux: redirects its top-level window with the Composite extension,
// once per top-level; Windows: nothing). Capture does it itself on first
// use; forms do it when first shown.
void PrepareWindowCapture(TWindowHandle window);

// Linux: (re)installs the layer's X error handler as the process-wide Xlib
// handler. It ignores errors on the layer's own connection (the capture
// checks them itself) and never ends the program: errors of other
// connections go to the handler that was installed before the layer's
// first guard when that one was not Xlib's default (which exits), and are
// otherwise dropped. Plug-ins replace the handler (some with one that
// exits), so call this after every call into a plug-in that may touch the
// window system. Windows: nothing.
void GuardWindowSystemErrors();

// Linux: how many X errors of other connections the guard has dropped or
// passed on since the start. Windows: 0.
unsigned WindowSystemErrorCount();

// Drawing into a native window and every window inside it, as the window
// system reports it, so that a caller can sleep until something is drawn
// instead of capturing again and again. Linux: the Damage extension on the
// capture's own X connection. Windows: no report (Available() is false);
// callers then look at pictures.
//
// User-interface thread only. Order: create once the window is shown;
// Take() before an action to forget older drawing, then Wait() and Take()
// as often as wanted; destroy before the window.
class TWindowDamage {
public:
    explicit TWindowDamage(TWindowHandle window);
    ~TWindowDamage();
    TWindowDamage(const TWindowDamage&) = delete;
    TWindowDamage& operator=(const TWindowDamage&) = delete;

    // False when the window system cannot report drawing into this window.
    bool Available() const;
    // Makes sure the window system has handled what was sent to it before
    // this call, then hands over the areas drawn since the last Take (window
    // coordinates, right and bottom exclusive) by appending them to
    // `areas`; true when there were any.
    bool Take(std::vector<TRect>& areas);
    // Sleeps until drawing is reported or `ms` have passed; true when
    // drawing is waiting to be taken. Returns at once when it already is.
    bool Wait(double ms);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
