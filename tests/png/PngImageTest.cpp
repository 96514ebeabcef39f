// The PNG writer, checked by decoding what it writes: with libpng where it
// is available, and everywhere with the zlib-based reader of the test
// support (CRCs, IHDR, inflate, unfilter).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PngRead.h"
#include "PngTestSupport.h"
#include "TestSupport.h"

using namespace pngtest;
namespace fs = std::filesystem;

namespace {

vltest::TDecodedPng MustDecode(const std::vector<uint8_t>& file)
{
    vltest::TDecodedPng d;
    std::string err;
    EXPECT_TRUE(vltest::DecodePng(file, d, err)) << err;
    return d;
}

// Pixels as the file must carry them: RGB of the picture's words.
void ExpectPixels(const std::vector<uint8_t>& file, const Picture& p)
{
    const vltest::TDecodedPng d = MustDecode(file);
    ASSERT_EQ(d.Width, int32_t(p.W));
    ASSERT_EQ(d.Height, int32_t(p.H));
    EXPECT_TRUE(d.Rgb == RgbRows(p)) << "own reader: pixels differ";
#ifdef VL_HAVE_LIBPNG
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string err;
    ASSERT_TRUE(LibpngDecode(file, w, h, rgb, err)) << err;
    EXPECT_EQ(w, uint32_t(p.W));
    EXPECT_EQ(h, uint32_t(p.H));
    EXPECT_TRUE(rgb == RgbRows(p)) << "libpng: pixels differ";
#endif
}

// A folder of its own for file tests, removed afterwards.
struct TempDir : vltest::TWorkDir {
    TempDir() : vltest::TWorkDir("png-test") {}
};

TEST(PngStructure, FileIsSignatureHeaderDataEndAndDropsTheFourthByte)
{
    // Distinct pixels, fourth bytes set: first pixel blue 0x11 green 0x22 red 0x33.
    Picture p = Noise(7, 5, 3);
    p.at(0, 0) = 0xEE332211u;
    auto bmp = ToBitmap(p, TPixelFormat::pfDevice);
    TPNGObject png;
    png.Assign(bmp.get());
    EXPECT_EQ(png.Width(), 7);
    EXPECT_EQ(png.Height(), 5);
    const std::vector<uint8_t> file = Encode(png);

    const vltest::TDecodedPng d = MustDecode(file);
    ASSERT_GE(d.Chunks.size(), 3u);
    const std::vector<uint8_t> ihdr = {0, 0, 0, 7, 0, 0, 0, 5, 8, 2, 0, 0, 0};
    EXPECT_EQ(d.Chunks.front().Data, ihdr);
    for (size_t i = 1; i + 1 < d.Chunks.size(); ++i)
        EXPECT_EQ(d.Chunks[i].Type, "IDAT");
    static const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    ASSERT_GE(file.size(), 12u);
    EXPECT_TRUE(std::equal(std::end(iend) - 12, std::end(iend), file.end() - 12));
    EXPECT_EQ(std::vector<uint8_t>(d.FilterTypes.size(), 1), d.FilterTypes) << "default filter set is {Sub}";
    EXPECT_EQ(d.Rgb[0], 0x33);
    EXPECT_EQ(d.Rgb[1], 0x22);
    EXPECT_EQ(d.Rgb[2], 0x11);
    ExpectPixels(file, p); // rows top to bottom, fourth byte gone
}

TEST(PngStructure, EmptyImageHasNoSizeAndWritesTheSignatureAlone)
{
    TPNGObject png;
    EXPECT_EQ(png.Width(), 0);
    EXPECT_EQ(png.Height(), 0);
    EXPECT_FALSE(png.ImageCanvas()->HasSurface());
    try {
        png.SetSize(10, 10);
        ADD_FAILURE() << "SetSize on an empty image did not raise";
    } catch (const EPNGInvalidNewSize& e) {
        EXPECT_EQ(e.Message(), "The new size provided for image resizing is invalid.");
    }
    EXPECT_THROW(png.GrowTo(10, 10), EPNGInvalidNewSize);
    const std::vector<uint8_t> sig = {137, 80, 78, 71, 13, 10, 26, 10};
    EXPECT_EQ(Encode(png), sig);
    TBitmap empty;
    EXPECT_THROW(png.Assign(&empty), EPNGInvalidNewSize);
    EXPECT_EQ(Encode(png), sig);
}

#ifdef VL_HAVE_LIBPNG
// libpng writes a smaller window size into the zlib header (CMF byte and
// its check byte FLG) when all image data fit in 16 KiB; the deflate data
// are the same. Equal files, or files that differ only there, pass.
::testing::AssertionResult SameAsLibpngFile(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& ref,
                                            size_t rawSize)
{
    if (ours == ref)
        return ::testing::AssertionSuccess();
    vltest::TDecodedPng a, b;
    std::string err;
    if (!vltest::DecodePng(ours, a, err) || !vltest::DecodePng(ref, b, err))
        return ::testing::AssertionFailure() << err;
    if (a.Chunks.size() != b.Chunks.size())
        return ::testing::AssertionFailure() << "chunk counts differ";
    for (size_t i = 0; i < a.Chunks.size(); ++i) {
        const auto& x = a.Chunks[i].Data;
        const auto& y = b.Chunks[i].Data;
        if (a.Chunks[i].Type != b.Chunks[i].Type || x.size() != y.size())
            return ::testing::AssertionFailure() << "chunk " << i << " differs in type or length";
        if (x == y)
            continue;
        const bool headerOnly = i == 1 && rawSize <= 16384 && x.size() >= 2 && x[0] == 0x78 && x[1] == 0xDA &&
                                (y[0] & 0x0F) == 8 && (y[0] >> 4) < 7 &&
                                std::equal(x.begin() + 2, x.end(), y.begin() + 2);
        if (!headerOnly)
            return ::testing::AssertionFailure() << "chunk " << i << " (" << a.Chunks[i].Type << ") differs";
    }
    return ::testing::AssertionSuccess();
}

size_t RawSize(const Picture& p)
{
    return size_t(p.H) * (size_t(p.W) * 3 + 1);
}

struct SameAsLibpngCase {
    const char* name;
    Picture (*make)();
};

class SameAsLibpng : public ::testing::TestWithParam<SameAsLibpngCase> {};

TEST_P(SameAsLibpng, ByteIdenticalAtTheSameSettings)
{
    const Picture p = GetParam().make();
    const std::vector<uint8_t> ours = EncodePicture(p);
    const std::vector<uint8_t> ref = LibpngEncode(p);
    ASSERT_FALSE(ref.empty());
    ExpectPixels(ours, p);
    if (p.W == 1) {
        // libpng writes rows of a single pixel with filter None, whose bytes
        // equal Sub's there; this writer keeps Sub on every row.
        EXPECT_EQ(MustDecode(ours).FilterTypes, std::vector<uint8_t>(size_t(p.H), 1));
        return;
    }
    EXPECT_TRUE(SameAsLibpngFile(ours, ref, RawSize(p)));
    if (RawSize(p) > 16384) {
        EXPECT_TRUE(ours == ref) << "files differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Images, SameAsLibpng,
                         ::testing::Values(SameAsLibpngCase{"OnePixel", [] { return Noise(1, 1, 1); }},
                                           SameAsLibpngCase{"OddWidth1", [] { return Noise(1, 9, 2); }},
                                           SameAsLibpngCase{"OddWidth3", [] { return KnobFrame(3, 17, 0.5, 3); }},
                                           SameAsLibpngCase{"OddWidth37", [] { return KnobFrame(37, 41, 1.0, 4); }},
                                           SameAsLibpngCase{"OddWidth101", [] { return Noise(101, 33, 5); }},
                                           SameAsLibpngCase{"Flat", [] { return Flat(300, 200, 0xFF3366CC); }},
                                           SameAsLibpngCase{"Noise", [] { return Noise(320, 240, 6); }},
                                           SameAsLibpngCase{"Strip1001", [] { return KnobStrip(64, 64, 1001, false); }},
                                           SameAsLibpngCase{"VerticalStrip",
                                                            [] { return KnobStrip(100, 20, 300, true); }}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

// The IDAT layout for a total compressed size: n full chunks of the limit,
// then one with the rest, never an empty one.
void ExpectIdatLayout(const vltest::TDecodedPng& d, size_t total, size_t limit)
{
    std::vector<size_t> sizes;
    for (const vltest::TPngChunk& c : d.Chunks)
        if (c.Type == "IDAT")
            sizes.push_back(c.Data.size());
    std::vector<size_t> want(total / limit, limit);
    if (total % limit)
        want.push_back(total % limit);
    EXPECT_EQ(sizes, want);
}

size_t IdatTotal(const std::vector<uint8_t>& file)
{
    const vltest::TDecodedPng d = MustDecode(file);
    size_t n = 0;
    for (const vltest::TPngChunk& c : d.Chunks)
        if (c.Type == "IDAT")
            n += c.Data.size();
    return n;
}

TEST(PngIdat, CompressedDataOfExactlyNChunksGivesNoEmptyChunk)
{
    // Find a picture whose compressed data is exactly 2 x 65535 bytes: noisy
    // bytes cost about one compressed byte each, so step their count.
    const size_t target = 2 * 65535;
    size_t noisy = target - 200;
    std::vector<uint8_t> file;
    size_t total = 0;
    for (int step = 0; step < 4000; ++step) {
        file = EncodePicture(PartlyNoisy(256, 200, noisy, 9));
        total = IdatTotal(file);
        if (total == target)
            break;
        noisy = total < target ? noisy + std::max<size_t>(1, (target - total) / 2) : noisy - 1;
    }
    ASSERT_EQ(total, target) << "no picture of that compressed size found";
    const vltest::TDecodedPng d = MustDecode(file);
    ExpectIdatLayout(d, target, 65535);
    EXPECT_EQ(
        std::count_if(d.Chunks.begin(), d.Chunks.end(), [](const vltest::TPngChunk& c) { return c.Type == "IDAT"; }),
        2);
    ExpectPixels(file, PartlyNoisy(256, 200, noisy, 9));
#ifdef VL_HAVE_LIBPNG
    EXPECT_TRUE(file == LibpngEncode(PartlyNoisy(256, 200, noisy, 9))) << "files differ from libpng's";
#endif
}

TEST(PngIdat, ChunksCarryTheLimitThenTheRest)
{
    struct Case {
        Picture p;
        int32_t limit;
    };
    const Case cases[] = {
        {Noise(300, 300, 11), 65535}, // 270 kB: 4 full chunks and a rest
        {KnobFrame(40, 60, 1.0, 2), 100},
        {Noise(20, 20, 12), 1},
        {Flat(10, 10, 0), 1 << 20}, // all in one small chunk
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = EncodePicture(c.p, FilterBit(pfSub), c.limit);
        const vltest::TDecodedPng d = MustDecode(file);
        ExpectIdatLayout(d, IdatTotal(file), size_t(c.limit));
        ExpectPixels(file, c.p);
#ifdef VL_HAVE_LIBPNG
        if (c.limit >= 100) { // libpng ignores smaller compression buffers
            EXPECT_TRUE(SameAsLibpngFile(file, LibpngEncode(c.p, 7, size_t(c.limit)), RawSize(c.p)))
                << "limit " << c.limit;
        }
#endif
    }
}

// Which filter the rule picks for a row: scores count positions from 2 on
// that repeat one of the two bytes before; strictly higher wins, in type
// order, starting from None with 0; a single filter is taken unscored.
int ExpectedChoice(TFilters set, const std::vector<std::vector<uint8_t>>& rows)
{
    set &= 0x1F;
    if (set == 0 || set == FilterBit(pfNone))
        return 0;
    const bool single = (set & (set - 1)) == 0;
    int choice = 0, best = 0;
    for (int f = 0; f < 5; ++f) {
        if (!(set & (1 << f)))
            continue;
        if (single)
            return f;
        const auto& o = rows[size_t(f)];
        int s = 0;
        for (size_t k = 2; k < o.size(); ++k)
            s += o[k] == o[k - 1] || o[k] == o[k - 2];
        if (s > best)
            best = s, choice = f;
    }
    return choice;
}

TEST(PngFilters, EverySetDecodesToThePixelsWithTheRuleChosenFilters)
{
    // Rows of different character, so that different filters win: flat,
    // horizontal ramp, vertical repeat, noise, knob.
    Picture p{24, 10, {}};
    p.px.resize(24 * 10);
    const Picture knob = KnobFrame(24, 10, 0.7, 5);
    const Picture noise = Noise(24, 10, 77);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 24; ++x) {
            uint32_t v = 0;
            switch (y % 5) {
            case 0: v = 0x00405060; break;
            case 1: v = uint32_t(x * 9) * 0x010101u; break;
            case 2: v = p.at(x, y - 1) + 0x00010203u; break;
            case 3: v = noise.at(x, y); break;
            case 4: v = knob.at(x, y); break;
            }
            p.at(x, y) = v;
        }
    const std::vector<uint8_t> rgb = RgbRows(p);
    const size_t n = 24 * 3;
    std::vector<int> seen(5, 0);
    for (unsigned set = 0; set < 32; ++set) {
        const std::vector<uint8_t> file = EncodePicture(p, TFilters(set));
        const vltest::TDecodedPng d = MustDecode(file);
        ASSERT_EQ(d.FilterTypes.size(), 10u);
        ExpectPixels(file, p);
        const std::vector<uint8_t> zero(n, 0);
        for (int y = 0; y < 10; ++y) {
            const uint8_t* cur = &rgb[size_t(y) * n];
            const uint8_t* prev = y ? &rgb[size_t(y - 1) * n] : zero.data();
            std::vector<std::vector<uint8_t>> rows;
            for (int f = 0; f < 5; ++f)
                rows.push_back(FilterRow(f, cur, prev, n));
            const int want = ExpectedChoice(TFilters(set), rows);
            EXPECT_EQ(d.FilterTypes[size_t(y)], want) << "set " << set << " row " << y;
            ++seen[size_t(d.FilterTypes[size_t(y)])];
        }
    }
    for (int f = 0; f < 5; ++f)
        EXPECT_GT(seen[size_t(f)], 0) << "filter " << f << " never chosen";
}

TEST(PngFilters, HandCheckedChoices)
{
    // A flat 8 x 3 picture of (r, g, b) = (10, 20, 30), 24 bytes a row.
    // Raw rows repeat with period 3 and score 0. Sub: 10 20 30 0 0 ...
    // scores 20 on every row, Paeth too on row 0. Up (and Paeth) on rows
    // 1 and 2 are all zero and score 22; on row 0 Up is the raw row: 0.
    const Picture flat = Flat(8, 3, 0x000A141E);
    struct Case {
        TFilters set;
        std::vector<uint8_t> types;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},
        {FilterBit(pfNone), {0, 0, 0}},
        {FilterBit(pfPaeth), {4, 4, 4}}, // alone: taken unscored
        {FilterBit(pfAverage), {3, 3, 3}},
        {FilterBit(pfNone) | FilterBit(pfSub), {1, 1, 1}},
        {FilterBit(pfSub) | FilterBit(pfUp), {1, 2, 2}},
        {FilterBit(pfNone) | FilterBit(pfUp), {0, 2, 2}},  // row 0 scores 0 everywhere
        {FilterBit(pfUp) | FilterBit(pfPaeth), {4, 2, 2}}, // a tie goes to the lower type
        {0xE0, {0, 0, 0}},                                 // bits above Paeth are no filters
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = EncodePicture(flat, c.set);
        EXPECT_EQ(MustDecode(file).FilterTypes, c.types) << "set " << int(c.set);
        ExpectPixels(file, flat);
    }
    // One pixel wide, rows (1, 2, 3) and (10, 50, 90): every filter scores
    // 0, so a scored choice is None, also when None is not in the set; a
    // filter alone in the set is taken without scoring.
    Picture thin = Flat(1, 2, 0x00010203);
    thin.at(0, 1) = 0x000A325A;
    const Case thinCases[] = {
        {FilterBit(pfSub) | FilterBit(pfUp), {0, 0}},
        {FilterBit(pfUp), {2, 2}},
        {FilterBit(pfSub) | 0x80, {1, 1}}, // still Sub alone
    };
    for (const Case& c : thinCases) {
        const std::vector<uint8_t> file = EncodePicture(thin, c.set);
        EXPECT_EQ(MustDecode(file).FilterTypes, c.types) << "set " << int(c.set);
        ExpectPixels(file, thin);
    }
}

TEST(PngResize, GrowingAndShrinkingKeepsTheTopLeftPicture)
{
    const Picture p = Noise(5, 4, 31, true);
    struct Case {
        int w, h;
    };
    for (Case c : {Case{9, 4}, Case{5, 7}, Case{8, 8}, Case{3, 2}, Case{5, 4}, Case{1, 1}, Case{2, 6}}) {
        for (bool grow : {false, true}) {
            auto bmp = ToBitmap(p);
            TPNGObject png;
            png.Assign(bmp.get());
            if (grow)
                png.GrowTo(c.w, c.h);
            else
                png.SetSize(c.w, c.h);
            ASSERT_EQ(png.Width(), c.w);
            ASSERT_EQ(png.Height(), c.h);
            Picture want = Flat(c.w, c.h, 0);
            for (int y = 0; y < std::min(c.h, 4); ++y)
                for (int x = 0; x < std::min(c.w, 5); ++x)
                    want.at(x, y) = p.at(x, y);
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (grow ? " GrowTo" : " SetSize"));
            ExpectPixels(Encode(png), want);
        }
    }
}

TEST(PngResize, InvalidOrTooLargeSizesLeaveTheImageUnchanged)
{
    const Picture p = Noise(6, 3, 41, true);
    auto bmp = ToBitmap(p);
    TPNGObject png;
    png.Assign(bmp.get());
    const std::vector<uint8_t> before = Encode(png);
    for (auto call : std::vector<std::function<void()>>{[&] { png.SetWidth(0); }, [&] { png.SetHeight(-3); },
                                                        [&] { png.SetSize(0, 3); }, [&] { png.GrowTo(6, 0); },
                                                        [&] { png.Reserve(0, 5); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const EPNGInvalidNewSize& e) {
            EXPECT_EQ(e.Message(), "The new size provided for image resizing is invalid.");
        }
        EXPECT_TRUE(Encode(png) == before);
    }
    for (auto call : std::vector<std::function<void()>>{
             [&] { png.SetWidth(INT32_MAX); }, [&] { png.SetSize(6, 200000000); }, [&] { png.GrowTo(46341, 46341); },
             [&] { png.Reserve(1 << 20, 1 << 10); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const EPNGSizeTooLarge& e) {
            EXPECT_NE(e.Message().find("is too large"), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(Encode(png) == before);
    }
    // SetSize applies the width before the height fails.
    EXPECT_THROW(png.SetSize(9, 0), EPNGInvalidNewSize);
    EXPECT_EQ(png.Width(), 9);
    EXPECT_EQ(png.Height(), 3);
}

TEST(PngCanvas, RectanglesCopiedOntoTheImageCanvasAreInTheNextSave)
{
    // The film-strip pattern: frame 1 by Assign, then grow and copy each
    // further frame onto the image canvas.
    const int fw = 12, fh = 9, frames = 5;
    const Picture want = KnobStrip(fw, fh, frames, false);
    TPNGObject png;
    auto frameBmp = std::make_unique<TBitmap>();
    frameBmp->SetSize(fw, fh);
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x)
                frameBmp->ScanLine(y)[x] = want.at(f * fw + x, y) | 0xFF000000u;
        if (f == 0) {
            png.Assign(frameBmp.get());
            continue;
        }
        png.SetSize(png.Width() + fw, png.Height());
        png.ImageCanvas()->CopyRect(Rect(png.Width() - fw, 0, png.Width(), png.Height()), frameBmp->Canvas(),
                                    Rect(0, 0, fw, fh));
    }
    ExpectPixels(Encode(png), want);
}

// A strip grown frame by frame with SetSize and with GrowTo / Reserve gives
// the same bytes, also when capacity left over from a shrink is reused.
TEST(PngResize, GrowToAndReserveWriteTheSameFileAsSetSize)
{
    for (bool vertical : {false, true}) {
        const int fw = vertical ? 30 : 16, fh = vertical ? 10 : 24, frames = 40;
        const Picture strip = KnobStrip(fw, fh, frames, vertical);
        auto build = [&](int mode) {
            TPNGObject png;
            TBitmap frame;
            frame.SetSize(fw, fh);
            auto load = [&](int f) {
                for (int y = 0; y < fh; ++y)
                    for (int x = 0; x < fw; ++x)
                        frame.ScanLine(y)[x] = strip.at(vertical ? x : f * fw + x, vertical ? f * fh + y : y);
            };
            load(0);
            png.Assign(&frame);
            if (mode == 2)
                png.Reserve(vertical ? fw : fw * 8, vertical ? fh * 8 : fh);
            for (int f = 1; f < frames; ++f) {
                const int w = vertical ? png.Width() : png.Width() + fw;
                const int h = vertical ? png.Height() + fh : png.Height();
                if (mode == 0)
                    png.SetSize(w, h);
                else
                    png.GrowTo(w, h);
                load(f);
                png.ImageCanvas()->CopyRect(Rect(w - fw, h - fh, w, h), frame.Canvas(), Rect(0, 0, fw, fh));
            }
            return Encode(png);
        };
        const std::vector<uint8_t> bySetSize = build(0);
        ExpectPixels(bySetSize, strip);
        EXPECT_TRUE(build(1) == bySetSize) << "GrowTo";
        EXPECT_TRUE(build(2) == bySetSize) << "Reserve + GrowTo";
    }

    // Shrink inside a reserved store, then grow again: what was cut off
    // must come back black, not as the old pixels.
    const Picture p = Noise(8, 8, 51, true);
    auto bmp = ToBitmap(p);
    TPNGObject png;
    png.Assign(bmp.get());
    png.Reserve(16, 16);
    png.SetSize(3, 2);
    png.GrowTo(8, 8);
    Picture want = Flat(8, 8, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            want.at(x, y) = p.at(x, y);
    ExpectPixels(Encode(png), want);
}

TEST(PngResize, SameSizeKeepsThePicture)
{
    const Picture p = KnobFrame(13, 7, 2.0, 8);
    auto bmp = ToBitmap(p);
    TPNGObject png;
    png.Assign(bmp.get());
    png.SetSize(13, 7);
    png.SetWidth(13);
    ExpectPixels(Encode(png), p);
}

TEST(PngAssign, CopyOfAnImageWritesTheSameFileAndIsIndependent)
{
    const Picture p = KnobFrame(20, 20, 0.3, 1);
    auto bmp = ToBitmap(p);
    TPNGObject a;
    a.Assign(bmp.get());
    a.FilterSet = FilterBit(pfPaeth) | FilterBit(pfUp);
    TPNGObject b;
    b.Assign(&a);
    const std::vector<uint8_t> fa = Encode(a);
    EXPECT_TRUE(Encode(b) == fa);
    a.ImageCanvas()->Brush().Color = clWhite;
    a.ImageCanvas()->FillRect(Rect(0, 0, 20, 20));
    EXPECT_TRUE(Encode(b) == fa);
    TPersistent other;
    EXPECT_THROW(b.Assign(&other), EConvertError);
}

TEST(PngErrors, ZlibFailureEndsTheSaveNamingTheCall)
{
    auto bmp = ToBitmap(Noise(4, 4, 1));
    TPNGObject png;
    png.Assign(bmp.get());
    png.DeflateLevel = 10; // zlib refuses levels above 9
    try {
        Encode(png);
        ADD_FAILURE() << "no exception";
    } catch (const EPNGZlibError& e) {
        EXPECT_NE(e.Message().find("deflateInit2"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("(-2)"), std::string::npos) << e.Message();
    }
    png.DeflateLevel = 7;
    png.IdatLimit = 0;
    EXPECT_THROW(Encode(png), EPNGError);
}

TEST(PngErrors, FailedWritesRaiseAndNeverLeaveAHalfFile)
{
    TempDir dir;
    const Picture p = KnobFrame(30, 30, 1.1, 3);
    auto bmp = ToBitmap(p);
    TPNGObject png;
    png.Assign(bmp.get());

    // A new file, then one written over it.
    const std::string target = dir.File("Knob0.png");
    png.SaveToFile(target);
    ExpectPixels(ReadFile(target), p);
    png.ImageCanvas()->Brush().Color = clBlack;
    png.ImageCanvas()->FillRect(Rect(0, 0, 30, 15));
    png.SaveToFile(target);
    const std::vector<uint8_t> second = ReadFile(target);
    EXPECT_TRUE(second == Encode(png));

    // A save that fails half-way leaves the old file as it was and no
    // temporary file behind.
    png.DeflateLevel = 42;
    EXPECT_THROW(png.SaveToFile(target), EPNGZlibError);
    EXPECT_TRUE(ReadFile(target) == second);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"Knob0.png"});

    // A file that cannot be created names its path.
    png.DeflateLevel = 7;
    const std::string missing = dir.File("no-such-folder/Knob1.png");
    try {
        png.SaveToFile(missing);
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    }
    // A folder in the way of the target.
    fs::create_directories(dir.File("Knob2.png"));
    EXPECT_THROW(png.SaveToFile(dir.File("Knob2.png")), EInOutError);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"Knob0.png", "Knob2.png"}));

    // A stream that refuses bytes.
    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    EXPECT_THROW(png.SaveToStream(bad), EInOutError);
}

TEST(PngCrc, MatchesTheStandardCheckValue)
{
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(PngCrc(text, 9), 0xCBF43926u);
    const uint8_t iend[] = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(PngCrc(iend, 4), 0xAE426082u);
}

} // namespace
