#include "EditorPicture.h"

#include "KnobGrab.h"
#include "PngImage.h"
#include "Process.h"
#include "Settle.h"

namespace vl {

void SaveEditorPicture(TSettleSource& source, const std::string& fileName)
{
    const TRect bounds = source.EditorBounds();
    TBitmap previous;
    TBitmap look;
    for (TBitmap* b : {&previous, &look}) {
        b->SetSize(bounds.Width(), bounds.Height());
        b->SetPixelFormat(TPixelFormat::pf32bit);
    }
    source.Refresh(&previous);
    for (int32_t i = 0; i < 50; ++i) {
        SleepMs(20);
        source.Refresh(&look);
        if (!FramesDiffer(look, previous))
            break;
        previous.Assign(&look);
    }
    TPNGObject png;
    png.Assign(&look);
    png.SaveToFile(fileName);
}

} // namespace vl
