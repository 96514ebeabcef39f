#include "SingleSweep.h"

#include <algorithm>
#include <cstring>

namespace vl {

namespace {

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

} // namespace

void TSweepRecord::Clear()
{
    FReference.SetSize(0, 0);
    FLast.SetSize(0, 0);
    FEntries.clear();
    FRuns.clear();
    FPixels.clear();
}

void TSweepRecord::Add(int32_t step, const TBitmap& picture)
{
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
    if (SamePicture(picture, FLast)) {
        FEntries.push_back(FEntries.back());
        return;
    }
    TEntry e;
    e.Source = self;
    e.Width = picture.Width();
    e.Height = picture.Height();
    e.FirstRun = FRuns.size();
    e.Whole = picture.Width() != FReference.Width() || picture.Height() != FReference.Height();
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint32_t* row = picture.ScanLine(y);
        if (e.Whole) {
            FRuns.push_back(TRun{y, 0, picture.Width(), FPixels.size()});
            FPixels.insert(FPixels.end(), row, row + picture.Width());
            continue;
        }
        const uint32_t* ref = FReference.ScanLine(y);
        for (int32_t x = 0; x < picture.Width();) {
            if (row[x] == ref[x]) {
                ++x;
                continue;
            }
            const int32_t x0 = x;
            while (x < picture.Width() && row[x] != ref[x])
                ++x;
            FRuns.push_back(TRun{y, x0, x - x0, FPixels.size()});
            FPixels.insert(FPixels.end(), row + x0, row + x);
        }
    }
    e.RunCount = FRuns.size() - e.FirstRun;
    FEntries.push_back(e);
    CopyPicture(picture, FLast);
}

void TSweepRecord::Rebuild(int32_t step, TBitmap& picture) const
{
    if (step < 0 || step >= Steps())
        throw EListError("Sweep record has no step " + std::to_string(step));
    const TEntry& e = FEntries[static_cast<size_t>(FEntries[static_cast<size_t>(step)].Source)];
    picture.SetSize(e.Width, e.Height);
    if (!e.Whole)
        for (int32_t y = 0; y < e.Height; ++y)
            std::memcpy(picture.ScanLine(y), FReference.ScanLine(y), sizeof(uint32_t) * static_cast<size_t>(e.Width));
    for (size_t i = e.FirstRun; i < e.FirstRun + e.RunCount; ++i) {
        const TRun& r = FRuns[i];
        std::memcpy(picture.ScanLine(r.Y) + r.X, FPixels.data() + r.Offset,
                    sizeof(uint32_t) * static_cast<size_t>(r.Length));
    }
}

void TSweepRecord::MarkChanges(TBitmap& map) const
{
    map.SetSize(std::max(map.Width(), FReference.Width()), std::max(map.Height(), FReference.Height()));
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry& e = FEntries[i];
        if (e.Source != static_cast<int32_t>(i))
            continue;
        if (e.Whole) {
            // A picture of another size: every pixel either has counts.
            map.SetSize(std::max(map.Width(), e.Width), std::max(map.Height(), e.Height));
            for (int32_t y = 0; y < std::max(e.Height, FReference.Height()); ++y)
                std::fill_n(map.ScanLine(y), std::max(e.Width, FReference.Width()), 1u);
            continue;
        }
        for (size_t k = e.FirstRun; k < e.FirstRun + e.RunCount; ++k)
            std::fill_n(map.ScanLine(FRuns[k].Y) + FRuns[k].X, FRuns[k].Length, 1u);
    }
}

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
    FRuns.swap(out.FRuns);
    FPixels.swap(out.FPixels);
}

TRect TRecordingStep::EditorBounds()
{
    const TRect r = FLive.EditorBounds();
    FRecord.SetBounds(r);
    return r;
}

void TRecordingStep::Step(int32_t index, int32_t step, float value, TBitmap* capture)
{
    FLive.Step(index, step, value, capture);
    if (capture != nullptr)
        FRecord.Add(step, *capture);
}

void TReplayStep::Step(int32_t, int32_t step, float, TBitmap* capture)
{
    if (capture != nullptr)
        FRecord.Rebuild(step, *capture);
}

void TReplayStep::Pump()
{
    if (++FPumps % FPumpEvery == 0)
        FLive.Pump();
}

TRect LocateRecorded(TSweepStep& step, int32_t index, TSweepRecord& record, TSweepCheck* check,
                     const std::vector<float>& extraValues)
{
    TRecordingStep recording(step, record);
    const TRect live = LocateKnob(recording, index, extraValues);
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
    if (result.Region.Width() <= 0 || result.Region.Height() <= 0)
        return result;
    TReplayStep replay(record, step);
    result.Frames = GrabKnobStrip(replay, index, result.Region, fileName);
    return result;
}

} // namespace vl
