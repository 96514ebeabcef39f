/*
 * Generates repeatable pictures, turns them into bitmaps and PNG bytes, and wraps libpng as an
 * independent encoder and decoder to compare against. The generators fill a Picture of 32-bit
 * words; ToBitmap copies it into a TBitmap, and EncodePicture hands that to a TPNGObject and
 * collects its stream through Encode. RgbRows turns the same Picture into the red, green, blue
 * rows that LibpngEncode feeds to libpng. The libpng half exists only when VL_HAVE_LIBPNG is
 * defined; its errors leave by longjmp and land in the setjmp block of the calling function.
 */
#include "PngTestSupport.h"
#include "PngRead.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <zlib.h>

#ifdef VL_HAVE_LIBPNG
#include <png.h>
#endif

namespace pngtest {

namespace {

// Advances the caller's state in place, modulo 2^32. The low bits of such a generator repeat after
// short periods, so callers that need a few bits shift down the top ones.
uint32_t Lcg(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s;
}

} // namespace

Picture Flat(int32_t w, int32_t h, uint32_t word)
{
    Picture p{w, h, std::vector<uint32_t>(size_t(w) * size_t(h), word)};
    return p;
}

Picture Noise(int32_t w, int32_t h, uint32_t seed, bool clearFourth)
{
    Picture p{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
    for (auto& v : p.px)
        v = Lcg(seed) ^ (seed >> 13);
    // The mask keeps blue, green and red, so the colours are the same with and without clearFourth
    // for one seed.
    if (clearFourth)
        for (auto& v : p.px)
            v &= 0x00FFFFFFu;
    return p;
}

Picture KnobFrame(int32_t fw, int32_t fh, double angle, uint32_t seed)
{
    Picture p{fw, fh, std::vector<uint32_t>(size_t(fw) * size_t(fh))};
    // The centre falls between pixels for even sizes: a width of 40 gives 19.5.
    const double cx = (fw - 1) / 2.0, cy = (fh - 1) / 2.0;
    const double r = 0.45 * std::min(fw, fh);
    // Rows grow downwards, so the negated cosine makes angle 0 point up (0, -1), and growing
    // angles turn clockwise.
    const double ix = std::sin(angle), iy = -std::cos(angle);
    for (int32_t y = 0; y < fh; ++y)
        for (int32_t x = 0; x < fw; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Background grey, disc with a soft edge and a radial shade.
            double cover = std::clamp(r - d + 0.5, 0.0, 1.0);
            // The shade falls from 150 at the centre towards 90; the + 1 keeps it just above 90 at
            // the rim.
            double shade = 90 + 60 * (1 - d / (r + 1));
            double rr = 40 * (1 - cover) + shade * cover;
            double gg = 42 * (1 - cover) + (shade + 10) * cover;
            double bb = 48 * (1 - cover) + (shade + 25) * cover;
            // The indicator: a line from the centre towards `angle`.
            const double along = dx * ix + dy * iy;
            // The cross product with a unit vector is the distance from the indicator's line;
            // `along` alone would also accept pixels far to its side.
            const double across = std::fabs(dx * iy - dy * ix);
            if (along > 0 && along < r * 0.9) {
                // Full strength up to half a pixel from the line, gone at 1.5 pixels. The factor
                // `cover` keeps the indicator inside the disc.
                const double a = std::clamp(1.5 - across, 0.0, 1.0) * cover;
                rr = rr * (1 - a) + 240 * a;
                gg = gg * (1 - a) + 200 * a;
                bb = bb * (1 - a) + 60 * a;
            }
            // One draw per pixel in row order, shared by the three channels, so the noise changes
            // brightness and not hue.
            const int n = int(Lcg(seed) >> 30); // 0..3: slight noise
            // The offset n - 1 runs from -1 to 2: a value of 40.7 with n = 3 becomes 42. The clamp
            // keeps a channel from spilling into its neighbour's bits.
            auto c8 = [&](double v) { return uint32_t(std::clamp(int(v) + n - 1, 0, 255)); };
            p.at(x, y) = c8(bb) | (c8(gg) << 8) | (c8(rr) << 16);
        }
    return p;
}

Picture KnobStrip(int32_t fw, int32_t fh, int frames, bool vertical)
{
    Picture s{vertical ? fw : fw * frames, vertical ? fh * frames : fh, {}};
    s.px.resize(size_t(s.W) * size_t(s.H));
    for (int f = 0; f < frames; ++f) {
        // The angles spread evenly from -2.4 to 2.4 radians: three frames get -2.4, 0 and 2.4. The
        // max avoids a division by zero for a single frame, which stays at -2.4. Each frame has
        // its own noise seed.
        const Picture k = KnobFrame(fw, fh, -2.4 + 4.8 * f / std::max(1, frames - 1), uint32_t(f * 7919 + 1));
        for (int32_t y = 0; y < fh; ++y)
            for (int32_t x = 0; x < fw; ++x)
                s.at(vertical ? x : f * fw + x, vertical ? f * fh + y : y) = k.at(x, y);
    }
    return s;
}

Picture PartlyNoisy(int32_t w, int32_t h, size_t noisyBytes, uint32_t seed)
{
    Picture p = Flat(w, h, 0);
    // Counts bytes, not pixels: noisyBytes = 4 fills pixel 0 and only the red of pixel 1. The
    // second condition stops at the end of the picture.
    for (size_t i = 0; i < noisyBytes && i < size_t(w) * size_t(h) * 3; ++i) {
        const size_t pixel = i / 3;
        const int shift = 16 - 8 * int(i % 3); // red, green, blue in file order
        p.px[pixel] |= (Lcg(seed) >> 24) << shift;
    }
    return p;
}

std::unique_ptr<TBitmap> ToBitmap(const Picture& p, TPixelFormat fmt)
{
    auto b = std::make_unique<TBitmap>();
    b->SetSize(p.W, p.H);
    b->SetPixelFormat(fmt);
    // Copies row by row through ScanLine, so the bitmap's row order does not matter. Four bytes go
    // in per pixel, so `fmt` must have rows of at least that size.
    for (int32_t y = 0; y < p.H; ++y)
        std::memcpy(b->ScanLine(y), &p.px[size_t(y) * size_t(p.W)], size_t(p.W) * 4);
    return b;
}

std::vector<uint8_t> Encode(TPNGObject& png)
{
    std::ostringstream os(std::ios::binary);
    png.SaveToStream(os);
    const std::string s = os.str();
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> EncodePicture(const Picture& p, TFilters filters, int32_t idatLimit)
{
    auto bmp = ToBitmap(p);
    TPNGObject png;
    png.Assign(bmp.get());
    png.FilterSet = filters;
    png.IdatLimit = idatLimit;
    return Encode(png);
}

std::vector<uint8_t> RgbRows(const Picture& p)
{
    std::vector<uint8_t> out;
    out.reserve(p.px.size() * 3);
    for (uint32_t v : p.px) {
        out.push_back(uint8_t(v >> 16));
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

std::vector<uint8_t> FilterRow(int type, const uint8_t* cur, const uint8_t* prev, size_t n)
{
    std::vector<uint8_t> o(n);
    for (size_t i = 0; i < n; ++i) {
        // Three bytes per pixel, so the left neighbour is three bytes back; left of the first
        // pixel it counts as 0. `prev` must hold n bytes even for the top row, where PNG takes the
        // row above as zeros.
        const int a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
        // The cast wraps modulo 256, as PNG filtering requires: byte 5 with prediction 10 gives
        // 251.
        o[i] = uint8_t(cur[i] - vltest::PngPredictor(type, a, b, c));
    }
    return o;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, not an exception.
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

#ifdef VL_HAVE_LIBPNG

namespace {
void WriteToVector(png_structp png, png_bytep data, png_size_t size)
{
    auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    v->insert(v->end(), data, data + size);
}
// Passed explicitly because libpng replaces a null flush callback by its stdio one, which would
// take the vector for a FILE.
void NoFlush(png_structp)
{}

struct ReadState {
    const std::vector<uint8_t>* file;
    size_t pos;
};
void ReadFromVector(png_structp png, png_bytep data, png_size_t size)
{
    auto* st = static_cast<ReadState*>(png_get_io_ptr(png));
    // `pos` never passes the end, so the subtraction cannot wrap. png_error does not return, so
    // the copy below is not reached with too few bytes.
    if (st->file->size() - st->pos < size)
        png_error(png, "read past the end");
    std::memcpy(data, st->file->data() + st->pos, size);
    st->pos += size;
}
// libpng requires that an error handler does not return. The message is saved first, then control
// jumps to the setjmp of the function that made the call.
void ErrorToLongjmp(png_structp png, png_const_charp msg)
{
    auto* err = static_cast<std::string*>(png_get_error_ptr(png));
    *err = msg;
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp)
{}
} // namespace

std::vector<uint8_t> LibpngEncode(const Picture& p, int level, size_t bufferSize)
{
    std::vector<uint8_t> out;
    std::string err;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, ErrorToLongjmp, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so a jump back does not skip the construction or destruction of the row
    // data.
    const std::vector<uint8_t> rgb = RgbRows(p);
    // Reached a second time when any later libpng call fails; the caller then sees an empty
    // result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, NoFlush);
    png_set_IHDR(png, info, png_uint_32(p.W), png_uint_32(p.H), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, level);
    png_set_compression_window_bits(png, 15);
    png_set_compression_mem_level(png, 8);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_compression_buffer_size(png, bufferSize);
    png_write_info(png, info);
    for (int32_t y = 0; y < p.H; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * size_t(p.W) * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool LibpngDecode(const std::vector<uint8_t>& file, uint32_t& w, uint32_t& h, std::vector<uint8_t>& rgb,
                  std::string& error)
{
    ReadState st{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, ErrorToLongjmp, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &st, ReadFromVector);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    // This is our own refusal, not a libpng error, so no jump happens and the read struct has to
    // be freed here.
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB) {
        error = "not 8-bit RGB";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rgb.assign(size_t(w) * h * 3, 0);
    for (uint32_t y = 0; y < h; ++y)
        png_read_row(png, &rgb[size_t(y) * w * 3], nullptr);
    // Reads on to IEND, so the chunks after the pixel data are checked too and `pos` ends behind
    // the last chunk.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (st.pos != file.size()) {
        error = "bytes after IEND";
        return false;
    }
    return true;
}

#endif

} // namespace pngtest
