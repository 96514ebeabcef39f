// The message loop of Run, as the program uses it: it ends when the main
// form closes, and then the forms and their components are freed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Forms.h"
#include "Timer.h"

namespace {

struct Log {
    int closeQueries = 0;
    bool mainDestroyed = false, otherDestroyed = false, timerGone = false;
} gLog;

struct Probe : TComponent {
    using TComponent::TComponent;
    ~Probe() override { gLog.timerGone = true; }
};

struct MainForm : TForm {
    explicit MainForm(TComponent* owner) : TForm(owner)
    {
        OnCreate = [this](TPersistent*) {
            new Probe(this);
            auto* timer = new TTimer(this);
            timer->SetInterval(5);
            timer->SetOnTimer([this](TPersistent*) { Close(); });
        };
        // The first request is refused, as an application does while a
        // job runs; the loop goes on.
        OnCloseQuery = [](TPersistent*, bool& can) { can = ++gLog.closeQueries > 1; };
        OnDestroy = [](TPersistent*) { gLog.mainDestroyed = true; };
    }
};

TEST(Run, EndsWhenTheMainFormClosesAndFreesEveryForm)
{
#ifndef _WIN32
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    static char arg0[] = "gui_run_tests";
    char* argv[] = {arg0, nullptr};
    Application->Initialize(1, argv);
    MainForm* main = nullptr;
    Application->CreateForm(&main);
    TForm* other = Application->CreateForm<TForm>();
    other->OnDestroy = [](TPersistent*) { gLog.otherDestroyed = true; };
    ASSERT_EQ(Application->MainForm(), main);

    Application->Run();

    EXPECT_EQ(gLog.closeQueries, 2);
    EXPECT_TRUE(gLog.mainDestroyed);
    EXPECT_TRUE(gLog.otherDestroyed);
    EXPECT_TRUE(gLog.timerGone);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

} // namespace
