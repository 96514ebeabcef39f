// A film strip written as frames come, without holding it raw: frames of
// one size, one under another or side by side, saved as the same PNG file
// (the same bytes) as a TPNGObject holding the whole strip with the same
// settings would save.
//
// One under another, the strip's rows are its frames' rows in order, so
// each frame is filtered and deflated as it is added and only the
// compressed image data is kept. Side by side, every row of the strip
// holds a row of every frame, so each frame is kept deflated (fast, on its
// own) and the rows are assembled, filtered and deflated when saving.
//
// Order (one thread, nothing is locked): set the settings, Add() the
// frames, then SaveToFile() or SaveToStream() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "PngImage.h"

class TPNGStrip {
public:
    // Frames of frameWidth x frameHeight (both at least 1).
    TPNGStrip(int32_t frameWidth, int32_t frameHeight, bool vertical);
    ~TPNGStrip();
    TPNGStrip(const TPNGStrip&) = delete;
    TPNGStrip& operator=(const TPNGStrip&) = delete;

    // As TPNGObject's; fixed once the first frame is added.
    TFilters FilterSet = FilterBit(pfSub);
    uint8_t DeflateLevel = 7;
    int32_t IdatLimit = 65535;

    // Adds `frame` (the frame size, 32 bits per pixel; the fourth byte is
    // dropped) after the frames before it. Raises EPNGSizeTooLarge when the
    // strip would become too large to store, EPNGInvalidNewSize for a frame
    // of another size.
    void Add(const TBitmap& frame);
    int32_t Frames() const;
    int32_t Width() const;
    int32_t Height() const;
    // Bytes held for the frames so far (compressed).
    size_t HeldBytes() const;

    void SaveToStream(TPNGSink& sink);
    // Temporary name beside `fileName`, renamed when complete (WritePngFile).
    void SaveToFile(const std::string& fileName);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
