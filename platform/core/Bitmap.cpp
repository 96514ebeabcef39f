#include "Bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::string SizeText(int64_t w, int64_t h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

// Clips `dest` to a W x H surface and shifts `srcOrigin` along.
bool ClipTo(TRect& dest, TPoint& srcOrigin, int32_t w, int32_t h)
{
    if (dest.Left < 0) {
        srcOrigin.X -= dest.Left;
        dest.Left = 0;
    }
    if (dest.Top < 0) {
        srcOrigin.Y -= dest.Top;
        dest.Top = 0;
    }
    dest.Right = std::min(dest.Right, w);
    dest.Bottom = std::min(dest.Bottom, h);
    return dest.Left < dest.Right && dest.Top < dest.Bottom;
}

template <typename Op>
void Combine(const TSurface& d, const TSurface& s, const TRect& r, TPoint so, Op op)
{
    const int32_t n = r.Width();
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        uint32_t* dp = d.Row(y) + r.Left;
        const uint32_t* sp = s.Row(so.Y + (y - r.Top)) + so.X;
        for (int32_t i = 0; i < n; ++i)
            dp[i] = op(dp[i], sp[i]);
    }
}

} // namespace

// ---- TCanvas ---------------------------------------------------------------

void TCanvas::Attach(uint32_t* pixels, int32_t width, int32_t height, ptrdiff_t strideBytes)
{
    FProvider = nullptr;
    FAttached = TSurface{pixels, width, height, strideBytes};
}

void TCanvas::AttachProvider(TSurfaceProvider provider)
{
    FAttached = TSurface{};
    FProvider = std::move(provider);
}

void TCanvas::Detach()
{
    FProvider = nullptr;
    FAttached = TSurface{};
}

TSurface TCanvas::Surface() const
{
    return FProvider ? FProvider() : FAttached;
}

void TCanvas::SetCopyMode(TCopyMode mode)
{
    if (mode != cmSrcCopy && mode != cmSrcInvert && mode != cmSrcPaint)
        throw EInvalidGraphicOperation("Unsupported copy mode " + std::to_string(uint32_t(mode)));
    FCopyMode = mode;
}

void TCanvas::FillRect(const TRect& r)
{
    const TSurface s = Surface();
    if (s.Empty())
        throw EInvalidGraphicOperation("Canvas does not allow drawing");
    TRect c = r;
    TPoint unused;
    if (!ClipTo(c, unused, s.Width, s.Height))
        return;
    const uint32_t px = ColorToPixel(FBrush.Color);
    for (int32_t y = c.Top; y < c.Bottom; ++y)
        std::fill_n(s.Row(y) + c.Left, c.Width(), px);
}

void TCanvas::Draw(int32_t x, int32_t y, TBitmap* bitmap)
{
    if (bitmap == nullptr || bitmap->Width() == 0 || bitmap->Height() == 0)
        return;
    const int64_t right = int64_t(x) + bitmap->Width();
    const int64_t bottom = int64_t(y) + bitmap->Height();
    if (right > INT32_MAX || bottom > INT32_MAX)
        return; // wholly off the surface
    CopyRect(Rect(x, y, int32_t(right), int32_t(bottom)), bitmap->Canvas(),
             Rect(0, 0, bitmap->Width(), bitmap->Height()));
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& src)
{
    if (source == nullptr)
        throw EInvalidGraphicOperation("Canvas does not allow drawing");
    if (dest.Width() != src.Width() || dest.Height() != src.Height())
        throw EInvalidGraphicOperation("Stretched copies are not supported (" + SizeText(src.Width(), src.Height()) +
                                       " onto " + SizeText(dest.Width(), dest.Height()) + ")");
    const TSurface d = Surface();
    const TSurface s = source->Surface();
    if (d.Empty() || s.Empty())
        throw EInvalidGraphicOperation("Canvas does not allow drawing");
    if (dest.Width() <= 0 || dest.Height() <= 0)
        return;

    // Clip against the destination, then map the part left onto the source
    // and clip against it too.
    TRect r = dest;
    TPoint so{src.Left, src.Top};
    if (!ClipTo(r, so, d.Width, d.Height))
        return;
    TRect sr{so.X, so.Y, so.X + r.Width(), so.Y + r.Height()};
    TPoint dOrigin{r.Left, r.Top};
    if (!ClipTo(sr, dOrigin, s.Width, s.Height))
        return;
    r = TRect{dOrigin.X, dOrigin.Y, dOrigin.X + sr.Width(), dOrigin.Y + sr.Height()};
    so = TPoint{sr.Left, sr.Top};

    switch (FCopyMode) {
    case cmSrcCopy:
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            std::memmove(d.Row(y) + r.Left, s.Row(so.Y + (y - r.Top)) + so.X, size_t(r.Width()) * 4);
        break;
    case cmSrcInvert: Combine(d, s, r, so, [](uint32_t a, uint32_t b) { return a ^ b; }); break;
    case cmSrcPaint: Combine(d, s, r, so, [](uint32_t a, uint32_t b) { return a | b; }); break;
    }
}

// ---- TBitmap ---------------------------------------------------------------

TBitmap::TBitmap() : FCanvas([this] { return Surface(); })
{}

TSurface TBitmap::Surface()
{
    if (FWidth == 0 || FHeight == 0)
        return TSurface{};
    return TSurface{FPixels.data(), FWidth, FHeight, StrideBytes()};
}

void TBitmap::SetSize(int32_t w, int32_t h)
{
    if (w == FWidth && h == FHeight)
        return;
    if (w < 0 || h < 0)
        throw EInvalidGraphicOperation("Invalid bitmap size " + SizeText(w, h));
    if (int64_t(w) * int64_t(h) * 4 > INT32_MAX)
        throw EInvalidGraphicOperation("Bitmap size " + SizeText(w, h) + " is too large");

    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0u);
    const int32_t rows = std::min(h, FHeight);
    const int32_t cols = std::min(w, FWidth);
    for (int32_t y = 0; cols > 0 && y < rows; ++y)
        std::memcpy(pixels.data() + size_t(y) * size_t(w), FPixels.data() + size_t(y) * size_t(FWidth),
                    size_t(cols) * 4);
    FPixels.swap(pixels);
    FWidth = w;
    FHeight = h;
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == TPixelFormat::pf32bit && FPixelFormat != TPixelFormat::pf32bit)
        for (uint32_t& p : FPixels)
            p &= 0x00FFFFFFu;
    FPixelFormat = format;
}

uint32_t* TBitmap::ScanLine(int32_t y)
{
    if (y < 0 || y >= FHeight)
        throw EInvalidGraphicOperation("Scan line index out of range");
    return FPixels.data() + size_t(y) * size_t(FWidth);
}

const uint32_t* TBitmap::ScanLine(int32_t y) const
{
    return const_cast<TBitmap*>(this)->ScanLine(y);
}

void TBitmap::Assign(TPersistent* source)
{
    if (source == nullptr) {
        SetSize(0, 0);
        return;
    }
    auto* other = dynamic_cast<TBitmap*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this)
        return;
    if (FWidth != other->FWidth || FHeight != other->FHeight) {
        FPixels.resize(other->FPixels.size()); // no reallocation when it fits
        FWidth = other->FWidth;
        FHeight = other->FHeight;
    }
    std::copy(other->FPixels.begin(), other->FPixels.end(), FPixels.begin());
    FPixelFormat = other->FPixelFormat;
}
