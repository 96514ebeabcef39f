// Qt backend: the peers of forms, panels, labels, scroll bars, track bars
// and combo boxes. No moc: signals are connected to lambdas.
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

#include <map>

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "GuiQt.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace GuiQt {

// Yields null for a null control, for one without a peer and for a peer that is no TQtWidgetOwner,
// since dynamic_cast passes null through. Callers use the result as the parent for child widgets.
QWidget* ClientWidgetOf(TWinControl* control)
{
    auto* owner = control ? dynamic_cast<TQtWidgetOwner*>(control->Peer()) : nullptr;
    return owner ? owner->ClientWidget() : nullptr;
}

} // namespace GuiQt

using namespace GuiQt;

namespace {

// ---- forms ---------------------------------------------------------------------

class TFormWidget : public QWidget {
public:
    explicit TFormWidget(TForm* form) : FForm(form)
    {
        FMenuBar = new QMenuBar(this);
        // Keeps the bar inside this widget on every platform, so that MenuHeight can measure it
        // and Layout can place it above the client area.
        FMenuBar->setNativeMenuBar(false);
        FMenuBar->hide();
        FClient = new QWidget(this);
    }

    QMenuBar* MenuBar() const { return FMenuBar; }
    QWidget* Client() const { return FClient; }
    bool HasMenu() const { return FHasMenu; }
    // The flag must be set before Layout runs, because MenuHeight reads it and gives 0 as long as
    // it is false.
    void SetHasMenu(bool has)
    {
        FHasMenu = has;
        FMenuBar->setVisible(has);
        Layout();
    }
    // The bar may wrap its items onto more rows when narrow, so its height depends on the width.
    // The width is raised to at least 1, and when Qt gives no positive height for it the size hint
    // is used instead.
    int MenuHeight(int width) const
    {
        if (!FHasMenu)
            return 0;
        const int h = FMenuBar->heightForWidth(width > 0 ? width : 1);
        return h > 0 ? h : FMenuBar->sizeHint().height();
    }
    // Splits the widget into the menu strip and the client area below it. With a size of 400 x 300
    // and a menu height of 22, the client gets (0, 22) and 400 x 278. A form lower than its menu
    // gets a client of height 0, not a negative one.
    void Layout()
    {
        const int mh = MenuHeight(width());
        FMenuBar->setGeometry(0, 0, width(), mh);
        FClient->setGeometry(0, mh, width(), std::max(0, height() - mh));
    }
    // True while the peer itself moves or resizes the widget. Report then stays silent, so the
    // form does not get its own change back as if the user had made it.
    bool FPushing = false;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // Layout goes before Report, so the client area already has its new size when the form
        // hears of the change.
        Layout();
        Report();
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        Report();
    }
    void closeEvent(QCloseEvent* e) override
    {
        // The form decides (OnCloseQuery/OnClose); Qt never closes it.
        e->ignore();
        TForm* form = FForm;
        Deliver(form, [form] { form->PeerCloseRequested(); });
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
    }

private:
    void Report()
    {
        if (FPushing)
            return;
        TForm* form = FForm;
        // For a top-level window pos() is the corner of the frame, while width() and height()
        // leave the frame out. SetBounds uses move() and resize(), which count the same way, so a
        // reported rectangle can be pushed back without the window drifting.
        const QPoint pos = isWindow() ? this->pos() : geometry().topLeft();
        const TRect r = Rect(pos.x(), pos.y(), pos.x() + width(), pos.y() + height());
        Deliver(form, [form, r] { form->PeerBoundsChanged(r); });
    }

    TForm* FForm;
    QMenuBar* FMenuBar;
    QWidget* FClient;
    bool FHasMenu = false;
};

class TQtFormPeer : public TQtPeer<TFormPeer> {
public:
    explicit TQtFormPeer(TForm* form) : TQtPeer(form, new TFormWidget(form)), FForm(form)
    {
        // Closing must not delete the widget, as the peer goes on using it. The form decides what
        // a close request leads to.
        FWidget->setAttribute(Qt::WA_DeleteOnClose, false);
        ApplyFlags();
    }
    ~TQtFormPeer() override { DropMenuObjects(); }

    QWidget* ClientWidget() const override { return W()->Client(); }

    // Qt's setParent hides the widget, moves it and clears its window type, so flags, bounds and
    // visibility are all applied again afterwards. FHasParent is set first because ApplyFlags
    // reads it.
    void SetParent(TWinControl* parent) override
    {
        FHasParent = parent != nullptr;
        FWidget->setParent(parent ? ClientWidgetOf(parent) : nullptr);
        ApplyFlags();
        SetBounds(FForm->BoundsRect());
        ApplyVisible();
    }
    void SetBounds(const TRect& b) override
    {
        // Qt sends move and resize events from inside the calls below. The flag has to cover them
        // all, and is cleared only after the last one.
        W()->FPushing = true;
        if (FWidget->isWindow()) {
            FWidget->move(b.Left, b.Top);
            FWidget->resize(b.Width(), b.Height());
        } else {
            FWidget->setGeometry(b.Left, b.Top, b.Width(), b.Height());
        }
        // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent
        // can't be relied on to have placed the menu and client by now.
        W()->Layout();
        W()->FPushing = false;
    }
    void SetCaption(const std::string& caption) override { FWidget->setWindowTitle(ToQ(caption)); }
    void SetColor(TColor color) override
    {
        TQtPeer::SetColor(color);
        FWidget->update();
    }
    // Only the top inset can differ from 0: it is the height of the menu bar at the form's own
    // width, which need not have reached the widget yet.
    TRect ClientInsets() const override { return Rect(0, W()->MenuHeight(FForm->Width()), 0, 0); }
    void SetBorderStyle(int style) override
    {
        FBorderStyle = style;
        ApplyFlags();
    }
    void SetMenu(TMainMenu* menu) override
    {
        FMenu = menu;
        Rebuild();
    }
    // A null item means that the whole menu changed. An item without an action, such as one that
    // was hidden or a separator when the menu was built, also needs a rebuild. For a known item
    // the existing action is updated in place, which leaves open menus and the other actions
    // alone.
    void MenuChanged(TMenuItem* item) override
    {
        if (!item) {
            Rebuild();
            return;
        }
        auto it = FActions.find(item);
        if (it == FActions.end()) {
            Rebuild();
            return;
        }
        QAction* a = it->second.data();
        if (!a)
            return;
        a->setText(ToQ(item->Caption()));
        a->setEnabled(item->Enabled());
        // An item is checkable only while it is checked, so a click on an unchecked one does not
        // tick it by itself. setCheckable comes first because a tick shows only on a checkable
        // action.
        a->setCheckable(item->Checked());
        a->setChecked(item->Checked());
    }
    void Activate() override
    {
        FWidget->raise();
        FWidget->activateWindow();
    }
    // Returns true when the click has been queued, not when it has been handled. Unknown and
    // disabled items and those that open a drop-down are refused.
    bool PostMenuClick(TMenuItem* item) override
    {
        auto it = FActions.find(item);
        if (it == FActions.end() || !it->second || !it->second->isEnabled() || it->second->menu())
            return false;
        // A disabled drop-down hides its items from the user.
        for (TMenuItem* p = item->ParentItem(); p && p->ParentItem(); p = p->ParentItem()) {
            auto pit = FActions.find(p);
            if (pit == FActions.end() || !pit->second || !pit->second->isEnabled())
                return false;
        }
        // The handler runs later from the event loop, not inside this call. If a rebuild deletes
        // the action before that, Qt drops the queued call.
        QMetaObject::invokeMethod(it->second.data(), "trigger", Qt::QueuedConnection);
        return true;
    }

protected:
    void ApplyVisible() override
    {
        const bool show = FForm->Visible();
        // Returning here also avoids preparing the window for capture again when nothing changes.
        if (show == FWidget->isVisible())
            return;
        FWidget->setVisible(show);
        if (show && FWidget->isWindow())
            PrepareTopLevel(FWidget);
    }

private:
    TFormWidget* W() const { return static_cast<TFormWidget*>(FWidget.data()); }

    // Does nothing for a form embedded in a parent widget, which has no frame to style. If the
    // parent had no client widget, the form is still a window and does get its flags.
    void ApplyFlags()
    {
        if (!FWidget->isWindow() && FHasParent)
            return;
        Qt::WindowFlags f = Qt::Window;
        // Qt::Tool and Qt::Dialog already contain the Qt::Window bit, so they replace the value,
        // while the frameless hint is added to it.
        switch (FBorderStyle) {
        case bsNone: f |= Qt::FramelessWindowHint; break;
        case bsToolWindow:
        case bsSizeToolWin: f = Qt::Tool; break;
        case bsDialog: f = Qt::Dialog; break;
        default: break;
        }
        // Changing flags recreates the native window (and a plug-in editor
        // inside it would be lost): only when they really change.
        if (FWidget->windowFlags() == f)
            return;
        // setWindowFlags hides the widget, so one that was on screen has to be shown again.
        const bool wasVisible = FWidget->isVisible();
        FWidget->setWindowFlags(f);
        if (wasVisible)
            FWidget->show();
    }

    void DropMenuObjects()
    {
        // deleteLater: a rebuild may come from inside an action's handler.
        for (auto& [item, action] : FActions) {
            (void)item;
            // The action of a drop-down belongs to its QMenu and goes with it in the loop below.
            // Deleting it here as well would free it twice.
            if (action && !action->menu())
                action->deleteLater();
        }
        FActions.clear();
        for (QMenu* m : FMenus)
            m->deleteLater();
        FMenus.clear();
    }

    // Exactly one of `bar` and `menu` is set: the bar for the top level, the menu for the levels
    // below, which the recursion fills. A hidden item is skipped together with everything under
    // it. Neither it nor a separator gets an entry in FActions.
    void AddItems(TMenuItem* parent, QMenuBar* bar, QMenu* menu)
    {
        for (int i = 0; i < parent->Count(); ++i) {
            TMenuItem* item = parent->Items(i);
            if (!item->Visible())
                continue;
            if (item->IsLine()) {
                if (menu)
                    menu->addSeparator();
                else
                    bar->addSeparator();
                continue;
            }
            QAction* action;
            if (item->Count() > 0) {
                auto* sub = new QMenu(ToQ(item->Caption()), FWidget);
                FMenus.push_back(sub);
                AddItems(item, nullptr, sub);
                action = sub->menuAction();
            } else {
                action = new QAction(ToQ(item->Caption()), FWidget);
                QObject::connect(action, &QAction::triggered, [item] { Deliver(item, [item] { item->Click(); }); });
            }
            action->setEnabled(item->Enabled());
            action->setCheckable(item->Checked());
            action->setChecked(item->Checked());
            if (menu)
                menu->addAction(action);
            else
                bar->addAction(action);
            // Drop-downs are recorded too, through their menu action: PostMenuClick looks up the
            // ancestors of an item here to see whether they are enabled.
            FActions[item] = action;
        }
    }

    void Rebuild()
    {
        QMenuBar* bar = W()->MenuBar();
        // The bar lets go of its actions before they are dropped. SetHasMenu comes last, since the
        // bar's height depends on the items just added.
        bar->clear();
        DropMenuObjects();
        if (FMenu)
            AddItems(FMenu->Items(), bar, nullptr);
        W()->SetHasMenu(FMenu != nullptr);
    }

    TForm* FForm;
    int FBorderStyle = bsSizeable;
    TMainMenu* FMenu = nullptr;
    // QPointer turns null when Qt deletes an action, so each lookup checks the pointer as well as
    // the entry.
    std::map<TMenuItem*, QPointer<QAction>> FActions;
    std::vector<QMenu*> FMenus;
};

// ---- panels --------------------------------------------------------------------

class TPanelWidget : public QWidget {
public:
    QString Caption;
    int BevelOuter = bvRaised, BevelInner = bvNone;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, palette().color(QPalette::Window));
        QRect inner = r;
        // The outer bevel is drawn first, and each one moves the rectangle in by a pixel on every
        // side. A 100 x 50 panel with two bevels draws the second from (1, 1) to (98, 48) and
        // centres its caption in the 96 x 46 left. bvSpace moves in without drawing, bvNone does
        // neither.
        for (int bevel : {BevelOuter, BevelInner}) {
            if (bevel == bvRaised || bevel == bvLowered) {
                const QColor light(255, 255, 255), dark(160, 160, 160);
                const QColor tl = bevel == bvRaised ? light : dark, br = bevel == bvRaised ? dark : light;
                p.setPen(tl);
                p.drawLine(inner.topLeft(), inner.topRight());
                p.drawLine(inner.topLeft(), inner.bottomLeft());
                // The bottom and right edges are drawn last, so their colour wins in the two
                // corners they share with the top and left edges.
                p.setPen(br);
                p.drawLine(inner.bottomLeft(), inner.bottomRight());
                p.drawLine(inner.topRight(), inner.bottomRight());
                inner.adjust(1, 1, -1, -1);
            } else if (bevel == bvSpace) {
                inner.adjust(1, 1, -1, -1);
            }
        }
        if (!Caption.isEmpty()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.setFont(font());
            p.drawText(inner, Qt::AlignCenter, Caption);
        }
    }
};

class TQtPanelPeer : public TQtPeer<TPanelPeer> {
public:
    explicit TQtPanelPeer(TPanel* panel) : TQtPeer(panel, new TPanelWidget) {}
    void SetCaption(const std::string& caption) override
    {
        W()->Caption = ToQ(caption);
        FWidget->update();
    }
    void SetColor(TColor color) override
    {
        TQtPeer::SetColor(color);
        FWidget->update();
    }
    void SetBevel(int outer, int inner) override
    {
        W()->BevelOuter = outer;
        W()->BevelInner = inner;
        FWidget->update();
    }

private:
    TPanelWidget* W() const { return static_cast<TPanelWidget*>(FWidget.data()); }
};

// ---- labels --------------------------------------------------------------------

class TQtLabelPeer : public TQtPeer<TLabelPeer> {
public:
    explicit TQtLabelPeer(TLabel* label) : TQtPeer(label, new QLabel)
    {
        // Left to itself QLabel guesses the format, and a caption that looks like HTML would be
        // shown as markup.
        L()->setTextFormat(Qt::PlainText);
        L()->setMargin(0);
        L()->setIndent(0);
    }
    void SetCaption(const std::string& caption) override { L()->setText(ToQ(caption)); }
    void SetColor(TColor) override {} // labels show their parent's background
    void SetAlignment(TAlignment a) override
    {
        // Any value other than centre or right counts as left. The text stays at the top, where
        // QLabel would centre it vertically by default.
        const Qt::Alignment h = a == taCenter ? Qt::AlignHCenter : a == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
        L()->setAlignment(h | Qt::AlignTop);
    }

private:
    QLabel* L() const { return static_cast<QLabel*>(FWidget.data()); }
};

// ---- scroll bars ---------------------------------------------------------------

class TQtScrollBarPeer : public TQtPeer<TScrollBarPeer> {
public:
    explicit TQtScrollBarPeer(TScrollBar* bar) : TQtPeer(bar, new QScrollBar(Qt::Horizontal))
    {
        // valueChanged also fires when the program sets a value. The setters below block signals,
        // so the control hears only of changes it did not push itself.
        QObject::connect(S(), &QScrollBar::valueChanged,
                         [bar](int v) { Deliver(bar, [bar, v] { bar->PeerPositionChanged(v); }); });
    }
    void SetKind(int kind) override
    {
        const QSignalBlocker block(S());
        S()->setOrientation(kind == sbVertical ? Qt::Vertical : Qt::Horizontal);
    }
    void SetParams(int position, int min, int max) override
    {
        const QSignalBlocker block(S());
        // The range goes first because Qt clamps a value to the current range. Going from 0..100
        // to 0..200 with position 150, the other order would leave the bar at 100.
        S()->setRange(min, max);
        S()->setValue(position);
    }
    void SetSteps(int smallChange, int largeChange) override
    {
        const QSignalBlocker block(S());
        S()->setSingleStep(smallChange);
        // The page step also decides how long the thumb is in relation to the range.
        S()->setPageStep(largeChange);
    }

private:
    QScrollBar* S() const { return static_cast<QScrollBar*>(FWidget.data()); }
};

// ---- track bars ----------------------------------------------------------------

class TQtTrackBarPeer : public TQtPeer<TTrackBarPeer> {
public:
    explicit TQtTrackBarPeer(TTrackBar* bar) : TQtPeer(bar, new QSlider(Qt::Horizontal))
    {
        QObject::connect(S(), &QSlider::valueChanged,
                         [bar](int v) { Deliver(bar, [bar, v] { bar->PeerPositionChanged(v); }); });
    }
    void SetOrientation(int o) override
    {
        const QSignalBlocker block(S());
        S()->setOrientation(o == trVertical ? Qt::Vertical : Qt::Horizontal);
    }
    void SetParams(int position, int min, int max) override
    {
        // setRange may clamp the old value and report that too, so the block has to cover both
        // calls.
        const QSignalBlocker block(S());
        S()->setRange(min, max);
        S()->setValue(position);
    }
    void SetTicks(int frequency, int tickStyle, int tickMarks) override
    {
        S()->setTickInterval(frequency);
        // TicksAbove and TicksBelow have the same values as TicksLeft and TicksRight, so this
        // choice serves vertical bars as well. Any other tickMarks value puts the ticks below or
        // to the right.
        if (tickStyle == tsNone)
            S()->setTickPosition(QSlider::NoTicks);
        else
            S()->setTickPosition(tickMarks == tmBoth      ? QSlider::TicksBothSides
                                 : tickMarks == tmTopLeft ? QSlider::TicksAbove
                                                          : QSlider::TicksBelow);
    }
    void SetSteps(int lineSize, int pageSize) override
    {
        S()->setSingleStep(lineSize);
        S()->setPageStep(pageSize);
    }

private:
    QSlider* S() const { return static_cast<QSlider*>(FWidget.data()); }
};

// ---- combo boxes ---------------------------------------------------------------

class TQtComboBoxPeer : public TQtPeer<TComboBoxPeer> {
public:
    explicit TQtComboBoxPeer(TComboBox* box) : TQtPeer(box, new QComboBox)
    {
        // Pressing Enter in the edit field must not add the typed text to the list, or item
        // indexes would no longer match those passed to SetItems.
        C()->setInsertPolicy(QComboBox::NoInsert);
        // `activated` comes only from the user's choice, also when the same item is picked again.
        // In an editable box a pick can change the text too, and then both signals are reported.
        QObject::connect(C(), QOverload<int>::of(&QComboBox::activated),
                         [box](int i) { Deliver(box, [box, i] { box->PeerItemPicked(i); }); });
        QObject::connect(C(), &QComboBox::editTextChanged, [box](const QString& t) {
            // Copied out here because `t` is a reference that is good only during the signal.
            const std::string text = FromQ(t);
            Deliver(box, [box, text] { box->PeerTextEdited(text); });
        });
    }
    void SetColor(TColor color) override
    {
        QPalette pal = FWidget->palette();
        pal.setColor(QPalette::Base, ToQColor(color));
        FWidget->setPalette(pal);
    }
    void SetStyle(int style) override
    {
        const QSignalBlocker block(C());
        // Both styles with an edit field map to Qt's editable box, and any other style to a plain
        // list. Signals are blocked because the switch can change the text.
        C()->setEditable(style == csDropDown || style == csSimple);
    }
    void SetItems(const std::vector<std::string>& items) override
    {
        const QSignalBlocker block(C());
        // Clearing the list empties the edit field, and Qt then makes the first item added the
        // current one. The typed text is therefore saved here and put back at the end.
        const QString text = C()->isEditable() ? C()->currentText() : QString();
        C()->clear();
        for (const std::string& s : items)
            C()->addItem(ToQ(s));
        if (C()->isEditable())
            C()->setEditText(text);
    }
    void SetSelection(int index, const std::string& text) override
    {
        const QSignalBlocker block(C());
        // Choosing an item overwrites the edit text, so the text is set afterwards. With index -1
        // and text "abc", no item is current and an editable box still shows "abc".
        C()->setCurrentIndex(index);
        if (C()->isEditable())
            C()->setEditText(ToQ(text));
    }
    void SetItemHeight(int) override {} // the style decides

private:
    QComboBox* C() const { return static_cast<QComboBox*>(FWidget.data()); }
};

} // namespace

namespace GuiBackend {

std::unique_ptr<TFormPeer> CreateFormPeer(TForm* form)
{
    // Must come before the peer is built: its constructor creates a QWidget, and Qt aborts if
    // there is no QApplication yet. The other factories keep the same order.
    EnsureStarted();
    return std::make_unique<TQtFormPeer>(form);
}

std::unique_ptr<TPanelPeer> CreatePanelPeer(TPanel* panel)
{
    EnsureStarted();
    return std::make_unique<TQtPanelPeer>(panel);
}

std::unique_ptr<TLabelPeer> CreateLabelPeer(TLabel* label)
{
    EnsureStarted();
    return std::make_unique<TQtLabelPeer>(label);
}

std::unique_ptr<TScrollBarPeer> CreateScrollBarPeer(TScrollBar* bar)
{
    EnsureStarted();
    return std::make_unique<TQtScrollBarPeer>(bar);
}

std::unique_ptr<TTrackBarPeer> CreateTrackBarPeer(TTrackBar* bar)
{
    EnsureStarted();
    return std::make_unique<TQtTrackBarPeer>(bar);
}

std::unique_ptr<TComboBoxPeer> CreateComboBoxPeer(TComboBox* box)
{
    EnsureStarted();
    return std::make_unique<TQtComboBoxPeer>(box);
}

} // namespace GuiBackend
