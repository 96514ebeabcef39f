#include "EditorSettleSource.h"

#include <algorithm>

#include "Capture.h"
#include "SLV_VSTHost.h"

namespace vl {

// The editor window's reports in picture coordinates (the editor rectangle
// lies at its offset within the window).
class TEditorSettleSource::TEditorDamage : public TDamageSignal {
public:
    TEditorDamage(TCustomVstPlugIn& plugIn, TWindowHandle window) : FPlugIn(plugIn), FWindow(window), FWatch(window) {}
    bool Available() const { return FWatch.Available(); }
    TWindowHandle Window() const { return FWindow; }

    bool Take(std::vector<TRect>& areas) override
    {
        FAreas.clear();
        if (!FWatch.Take(FAreas))
            return false;
        TRect r;
        FPlugIn.EditorBounds(r);
        bool any = false;
        for (const TRect& a : FAreas) {
            const TRect c{std::max(a.Left - r.Left, 0), std::max(a.Top - r.Top, 0),
                          std::min(a.Right - r.Left, r.Width()), std::min(a.Bottom - r.Top, r.Height())};
            if (c.Right > c.Left && c.Bottom > c.Top) {
                areas.push_back(c);
                any = true;
            }
        }
        return any;
    }
    void Wait(double ms) override { FWatch.Wait(ms); }

private:
    TCustomVstPlugIn& FPlugIn;
    TWindowHandle FWindow;
    TWindowDamage FWatch;
    std::vector<TRect> FAreas;
};

TEditorSettleSource::TEditorSettleSource(TEditorSweepStep& plain, TCustomVstPlugIn& plugIn, bool damage)
    : FPlain(plain), FPlugIn(plugIn), FWantDamage(damage)
{}

TEditorSettleSource::~TEditorSettleSource() = default;

void TEditorSettleSource::Refresh(TBitmap* capture)
{
    Idle();
    FPlugIn.CaptureEditor(capture);
}

void TEditorSettleSource::Idle()
{
    FPlugIn.IdleEditor();
    FPlugIn.IdlePlugIn();
    GuardWindowSystemErrors();
    FPlain.Pump();
    // A fault the guards caught ends the settling with its message.
    const std::string fault = FPlugIn.TakeFault();
    if (!fault.empty())
        throw Exception(fault);
}

float TEditorSettleSource::ParameterValue(int32_t index)
{
    return FPlugIn.GetParameter(index);
}

TDamageSignal* TEditorSettleSource::Damage()
{
    if (!FWantDamage || FPlugIn.EditorControl() == nullptr)
        return nullptr;
    const TWindowHandle window = FPlugIn.EditorControl()->Handle();
    if (!FDamage || FDamage->Window() != window)
        FDamage = std::make_unique<TEditorDamage>(FPlugIn, window);
    return FDamage->Available() ? FDamage.get() : nullptr;
}

void TEditorSettleSource::CaptureArea(TBitmap* capture, const TRect& area)
{
    TRect r;
    FPlugIn.EditorBounds(r);
    if (FPlugIn.EditorControl() == nullptr || capture->Width() != r.Width() || capture->Height() != r.Height()) {
        FPlugIn.CaptureEditor(capture); // the editor changed its size: all of it
        return;
    }
    const TRect a{std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, r.Width()),
                  std::min(area.Bottom, r.Height())};
    if (a.Right <= a.Left || a.Bottom <= a.Top)
        return;
    CaptureWindowPixels(FPlugIn.EditorControl()->Handle(), r.Left + a.Left, r.Top + a.Top, a.Width(), a.Height(),
                        capture->ScanLine(a.Top) + a.Left, capture->StrideBytes());
}

} // namespace vl
