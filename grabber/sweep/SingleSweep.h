// One sweep instead of two: the knob search and the strip grab from the
// same pictures.
//
// The plain grab sweeps each parameter twice, once to find its region and
// once to cut its frames. When a step costs tens of milliseconds (it
// settles) that doubles the grab. Here a recording step passes each picture
// of the live sweep on to the knob search and keeps of it only the pixels
// that differ from the value-0 picture (as runs per row; a picture equal to
// the one before it keeps nothing), so memory grows with the changed area,
// not with 1001 whole pictures; each picture's runs are kept deflated, so
// a graph that changes everywhere costs its compressed size. The strip grab then runs over a replaying
// step that rebuilds each picture exactly. Both run the very same search
// and strip code as the plain grab, so for an editor that shows the same
// picture for the same value the files are byte for byte those of two
// sweeps.
//
// Threads: the user-interface thread only. Order: per parameter, one live
// sweep (recorded), then the replay; no state is kept between parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KnobGrab.h"

namespace vl {

// The pictures of one sweep, as the value-0 picture plus per step the
// pixels that differ from it.
class TSweepRecord {
public:
    // Step 0: the reference picture. Steps 1.. : kept as differences.
    void Add(int32_t step, const TBitmap& picture);
    // Rebuilds the picture of `step` into `picture` (resized as needed).
    void Rebuild(int32_t step, TBitmap& picture) const;

    int32_t Steps() const { return static_cast<int32_t>(FEntries.size()); }
    TRect Bounds() const { return FBounds; }
    void SetBounds(const TRect& r) { FBounds = r; }
    // Pixel words recorded as differences (before compression).
    size_t StoredPixels() const { return FStoredPixels; }
    // Bytes held for the differences (compressed).
    size_t HeldBytes() const { return FHeldBytes; }
    void Clear();
    // Marks in `map` (grown as needed) every pixel in which some step's
    // picture differs from the value-0 picture.
    void MarkChanges(TBitmap& map) const;
    // Rebuilds every step's picture, lets `change` alter it and records the
    // result in its place.
    void Rewrite(const std::function<void(TBitmap&)>& change);
    // Into `out`: this record with every picture showing the value-0
    // picture's pixels outside `area` (a part of the editor swept with
    // others: only its own pixels change), for replaying. False (and `out`
    // cleared) when some picture has another size than the first.
    bool Restrict(const TRect& area, TSweepRecord& out) const;
    // The steps whose picture differs from the one before (ascending).
    std::vector<int32_t> ChangeSteps() const;

private:
    struct TEntry {
        int32_t Source = -1; // entry whose pixels this picture uses (itself or an earlier equal one)
        int32_t Width = 0, Height = 0;
        bool Whole = false; // size differs from the reference: the whole picture is kept
        // The box of the pixels that differ from the reference, and its
        // words XOR the reference's (the picture itself when Whole),
        // deflated: unchanged pixels are zeros, which cost next to nothing.
        TRect Box;
        std::vector<uint8_t> Packed;
    };
    // Unpacks entry `e`'s box words into FWords.
    void Unpack(const TEntry& e) const;

    TBitmap FReference;
    TBitmap FLast;
    std::vector<TEntry> FEntries;
    mutable std::vector<uint32_t> FWords; // one entry's box, packing or unpacking
    mutable std::vector<uint8_t> FPlanes; // the same as byte planes
    size_t FStoredPixels = 0;
    size_t FHeldBytes = 0;
    TRect FBounds;
};

// Passes every call to the live step and records each captured picture.
class TRecordingStep : public TSweepStep {
public:
    TRecordingStep(TSweepStep& live, TSweepRecord& record) : FLive(live), FRecord(record) {}
    TRect EditorBounds() override;
    void BeginSweep(TSweepPhase phase, int32_t index) override { FLive.BeginSweep(phase, index); }
    void Step(int32_t index, int32_t step, float value, TBitmap* capture) override;
    void Pump() override { FLive.Pump(); }

private:
    TSweepStep& FLive;
    TSweepRecord& FRecord;
};

// Plays a record back: no value is written; each step's picture is rebuilt
// from the record. Every `pumpEvery`-th pump goes to the live step, so the
// window stays responsive and a request to end the grab is still seen.
class TReplayStep : public TSweepStep {
public:
    TReplayStep(const TSweepRecord& record, TSweepStep& live, int32_t pumpEvery = 64)
        : FRecord(record), FLive(live), FPumpEvery(pumpEvery > 0 ? pumpEvery : 1)
    {}
    TRect EditorBounds() override { return FRecord.Bounds(); }
    void BeginSweep(TSweepPhase phase, int32_t index) override { FLive.BeginSweep(phase, index); }
    void Step(int32_t index, int32_t step, float value, TBitmap* capture) override;
    void Pump() override;

private:
    const TSweepRecord& FRecord;
    TSweepStep& FLive;
    int32_t FPumpEvery;
    int32_t FPumps = 0;
};

// A look again after a live sweep, before its record is searched: may
// write values, and may alter the record's pictures (say, freeze areas it
// found changing by themselves); true when it altered them.
class TSweepCheck {
public:
    virtual ~TSweepCheck() = default;
    // May record parameter `index`'s sweep in a way of its own instead of
    // the live sweep through the step: then `record` holds every step's
    // picture in sweep order and the result is true.
    virtual bool Record(int32_t index, TSweepRecord& record)
    {
        (void)index;
        (void)record;
        return false;
    }
    virtual bool Recheck(int32_t index, TSweepRecord& record) = 0;
};

// Locates parameter `index`'s control from one live sweep through `step`,
// recorded into `record` (or from the record `check` makes, Record). When
// `check` alters the record afterwards, the search runs again over the
// altered record. `extraValues` as LocateKnob (written live after a record
// that `check` made, and added to it).
TRect LocateRecorded(TSweepStep& step, int32_t index, TSweepRecord& record, TSweepCheck* check = nullptr,
                     const std::vector<float>& extraValues = {});

struct TSingleSweepResult {
    TRect Region;            // as the knob search found it
    int32_t Frames = 0;      // frames written (0: no region, no file)
    size_t StoredPixels = 0; // pixel words the record held
};

// Locates parameter `index`'s control and writes its strip to `fileName`
// from one live sweep (LocateRecorded). Nothing is written when the region
// is empty or the sweep ends by an exception (EGrabAborted included).
TSingleSweepResult GrabSingleSweep(TSweepStep& step, int32_t index, const std::string& fileName,
                                   TSweepCheck* check = nullptr);

} // namespace vl
