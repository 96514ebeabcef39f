// The settle source of a real plug-in's editor: the plain sweep step of the
// plug-in in slot 0 plus looking again without writing, and the editor
// window's drawing reports (Capture.h) where the window system has them.
//
// Threads: the user-interface thread, as the step it wraps.
#pragma once

#include <memory>

#include "Controls.h"
#include "EditorSweepStep.h"
#include "Settle.h"

class TCustomVstPlugIn;
class TWindowDamage;

namespace vl {

// The source of the window's grab: the plain step of the plug-in in slot 0
// (`plain`, which writes, idles, pumps and captures) plus looking again
// without writing, through the same plug-in. `damage` false: no drawing
// reports (every look captures the whole editor).
class TEditorSettleSource : public TSettleSource {
public:
    TEditorSettleSource(TEditorSweepStep& plain, TCustomVstPlugIn& plugIn, bool damage = true);
    ~TEditorSettleSource() override;

    TRect EditorBounds() override { return FPlain.EditorBounds(); }
    void BeginSweep(TSweepPhase phase, int32_t index) override { FPlain.BeginSweep(phase, index); }
    void Step(int32_t index, int32_t step, float value, TBitmap* capture) override
    {
        FPlain.Step(index, step, value, capture);
    }
    void Pump() override { FPlain.Pump(); }
    // IdleEditor, IdlePlugIn, one message-loop pass, CaptureEditor.
    void Refresh(TBitmap* capture) override;
    float ParameterValue(int32_t index) override;
    // The editor window's drawing, once it is shown; nullptr without reports.
    TDamageSignal* Damage() override;
    void Idle() override;
    void CaptureArea(TBitmap* capture, const TRect& area) override;
    void Write(int32_t index, int32_t step, float value, TBitmap*) override { FPlain.Write(index, step, value); }

private:
    class TEditorDamage;

    TEditorSweepStep& FPlain;
    TCustomVstPlugIn& FPlugIn;
    bool FWantDamage;
    std::unique_ptr<TEditorDamage> FDamage;
};

} // namespace vl
