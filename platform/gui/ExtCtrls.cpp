/*
 * Builds a panel together with its native peer and hands that peer both bevels whenever one of
 * them changes; setting the value a bevel already has does nothing.
 */
#include "ExtCtrls.h"

#include "GuiPeers.h"

TPanel::TPanel(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 185, 41);
    AttachPeer(GuiBackend::CreatePanelPeer(this));
    static_cast<TPanelPeer*>(Peer())->SetBevel(FBevelOuter, FBevelInner);
}

void TPanel::SetBevelOuter(TPanelBevel bevel)
{
    if (bevel == FBevelOuter)
        return;
    FBevelOuter = bevel;
    static_cast<TPanelPeer*>(Peer())->SetBevel(FBevelOuter, FBevelInner);
}

void TPanel::SetBevelInner(TPanelBevel bevel)
{
    if (bevel == FBevelInner)
        return;
    FBevelInner = bevel;
    static_cast<TPanelPeer*>(Peer())->SetBevel(FBevelOuter, FBevelInner);
}
