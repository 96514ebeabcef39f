// Forms and the application object. User-interface thread only.
//
// Start-up order: Application->Initialize(argc, argv); CreateForm for the
// main form (the first form created that way) and any others;
// Application->Run(), which shows the main form and runs the message loop
// until the main form closes or Terminate is called.
//
// A form's destructor raises OnDestroy and then frees the components it
// owns while its native window still exists: first those that are not
// controls (last created first: menus, dialogs, timers, a plug-in host),
// then the controls, so plug-in editors close before their parent windows
// go.
//
// The default exception handler: every event the window system delivers
// (menu clicks, timers, control changes, OnCreate run by CreateForm, close
// requests) runs inside the application's guard. An exception escaping the
// handler is shown with its message in a message box (ShowMessageBox with
// mbIconError and the application's title; as the class library does, a
// "." is added when the message's last character sorts after "."), and
// the program goes on.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "Controls.h"

class TMainMenu;
class TMenuItem;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TPersistent* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TPersistent* sender, bool& canClose)>;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// A top-level window (or, with a parent, a window nested in a control).
// Forms start hidden. The client area is the window less the menu bar.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    std::string ClassName() const override { return "TForm"; }

    TMainMenu* Menu() const { return FMenu; }
    // Shows `menu` as the form's menu bar (nullptr: none). The client size
    // stays; the outer height changes by the menu bar's height.
    void SetMenu(TMainMenu* menu);

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    // Shows the form and gives it the keyboard focus.
    void ShowForm();
    // Asks OnCloseQuery (default: may close); when allowed, raises OnClose
    // with caHide and acts on the action: caNone keeps the form; the main
    // form ends the application (Terminate); otherwise caHide hides,
    // caFree releases the form. Close from a handler is safe.
    void Close();
    // True when OnCloseQuery allows closing.
    virtual bool CloseQuery();
    // Frees the form after the event being handled now has returned (at the
    // next message-loop pass outside every handler).
    void Release();

    // Run by TApplication::CreateForm after the constructor (inside the
    // application's guard); raises OnCreate.
    void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // For backends: the user asked the window system to close the form.
    void PeerCloseRequested() { Close(); }
    // For the menu: the menu's items or structure changed.
    void MenuChanged(TMenuItem* item);
    // For tests: queue a click on `item` through the native menu bar, as the
    // user's choice would come (see TFormPeer::PostMenuClick); the next
    // ProcessMessages delivers it. False when the native menu does not
    // offer the item enabled.
    bool PostMenuClick(TMenuItem* item);

protected:
    TRect ClientInsets() const override;
    void VisibleChanged() override;

private:
    TMainMenu* FMenu = nullptr;
    TFormBorderStyle FBorderStyle = bsSizeable;
};

using TExceptionEvent = std::function<void(TPersistent* sender, const std::exception& e)>;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    std::string ClassName() const override { return "TApplication"; }

    // Keeps the command line for ParamStr and starts the window system.
    // On Linux, before the toolkit starts: QT_SCALE_FACTOR=1, the desktop
    // session variables cleared (plug-ins built on other toolkits crash
    // under a foreign theme), the toolkit gets no command-line options of
    // ours. Safe to call again (later calls change nothing); creating any
    // control first starts the window system with an empty command line.
    void Initialize(int argc, char** argv);
    bool Initialized() const { return FInitialized; }

    // Creates a form of class T owned by the application, runs its
    // DoCreate (OnCreate), stores it in `ref` (when given) and returns it.
    // The first form created this way is the main form.
    template <class T>
    T* CreateForm(T** ref = nullptr)
    {
        T* form = new T(this);
        if (ref)
            *ref = form;
        if (!FMainForm)
            FMainForm = form;
        form->DoCreate();
        return form;
    }
    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and handles messages until Terminate; then frees
    // the forms and shuts the window system down (Finalize), so closing
    // the main form frees its components while the window system still
    // runs.
    void Run();
    // Frees every component the application owns (forms, last created
    // first), then shuts the window system down. Run does it at its end;
    // a program or test that never calls Run may call it itself. Without
    // it, forms left at exit are not freed.
    void Finalize();
    // Handles every pending message, then returns (never waits).
    void ProcessMessages();
    // Waits for at least one message and handles it.
    void HandleMessage();
    // Ends Run after the current message.
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The executable's name without folder and extension.
    std::string Title() const;
    void SetTitle(const std::string& title) { FTitle = title; }

    // The default exception handler: call inside a catch block. Raises
    // OnException when set, otherwise shows the message in a message box.
    // Never throws.
    void HandleException(TPersistent* sender) noexcept;
    TExceptionEvent OnException;

    // Runs `f` inside the guard: an escaping exception goes to
    // HandleException. Backends deliver every event through it.
    void Guarded(const std::function<void()>& f, TPersistent* sender = nullptr) noexcept;
    // True while a guarded event handler runs.
    bool InEventHandler() const { return FHandlerDepth > 0; }

    // For forms: free `form` once no handler is running.
    void QueueRelease(TForm* form);
    // For forms: the main form is being destroyed.
    void FormDestroyed(TForm* form);

private:
    void ReleasePending();

    bool FInitialized = false;
    bool FTerminated = false;
    TForm* FMainForm = nullptr;
    std::string FTitle;
    int FHandlerDepth = 0;
    std::vector<TForm*> FReleased;
};

// The one application object.
extern TApplication* Application;

// Why the window system cannot start here ("" when it can): on Linux no
// DISPLAY, or an X display that does not answer (the toolkit would abort
// the process). Call before Application->Initialize; any thread.
std::string WindowSystemProblem();

// The command line given to Initialize: ParamStr(0) is the program,
// ParamStr(1..ParamCount()) the arguments; "" outside that range.
std::string ParamStr(int index);
int ParamCount();
