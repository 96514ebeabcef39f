// Shared pieces of the editor tests: a host window like the grabber's (a
// form with a panel and a host component with one plug-in slot) and the
// editor fixture plug-ins with their control blocks. The window layer is
// started, and HasWindowSystem and PumpUntil come, from the window-layer
// tests' support (tests/gui/GuiTestSupport.cpp, linked in).
#pragma once

#include <memory>
#include <string>

#include "EditorFixture.h"
#include "ExtCtrls.h"
#include "FixtureAccess.h"
#include "Forms.h"
#include "GuiTestSupport.h"
#include "SLV_VSTHost.h"

// One fixture module with the editor extension's control block.
class TEditorFixture : public fixture::TFixture {
public:
    explicit TEditorFixture(const std::string& name);
    bool EditorOk() const { return FEditor != nullptr && Ok(); }
    EditorFixtureControl& Editor() const { return *FEditor(); }
    // Both control blocks back to their defaults, the log cleared.
    void ResetAll() const;
    // Sets the per-parameter texts (empty strings leave an entry unset).
    void SetTexts(int index, const std::string& name, const std::string& display, const std::string& label) const;

private:
    EditorFixtureControlFunc FEditor = nullptr;
    void (*FEditorReset)() = nullptr;
};

// A form at the top-left of the screen with a panel and a host component.
// `alignedPanel`: the panel fills the form (as the grabber's does);
// otherwise it sits at (0, 0) with the given size.
struct THostWindow {
    THostWindow(int width, int height, bool alignedPanel);
    ~THostWindow();
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;

    // Shows the form and lets the window system map it.
    void Show();
    // Loads `path` into slot 0 and opens it.
    TCustomVstPlugIn* Load(const std::string& path);

    TForm* Form = nullptr;
    TPanel* Panel = nullptr;
    TVstHost* Host = nullptr;
    TCustomVstPlugIn* PlugIn = nullptr;
};
