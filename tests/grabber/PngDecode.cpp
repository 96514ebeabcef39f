/*
 * Turns a PNG file into pixels in two stages. The first walks the chunks, checks each length and
 * CRC, takes the size from IHDR and joins the IDAT bytes; the second inflates those bytes in one
 * call and undoes the filter of each row. No pixel is produced unless the walk ends exactly at the
 * end of the file. A failure after the signature check can leave `out` partly filled, so callers
 * must look at the result first.
 */
#include "PngDecode.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vltest {

namespace {

uint32_t BigEndian(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. Ties go to a,
// then b, and this order must match the encoder's. With a=10, b=20, c=10 the estimate is 20, so b
// wins.
uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return pb <= pc ? uint8_t(b) : uint8_t(c);
}

} // namespace

bool DecodePngFile(const std::string& path, TDecodedPng& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        error = "no PNG signature";
        return false;
    }
    out = TDecodedPng{};
    std::vector<uint8_t> idat;
    bool ended = false;
    size_t pos = 8;
    // Length, type and CRC take 4 bytes each, so an empty chunk is exactly 12 bytes long.
    while (pos + 12 <= file.size()) {
        const uint32_t len = BigEndian(&file[pos]);
        if (pos + 12 + len > file.size()) {
            error = "truncated chunk";
            return false;
        }
        const std::string type(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        const uint8_t* data = &file[pos + 8];
        const uint32_t crc = BigEndian(&file[pos + 8 + len]);
        // The CRC covers the type and the data but not the length field.
        if (crc32(crc32(0, nullptr, 0), &file[pos + 4], len + 4) != crc) {
            error = "bad CRC in " + type;
            return false;
        }
        out.ChunkTypes.push_back(type);
        if (type == "IHDR") {
            // The length is tested first, so the field reads stay inside the chunk.
            if (len != 13 || data[8] != 8 || data[9] != 2 || data[10] != 0 || data[11] != 0 || data[12] != 0) {
                error = "unexpected IHDR";
                return false;
            }
            out.Width = int32_t(BigEndian(data));
            out.Height = int32_t(BigEndian(data + 4));
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + len);
        } else if (type == "IEND") {
            ended = true;
        }
        pos += 12 + len;
    }
    if (!ended || pos != file.size()) {
        error = "no IEND at the end";
        return false;
    }
    if (out.Width <= 0 || out.Height <= 0) {
        error = "no size";
        return false;
    }
    const size_t rowBytes = size_t(out.Width) * 3;
    // Each row has one filter byte in front: a 2 x 3 picture needs (6 + 1) * 3 = 21 bytes.
    std::vector<uint8_t> raw((rowBytes + 1) * size_t(out.Height));
    uLongf rawSize = uLongf(raw.size());
    // A stream that is too short still gives Z_OK, hence the size comparison.
    if (uncompress(raw.data(), &rawSize, idat.data(), uLong(idat.size())) != Z_OK || rawSize != raw.size()) {
        error = "image data does not inflate to the picture's size";
        return false;
    }
    // The row above the first one counts as zeros.
    std::vector<uint8_t> prev(rowBytes, 0);
    std::vector<uint8_t> cur(rowBytes);
    out.Pixels.resize(size_t(out.Width) * size_t(out.Height));
    for (int32_t y = 0; y < out.Height; ++y) {
        const uint8_t* line = &raw[size_t(y) * (rowBytes + 1)];
        const uint8_t filter = line[0];
        for (size_t i = 0; i < rowBytes; ++i) {
            const int x = line[1 + i];
            const int a = i >= 3 ? cur[i - 3] : 0;
            const int b = prev[i];
            const int c = i >= 3 ? prev[i - 3] : 0;
            switch (filter) {
            // Sums wrap modulo 256, as the filters require: 250 + 10 gives 4.
            case 0: cur[i] = uint8_t(x); break;
            case 1: cur[i] = uint8_t(x + a); break;
            case 2: cur[i] = uint8_t(x + b); break;
            case 3: cur[i] = uint8_t(x + (a + b) / 2); break;
            case 4: cur[i] = uint8_t(x + Paeth(a, b, c)); break;
            default: error = "bad filter type"; return false;
            }
        }
        for (int32_t x = 0; x < out.Width; ++x)
            out.Pixels[size_t(y) * size_t(out.Width) + size_t(x)] =
                (uint32_t(cur[size_t(x) * 3]) << 16) | (uint32_t(cur[size_t(x) * 3 + 1]) << 8) | cur[size_t(x) * 3 + 2];
        prev.swap(cur);
    }
    return true;
}

} // namespace vltest
