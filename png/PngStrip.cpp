/*
 * Turns equal-sized bitmaps into one PNG along one of two paths, fixed by the constructor. Stacked
 * frames run through a single encoder as they are added, and its callback collects the output in
 * Data until saving cuts it into IDAT chunks. Frames placed beside each other are deflated
 * separately, and saving inflates them all in step to join one row at a time. The first Add()
 * copies the public settings into TImpl, which both paths use from then on, and saving closes the
 * strip to more frames and to a second save.
 */
#include "PngStrip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace {

void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

[[noreturn]] void Fail(const char* call, int code)
{
    throw EPNGZlibError("zlib error in " + std::string(call) + ": " + zError(code) + " (" + std::to_string(code) + ")");
}

// One frame kept deflated on its own, read back row by row when saving.
struct TInflater {
    z_stream S{};
    // Set once inflateInit() has succeeded, so the destructor releases only streams that own zlib
    // memory, also when an exception ends the save early.
    bool Live = false;
    ~TInflater()
    {
        if (Live)
            inflateEnd(&S);
    }
};

} // namespace

struct TPNGStrip::TImpl {
    int32_t FrameWidth = 0, FrameHeight = 0;
    bool Vertical = false;
    int32_t Count = 0;
    TFilters Filters = 0;
    uint8_t Level = 0;
    int32_t Limit = 0;
    // One under another: the image data so far.
    std::unique_ptr<TPNGRowEncoder> Encoder;
    std::vector<uint8_t> Data;
    bool Finished = false;
    // Side by side: each frame's pixel words, deflated.
    std::vector<std::vector<uint8_t>> Frames;

    // The product fits in int32_t because Add() checks it in 64 bits before it raises Count.
    int32_t Width() const { return Vertical ? FrameWidth : FrameWidth * Count; }
    int32_t Height() const { return Vertical ? FrameHeight * Count : FrameHeight; }
};

TPNGStrip::TPNGStrip(int32_t frameWidth, int32_t frameHeight, bool vertical) : F(std::make_unique<TImpl>())
{
    if (frameWidth < 1 || frameHeight < 1)
        throw EPNGInvalidNewSize();
    TChunkIHDR::CheckSize(frameWidth, frameHeight);
    F->FrameWidth = frameWidth;
    F->FrameHeight = frameHeight;
    F->Vertical = vertical;
}

TPNGStrip::~TPNGStrip() = default;

int32_t TPNGStrip::Frames() const
{
    return F->Count;
}
int32_t TPNGStrip::Width() const
{
    return F->Count > 0 ? F->Width() : 0;
}
int32_t TPNGStrip::Height() const
{
    return F->Count > 0 ? F->Height() : 0;
}

size_t TPNGStrip::HeldBytes() const
{
    size_t n = F->Data.size();
    for (const std::vector<uint8_t>& f : F->Frames)
        n += f.size();
    return n;
}

void TPNGStrip::Add(const TBitmap& frame)
{
    TImpl& s = *F;
    if (frame.Width() != s.FrameWidth || frame.Height() != s.FrameHeight)
        throw EPNGInvalidNewSize();
    if (s.Finished)
        throw EPNGError("The strip has been saved.");
    // Counts the new frame too, in 64 bits: at 40000 px wide the 53688th frame makes 2147520000,
    // above INT32_MAX, and is refused with nothing changed.
    const int64_t w = s.Vertical ? s.FrameWidth : int64_t(s.FrameWidth) * (s.Count + 1);
    const int64_t h = s.Vertical ? int64_t(s.FrameHeight) * (s.Count + 1) : s.FrameHeight;
    if (w > INT32_MAX || h > INT32_MAX)
        throw EPNGSizeTooLarge("The image size " + std::to_string(w) + " x " + std::to_string(h) + " is too large.");
    TChunkIHDR::CheckSize(w, h);
    if (s.Count == 0) {
        s.Filters = FilterSet;
        s.Level = DeflateLevel;
        s.Limit = IdatLimit;
        // A stacked strip's row width is known now, so encoding can start; side by side the final
        // width is known only when saving.
        if (s.Vertical)
            s.Encoder = std::make_unique<TPNGRowEncoder>(
                s.FrameWidth, s.Filters, s.Level, s.Limit,
                [&s](const uint8_t* data, size_t size) { s.Data.insert(s.Data.end(), data, data + size); });
        else if (s.Limit < 1)
            throw EPNGError("Invalid IDAT limit " + std::to_string(s.Limit) + ".");
    }
    if (s.Vertical) {
        for (int32_t y = 0; y < s.FrameHeight; ++y)
            s.Encoder->Row(frame.ScanLine(y));
    } else {
        // Fast and on its own: it is read back once, row by row.
        const size_t rowBytes = size_t(s.FrameWidth) * 4;
        z_stream z{};
        int rc = deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK)
            Fail("deflateInit2", rc);
        std::vector<uint8_t> out(deflateBound(&z, uLong(rowBytes * size_t(s.FrameHeight))));
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        for (int32_t y = 0; y < s.FrameHeight && rc == Z_OK; ++y) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<uint32_t*>(frame.ScanLine(y)));
            z.avail_in = uInt(rowBytes);
            rc = deflate(&z, y + 1 == s.FrameHeight ? Z_FINISH : Z_NO_FLUSH);
        }
        const size_t used = out.size() - z.avail_out;
        // Ended before the check below, since Fail() throws and would leak the stream. A Z_OK left
        // by Z_FINISH means the output did not fit, hence Z_BUF_ERROR.
        deflateEnd(&z);
        if (rc != Z_STREAM_END)
            Fail("deflate", rc == Z_OK ? Z_BUF_ERROR : rc);
        out.resize(used);
        out.shrink_to_fit();
        s.Frames.push_back(std::move(out));
    }
    ++s.Count;
}

void TPNGStrip::SaveToStream(TPNGSink& sink)
{
    TImpl& s = *F;
    if (s.Count == 0)
        throw EPNGInvalidNewSize();
    if (s.Finished)
        throw EPNGError("The strip has been saved.");
    // Set before the first byte is written, so a save that fails part way cannot be repeated.
    s.Finished = true;
    WritePngSignature(sink);
    uint8_t head[13];
    PutBE32(head, uint32_t(s.Width()));
    PutBE32(head + 4, uint32_t(s.Height()));
    head[8] = 8;  // bits per sample
    head[9] = 2;  // truecolour
    head[10] = 0; // deflate
    head[11] = 0; // adaptive filtering
    head[12] = 0; // not interlaced
    WritePngChunk(sink, "IHDR", head, sizeof head);
    if (s.Vertical) {
        // Passes the encoder's last output to Data, so it must come before the loop. With Limit
        // 65535, 150000 bytes become chunks of 65535, 65535 and 18930.
        s.Encoder->Finish();
        for (size_t at = 0; at < s.Data.size(); at += size_t(s.Limit)) {
            const size_t n = std::min(size_t(s.Limit), s.Data.size() - at);
            WritePngChunk(sink, "IDAT", s.Data.data() + at, uint32_t(n));
        }
    } else {
        TPNGRowEncoder encoder(s.Width(), s.Filters, s.Level, s.Limit, [&](const uint8_t* data, size_t size) {
            WritePngChunk(sink, "IDAT", data, uint32_t(size));
        });
        const size_t frameRow = size_t(s.FrameWidth) * 4;
        // Sized once and not resized after: zlib's state points back to its z_stream, so a started
        // stream must stay where it is.
        std::vector<TInflater> frames(s.Frames.size());
        for (size_t k = 0; k < frames.size(); ++k) {
            const int rc = inflateInit(&frames[k].S);
            if (rc != Z_OK)
                Fail("inflateInit", rc);
            frames[k].Live = true;
            frames[k].S.next_in = s.Frames[k].data();
            frames[k].S.avail_in = uInt(s.Frames[k].size());
        }
        std::vector<uint32_t> row(size_t(s.Width()));
        for (int32_t y = 0; y < s.FrameHeight; ++y) {
            for (size_t k = 0; k < frames.size(); ++k) {
                z_stream& z = frames[k].S;
                z.next_out = reinterpret_cast<Bytef*>(row.data() + k * size_t(s.FrameWidth));
                z.avail_out = uInt(frameRow);
                // The output space is exactly one frame row, so inflate() stops there and resumes
                // at the next row when y advances. Space left over means the frame's data ended
                // early, which is reported as Z_DATA_ERROR.
                const int rc = inflate(&z, Z_SYNC_FLUSH);
                if ((rc != Z_OK && rc != Z_STREAM_END) || z.avail_out != 0)
                    Fail("inflate", rc == Z_OK || rc == Z_STREAM_END ? Z_DATA_ERROR : rc);
            }
            encoder.Row(row.data());
        }
        encoder.Finish();
    }
    WritePngChunk(sink, "IEND", nullptr, 0);
}

void TPNGStrip::SaveToFile(const std::string& fileName)
{
    WritePngFile(fileName, [this](TPNGSink& sink) { SaveToStream(sink); });
}
