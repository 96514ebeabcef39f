// Private to the Qt backend: the base of every control peer, conversions
// between the portable and the Qt types, and the start-up helpers.
// User-interface thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

#include "Controls.h"
#include "Forms.h"
#include "GuiPeers.h"

namespace GuiQt {

inline QString ToQ(const std::string& s)
{
    return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string FromQ(const QString& s)
{
    const QByteArray b = s.toLocal8Bit();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// 0x00BBGGRR to a QColor.
inline QColor ToQColor(TColor c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QFont ToQFont(const TFont& font);

// Starts the application object when no one has yet (controls made before
// Application->Initialize).
void EnsureStarted();

// Runs a control's Peer* call for a user action inside the application's
// exception guard.
template <class F>
void Deliver(TPersistent* sender, F&& f)
{
    Application->Guarded(std::forward<F>(f), sender);
}

// What every Qt peer offers the others: its widget and the widget its
// children live in.
class TQtWidgetOwner {
public:
    virtual ~TQtWidgetOwner() = default;
    virtual QWidget* Widget() const = 0;
    virtual QWidget* ClientWidget() const { return Widget(); }
};

// The widget children of `control` go into.
QWidget* ClientWidgetOf(TWinControl* control);

// The common part of every control peer: `Iface` is the portable peer
// interface, the widget is owned by the peer.
template <class Iface>
class TQtPeer : public Iface, public TQtWidgetOwner {
public:
    TQtPeer(TControl* control, QWidget* widget) : FControl(control), FWidget(widget) {}
    ~TQtPeer() override
    {
        if (!FWidget)
            return;
        // No signal of a dying widget may reach the control being freed.
        QObject::disconnect(FWidget.data(), nullptr, nullptr, nullptr);
        delete FWidget.data();
    }

    QWidget* Widget() const override { return FWidget.data(); }

    void SetParent(TWinControl* parent) override
    {
        FHasParent = parent != nullptr;
        FWidget->setParent(parent ? ClientWidgetOf(parent) : nullptr);
        const TRect b = FControl->BoundsRect();
        FWidget->setGeometry(b.Left, b.Top, b.Width(), b.Height());
        ApplyVisible();
    }
    void SetBounds(const TRect& b) override { FWidget->setGeometry(b.Left, b.Top, b.Width(), b.Height()); }
    void SetVisible(bool) override { ApplyVisible(); }
    void SetEnabled(bool enabled) override { FWidget->setEnabled(enabled); }
    void SetCaption(const std::string&) override {}
    void SetFont(const TFont& font) override
    {
        FWidget->setFont(ToQFont(font));
        QPalette pal = FWidget->palette();
        const QColor c = ToQColor(font.Color());
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::ButtonText, c);
        FWidget->setPalette(pal);
    }
    void SetColor(TColor color) override
    {
        QPalette pal = FWidget->palette();
        pal.setColor(QPalette::Window, ToQColor(color));
        FWidget->setPalette(pal);
    }
    void Invalidate() override { FWidget->update(); }
    void Update() override { FWidget->repaint(); }
    TPoint TextExtent(const std::string& text, const TFont& font) const override;
    TWindowHandle Handle() override
    {
        EnsureNative();
        return static_cast<TWindowHandle>(FWidget->winId());
    }
    bool HandleAllocated() const override
    {
        return FWidget->testAttribute(Qt::WA_WState_Created) && FWidget->internalWinId() != 0;
    }

protected:
    virtual void EnsureNative() { FWidget->setAttribute(Qt::WA_NativeWindow); }
    // Children show only inside a parent; forms override.
    virtual void ApplyVisible() { FWidget->setVisible(FControl->Visible() && FHasParent); }

    TControl* FControl;
    QPointer<QWidget> FWidget;
    bool FHasParent = false;
};

template <class Iface>
TPoint TQtPeer<Iface>::TextExtent(const std::string& text, const TFont& font) const
{
    const QFontMetrics fm(ToQFont(font));
    return TPoint{fm.horizontalAdvance(ToQ(text)), fm.height()};
}

// The capture connection is closed at shutdown.
void ShutdownCapture();
// Called when a top-level form is first shown.
void PrepareTopLevel(QWidget* window);

} // namespace GuiQt
