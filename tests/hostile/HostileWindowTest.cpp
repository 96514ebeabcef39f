// The hostile corpus through the main window, in this process: for every
// case the window survives, "Open VST Plugin..." and "Grab Knobs..." show
// the message the batch reports (or none for a plug-in that is grabbed),
// and the same window then opens and shows a good plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Capture.h"
#include "Dialogs.h"
#include "Forms.h"
#include "HostileCorpus.h"
#include "Menus.h"
#include "SLV_VSTHost.h"
#include "TestSupport.h"
#include "VLmain.h"

namespace fs = std::filesystem;

namespace {

bool HaveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// The text the batch shows for a message of the window's message box.
std::string AsBatchText(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

class HostileWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!HaveDisplay())
            return;
        static char name[] = "hostile_window";
        static char* argv[] = {name, nullptr};
        Application->Initialize(1, argv);
    }
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "needs an X display (DISPLAY is not set)";
    }

    // Runs `click` with message boxes answered; the messages shown.
    static std::string Shown(TMenuItem* item, const std::string& file = std::string())
    {
        std::string shown;
        TScopedMessageBoxHook box([&](const TMessageBoxRequest& r) {
            shown += r.Text;
            return idOK;
        });
        TScopedFileDialogHook dialog([&](TOpenDialog& d) {
            d.SetResult({file}, 1);
            return true;
        });
        Application->Guarded([&] { item->Click(); }, item);
        Application->ProcessMessages();
        return shown;
    }
};

TEST_F(HostileWindow, TheWindowSurvivesEveryCaseAndSaysWhatHappened)
{
    vltest::TCurrentWorkDir work("hostile-window");
    const std::vector<vltest::THostileCase> corpus = vltest::MakeHostileCorpus(work.Path.string(), true);
    int screenW = kMaxControlExtent;
    int screenH = kMaxControlExtent;
    ScreenSize(screenW, screenH);
    auto* form = new TFmVorlatch(Application);
    // The plain grab (two sweeps, one idle per step), as the batch runs it
    // here with --settle 0.
    form->Settle.QuietMs = 0.0;
    form->DoCreate();
    form->ShowForm();
    Application->ProcessMessages();
    for (const vltest::THostileCase& c : corpus) {
        if (!c.InProcess)
            continue;
        const std::string name = fs::path(c.Path).filename().string();
        std::string shown = Shown(form->MIOpen, c.Path);
        if (shown.empty() && form->MIGrabKnobs->Enabled())
            shown = Shown(form->MIGrabKnobs);
        // Whatever the plug-in asked for, the window is no larger than the
        // screen and no control overflows.
        EXPECT_LE(form->ClientWidth(), screenW) << name;
        EXPECT_LE(form->ClientHeight(), screenH) << name;
        if (c.Grabbed) {
            EXPECT_EQ(shown, "") << name;
        } else {
            const std::string text = AsBatchText(shown);
            const bool matches = std::any_of(c.Texts.begin(), c.Texts.end(), [&](const std::string& t) {
                return !shown.empty() && text.rfind(t, 0) == 0;
            });
            EXPECT_TRUE(matches) << name << " showed: " << shown << "\nexpected: " << c.Texts.front();
        }
        // The window is still fully usable.
        EXPECT_EQ(Shown(form->MIOpen, vltest::Fixture("hostile")), "") << "after " << name;
        EXPECT_TRUE((*form->VstHost)[0]->Active()) << "after " << name;
        EXPECT_TRUE((*form->VstHost)[0]->EditVisible()) << "after " << name;
    }
    delete form;
}

} // namespace
