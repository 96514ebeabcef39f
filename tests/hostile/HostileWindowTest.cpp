// The hostile corpus through the main window, in this process, with the
// trial run in a child process (our program, "--check-worker") on as the
// window program has it: for every case "Open VST Plugin..." and "Grab
// Knobs..." show the message the batch reports (or none for a plug-in
// that is grabbed); a plug-in that ends its process, hangs or crashes in a
// thread of its own is refused with what its trial run did. The window
// stays up with no child process left, and then opens and shows a good
// plug-in. Closing the window while a plug-in is tried ends the trial; the
// window program itself tries its plug-in in a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Capture.h"
#include "Dialogs.h"
#include "Forms.h"
#include "HostileCorpus.h"
#include "Menus.h"
#include "Numbers.h"
#include "Process.h"
#include "SLV_VSTHost.h"
#include "TestSupport.h"
#include "Timer.h"
#include "VLmain.h"

namespace fs = std::filesystem;

namespace {

bool HaveDisplay()
{
#ifdef _WIN32
    return true;
#else
    const char* d = std::getenv("DISPLAY");
    return d && *d;
#endif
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
    // The window program's trial run with our program as the child. The
    // hang cases get a short time-out; every other run one that only
    // guards against a hang of the test, so a loaded machine is no
    // failure.
    static vl::TPlugInCheckSettings Check(double timeoutSeconds)
    {
        vl::TPlugInCheckSettings s;
        s.Enabled = true;
        s.Program = vltest::Program("vorlatch");
        s.TimeoutSeconds = timeoutSeconds;
        s.IdleMs = 30;
        return s;
    }
    static constexpr double kGuardSeconds = 120.0;
    // The child processes of this test that were not there before it (Wine
    // starts a console host of its own for it).
    std::vector<int64_t> Children() const
    {
        std::vector<int64_t> added;
        for (int64_t pid : vltest::ChildProcessesOf(vl::CurrentProcessId()))
            if (std::find(FBefore.begin(), FBefore.end(), pid) == FBefore.end())
                added.push_back(pid);
        return added;
    }
    std::vector<int64_t> FBefore;
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "needs an X display (DISPLAY is not set)";
        FBefore = vltest::ChildProcessesOf(vl::CurrentProcessId());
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
        const std::string name = fs::path(c.Path).filename().string();
        form->PlugInCheck = Check(c.Hangs ? vltest::kWindowHangTimeout : kGuardSeconds);
        std::string shown = Shown(form->MIOpen, c.Path);
        if (shown.empty() && form->MIGrabKnobs->Enabled())
            shown = Shown(form->MIGrabKnobs);
        EXPECT_EQ(Children(), std::vector<int64_t>{}) << name;
        // Whatever the plug-in asked for, the window is no larger than the
        // screen and no control overflows.
        EXPECT_LE(form->ClientWidth(), screenW) << name;
        EXPECT_LE(form->ClientHeight(), screenH) << name;
        EXPECT_EQ(form->Caption(), TFmVorlatch::kCaption) << name;
        EXPECT_TRUE(form->MIOpen->Enabled()) << name;
        const std::vector<std::string> systemsWord{""};
        if (c.Grabbed) {
            EXPECT_EQ(shown, "") << name;
        } else if (c.Texts == systemsWord) {
            // The system's loader decides (Windows loads a DLL cut by its
            // last byte): its text, whatever it is, or none.
        } else {
            const std::string text = AsBatchText(shown);
            const std::vector<std::string>& expected = c.InProcess ? c.Texts : c.WindowTexts;
            const bool matches = std::any_of(expected.begin(), expected.end(), [&](const std::string& t) {
                return !shown.empty() && text.rfind(t, 0) == 0;
            });
            EXPECT_TRUE(matches) << name << " showed: " << shown << "\nexpected: " << expected.front();
        }
        // The window is still fully usable. After a case that ended or
        // stopped its child the good plug-in is tried in a child too; after
        // the others the window's own load shows it (fewer processes keep
        // the test short under Wine).
        form->PlugInCheck = Check(kGuardSeconds);
        form->PlugInCheck.Enabled = !c.InProcess;
        EXPECT_EQ(Shown(form->MIOpen, vltest::Fixture("hostile")), "") << "after " << name;
        EXPECT_EQ(form->LoadedPlugInFileName(), vltest::Fixture("hostile")) << "after " << name;
        EXPECT_TRUE((*form->VstHost)[0]->Active()) << "after " << name;
        EXPECT_TRUE((*form->VstHost)[0]->EditVisible()) << "after " << name;
    }
    delete form;
}

// A plug-in refused by its trial run, or one that cannot be tried since
// the program for it does not start, is not loaded: the one loaded before
// stays, shown and ready to grab.
TEST_F(HostileWindow, ARefusedPlugInLeavesTheOneLoadedBefore)
{
    vltest::TCurrentWorkDir work("hostile-window-keep");
    const std::string bad = work.File("hostile-exit-editopen" + std::string(vltest::kModuleExt));
    std::filesystem::copy_file(vltest::Fixture("hostile"), bad);
    struct {
        std::string PlugIn;
        std::string Program;
        std::string Says; // the message's start
    } cases[] = {
        {bad, vltest::Program("vorlatch"), "The plug-in ended unexpectedly (exit code 3) while loading."},
        {vltest::Fixture("hostile"), work.File("no-such-program"),
         "The plug-in could not be tried in a separate process: "},
    };
    for (const auto& c : cases) {
        auto* form = new TFmVorlatch(Application);
        form->PlugInCheck = Check(kGuardSeconds);
        form->DoCreate();
        form->ShowForm();
        ASSERT_EQ(Shown(form->MIOpen, vltest::Fixture("grabfix-small")), "");
        const int width = form->ClientWidth(), height = form->ClientHeight();
        form->PlugInCheck.Program = c.Program;
        const std::string shown = Shown(form->MIOpen, c.PlugIn);
        EXPECT_EQ(shown.substr(0, c.Says.size()), c.Says) << shown;
        EXPECT_EQ(form->LoadedPlugInFileName(), vltest::Fixture("grabfix-small")) << c.PlugIn;
        EXPECT_TRUE((*form->VstHost)[0]->EditVisible()) << c.PlugIn;
        EXPECT_TRUE(form->MIGrabKnobs->Enabled()) << c.PlugIn;
        EXPECT_EQ(form->ClientWidth(), width) << c.PlugIn;
        EXPECT_EQ(form->ClientHeight(), height) << c.PlugIn;
        EXPECT_EQ(Children(), std::vector<int64_t>{}) << c.PlugIn;
        delete form;
    }
}

// Closing the window while a hanging plug-in is tried ends the child at
// once (not after the time-out, which would show its message) and closes
// the window; meanwhile the window handles its messages and its commands
// are disabled.
TEST_F(HostileWindow, ClosingTheWindowDuringATrialEndsIt)
{
    vltest::TCurrentWorkDir work("hostile-window-close");
    const std::string hang = work.File("hostile-hang-idle" + std::string(vltest::kModuleExt));
    std::filesystem::copy_file(vltest::Fixture("hostile"), hang);
    auto* form = new TFmVorlatch(Application);
    form->PlugInCheck = Check(kGuardSeconds);
    form->DoCreate();
    form->ShowForm();
    Application->ProcessMessages();
    bool commandsOffMeanwhile = false;
    std::string captionMeanwhile;
    TTimer closer(nullptr);
    closer.SetInterval(20);
    closer.SetOnTimer([&](TPersistent*) {
        // Once the plug-in hangs in the child (it leaves a mark first).
        if (!form->Checking() || !fs::exists(work.File("hostile.hanging")))
            return;
        commandsOffMeanwhile = !form->MIOpen->Enabled() && !form->MIExit->Enabled();
        captionMeanwhile = form->Caption();
        form->Close(); // as the window system's close button does
    });
    const std::string shown = Shown(form->MIOpen, hang);
    closer.SetEnabled(false);
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(commandsOffMeanwhile);
    EXPECT_EQ(captionMeanwhile, std::string(TFmVorlatch::kCaption) + " - trying " + fs::path(hang).filename().string());
    EXPECT_FALSE(form->Checking());
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->LoadedPlugInFileName(), "");
    EXPECT_EQ(Children(), std::vector<int64_t>{});
    delete form;
}

// The window program itself ("vorlatch FILE") tries the plug-in in a child
// with the time-out of its environment: the plug-in hangs in another
// process than the window's, that process is ended after the time-out, and
// the window lives on (with its message box up, until this test ends it).
TEST_F(HostileWindow, TheWindowProgramTriesThePlugInInAChild)
{
    vltest::TCurrentWorkDir work("hostile-window-program");
    const std::string hang = work.File("hostile-hang-idle" + std::string(vltest::kModuleExt));
    std::filesystem::copy_file(vltest::Fixture("hostile"), hang);
    const vltest::TScopedEnv timeout(vl::kCheckTimeoutVariable, "1");
    int64_t programPid = 0, hangingPid = 0;
    bool childEndedWindowLives = false;
    vltest::TRunOptions options;
    options.LimitMs = 120000; // a hang guard
    options.WhileRunning = [&](vl::TChildProcess& program) {
        programPid = program.Id();
        if (hangingPid == 0) {
            std::string mark = vltest::ReadBytes(work.File("hostile.hanging"));
            while (!mark.empty() && (mark.back() == '\n' || mark.back() == '\r'))
                mark.pop_back();
            if (mark.empty() || !vl::ParseInt64(mark, hangingPid))
                return;
        }
        if (hangingPid == programPid) {
            program.Kill(); // the window itself hangs: no trial run
            return;
        }
        if (!vl::ProcessAlive(hangingPid) && !program.Poll().Ended) {
            childEndedWindowLives = true;
            program.Kill();
        }
    };
    const vltest::TProgramRun run = vltest::RunProgram(vltest::Program("vorlatch"), {hang}, options);
    EXPECT_TRUE(run.Finished) << run.Output;
    EXPECT_NE(hangingPid, 0) << run.Output;
    EXPECT_NE(hangingPid, programPid);
    EXPECT_TRUE(childEndedWindowLives) << vl::DescribeExit(run.Exit) << "\n" << run.Output;
}

} // namespace
