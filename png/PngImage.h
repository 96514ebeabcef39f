// The PNG image that collects a film strip and writes it as a PNG file:
// truecolour, 8 bits per sample, not interlaced, zlib-compressed.
//
// Order of use (user-interface thread only, nothing is locked):
//   TPNGObject png;                 // empty: no chunks, Width/Height 0
//   png.Assign(&bitmap32);          // header + image data + end chunk
//   png.SetSize(w, h) / GrowTo(w, h);  // content stays top-left, new area black
//   png.ImageCanvas()->CopyRect(...);  // lands in the pixel store at once
//   png.SaveToFile("strip.png");    // or SaveToStream(std::ostream&)
//
// The pixel store holds one 32-bit word per pixel (blue, green, red, unused),
// rows top-down; only blue, green and red reach the file.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Components.h"
#include "Exceptions.h"

// A resize to a width or height below 1.
class EPNGInvalidNewSize : public Exception {
public:
    EPNGInvalidNewSize() : Exception("The new size provided for image resizing is invalid.") {}
};

// A size whose pixel store or rows would overflow 32-bit byte counts.
class EPNGSizeTooLarge : public Exception {
public:
    using Exception::Exception;
};

// A zlib call failed while saving; the message names the call and the error.
class EPNGZlibError : public Exception {
public:
    using Exception::Exception;
};

// Bad writer settings (IdatLimit below 1).
class EPNGError : public Exception {
public:
    using Exception::Exception;
};

// PNG row filter types; a filter set holds bit n for filter type n.
enum TFilter : uint8_t { pfNone = 0, pfSub = 1, pfUp = 2, pfAverage = 3, pfPaeth = 4 };
using TFilters = uint8_t;
constexpr TFilters FilterBit(TFilter f)
{
    return TFilters(1u << f);
}

// The standard CRC-32 of PNG chunks over `data`, continuing from `crc`
// (start with 0xFFFFFFFF and complement the end result; PngCrc does both).
uint32_t PngCrcUpdate(uint32_t crc, const uint8_t* data, size_t size);
uint32_t PngCrc(const uint8_t* data, size_t size);

class TPNGObject;

// Where a save writes its bytes; the writer never holds the whole file.
class TPNGSink {
public:
    virtual ~TPNGSink() = default;
    // Raises on a write error.
    virtual void Write(const uint8_t* data, size_t size) = 0;
};

// Writes one chunk: length, the four-letter type, data and CRC.
void WritePngChunk(TPNGSink& sink, const char type[4], const uint8_t* data, uint32_t size);
// Writes the eight-byte PNG signature.
void WritePngSignature(TPNGSink& sink);
// Calls `write` with a sink on a temporary file beside `fileName` and
// renames it over `fileName` when complete; on any failure the temporary
// file is removed and an existing file stays untouched. A file that cannot
// be written raises EInOutError naming it.
void WritePngFile(const std::string& fileName, const std::function<void(TPNGSink&)>& write);

// The image data of a truecolour PNG, one row of pixel words (blue, green,
// red, unused) at a time: each row filtered as the filter set chooses,
// the whole deflated as one zlib stream (window 15, memory level 8, default
// strategy). `output` gets the stream in pieces of exactly `limit` bytes,
// the last one shorter and never empty: the IDAT chunks of the file. Rows
// in, Finish once; the same rows give the same bytes however they come.
class TPNGRowEncoder {
public:
    using TOutput = std::function<void(const uint8_t* data, size_t size)>;
    // Raises EPNGError for `limit` below 1, EPNGZlibError when zlib fails.
    TPNGRowEncoder(int32_t width, TFilters filters, uint8_t level, int32_t limit, TOutput output);
    ~TPNGRowEncoder();
    TPNGRowEncoder(const TPNGRowEncoder&) = delete;
    TPNGRowEncoder& operator=(const TPNGRowEncoder&) = delete;

    void Row(const uint32_t* pixels);
    void Finish();

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// One chunk. Its four-letter type is its class name without "TChunk".
class TChunk {
public:
    TChunk(TPNGObject* owner, const char type[5]);
    virtual ~TChunk() = default;
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;

    std::string ChunkType() const { return std::string(FName, 4); }
    TPNGObject* Owner() const { return FOwner; }
    // Copies the data bytes of another chunk.
    virtual void Assign(const TChunk& source);
    // Writes length, type, data and CRC.
    virtual void SaveToStream(TPNGSink& sink);

protected:
    // Writes one chunk of this type with the given data.
    void WriteChunk(TPNGSink& sink, const uint8_t* data, uint32_t size) const;

    std::vector<uint8_t> FData;
    uint32_t FDataSize = 0;
    TPNGObject* FOwner;
    char FName[4];
};

// The header: IHDR fields and the pixel store.
class TChunkIHDR : public TChunk {
public:
    explicit TChunkIHDR(TPNGObject* owner);

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    uint8_t BitDepth = 8;
    uint8_t ColorType = 2;
    uint8_t CompressionMethod = 0;
    uint8_t FilterMethod = 0;
    uint8_t InterlaceMethod = 0;

    // Makes a zeroed store of w x h (after CheckSize).
    void PrepareImageData(int32_t w, int32_t h);
    // A new store of w x h with the old content top-left, new area zero.
    // Reuses the store when `capacity` allows, else allocates exactly w x h
    // or, with `spare`, grows the capacity geometrically.
    void Resize(int32_t w, int32_t h, bool spare);
    // Makes room for w x h without changing the picture.
    void Reserve(int32_t w, int32_t h);

    uint32_t* Row(int32_t y) { return FStore.data() + size_t(y) * size_t(FCapWidth); }
    const uint32_t* Row(int32_t y) const { return FStore.data() + size_t(y) * size_t(FCapWidth); }
    ptrdiff_t StrideBytes() const { return ptrdiff_t(FCapWidth) * 4; }
    int32_t CapacityWidth() const { return FCapWidth; }
    int32_t CapacityHeight() const { return FCapHeight; }
    TSurface Surface();

    void Assign(const TChunk& source) override;
    void SaveToStream(TPNGSink& sink) override;

    // Raises EPNGSizeTooLarge when a w x h image cannot be stored or
    // encoded with 32-bit byte counts (w, h >= 1 assumed).
    static void CheckSize(int64_t w, int64_t h);

private:
    void Reallocate(int32_t capW, int32_t capH, int32_t w, int32_t h);

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FCapWidth = 0;
    int32_t FCapHeight = 0;
    std::vector<uint32_t> FStore;
};

// The image data: encodes the header's pixels when written.
class TChunkIDAT : public TChunk {
public:
    explicit TChunkIDAT(TPNGObject* owner) : TChunk(owner, "IDAT") {}
    void SaveToStream(TPNGSink& sink) override;
};

class TChunkIEND : public TChunk {
public:
    explicit TChunkIEND(TPNGObject* owner) : TChunk(owner, "IEND") {}
};

// An ordered list of chunk pointers that does not own them.
class TPNGPointerList {
public:
    int Count() const { return int(FItems.size()); }
    // EListError outside 0..Count-1.
    TChunk* Item(int index) const;

protected:
    std::vector<TChunk*> FItems;
};

// The image's chunks in file order; owns them.
class TPNGList : public TPNGPointerList {
public:
    explicit TPNGList(TPNGObject* owner) : FOwner(owner) {}
    ~TPNGList() { Clear(); }
    TPNGList(const TPNGList&) = delete;
    TPNGList& operator=(const TPNGList&) = delete;

    TPNGObject* Owner() const { return FOwner; }
    // Appends a chunk made for this list's owner; the list takes it.
    template <typename T>
    T* Add(std::unique_ptr<T> chunk)
    {
        FItems.reserve(FItems.size() + 1);
        FItems.push_back(chunk.get());
        return chunk.release();
    }
    template <typename T>
    T* Add()
    {
        return Add(std::make_unique<T>(FOwner));
    }
    // Frees every chunk and empties the list.
    void Clear();

private:
    TPNGObject* FOwner;
};

class TPNGObject : public TPersistent {
public:
    TPNGObject();
    ~TPNGObject() override;
    TPNGObject(const TPNGObject&) = delete;
    TPNGObject& operator=(const TPNGObject&) = delete;

    std::string ClassName() const override { return "TPNGObject"; }

    // From a TBitmap (32 bits per pixel; the fourth byte is dropped): the
    // image becomes header, image data and end with the bitmap's pixels.
    // From another TPNGObject: a copy of it. Others: EConvertError.
    // An empty bitmap raises EPNGInvalidNewSize and leaves the image as it was.
    void Assign(TPersistent* source) override;

    // The header's size; 0 when the image has no header.
    int32_t Width() const;
    int32_t Height() const;
    // Each resizes with the other dimension at its current value, also when
    // nothing changes: below 1 raises EPNGInvalidNewSize, too large
    // EPNGSizeTooLarge; the image is then unchanged. No spare capacity is
    // added (Reserve / GrowTo do that).
    void SetWidth(int32_t w);
    void SetHeight(int32_t h);
    // SetWidth(w), then SetHeight(h).
    void SetSize(int32_t w, int32_t h);

    // For strips grown one frame at a time: checks both dimensions, then
    // resizes once to w x h, content kept top-left and new area black as
    // with SetSize; when the store is too small its capacity doubles in the
    // growing dimension, so n growths copy O(final size) pixels in all.
    // The written file is the same as after SetSize.
    void GrowTo(int32_t w, int32_t h);
    // Makes room for a w x h picture now; later resizes within it allocate
    // nothing. The picture does not change. Needs a header.
    void Reserve(int32_t w, int32_t h);

    // Draws straight into the pixel store; without a header it has no
    // surface and drawing raises EInvalidGraphicOperation.
    TCanvas* ImageCanvas() { return &FCanvas; }

    TFilters FilterSet = FilterBit(pfSub);
    uint8_t DeflateLevel = 7;
    int32_t IdatLimit = 65535;
    uint8_t InterlaceMethod = 0;

    TPNGList& Chunks() { return FChunks; }
    // The header chunk, or nullptr when the first chunk is not one.
    TChunkIHDR* Header() const;

    // Writes signature and chunks. A write error raises (EInOutError for
    // the std::ostream form); a zlib error raises EPNGZlibError.
    void SaveToStream(TPNGSink& sink);
    void SaveToStream(std::ostream& stream);
    // Writes to a temporary file in the same folder and renames it over
    // `fileName` when complete, so a failed save leaves any existing file
    // untouched. A file that cannot be written raises EInOutError naming it.
    void SaveToFile(const std::string& fileName);

private:
    void Resize(int32_t w, int32_t h, bool spare);

    TCanvas FCanvas;
    TPNGList FChunks;
};
