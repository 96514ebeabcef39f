// File dialogs and message boxes. They are modal: they return when the user
// has answered. User-interface thread only.
//
// Test hooks: while a hook is set, the dialog or box is not shown; the hook
// receives it and gives the answer instead. The program never sets them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Components.h"

// Flags and results of ShowMessageBox (the same numbers as on Windows).
enum : int {
    mbOK = 0x0,
    mbOKCancel = 0x1,
    mbYesNoCancel = 0x3,
    mbYesNo = 0x4,
    mbIconError = 0x10,
    mbIconQuestion = 0x20,
    mbIconWarning = 0x30,
    mbIconInformation = 0x40,
};
enum : int { idOK = 1, idCancel = 2, idYes = 6, idNo = 7 };

// Shows a message box; returns the button chosen (idOK...).
int ShowMessageBox(const std::string& text, const std::string& caption, int flags);
// A message box with the application's title and an OK button.
void ShowMessage(const std::string& text);

// Options of the file dialogs (a bit set).
using TOpenOptions = uint32_t;
enum TOpenOption : uint32_t {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofShowHelp = 1u << 4,
    ofNoValidate = 1u << 5,
    ofAllowMultiSelect = 1u << 6,
    ofExtensionDifferent = 1u << 7,
    ofPathMustExist = 1u << 8,
    ofFileMustExist = 1u << 9,
    ofCreatePrompt = 1u << 10,
    ofShareAware = 1u << 11,
    ofNoReadOnlyReturn = 1u << 12,
    ofNoTestFileCreate = 1u << 13,
    ofNoNetworkButton = 1u << 14,
    ofNoLongNames = 1u << 15,
    ofOldStyleDialog = 1u << 16,
    ofNoDereferenceLinks = 1u << 17,
    ofEnableIncludeNotify = 1u << 18,
    ofEnableSizing = 1u << 19,
    ofDontAddToRecent = 1u << 20,
    ofForceShowHidden = 1u << 21,
};

// One entry of a dialog filter: "Wave (*.wav)|*.wav;*.wave" gives the
// description "Wave (*.wav)" and the patterns "*.wav", "*.wave".
struct TFilterEntry {
    std::string Description;
    std::vector<std::string> Patterns;
    bool operator==(const TFilterEntry&) const = default;
};

// Splits a filter "Desc|pattern;pattern|Desc|pattern..." into entries.
// Empty pieces between the bars are kept as empty texts; a trailing "|"
// (as the host callback's filters have) and a final description without
// patterns give no entry; patterns are trimmed of blanks and empty ones
// dropped.
std::vector<TFilterEntry> ParseFilter(const std::string& filter);

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner);
    std::string ClassName() const override { return "TOpenDialog"; }

    const std::string& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const std::string& ext) { FDefaultExt = ext; }
    const std::string& Filter() const { return FFilter; }
    void SetFilter(const std::string& filter) { FFilter = filter; }
    // 1-based, as in the class library; after Execute the entry chosen.
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int index) { FFilterIndex = index; }
    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions options) { FOptions = options; }
    // The chosen file's full name; given before Execute it is proposed.
    // The text stays at the same address until the dialog runs again, is
    // changed or freed.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& name) { FFileName = name; }
    // All chosen files (one unless ofAllowMultiSelect).
    const std::vector<std::string>& Files() const { return FFiles; }
    const std::string& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& dir) { FInitialDir = dir; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& title) { FTitle = title; }

    // Runs the dialog. True when the user confirmed a file: FileName and
    // Files hold the choice. False on cancel: FileName is unchanged.
    // Without ofNoChangeDir a confirmed choice makes the chosen file's
    // folder the current folder (as the Windows dialog does).
    bool Execute();
    // True for a save dialog.
    virtual bool IsSaveDialog() const { return false; }

    // For hooks and backends: store the user's choice.
    void SetResult(const std::vector<std::string>& files, int filterIndex);

private:
    std::string FDefaultExt, FFilter, FFileName, FInitialDir, FTitle;
    int FFilterIndex = 1;
    TOpenOptions FOptions = ofHideReadOnly | ofEnableSizing;
    std::vector<std::string> FFiles;
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
    std::string ClassName() const override { return "TSaveDialog"; }
    bool IsSaveDialog() const override { return true; }
};

// --- test hooks -----------------------------------------------------------

struct TMessageBoxRequest {
    std::string Text;
    std::string Caption;
    int Flags = 0;
};
// Returns the button to answer with (idOK...).
using TMessageBoxHook = std::function<int(const TMessageBoxRequest&)>;
// Receives the dialog with all its settings; to confirm, call
// dialog.SetResult({file}, filterIndex) and return true; false cancels.
using TFileDialogHook = std::function<bool(TOpenDialog& dialog)>;

// Set (or clear with nullptr) a hook; returns the one set before.
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook);
TFileDialogHook SetFileDialogHook(TFileDialogHook hook);

// Sets a hook for its lifetime and restores the previous one.
class TScopedMessageBoxHook {
public:
    explicit TScopedMessageBoxHook(TMessageBoxHook hook) : FPrev(SetMessageBoxHook(std::move(hook))) {}
    ~TScopedMessageBoxHook() { SetMessageBoxHook(std::move(FPrev)); }
    TScopedMessageBoxHook(const TScopedMessageBoxHook&) = delete;
    TScopedMessageBoxHook& operator=(const TScopedMessageBoxHook&) = delete;

private:
    TMessageBoxHook FPrev;
};
class TScopedFileDialogHook {
public:
    explicit TScopedFileDialogHook(TFileDialogHook hook) : FPrev(SetFileDialogHook(std::move(hook))) {}
    ~TScopedFileDialogHook() { SetFileDialogHook(std::move(FPrev)); }
    TScopedFileDialogHook(const TScopedFileDialogHook&) = delete;
    TScopedFileDialogHook& operator=(const TScopedFileDialogHook&) = delete;

private:
    TFileDialogHook FPrev;
};
