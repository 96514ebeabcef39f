#include "StripLayout.h"

#include <memory>

#include "PngStrip.h"
#include "Sweep.h"

namespace vl {

bool StripIsVertical(TStripLayout layout, int32_t frameWidth, int32_t frameHeight)
{
    switch (layout) {
    case TStripLayout::slHorizontal: return false;
    case TStripLayout::slVertical: return true;
    default: return frameWidth > frameHeight;
    }
}

std::vector<int32_t> FrameSteps(int32_t frames)
{
    std::vector<int32_t> steps;
    if (frames < kMinFrames || frames > kMaxFrames)
        return steps;
    // Frame k at step round(k * 1000 / (frames - 1)), in integers: the
    // steps are distinct because frames - 1 <= 1000.
    const int64_t d = frames - 1;
    for (int64_t k = 0; k < frames; ++k)
        steps.push_back(static_cast<int32_t>((k * kSweepSteps * 2 + d) / (2 * d)));
    return steps;
}

float SweepValueAtStep(int32_t step)
{
    if (step <= 0)
        return 0.0f;
    return SweepValues().at(static_cast<size_t>(step - 1));
}

TStripResult GrabStrip(TSweepStep& step, int32_t index, const TRect& knob, const TStripOptions& options,
                       const std::string& fileName)
{
    step.BeginSweep(TSweepPhase::spStrip, index);

    TStripResult result;
    const std::vector<int32_t> chosen = FrameSteps(options.Frames);
    const bool fixed = !chosen.empty();
    size_t nextChosen = 0;

    // The strip is deflated as its frames come (PngStrip.h): a worker holds
    // compressed frames, not the raw strip.
    std::unique_ptr<TPNGStrip> image;
    {
        TBitmap capture;
        TBitmap previous;
        TBitmap current;
        const TRect bounds = step.EditorBounds();
        capture.SetSize(bounds.Width(), bounds.Height());
        const int32_t kw = knob.Width();
        const int32_t kh = knob.Height();
        previous.SetSize(kw, kh);
        previous.SetPixelFormat(TPixelFormat::pf32bit);
        current.SetSize(kw, kh);
        current.SetPixelFormat(TPixelFormat::pf32bit);
        const TRect frameRect = Rect(0, 0, kw, kh);
        const bool vertical = StripIsVertical(options.Layout, previous.Width(), previous.Height());
        result.Vertical = vertical;

        step.Step(index, 0, 0.0f, &capture);
        step.Pump();
        previous.Canvas()->CopyRect(frameRect, capture.Canvas(), knob);
        image = std::make_unique<TPNGStrip>(kw, kh, vertical);
        image->Add(previous);
        result.Values.push_back(0.0f);
        if (fixed)
            nextChosen = 1;

        int32_t n = 1;
        for (const float v : SweepValues()) {
            const int32_t at = n++;
            step.Step(index, at, v, &capture);
            step.Pump();
            const bool keep = fixed ? (nextChosen < chosen.size() && chosen[nextChosen] == at) : true;
            if (!keep)
                continue;
            current.Canvas()->CopyRect(frameRect, capture.Canvas(), knob);
            if (!fixed && !FramesDiffer(current, previous))
                continue;
            image->Add(current);
            previous.Assign(&current);
            result.Values.push_back(v);
            if (fixed)
                ++nextChosen;
            step.Pump();
        }
    }
    result.Frames = static_cast<int32_t>(result.Values.size());
    image->SaveToFile(fileName);
    return result;
}

} // namespace vl
