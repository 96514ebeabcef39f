// The Qt backend's wiring: what the user does to a native widget reaches
// the portable control (inside the exception guard), what the program sets
// reaches the widget without echoing back, and start-up prepares the
// environment. Runs on Qt's offscreen platform too.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSlider>

#include <cstdlib>
#include <memory>

#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "qt/GuiQt.h"

namespace {

// Sets a value on the portable control or on the Qt widget behind it and reads the other side.
// WidgetOf leads from a control through its peer to that widget and gives null when the peer is
// not a Qt one or the widget has another class. Counters in the OnChange handlers tell one report
// from a doubled one. The application must be initialized before the first control is made.
template <class W>
W* WidgetOf(TControl* c)
{
    auto* owner = dynamic_cast<GuiQt::TQtWidgetOwner*>(c->Peer());
    return owner ? dynamic_cast<W*>(owner->Widget()) : nullptr;
}

TEST(QtStartUp, EnvironmentIsPreparedForForeignToolkits)
{
    ASSERT_TRUE(Application->Initialized());
    ASSERT_NE(std::getenv("QT_SCALE_FACTOR"), nullptr);
    EXPECT_STREQ(std::getenv("QT_SCALE_FACTOR"), "1");
    // Start-up has to remove these two variables even when the desktop session had set them.
    EXPECT_EQ(std::getenv("XDG_CURRENT_DESKTOP"), nullptr);
    EXPECT_EQ(std::getenv("DESKTOP_SESSION"), nullptr);
}

TEST(QtWiring, UserMovesReachOnChangeAndProgramMovesDoNotEcho)
{
    TComponent owner(nullptr);
    auto* bar = new TScrollBar(&owner);
    bar->SetMax(1000);
    auto* track = new TTrackBar(&owner);
    track->SetMax(100);
    int barChanges = 0, trackChanges = 0;
    bar->OnChange = [&](TPersistent*) { ++barChanges; };
    track->OnChange = [&](TPersistent*) { ++trackChanges; };
    auto* qbar = WidgetOf<QScrollBar>(bar);
    auto* qtrack = WidgetOf<QSlider>(track);
    ASSERT_TRUE(qbar && qtrack);

    bar->SetPosition(123);
    track->SetPosition(54);
    EXPECT_EQ(qbar->value(), 123);
    EXPECT_EQ(qtrack->value(), 54);
    EXPECT_EQ(qbar->maximum(), 1000);
    // One event each, from the program's own call. The change signal that the widget raises while
    // it takes over the value must not lead to a second one.
    EXPECT_EQ(barChanges, 1);
    EXPECT_EQ(trackChanges, 1);

    // Signals are not blocked here, so Qt reports the change just as for a user's move, and the
    // control has to store it and fire once.
    qbar->setValue(456); // as a drag does
    qtrack->setValue(7);
    EXPECT_EQ(bar->Position(), 456);
    EXPECT_EQ(track->Position(), 7);
    EXPECT_EQ(barChanges, 2);
    EXPECT_EQ(trackChanges, 2);
}

TEST(QtWiring, AnExceptionFromAUserChangeIsReported)
{
    std::vector<std::string> shown;
    TScopedMessageBoxHook hook([&](const TMessageBoxRequest& r) {
        shown.push_back(r.Text);
        return idOK;
    });
    TComponent owner(nullptr);
    auto* track = new TTrackBar(&owner);
    track->SetMax(100);
    track->OnChange = [](TPersistent*) { throw Exception("String too short"); };
    // The handler throws while Qt is delivering a signal, and the exception must not travel
    // through Qt's code. The guard turns it into a message box, which the hook records, and the
    // text gains a closing full stop.
    WidgetOf<QSlider>(track)->setValue(30);
    EXPECT_EQ(shown, (std::vector<std::string>{"String too short."}));
    // The position is stored before the event fires, so the failing handler does not undo the
    // move.
    EXPECT_EQ(track->Position(), 30);
}

TEST(QtWiring, ComboBoxReportsOnlyUserPicks)
{
    TComponent owner(nullptr);
    auto* box = new TComboBox(&owner);
    for (const char* s : {"Gain", "Cutoff"})
        box->Items().Add(s);
    int changes = 0;
    box->OnChange = [&](TPersistent*) { ++changes; };
    auto* q = WidgetOf<QComboBox>(box);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->count(), 2);
    box->SetItemIndex(1);
    EXPECT_EQ(q->currentIndex(), 1);
    EXPECT_EQ(changes, 0);
    // Setting the index from code does not emit activated, which Qt keeps for user choices. Both
    // calls together give the state and the signal of a real pick.
    q->setCurrentIndex(0);
    emit q->activated(0); // what a pick in the list sends
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_EQ(changes, 1);
}

TEST(QtWiring, MenuBarMirrorsItemsInOrderWithStates)
{
    auto form = std::make_unique<TForm>(nullptr);
    auto* menu = new TMainMenu(form.get());
    auto item = [&](const char* caption) {
        auto* i = new TMenuItem(form.get());
        i->SetCaption(caption);
        return i;
    };
    TMenuItem* file = item("&File");
    menu->Items()->Add(file);
    TMenuItem* grab = item("Grab Knobs...");
    for (TMenuItem* i : {item("Open VST Plugin..."), grab, item("-"), item("E&xit")})
        file->Add(i);
    grab->SetEnabled(false);
    form->SetMenu(menu);

    auto* owner = dynamic_cast<GuiQt::TQtWidgetOwner*>(form->Peer());
    auto* bar = owner->Widget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "&File");
    QMenu* drop = bar->actions()[0]->menu();
    ASSERT_NE(drop, nullptr);
    // The list holds pointers to the actions. The state change at the end must therefore update
    // the existing action and not rebuild the menu, or acts[1] would no longer belong to it.
    const QList<QAction*> acts = drop->actions();
    ASSERT_EQ(acts.size(), 4);
    EXPECT_EQ(acts[0]->text(), "Open VST Plugin...");
    EXPECT_FALSE(acts[1]->isEnabled());
    EXPECT_TRUE(acts[2]->isSeparator());
    EXPECT_EQ(acts[3]->text(), "E&xit");
    grab->SetEnabled(true);
    EXPECT_TRUE(acts[1]->isEnabled());
}

TEST(QtWiring, FontsAreSizedInPixels)
{
    TComponent owner(nullptr);
    auto* panel = new TPanel(&owner);
    panel->Font().SetName("Tahoma");
    panel->Font().SetHeight(-11);
    // A negative height is a character height in pixels, so -11 has to arrive as pixel size 11. A
    // font sized in points would report -1 here.
    EXPECT_EQ(WidgetOf<QWidget>(panel)->font().pixelSize(), 11);
}

} // namespace
