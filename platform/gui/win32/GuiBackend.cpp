// The Win32 window layer's process-wide part: window classes and the one
// window procedure of our own windows, the hidden utility window (parking
// place of parentless controls, timer ticks, wake-ups), the message loop
// steps, timers and the font cache.
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Forms.h"
#include "GuiWin32.h"
#include "Timer.h"

namespace GuiWin32 {

// The form, panel and label classes share OurWindowProc; they differ only in the style bits given
// in EnsureStarted, such as a full redraw on resizing for panels and labels.
const char* const kFormClass = "VorlatchForm";
const char* const kPanelClass = "VorlatchPanel";
const char* const kLabelClass = "VorlatchLabel";

namespace {
const char* const kUtilityClass = "VorlatchUtility";

bool gStarted = false;
HWND gUtility = nullptr;
// The peers are not owned here. A handle has an entry from the end of its creation until its peer
// lets go of it; without one its messages get default treatment.
std::unordered_map<HWND, WindowPeer*> gWindows;
std::unordered_map<UINT_PTR, TTimer*> gTimers;
// Timer ids must not be zero, so counting starts at 1. The counter only goes up, so a new timer
// does not take over the id of an earlier one.
UINT_PTR gNextTimerId = 1;

// A handler that never validates its window (or a plug-in posting without
// end) must not keep ProcessMessages from returning.
constexpr int kMaxMessagesPerPass = 100000;

LRESULT CALLBACK OurWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Exceptions never leave a window procedure: they are shown and the
    // program goes on.
    try {
        if (WindowPeer* peer = WindowPeer::FromWindow(hwnd))
            return peer->WindowProc(msg, wParam, lParam);
    } catch (...) {
        Application->HandleException(nullptr);
        // A message whose handler threw is answered with 0 and does not go on to DefWindowProcA.
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK UtilityWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    try {
        if (msg == WM_TIMER) {
            // The tick carries only the id. A tick whose timer has left the map finds nothing and
            // is dropped, where a pointer in the message could dangle.
            auto it = gTimers.find(wParam);
            if (it != gTimers.end()) {
                TTimer* timer = it->second;
                // The pointer was copied out of the map first, because the handler may free the
                // timer and so erase the entry behind the iterator.
                Guard([timer] { timer->PeerTimer(); }, timer);
            }
            return 0;
        }
    } catch (...) {
        Application->HandleException(nullptr);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterOne(const char* name, WNDPROC proc, UINT style)
{
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = nullptr; // peers paint their own colour
    wc.lpszClassName = name;
    // Shutdown leaves the classes registered, so a second start meets them again; that one error
    // therefore counts as success.
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Exception("Cannot register window class " + std::string(name));
}

// Keeps one font per name, height and style. Colour is not in the key, as it is set on the device
// context when text is drawn: a red and a black font that are otherwise equal share one handle.
class FontCache {
public:
    ~FontCache()
    {
        for (auto& [key, font] : FFonts)
            DeleteObject(font);
    }
    HFONT Get(const TFont& f)
    {
        const auto key = std::make_tuple(f.Name(), f.Height(), f.Style());
        auto it = FFonts.find(key);
        if (it != FFonts.end())
            return it->second;
        HFONT font = CreateFontA(f.Height(), 0, 0, 0, (f.Style() & fsBold) ? FW_BOLD : FW_NORMAL,
                                 (f.Style() & fsItalic) ? TRUE : FALSE, (f.Style() & fsUnderline) ? TRUE : FALSE,
                                 (f.Style() & fsStrikeOut) ? TRUE : FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, f.Name().c_str());
        // The stock font stands in without being stored, so the next request for this key tries
        // CreateFontA again.
        if (!font)
            return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        FFonts.emplace(key, font);
        return font;
    }

private:
    std::map<std::tuple<std::string, int, TFontStyles>, HFONT> FFonts;
};

FontCache& Fonts()
{
    static FontCache cache;
    return cache;
}

class TimerPeer : public TTimerPeer {
public:
    // The utility window must exist by now: with a null window SetTimer would ignore the given id
    // and choose its own, and ticks would miss the map.
    TimerPeer(TTimer* timer, int intervalMs) : FId(gNextTimerId++)
    {
        gTimers[FId] = timer;
        if (!SetTimer(gUtility, FId, static_cast<UINT>(intervalMs), nullptr)) {
            // The destructor does not run for an object whose constructor throws, so the entry is
            // taken out by hand.
            gTimers.erase(FId);
            throw Exception("Not enough timers available");
        }
    }
    ~TimerPeer() override
    {
        // Also removes a tick already waiting in the queue.
        if (gUtility)
            KillTimer(gUtility, FId);
        // After Shutdown the map has already been emptied and this erases nothing.
        gTimers.erase(FId);
    }

private:
    UINT_PTR FId;
};
} // namespace

void EnsureStarted()
{
    if (gStarted)
        return;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    RegisterOne(kFormClass, OurWindowProc, CS_DBLCLKS);
    RegisterOne(kPanelClass, OurWindowProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    RegisterOne(kLabelClass, OurWindowProc, CS_HREDRAW | CS_VREDRAW);
    RegisterOne(kUtilityClass, UtilityWindowProc, 0);
    // This window is never shown, so the controls parked in it stay off the screen even when their
    // own visible style is set.
    gUtility = CreateWindowExA(WS_EX_TOOLWINDOW, kUtilityClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    if (!gUtility)
        throw Exception("Cannot create the utility window");
    // Set last, so that a start that failed halfway is tried again on the next call.
    gStarted = true;
}

Hwnd UtilityWindow()
{
    EnsureStarted();
    return gUtility;
}

// The handle belongs to the cache and may be shared by several controls; callers must not delete
// it.
void* FontHandle(const TFont& font)
{
    return Fonts().Get(font);
}

void Guard(const std::function<void()>& f, TPersistent* sender) noexcept
{
    Application->Guarded(f, sender);
}

void EnsureApplication()
{
    if (!Application->Initialized())
        Application->Initialize(0, nullptr);
    EnsureStarted();
}

void RegisterWindow(Hwnd window, WindowPeer* peer)
{
    gWindows[static_cast<HWND>(window)] = peer;
}

void UnregisterWindow(Hwnd window)
{
    gWindows.erase(static_cast<HWND>(window));
}

// Gives null for windows without a peer, such as a plug-in's editor or the edit field inside a
// combo box.
WindowPeer* WindowPeer::FromWindow(Hwnd window)
{
    auto it = gWindows.find(static_cast<HWND>(window));
    return it == gWindows.end() ? nullptr : it->second;
}

} // namespace GuiWin32

namespace GuiBackend {

using namespace GuiWin32;

std::string StartProblem()
{
    return std::string(); // a desktop is always there
}

void Initialize(int, char**)
{
    EnsureStarted();
}

void Shutdown()
{
    if (!gStarted)
        return;
    // Controls still parked here (owned by something that outlives the
    // window layer) lose their windows with it; their peers must not keep
    // handles the system may hand out again.
    std::vector<WindowPeer*> parked;
    // The peers are collected first because ForgetWindow erases from gWindows, which would break
    // this loop's iterator.
    for (const auto& [hwnd, peer] : gWindows)
        if (IsChild(gUtility, hwnd))
            parked.push_back(peer);
    for (WindowPeer* peer : parked)
        peer->ForgetWindow();
    // The parked windows die here as children; their last messages find no peer and get default
    // treatment.
    if (gUtility)
        DestroyWindow(gUtility);
    gUtility = nullptr;
    gTimers.clear();
    // Lets EnsureStarted build a new utility window if controls are made later.
    gStarted = false;
}

void ProcessMessages()
{
    EnsureStarted();
    MSG msg;
    for (int n = 0; n < kMaxMessagesPerPass && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT) {
            Application->Terminate();
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Sleeps until one message arrives, handles it, then lets ProcessMessages empty the queue. If
// GetMessageA fails with -1, there is nothing to dispatch and only the second part runs.
void WaitAndProcessMessages()
{
    EnsureStarted();
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) { // WM_QUIT
        Application->Terminate();
        return;
    }
    if (got > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    ProcessMessages();
}

void WakeUp()
{
    // WM_NULL asks for no action; its arrival alone ends the wait in GetMessageA. With no utility
    // window the call does nothing.
    if (gUtility)
        PostMessageA(gUtility, WM_NULL, 0, 0);
}

std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer* timer, int intervalMs)
{
    EnsureApplication();
    return std::make_unique<TimerPeer>(timer, intervalMs);
}

} // namespace GuiBackend
