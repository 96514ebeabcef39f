// Reading a window's drawn pixels on Win32: the window's device context
// (GetWindowDC, so the whole window including child windows such as a
// plug-in's editor) is block-copied into a 32-bit top-down DIB section and
// from there into the caller's rows. Only the part of the area inside the
// window is copied (the device context would otherwise hand out pixels of
// whatever lies beside the window); the rest is black. What another window
// covers, or what lies off the screen, is not drawn and so not read right:
// callers keep the window visible and on the screen.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "Capture.h"
#include "GuiWin32.h"

namespace {

class WindowDC {
public:
    explicit WindowDC(HWND hwnd) : FWnd(hwnd), FDC(GetWindowDC(hwnd)) {}
    ~WindowDC()
    {
        if (FDC)
            ReleaseDC(FWnd, FDC);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return FDC; }

private:
    HWND FWnd;
    HDC FDC;
};

class MemoryDC {
public:
    explicit MemoryDC(HDC compatible) : FDC(CreateCompatibleDC(compatible)) {}
    ~MemoryDC()
    {
        if (FDC)
            DeleteDC(FDC);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC get() const { return FDC; }

private:
    HDC FDC;
};

// A 32-bit top-down DIB section of the given size.
class DibSection {
public:
    DibSection(HDC dc, int width, int height)
    {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height; // top-down rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        FBitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &FBits, nullptr, 0);
    }
    ~DibSection()
    {
        if (FBitmap)
            DeleteObject(FBitmap);
    }
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;
    HBITMAP get() const { return FBitmap; }
    const uint32_t* Row(int y, int width) const
    {
        return static_cast<const uint32_t*>(FBits) + static_cast<ptrdiff_t>(y) * width;
    }

private:
    HBITMAP FBitmap = nullptr;
    void* FBits = nullptr;
};

class Selected {
public:
    Selected(HDC dc, HGDIOBJ obj) : FDC(dc), FOld(SelectObject(dc, obj)) {}
    ~Selected()
    {
        if (FOld && FOld != HGDI_ERROR)
            SelectObject(FDC, FOld);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    bool ok() const { return FOld != nullptr && FOld != HGDI_ERROR; }

private:
    HDC FDC;
    HGDIOBJ FOld;
};

void FillBlack(uint32_t* dst, ptrdiff_t strideBytes, int width, int height)
{
    for (int y = 0; y < height; ++y)
        std::memset(reinterpret_cast<char*>(dst) + y * strideBytes, 0, static_cast<size_t>(width) * 4);
}

} // namespace

bool CaptureWindowPixels(TWindowHandle window, int x, int y, int width, int height, uint32_t* dst,
                         ptrdiff_t strideBytes)
{
    if (width <= 0 || height <= 0 || !dst)
        return true;
    FillBlack(dst, strideBytes, width, height);
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd || !IsWindow(hwnd))
        return false;
    RECT wr;
    if (!GetWindowRect(hwnd, &wr))
        return false;

    // The part of the area that lies inside the window.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min<int>(x + width, wr.right - wr.left);
    const int bottom = std::min<int>(y + height, wr.bottom - wr.top);
    if (right <= left || bottom <= top)
        return true;
    const int w = right - left, h = bottom - top;

    WindowDC source(hwnd);
    if (!source.get())
        return false;
    MemoryDC memory(source.get());
    if (!memory.get())
        return false;
    DibSection dib(source.get(), w, h);
    if (!dib.get())
        return false;
    {
        Selected sel(memory.get(), dib.get());
        if (!sel.ok())
            return false;
        if (!BitBlt(memory.get(), 0, 0, w, h, source.get(), left, top, SRCCOPY))
            return false;
        GdiFlush();
    }
    for (int row = 0; row < h; ++row) {
        const uint32_t* from = dib.Row(row, w);
        uint32_t* to =
            reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(dst) + (row + top - y) * strideBytes) + (left - x);
        for (int col = 0; col < w; ++col)
            to[col] = from[col] & 0x00FFFFFFu;
    }
    return true;
}

void PrepareWindowCapture(TWindowHandle)
{}

void GuardWindowSystemErrors()
{}

unsigned WindowSystemErrorCount()
{
    return 0;
}

bool ScreenSize(int& width, int& height)
{
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

// No report of drawing here: a window's update region is empty again as
// soon as it has painted, and drawing outside WM_PAINT (into a device
// context taken in an idle call) is never announced, so an empty report
// could not be trusted. Callers look at pictures instead.
struct TWindowDamage::TImpl {};

TWindowDamage::TWindowDamage(TWindowHandle) : F(std::make_unique<TImpl>())
{}

TWindowDamage::~TWindowDamage() = default;

bool TWindowDamage::Available() const
{
    return false;
}

bool TWindowDamage::Take(std::vector<TRect>&)
{
    return false;
}

bool TWindowDamage::Wait(double)
{
    return false;
}
