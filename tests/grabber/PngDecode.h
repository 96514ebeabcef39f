// A small PNG reader for the tests: 8-bit truecolour, not interlaced, any
// row filter - exactly what the strip writer produces, checked strictly
// (signature, chunk CRCs, IHDR fields, one zlib stream over all IDATs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vltest {

struct TDecodedPng {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;        // 0x00RRGGBB, rows top down
    std::vector<std::string> ChunkTypes; // in file order
    uint32_t At(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

// Decodes `path`; on any fault returns false with the reason in `error`.
bool DecodePngFile(const std::string& path, TDecodedPng& out, std::string& error);

} // namespace vltest
