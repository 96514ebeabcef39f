// Bitmaps and canvases of the platform, without any window system.
//
// A surface is a block of 32-bit pixel words, one per pixel: blue in the low
// byte, then green, red and a fourth byte. Rows run top-down, `StrideBytes`
// apart. A TCanvas draws on one surface, either a TBitmap's own pixels, an
// outside block attached to it (a captured window picture, an image's pixel
// store), or the current pixels of an owner that may reallocate them
// (a surface provider, asked again before every drawing call).
//
// Everything here runs on the user-interface thread; nothing is locked.
// The window layer fills bitmaps through ScanLine(); the knob search and the
// film strip combine them with Draw / CopyRect under the canvas's copy mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Components.h"
#include "Exceptions.h"
#include "Geometry.h"

// A colour as the class library holds it: 0x00BBGGRR.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = 0xF0F0F0;

// The pixel word of a colour (blue low, fourth byte zero).
constexpr uint32_t ColorToPixel(TColor c)
{
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The device format is also 32 bits per pixel here; converting to pf32bit
// clears the fourth byte of every pixel.
enum class TPixelFormat { pfDevice, pf32bit };

// Raster-operation numbers of the copy modes.
enum TCopyMode : uint32_t {
    cmSrcCopy = 0x00CC0020,   // dest = source
    cmSrcInvert = 0x00660046, // dest = dest XOR source
    cmSrcPaint = 0x00EE0086,  // dest = dest OR source
};

// A drawing operation the canvas cannot do (no surface, unsupported mode or
// stretching, a scan line outside the bitmap, a bad bitmap size).
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

struct TSurface {
    uint32_t* Pixels = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    ptrdiff_t StrideBytes = 0;

    uint32_t* Row(int32_t y) const
    {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(Pixels) + y * StrideBytes);
    }
    bool Empty() const { return Pixels == nullptr || Width <= 0 || Height <= 0; }
};

// Returns the owner's current pixels; called before every drawing call.
using TSurfaceProvider = std::function<TSurface()>;

class TBitmap;

class TBrush {
public:
    TColor Color = clWhite;
};

class TCanvas {
public:
    // A canvas without a surface: drawing on it raises
    // EInvalidGraphicOperation "Canvas does not allow drawing".
    TCanvas() = default;
    explicit TCanvas(TSurfaceProvider provider) : FProvider(std::move(provider)) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Draws on an outside block from now on; the block must outlive the use.
    void Attach(uint32_t* pixels, int32_t width, int32_t height, ptrdiff_t strideBytes);
    // Draws on the provider's current pixels from now on.
    void AttachProvider(TSurfaceProvider provider);
    void Detach();
    // The surface drawn on now (empty when none).
    TSurface Surface() const;
    bool HasSurface() const { return !Surface().Empty(); }

    TCopyMode CopyMode() const { return FCopyMode; }
    // Only the three modes above; others raise EInvalidGraphicOperation.
    void SetCopyMode(TCopyMode mode);
    TBrush& Brush() { return FBrush; }

    // Fills `r`, clipped to the surface, with the brush colour (fourth byte
    // zero). The copy mode does not apply to fills.
    void FillRect(const TRect& r);
    // Combines the whole of `bitmap` into this canvas at (x, y) with the copy
    // mode, clipped to both. An empty bitmap draws nothing.
    void Draw(int32_t x, int32_t y, TBitmap* bitmap);
    // Combines `src` of `source` into `dest` of this canvas with the copy
    // mode. Pixels outside either surface are skipped. Both rectangles must
    // have the same size: stretching raises EInvalidGraphicOperation.
    // Source and destination may be the same canvas only when the rectangles
    // do not overlap.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& src);

private:
    TSurfaceProvider FProvider;
    TSurface FAttached;
    TCopyMode FCopyMode = cmSrcCopy;
    TBrush FBrush;
};

// A bitmap of 32-bit pixel words with its own canvas. Sizes from 0 up;
// new areas are black (all bytes zero).
class TBitmap : public TPersistent {
public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    std::string ClassName() const override { return "TBitmap"; }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetWidth(int32_t w) { SetSize(w, FHeight); }
    void SetHeight(int32_t h) { SetSize(FWidth, h); }
    // Keeps the content at its top-left corner; new area black. No
    // allocation when the size does not change. A negative size raises
    // EInvalidGraphicOperation "Invalid bitmap size W x H"; one whose pixels
    // would not fit 31-bit byte counts raises "Bitmap size W x H is too large".
    void SetSize(int32_t w, int32_t h);

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converting to pf32bit clears the fourth byte of every pixel.
    void SetPixelFormat(TPixelFormat format);

    // Row y, top-down; EInvalidGraphicOperation "Scan line index out of range"
    // outside 0..Height-1.
    uint32_t* ScanLine(int32_t y);
    const uint32_t* ScanLine(int32_t y) const;
    ptrdiff_t StrideBytes() const { return static_cast<ptrdiff_t>(FWidth) * 4; }

    TCanvas* Canvas() { return &FCanvas; }

    // From another TBitmap: size, pixel format and pixels; from nullptr: an
    // empty bitmap. Other sources: EConvertError.
    void Assign(TPersistent* source) override;

    TSurface Surface();

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
    std::vector<uint32_t> FPixels;
    TCanvas FCanvas;
};
