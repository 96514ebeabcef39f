// The strip writer against the whole-image writer: the same frames give the
// same file, byte for byte, whatever the layout, sizes, filters and chunk
// limit; what it holds is compressed, not the raw strip.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PngStrip.h"
#include "PngRead.h"
#include "PngTestSupport.h"

using namespace pngtest;

namespace {

class TBytesSink : public TPNGSink {
public:
    void Write(const uint8_t* data, size_t size) override { Bytes.insert(Bytes.end(), data, data + size); }
    std::vector<uint8_t> Bytes;
};

struct TStripCase {
    const char* Name;
    int32_t W, H, Frames;
    bool Vertical;
    TFilters Filters;
    int32_t Limit;
    bool Noisy; // noise with the fourth byte set: only blue, green, red may count
};

// Frame k of a case: a knob turned k steps, or noise.
Picture Frame(const TStripCase& c, int k)
{
    return c.Noisy ? Noise(c.W, c.H, uint32_t(k + 1)) : KnobFrame(c.W, c.H, 0.1 * k, uint32_t(k));
}

// The strip as a TPNGObject grown frame by frame (what the grab wrote).
std::vector<uint8_t> Whole(const TStripCase& c)
{
    TPNGObject png;
    png.FilterSet = c.Filters;
    png.IdatLimit = c.Limit;
    for (int k = 0; k < c.Frames; ++k) {
        const auto bmp = ToBitmap(Frame(c, k));
        if (k == 0) {
            png.Assign(bmp.get());
            continue;
        }
        const int32_t x = c.Vertical ? 0 : png.Width(), y = c.Vertical ? png.Height() : 0;
        png.GrowTo(c.Vertical ? png.Width() : png.Width() + c.W, c.Vertical ? png.Height() + c.H : png.Height());
        png.ImageCanvas()->CopyRect(Rect(x, y, x + c.W, y + c.H), bmp->Canvas(), Rect(0, 0, c.W, c.H));
    }
    return Encode(png);
}

std::vector<uint8_t> Streamed(const TStripCase& c, size_t* held = nullptr)
{
    TPNGStrip strip(c.W, c.H, c.Vertical);
    strip.FilterSet = c.Filters;
    strip.IdatLimit = c.Limit;
    for (int k = 0; k < c.Frames; ++k)
        strip.Add(*ToBitmap(Frame(c, k)));
    EXPECT_EQ(strip.Frames(), c.Frames);
    EXPECT_EQ(strip.Width(), c.Vertical ? c.W : c.W * c.Frames);
    EXPECT_EQ(strip.Height(), c.Vertical ? c.H * c.Frames : c.H);
    if (held != nullptr)
        *held = strip.HeldBytes();
    TBytesSink sink;
    strip.SaveToStream(sink);
    return sink.Bytes;
}

const TFilters kAll =
    FilterBit(pfNone) | FilterBit(pfSub) | FilterBit(pfUp) | FilterBit(pfAverage) | FilterBit(pfPaeth);

const TStripCase kCases[] = {
    {"one frame vertical", 9, 7, 1, true, FilterBit(pfSub), 65535, false},
    {"one frame horizontal", 9, 7, 1, false, FilterBit(pfSub), 65535, false},
    {"knob 40x30 x 60 vertical", 40, 30, 60, true, FilterBit(pfSub), 65535, false},
    {"knob 40x30 x 60 horizontal", 40, 30, 60, false, FilterBit(pfSub), 65535, false},
    {"1 px wide, many chunks", 1, 3, 200, true, FilterBit(pfSub), 7, true},
    {"1 px high, many chunks", 3, 1, 200, false, FilterBit(pfSub), 7, true},
    {"noise, every filter, vertical", 23, 11, 17, true, kAll, 100, true},
    {"noise, every filter, horizontal", 23, 11, 17, false, kAll, 100, true},
    {"Up only, horizontal", 16, 16, 9, false, FilterBit(pfUp), 65535, false},
    {"no filter choice, vertical", 16, 16, 9, true, 0, 65535, false},
};

class PngStrip : public ::testing::TestWithParam<TStripCase> {};

TEST_P(PngStrip, WritesTheBytesOfTheWholeImage)
{
    const TStripCase& c = GetParam();
    const std::vector<uint8_t> want = Whole(c);
    const std::vector<uint8_t> got = Streamed(c);
    EXPECT_TRUE(got == want) << c.Name << ": " << got.size() << " bytes against " << want.size();
    vltest::TDecodedPng d;
    std::string error;
    ASSERT_TRUE(vltest::DecodePng(got, d, error)) << error;
    EXPECT_EQ(d.Width, int32_t(c.Vertical ? c.W : c.W * c.Frames));
}

INSTANTIATE_TEST_SUITE_P(Cases, PngStrip, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.Name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// A large strip of a flat graph is held compressed: a small part of its
// raw size, both ways.
TEST(PngStripMemory, HoldsFarLessThanTheRawStrip)
{
    for (const bool vertical : {true, false}) {
        TPNGStrip strip(300, 120, vertical);
        for (int k = 0; k < 100; ++k) {
            Picture p = Flat(300, 120, 0x00102030);
            for (int32_t x = 0; x < 300; ++x) // a curve that moves with k
                p.at(x, int32_t(60 + 50 * std::sin((x + 3 * k) * 0.05))) = 0x00FFFFFF;
            strip.Add(*ToBitmap(p));
        }
        const size_t raw = size_t(300) * 120 * 4 * 100;
        EXPECT_LT(strip.HeldBytes() * 20, raw) << (vertical ? "vertical" : "horizontal") << ": " << strip.HeldBytes();
    }
}

TEST(PngStripErrors, AFrameOfAnotherSizeOrASecondSaveIsRefused)
{
    TPNGStrip strip(4, 4, true);
    EXPECT_THROW(strip.Add(*ToBitmap(Flat(4, 5, 0))), EPNGInvalidNewSize);
    TBytesSink sink;
    EXPECT_THROW(strip.SaveToStream(sink), EPNGInvalidNewSize) << "no frame yet";
    strip.Add(*ToBitmap(Flat(4, 4, 0)));
    strip.SaveToStream(sink);
    EXPECT_THROW(strip.SaveToStream(sink), EPNGError);
    EXPECT_THROW(strip.Add(*ToBitmap(Flat(4, 4, 0))), EPNGError);
}

} // namespace
