// Backends of EditorSurface: Xlib on Linux, Win32 on Windows. See the header
// for the contract. This code runs inside plug-in modules, so it never lets
// a window-system failure end the host: X errors of the surface's own
// connection are trapped around every request, and Win32 calls are checked.
#include "EditorSurface.h"

#include <algorithm>
#include <vector>

namespace {

// Copies the top-left part of `from` (fromW x fromH) into a new buffer of
// the new size; the rest is black.
std::vector<uint32_t> Regrow(const std::vector<uint32_t>& from, int fromW, int fromH, int w, int h)
{
    // Callers check the size with SizeOk first. Pixels the old picture doesn't reach keep this
    // zero.
    std::vector<uint32_t> to(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
    const int cw = std::min(fromW, w);
    const int ch = std::min(fromH, h);
    // Copied row by row because the rows of the two buffers differ in length; one block copy would
    // shear the picture.
    for (int y = 0; y < ch; ++y)
        std::copy_n(from.begin() + static_cast<ptrdiff_t>(y) * fromW, cw, to.begin() + static_cast<ptrdiff_t>(y) * w);
    return to;
}

// At the limit a picture takes 16384 * 16384 * 4 = 2^30 bytes, which still fits a signed 32-bit
// int.
bool SizeOk(int w, int h)
{
    // Far above any editor; keeps the byte count inside 32-bit arithmetic.
    return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

} // namespace

#ifdef _WIN32

#include <windows.h>

namespace {

const wchar_t kClassName[] = L"VorlatchEditorSurface";
int gClassUsers = 0; // surfaces of this module alive; the class goes with the last

HINSTANCE ThisModule();

} // namespace

// The window's user data points at this object, so it must stay at one address while the window
// lives; the unique_ptr in EditorSurface sees to that. A null Window means closed.
struct EditorSurface::Impl {
    HWND Window = nullptr;
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Buffer;
    // Tells Close whether a HoldClass is still to be paid back, also when the class was held but
    // no window came of it.
    bool ClassHeld = false;

    void Paint(HDC dc) const
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = Width;
        info.bmiHeader.biHeight = -Height; // top-down rows
        info.bmiHeader.biPlanes = 1;
        // With BI_RGB a 32-bit pixel has blue in its low byte and an ignored top byte, so the
        // buffer goes out without conversion.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(Width), static_cast<DWORD>(Height), 0, 0, 0,
                          static_cast<UINT>(Height), Buffer.data(), &info, DIB_RGB_COLORS);
    }
};

namespace {

LRESULT CALLBACK SurfaceProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The Impl pointer that Open passed as the last argument of CreateWindowExW arrives here and
    // is kept for later messages.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Null before WM_NCCREATE has stored it and after Close has cleared it, hence the checks
    // below.
    auto* impl = reinterpret_cast<EditorSurface::Impl*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    switch (msg) {
    case WM_ERASEBKGND: return 1; // the paint covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint are called even when there is nothing to draw: they mark the
        // area as painted, and without them WM_PAINT would keep coming.
        HDC dc = BeginPaint(wnd, &ps);
        if (dc && impl)
            impl->Paint(dc);
        EndPaint(wnd, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        // With the pointer and Window cleared, a later Close skips DestroyWindow but still
        // releases the class and the buffer.
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        if (impl)
            impl->Window = nullptr; // the host destroyed its window first
        break;
    default: break;
    }
    // WM_NCCREATE must get here as well: the default procedure returns TRUE for it, and zero would
    // cancel the window's creation.
    return DefWindowProcW(wnd, msg, wp, lp);
}

HINSTANCE ThisModule()
{
    // Looks up the module by the address of a function in it, which gives the plug-in's own DLL
    // and not the host's program. The reference count stays as it is, so nothing has to be freed.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&SurfaceProc), &module);
    return module;
}

bool HoldClass()
{
    // The first surface registers the class and later ones just count. A failure leaves the count
    // alone, so it needs no ReleaseClass.
    if (gClassUsers == 0) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = SurfaceProc;
        wc.hInstance = ThisModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kClassName;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
    }
    ++gClassUsers;
    return true;
}

// A class registered by a DLL outlives the DLL's unloading; unregister it
// with the last surface so a reloaded module registers its own procedure.
void ReleaseClass()
{
    if (--gClassUsers == 0)
        UnregisterClassW(kClassName, ThisModule());
}

} // namespace

EditorSurface::EditorSurface() : FImpl(std::make_unique<Impl>())
{}
EditorSurface::~EditorSurface()
{
    Close();
}

bool EditorSurface::Open(void* parentHandle, int width, int height)
{
    Close();
    HWND parent = static_cast<HWND>(parentHandle);
    if (!SizeOk(width, height) || !parent || !IsWindow(parent))
        return false;
    if (!HoldClass())
        return false;
    // Set before the window is created, so that Close releases the class if creation fails.
    FImpl->ClassHeld = true;
    FImpl->Width = width;
    FImpl->Height = height;
    // Size and buffer must be ready before CreateWindowExW, since the window is made visible and
    // its procedure can be called from then on.
    FImpl->Buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    FImpl->Window = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                                    parent, nullptr, ThisModule(), FImpl.get());
    if (!FImpl->Window) {
        Close();
        return false;
    }
    return true;
}

// Does nothing on a closed surface, so Open and the destructor can call it at will. It has to run
// on the thread that opened the surface: DestroyWindow refuses windows of other threads.
void EditorSurface::Close()
{
    if (FImpl->Window) {
        HWND wnd = FImpl->Window;
        // Detaches the Impl first, so messages sent during DestroyWindow no longer reach it.
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        FImpl->Window = nullptr;
        DestroyWindow(wnd);
    }
    // Comes after DestroyWindow because a class can't be unregistered while one of its windows
    // exists.
    if (FImpl->ClassHeld) {
        FImpl->ClassHeld = false;
        ReleaseClass();
    }
    FImpl->Buffer.clear();
    FImpl->Width = FImpl->Height = 0;
}

bool EditorSurface::IsOpen() const
{
    return FImpl->Window != nullptr;
}

void EditorSurface::Present()
{
    if (!FImpl->Window)
        return;
    InvalidateRect(FImpl->Window, nullptr, FALSE);
    // Sends WM_PAINT at once instead of waiting for the message loop, so the buffer is drawn
    // before Present returns.
    UpdateWindow(FImpl->Window);
}

// Nothing to fetch here: the thread's message loop delivers the window's messages to SurfaceProc.
void EditorSurface::ProcessEvents()
{}

bool EditorSurface::Resize(int width, int height)
{
    if (!FImpl->Window || !SizeOk(width, height))
        return false;
    // Buffer and size change together before SetWindowPos, which may cause a paint. Pointers from
    // an earlier Pixels call are invalid afterwards.
    FImpl->Buffer = Regrow(FImpl->Buffer, FImpl->Width, FImpl->Height, width, height);
    FImpl->Width = width;
    FImpl->Height = height;
    SetWindowPos(FImpl->Window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    return true;
}

void* EditorSurface::Handle() const
{
    return FImpl->Window;
}

#else // Xlib

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Traps X errors of one connection for the lifetime of the object; errors of
// other connections go on to the handler that was installed before. The
// destructor syncs, so every error of the requests made meanwhile has
// arrived, and restores that handler.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* dpy) : FDisplay(dpy)
    {
        // Traps form a stack through FOuter, so they must end in the reverse order of their
        // creation, as local objects do.
        FOuter = Current;
        Current = this;
        // Xlib has a single error handler for the whole process, which is why Handle must sort
        // errors by connection.
        FPrevious = XSetErrorHandler(&Handle);
    }
    ~ErrorTrap()
    {
        XSync(FDisplay, False);
        XSetErrorHandler(FPrevious);
        Current = FOuter;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool Failed()
    {
        // Requests are buffered and their errors arrive later; the round trip brings in those of
        // all requests made so far.
        XSync(FDisplay, False);
        return FFailed;
    }

private:
    static int Handle(Display* dpy, XErrorEvent* event)
    {
        // The innermost trap on the failing connection takes the error and ends the search.
        for (ErrorTrap* t = Current; t; t = t->FOuter) {
            if (t->FDisplay == dpy) {
                t->FFailed = true;
                return 0;
            }
        }
        // Only the outermost trap holds the handler from before; an inner trap's FPrevious is
        // Handle itself, and calling that would recurse without end.
        ErrorTrap* outermost = Current;
        while (outermost && outermost->FOuter)
            outermost = outermost->FOuter;
        if (outermost && outermost->FPrevious)
            return outermost->FPrevious(dpy, event);
        return 0;
    }

    static inline ErrorTrap* Current = nullptr;
    Display* FDisplay;
    ErrorTrap* FOuter = nullptr;
    XErrorHandler FPrevious = nullptr;
    bool FFailed = false;
};

} // namespace

struct EditorSurface::Impl {
    // A connection of the surface's own, so its errors and events can be told from the host's.
    // Window ids are valid across connections to the same server.
    Display* Dpy = nullptr;
    Window Win = 0;
    GC Gc = nullptr;
    Visual* Vis = nullptr;
    int Depth = 0;
    XImage* Image = nullptr; // wraps Buffer, never owns it
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Buffer;

    void DropImage()
    {
        if (Image) {
            // XDestroyImage would otherwise free the vector's memory.
            Image->data = nullptr; // the buffer is ours, not Xlib's
            XDestroyImage(Image);
            Image = nullptr;
        }
    }

    // Has to run after each change of Buffer or size, because the image keeps a raw pointer and
    // the old dimensions.
    bool MakeImage()
    {
        DropImage();
        Image = XCreateImage(Dpy, Vis, static_cast<unsigned>(Depth), ZPixmap, 0, reinterpret_cast<char*>(Buffer.data()),
                             static_cast<unsigned>(Width), static_cast<unsigned>(Height), 32, Width * 4);
        // With any other pixel size the 32-bit words of Buffer would not match what the server
        // expects, so that counts as failure.
        return Image != nullptr && Image->bits_per_pixel == 32;
    }

    void Put()
    {
        if (!Win || !Image)
            return;
        // The host may have destroyed the window meanwhile; the error then ends in the trap.
        ErrorTrap trap(Dpy);
        XPutImage(Dpy, Win, Gc, Image, 0, 0, 0, 0, static_cast<unsigned>(Width), static_cast<unsigned>(Height));
    }
};

EditorSurface::EditorSurface() : FImpl(std::make_unique<Impl>())
{}
EditorSurface::~EditorSurface()
{
    Close();
}

bool EditorSurface::Open(void* parentHandle, int width, int height)
{
    Close();
    // The host passes the window's id as a pointer value, not the address of anything.
    const auto parent = static_cast<Window>(reinterpret_cast<uintptr_t>(parentHandle));
    if (!SizeOk(width, height) || parent == 0)
        return false;
    Impl& s = *FImpl;
    s.Dpy = XOpenDisplay(nullptr);
    if (!s.Dpy)
        return false;
    bool ok = false;
    {
        // Lives in its own block because its destructor still talks to the connection, which Close
        // may shut further down.
        ErrorTrap trap(s.Dpy);
        XWindowAttributes pa;
        if (XGetWindowAttributes(s.Dpy, parent, &pa) && !trap.Failed()) {
            XSetWindowAttributes wa{};
            wa.background_pixel = 0;
            wa.border_pixel = 0;
            wa.event_mask = ExposureMask;
            s.Win = XCreateWindow(s.Dpy, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                  CopyFromParent, InputOutput, CopyFromParent,
                                  CWBackPixel | CWBorderPixel | CWEventMask, &wa);
            s.Gc = s.Win ? XCreateGC(s.Dpy, s.Win, 0, nullptr) : nullptr;
            if (s.Win)
                XMapWindow(s.Dpy, s.Win);
            // The window copies its parent's visual and depth, and XPutImage needs an image of the
            // same depth.
            s.Vis = pa.visual;
            s.Depth = pa.depth;
            // XCreateWindow returns an id even if the server turns the request down; the sync in
            // Failed is what reveals that.
            ok = s.Win && s.Gc && !trap.Failed();
        }
    }
    if (ok) {
        s.Width = width;
        s.Height = height;
        s.Buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
        ok = s.MakeImage();
    }
    if (!ok) {
        // Undoes whatever part was reached; Close tests each resource by itself.
        Close();
        return false;
    }
    s.Put();
    return true;
}

void EditorSurface::Close()
{
    Impl& s = *FImpl;
    // Before the buffer is cleared, as the image points into it.
    s.DropImage();
    if (s.Dpy) {
        {
            // The host may have destroyed its window (and with it ours) first.
            ErrorTrap trap(s.Dpy);
            if (s.Gc)
                XFreeGC(s.Dpy, s.Gc);
            if (s.Win)
                XDestroyWindow(s.Dpy, s.Win);
        }
        // Outside the block above, so the trap has made its last sync while the connection was
        // still open.
        XCloseDisplay(s.Dpy);
    }
    s.Dpy = nullptr;
    s.Gc = nullptr;
    s.Win = 0;
    s.Buffer.clear();
    s.Width = s.Height = 0;
}

bool EditorSurface::IsOpen() const
{
    return FImpl->Win != 0;
}

void EditorSurface::Present()
{
    FImpl->Put();
}

void EditorSurface::ProcessEvents()
{
    Impl& s = *FImpl;
    if (!s.Dpy)
        return;
    // Several Expose events in the queue lead to one Put of the whole picture after the queue is
    // empty.
    bool exposed = false;
    {
        ErrorTrap trap(s.Dpy);
        // XNextEvent would block on an empty queue, so XPending is asked before each call.
        while (XPending(s.Dpy) > 0) {
            XEvent ev;
            XNextEvent(s.Dpy, &ev);
            if (ev.type == Expose)
                exposed = true;
        }
    }
    if (exposed)
        s.Put();
}

bool EditorSurface::Resize(int width, int height)
{
    Impl& s = *FImpl;
    if (!s.Win || !SizeOk(width, height))
        return false;
    // Image still points at the old memory from here until MakeImage, so nothing may call Put in
    // between.
    s.Buffer = Regrow(s.Buffer, s.Width, s.Height, width, height);
    s.Width = width;
    s.Height = height;
    {
        ErrorTrap trap(s.Dpy);
        XResizeWindow(s.Dpy, s.Win, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    if (!s.MakeImage())
        return false;
    s.Put();
    return true;
}

void* EditorSurface::Handle() const
{
    // The reverse of the cast in Open: the id as a pointer value, null when closed.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(FImpl->Win));
}

#endif

int EditorSurface::Width() const
{
    return FImpl->Width;
}
int EditorSurface::Height() const
{
    return FImpl->Height;
}
uint32_t* EditorSurface::Pixels()
{
    // Rows are Width() words long. The pointer holds until the next Open, Resize or Close.
    return FImpl->Buffer.empty() ? nullptr : FImpl->Buffer.data();
}
