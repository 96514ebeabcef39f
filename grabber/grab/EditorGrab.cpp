#include "EditorGrab.h"

#include "SLV_VSTHost.h"
#include "Sweep.h"
#include "Sweep.h"

namespace vl {

TEditorGrab::TEditorGrab(TCustomVstPlugIn& plugIn, const TSettleSettings& settings,
                         std::function<bool()> abortRequested, std::function<void(const TGrabProgress&)> progress)
    : FParamCount(CheckedParameterCount(plugIn.numParams())),
      FStep(plugIn, FParamCount, std::move(abortRequested), std::move(progress)), FSource(FStep, plugIn),
      FSession(FSource, FParamCount, settings)
{}

} // namespace vl
