/*
 * Looks up the fixture plug-in's editor exports and builds the window that hosts it. The fixture
 * constructor leaves its function pointers null when the load or a lookup fails, so EditorOk has
 * to be checked before Editor or SetTexts is used. A host window is constructed with an empty
 * plug-in slot, then shown, then loaded; PlugIn stays null until Load.
 */
#include "EditorTestSupport.h"

#include <algorithm>
#include <cstring>

TEditorFixture::TEditorFixture(const std::string& name) : fixture::TFixture(fixture::Path(name))
{
    TDynamicLibrary lib;
    std::string error;
    // The same module the base class opened: its extension exports.
    if (!lib.Load(FilePath(), error))
        return;
    // Both pointers are used after `lib` has gone out of scope, so they rely on the base class
    // keeping the module open.
    FEditor = reinterpret_cast<EditorFixtureControlFunc>(lib.Symbol("EditorFixtureControlBlock"));
    FEditorReset = reinterpret_cast<void (*)()>(lib.Symbol("EditorFixtureReset"));
    if (FEditorReset)
        FEditorReset();
}

void TEditorFixture::ResetAll() const
{
    Reset();
    if (FEditorReset)
        FEditorReset();
}

void TEditorFixture::SetTexts(int index, const std::string& name, const std::string& display,
                              const std::string& label) const
{
    auto put = [](char* to, const std::string& s) {
        std::memset(to, 0, kEditorFixtureText);
        // Copies at most kEditorFixtureText - 1 bytes into the zeroed field, so longer text is cut
        // and a terminating zero remains.
        std::memcpy(to, s.data(), std::min<size_t>(s.size(), kEditorFixtureText - 1));
    };
    put(Editor().names[index], name);
    put(Editor().displays[index], display);
    put(Editor().labels[index], label);
}

THostWindow::THostWindow(int width, int height, bool alignedPanel)
{
    Form = new TForm(Application);
    Form->SetBounds(0, 0, width, height);
    Form->SetClientSize(width, height);
    Host = new TVstHost(Form);
    Host->VstPlugIns()->Add();
    Panel = new TPanel(Form);
    Panel->SetName("PnGUI");
    Panel->SetBevelOuter(bvNone);
    Panel->SetParent(Form);
    if (alignedPanel)
        Panel->SetAlign(alClient);
    else
        Panel->SetBounds(0, 0, width, height);
}

THostWindow::~THostWindow()
{
    delete Form; // with it the host, its wrapper and the panel
    Application->ProcessMessages();
}

void THostWindow::Show()
{
    Form->ShowForm();
    for (int i = 0; i < 20; ++i)
        Application->ProcessMessages();
}

TCustomVstPlugIn* THostWindow::Load(const std::string& path)
{
    PlugIn = Host->VstPlugIn(0);
    PlugIn->LoadFromFile(path);
    PlugIn->SetActive(true);
    return PlugIn;
}
