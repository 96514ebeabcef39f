// The wrapper's editor operations that need no window system: the editor
// rectangle, idling, closing and the style. Showing and capturing the
// editor live in SLV_VSTHost_EditorWindow.cpp.
#include <cstring>

#include "SLV_VSTHost.h"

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
        e = MakeERect(0, 0, 320, static_cast<int16_t>(16 * numParams() + 4));
    r = TRect{e.left, e.top, e.right, e.bottom};
}

void TCustomVstPlugIn::QueryEditorRect(ERect& e)
{
    ERect* slot = nullptr;
    if (FActive)
        CallDispatcher(effEditGetRect, 0, 0, &slot, 0.0f);
    // The plug-in owns its record: copy it at once, never keep the address.
    if (slot)
        std::memcpy(&e, slot, sizeof e);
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
