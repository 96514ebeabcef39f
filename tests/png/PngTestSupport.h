// Test helpers for the PNG writer: picture generators and, where libpng is
// available, the reference encoder and decoder called through libpng's
// public API. The tests' own reader is tests/support/PngRead.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "PngImage.h"

namespace pngtest {

// A picture as 32-bit words (blue low), rows top-down, no padding.
struct Picture {
    int32_t W = 0, H = 0;
    std::vector<uint32_t> px;
    uint32_t& at(int32_t x, int32_t y) { return px[size_t(y) * size_t(W) + size_t(x)]; }
    uint32_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(W) + size_t(x)]; }
};

Picture Flat(int32_t w, int32_t h, uint32_t word);
// Deterministic noise; the fourth byte is noise too unless `clearFourth`.
Picture Noise(int32_t w, int32_t h, uint32_t seed, bool clearFourth = false);
// A knob: anti-aliased disc, an indicator rotated by `angle` (radians),
// slight noise, drawn into a fw x fh frame.
Picture KnobFrame(int32_t fw, int32_t fh, double angle, uint32_t seed);
// `frames` knob frames side by side (horizontal) or one under another.
Picture KnobStrip(int32_t fw, int32_t fh, int frames, bool vertical);
// Noise in the first `noisyBytes` bytes of the RGB stream, black after.
Picture PartlyNoisy(int32_t w, int32_t h, size_t noisyBytes, uint32_t seed);

std::unique_ptr<TBitmap> ToBitmap(const Picture& p, TPixelFormat fmt = TPixelFormat::pf32bit);
std::vector<uint8_t> Encode(TPNGObject& png);
std::vector<uint8_t> EncodePicture(const Picture& p, TFilters filters = FilterBit(pfSub), int32_t idatLimit = 65535);
// The RGB bytes of the picture's rows (fourth byte dropped).
std::vector<uint8_t> RgbRows(const Picture& p);

std::vector<uint8_t> ReadFile(const std::string& path);

// The filtered output row of one filter type (bytes, without the type byte).
std::vector<uint8_t> FilterRow(int type, const uint8_t* cur, const uint8_t* prev, size_t n);

#ifdef VL_HAVE_LIBPNG
// libpng writing the same RGB rows with the Sub filter only, zlib level
// `level`, window 15, memLevel 8, default strategy, `bufferSize` bytes of
// compressed data per IDAT chunk.
std::vector<uint8_t> LibpngEncode(const Picture& p, int level = 7, size_t bufferSize = 65535);
// libpng reading `file` as 8-bit RGB; false with `error` on failure.
bool LibpngDecode(const std::vector<uint8_t>& file, uint32_t& w, uint32_t& h, std::vector<uint8_t>& rgb,
                  std::string& error);
#endif

} // namespace pngtest
