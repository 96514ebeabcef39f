/*
 * Keeps the pictures of one parameter sweep in memory so that further searches and the strip cut
 * can run without sweeping the plug-in again. The first picture is held whole; a later one that
 * differs from its predecessor is stored as a deflated box of words XOR the first, and a repeat
 * only points at the entry that has its pixels. A recording step fills the record while the live
 * sweep runs, and a replay step hands the same pictures back by step number. Entries are found by
 * position, so pictures must be added in step order, starting at 0.
 */
#include "SingleSweep.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "Exceptions.h"
#include "Sweep.h"

namespace vl {

namespace {

// Compares whole 32-bit words, so a difference in the fourth byte alone also makes two pictures
// different.
bool SamePicture(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), sizeof(uint32_t) * static_cast<size_t>(a.Width())) != 0)
            return false;
    return true;
}

void CopyPicture(const TBitmap& from, TBitmap& to)
{
    to.SetSize(from.Width(), from.Height());
    for (int32_t y = 0; y < from.Height(); ++y)
        std::memcpy(to.ScanLine(y), from.ScanLine(y), sizeof(uint32_t) * static_cast<size_t>(from.Width()));
}

// A picture's differences are deflated as four byte planes (all blue
// bytes, then green, red, the fourth): the words XOR the first picture
// are mostly zero, and a plane of like bytes deflates about four times
// smaller than the interleaved words, at a fast level. A graph changing
// everywhere would otherwise hold 1001 raw pictures.
std::vector<uint8_t> Deflate(const uint32_t* words, size_t count, std::vector<uint8_t>& planes)
{
    planes.resize(count * 4);
    // Word i is spread over four planes: 0x00112233 puts 0x33 at i, 0x22 at count + i, 0x11 at 2 *
    // count + i and 0 at 3 * count + i. Inflate must gather them in the same order.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t w = words[i];
        planes[i] = uint8_t(w);
        planes[count + i] = uint8_t(w >> 8);
        planes[2 * count + i] = uint8_t(w >> 16);
        planes[3 * count + i] = uint8_t(w >> 24);
    }
    // The worst-case size goes in as the room available and comes back from compress2 as the bytes
    // used, which is what the vector is then cut to.
    uLongf bound = compressBound(uLong(planes.size()));
    std::vector<uint8_t> out(bound);
    const int rc = compress2(out.data(), &bound, planes.data(), uLong(planes.size()), 3);
    if (rc != Z_OK)
        throw Exception("Cannot compress a sweep picture (zlib " + std::to_string(rc) + ")");
    out.resize(bound);
    out.shrink_to_fit();
    return out;
}

void Inflate(const std::vector<uint8_t>& packed, uint32_t* words, size_t count, std::vector<uint8_t>& planes)
{
    planes.resize(count * 4);
    uLongf got = uLongf(planes.size());
    const int rc = uncompress(planes.data(), &got, packed.data(), uLong(packed.size()));
    // A stream that unpacks cleanly but to fewer bytes is refused too, since the loop below reads
    // all four planes in full.
    if (rc != Z_OK || got != planes.size())
        throw EListError("Sweep record is damaged (zlib " + std::to_string(rc) + ")");
    for (size_t i = 0; i < count; ++i)
        words[i] = uint32_t(planes[i]) | uint32_t(planes[count + i]) << 8 | uint32_t(planes[2 * count + i]) << 16 |
                   uint32_t(planes[3 * count + i]) << 24;
}

} // namespace

// Leaves FBounds alone: a recording sweep sets the bounds before its step 0, and that step clears
// the record through Add.
void TSweepRecord::Clear()
{
    FReference.SetSize(0, 0);
    FLast.SetSize(0, 0);
    FEntries.clear();
    FWords.clear();
    FStoredPixels = 0;
    FHeldBytes = 0;
}

// Fills the shared scratch FWords, row by row at the width of the entry's box, and the words last
// only until the next use of it. Because const methods write this scratch, two of them must not
// run on one record at the same time. An entry equal to the first picture has an empty box and
// nothing to inflate.
void TSweepRecord::Unpack(const TEntry& e) const
{
    FWords.resize(static_cast<size_t>(e.Box.Width()) * static_cast<size_t>(e.Box.Height()));
    if (!FWords.empty())
        Inflate(e.Packed, FWords.data(), FWords.size(), FPlanes);
}

void TSweepRecord::Add(int32_t step, const TBitmap& picture)
{
    // Step 0 starts the record afresh, whatever it held. On an empty record any other step number
    // is taken as the start as well, and its picture becomes the reference.
    if (step == 0 || FEntries.empty()) {
        Clear();
        CopyPicture(picture, FReference);
        CopyPicture(picture, FLast);
        TEntry e;
        e.Source = 0;
        e.Width = picture.Width();
        e.Height = picture.Height();
        FEntries.push_back(e);
        return;
    }
    const int32_t self = static_cast<int32_t>(FEntries.size());
    // Only the picture just before is compared, so in A B A the second A gets an entry of its own.
    if (SamePicture(picture, FLast)) {
        // The picture before's pixels, not a copy of them.
        TEntry same;
        // Copies the source, not the position, of the entry before. In A B B B the sources are 0 1
        // 1 1, so Rebuild needs a single hop however long the run is.
        same.Source = FEntries.back().Source;
        FEntries.push_back(same);
        return;
    }
    TEntry e;
    e.Source = self;
    e.Width = picture.Width();
    e.Height = picture.Height();
    // XOR needs matching pixels on both sides, so a picture of another size than the first is
    // stored as plain words over its full area.
    e.Whole = picture.Width() != FReference.Width() || picture.Height() != FReference.Height();
    size_t differing = 0;
    if (e.Whole) {
        e.Box = TRect{0, 0, e.Width, e.Height};
        differing = static_cast<size_t>(e.Width) * static_cast<size_t>(e.Height);
    } else {
        // The box of the rows and columns that differ.
        TRect box{e.Width, e.Height, 0, 0};
        for (int32_t y = 0; y < e.Height; ++y) {
            const uint32_t* row = picture.ScanLine(y);
            const uint32_t* ref = FReference.ScanLine(y);
            if (std::memcmp(row, ref, sizeof(uint32_t) * static_cast<size_t>(e.Width)) == 0)
                continue;
            // The memcmp above found a difference in this row, which is what stops both scans
            // inside it. With columns 3 and 6 differing, x0 ends at 3 and x1 at 7, the right edge
            // being exclusive.
            int32_t x0 = 0, x1 = e.Width;
            while (row[x0] == ref[x0])
                ++x0;
            while (row[x1 - 1] == ref[x1 - 1])
                --x1;
            box = TRect{std::min(box.Left, x0), std::min(box.Top, y), std::max(box.Right, x1), y + 1};
        }
        // No row differs when the sweep has come back to the first picture. The entry then keeps
        // its default box and no packed data, and Rebuild returns the reference itself.
        if (box.Right > box.Left)
            e.Box = box;
    }
    const int32_t bw = e.Box.Width(), bh = e.Box.Height();
    FWords.resize(static_cast<size_t>(bw) * static_cast<size_t>(bh));
    for (int32_t y = 0; y < bh; ++y) {
        const uint32_t* row = picture.ScanLine(e.Box.Top + y) + e.Box.Left;
        uint32_t* out = FWords.data() + static_cast<size_t>(y) * static_cast<size_t>(bw);
        if (e.Whole) {
            std::memcpy(out, row, sizeof(uint32_t) * static_cast<size_t>(bw));
            continue;
        }
        const uint32_t* ref = FReference.ScanLine(e.Box.Top + y) + e.Box.Left;
        for (int32_t x = 0; x < bw; ++x) {
            // The box can also cover pixels that did not change; they become 0 and are not
            // counted, so two changed pixels at opposite corners of a 10 x 10 box add 2, not 100.
            out[x] = row[x] ^ ref[x];
            differing += out[x] != 0;
        }
    }
    if (!FWords.empty())
        e.Packed = Deflate(FWords.data(), FWords.size(), FPlanes);
    // The packed size has to be read before the entry is moved into the list.
    FStoredPixels += differing;
    FHeldBytes += e.Packed.size();
    FEntries.push_back(std::move(e));
    CopyPicture(picture, FLast);
}

void TSweepRecord::Rebuild(int32_t step, TBitmap& picture) const
{
    if (step < 0 || step >= Steps())
        throw EListError("Sweep record has no step " + std::to_string(step));
    // The step's own entry may be a mere repeat without a size or pixels, so size, box and data
    // are all taken from its source.
    const TEntry& e = FEntries[static_cast<size_t>(FEntries[static_cast<size_t>(step)].Source)];
    picture.SetSize(e.Width, e.Height);
    // XOR undoes itself: the reference is laid down first and the stored words turn it back into
    // the picture. A whole picture overwrites each pixel and needs no base.
    if (!e.Whole)
        for (int32_t y = 0; y < e.Height; ++y)
            std::memcpy(picture.ScanLine(y), FReference.ScanLine(y), sizeof(uint32_t) * static_cast<size_t>(e.Width));
    Unpack(e);
    const int32_t bw = e.Box.Width();
    for (int32_t y = 0; y < e.Box.Height(); ++y) {
        uint32_t* row = picture.ScanLine(e.Box.Top + y) + e.Box.Left;
        const uint32_t* in = FWords.data() + static_cast<size_t>(y) * static_cast<size_t>(bw);
        if (e.Whole)
            std::memcpy(row, in, sizeof(uint32_t) * static_cast<size_t>(bw));
        else
            for (int32_t x = 0; x < bw; ++x)
                row[x] ^= in[x];
    }
}

// Sets the pixels that differ from the first picture at some step to 1 and writes no other value,
// so several records can be marked into one map.
void TSweepRecord::MarkChanges(TBitmap& map) const
{
    map.SetSize(std::max(map.Width(), FReference.Width()), std::max(map.Height(), FReference.Height()));
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry& e = FEntries[i];
        // A repeat has the pixels of an entry already handled and would add nothing.
        if (e.Source != static_cast<int32_t>(i))
            continue;
        if (e.Whole) {
            // A picture of another size: every pixel either has counts.
            map.SetSize(std::max(map.Width(), e.Width), std::max(map.Height(), e.Height));
            for (int32_t y = 0; y < std::max(e.Height, FReference.Height()); ++y)
                std::fill_n(map.ScanLine(y), std::max(e.Width, FReference.Width()), 1u);
            continue;
        }
        Unpack(e);
        const int32_t bw = e.Box.Width();
        for (int32_t y = 0; y < e.Box.Height(); ++y) {
            uint32_t* row = map.ScanLine(e.Box.Top + y) + e.Box.Left;
            const uint32_t* in = FWords.data() + static_cast<size_t>(y) * static_cast<size_t>(bw);
            for (int32_t x = 0; x < bw; ++x)
                if (in[x] != 0)
                    row[x] = 1u;
        }
    }
}

// Builds the changed record aside, because Rebuild still needs the old reference and entries for
// the steps to come. If `change` throws, this record keeps its contents. Pictures that become
// equal to their predecessor through the change turn into repeats, so there may be fewer change
// steps afterwards.
void TSweepRecord::Rewrite(const std::function<void(TBitmap&)>& change)
{
    TSweepRecord out;
    out.FBounds = FBounds;
    TBitmap picture;
    for (int32_t step = 0; step < Steps(); ++step) {
        Rebuild(step, picture);
        change(picture);
        out.Add(step, picture);
    }
    FReference.Assign(&out.FReference);
    FLast.Assign(&out.FLast);
    FEntries.swap(out.FEntries);
    FStoredPixels = out.FStoredPixels;
    FHeldBytes = out.FHeldBytes;
}

// A step whose entry is its own source differs from the step before it; step 0 has none before it
// and is left out. Sources 0 1 1 3 give 1 and 3.
std::vector<int32_t> TSweepRecord::ChangeSteps() const
{
    std::vector<int32_t> steps;
    for (size_t i = 1; i < FEntries.size(); ++i)
        if (FEntries[i].Source == static_cast<int32_t>(i))
            steps.push_back(static_cast<int32_t>(i));
    return steps;
}

// Copies the record with changes outside `area` dropped, working on the stored words without
// rebuilding pictures. Pixels outside `area` then show the first picture. Returns false with `out`
// emptied when a picture has another size than the first, as its words are no differences. `out`
// must be a different record, since it is cleared before this one is read.
bool TSweepRecord::Restrict(const TRect& area, TSweepRecord& out) const
{
    out.Clear();
    out.FBounds = FBounds;
    if (FEntries.empty())
        return true;
    CopyPicture(FReference, out.FReference);
    CopyPicture(FReference, out.FLast);
    const TRect a{std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, FReference.Width()),
                  std::min(area.Bottom, FReference.Height())};
    // The words of the last picture kept, to find the same picture again
    // (one that changed only outside `area`).
    int32_t lastSource = 0;
    TRect lastBox;
    std::vector<uint32_t> lastWords;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry& e = FEntries[i];
        TEntry r;
        r.Source = e.Source;
        r.Width = e.Width;
        r.Height = e.Height;
        if (i == 0) {
            out.FEntries.push_back(r);
            continue;
        }
        if (e.Source != static_cast<int32_t>(i)) {
            // The source is an earlier entry and so already translated. If step 1 changed only
            // outside `area` and now points at 0, a step 2 that repeated it points at 0 too.
            r.Source = out.FEntries[static_cast<size_t>(e.Source)].Source;
            out.FEntries.push_back(r);
            continue;
        }
        if (e.Whole) {
            out.Clear();
            return false;
        }
        TRect box{std::max(e.Box.Left, a.Left), std::max(e.Box.Top, a.Top), std::min(e.Box.Right, a.Right),
                  std::min(e.Box.Bottom, a.Bottom)};
        out.FWords.clear();
        size_t differing = 0;
        if (box.Right > box.Left && box.Bottom > box.Top) {
            Unpack(e);
            const int32_t bw = box.Width(), ew = e.Box.Width();
            out.FWords.resize(static_cast<size_t>(bw) * static_cast<size_t>(box.Height()));
            for (int32_t y = 0; y < box.Height(); ++y) {
                // The source rows are as wide as the entry's box, not the clipped one. For a box
                // 20 wide from column 10, clipped to start at column 14, each row begins 4 words
                // in.
                const uint32_t* in = FWords.data() + static_cast<size_t>(box.Top - e.Box.Top + y) * size_t(ew) +
                                     static_cast<size_t>(box.Left - e.Box.Left);
                uint32_t* to = out.FWords.data() + static_cast<size_t>(y) * static_cast<size_t>(bw);
                for (int32_t x = 0; x < bw; ++x) {
                    to[x] = in[x];
                    differing += in[x] != 0;
                }
            }
        }
        // Without a difference left inside `area` the box is made empty, so that this picture
        // compares equal to the reference, which is how lastBox and lastWords start out.
        if (differing == 0) {
            box = TRect{};
            out.FWords.clear();
        }
        if (box == lastBox && out.FWords == lastWords) {
            r.Source = lastSource;
            out.FEntries.push_back(r);
            continue;
        }
        r.Source = static_cast<int32_t>(i);
        if (differing > 0) {
            r.Box = box;
            r.Packed = Deflate(out.FWords.data(), out.FWords.size(), out.FPlanes);
            out.FStoredPixels += differing;
            out.FHeldBytes += r.Packed.size();
        }
        lastSource = r.Source;
        lastBox = box;
        lastWords = out.FWords;
        out.FEntries.push_back(std::move(r));
    }
    return true;
}

TRect TRecordingStep::EditorBounds()
{
    const TRect r = FLive.EditorBounds();
    // LocateKnob asks for the bounds before its first step, which is when the record gets them.
    FRecord.SetBounds(r);
    return r;
}

void TRecordingStep::Step(int32_t index, int32_t step, float value, TBitmap* capture)
{
    // The picture must be recorded before returning: LocateKnob draws the reference over the same
    // bitmap right after the step.
    FLive.Step(index, step, value, capture);
    if (capture != nullptr)
        FRecord.Add(step, *capture);
}

// Ignores index and value: nothing is written to the parameter, and the step number alone picks
// the picture.
void TReplayStep::Step(int32_t, int32_t step, float, TBitmap* capture)
{
    if (capture != nullptr)
        FRecord.Rebuild(step, *capture);
}

void TReplayStep::Pump()
{
    // Passes on one call in FPumpEvery, so a replay still runs the message loop now and then
    // without paying for a pass at each picture.
    if (++FPumps % FPumpEvery == 0)
        FLive.Pump();
}

// Either `check` fills the record and the search runs on a replay of it, or the search itself
// sweeps live and records on the way. If Recheck then returns true, the first result is dropped
// and the region is searched again in the record as it now stands.
TRect LocateRecorded(TSweepStep& step, int32_t index, TSweepRecord& record, TSweepCheck* check,
                     const std::vector<float>& extraValues)
{
    TRect live;
    if (check != nullptr && check->Record(index, record)) {
        // Values after the sweep's are written live, and recorded after it.
        TRecordingStep recording(step, record);
        TBitmap picture;
        // Numbered as LocateKnob counts them, from kSweepSteps + 1 on. Add appends by position, so
        // the record must already hold steps 0 to kSweepSteps for the replay to find these
        // pictures.
        for (size_t k = 0; k < extraValues.size(); ++k)
            recording.Step(index, kSweepSteps + 1 + static_cast<int32_t>(k), extraValues[k], &picture);
        TReplayStep replay(record, step);
        live = LocateKnob(replay, index, extraValues);
    } else {
        TRecordingStep recording(step, record);
        live = LocateKnob(recording, index, extraValues);
    }
    if (check == nullptr || !check->Recheck(index, record))
        return live;
    TReplayStep replay(record, step);
    return LocateKnob(replay, index, extraValues);
}

TSingleSweepResult GrabSingleSweep(TSweepStep& step, int32_t index, const std::string& fileName, TSweepCheck* check)
{
    TSingleSweepResult result;
    TSweepRecord record;
    result.Region = LocateRecorded(step, index, record, check);
    result.StoredPixels = record.StoredPixels();
    // A parameter that changed nothing gives a region with no width or height; it ends here,
    // before a strip is cut.
    if (result.Region.Width() <= 0 || result.Region.Height() <= 0)
        return result;
    TReplayStep replay(record, step);
    // The strip's sweep is served from the record, so the plug-in is swept once for both the
    // search and the cut.
    result.Frames = GrabKnobStrip(replay, index, result.Region, fileName);
    return result;
}

} // namespace vl
