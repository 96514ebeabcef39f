/*
 * Carries the application from its command line to shutdown, and its forms from creation to
 * release. Run shows the main form, loops on HandleMessage until Terminate sets the flag, then
 * frees the owned components before the backend stops. A form closed with caFree is queued in
 * FReleased and deleted after a message pass, once no guarded handler is running. A form's
 * destructor takes it out of that queue, so deleting it directly leaves no stale entry.
 */
#include "Forms.h"

#include <algorithm>
#include <cstdlib>

#include "Capture.h"
#include "Dialogs.h"
#include "GuiPeers.h"
#include "Menus.h"

namespace {
TApplication gApplication;
std::vector<std::string> gParams;

std::string BaseNameWithoutExt(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot is part of the name: "/opt/app.v2.exe" gives "app.v2", while ".profile" stays
    // whole.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}
} // namespace

TApplication* Application = &gApplication;

std::string ParamStr(int index)
{
    if (index < 0 || index >= static_cast<int>(gParams.size()))
        return std::string();
    return gParams[static_cast<size_t>(index)];
}

int ParamCount()
{
    // The program's own name is not counted; before Initialize the list is empty and the result is
    // 0, not -1.
    return gParams.empty() ? 0 : static_cast<int>(gParams.size()) - 1;
}

// ---- TForm -------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    SetDefaultVisible(false);
    SetBounds(0, 0, 320, 240);
    AttachPeer(GuiBackend::CreateFormPeer(this));
    static_cast<TFormPeer*>(Peer())->SetBorderStyle(FBorderStyle);
}

TForm::~TForm()
{
    // An exception leaving a destructor would end the program, so OnDestroy runs inside the guard.
    if (OnDestroy)
        Application->Guarded([this] { OnDestroy(this); }, this);
    // Owned components go while the native window still exists; no
    // realigning for each of them. Components that are not controls (a
    // plug-in host, whose editors live in the form's panels) go first, so
    // every editor closes while its parent windows are still there.
    FDestroying = true;
    for (;;) {
        TComponent* last = nullptr;
        // Deleting one component may take others out of the list, so the search starts again from
        // the end each time instead of keeping an index.
        for (int i = ComponentCount() - 1; i >= 0 && !last; --i)
            if (!dynamic_cast<TControl*>(Components(i)))
                last = Components(i);
        if (!last)
            break;
        delete last;
    }
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    // A menu with another owner can still be set here, since the loops above delete just what the
    // form owns.
    if (FMenu) {
        FMenu->DetachForm(this);
        FMenu = nullptr;
    }
    Application->FormDestroyed(this);
}

void TForm::SetMenu(TMainMenu* menu)
{
    if (menu == FMenu)
        return;
    // Read before the menu bar comes or goes, because that alters the insets. Setting the size
    // again at the end makes the window grow or shrink instead of the client area.
    const int cw = ClientWidth(), ch = ClientHeight();
    if (FMenu)
        FMenu->DetachForm(this);
    FMenu = menu;
    if (FMenu)
        FMenu->AttachForm(this);
    if (Peer())
        static_cast<TFormPeer*>(Peer())->SetMenu(menu);
    SetClientSize(cw, ch);
}

void TForm::MenuChanged(TMenuItem* item)
{
    if (Peer())
        static_cast<TFormPeer*>(Peer())->MenuChanged(item);
}

bool TForm::PostMenuClick(TMenuItem* item)
{
    return Peer() && item && static_cast<TFormPeer*>(Peer())->PostMenuClick(item);
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == FBorderStyle)
        return;
    // Kept across the change of frame, as in SetMenu.
    const int cw = ClientWidth(), ch = ClientHeight();
    FBorderStyle = style;
    if (Peer())
        static_cast<TFormPeer*>(Peer())->SetBorderStyle(style);
    SetClientSize(cw, ch);
}

TRect TForm::ClientInsets() const
{
    return Peer() ? static_cast<TFormPeer*>(Peer())->ClientInsets() : TRect{};
}

void TForm::ShowForm()
{
    SetVisible(true);
    if (Peer())
        static_cast<TFormPeer*>(Peer())->Activate();
}

void TForm::VisibleChanged()
{
    if (Visible() && OnShow)
        OnShow(this);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone)
        return;
    // Tested before caFree: the main form is not queued but ends the loop, and Finalize deletes it
    // if the application owns it.
    if (Application->MainForm() == this)
        Application->Terminate();
    else if (action == caFree)
        Release();
    else
        Hide();
}

void TForm::Release()
{
    Application->QueueRelease(this);
}

void TForm::DoCreate()
{
    if (OnCreate)
        Application->Guarded([this] { OnCreate(this); }, this);
}

// ---- TApplication ------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr)
{}

TApplication::~TApplication()
{
    // Forms left at exit are not freed: the window system may already be
    // partly gone (see Finalize).
    while (ComponentCount() > 0)
        RemoveComponent(Components(ComponentCount() - 1));
}

std::string WindowSystemProblem()
{
    return GuiBackend::StartProblem();
}

void TApplication::Initialize(int argc, char** argv)
{
    if (FInitialized)
        return;
    gParams.clear();
    // A null argument is kept as an empty text, so the indexes of ParamStr still match argv.
    for (int i = 0; i < argc; ++i)
        gParams.emplace_back(argv && argv[i] ? argv[i] : "");
    // Set before the backend starts, so a nested call during the start returns at the check above.
    FInitialized = true;
    GuiBackend::Initialize(argc, argv);
}

void TApplication::Run()
{
    if (!FInitialized)
        Initialize(0, nullptr);
    if (FMainForm)
        FMainForm->ShowForm();
    while (!FTerminated)
        HandleMessage();
    Finalize();
}

void TApplication::Finalize()
{
    // Queued forms that the application owns are deleted by the loop below, so the queue must not
    // keep them.
    FReleased.clear();
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    FMainForm = nullptr;
    if (FInitialized)
        GuiBackend::Shutdown();
    FInitialized = false;
}

void TApplication::ProcessMessages()
{
    if (!FInitialized)
        Initialize(0, nullptr);
    GuiBackend::ProcessMessages();
    ReleasePending();
}

void TApplication::HandleMessage()
{
    if (!FInitialized)
        Initialize(0, nullptr);
    GuiBackend::WaitAndProcessMessages();
    ReleasePending();
}

void TApplication::Terminate()
{
    FTerminated = true;
    // Run may be waiting for a message; without the wake-up it would not look at the flag until
    // one arrived.
    if (FInitialized)
        GuiBackend::WakeUp();
}

std::string TApplication::Title() const
{
    if (!FTitle.empty())
        return FTitle;
    return BaseNameWithoutExt(ParamStr(0));
}

void TApplication::HandleException(TPersistent* sender) noexcept
{
    // Rethrowing with no current exception would terminate the program.
    if (!std::current_exception())
        return;
    std::string msg;
    try {
        try {
            // Rethrown to sort it by type. Exception is also a std::exception, so its clause has
            // to come first for Message to be used. The outer try catches what OnException or the
            // message box throws.
            throw;
        } catch (const Exception& e) {
            msg = e.Message();
            if (OnException) {
                OnException(sender, e);
                return;
            }
        } catch (const std::exception& e) {
            msg = e.what();
            if (OnException) {
                OnException(sender, e);
                return;
            }
        } catch (...) {
            msg = "Unknown exception";
            if (OnException) {
                OnException(sender, Exception(msg));
                return;
            }
        }
        // "Disk full" becomes "Disk full.", while "Stop!" stays, as "!" sorts before ".". The cast
        // makes bytes above 127 count as large where char is signed.
        if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.')
            msg += '.';
        ShowMessageBox(msg, Title(), mbOK | mbIconError);
    } catch (...) {
        // Nothing may escape the handler; the message is lost.
    }
}

void TApplication::Guarded(const std::function<void()>& f, TPersistent* sender) noexcept
{
    // A count and not a flag, because a handler that processes messages can have another run
    // inside it. It drops only after HandleException returns, so no queued form is freed while the
    // error is being shown.
    ++FHandlerDepth;
    try {
        f();
    } catch (...) {
        HandleException(sender);
    }
    --FHandlerDepth;
}

void TApplication::QueueRelease(TForm* form)
{
    // Release may be called again before the queue is emptied; the form is still held once.
    if (std::find(FReleased.begin(), FReleased.end(), form) == FReleased.end())
        FReleased.push_back(form);
}

void TApplication::FormDestroyed(TForm* form)
{
    FReleased.erase(std::remove(FReleased.begin(), FReleased.end(), form), FReleased.end());
    if (FMainForm == form)
        FMainForm = nullptr;
}

void TApplication::ReleasePending()
{
    if (FHandlerDepth > 0)
        return;
    while (!FReleased.empty()) {
        TForm* f = FReleased.back();
        // Taken off before the delete, as the destructor changes this queue too: it removes forms
        // destroyed along with this one, and OnDestroy may add others, which the loop then frees
        // in the same pass.
        FReleased.pop_back();
        delete f;
    }
}
