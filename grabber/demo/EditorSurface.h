// A small drawing surface through which our own plug-ins (the test fixtures
// and the bundled demo plug-in) show an editor inside the host's window.
//
// The plug-in keeps a 32-bit pixel buffer (one word per pixel, blue in the
// low byte, then green, red and an unused fourth byte: 0x00RRGGBB, rows top
// down, no padding) and pushes it to a child window of the window the host
// handed to effEditOpen.
//
// Linux: the surface opens its OWN Xlib display connection (never the
// host's), creates an X child window of the given Window id and presents
// with XPutImage followed by XSync, so the picture is on the server when the
// call returns. Windows: a child window of a class registered by the module
// that contains this code, painted from the buffer with SetDIBitsToDevice.
//
// Threads and order: every call on the thread that sends effEditOpen,
// effEditIdle and effEditClose (the host's user-interface thread). Open,
// then any number of Pixels/Present/ProcessEvents/Resize, then Close (the
// destructor closes too). No window-system header is included here.
#pragma once

#include <cstdint>
#include <memory>

class EditorSurface {
public:
    EditorSurface();
    ~EditorSurface();
    EditorSurface(const EditorSurface&) = delete;
    EditorSurface& operator=(const EditorSurface&) = delete;

    // Creates the child window of `parentHandle` (an X Window id or an HWND,
    // as the host passes it to effEditOpen) at (0, 0) with the given size,
    // shows it and clears the buffer to black. Closes an open surface first.
    // Returns false, with nothing left open, when the parent is not a window,
    // the window system cannot be reached or the size is not positive.
    bool Open(void* parentHandle, int width, int height);

    // Destroys the child window and closes the connection; safe to repeat.
    void Close();

    bool IsOpen() const;
    int Width() const;
    int Height() const;

    // Width() * Height() words, row by row; nullptr while closed.
    uint32_t* Pixels();

    // Pushes the whole buffer to the window now. Linux: XPutImage + XSync;
    // Windows: InvalidateRect + UpdateWindow (the paint runs before this
    // returns). Does nothing while closed.
    void Present();

    // Handles pending window-system events of the surface (Linux: drains its
    // connection and presents again after an Expose; Windows: nothing, the
    // host's message loop paints). Call from effEditIdle.
    void ProcessEvents();

    // Changes the window's and the buffer's size; the buffer's content is
    // kept top-left, the new area black. Returns false when not open or the
    // size is not positive.
    bool Resize(int width, int height);

    // The child window (X Window id or HWND); nullptr while closed.
    void* Handle() const;

    struct Impl;

private:
    std::unique_ptr<Impl> FImpl;
};
