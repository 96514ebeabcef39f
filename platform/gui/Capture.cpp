#include "Capture.h"

bool CaptureWindow(TWindowHandle window, int x, int y, TBitmap& bitmap)
{
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return true;
    return CaptureWindowPixels(window, x, y, bitmap.Width(), bitmap.Height(), bitmap.ScanLine(0), bitmap.StrideBytes());
}
