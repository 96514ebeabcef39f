// The wrapper's editor operations that need no window system: the editor
// rectangle, idling, closing and the style. Showing and capturing the
// editor live in SLV_VSTHost_EditorWindow.cpp.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "Capture.h"
#include "Controls.h"
#include "FaultGuard.h"
#include "SLV_VSTHost.h"

namespace {
// The largest editor taken: the screen's size when a window system runs,
// never more than a control can be.
void MaxEditorSize(int& width, int& height)
{
    width = kMaxControlExtent;
    height = kMaxControlExtent;
    int w = 0;
    int h = 0;
    if (ScreenSize(w, h)) {
        width = std::min(width, w);
        height = std::min(height, h);
    }
}
} // namespace

void TCustomVstPlugIn::SetGUIStyle(TGUIStyle style)
{
    if (FEditVisible)
        throw Exception("Close editor first!");
    FGUIStyle = style;
}

void TCustomVstPlugIn::EditorBounds(TRect& r)
{
    // All zero when the plug-in gives no rectangle: callers size windows
    // and bitmaps from it.
    ERect e{};
    if (HasOwnEditor())
        QueryEditorRect(e);
    else
        e = MakeERect(0, 0, 320,
                      static_cast<int16_t>(std::clamp<int64_t>(16 * int64_t(numParams()) + 4, 0, INT16_MAX)));
    r = TRect{e.left, e.top, e.right, e.bottom};
    // The int16 edges cannot overflow an int; a rectangle larger than the
    // screen is cut to it (a window system would not show more). A
    // negative extent stays for the caller to refuse.
    int maxWidth = 0;
    int maxHeight = 0;
    MaxEditorSize(maxWidth, maxHeight);
    if (r.Right - r.Left > maxWidth)
        r.Right = r.Left + maxWidth;
    if (r.Bottom - r.Top > maxHeight)
        r.Bottom = r.Top + maxHeight;
}

void TCustomVstPlugIn::CheckedEditorBounds(TRect& r)
{
    EditorBounds(r);
    if (r.Right < r.Left || r.Bottom < r.Top)
        throw Exception("Invalid editor rectangle: the plug-in's editor is " + std::to_string(r.Right - r.Left) +
                        " x " + std::to_string(r.Bottom - r.Top) + " pixels");
}

void TCustomVstPlugIn::QueryEditorRect(ERect& e)
{
    ERect* slot = nullptr;
    if (FActive)
        CallDispatcher(effEditGetRect, 0, 0, &slot, 0.0f);
    // The plug-in owns its record: copy it at once, never keep the address.
    // The copy is guarded: the address is the plug-in's word only.
    if (slot) {
        struct TCopy {
            ERect* to;
            const ERect* from;
        } copy{&e, slot};
        if (!RunFaultGuarded(
                [](void* c) { std::memcpy(static_cast<TCopy*>(c)->to, static_cast<TCopy*>(c)->from, sizeof(ERect)); },
                &copy))
            NoteFault("the editor rectangle it handed out");
    }
}

int32_t TCustomVstPlugIn::IdleEditor()
{
    return FEditVisible ? static_cast<int32_t>(CallDispatcher(effEditIdle, 0, 0, nullptr, 0.0f)) : 0;
}

int32_t TCustomVstPlugIn::IdlePlugIn()
{
    return FNeedIdle ? static_cast<int32_t>(CallDispatcher(effIdle, 0, 0, nullptr, 0.0f)) : 0;
}

void TCustomVstPlugIn::DismissEditor()
{
    if (!FEffect)
        return;
    struct TClearVisible {
        bool& visible;
        ~TClearVisible() { visible = false; }
    } clearVisible{FEditVisible};
    if (OnCloseEdit)
        OnCloseEdit(this);
    if (HasOwnEditor() && FGUIStyle == gsDefault)
        CloseNativeEditor();
    else if (FGenericControls)
        FGenericControls.reset();
}

void TCustomVstPlugIn::OpenNativeEditor(void* parentHandle)
{
    // CallDispatcher gives 0 when the call fails, so EditVisible is False then.
    FEditVisible = CallDispatcher(effEditOpen, 0, 0, parentHandle, 0.0f) > 0;
}

void TCustomVstPlugIn::CloseNativeEditor()
{
    if (FEditVisible)
        CallDispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    FEditVisible = false;
}
