// Qt backend: reading a window's pixels over our own X connection
// (MIT-SHM, falling back to XGetImage), redirecting top-level windows with
// Composite so covered parts read right, and the X error guard.
//
// The capture connection is separate from Qt's and from every plug-in's, so
// errors on it are ours alone: the guard records them for the call that
// caused them instead of letting Xlib's default handler end the process.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Qt and our headers before Xlib: its macros (None, Bool, Status...) would
// break them.
#include "Capture.h"
#include "GuiQt.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// ---- the error guard -------------------------------------------------------

Display* gCaptureDisplay = nullptr; // our connection, or nullptr
int gOwnError = 0;                  // last error code on our connection
unsigned gForeignErrors = 0;
XErrorHandler gChained = nullptr; // the handler before our first guard
bool gGuardInstalled = false;

int GuardHandler(Display* display, XErrorEvent* error)
{
    if (display && display == gCaptureDisplay) {
        gOwnError = error->error_code;
        return 0;
    }
    ++gForeignErrors;
    if (gChained)
        return gChained(display, error);
    return 0;
}

// ---- RAII --------------------------------------------------------------------

struct DisplayCloser {
    void operator()(Display* d) const
    {
        if (d)
            XCloseDisplay(d);
    }
};

struct ImageDestroyer {
    void operator()(XImage* img) const
    {
        if (img)
            XDestroyImage(img);
    }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

// A shared-memory segment attached to the X server and to us.
class ShmSegment {
public:
    ShmSegment() { FInfo.shmid = -1; }
    ~ShmSegment() { Release(); }
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    // True when a segment of at least `bytes` is attached on both sides.
    bool Reserve(Display* d, size_t bytes)
    {
        if (FBytes >= bytes && FAttached)
            return true;
        Release();
        FDisplay = d;
        FInfo.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (FInfo.shmid < 0)
            return false;
        FInfo.shmaddr = static_cast<char*>(shmat(FInfo.shmid, nullptr, 0));
        if (FInfo.shmaddr == reinterpret_cast<char*>(-1)) {
            FInfo.shmaddr = nullptr;
            shmctl(FInfo.shmid, IPC_RMID, nullptr);
            FInfo.shmid = -1;
            return false;
        }
        FInfo.readOnly = False;
        gOwnError = 0;
        const bool ok = XShmAttach(d, &FInfo) && (XSync(d, False), gOwnError == 0);
        // Marked for removal now: it goes when both sides detach, even if
        // the process dies.
        shmctl(FInfo.shmid, IPC_RMID, nullptr);
        if (!ok) {
            shmdt(FInfo.shmaddr);
            FInfo.shmaddr = nullptr;
            FInfo.shmid = -1;
            return false;
        }
        FAttached = true;
        FBytes = bytes;
        return true;
    }
    XShmSegmentInfo* Info() { return &FInfo; }

private:
    void Release()
    {
        if (FAttached && FDisplay) {
            XShmDetach(FDisplay, &FInfo);
            XSync(FDisplay, False);
        }
        if (FInfo.shmaddr)
            shmdt(FInfo.shmaddr);
        FInfo = XShmSegmentInfo{};
        FInfo.shmid = -1;
        FAttached = false;
        FBytes = 0;
    }

    Display* FDisplay = nullptr;
    XShmSegmentInfo FInfo{};
    bool FAttached = false;
    size_t FBytes = 0;
};

// ---- the capture connection ------------------------------------------------

class CaptureConnection {
public:
    static CaptureConnection* Get()
    {
        if (!FInstance) {
            auto c = std::unique_ptr<CaptureConnection>(new CaptureConnection);
            if (!c->FDisplay)
                return nullptr;
            FInstance = std::move(c);
        }
        return FInstance.get();
    }
    static void Close() { FInstance.reset(); }

    ~CaptureConnection()
    {
        FShm.reset();
        gCaptureDisplay = nullptr;
    }

    Display* Dpy() const { return FDisplay.get(); }
    // The Damage extension's first event code, or -1 without it (and
    // without the region requests of XFixes that reading damage needs).
    int DamageEventBase() const { return FDamageEvent; }

    void Redirect(Window w)
    {
        if (!FComposite)
            return;
        // Asked once per window: each ask walks the tree up to the root,
        // a round trip per level, and captures come a thousand times a
        // sweep. (A window manager reparents a top-level once, when it is
        // first mapped, before anything is captured.)
        auto known = FTopOf.find(w);
        if (known == FTopOf.end()) {
            const Window found = TopLevel(w);
            if (!found)
                return;
            known = FTopOf.emplace(w, found).first;
        }
        const Window top = known->second;
        if (!top || FRedirected.count(top))
            return;
        gOwnError = 0;
        XCompositeRedirectWindow(Dpy(), top, CompositeRedirectAutomatic);
        XSync(Dpy(), False);
        if (gOwnError == 0)
            FRedirected.insert(top);
    }

    // Forgets what was found about `w` (its top-level).
    void Forget(Window w) { FTopOf.erase(w); }

    bool Capture(Window w, int x, int y, int width, int height, uint32_t* dst, ptrdiff_t stride)
    {
        GuardWindowSystemErrors();
        Display* d = Dpy();
        gOwnError = 0;
        XWindowAttributes attr;
        if (!XGetWindowAttributes(d, w, &attr) || gOwnError)
            return false;
        if (attr.map_state != IsViewable)
            return false;
        Redirect(w);
        // The part of the area inside the window.
        const int ix = std::max(x, 0), iy = std::max(y, 0);
        const int ir = std::min(x + width, attr.width), ib = std::min(y + height, attr.height);
        if (ir <= ix || ib <= iy)
            return true;
        const int iw = ir - ix, ih = ib - iy;
        ImagePtr img = ShmGet(w, attr, ix, iy, iw, ih);
        bool shm = img != nullptr;
        if (!img) {
            gOwnError = 0;
            img.reset(
                XGetImage(d, w, ix, iy, static_cast<unsigned>(iw), static_cast<unsigned>(ih), AllPlanes, ZPixmap));
            if (!img || gOwnError) {
                img.reset();
                return false;
            }
        }
        Convert(img.get(), iw, ih, reinterpret_cast<char*>(dst) + (iy - y) * stride + (ix - x) * 4, stride);
        if (shm)
            img->data = nullptr; // the segment is not the image's to free
        return true;
    }

private:
    CaptureConnection()
    {
        FDisplay.reset(XOpenDisplay(nullptr));
        if (!FDisplay)
            return;
        gCaptureDisplay = FDisplay.get();
        GuardWindowSystemErrors();
        int major = 0, minor = 0;
        Bool pixmaps = False;
        FShmAvailable = XShmQueryVersion(Dpy(), &major, &minor, &pixmaps);
        int ev = 0, err = 0;
        FComposite = XCompositeQueryExtension(Dpy(), &ev, &err);
        if (FComposite) {
            major = 0;
            minor = 2;
            FComposite = XCompositeQueryVersion(Dpy(), &major, &minor) && (major > 0 || minor >= 2);
        }
        int fixesEvent = 0, fixesError = 0;
        major = 2;
        minor = 0;
        if (XDamageQueryExtension(Dpy(), &ev, &err) && XFixesQueryExtension(Dpy(), &fixesEvent, &fixesError) &&
            XFixesQueryVersion(Dpy(), &major, &minor) && major >= 2) {
            major = 1;
            minor = 1;
            if (XDamageQueryVersion(Dpy(), &major, &minor))
                FDamageEvent = ev;
        }
    }

    Window TopLevel(Window w)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        Window cur = w;
        for (int depth = 0; depth < 64; ++depth) {
            gOwnError = 0;
            if (!XQueryTree(Dpy(), cur, &root, &parent, &children, &n) || gOwnError)
                return 0;
            if (children)
                XFree(children);
            children = nullptr;
            if (parent == root || parent == 0)
                return cur;
            cur = parent;
        }
        return 0;
    }

    ImagePtr ShmGet(Window w, const XWindowAttributes& attr, int x, int y, int width, int height)
    {
        if (!FShmAvailable)
            return nullptr;
        Display* d = Dpy();
        gOwnError = 0;
        ImagePtr img(XShmCreateImage(d, attr.visual, static_cast<unsigned>(attr.depth), ZPixmap, nullptr, nullptr,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height)));
        if (!img)
            return nullptr;
        const size_t bytes = static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(height);
        if (!FShm)
            FShm = std::make_unique<ShmSegment>();
        if (!FShm->Reserve(d, bytes)) {
            FShmAvailable = false; // e.g. a display on another machine
            FShm.reset();
            return nullptr;
        }
        img->obdata = reinterpret_cast<char*>(FShm->Info());
        img->data = FShm->Info()->shmaddr;
        gOwnError = 0;
        if (!XShmGetImage(d, w, img.get(), x, y, AllPlanes) || gOwnError) {
            img->data = nullptr;
            return nullptr;
        }
        return img;
    }

    static int Shift(unsigned long mask)
    {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    }
    static unsigned Scale(unsigned long pixel, unsigned long mask)
    {
        if (!mask)
            return 0;
        const unsigned long v = (pixel & mask) >> Shift(mask);
        const unsigned long max = mask >> Shift(mask);
        return static_cast<unsigned>((v * 255 + max / 2) / max);
    }

    static void Convert(XImage* img, int width, int height, char* dst, ptrdiff_t stride)
    {
        const bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xFF0000 &&
                            img->green_mask == 0xFF00 && img->blue_mask == 0xFF;
        for (int yy = 0; yy < height; ++yy) {
            auto* out = reinterpret_cast<uint32_t*>(dst + yy * stride);
            if (direct) {
                const auto* in = reinterpret_cast<const uint32_t*>(img->data + yy * img->bytes_per_line);
                for (int xx = 0; xx < width; ++xx)
                    out[xx] = in[xx] & 0x00FFFFFFu;
            } else {
                for (int xx = 0; xx < width; ++xx) {
                    const unsigned long p = XGetPixel(img, xx, yy);
                    out[xx] =
                        (Scale(p, img->red_mask) << 16) | (Scale(p, img->green_mask) << 8) | Scale(p, img->blue_mask);
                }
            }
        }
    }

    static std::unique_ptr<CaptureConnection> FInstance;
    std::unique_ptr<Display, DisplayCloser> FDisplay;
    std::unique_ptr<ShmSegment> FShm;
    bool FShmAvailable = false;
    bool FComposite = false;
    int FDamageEvent = -1;
    std::set<Window> FRedirected;
    std::map<Window, Window> FTopOf; // window -> its top-level, as found
};

std::unique_ptr<CaptureConnection> CaptureConnection::FInstance;

} // namespace

void GuardWindowSystemErrors()
{
    if (!gGuardInstalled) {
        // Find Xlib's default handler (it exits) to leave it out of the
        // chain; keep any other handler the program had before.
        const XErrorHandler before = XSetErrorHandler(nullptr);
        const XErrorHandler xlibDefault = XSetErrorHandler(GuardHandler);
        gChained = (before && before != xlibDefault && before != GuardHandler) ? before : nullptr;
        gGuardInstalled = true;
        return;
    }
    XSetErrorHandler(GuardHandler);
}

unsigned WindowSystemErrorCount()
{
    return gForeignErrors;
}

bool CaptureWindowPixels(TWindowHandle window, int x, int y, int width, int height, uint32_t* dst,
                         ptrdiff_t strideBytes)
{
    if (width <= 0 || height <= 0 || !dst)
        return width >= 0 && height >= 0;
    for (int yy = 0; yy < height; ++yy)
        std::memset(reinterpret_cast<char*>(dst) + yy * strideBytes, 0, static_cast<size_t>(width) * 4);
    CaptureConnection* c = window ? CaptureConnection::Get() : nullptr;
    if (!c)
        return false;
    return c->Capture(static_cast<Window>(window), x, y, width, height, dst, strideBytes);
}

void PrepareWindowCapture(TWindowHandle window)
{
    if (!window)
        return;
    if (CaptureConnection* c = CaptureConnection::Get()) {
        c->Forget(static_cast<Window>(window)); // a new window may reuse an old one's id
        c->Redirect(static_cast<Window>(window));
    }
}

// ---- damage ------------------------------------------------------------------

struct TWindowDamage::TImpl {
    Display* Dpy = nullptr; // the capture connection the damage lives on
    Damage Handle = 0;
    XserverRegion Region = 0;
    int Event = 0;
    bool Waiting = false; // a report has come that Take has not handed over

    bool Live() const { return Handle != 0 && Dpy != nullptr && Dpy == gCaptureDisplay; }
    // Reads the queued events; true when a damage report is among them
    // whose serial is at least `since` (generated after that request).
    bool Drain(unsigned long since)
    {
        bool found = false;
        while (XPending(Dpy) > 0) {
            XEvent e;
            XNextEvent(Dpy, &e);
            if (e.type == Event + XDamageNotify && e.xany.serial >= since)
                found = true;
        }
        return found;
    }
};

TWindowDamage::TWindowDamage(TWindowHandle window) : F(std::make_unique<TImpl>())
{
    CaptureConnection* c = window ? CaptureConnection::Get() : nullptr;
    if (!c || c->DamageEventBase() < 0)
        return;
    Display* d = c->Dpy();
    GuardWindowSystemErrors();
    gOwnError = 0;
    // Reported once when the window's damage becomes non-empty; Take
    // empties it again. Drawing into child windows is the window's too.
    const Damage damage = XDamageCreate(d, static_cast<Window>(window), XDamageReportNonEmpty);
    const XserverRegion region = XFixesCreateRegion(d, nullptr, 0);
    XSync(d, False);
    if (gOwnError != 0) {
        if (region)
            XFixesDestroyRegion(d, region);
        XSync(d, False);
        gOwnError = 0;
        return;
    }
    F->Dpy = d;
    F->Handle = damage;
    F->Region = region;
    F->Event = c->DamageEventBase();
}

TWindowDamage::~TWindowDamage()
{
    if (!F->Live())
        return;
    gOwnError = 0;
    XDamageDestroy(F->Dpy, F->Handle); // fails quietly when the window has gone
    XFixesDestroyRegion(F->Dpy, F->Region);
    XSync(F->Dpy, False);
    F->Drain(0);
}

bool TWindowDamage::Available() const
{
    return F->Live();
}

bool TWindowDamage::Take(std::vector<TRect>& areas)
{
    if (!F->Live())
        return false;
    Display* d = F->Dpy;
    GuardWindowSystemErrors();
    // Two round trips: drawing that another client had sent before this
    // call is handled by the server before it comes back to us twice.
    XSync(d, False);
    gOwnError = 0;
    const unsigned long subtracted = NextRequest(d);
    XDamageSubtract(d, F->Handle, 0, F->Region);
    int n = 0;
    XRectangle bounds{};
    XRectangle* rects = XFixesFetchRegionAndBounds(d, F->Region, &n, &bounds);
    bool any = false;
    if (rects != nullptr && gOwnError == 0) {
        for (int i = 0; i < n; ++i) {
            areas.push_back(TRect{rects[i].x, rects[i].y, rects[i].x + rects[i].width, rects[i].y + rects[i].height});
            any = true;
        }
    }
    if (rects != nullptr)
        XFree(rects);
    // A report generated after the subtraction is drawing still to take.
    F->Waiting = F->Drain(subtracted);
    return any;
}

bool TWindowDamage::Wait(double ms)
{
    if (!F->Live())
        return false;
    Display* d = F->Dpy;
    if (F->Waiting || F->Drain(0))
        return F->Waiting = true;
    XFlush(d);
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    const double wait = std::max(ms, 0.0);
    timespec t{};
    t.tv_sec = static_cast<time_t>(wait / 1000.0);
    t.tv_nsec = static_cast<long>((wait - static_cast<double>(t.tv_sec) * 1000.0) * 1e6);
    if (ppoll(&p, 1, &t, nullptr) > 0 && F->Drain(0))
        F->Waiting = true;
    return F->Waiting;
}

namespace GuiQt {

void ShutdownCapture()
{
    CaptureConnection::Close();
}

void PrepareTopLevel(QWidget* window)
{
    // Only where windows are X windows (not on the offscreen platform).
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    PrepareWindowCapture(static_cast<TWindowHandle>(window->winId()));
}

} // namespace GuiQt

bool ScreenSize(int& width, int& height)
{
    if (qGuiApp == nullptr)
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return false;
    const QRect all = screen->virtualGeometry();
    width = all.width();
    height = all.height();
    return width > 0 && height > 0;
}
