// The settle source of a real plug-in's editor: the plain sweep step of the
// plug-in in slot 0 plus looking again without writing.
//
// Threads: the user-interface thread, as the step it wraps.
#pragma once

#include "Settle.h"

class TCustomVstPlugIn;

namespace vl {

// The source of the window's grab: the plain step of the plug-in in slot 0
// (`plain`, which writes, idles, pumps and captures) plus looking again
// without writing, through the same plug-in.
class TEditorSettleSource : public TSettleSource {
public:
    TEditorSettleSource(TSweepStep& plain, TCustomVstPlugIn& plugIn) : FPlain(plain), FPlugIn(plugIn) {}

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

private:
    TSweepStep& FPlain;
    TCustomVstPlugIn& FPlugIn;
};

} // namespace vl
