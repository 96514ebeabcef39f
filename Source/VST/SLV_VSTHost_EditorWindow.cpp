// Showing the editor inside a window control and capturing its picture:
// these need the window layer and are provided together with it.
#include "SLV_VSTHost.h"

void TCustomVstPlugIn::EmbedEditor(TWinControl* /*control*/)
{
    throw Exception("not available yet");
}

void TCustomVstPlugIn::CaptureEditor(TBitmap* /*bitmap*/)
{
    throw Exception("not available yet");
}
