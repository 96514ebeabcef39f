// The panel: a window control with a background colour, an optional bevel
// and a centred caption. The grabber's editor is shown in one: the plug-in
// opens its editor window as a child of the panel's Handle().
// User-interface thread only.
#pragma once

#include "Controls.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    std::string ClassName() const override { return "TPanel"; }

    // Default bvRaised outside, bvNone inside. The bevel is drawn inside
    // the bounds and does not shrink the client area (child windows may
    // cover it), so a panel's client size is always its size.
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel bevel);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel bevel);

private:
    TPanelBevel FBevelOuter = bvRaised;
    TPanelBevel FBevelInner = bvNone;
};
