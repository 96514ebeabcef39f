/*
 * Turns the bytes of a PNG into RGB bytes and packed pixels, in stages that each lean on the
 * checks of the one before. The chunk walk splits the file, compares checksums and settles which
 * chunk comes first and last; DecodePng then reads the header fields, joins the data chunks,
 * inflates them in one call and undoes the row filters from the top row down. The first fault ends
 * the work with a reason in `error`, and `out` then keeps whatever was filled in so far.
 */
#include "PngRead.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <zlib.h>

namespace vltest {

namespace {

uint32_t BigEndian(const uint8_t* p)
{
    // Each byte is widened to uint32_t before the shift, because a byte of 128 or more shifted by
    // 24 would overflow a plain int. The bytes 0, 0, 1, 2 give 258.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Walks the file as records of a 4-byte length, 4-byte type, data and 4-byte CRC, hence the 12
// bytes around each chunk's data. It appends to `out.Chunks`, so the caller must pass that list
// empty.
bool Chunks(const std::vector<uint8_t>& f, TDecodedPng& out, std::string& error)
{
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (f.size() < 8 || std::memcmp(f.data(), kSignature, 8) != 0) {
        error = "no PNG signature";
        return false;
    }
    size_t pos = 8;
    while (pos < f.size()) {
        if (f.size() - pos < 12) {
            error = "truncated chunk at " + std::to_string(pos);
            return false;
        }
        const uint32_t len = BigEndian(&f[pos]);
        // The check subtracts from the bytes left instead of adding to `len`, so a huge length
        // cannot wrap round. The subtraction itself cannot go below zero, as at least 12 bytes are
        // known to remain.
        if (len > f.size() - pos - 12) {
            error = "chunk length past the end";
            return false;
        }
        TPngChunk c;
        c.Type.assign(reinterpret_cast<const char*>(&f[pos + 4]), 4);
        c.Data.assign(f.begin() + long(pos + 8), f.begin() + long(pos + 8 + len));
        // The CRC covers type and data but not the length field, hence the start at pos + 4 and
        // the count len + 4.
        if (uint32_t(crc32(crc32(0, nullptr, 0), &f[pos + 4], len + 4)) != BigEndian(&f[pos + 8 + len])) {
            error = "bad CRC in " + c.Type;
            return false;
        }
        out.Chunks.push_back(std::move(c));
        pos += 12 + len;
    }
    // The size of 13 is what lets DecodePng read h[0] to h[12] without a check of its own.
    if (out.Chunks.empty() || out.Chunks.front().Type != "IHDR" || out.Chunks.front().Data.size() != 13) {
        error = "no IHDR first";
        return false;
    }
    if (out.Chunks.back().Type != "IEND" || !out.Chunks.back().Data.empty()) {
        error = "no IEND last";
        return false;
    }
    // Looks only at the chunks between first and last. A file without any IDAT passes here and
    // fails later, when inflating the empty input does not reach a stream end.
    for (size_t i = 1; i + 1 < out.Chunks.size(); ++i)
        if (out.Chunks[i].Type != "IDAT") {
            error = "unexpected chunk " + out.Chunks[i].Type;
            return false;
        }
    return true;
}

} // namespace

// Takes ints so that a + b does not wrap at 255. For type 4, a = 10, b = 20, c = 12 give p = 18
// with distances 8, 2 and 6, so b is returned; on a tie a goes before b, and b before c. Type 0
// predicts 0.
int PngPredictor(int type, int a, int b, int c)
{
    switch (type) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }
    default: return 0;
    }
}

bool DecodePng(const std::vector<uint8_t>& file, TDecodedPng& out, std::string& error)
{
    out = TDecodedPng{};
    if (!Chunks(file, out, error))
        return false;
    const std::vector<uint8_t>& h = out.Chunks.front().Data;
    const uint32_t width = BigEndian(&h[0]);
    const uint32_t height = BigEndian(&h[4]);
    out.BitDepth = h[8], out.ColorType = h[9], out.Compression = h[10], out.Filter = h[11], out.Interlace = h[12];
    if (out.BitDepth != 8 || out.ColorType != 2 || out.Compression || out.Filter || out.Interlace) {
        error = "unexpected IHDR fields";
        return false;
    }
    // The product is taken in 64 bits so it cannot wrap. The cap of 2^28 pixels also keeps the
    // inflated size, at most 2^30 + 1 bytes, within zlib's uInt.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
        uint64_t(width) * height > (uint64_t(1) << 28)) {
        error = "no size, or a size beyond a test's pictures";
        return false;
    }
    out.Width = int32_t(width);
    out.Height = int32_t(height);
    std::vector<uint8_t> z;
    for (size_t i = 1; i + 1 < out.Chunks.size(); ++i)
        z.insert(z.end(), out.Chunks[i].Data.begin(), out.Chunks[i].Data.end());

    // Each row is inflated with one filter byte in front. A picture 2 wide and 3 high has rowLen 6
    // and a buffer of 7 * 3 + 1 = 22 bytes, of which exactly 21 must be filled.
    const size_t rowLen = size_t(width) * 3;
    std::vector<uint8_t> raw((rowLen + 1) * height + 1); // one spare byte shows overlong data
    z_stream s{};
    if (inflateInit(&s) != Z_OK) {
        error = "inflateInit";
        return false;
    }
    s.next_in = z.data();
    s.avail_in = uInt(z.size());
    s.next_out = raw.data();
    s.avail_out = uInt(raw.size());
    const int rc = inflate(&s, Z_FINISH);
    const size_t produced = raw.size() - s.avail_out;
    const bool allIn = s.avail_in == 0;
    // Released before the results are judged, so that the early returns below do not leak the zlib
    // state.
    inflateEnd(&s);
    if (rc != Z_STREAM_END) {
        error = "zlib stream incomplete or bad (" + std::to_string(rc) + ")";
        return false;
    }
    if (!allIn) {
        error = "data after the zlib stream";
        return false;
    }
    if (produced != raw.size() - 1) {
        error = "wrong amount of image data";
        return false;
    }
    // The row above the first one counts as all zeros.
    std::vector<uint8_t> prev(rowLen, 0);
    out.Rgb.resize(rowLen * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t type = raw[y * (rowLen + 1)];
        const uint8_t* in = &raw[y * (rowLen + 1) + 1];
        uint8_t* cur = &out.Rgb[y * rowLen];
        if (type > 4) {
            error = "bad filter type";
            return false;
        }
        out.FilterTypes.push_back(type);
        for (size_t i = 0; i < rowLen; ++i) {
            // The left neighbour is the same colour channel one pixel back, three bytes away, and
            // 0 for the first pixel. It is read from `cur`, not `in`, because prediction works on
            // bytes already unfiltered.
            const int a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
            // The sum wraps modulo 256 by design of the format: 250 with a predictor of 10 gives
            // 4.
            cur[i] = uint8_t(in[i] + PngPredictor(type, a, b, c));
        }
        std::memcpy(prev.data(), cur, rowLen);
    }
    out.Pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < out.Pixels.size(); ++i)
        out.Pixels[i] = (uint32_t(out.Rgb[i * 3]) << 16) | (uint32_t(out.Rgb[i * 3 + 1]) << 8) | out.Rgb[i * 3 + 2];
    return true;
}

bool DecodePngFile(const std::string& path, TDecodedPng& out, std::string& error)
{
    // Binary mode matters: text mode on Windows would alter line-end bytes, and the signature
    // itself holds 13, 10.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodePng(file, out, error);
}

} // namespace vltest
