// Showing the editor inside a window control and capturing its picture,
// and the link that keeps the wrapper's references to that control sound
// when the control is destroyed first. User-interface thread only.
#include <algorithm>

#include "Bitmap.h"
#include "Capture.h"
#include "Controls.h"
#include "SLV_VSTHost.h"
#include "SLV_VSTHost_CallbackWindows.h"
#include "SLV_VSTHost_EditorLink.h"

namespace {

// What the wrapper's FEditorLink slot holds: the wrapper's side of the
// link. When the wrapper goes (or links another control) the control's
// watch no longer reaches back into it.
struct TWrapperSide {
    std::shared_ptr<TEditorLink> Link;
    ~TWrapperSide()
    {
        if (Link)
            Link->ForgetControl = nullptr;
    }
};

// Owned by the editor's control and kept last among its owned components:
// the control's destructor frees it before the generic controls.
class TEditorControlWatch : public TComponent {
public:
    TEditorControlWatch(TWinControl* control, std::shared_ptr<TEditorLink> link)
        : TComponent(control), FControl(control), FLink(std::move(link))
    {}
    ~TEditorControlWatch() override
    {
        if (FLink->Watch == this)
            FLink->Watch = nullptr;
        // Only the control's own destruction matters here. It is inside
        // its component destructor now: its owned list is still intact.
        if (!FControl->Destroying())
            return;
        for (TComponent* c : FLink->GenericControls)
            FControl->RemoveComponent(c);
        FLink->Control = nullptr;
        if (FLink->ForgetControl)
            FLink->ForgetControl(FControl);
    }
    std::string ClassName() const override { return "TEditorControlWatch"; }

private:
    TWinControl* FControl;
    std::shared_ptr<TEditorLink> FLink;
};

} // namespace

std::shared_ptr<TEditorLink> LinkEditorControl(std::shared_ptr<void>& wrapperLink, TWinControl* control,
                                               std::function<void(TWinControl*)> forget)
{
    auto* side = static_cast<TWrapperSide*>(wrapperLink.get());
    if (side && side->Link && side->Link->Control == control && side->Link->Watch) {
        side->Link->ForgetControl = std::move(forget);
        return side->Link;
    }
    auto link = std::make_shared<TEditorLink>();
    link->Control = control;
    link->ForgetControl = std::move(forget);
    link->Watch = new TEditorControlWatch(control, link);
    auto newSide = std::make_shared<TWrapperSide>();
    newSide->Link = link;
    wrapperLink = std::move(newSide); // the old side lets go of its control
    return link;
}

void KeepWatchLast(const std::shared_ptr<TEditorLink>& link) noexcept
{
    if (!link || !link->Control || !link->Watch)
        return;
    link->Control->RemoveComponent(link->Watch);
    link->Control->InsertComponent(link->Watch);
}

void AddGenericControl(const std::shared_ptr<TEditorLink>& link, TComponent* control)
{
    link->GenericControls.insert(control);
}

void RemoveGenericControl(const std::shared_ptr<TEditorLink>& link, TComponent* control)
{
    link->GenericControls.erase(control);
}

void TCustomVstPlugIn::EmbedEditor(TWinControl* control)
{
    if (!control)
        throw Exception("Control must exist!");
    // Every path below sets EditorControl to `control` or keeps the current
    // one; the link clears it should the control be destroyed first.
    auto forget = [this](TWinControl* dying) {
        if (FEditorControl == dying)
            FEditorControl = nullptr;
    };
    if (HasOwnEditor() && FGUIStyle == gsDefault) {
        if (!FEditVisible) {
            const auto link = LinkEditorControl(FEditorLink, control, forget);
            KeepWatchLast(link);
            const TWindowHandle parent = control->Handle();
            // EditorControl is set before effEditOpen, not after it: some
            // editors ask for their size (audioMasterSizeWindow) from inside
            // effEditOpen, and the control must follow then too.
            FEditorControl = control;
            // (CallDispatcher puts the X error guard back after editor calls.)
            OpenNativeEditor(reinterpret_cast<void*>(parent));
            // Some editors know their size only once open: ask again and
            // give the control that size.
            if (FEditVisible) {
                ERect e{};
                QueryEditorRect(e);
                const int w = e.right - e.left;
                const int h = e.bottom - e.top;
                if (w > 0 && h > 0)
                    ResizeEditorControl(control, w, h);
            }
            IdleEditor();
        }
    } else if (FGUIStyle == gsOld) {
        BuildPickerEditor(control);
    } else {
        BuildListEditor(control);
    }
    if (OnShowEdit)
        OnShowEdit(this, FEditorControl);
}

void TCustomVstPlugIn::CaptureEditor(TBitmap* bitmap)
{
    if (!FEditorControl)
        throw Exception("Editor not instanciated yet");
    if (!bitmap)
        throw Exception("Bitmap must exist!");
    TRect r;
    CheckedEditorBounds(r);
    bitmap->SetWidth(r.Right - r.Left);
    bitmap->SetHeight(r.Bottom - r.Top);
    if (bitmap->Width() == 0 || bitmap->Height() == 0)
        return;
    // The window's whole area, editor rectangle offset included, as the
    // window system has drawn it (child windows too).
    CaptureWindow(FEditorControl->Handle(), r.Left, r.Top, *bitmap);
}
