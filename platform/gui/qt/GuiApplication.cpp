// Qt backend: start-up and shutdown, the message loop steps, message boxes,
// file dialogs and timers.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Capture.h"
#include "Dialogs.h"
#include "GuiQt.h"
#include "Timer.h"

// Last: its macros must not meet the headers above.
#include <X11/Xlib.h>

namespace {
QApplication* gApp = nullptr;
// QApplication keeps references to these for its whole life.
int gQtArgc = 1;
std::string gQtProgram = "vorlatch";
char* gQtArgv[2] = {nullptr, nullptr};

bool Contains(const char* s, const char* part)
{
    return s && std::string(s).find(part) != std::string::npos;
}

void PrepareEnvironment()
{
    // Pixel sizes must be the plug-in's: no scaling of our windows.
    setenv("QT_SCALE_FACTOR", "1", 1);
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    unsetenv("QT_ENABLE_HIGHDPI_SCALING");
    // With the desktop's theme Qt loads the GTK 3 theme into the process;
    // GTK 2 based plug-ins then crash. Without a desktop it loads none.
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("DESKTOP_SESSION");
    if (Contains(getenv("QT_QPA_PLATFORMTHEME"), "gtk"))
        unsetenv("QT_QPA_PLATFORMTHEME");
    // Without a login session (Xvfb, batch workers) Qt falls back to a
    // private folder of its own and warns about it on stderr for every
    // process; give it that same folder up front.
    if (!getenv("XDG_RUNTIME_DIR")) {
        const std::string dir = "/tmp/runtime-" + std::to_string(getuid());
        struct stat st {};
        if ((mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && stat(dir.c_str(), &st) == 0 &&
            st.st_uid == getuid() && (st.st_mode & 0777) == 0700)
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 0);
    }
}
} // namespace

namespace GuiQt {

void EnsureStarted()
{
    if (!Application->Initialized())
        Application->Initialize(0, nullptr);
}

QFont ToQFont(const TFont& font)
{
    QFont f(ToQ(font.Name()));
    const int h = font.Height();
    // Negative: the character height; positive: the cell height, of which
    // the character takes about 80%.
    f.setPixelSize(h < 0 ? -h : (h > 0 ? (h * 4 + 2) / 5 : 11));
    f.setBold(font.Style() & fsBold);
    f.setItalic(font.Style() & fsItalic);
    f.setUnderline(font.Style() & fsUnderline);
    f.setStrikeOut(font.Style() & fsStrikeOut);
    return f;
}

} // namespace GuiQt

namespace GuiBackend {

std::string StartProblem()
{
    // Another platform plug-in (offscreen, for tests) needs no X server.
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string(platform).rfind("xcb", 0) != 0)
        return std::string();
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        return "no display (DISPLAY is not set)";
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        return std::string("cannot open the display ") + display;
    XCloseDisplay(x);
    return std::string();
}

void Initialize(int argc, char** argv)
{
    if (gApp)
        return;
    PrepareEnvironment();
    // The toolkit sees only the program name: arguments are ours (a
    // plug-in path must never be read as a toolkit option).
    if (argc > 0 && argv && argv[0])
        gQtProgram = argv[0];
    gQtArgv[0] = gQtProgram.data();
    gQtArgc = 1;
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    gApp = new QApplication(gQtArgc, gQtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    GuardWindowSystemErrors();
}

void Shutdown()
{
    GuiQt::ShutdownCapture();
    if (!gApp)
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete gApp;
    gApp = nullptr;
}

namespace {
void FlushDeferredDeletes()
{
    // Outside Qt's own exec() nothing deletes objects marked deleteLater.
    if (!Application->InEventHandler())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

void ProcessMessages()
{
    GuiQt::EnsureStarted();
    // A plug-in may have replaced the X error handler since the last pass.
    GuardWindowSystemErrors();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    FlushDeferredDeletes();
}

void WaitAndProcessMessages()
{
    GuiQt::EnsureStarted();
    GuardWindowSystemErrors();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    FlushDeferredDeletes();
}

void WakeUp()
{
    if (auto* d = QAbstractEventDispatcher::instance(gApp ? gApp->thread() : nullptr))
        d->wakeUp();
}

int ShowMessageBox(const std::string& text, const std::string& caption, int flags)
{
    GuiQt::EnsureStarted();
    QMessageBox box;
    box.setWindowTitle(GuiQt::ToQ(caption));
    box.setText(GuiQt::ToQ(text));
    switch (flags & 0xF0) {
    case mbIconError: box.setIcon(QMessageBox::Critical); break;
    case mbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case mbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case mbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Choice> choices;
    switch (flags & 0xF) {
    case mbOKCancel: choices = {{QMessageBox::Ok, idOK}, {QMessageBox::Cancel, idCancel}}; break;
    case mbYesNoCancel:
        choices = {{QMessageBox::Yes, idYes}, {QMessageBox::No, idNo}, {QMessageBox::Cancel, idCancel}};
        break;
    case mbYesNo: choices = {{QMessageBox::Yes, idYes}, {QMessageBox::No, idNo}}; break;
    default: choices = {{QMessageBox::Ok, idOK}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    const int answer = box.exec();
    for (const Choice& c : choices)
        if (answer == c.button)
            return c.id;
    // Closed without a button: the "cancel" answer of the set.
    return choices.size() > 1 ? choices.back().id : idOK;
}

bool ExecuteFileDialog(TOpenDialog& dialog)
{
    GuiQt::EnsureStarted();
    const bool save = dialog.IsSaveDialog();
    const TOpenOptions opt = dialog.Options();
    QFileDialog fd;
    // Qt's own dialog: a desktop's dialog would pull its toolkit in.
    fd.setOption(QFileDialog::DontUseNativeDialog, true);
    fd.setWindowTitle(dialog.Title().empty() ? (save ? QStringLiteral("Save As") : QStringLiteral("Open"))
                                             : GuiQt::ToQ(dialog.Title()));
    if (!dialog.InitialDir().empty())
        fd.setDirectory(GuiQt::ToQ(dialog.InitialDir()));
    QStringList filters;
    for (const TFilterEntry& e : ParseFilter(dialog.Filter())) {
        QStringList pats;
        for (const std::string& p : e.Patterns)
            pats << GuiQt::ToQ(p);
        const QString joined = pats.join(' ');
        QString desc = GuiQt::ToQ(e.Description);
        // Qt reads the patterns from the last "(...)" of an entry.
        if (!desc.endsWith("(" + joined + ")"))
            desc += " (" + joined + ")";
        filters << desc;
    }
    if (!filters.isEmpty()) {
        fd.setNameFilters(filters);
        const int index = dialog.FilterIndex() - 1;
        if (index >= 0 && index < filters.size())
            fd.selectNameFilter(filters[index]);
    }
    if (!dialog.DefaultExt().empty())
        fd.setDefaultSuffix(GuiQt::ToQ(dialog.DefaultExt()));
    if (save) {
        fd.setAcceptMode(QFileDialog::AcceptSave);
        fd.setFileMode(QFileDialog::AnyFile);
        if (!(opt & ofOverwritePrompt))
            fd.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        fd.setAcceptMode(QFileDialog::AcceptOpen);
        fd.setFileMode((opt & ofAllowMultiSelect)                    ? QFileDialog::ExistingFiles
                       : (opt & (ofFileMustExist | ofPathMustExist)) ? QFileDialog::ExistingFile
                                                                     : QFileDialog::AnyFile);
    }
    if (!dialog.FileName().empty())
        fd.selectFile(GuiQt::ToQ(dialog.FileName()));
    if (fd.exec() != QDialog::Accepted)
        return false;
    std::vector<std::string> files;
    for (const QString& f : fd.selectedFiles())
        files.push_back(GuiQt::FromQ(f));
    if (files.empty())
        return false;
    const int chosen = filters.indexOf(fd.selectedNameFilter());
    dialog.SetResult(files, chosen >= 0 ? chosen + 1 : dialog.FilterIndex());
    return true;
}

namespace {
class TQtTimerPeer : public TTimerPeer {
public:
    TQtTimerPeer(TTimer* timer, int intervalMs) : FTimer(new QTimer)
    {
        FTimer->setInterval(intervalMs);
        FConnection = QObject::connect(FTimer, &QTimer::timeout,
                                       [timer] { GuiQt::Deliver(timer, [timer] { timer->PeerTimer(); }); });
        FTimer->start();
    }
    ~TQtTimerPeer() override
    {
        FTimer->stop();
        QObject::disconnect(FConnection);
        // The timer may be the one whose signal is running now.
        FTimer->deleteLater();
    }

private:
    QTimer* FTimer;
    QMetaObject::Connection FConnection;
};
} // namespace

std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer* timer, int intervalMs)
{
    GuiQt::EnsureStarted();
    return std::make_unique<TQtTimerPeer>(timer, intervalMs);
}

} // namespace GuiBackend
