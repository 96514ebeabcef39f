/*
 * Writes a value to the plug-in, lets the plug-in and its editor react, then captures the editor.
 * Step is Write followed by the capture; Write runs the idles, the fault checks and the message
 * loop in between, so a fault or an abort leaves as an exception before a picture is taken. FWhere
 * carries the position from BeginSweep to the progress calls in Write.
 */
#include "EditorSweepStep.h"

#include <algorithm>

#include "Capture.h"
#include "Forms.h"
#include "SLV_VSTHost.h"
#include "Sweep.h"

namespace vl {

TEditorSweepStep::TEditorSweepStep(TCustomVstPlugIn& plugIn, int32_t paramCount, std::function<bool()> abortRequested,
                                   std::function<void(const TGrabProgress&)> progress, int32_t progressEvery)
    : FPlugIn(plugIn), FAbortRequested(std::move(abortRequested)), FProgress(std::move(progress)),
      FProgressEvery(progressEvery > 0 ? progressEvery : 1)
{
    FWhere.Count = paramCount;
}

TRect TEditorSweepStep::EditorBounds()
{
    TRect r;
    FPlugIn.CheckedEditorBounds(r);
    return r;
}

void TEditorSweepStep::BeginSweep(TSweepPhase phase, int32_t index)
{
    // Successive sweeps of one parameter share one name lookup; an empty name is asked for again.
    if (FWhere.Index != index || FWhere.Name.empty()) {
        FWhere.Index = index;
        FWhere.Name = FPlugIn.ParamNameText(index);
    }
    FWhere.Phase = phase;
    FWhere.Step = 0;
    if (FProgress)
        FProgress(FWhere);
}

void TEditorSweepStep::Step(int32_t index, int32_t step, float value, TBitmap* capture)
{
    Write(index, step, value);
    FPlugIn.CaptureEditor(capture);
}

void TEditorSweepStep::Write(int32_t index, int32_t step, float value)
{
    if (std::find(FGroup.begin(), FGroup.end(), index) != FGroup.end())
        for (const int32_t member : FGroup)
            FPlugIn.SetParameter(member, value);
    else
        FPlugIn.SetParameter(index, value);
    FPlugIn.IdleEditor();
    FPlugIn.IdlePlugIn();
    GuardWindowSystemErrors();
    RaiseFault();
    Pump();
    // The message loop can run the editor's code too, so a fault caught there must surface before
    // FAfterStep and the capture.
    RaiseFault();
    if (FAfterStep)
        FAfterStep(index, value);
    // Step 0 is skipped because BeginSweep has just reported it; with 50, steps 50, 100, 150
    // report.
    if (FProgress && step > 0 && step % FProgressEvery == 0) {
        FWhere.Step = step;
        FProgress(FWhere);
    }
}

void TEditorSweepStep::RaiseFault()
{
    // A fault the guards caught ends the grab with its message: the plug-in
    // may be broken from then on.
    const std::string fault = FPlugIn.TakeFault();
    if (!fault.empty())
        throw Exception(fault);
}

void TEditorSweepStep::Pump()
{
    if (Application != nullptr)
        Application->ProcessMessages();
    CheckAbort();
}

void TEditorSweepStep::CheckAbort()
{
    if (FAbortRequested && FAbortRequested())
        throw EGrabAborted();
}

} // namespace vl
