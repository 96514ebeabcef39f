// The generic parameter editors for plug-ins shown without an editor of
// their own: the list editor (a name, a scroll bar and a value label per
// parameter) and the picker editor (a parameter box, one track bar and one
// value label). They read the plug-in's texts with the readers that take
// them whatever the opcode's result (most plug-ins return 1 after filling
// them). User-interface thread only; the handlers run from the
// window layer's message loop.
#include <algorithm>
#include <cmath>
#include <string>

#include "ComCtrls.h"
#include "Controls.h"
#include "SLV_VSTHost.h"
#include "SLV_VSTHost_EditorLink.h"
#include "StdCtrls.h"

namespace {

// The caption prefix of the picker's value label (a string resource).
const char* const kValueResource = "Value";

constexpr int kRowHeight = 16;

// A control of a generic editor: the platform's control that also keeps
// the editor link up to date about its lifetime.
template <class TBase>
class TGeneric : public TBase {
public:
    TGeneric(TWinControl* owner, const std::shared_ptr<TEditorLink>& link) : TBase(owner), FLink(link)
    {
        AddGenericControl(FLink, this);
    }
    ~TGeneric() override { RemoveGenericControl(FLink, this); }

private:
    std::shared_ptr<TEditorLink> FLink;
};

// x rounded to the nearest integer, ties to even, independent of the
// floating-point unit's rounding mode.
int RoundHalfEven(long double x)
{
    if (!std::isfinite(x))
        return 0;
    long double r = std::floor(x);
    const long double fraction = x - r;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(r, 2.0L) != 0.0L))
        r += 1.0L;
    r = std::clamp(r, -2147483648.0L, 2147483647.0L);
    return static_cast<int>(r);
}

// Scroll position of a parameter value (0..1000) and back.
int ListPosition(float value)
{
    return RoundHalfEven(static_cast<long double>(value) * 1000.0L);
}
float ListValue(int position)
{
    return static_cast<float>(static_cast<long double>(position) * 0.001L);
}
int PickerPosition(float value)
{
    return RoundHalfEven(static_cast<long double>(value) * 100.0L);
}
float PickerValue(int position)
{
    return static_cast<float>(static_cast<long double>(position) * 0.01L);
}

// Drops trailing "0" characters of a display with a decimal point, from the
// second-to-last character backwards; the last character always stays
// ("12.500000" -> "12.50", "1.000000" -> "1.0").
std::string ShortenDisplay(std::string s)
{
    if (s.find('.') == std::string::npos)
        return s;
    for (ptrdiff_t i = static_cast<ptrdiff_t>(s.size()) - 2; i >= 0 && s[static_cast<size_t>(i)] == '0'; --i)
        s.erase(static_cast<size_t>(i), 1);
    return s;
}

std::string Joined(const std::string& display, const std::string& label)
{
    return label.empty() ? display : display + " " + label;
}

template <class T>
T* Named(TWinControl* owner, const char* name)
{
    return owner ? dynamic_cast<T*>(owner->FindComponent(name)) : nullptr;
}

// Keeps the link's watch behind every control a builder made, also when
// the builder fails half way.
struct TWatchLast {
    std::shared_ptr<TEditorLink> Link;
    ~TWatchLast() { KeepWatchLast(Link); }
};

} // namespace

void TCustomVstPlugIn::BuildListEditor(TWinControl* control)
{
    const int32_t count = numParams();
    const ERect rect =
        MakeERect(0, 0, static_cast<int16_t>(control->Width()), static_cast<int16_t>(kRowHeight * count + 4));
    FEditorControl = control;
    if (!FGenericControls)
        FGenericControls = std::make_unique<TObjectList>();
    const TWatchLast watch{LinkEditorControl(FEditorLink, control, [this](TWinControl* dying) {
        if (FEditorControl == dying)
            FEditorControl = nullptr;
    })};
    const std::shared_ptr<TEditorLink>& link = watch.Link;

    control->Hide();
    control->SetClientWidth(rect.right - rect.left);
    control->SetClientHeight(rect.bottom - rect.top);

    int nameWidth = 0;
    {
        TLabel probe(nullptr);
        probe.SetParent(control);
        probe.SetFont(control->Font());
        for (int32_t i = 0; i < count; ++i)
            nameWidth = std::max(nameWidth, probe.TextWidth(ParamNameText(i) + ":_"));
    }

    const int targetWidth = control->Width();
    for (int32_t i = 0; i < count; ++i) {
        auto* name = new TGeneric<TLabel>(control, link);
        FGenericControls->Add(name);
        name->SetParent(control);
        name->SetTag(i);
        name->SetCaption(ParamNameText(i) + ":");
        name->SetHeight(kRowHeight);
        name->SetAlignment(taCenter);
        name->SetLeft(2);
        name->SetTop(i * name->Height() + 2);

        auto* value = new TGeneric<TLabel>(control, link);
        FGenericControls->Add(value);
        value->SetName("LbV" + std::to_string(i));
        value->SetParent(control);
        value->SetTag(i);
        value->SetAlignment(taCenter);
        value->SetAutoSize(false);
        value->SetBounds(targetWidth - 72, i * kRowHeight + 2, 65, kRowHeight);

        auto* bar = new TGeneric<TScrollBar>(control, link);
        FGenericControls->Add(bar);
        bar->SetParent(control);
        bar->SetTag(i);
        bar->SetAnchors(akLeft | akTop | akRight);
        bar->SetKind(sbHorizontal);
        bar->SetLargeChange(10);
        const int left = nameWidth + 2;
        bar->SetBounds(left, i * kRowHeight + 2, targetWidth - left - 72, kRowHeight);
        bar->SetTabOrder(i + 3);
        // The handler is bound after the position is set: building fires
        // no change, the explicit call below does the work once.
        bar->SetParams(ListPosition(GetParameter(i)), 0, 1000);
        bar->OnChange = [this](TPersistent* sender) { ListBarChanged(sender); };
        ListBarChanged(bar);
    }

    control->Show();
    control->Repaint();
    FEditVisible = true;
}

void TCustomVstPlugIn::ListBarChanged(TPersistent* sender)
{
    try {
        auto* bar = dynamic_cast<TScrollBar*>(sender);
        if (!bar)
            return;
        const auto i = static_cast<int32_t>(bar->Tag());
        SetParameter(i, ListValue(bar->Position()));
        auto* valueLabel =
            dynamic_cast<TLabel*>(FEditorControl ? FEditorControl->FindComponent("LbV" + std::to_string(i)) : nullptr);
        if (!valueLabel)
            return;
        const std::string label = ParamLabelText(i);
        const std::string text = Joined(ParamDisplayText(i), label);
        if (text.size() < 9) {
            valueLabel->SetCaption(text);
            return;
        }
        const std::string shortened = ShortenDisplay(ParamDisplayText(i));
        std::string caption = Joined(shortened, label);
        if (caption.size() > 9)
            caption = shortened;
        valueLabel->SetCaption(caption);
    } catch (...) {
        // A failing text reader leaves the label as it was.
    }
}

void TCustomVstPlugIn::BuildPickerEditor(TWinControl* control)
{
    FEditorControl = control;
    FEditVisible = true;
    if (!FGenericControls)
        FGenericControls = std::make_unique<TObjectList>();
    const TWatchLast watch{LinkEditorControl(FEditorLink, control, [this](TWinControl* dying) {
        if (FEditorControl == dying)
            FEditorControl = nullptr;
    })};
    const std::shared_ptr<TEditorLink>& link = watch.Link;
    const int targetWidth = control->Width();

    auto* valueLabel = new TGeneric<TLabel>(control, link);
    FGenericControls->Add(valueLabel);
    valueLabel->SetName("LbL");
    valueLabel->SetParent(control);
    valueLabel->SetCaption("");
    valueLabel->SetAlignment(taCenter);
    valueLabel->SetLeft(10);
    valueLabel->SetTop(64);

    auto* bar = new TGeneric<TTrackBar>(control, link);
    FGenericControls->Add(bar);
    bar->SetName("ParamBar");
    bar->SetParent(control);
    bar->SetAnchors(akLeft | akTop | akRight);
    bar->SetOrientation(trHorizontal);
    bar->SetBounds(5, 33, targetWidth - 4 * 5, 32);
    bar->SetFrequency(1);
    bar->SetPosition(0);
    bar->SetSelStart(0);
    bar->SetSelEnd(0);
    bar->SetTabOrder(3);
    bar->SetMin(0);
    bar->SetMax(100);
    bar->OnChange = [this](TPersistent* sender) { PickerBarChanged(sender); };
    bar->SetTickMarks(tmBottomRight);
    bar->SetTickStyle(tsNone);

    auto* box = new TGeneric<TComboBox>(control, link);
    FGenericControls->Add(box);
    box->SetName("ParamBox");
    box->SetParent(control);
    for (int32_t i = 0; i < numParams(); ++i)
        box->Items().Add(ParamNameText(i));
    box->SetAnchors(akLeft | akTop | akRight);
    box->SetBounds(4, 5, targetWidth - 4 * 4, 21);
    box->SetItemHeight(13);
    box->SetTabOrder(2);
    box->OnChange = [this](TPersistent* sender) { PickerBoxChanged(sender); };
    box->SetText("");
    box->SetItemIndex(0);
    box->Font().SetColor(clWindowText);

    PickerBoxChanged(nullptr);
}

void TCustomVstPlugIn::PickerBoxChanged(TPersistent* /*sender*/)
{
    auto* bar = Named<TTrackBar>(FEditorControl, "ParamBar");
    if (!bar)
        return;
    try {
        auto* box = Named<TComboBox>(FEditorControl, "ParamBox");
        if (!box)
            return;
        const int32_t i = box->ItemIndex();
        // A changed position fires the bar's change event, which writes the
        // parameter and the label; an unchanged one does nothing more.
        if (i >= 0 && i < numParams())
            bar->SetPosition(PickerPosition(GetParameter(i)));
    } catch (...) {
    }
}

void TCustomVstPlugIn::PickerBarChanged(TPersistent* /*sender*/)
{
    auto* bar = Named<TTrackBar>(FEditorControl, "ParamBar");
    auto* box = Named<TComboBox>(FEditorControl, "ParamBox");
    if (!bar || !box)
        return;
    const int32_t i = box->ItemIndex();
    if (i < 0 || i >= numParams())
        return;
    SetParameter(i, PickerValue(bar->Position()));
    if (auto* valueLabel = Named<TLabel>(FEditorControl, "LbL"))
        valueLabel->SetCaption(std::string(kValueResource) + ": " + ParamDisplayText(i) + ParamLabelText(i));
}
