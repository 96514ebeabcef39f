// Bitmaps and canvases: copy modes, clipping, fills, pixel-format
// conversion, sizing and assignment.
#include <gtest/gtest.h>

#include <cstring>

#include "Bitmap.h"

namespace {

// A bitmap whose pixel (x, y) holds base + y * 256 + x (distinct words).
std::unique_ptr<TBitmap> Numbered(int w, int h, uint32_t base)
{
    auto b = std::make_unique<TBitmap>();
    b->SetSize(w, h);
    // With base 0xA0A0A000 pixel (2, 1) holds 0xA0A0A102. The words stay distinct up to a width of
    // 256; beyond that x would run into the next row's numbers.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->ScanLine(y)[x] = base + uint32_t(y) * 256 + uint32_t(x);
    return b;
}

// ScanLine checks the row, but nothing checks `x`, so callers must keep it below the width.
uint32_t Px(TBitmap& b, int x, int y)
{
    return b.ScanLine(y)[x];
}

// Pairs a copy mode with the function that models it on whole 32-bit words, `d` being the
// destination's pixel before drawing and `s` the source's. It is a plain function pointer, so the
// lambdas given for it cannot capture.
struct ModeCase {
    TCopyMode mode;
    uint32_t (*op)(uint32_t d, uint32_t s);
};

class CopyModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CopyModes, DrawCombinesEveryPixelAndClipsAtAllEdges)
{
    const ModeCase c = GetParam();
    // Drawn at (-1, 2): source column 0 and rows beyond the destination's
    // bottom fall off; destination pixels outside the drawn area stay.
    for (TPoint at : {TPoint{-1, 2}, TPoint{3, -2}, TPoint{0, 0}}) {
        auto dst = Numbered(5, 4, 0xA0A0A000);
        auto src = Numbered(4, 4, 0x05500000);
        // Drawing overwrites `dst`, so the expected words are computed from this untouched twin.
        auto before = Numbered(5, 4, 0xA0A0A000);
        dst->Canvas()->SetCopyMode(c.mode);
        dst->Canvas()->Draw(at.X, at.Y, src.get());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // Drawn at (-1, 2), destination pixel (0, 2) takes source pixel (1, 0). Pixel (4,
                // 2) would need source column 5, which does not exist, so it must keep its word.
                const int sx = x - at.X, sy = y - at.Y;
                const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
                const uint32_t want = inside ? c.op(Px(*before, x, y), Px(*src, sx, sy)) : Px(*before, x, y);
                ASSERT_EQ(Px(*dst, x, y), want) << "at " << at.X << "," << at.Y << " pixel " << x << "," << y;
            }
    }
}

// The numbering makes the modes tell apart. At (0, 0), pixel (1, 0) combines 0xA0A0A001 with
// 0x05500001: copying gives 0x05500001, XOR 0xA5F0A000 and OR 0xA5F0A001.
INSTANTIATE_TEST_SUITE_P(Modes, CopyModes,
                         ::testing::Values(ModeCase{cmSrcCopy, [](uint32_t, uint32_t s) { return s; }},
                                           ModeCase{cmSrcInvert, [](uint32_t d, uint32_t s) { return d ^ s; }},
                                           ModeCase{cmSrcPaint, [](uint32_t d, uint32_t s) { return d | s; }}));

TEST(Canvas, XorThenOrFindsChangedPixelsLikeTheKnobSearch)
{
    // reference XOR picture, OR-ed into a black accumulator: only changed
    // pixels become non-zero, whatever their fourth byte was.
    auto reference = Numbered(6, 3, 0xFF000000);
    auto picture = std::make_unique<TBitmap>();
    picture->Assign(reference.get());
    // The one changed pixel: 0xFF000104 becomes 0xFF010104, and XOR with the reference leaves
    // 0x00010000.
    picture->ScanLine(1)[4] ^= 0x00010000;
    auto acc = std::make_unique<TBitmap>();
    // Assign serves to give the accumulator the right size. The black fill must follow, or the
    // reference's own pixels would stay in the OR.
    acc->Assign(reference.get());
    acc->Canvas()->Brush().Color = clBlack;
    acc->Canvas()->FillRect(Rect(0, 0, 6, 3));
    acc->Canvas()->SetCopyMode(cmSrcPaint);
    picture->Canvas()->SetCopyMode(cmSrcInvert);
    // The result lands in `picture`, which from here on holds the differences and no longer the
    // image. It must therefore come before the draw into `acc`.
    picture->Canvas()->Draw(0, 0, reference.get());
    acc->Canvas()->Draw(0, 0, picture.get());
    // Clears the fourth byte of each word, so that the comparison below sees the colour bytes
    // alone.
    acc->SetPixelFormat(TPixelFormat::pf32bit);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Px(*acc, x, y), (x == 4 && y == 1) ? 0x00010000u : 0u);
}

TEST(Canvas, CopyRectMapsSubRectanglesAndClipsAgainstBothSurfaces)
{
    // Both rectangles of a case have the same size, since CopyRect refuses to stretch.
    struct Case {
        TRect dest, src;
    };
    const Case cases[] = {
        {Rect(1, 1, 3, 4), Rect(2, 0, 4, 3)},   // inside both
        {Rect(-2, 0, 2, 2), Rect(0, 0, 4, 2)},  // dest off the left
        {Rect(4, 3, 8, 6), Rect(0, 0, 4, 3)},   // dest off the right and bottom
        {Rect(0, 0, 3, 3), Rect(3, 2, 6, 5)},   // source off its right and bottom
        {Rect(2, 1, 4, 3), Rect(-1, -1, 1, 1)}, // source off its top-left
        {Rect(0, 0, 0, 0), Rect(0, 0, 0, 0)},   // empty
    };
    for (const Case& c : cases) {
        auto dst = Numbered(6, 5, 0x11000000);
        auto src = Numbered(5, 4, 0x22000000);
        dst->Canvas()->CopyRect(c.dest, src->Canvas(), c.src);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inDest = x >= c.dest.Left && x < c.dest.Right && y >= c.dest.Top && y < c.dest.Bottom;
                // Moves the pixel by the distance between the two top-left corners. In the third
                // case (5, 4) maps to source (1, 1) and expects 0x22000101. In the fourth, (2, 0)
                // maps to source column 5 of a source 5 wide, so it keeps its old word.
                const int sx = c.src.Left + x - c.dest.Left, sy = c.src.Top + y - c.dest.Top;
                const bool inSrc = sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
                const uint32_t want = (inDest && inSrc) ? 0x22000000 + uint32_t(sy) * 256 + uint32_t(sx)
                                                        : 0x11000000 + uint32_t(y) * 256 + uint32_t(x);
                ASSERT_EQ(Px(*dst, x, y), want)
                    << "case dest " << c.dest.Left << "," << c.dest.Top << " pixel " << x << "," << y;
            }
    }
}

TEST(Canvas, StretchingAndMissingSurfacesRaise)
{
    auto a = Numbered(4, 4, 0);
    auto b = Numbered(4, 4, 0);
    auto before = Numbered(4, 4, 0);
    EXPECT_THROW(a->Canvas()->CopyRect(Rect(0, 0, 4, 4), b->Canvas(), Rect(0, 0, 2, 2)), EInvalidGraphicOperation);
    // A canvas that was never attached has no pixels, so it can be neither filled nor copied from.
    TCanvas none;
    EXPECT_THROW(none.FillRect(Rect(0, 0, 1, 1)), EInvalidGraphicOperation);
    EXPECT_THROW(a->Canvas()->CopyRect(Rect(0, 0, 1, 1), &none, Rect(0, 0, 1, 1)), EInvalidGraphicOperation);
    EXPECT_THROW(a->Canvas()->SetCopyMode(TCopyMode(0x00BB0226)), EInvalidGraphicOperation);
    // A refused mode must leave the one set before in force.
    EXPECT_EQ(a->Canvas()->CopyMode(), cmSrcCopy);
    // None of the refused calls may have drawn anything before raising. The 16 bytes are one row
    // of 4 pixels.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(a->ScanLine(y), before->ScanLine(y), 16));
}

TEST(Canvas, FillRectUsesTheBrushColourAsBgrAndClips)
{
    auto b = Numbered(4, 3, 0x55000000);
    b->Canvas()->Brush().Color = 0x00332211; // red 0x11, green 0x22, blue 0x33
    b->Canvas()->SetCopyMode(cmSrcInvert);   // fills ignore the copy mode
    // Clipped to the 4 x 3 bitmap this leaves columns 0 and 1 of rows 1 and 2.
    b->Canvas()->FillRect(Rect(-5, 1, 2, 99));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // A brush colour has red in its lowest byte, a pixel word has blue there, so
            // 0x00332211 is stored as 0x00112233. The fill replaces the whole word: the fourth
            // byte goes from 0x55 to 0.
            const uint32_t want = (x < 2 && y >= 1) ? 0x00112233u : 0x55000000u + uint32_t(y) * 256 + uint32_t(x);
            EXPECT_EQ(Px(*b, x, y), want) << x << "," << y;
        }
}

TEST(Canvas, AttachedOutsideSurfaceHonoursItsStride)
{
    // 3 x 2 pixels in rows of 5 words: the two padding words must stay.
    uint32_t block[10];
    std::fill(std::begin(block), std::end(block), 0xDEADBEEFu);
    TCanvas c;
    // The size is in pixels but the stride in bytes: 5 words of 4 bytes are 20.
    c.Attach(block, 3, 2, 5 * 4);
    auto src = Numbered(4, 4, 0x00100000);
    // The source is wider than the surface, so clipping has to go by the width of 3. Clipped by
    // the stride instead, source column 3 would land in the first padding word.
    c.Draw(0, 0, src.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(block[y * 5 + x], x < 3 ? 0x00100000u + uint32_t(y) * 256 + uint32_t(x) : 0xDEADBEEFu);
    c.Detach();
    EXPECT_FALSE(c.HasSurface());
}

TEST(Bitmap, SetSizeKeepsTopLeftContentAndBlackensNewArea)
{
    struct Case {
        int w, h;
    };
    // Covers growing, shrinking, one of each, no width at all and the unchanged size. For 6 x 2,
    // columns 4 and 5 must be 0 in all four bytes, row 2 is lost and pixel (3, 1) keeps
    // 0x80000103.
    for (Case c : {Case{6, 5}, Case{2, 2}, Case{6, 2}, Case{2, 5}, Case{0, 3}, Case{4, 3}}) {
        auto b = Numbered(4, 3, 0x80000000);
        b->SetSize(c.w, c.h);
        ASSERT_EQ(b->Width(), c.w);
        ASSERT_EQ(b->Height(), c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(Px(*b, x, y), (x < 4 && y < 3) ? 0x80000000u + uint32_t(y) * 256 + uint32_t(x) : 0u)
                    << c.w << "x" << c.h << " at " << x << "," << y;
    }
}

TEST(Bitmap, SameSizeKeepsTheRowsWhereTheyAre)
{
    auto b = Numbered(8, 8, 1);
    uint32_t* row = b->ScanLine(3);
    b->SetSize(8, 8);
    b->SetWidth(8);
    EXPECT_EQ(b->ScanLine(3), row);
    // Reads through the pointer taken before the calls: callers may hold on to a row as long as
    // the size does not change.
    EXPECT_EQ(row[5], 1u + 3 * 256 + 5);
}

TEST(Bitmap, BadSizesAndScanLinesRaiseClearErrors)
{
    auto b = Numbered(3, 3, 7);
    struct Case {
        int w, h;
        const char* text;
    };
    // The large sizes do not fit 32-bit arithmetic: 70000 x 70000 is 4900000000, which would wrap
    // to 605032704 and look like a possible size.
    for (Case c : {Case{-1, 3, "Invalid bitmap size -1 x 3"}, Case{3, -5, "Invalid bitmap size 3 x -5"},
                   Case{70000, 70000, "Bitmap size 70000 x 70000 is too large"},
                   Case{INT32_MAX, 2, "Bitmap size 2147483647 x 2 is too large"}}) {
        try {
            b->SetSize(c.w, c.h);
            ADD_FAILURE() << "no exception for " << c.w << " x " << c.h;
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_EQ(e.Message(), c.text);
        }
        // After each refused size the bitmap must still have its old width and pixels, so the
        // check has to come before any change.
        EXPECT_EQ(b->Width(), 3);
        EXPECT_EQ(Px(*b, 2, 2), 7u + 2 * 256 + 2);
    }
    // The rows just outside a height of 3 on both sides, and the lowest int.
    for (int y : {-1, 3, INT32_MIN}) {
        try {
            b->ScanLine(y);
            ADD_FAILURE() << "no exception for row " << y;
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_EQ(e.Message(), "Scan line index out of range");
        }
    }
}

TEST(Bitmap, ConvertingTo32BitClearsTheFourthByteOnly)
{
    auto b = Numbered(3, 2, 0xFF000000);
    EXPECT_EQ(b->PixelFormat(), TPixelFormat::pfDevice);
    // Changing the format rewrites the pixels: 0xFF000102 becomes 0x00000102, with the three
    // colour bytes kept.
    b->SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(b->PixelFormat(), TPixelFormat::pf32bit);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Px(*b, x, y), uint32_t(y) * 256 + uint32_t(x));
}

TEST(Bitmap, AssignCopiesSizeFormatAndPixelsIndependently)
{
    auto src = Numbered(5, 2, 0x00AB0000);
    src->SetPixelFormat(TPixelFormat::pf32bit);
    TBitmap dst;
    // Another size and the default format to begin with, so that Assign has to replace both.
    dst.SetSize(9, 9);
    dst.Assign(src.get());
    ASSERT_EQ(dst.Width(), 5);
    ASSERT_EQ(dst.Height(), 2);
    EXPECT_EQ(dst.PixelFormat(), TPixelFormat::pf32bit);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(0, std::memcmp(dst.ScanLine(y), src->ScanLine(y), 5 * 4));
    src->ScanLine(0)[0] = 0; // a copy, not shared pixels
    EXPECT_EQ(dst.ScanLine(0)[0], 0x00AB0000u);
    // The canvas follows the new pixels.
    dst.Canvas()->Brush().Color = clWhite;
    // Fills just the bottom right pixel. A canvas still bound to the old 9 x 9 pixels would draw
    // where the next check does not look.
    dst.Canvas()->FillRect(Rect(4, 1, 5, 2));
    EXPECT_EQ(dst.ScanLine(1)[4], 0x00FFFFFFu);

    // Assigning null empties the bitmap, and its canvas loses its surface with the pixels.
    dst.Assign(nullptr);
    EXPECT_EQ(dst.Width(), 0);
    EXPECT_FALSE(dst.Canvas()->HasSurface());
    TPersistent other;
    // A source that is no bitmap raises and is not taken for an empty one.
    EXPECT_THROW(dst.Assign(&other), EConvertError);
}

} // namespace
