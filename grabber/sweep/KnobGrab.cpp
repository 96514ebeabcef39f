#include "KnobGrab.h"

#include <cstring>

#include "StripLayout.h"
#include "Sweep.h"

namespace vl {

TRect LocateKnob(TSweepStep& step, int32_t index, const std::vector<float>& extraValues)
{
    step.BeginSweep(TSweepPhase::spLocate, index);

    TBitmap reference;
    TBitmap difference;
    TBitmap accumulator;

    const TRect bounds = step.EditorBounds();
    reference.SetSize(bounds.Width(), bounds.Height());

    // The accumulator starts black over its whole area; it is as large as
    // the editor, which need not be the window's client area. An editor
    // without pixels is still swept (the parameter ends where every sweep
    // leaves it) but has nothing to draw on.
    const bool hasPixels = reference.Width() > 0 && reference.Height() > 0;
    accumulator.Assign(&reference);
    if (hasPixels) {
        accumulator.Canvas()->Brush().Color = clBlack;
        accumulator.Canvas()->FillRect(Rect(0, 0, accumulator.Width(), accumulator.Height()));
    }
    accumulator.Canvas()->SetCopyMode(cmSrcPaint);

    step.Step(index, 0, 0.0f, &reference);
    step.Pump();

    difference.Assign(&reference);
    difference.Canvas()->SetCopyMode(cmSrcInvert);

    std::vector<float> values = SweepValues();
    values.insert(values.end(), extraValues.begin(), extraValues.end());
    int32_t n = 1;
    for (const float v : values) {
        step.Step(index, n++, v, &difference);
        if (!hasPixels || difference.Width() <= 0 || difference.Height() <= 0)
            continue;
        difference.Canvas()->Draw(0, 0, &reference);   // picture XOR reference
        accumulator.Canvas()->Draw(0, 0, &difference); // accumulator OR that
    }

    accumulator.SetPixelFormat(TPixelFormat::pf32bit);

    // An editor without pixels has no knob: (width, height, 1, 1) would be
    // a 1 x 1 region there and give a strip of nothing.
    if (accumulator.Width() <= 0 || accumulator.Height() <= 0)
        return Rect(0, 0, 0, 0);

    TRect r{accumulator.Width(), accumulator.Height(), 0, 0};
    for (int32_t y = 0; y < accumulator.Height(); ++y) {
        const uint32_t* row = accumulator.ScanLine(y);
        for (int32_t x = 0; x < accumulator.Width(); ++x) {
            if (row[x] == 0)
                continue;
            if (x < r.Left)
                r.Left = x;
            if (x > r.Right)
                r.Right = x;
            if (y < r.Top)
                r.Top = y;
            if (y > r.Bottom)
                r.Bottom = y;
        }
    }
    r.Right += 1;
    r.Bottom += 1;
    return r;
}

int32_t GrabKnobStrip(TSweepStep& step, int32_t index, const TRect& knob, const std::string& fileName)
{
    // The batch's cut with its defaults (layout by shape, every distinct
    // frame) is this grab.
    return GrabStrip(step, index, knob, TStripOptions{}, fileName).Frames;
}

bool FramesDiffer(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return true;
    const size_t rowBytes = sizeof(uint32_t) * static_cast<size_t>(a.Width());
    for (int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0)
            return true;
    return false;
}

bool OneColour(const TBitmap& picture, uint32_t* first)
{
    if (picture.Width() <= 0 || picture.Height() <= 0)
        return true;
    const uint32_t colour = picture.ScanLine(0)[0];
    if (first != nullptr)
        *first = colour;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint32_t* row = picture.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x)
            if (row[x] != colour)
                return false;
    }
    return true;
}

} // namespace vl
