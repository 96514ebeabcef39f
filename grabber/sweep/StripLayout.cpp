#include "StripLayout.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "PngImage.h"
#include "PngStrip.h"
#include "Sweep.h"

namespace vl {

bool StripIsVertical(TStripLayout layout, int32_t frameWidth, int32_t frameHeight)
{
    switch (layout) {
    case TStripLayout::slHorizontal:
    case TStripLayout::slGrid: return false;
    case TStripLayout::slVertical: return true;
    default: return frameWidth > frameHeight;
    }
}

std::vector<float> FrameValues(int32_t frames)
{
    std::vector<float> values;
    if (frames < kMinFrames || frames > kMaxFrames)
        return values;
    for (int32_t k = 0; k < frames; ++k)
        values.push_back(static_cast<float>(static_cast<double>(k) / static_cast<double>(frames - 1)));
    return values;
}

float SweepValueAtStep(int32_t step)
{
    if (step <= 0)
        return 0.0f;
    return SweepValues().at(static_cast<size_t>(step - 1));
}

namespace {

// [start, start + length) grown to `wanted` around its centre (the odd
// pixel after it), then moved to lie within [0, limit).
void GrowSpan(int32_t& start, int32_t& end, int32_t wanted, int32_t limit)
{
    const int32_t length = end - start;
    wanted = std::min(wanted, limit);
    if (wanted <= length)
        return;
    start -= (wanted - length) / 2;
    start = std::clamp(start, 0, limit - wanted);
    end = start + wanted;
}

} // namespace

TRect FrameRect(const TRect& region, int32_t editorWidth, int32_t editorHeight, const TStripOptions& options)
{
    const int32_t pad = std::max(0, options.Pad);
    TRect r{std::max(0, region.Left - pad), std::max(0, region.Top - pad), std::min(editorWidth, region.Right + pad),
            std::min(editorHeight, region.Bottom + pad)};
    if (r.Width() <= 0 || r.Height() <= 0)
        return region; // a region outside the editor: cut as it is
    if (options.Square) {
        const int32_t side = std::max(r.Width(), r.Height());
        GrowSpan(r.Left, r.Right, side, editorWidth);
        GrowSpan(r.Top, r.Bottom, side, editorHeight);
    }
    return r;
}

TStripShape StripShape(const TStripOptions& options, int32_t frames, int32_t frameWidth, int32_t frameHeight)
{
    TStripShape s;
    frames = std::max(frames, 1);
    if (options.Layout == TStripLayout::slGrid) {
        s.Columns = std::clamp(options.Columns, 1, frames);
        s.Rows = (frames + s.Columns - 1) / s.Columns;
    } else if (StripIsVertical(options.Layout, frameWidth, frameHeight)) {
        s.Vertical = true;
        s.Rows = frames;
    } else {
        s.Columns = frames;
    }
    s.Width = s.Columns * frameWidth;
    s.Height = s.Rows * frameHeight;
    return s;
}

int32_t FixedFrameCount(const TStripOptions& options, int32_t frameWidth, int32_t frameHeight)
{
    if (options.Frames <= 0)
        return 0;
    int32_t n = options.Frames;
    if (options.MaxSide > 0 && frameWidth > 0 && frameHeight > 0) {
        int64_t fit;
        if (options.Layout == TStripLayout::slGrid)
            fit = int64_t(std::max(1, options.Columns)) * (options.MaxSide / frameHeight);
        else if (StripIsVertical(options.Layout, frameWidth, frameHeight))
            fit = options.MaxSide / frameHeight;
        else
            fit = options.MaxSide / frameWidth;
        n = static_cast<int32_t>(std::clamp<int64_t>(fit, kMinFrames, n));
    }
    return n;
}

std::vector<float> LocateExtraValues(const TStripOptions& options)
{
    if (options.Frames <= 0)
        return {};
    return {1.0f};
}

float LastGrabValue(const TStripOptions& options)
{
    return options.Frames > 0 ? 1.0f : SweepValues().back();
}

TStripResult GrabStrip(TSweepStep& step, int32_t index, const TRect& knob, const TStripOptions& options,
                       const std::string& fileName)
{
    step.BeginSweep(TSweepPhase::spStrip, index);

    TStripResult result;
    // The strip is deflated as its frames come (PngStrip.h): a worker holds
    // compressed frames, not the raw strip. A grid is laid out at the end,
    // when the count is known; its frames are kept until then.
    std::unique_ptr<TPNGStrip> image;
    std::deque<TBitmap> gathered;
    const bool grid = options.Layout == TStripLayout::slGrid;
    int32_t kw = 0, kh = 0;
    {
        TBitmap capture;
        TBitmap previous;
        TBitmap current;
        const TRect bounds = step.EditorBounds();
        capture.SetSize(bounds.Width(), bounds.Height());
        const TRect cut = FrameRect(knob, bounds.Width(), bounds.Height(), options);
        result.Frame = cut;
        kw = cut.Width();
        kh = cut.Height();
        previous.SetSize(kw, kh);
        previous.SetPixelFormat(TPixelFormat::pf32bit);
        current.SetSize(kw, kh);
        current.SetPixelFormat(TPixelFormat::pf32bit);
        const TRect frameRect = Rect(0, 0, kw, kh);
        const bool vertical = StripIsVertical(options.Layout, previous.Width(), previous.Height());
        const int32_t fixed = FixedFrameCount(options, kw, kh);
        const auto keep = [&](TBitmap& frame, float value) {
            if (grid)
                gathered.emplace_back().Assign(&frame);
            else
                image->Add(frame);
            result.Values.push_back(value);
        };

        step.Step(index, 0, 0.0f, &capture);
        step.Pump();
        previous.Canvas()->CopyRect(frameRect, capture.Canvas(), cut);
        if (!grid)
            image = std::make_unique<TPNGStrip>(kw, kh, vertical);
        keep(previous, 0.0f);

        if (fixed > 0) {
            // The frame values themselves, each written and captured as a
            // step of its own; every one is kept.
            const std::vector<float> values = FrameValues(fixed);
            for (int32_t k = 1; k < fixed; ++k) {
                const int32_t at = static_cast<int32_t>((int64_t(k) * kSweepSteps) / (fixed - 1));
                step.Step(index, at, values[size_t(k)], &capture);
                step.Pump();
                current.Canvas()->CopyRect(frameRect, capture.Canvas(), cut);
                keep(current, values[size_t(k)]);
                step.Pump();
            }
        } else {
            int32_t n = 1;
            for (const float v : SweepValues()) {
                const int32_t at = n++;
                step.Step(index, at, v, &capture);
                step.Pump();
                current.Canvas()->CopyRect(frameRect, capture.Canvas(), cut);
                if (!FramesDiffer(current, previous))
                    continue;
                keep(current, v);
                previous.Assign(&current);
                step.Pump();
            }
        }
    }
    result.Frames = static_cast<int32_t>(result.Values.size());
    result.Shape = StripShape(options, result.Frames, kw, kh);
    result.Vertical = result.Shape.Vertical;
    if (!grid) {
        image->SaveToFile(fileName);
        return result;
    }
    // Frame k to row k / columns, column k % columns; the cells after the
    // last frame stay black.
    TPNGObject laid;
    laid.Assign(&gathered.front());
    laid.SetSize(result.Shape.Width, result.Shape.Height);
    for (int32_t k = 0; k < result.Frames; ++k) {
        const int32_t x = (k % result.Shape.Columns) * kw, y = (k / result.Shape.Columns) * kh;
        laid.ImageCanvas()->CopyRect(Rect(x, y, x + kw, y + kh), gathered[size_t(k)].Canvas(), Rect(0, 0, kw, kh));
    }
    laid.SaveToFile(fileName);
    return result;
}

} // namespace vl
