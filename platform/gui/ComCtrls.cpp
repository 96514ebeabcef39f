#include "ComCtrls.h"

#include <algorithm>

#include "GuiPeers.h"

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 150, 45);
    AttachPeer(GuiBackend::CreateTrackBarPeer(this));
    auto* p = static_cast<TTrackBarPeer*>(Peer());
    p->SetOrientation(FOrientation);
    p->SetParams(FPosition, FMin, FMax);
    p->SetTicks(FFrequency, FTickStyle, FTickMarks);
    p->SetSteps(FLineSize, FPageSize);
}

void TTrackBar::SetOrientation(TTrackBarOrientation o)
{
    if (o == FOrientation)
        return;
    FOrientation = o;
    if (Peer())
        static_cast<TTrackBarPeer*>(Peer())->SetOrientation(o);
    SetBounds(Left(), Top(), Height(), Width());
}

void TTrackBar::PushRange()
{
    const int old = FPosition;
    FPosition = std::clamp(FPosition, FMin, FMax);
    if (Peer())
        static_cast<TTrackBarPeer*>(Peer())->SetParams(FPosition, FMin, FMax);
    if (FPosition != old && OnChange)
        OnChange(this);
}

void TTrackBar::SetMin(int v)
{
    FMin = v;
    if (FMax < FMin)
        FMax = FMin;
    PushRange();
}

void TTrackBar::SetMax(int v)
{
    FMax = v;
    if (FMin > FMax)
        FMin = FMax;
    PushRange();
}

void TTrackBar::SetPosition(int v)
{
    v = std::clamp(v, FMin, FMax);
    if (v == FPosition)
        return;
    FPosition = v;
    if (Peer())
        static_cast<TTrackBarPeer*>(Peer())->SetParams(FPosition, FMin, FMax);
    if (OnChange)
        OnChange(this);
}

void TTrackBar::SetFrequency(int f)
{
    FFrequency = f;
    if (Peer())
        static_cast<TTrackBarPeer*>(Peer())->SetTicks(FFrequency, FTickStyle, FTickMarks);
}

void TTrackBar::SetTickStyle(TTickStyle s)
{
    FTickStyle = s;
    if (Peer())
        static_cast<TTrackBarPeer*>(Peer())->SetTicks(FFrequency, FTickStyle, FTickMarks);
}

void TTrackBar::SetTickMarks(TTickMark m)
{
    FTickMarks = m;
    if (Peer())
        static_cast<TTrackBarPeer*>(Peer())->SetTicks(FFrequency, FTickStyle, FTickMarks);
}

void TTrackBar::SetLineSize(int v)
{
    FLineSize = v;
    if (Peer())
        static_cast<TTrackBarPeer*>(Peer())->SetSteps(FLineSize, FPageSize);
}

void TTrackBar::SetPageSize(int v)
{
    FPageSize = v;
    if (Peer())
        static_cast<TTrackBarPeer*>(Peer())->SetSteps(FLineSize, FPageSize);
}
