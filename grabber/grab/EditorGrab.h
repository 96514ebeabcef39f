// What one grab of the plug-in in slot 0 sweeps with, for "Grab Knobs..."
// and the batch worker alike: the editor's sweep step (EditorSweepStep.h),
// the settle source over it (EditorSettleSource.h) and the settle session
// over that (SettleSession.h), made and torn down together.
//
// Threads: the user-interface thread only. Order: construct (the plug-in
// loaded and active), Prepare once, then Grab per parameter in any order;
// destroy before the plug-in is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "EditorSettleSource.h"
#include "EditorSweepStep.h"
#include "ParameterGrab.h"
#include "SettleSession.h"

class TCustomVstPlugIn;

namespace vl {

class TEditorGrab {
public:
    // `abortRequested` and `progress` go to the editor's sweep step.
    TEditorGrab(TCustomVstPlugIn& plugIn, const TSettleSettings& settings, std::function<bool()> abortRequested,
                std::function<void(const TGrabProgress&)> progress);

    // Self-changing areas and the quiet time, before the first sweep.
    void Prepare() { FSession.Prepare(); }

    // GrabParameter through the session's step.
    TParameterGrab Grab(int32_t index, const TStripOptions& options, const std::string& fileName,
                        const std::function<void(const TRect&)>& located = {})
    {
        return GrabParameter(FSession.Sweep(), index, options, fileName, &FSession, located);
    }

    int32_t ParamCount() const { return FParamCount; }
    TSettleSession& Session() { return FSession; }
    // The editor as it is, self-changing areas not frozen: for looking
    // again outside a sweep.
    TSettleSource& EditorSource() { return FSource; }
    // The plain step under the session, for watching each step's write.
    TEditorSweepStep& EditorStep() { return FStep; }

private:
    int32_t FParamCount;
    TEditorSweepStep FStep;
    TEditorSettleSource FSource;
    TSettleSession FSession;
};

} // namespace vl
