// Real message boxes and file dialogs, without the test hooks. A timer of
// the window layer answers them from inside their modal loop (so this also
// shows that our timers keep running there); after a bounded number of
// ticks it cancels whatever is still open, so no test can hang.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Dialogs.h"
#include "Forms.h"
#include "GuiTestSupport.h"
#include "Menus.h"
#include "Timer.h"

namespace {

// Drives real dialogs from the thread that is blocked in opening them. Each test sets up a
// DialogAnswerer before the dialog can appear; its ticks look for a visible dialog window through
// this enumeration and pass it to the test's callback. The callback copies what the dialog shows
// into locals of the test and posts a button command, and the test compares those locals once the
// dialog has closed.
BOOL CALLBACK FindDialogProc(HWND h, LPARAM p)
{
    // A longer class name is cut to 15 characters, which still cannot equal the six of "#32770".
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof(cls));
    if (std::string(cls) == "#32770" && IsWindowVisible(h)) {
        *reinterpret_cast<HWND*>(p) = h;
        // Ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

// The visible dialog window (class "#32770") of this thread, or nullptr.
HWND FindDialog()
{
    // Stays null when no window matches; the result of the enumeration call itself is not needed.
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialogProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string TextOf(HWND h)
{
    // Zeroed, so a window without text gives an empty string; text beyond 511 characters is cut.
    char buf[512] = {};
    GetWindowTextA(h, buf, sizeof(buf));
    return buf;
}

// Calls `answer` with the dialog once it is shown; `answer` returns true
// when it has answered. Gives up (cancels) after `maxTicks` ticks.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<bool(HWND)> answer, int maxTicks = 2000)
        : FAnswer(std::move(answer)), FMaxTicks(maxTicks)
    {
        FTimer = std::make_unique<TTimer>(nullptr);
        FTimer->SetInterval(5);
        // Capturing this is sound because the object can be neither copied nor moved: it holds a
        // unique_ptr and declares a destructor.
        FTimer->SetOnTimer([this](TPersistent*) { Tick(); });
    }
    // The timer goes first, while the callback and counters its ticks use still exist.
    ~DialogAnswerer() { FTimer.reset(); }
    bool Answered() const { return FAnswered; }

private:
    void Tick()
    {
        // A dialog may still be closing on later ticks; without this it would be answered twice.
        // One answerer therefore answers one dialog.
        if (FAnswered)
            return;
        HWND dlg = FindDialog();
        // A callback that returns false, because a control is not there yet, is asked again on the
        // next tick.
        if (dlg && FAnswer(dlg)) {
            FAnswered = true;
            return;
        }
        // Ticks without a dialog count too: 2000 ticks of 5 ms are nominally 10 s from the start.
        // From then on each tick posts a cancel while a dialog is found, and FAnswered stays
        // false.
        if (++FTicks >= FMaxTicks && dlg)
            PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }

    std::function<bool(HWND)> FAnswer;
    int FMaxTicks;
    int FTicks = 0;
    bool FAnswered = false;
    std::unique_ptr<TTimer> FTimer;
};

// A message box's text is the static control with id 0xFFFF.
std::string MessageBoxText(HWND box)
{
    return TextOf(GetDlgItem(box, 0xFFFF));
}

TEST(Win32MessageBoxes, ARealBoxShowsTextAndCaptionAndReturnsTheButtonChosen)
{
    std::string text, caption;
    DialogAnswerer answer([&](HWND box) {
        text = MessageBoxText(box);
        caption = TextOf(box);
        // Posted, not sent, so the box handles the button after this callback has returned.
        PostMessageA(box, WM_COMMAND, IDNO, 0);
        return true;
    });
    EXPECT_EQ(ShowMessageBox("Replace the strip?", "Vorlatch", mbYesNo | mbIconQuestion), idNo);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(text, "Replace the strip?");
    EXPECT_EQ(caption, "Vorlatch");
}

TEST(Win32MessageBoxes, AnExceptionInAWindowProcedureIsShownAndTheProgramGoesOn)
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* menu = new TMainMenu(form.get());
    auto* file = new TMenuItem(form.get());
    file->SetCaption("&File");
    auto* open = new TMenuItem(form.get());
    open->SetCaption("Open VST Plugin...");
    menu->Items()->Add(file);
    file->Add(open);
    form->SetMenu(menu);
    form->ShowForm();

    int clicks = 0;
    open->OnClick = [&](TPersistent*) {
        // Counted before the throw, so the failing click is seen as well.
        ++clicks;
        if (clicks == 1)
            throw Exception("File C:\\x.dll does not exists");
    };
    std::string shown;
    DialogAnswerer answer([&](HWND box) {
        shown = MessageBoxText(box);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    ASSERT_TRUE(form->PostMenuClick(open));
    // Answered turns true while the box is still open, as its OK is only queued. Waiting until no
    // dialog is found keeps the second click from arriving during the modal loop.
    ASSERT_TRUE(PumpUntil([&] { return answer.Answered() && clicks == 1 && !FindDialog(); }));
    // The full stop at the end is added on display; the thrown text has none.
    EXPECT_EQ(shown, "File C:\\x.dll does not exists.");

    ASSERT_TRUE(form->PostMenuClick(open)) << "the menu still works";
    EXPECT_TRUE(PumpUntil([&] { return clicks == 2; }));
}

// The file name field of the explorer-style dialog (a combo box, "cmb13")
// or of the older one (an edit field, "edt1").
void SetFileNameField(HWND dlg, const std::string& name)
{
    // GetDlgItem gives null for the field this dialog style lacks, and that id is passed over.
    for (int id : {0x47c, 0x480})
        if (HWND field = GetDlgItem(dlg, id))
            SetWindowTextA(field, name.c_str());
}

std::string TempFile(const char* name)
{
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    std::string path = std::string(dir) + name;
    // The empty file has to exist, since the open dialog is run with ofFileMustExist.
    if (FILE* f = std::fopen(path.c_str(), "wb"))
        std::fclose(f);
    return path;
}

TEST(Win32FileDialogs, OpenDialogShowsTitleAndFilterAndReturnsTheChosenFile)
{
    const std::string chosen = TempFile("vorlatch-dialog-test.dll");
    TComponent owner(nullptr);
    auto* dlg = new TOpenDialog(&owner);
    dlg->SetTitle("Choose a plug-in");
    dlg->SetDefaultExt("DLL");
    dlg->SetFilter("VST Plugin (*.dll)|*.dll|All files|*.*");
    dlg->SetFilterIndex(2);
    dlg->SetOptions(ofHideReadOnly | ofFileMustExist | ofEnableSizing | ofNoChangeDir);

    std::string title;
    std::vector<std::string> filters;
    int selectedFilter = -1;
    DialogAnswerer answer([&](HWND d) {
        title = TextOf(d);
        HWND types = GetDlgItem(d, 0x470); // "cmb1": the file type list
        if (!types)
            return false;
        filters.clear();
        const int n = static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // CB_GETLBTEXT is given no buffer size, so an entry must fit in 255 characters.
            char buf[256] = {};
            SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
            filters.emplace_back(buf);
        }
        // Counts from 0 where FilterIndex counts from 1, so 2 is expected as 1.
        selectedFilter = static_cast<int>(SendMessageA(types, CB_GETCURSEL, 0, 0));
        // The name must be in the field before the OK posted next is handled.
        SetFileNameField(d, chosen);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
        return true;
    });
    const auto cwd = std::filesystem::current_path();
    ASSERT_TRUE(dlg->Execute());
    EXPECT_EQ(title, "Choose a plug-in");
    EXPECT_EQ(filters, (std::vector<std::string>{"VST Plugin (*.dll)", "All files"}));
    EXPECT_EQ(selectedFilter, 1) << "FilterIndex 2 is the second entry";
    EXPECT_EQ(dlg->FilterIndex(), 2);
    ASSERT_EQ(dlg->Files().size(), 1u);
    // Compares the files themselves, as one path can be spelled in several ways. Both must still
    // exist, so the removal comes last.
    EXPECT_TRUE(std::filesystem::equivalent(dlg->FileName(), chosen)) << dlg->FileName();
    EXPECT_EQ(std::filesystem::current_path(), cwd) << "ofNoChangeDir: the folder stays";
    std::remove(chosen.c_str());
}

TEST(Win32FileDialogs, CancelReturnsFalseAndKeepsTheName)
{
    TComponent owner(nullptr);
    auto* dlg = new TSaveDialog(&owner);
    dlg->SetTitle("Save the strip");
    dlg->SetFilter("PNG image (*.png)|*.png|");
    dlg->SetFileName("strip0.png");
    std::string proposed;
    DialogAnswerer answer([&](HWND d) {
        // Keeps the first non-empty text, so an empty second field cannot replace it.
        for (int id : {0x47c, 0x480})
            if (HWND field = GetDlgItem(d, id); field && proposed.empty())
                proposed = TextOf(field);
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_FALSE(dlg->Execute());
    // The answerer's own cancel after too many ticks would also make Execute return false; this
    // tells the two apart.
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(proposed, "strip0.png") << "the given name is proposed";
    EXPECT_EQ(dlg->FileName(), "strip0.png");
}

} // namespace
