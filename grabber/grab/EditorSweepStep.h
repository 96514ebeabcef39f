// The sweep step of the main window: drives the plug-in in slot 0 and its
// editor for the knob search and the strip grab (KnobGrab.h).
//
// One step: SetParameter, IdleEditor, IdlePlugIn, one pass of the message
// loop (so the editor repaints and the user's commands are handled), then
// CaptureEditor. After each message-loop pass it looks whether the grab is
// to end (the window is closing or the application ends) and then raises
// EGrabAborted. It also reports where the grab is through a progress text.
//
// User-interface thread only; lives for one parameter's sweeps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KnobGrab.h"

class TCustomVstPlugIn;

namespace vl {

struct TGrabProgress {
    int32_t Index = 0; // parameter being swept
    int32_t Count = 0; // parameters of the plug-in
    std::string Name;  // the parameter's name
    TSweepPhase Phase = TSweepPhase::spLocate;
    int32_t Step = 0; // 0..1000 within the sweep
};

class TEditorSweepStep : public TSweepStep {
public:
    // `abortRequested` is asked after every message-loop pass; `progress`
    // (optional) receives where the sweep is, at its start and every
    // `progressEvery` steps.
    TEditorSweepStep(TCustomVstPlugIn& plugIn, int32_t paramCount, std::function<bool()> abortRequested,
                     std::function<void(const TGrabProgress&)> progress, int32_t progressEvery = 50);

    // Called after every step's write, idles and message-loop pass (before
    // its capture, or in Write without one) with the parameter and the
    // value just written (the batch reads the plug-in's display text there).
    void SetAfterStep(std::function<void(int32_t index, float value)> afterStep) { FAfterStep = std::move(afterStep); }

    // Parameters swept together (the batch's grouped sweeps): a write to
    // one of them writes the same value to each of them, in ascending
    // order, before the idles. Empty (the default): one parameter a write.
    void SetGroup(std::vector<int32_t> members) { FGroup = std::move(members); }
    const std::vector<int32_t>& Group() const { return FGroup; }

    TRect EditorBounds() override;
    void BeginSweep(TSweepPhase phase, int32_t index) override;
    void Step(int32_t index, int32_t step, float value, TBitmap* capture) override;
    // Step without CaptureEditor.
    void Write(int32_t index, int32_t step, float value);
    void Pump() override;

private:
    void CheckAbort();
    // Raises the fault the guards caught in the plug-in, if any.
    void RaiseFault();

    TCustomVstPlugIn& FPlugIn;
    std::function<bool()> FAbortRequested;
    std::function<void(const TGrabProgress&)> FProgress;
    std::function<void(int32_t, float)> FAfterStep;
    std::vector<int32_t> FGroup;
    int32_t FProgressEvery;
    TGrabProgress FWhere;
};

} // namespace vl
