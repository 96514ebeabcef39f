// Win32 message boxes and the common file dialogs. Both are modal: they run
// their own message loop (our windows keep being served, timers keep
// ticking) and return when the user has answered. The dialogs never change
// the current folder themselves; the portable caller does that.
#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "Dialogs.h"
#include "Forms.h"
#include "GuiWin32.h"

namespace {

// The window a modal box belongs to: the active one of this thread, else
// the main form's when it is shown.
HWND OwnerWindow()
{
    if (HWND active = GetActiveWindow())
        return active;
    if (TForm* main = Application->MainForm())
        if (main->HandleAllocated() && main->Visible())
            return reinterpret_cast<HWND>(main->Handle());
    return nullptr;
}

struct OptionBit {
    TOpenOption option;
    DWORD flag;
};

constexpr OptionBit kOptionBits[] = {
    {ofReadOnly, OFN_READONLY},
    {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
    {ofHideReadOnly, OFN_HIDEREADONLY},
    {ofShowHelp, OFN_SHOWHELP},
    {ofNoValidate, OFN_NOVALIDATE},
    {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
    {ofExtensionDifferent, OFN_EXTENSIONDIFFERENT},
    {ofPathMustExist, OFN_PATHMUSTEXIST},
    {ofFileMustExist, OFN_FILEMUSTEXIST},
    {ofCreatePrompt, OFN_CREATEPROMPT},
    {ofShareAware, OFN_SHAREAWARE},
    {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN},
    {ofNoTestFileCreate, OFN_NOTESTFILECREATE},
    {ofNoNetworkButton, OFN_NONETWORKBUTTON},
    {ofNoLongNames, OFN_NOLONGNAMES},
    {ofNoDereferenceLinks, OFN_NODEREFERENCELINKS},
    {ofEnableIncludeNotify, OFN_ENABLEINCLUDENOTIFY},
    {ofEnableSizing, OFN_ENABLESIZING},
    {ofDontAddToRecent, OFN_DONTADDTORECENT},
    {ofForceShowHidden, OFN_FORCESHOWHIDDEN},
};

DWORD DialogFlags(TOpenOptions options)
{
    // The current folder is the caller's business (ofNoChangeDir).
    DWORD flags = OFN_NOCHANGEDIR;
    if (!(options & ofOldStyleDialog))
        flags |= OFN_EXPLORER;
    for (const OptionBit& b : kOptionBits)
        if (options & b.option)
            flags |= b.flag;
    return flags;
}

// "Desc|*.a;*.b|Other|*.c" as the dialog wants it: "Desc\0*.a;*.b\0Other\0*.c\0\0".
std::string NativeFilter(const std::string& filter)
{
    std::string out;
    for (const TFilterEntry& e : ParseFilter(filter)) {
        out += e.Description;
        out += '\0';
        for (size_t i = 0; i < e.Patterns.size(); ++i) {
            if (i)
                out += ';';
            out += e.Patterns[i];
        }
        out += '\0';
    }
    out += '\0';
    return out;
}

// The chosen names in the returned buffer: one full name, or (several
// chosen in an explorer-style dialog) the folder followed by the names.
std::vector<std::string> ChosenFiles(const char* buffer, size_t size, bool multi)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < size && buffer[i]) {
        std::string s(buffer + i);
        i += s.size() + 1;
        parts.push_back(std::move(s));
        if (!multi)
            break;
    }
    if (parts.size() <= 1)
        return parts;
    std::string dir = parts.front();
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    std::vector<std::string> files;
    for (size_t k = 1; k < parts.size(); ++k)
        files.push_back(dir + parts[k]);
    return files;
}

} // namespace

namespace GuiBackend {

int ShowMessageBox(const std::string& text, const std::string& caption, int flags)
{
    GuiWin32::EnsureStarted();
    return MessageBoxA(OwnerWindow(), text.c_str(), caption.c_str(), static_cast<UINT>(flags) | MB_SETFOREGROUND);
}

bool ExecuteFileDialog(TOpenDialog& dialog)
{
    GuiWin32::EnsureStarted();
    const bool multi = (dialog.Options() & ofAllowMultiSelect) != 0;
    std::vector<char> buffer(multi ? 65536 : 4096, '\0');
    const std::string& proposed = dialog.FileName();
    proposed.copy(buffer.data(), std::min(proposed.size(), buffer.size() - 1));

    const std::string filter = NativeFilter(dialog.Filter());
    // The dialog takes at most three characters of a default extension
    // without the dot.
    std::string ext = dialog.DefaultExt();
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = OwnerWindow();
    ofn.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    ofn.nFilterIndex = static_cast<DWORD>(dialog.FilterIndex() > 0 ? dialog.FilterIndex() : 1);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = dialog.InitialDir().empty() ? nullptr : dialog.InitialDir().c_str();
    ofn.lpstrTitle = dialog.Title().empty() ? nullptr : dialog.Title().c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.Flags = DialogFlags(dialog.Options());

    const BOOL ok = dialog.IsSaveDialog() ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!ok)
        return false;
    std::vector<std::string> files = ChosenFiles(buffer.data(), buffer.size(), multi);
    if (files.empty())
        return false;
    dialog.SetResult(files, static_cast<int>(ofn.nFilterIndex));
    return true;
}

} // namespace GuiBackend
