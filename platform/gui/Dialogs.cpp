/*
 * Sends message boxes and file dialogs to an installed hook or, when none is set, to the native
 * backend, and splits filter texts into entries. The window system is started on the backend route
 * alone, so a hooked call does not start it. Each hook setter hands back the hook it replaced,
 * which lets nested users restore it.
 */
#include "Dialogs.h"

#include <filesystem>

#include "Forms.h"
#include "GuiPeers.h"

namespace {
TMessageBoxHook gMessageBoxHook;
TFileDialogHook gFileDialogHook;

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    // A text of blanks alone ends here; substr would throw if given npos as its start.
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

void EnsureWindowSystem()
{
    if (!Application->Initialized())
        Application->Initialize(0, nullptr);
}
} // namespace

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook)
{
    TMessageBoxHook prev = std::move(gMessageBoxHook);
    gMessageBoxHook = std::move(hook);
    return prev;
}

TFileDialogHook SetFileDialogHook(TFileDialogHook hook)
{
    TFileDialogHook prev = std::move(gFileDialogHook);
    gFileDialogHook = std::move(hook);
    return prev;
}

int ShowMessageBox(const std::string& text, const std::string& caption, int flags)
{
    if (gMessageBoxHook)
        return gMessageBoxHook(TMessageBoxRequest{text, caption, flags});
    EnsureWindowSystem();
    return GuiBackend::ShowMessageBox(text, caption, flags);
}

void ShowMessage(const std::string& text)
{
    ShowMessageBox(text, Application->Title(), mbOK);
}

std::vector<TFilterEntry> ParseFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= lets a text ending in a bar yield a last empty piece: "A|*.a|" gives "A", "*.a" and
    // "", and that odd piece finds no partner in the pairing below.
    while (start <= filter.size()) {
        const size_t bar = filter.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(filter.substr(start));
            break;
        }
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<TFilterEntry> entries;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFilterEntry e;
        e.Description = parts[i];
        const std::string& pats = parts[i + 1];
        size_t p = 0;
        while (p <= pats.size()) {
            const size_t semi = pats.find(';', p);
            const std::string one = Trim(pats.substr(p, semi == std::string::npos ? std::string::npos : semi - p));
            if (!one.empty())
                e.Patterns.push_back(one);
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
        // Both sides must be empty for the pair to be dropped: "All|" still gives an entry, with
        // no patterns.
        if (e.Description.empty() && e.Patterns.empty())
            continue;
        entries.push_back(std::move(e));
    }
    return entries;
}

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner)
{}

void TOpenDialog::SetResult(const std::vector<std::string>& files, int filterIndex)
{
    FFiles = files;
    // An empty list clears Files but keeps the earlier name.
    if (!FFiles.empty())
        FFileName = FFiles.front();
    FFilterIndex = filterIndex;
}

bool TOpenDialog::Execute()
{
    if (gFileDialogHook)
        return gFileDialogHook(*this);
    EnsureWindowSystem();
    if (!GuiBackend::ExecuteFileDialog(*this))
        return false;
    if (!(FOptions & ofNoChangeDir) && !FFileName.empty()) {
        // A bare name such as "a.wav" has no folder part and changes nothing. With the error code
        // a failed change does not throw, and the confirmed choice still returns true.
        std::error_code ec;
        const std::filesystem::path dir = std::filesystem::path(FFileName).parent_path();
        if (!dir.empty())
            std::filesystem::current_path(dir, ec);
    }
    return true;
}
