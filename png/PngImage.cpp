/*
 * Holds a picture as 32-bit pixel words and writes it as a PNG stream. A list of chunk objects
 * owns everything: the header chunk holds the pixel store that resizing and the canvas work on,
 * and the image-data chunk keeps no pixels, reading them from that header when it is saved. A save
 * writes the signature, then lets each chunk write itself in list order. Pixel rows go through a
 * row encoder that filters, deflates and hands out bounded pieces, each becoming one chunk with
 * its CRC. The header must therefore be the first chunk, and must exist before any resize or
 * reserve.
 */
#include "PngImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>

#include <zlib.h>

#include "AtomicFile.h"

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Stores the high byte first whatever the host's byte order: 13 becomes 0, 0, 0, 13.
void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

std::string SizeText(int64_t w, int64_t h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

} // namespace

// ---- CRC ---------------------------------------------------------------------

uint32_t PngCrcUpdate(uint32_t crc, const uint8_t* data, size_t size)
{
    // Built on first use; a function-local static is initialised once, also
    // when several threads get here together. Table 0 is the standard
    // byte-wise table; tables 1-3 let the loop take four bytes a step.
    using Tables = std::array<std::array<uint32_t, 256>, 4>;
    static const Tables t = [] {
        Tables t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // Entry n of table k is the CRC effect of byte n followed by k zero bytes. Each table is
        // derived from the one before it, so k has to run upwards.
        for (uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 4; ++k)
                t[size_t(k)][n] = t[0][t[size_t(k) - 1][n] & 0xFF] ^ (t[size_t(k) - 1][n] >> 8);
        return t;
    }();
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        // Assembled with shifts, so the first data byte lands in the low eight bits on any host.
        crc ^= uint32_t(data[i]) | (uint32_t(data[i + 1]) << 8) | (uint32_t(data[i + 2]) << 16) |
               (uint32_t(data[i + 3]) << 24);
        // The first byte of the four still has three bytes behind it and so uses table 3; the last
        // one uses table 0.
        crc = t[3][crc & 0xFF] ^ t[2][(crc >> 8) & 0xFF] ^ t[1][(crc >> 16) & 0xFF] ^ t[0][crc >> 24];
    }
    // Takes the 0 to 3 bytes left over: for size 10, bytes 8 and 9.
    for (; i < size; ++i)
        crc = t[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    // Returned without the final complement, so that a further call can continue from it.
    return crc;
}

uint32_t PngCrc(const uint8_t* data, size_t size)
{
    return PngCrcUpdate(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

// ---- TChunk ------------------------------------------------------------------

TChunk::TChunk(TPNGObject* owner, const char type[5]) : FOwner(owner)
{
    // FName has no terminating zero; whoever reads it must give the length 4.
    std::memcpy(FName, type, 4);
}

// Copies the data only; type and owner stay those of this chunk.
void TChunk::Assign(const TChunk& source)
{
    FData = source.FData;
    FDataSize = source.FDataSize;
}

void TChunk::SaveToStream(TPNGSink& sink)
{
    WriteChunk(sink, FData.data(), FDataSize);
}

void TChunk::WriteChunk(TPNGSink& sink, const uint8_t* data, uint32_t size) const
{
    WritePngChunk(sink, FName, data, size);
}

// The CRC covers type and data but not the length, so it is chained over the two parts without
// joining them in one buffer. A chunk without data comes to 12 bytes: 8 of head and 4 of CRC.
void WritePngChunk(TPNGSink& sink, const char type[4], const uint8_t* data, uint32_t size)
{
    uint8_t head[8];
    PutBE32(head, size);
    std::memcpy(head + 4, type, 4);
    uint32_t crc = PngCrcUpdate(0xFFFFFFFFu, head + 4, 4);
    crc = PngCrcUpdate(crc, data, size) ^ 0xFFFFFFFFu;
    uint8_t tail[4];
    PutBE32(tail, crc);
    sink.Write(head, 8);
    // With size 0 the data pointer may be null, as from an empty vector; the CRC loop does not
    // read it either.
    if (size)
        sink.Write(data, size);
    sink.Write(tail, 4);
}

// ---- TChunkIHDR --------------------------------------------------------------

TChunkIHDR::TChunkIHDR(TPNGObject* owner) : TChunk(owner, "IHDR")
{}

// The limit is on w * h * 4: 23170 x 23170 needs 2147395600 bytes and passes, 23171 x 23171 needs
// 2147580964 and raises.
void TChunkIHDR::CheckSize(int64_t w, int64_t h)
{
    // Everything downstream (store offsets, row lengths handed to zlib)
    // stays within 31-bit byte counts.
    if (w * h * 4 > INT32_MAX)
        throw EPNGSizeTooLarge("The image size " + SizeText(w, h) + " is too large.");
}

// The surface points into FStore and is valid until the store is replaced. Its stride comes from
// the capacity width, which can exceed the picture width.
TSurface TChunkIHDR::Surface()
{
    if (FWidth < 1 || FHeight < 1)
        return TSurface{};
    return TSurface{FStore.data(), FWidth, FHeight, StrideBytes()};
}

// Moves the picture to a store with a new row stride. The capacity must be at least w x h. The new
// store is allocated before any field changes, so a failed allocation leaves the chunk as it was.
void TChunkIHDR::Reallocate(int32_t capW, int32_t capH, int32_t w, int32_t h)
{
    std::vector<uint32_t> store(size_t(capW) * size_t(capH), 0u);
    const int32_t rows = std::min(h, FHeight);
    const int32_t cols = std::min(w, FWidth);
    // Row() still uses the old FCapWidth here, which is why the fields are set after the copy.
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(store.data() + size_t(y) * size_t(capW), Row(y), size_t(cols) * 4);
    FStore.swap(store);
    FCapWidth = capW;
    FCapHeight = capH;
    FWidth = w;
    FHeight = h;
}

// Drops the old picture and any spare capacity: the capacity becomes exactly w x h.
void TChunkIHDR::PrepareImageData(int32_t w, int32_t h)
{
    FStore.assign(size_t(w) * size_t(h), 0u);
    FCapWidth = FWidth = w;
    FCapHeight = FHeight = h;
}

// Does not check the size itself; TPNGObject::Resize runs CheckSize first. Both fill loops need
// the old FWidth and FHeight, so these are updated last.
void TChunkIHDR::Resize(int32_t w, int32_t h, bool spare)
{
    if (w <= FCapWidth && h <= FCapHeight) {
        // In place: blacken what becomes visible, since it may hold pixels
        // cut off by an earlier shrink.
        const int32_t keepRows = std::min(h, FHeight);
        // Clears the right-hand part of the rows that stay. After 100 to 60 to 100 columns,
        // columns 60 to 99 would otherwise show old pixels.
        if (w > FWidth)
            for (int32_t y = 0; y < keepRows; ++y)
                std::fill(Row(y) + FWidth, Row(y) + w, 0u);
        for (int32_t y = keepRows; y < h; ++y)
            std::fill_n(Row(y), w, 0u);
        FWidth = w;
        FHeight = h;
        return;
    }
    // Without `spare` both capacities become exact, so one that was larger than needed shrinks:
    // capacity 100 x 200 resized to 150 x 50 ends as 150 x 50.
    int32_t capW = w, capH = h;
    if (spare) {
        // Double the dimension that grows, so a strip grown frame by frame
        // is copied a bounded number of times in all.
        auto grow = [](int32_t need, int32_t cap) {
            // A dimension that still fits keeps its capacity. From capacity 100 x 40, a need of
            // 100 x 41 gives 100 x 80.
            return need > cap ? int32_t(std::min<int64_t>(INT32_MAX, std::max<int64_t>(need, int64_t(cap) * 2)))
                              : std::max(need, cap);
        };
        capW = grow(w, FCapWidth);
        capH = grow(h, FCapHeight);
        // Falls back in two steps when doubling passes the byte limit: first the larger of need
        // and old capacity, then the exact size, which the caller has already checked. From 20000
        // x 20000 to height 20001, doubling would take 3.2 billion bytes, so the capacity becomes
        // 20000 x 20001.
        if (int64_t(capW) * capH * 4 > INT32_MAX) {
            capW = std::max(w, std::min(capW, FCapWidth));
            capH = std::max(h, std::min(capH, FCapHeight));
            if (int64_t(capW) * capH * 4 > INT32_MAX) {
                capW = w;
                capH = h;
            }
        }
    }
    Reallocate(capW, capH, w, h);
}

// Capacity is raised per dimension and not lowered: with 100 x 50 in place, asking for 40 x 80
// makes 100 x 80. The size check applies to that combined capacity.
void TChunkIHDR::Reserve(int32_t w, int32_t h)
{
    const int32_t capW = std::max(w, FCapWidth), capH = std::max(h, FCapHeight);
    if (capW == FCapWidth && capH == FCapHeight)
        return;
    CheckSize(capW, capH);
    Reallocate(capW, capH, FWidth, FHeight);
}

// A source that is not a header contributes its data bytes only. From a header the fields and
// pixels are copied, but not its spare capacity.
void TChunkIHDR::Assign(const TChunk& source)
{
    TChunk::Assign(source);
    const auto* other = dynamic_cast<const TChunkIHDR*>(&source);
    if (other == nullptr)
        return;
    BitDepth = other->BitDepth;
    ColorType = other->ColorType;
    CompressionMethod = other->CompressionMethod;
    FilterMethod = other->FilterMethod;
    InterlaceMethod = other->InterlaceMethod;
    PrepareImageData(other->FWidth, other->FHeight);
    // Row by row, because the two stores can have different strides.
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(Row(y), other->Row(y), size_t(FWidth) * 4);
}

// The 13 bytes are built from the fields at save time; FData is not used. The fields merely
// describe the pixels: TPNGRowEncoder writes three bytes per pixel in plain row order whatever
// they say.
void TChunkIHDR::SaveToStream(TPNGSink& sink)
{
    uint8_t d[13];
    PutBE32(d, uint32_t(FWidth));
    PutBE32(d + 4, uint32_t(FHeight));
    d[8] = BitDepth;
    d[9] = ColorType;
    d[10] = CompressionMethod;
    d[11] = FilterMethod;
    d[12] = InterlaceMethod;
    WriteChunk(sink, d, 13);
}

// ---- TChunkIDAT: the encoder ---------------------------------------------------

namespace {

// zlib may leave `msg` null, for instance when the caller passes Z_BUF_ERROR itself; zError then
// supplies the text for the code.
[[noreturn]] void ZlibFailure(const char* call, int code, const z_stream& s)
{
    std::string text = s.msg ? s.msg : zError(code);
    throw EPNGZlibError("zlib error in " + std::string(call) + ": " + text + " (" + std::to_string(code) + ")");
}

// Frees the zlib state when an exception or an unfinished encoder leaves it open. `live` is true
// only between a successful deflateInit2 and the deflateEnd in Finish.
struct DeflateStream {
    z_stream s{};
    bool live = false;
    ~DeflateStream()
    {
        if (live)
            deflateEnd(&s);
    }
};

// Counts the bytes equal to one of the two before them, as a cheap guess at how well a row will
// deflate. For 5, 5, 5, 7, 5 the score is 2: the third and the fifth byte count.
int Score(const uint8_t* o, size_t n)
{
    int score = 0;
    for (size_t k = 2; k < n; ++k)
        score += (o[k] == o[k - 1] || o[k] == o[k - 2]);
    return score;
}

// Picks the neighbour closest to a + b - c. Ties go to a, then b, then c, and a decoder depends on
// that order. For a=10, b=20, c=15 the estimate is 15, so c is returned.
uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    if (pb <= pc)
        return uint8_t(b);
    return uint8_t(c);
}

} // namespace

// Lives on the heap at a fixed address, which zlib needs because its state points back to the
// z_stream.
struct TPNGRowEncoder::TImpl {
    int32_t Width = 0;
    size_t RowLen = 0;
    TFilters Set = 0;
    int32_t Limit = 0;
    TOutput Output;
    std::vector<uint8_t> Out;
    DeflateStream Z;
    // The Sub-only line (filter byte first), or the general filters' rows.
    std::vector<uint8_t> Line;
    std::vector<uint8_t> Cur, Prev;
    std::vector<uint8_t> OutRows[5];
    bool Finished = false;

    // Hands over the filled part of Out and makes the whole buffer free again. The receiver must
    // use the bytes during the call, as they are overwritten next.
    void FlushOut()
    {
        const size_t used = size_t(Limit) - Z.s.avail_out;
        Output(Out.data(), used);
        Z.s.next_out = Out.data();
        Z.s.avail_out = uInt(Limit);
    }
    // Runs until zlib has taken all the input. A full buffer is flushed at once, so there is room
    // in Out on return, which the next Feed and Finish rely on.
    void Feed(const uint8_t* data, size_t size)
    {
        Z.s.next_in = const_cast<Bytef*>(data);
        Z.s.avail_in = uInt(size);
        while (Z.s.avail_in > 0) {
            const int r = deflate(&Z.s, Z_NO_FLUSH);
            if (r != Z_OK)
                ZlibFailure("deflate", r, Z.s);
            if (Z.s.avail_out == 0)
                FlushOut();
            else if (Z.s.avail_in > 0) // no progress although there is room
                ZlibFailure("deflate", Z_BUF_ERROR, Z.s);
        }
    }
};

TPNGRowEncoder::TPNGRowEncoder(int32_t width, TFilters filters, uint8_t level, int32_t limit, TOutput output)
    : F(std::make_unique<TImpl>())
{
    if (limit < 1)
        throw EPNGError("Invalid IDAT limit " + std::to_string(limit) + ".");
    F->Width = width;
    F->RowLen = size_t(width) * 3;
    // Bits above the five filter types are dropped.
    F->Set = filters & 0x1F;
    F->Limit = limit;
    F->Output = std::move(output);
    F->Out.resize(static_cast<size_t>(limit));
    const int rc = deflateInit2(&F->Z.s, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK)
        ZlibFailure("deflateInit2", rc, F->Z.s);
    // Set only now, so a failed deflateInit2 is not followed by deflateEnd.
    F->Z.live = true;
    F->Z.s.next_out = F->Out.data();
    F->Z.s.avail_out = uInt(limit);
    // Sub alone needs one line buffer. Other sets need the raw current and previous rows; Prev
    // starts as zeros because the row above the first one counts as zero. Type None has no output
    // row, since the raw bytes serve for it.
    if (F->Set == FilterBit(pfSub)) {
        F->Line.resize(F->RowLen + 1);
        F->Line[0] = pfSub;
    } else {
        F->Cur.resize(F->RowLen);
        F->Prev.assign(F->RowLen, 0);
        for (int f = 1; f < 5; ++f)
            if (F->Set & (1u << f))
                F->OutRows[f].resize(F->RowLen);
    }
}

// Defined here, where TImpl is complete. Without Finish the zlib state is freed, but the bytes
// still buffered are not handed out.
TPNGRowEncoder::~TPNGRowEncoder() = default;

// Reads `width` words from src. Rows go in top to bottom, as the filters use the row before, and
// all of them before Finish.
void TPNGRowEncoder::Row(const uint32_t* src)
{
    TImpl& e = *F;
    const int32_t width = e.Width;
    const size_t rowLen = e.RowLen;
    const TFilters set = e.Set;
    if (set == FilterBit(pfSub)) {
        // The usual case: convert and Sub-filter in one pass into one buffer
        // that starts with the filter-type byte.
        uint8_t* d = e.Line.data() + 1;
        uint32_t prev = 0;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            // Byte-wise p - prev without borrows between bytes.
            const uint32_t diff = ((p | 0x80808080u) - (prev & 0x7F7F7F7Fu)) ^ ((p ^ ~prev) & 0x80808080u);
            d[0] = uint8_t(diff >> 16);
            d[1] = uint8_t(diff >> 8);
            d[2] = uint8_t(diff);
            d += 3;
            prev = p;
        }
        e.Feed(e.Line.data(), e.Line.size());
        return;
    }
    const bool has[5] = {bool(set & 1), bool(set & 2), bool(set & 4), bool(set & 8), bool(set & 16)};
    // Clearing the lowest set bit leaves zero when just one is set: 00100 & 00011 is 0, while
    // 00110 & 00101 is not. A single filter needs no scoring.
    const bool single = set != 0 && (set & (set - 1)) == 0;
    std::vector<uint8_t>& cur = e.Cur;
    std::vector<uint8_t>& prev = e.Prev;
    std::vector<uint8_t>* outRows = e.OutRows;
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = src[x];
        cur[3 * x] = uint8_t(p >> 16);
        cur[3 * x + 1] = uint8_t(p >> 8);
        cur[3 * x + 2] = uint8_t(p);
    }
    for (size_t i = 0; i < rowLen; ++i) {
        // a is the same colour sample one pixel to the left, b the one above, c the one above
        // left; outside the image they are 0. All come from raw bytes, not filtered ones.
        const int x = cur[i], a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
        if (has[1])
            outRows[1][i] = uint8_t(x - a);
        if (has[2])
            outRows[2][i] = uint8_t(x - b);
        if (has[3])
            outRows[3][i] = uint8_t(x - ((a + b) >> 1));
        if (has[4])
            outRows[4][i] = uint8_t(x - Paeth(a, b, c));
    }
    cur.swap(prev); // prev now holds this row's raw bytes: the None output
    // Filters outside the set have empty rows here; the choice below falls on them in no case.
    const uint8_t* rows[5] = {prev.data(), outRows[1].data(), outRows[2].data(), outRows[3].data(), outRows[4].data()};
    int choice = pfNone;
    if (set != 0 && set != FilterBit(pfNone)) {
        int best = 0;
        for (int f = 0; f < 5; ++f) {
            if (!has[f])
                continue;
            if (single) {
                choice = f;
                break;
            }
            const int sc = Score(rows[f], rowLen);
            // Strictly greater, so a tie goes to the lower filter number. A row where nothing
            // scores goes out as type None.
            if (sc > best) {
                best = sc;
                choice = f;
            }
        }
    }
    const uint8_t type = uint8_t(choice);
    e.Feed(&type, 1);
    e.Feed(rows[choice], rowLen);
}

// Ends the stream and hands out the rest; a second call does nothing. With limit 65535, a stream
// of 150000 bytes arrives as 65535, 65535 and 18930.
void TPNGRowEncoder::Finish()
{
    TImpl& e = *F;
    if (e.Finished)
        return;
    for (;;) {
        e.Z.s.next_in = nullptr;
        e.Z.s.avail_in = 0;
        const int r = deflate(&e.Z.s, Z_FINISH);
        if (r == Z_STREAM_END)
            break;
        if (r != Z_OK)
            ZlibFailure("deflate", r, e.Z.s);
        if (e.Z.s.avail_out != 0)
            ZlibFailure("deflate", Z_BUF_ERROR, e.Z.s);
        e.FlushOut();
    }
    // Skipped when the last flush emptied the buffer, so no empty piece goes out.
    if (e.Z.s.avail_out != uInt(e.Limit))
        e.FlushOut();
    e.Finished = true;
    // Cleared before deflateEnd, so the destructor does not end the stream a second time if the
    // call below raises.
    e.Z.live = false;
    const int rc = deflateEnd(&e.Z.s);
    if (rc != Z_OK)
        ZlibFailure("deflateEnd", rc, e.Z.s);
}

// Encodes afresh on each save with the owner's current settings. Every piece from the encoder
// becomes one chunk, so the image data may span several.
void TChunkIDAT::SaveToStream(TPNGSink& sink)
{
    TChunkIHDR* header = FOwner->Header();
    if (header == nullptr)
        throw EPNGError("The image has no header.");
    TPNGRowEncoder encoder(header->Width(), FOwner->FilterSet, FOwner->DeflateLevel, FOwner->IdatLimit,
                           [&](const uint8_t* data, size_t size) { WriteChunk(sink, data, uint32_t(size)); });
    for (int32_t y = 0; y < header->Height(); ++y)
        encoder.Row(header->Row(y));
    encoder.Finish();
}

// ---- lists -------------------------------------------------------------------

TChunk* TPNGPointerList::Item(int index) const
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return FItems[size_t(index)];
}

// Pointers obtained earlier from Item or Header are invalid afterwards.
void TPNGList::Clear()
{
    for (TChunk* c : FItems)
        delete c;
    FItems.clear();
}

// ---- TPNGObject ----------------------------------------------------------------

TPNGObject::TPNGObject() : FChunks(this)
{
    // Looks up the header when asked instead of keeping a surface, because Assign replaces the
    // chunk and a resize can move the store.
    FCanvas.AttachProvider([this] {
        TChunkIHDR* h = Header();
        return h ? h->Surface() : TSurface{};
    });
}

TPNGObject::~TPNGObject()
{
    // Detached first, because the provider reads FChunks, and that member would be destroyed
    // before FCanvas.
    FCanvas.Detach();
    FChunks.Clear();
}

TChunkIHDR* TPNGObject::Header() const
{
    if (FChunks.Count() == 0)
        return nullptr;
    return dynamic_cast<TChunkIHDR*>(FChunks.Item(0));
}

int32_t TPNGObject::Width() const
{
    const TChunkIHDR* h = Header();
    return h ? h->Width() : 0;
}

int32_t TPNGObject::Height() const
{
    const TChunkIHDR* h = Header();
    return h ? h->Height() : 0;
}

void TPNGObject::Assign(TPersistent* source)
{
    if (auto* bmp = dynamic_cast<TBitmap*>(source)) {
        const int32_t w = bmp->Width(), h = bmp->Height();
        if (w < 1 || h < 1)
            throw EPNGInvalidNewSize();
        TChunkIHDR::CheckSize(w, h);
        // Build the new header first, so a failed allocation leaves the
        // image as it was.
        auto header = std::make_unique<TChunkIHDR>(this);
        header->InterlaceMethod = InterlaceMethod;
        header->PrepareImageData(w, h);
        for (int32_t y = 0; y < h; ++y) {
            const uint32_t* s = bmp->ScanLine(y);
            uint32_t* d = header->Row(y);
            // Clears the unused fourth byte of each word.
            for (int32_t x = 0; x < w; ++x)
                d[x] = s[x] & 0x00FFFFFFu;
        }
        FChunks.Clear();
        FChunks.Add(std::move(header));
        FChunks.Add<TChunkIDAT>();
        FChunks.Add<TChunkIEND>();
        return;
    }
    if (auto* png = dynamic_cast<TPNGObject*>(source)) {
        // Without this, Clear would delete the chunks about to be copied.
        if (png == this)
            return;
        FilterSet = png->FilterSet;
        DeflateLevel = png->DeflateLevel;
        IdatLimit = png->IdatLimit;
        InterlaceMethod = png->InterlaceMethod;
        FChunks.Clear();
        for (int i = 0; i < png->FChunks.Count(); ++i) {
            TChunk* c = png->FChunks.Item(i);
            TChunk* n = nullptr;
            if (dynamic_cast<TChunkIHDR*>(c))
                n = FChunks.Add<TChunkIHDR>();
            else if (dynamic_cast<TChunkIDAT*>(c))
                n = FChunks.Add<TChunkIDAT>();
            else
                n = FChunks.Add<TChunkIEND>();
            n->Assign(*c);
        }
        return;
    }
    TPersistent::Assign(source);
}

// All checks come before the header is touched. A missing header raises the same exception as a
// size below 1.
void TPNGObject::Resize(int32_t w, int32_t h, bool spare)
{
    if (w < 1 || h < 1)
        throw EPNGInvalidNewSize();
    TChunkIHDR* header = Header();
    if (header == nullptr)
        throw EPNGInvalidNewSize();
    TChunkIHDR::CheckSize(w, h);
    header->Resize(w, h, spare);
}

void TPNGObject::SetWidth(int32_t w)
{
    // Without a header Height() is 0, so this raises EPNGInvalidNewSize.
    Resize(w, Height(), false);
}
void TPNGObject::SetHeight(int32_t h)
{
    Resize(Width(), h, false);
}

// Passes through w x the old height, which is checked and may be allocated too; GrowTo goes to the
// final size in one step.
void TPNGObject::SetSize(int32_t w, int32_t h)
{
    SetWidth(w);
    SetHeight(h);
}

void TPNGObject::GrowTo(int32_t w, int32_t h)
{
    Resize(w, h, true);
}

void TPNGObject::Reserve(int32_t w, int32_t h)
{
    TChunkIHDR* header = Header();
    if (header == nullptr || w < 1 || h < 1)
        throw EPNGInvalidNewSize();
    header->Reserve(w, h);
}

void WritePngSignature(TPNGSink& sink)
{
    sink.Write(kSignature, sizeof kSignature);
}

// List order is file order, so header, image data and end must have been added that way.
void TPNGObject::SaveToStream(TPNGSink& sink)
{
    sink.Write(kSignature, sizeof kSignature);
    for (int i = 0; i < FChunks.Count(); ++i)
        FChunks.Item(i)->SaveToStream(sink);
}

namespace {

class TOStreamSink : public TPNGSink {
public:
    explicit TOStreamSink(std::ostream& s) : FStream(s) {}
    void Write(const uint8_t* data, size_t size) override
    {
        FStream.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        // Tested after each write, so a failing stream stops the save at the first failed piece.
        if (!FStream)
            throw EInOutError("Stream write error");
    }

private:
    std::ostream& FStream;
};

// Hands the bytes to the atomic file writer.
class TFileSink : public TPNGSink {
public:
    explicit TFileSink(vl::TAtomicFile& file) : FFile(file) {}
    void Write(const uint8_t* data, size_t size) override { FFile.Write(data, size); }

private:
    vl::TAtomicFile& FFile;
};

} // namespace

void TPNGObject::SaveToStream(std::ostream& stream)
{
    TOStreamSink sink(stream);
    SaveToStream(sink);
}

void TPNGObject::SaveToFile(const std::string& fileName)
{
    WritePngFile(fileName, [this](TPNGSink& sink) { SaveToStream(sink); });
}

void WritePngFile(const std::string& fileName, const std::function<void(TPNGSink&)>& write)
{
    vl::TAtomicFile file(fileName);
    TFileSink sink(file);
    write(sink);
    // Reached only when `write` returned normally; an exception from it leaves the file
    // uncommitted.
    file.Commit();
}
