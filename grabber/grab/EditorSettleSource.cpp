#include "EditorSettleSource.h"

#include "Capture.h"
#include "SLV_VSTHost.h"

namespace vl {

void TEditorSettleSource::Refresh(TBitmap* capture)
{
    FPlugIn.IdleEditor();
    FPlugIn.IdlePlugIn();
    GuardWindowSystemErrors();
    FPlain.Pump();
    // A fault the guards caught ends the settling with its message.
    const std::string fault = FPlugIn.TakeFault();
    if (!fault.empty())
        throw Exception(fault);
    FPlugIn.CaptureEditor(capture);
}

float TEditorSettleSource::ParameterValue(int32_t index)
{
    return FPlugIn.GetParameter(index);
}

} // namespace vl
