// The host callback's window services (see SLV_VSTHost_CallbackWindows.h).
// User-interface thread only; the callback's guard catches what they raise.
#include "SLV_VSTHost_CallbackWindows.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Controls.h"
#include "Dialogs.h"
#include "Forms.h"
#include "SLV_VSTHost.h"

namespace {

// The user-interface thread: the one that runs the program's start-up,
// static initialisation included. Window objects belong to it; a plug-in
// asking for a window service from another thread (its audio thread) is
// answered 0 and nothing is touched.
const std::thread::id GUserInterfaceThread = std::this_thread::get_id();

bool OnUserInterfaceThread()
{
    return std::this_thread::get_id() == GUserInterfaceThread;
}

// A text field of a plug-in record: up to the first NUL or `limit` bytes.
std::string BoundedText(const char* text, size_t limit)
{
    if (!text)
        return std::string();
    return std::string(text, strnlen(text, limit));
}

std::string UpperCase(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int ClampToInt(VstIntPtr v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// --- windows requested by plug-ins -------------------------------------------

class TPlugInWindow;

// The process-wide list of windows made for plug-ins. It does not own them
// in the C++ sense: each window is owned by its host component (or by the
// application when the host is unknown) and takes itself off the list when
// destroyed, whoever destroys it, so no window is ever released twice.
struct TPlugInWindowList {
    std::vector<TPlugInWindow*> Windows;
    ~TPlugInWindowList();
};

TPlugInWindowList& PlugInWindows()
{
    // Made on first use, so it goes before the application object, which
    // exists from the start.
    static TPlugInWindowList list;
    return list;
}

class TPlugInWindow : public TForm {
public:
    explicit TPlugInWindow(TComponent* owner) : TForm(owner) { PlugInWindows().Windows.push_back(this); }
    ~TPlugInWindow() override
    {
        auto& w = PlugInWindows().Windows;
        w.erase(std::remove(w.begin(), w.end(), this), w.end());
    }
};

TPlugInWindowList::~TPlugInWindowList()
{
    // At the library's shutdown: release what is left, unless the window
    // system is gone already (the application's end freed its forms then).
    if (Application && Application->Initialized())
        ReleasePlugInWindows();
}

// A parent the plug-in names is used only when it is one of the host's
// controls: an editor control of one of its wrappers (or the caller's), or
// a window made here before. Anything else (a native handle, a stale or
// foreign pointer) is never dereferenced.
TWinControl* KnownParent(TCustomVstPlugIn* wrapper, TCustomVstHost* host, void* parent)
{
    if (!parent)
        return nullptr;
    auto matches = [parent](TWinControl* c) { return c && static_cast<void*>(c) == parent; };
    if (wrapper && matches(wrapper->EditorControl()))
        return wrapper->EditorControl();
    if (host && host->VstPlugIns()) {
        TVstPlugIns* slots = host->VstPlugIns();
        for (int i = 0; i < slots->Count(); ++i)
            if (matches(slots->Items(i)->EditorControl()))
                return slots->Items(i)->EditorControl();
    }
    for (TPlugInWindow* w : PlugInWindows().Windows)
        if (matches(w))
            return w;
    return nullptr;
}

// --- the file selector ----------------------------------------------------------

class TFileSelectorSession;
TFileSelectorSession* GOpenFileSelector = nullptr;

// The one open file dialog and the chosen name handed to the plug-in. Owned
// by the host component, so it goes with it; the process-wide reference is
// cleared whenever the session goes.
class TFileSelectorSession : public TComponent {
public:
    TFileSelectorSession(TComponent* owner, bool save) : TComponent(owner)
    {
        FDialog = save ? new TSaveDialog(this) : new TOpenDialog(this);
        GOpenFileSelector = this;
    }
    ~TFileSelectorSession() override
    {
        if (GOpenFileSelector == this)
            GOpenFileSelector = nullptr;
    }
    std::string ClassName() const override { return "TFileSelectorSession"; }
    TOpenDialog& Dialog() { return *FDialog; }

private:
    TOpenDialog* FDialog; // owned as a component of this session
};

} // namespace

bool ResizeEditorControl(TWinControl* control, int width, int height)
{
    if (!control)
        return false;
    // Clamped first: the sums below stay far from the int range's ends
    // whatever the plug-in asked for.
    width = std::clamp(width, 0, kMaxControlExtent);
    height = std::clamp(height, 0, kMaxControlExtent);
    TWinControl* parent = control->Parent();
    if (control->Align() == alClient && parent)
        return ResizeEditorControl(parent, parent->ClientWidth() + (width - control->ClientWidth()),
                                   parent->ClientHeight() + (height - control->ClientHeight()));
    control->SetClientSize(width, height);
    return true;
}

VstIntPtr CallbackSizeWindow(TCustomVstPlugIn* wrapper, int32_t width, VstIntPtr height)
{
    if (!wrapper || !OnUserInterfaceThread())
        return 0;
    if (UpperCase(wrapper->VendorString()).find("DASH") != std::string::npos)
        return 0;
    if (UpperCase(wrapper->VendorString()).find("WUSIK") != std::string::npos)
        return 0;
    TWinControl* control = wrapper->EditorControl();
    if (!control)
        return 0;
    return ResizeEditorControl(control, width, ClampToInt(height)) ? 1 : 0;
}

VstIntPtr CallbackOpenWindow(TCustomVstPlugIn* wrapper, TCustomVstHost* host, void* ptr)
{
    if (!ptr || !OnUserInterfaceThread())
        return 0;
    const auto* request = static_cast<const VstWindow*>(ptr);
    TWinControl* parent = KnownParent(wrapper, host, request->parent);
    // Without a host the application owns the window, so that it is
    // released while the window system still runs.
    TComponent* owner = host ? static_cast<TComponent*>(host) : static_cast<TComponent*>(Application);
    auto* window = new TPlugInWindow(owner);
    window->SetCaption(BoundedText(request->title, sizeof request->title));
    window->SetBounds(request->xPos, request->yPos, request->width, request->height);
    if (request->style == 0)
        window->SetBorderStyle(bsSizeToolWin);
    else if (request->style == 1)
        window->SetBorderStyle(bsNone);
    window->SetParent(parent);
    ShowMessage("A plug-in asked this host to open a window of its own (\"" + window->Caption() +
                "\"). This host does not show such windows. Please report this, naming the plug-in, "
                "to the Selvane Project: support@selvane-project.example");
    return 0;
}

VstIntPtr CallbackOpenFileSelector(TCustomVstHost* host, void* ptr)
{
    if (!ptr || GOpenFileSelector || !OnUserInterfaceThread())
        return 0;
    auto* request = static_cast<VstFileSelect*>(ptr);
    if (request->command >= 0 && request->command <= 2) {
        TComponent* owner = host ? static_cast<TComponent*>(host) : static_cast<TComponent*>(Application);
        auto* session = new TFileSelectorSession(owner, request->command == 1);
        try {
            TOpenDialog& dialog = session->Dialog();
            dialog.SetTitle(BoundedText(request->title, sizeof request->title));
            dialog.SetInitialDir(BoundedText(request->initialPath, 32768));
            std::string filter;
            for (int32_t i = 0; i < request->nbFileTypes && request->fileTypes; ++i) {
                const VstFileType& type = request->fileTypes[i];
                const std::string dos = BoundedText(type.dosType, sizeof type.dosType);
                filter += BoundedText(type.name, sizeof type.name) + " (*." + dos + ")|*." + dos + "|";
            }
            dialog.SetFilter(filter);
            // One file also for command 2. The plug-in's dialog must not
            // move the host's current folder, where the grabber writes.
            dialog.SetOptions((dialog.Options() & ~ofAllowMultiSelect) | ofNoChangeDir);
            if (dialog.Execute()) {
                request->returnPath = const_cast<char*>(dialog.FileName().c_str());
                request->sizeReturnPath = static_cast<int32_t>(dialog.FileName().size());
            }
        } catch (...) {
            delete session; // nothing was handed out
            throw;
        }
        if (!request->returnPath)
            delete session;
    }
    return 1;
}

VstIntPtr CallbackCloseFileSelector(void* ptr)
{
    if (!GOpenFileSelector || !ptr || !OnUserInterfaceThread())
        return 0;
    const auto* request = static_cast<const VstFileSelect*>(ptr);
    if (request->command < 0 || request->command > 2)
        return 0;
    if (BoundedText(request->title, sizeof request->title) == GOpenFileSelector->Dialog().Title())
        delete GOpenFileSelector;
    return 0;
}

int PlugInWindowCount()
{
    return static_cast<int>(PlugInWindows().Windows.size());
}

bool FileSelectorOpen()
{
    return GOpenFileSelector != nullptr;
}

void ReleasePlugInWindows()
{
    auto& windows = PlugInWindows().Windows;
    while (!windows.empty())
        delete windows.back(); // each takes itself off the list
}
