// The tests' one PNG reader, independent of the writer: 8-bit truecolour,
// not interlaced, any row filter - exactly what the strip writer produces -
// checked strictly: signature, every CRC, IHDR first with its fields, only
// IDAT chunks between (consecutive), IEND last and nothing after it, one
// complete zlib stream over all IDATs inflating to exactly the picture.
// Pure functions: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vltest {

struct TPngChunk {
    std::string Type;
    std::vector<uint8_t> Data;
};

struct TDecodedPng {
    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t BitDepth = 0, ColorType = 0, Compression = 0, Filter = 0, Interlace = 0;
    std::vector<TPngChunk> Chunks;    // in file order
    std::vector<uint8_t> FilterTypes; // one per row
    std::vector<uint8_t> Rgb;         // unfiltered, rows top down
    std::vector<uint32_t> Pixels;     // 0x00RRGGBB, rows top down
    uint32_t At(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

// The predictor of row filter `type` (0..4) from the bytes to the left (a),
// above (b) and above left (c).
int PngPredictor(int type, int a, int b, int c);

// Decodes the bytes of a PNG file; on any fault returns false with the
// reason in `error`.
bool DecodePng(const std::vector<uint8_t>& file, TDecodedPng& out, std::string& error);

// The same for the file `path`.
bool DecodePngFile(const std::string& path, TDecodedPng& out, std::string& error);

} // namespace vltest
