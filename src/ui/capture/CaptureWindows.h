#pragma once
// The two windows of the floating capture: the panel that hosts the sheet and the dim behind it.
#include "platform/X11.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/FloatingWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace varno::capture {

// The floating panel: takes the keyboard while shown; losing it for real closes it.
class CaptureWindow : public kit::FloatingWindow
{
public:
    CaptureWindow() : kit::FloatingWindow(Kind::Utility)
    {
        setObjectName(QStringLiteral("capturePanel"));
        setWindowTitle(QStringLiteral("담아두기"));
        setTakesFocus(true);
        setOffWhileStalled(true); // it holds the keyboard for the line
        // A dialog to a screen reader, not a plain filler.
        kit::setAccessible(this, {QAccessible::Dialog, [] { return QStringLiteral("담아두기"); }, {}, {}});
    }
    std::function<void()> onResign;
    std::function<void()> onEscape;
    std::function<void()> onOutside;
    bool wasActive = false;

protected:
    void changeEvent(QEvent *e) override
    {
        kit::FloatingWindow::changeEvent(e);
        if (e->type() != QEvent::ActivationChange)
            return;
        if (isActiveWindow()) {
            wasActive = true;
            return;
        }
        if (!wasActive)
            return;
        // A window of our own taking the keyboard for a moment (an input method's) is no
        // deactivation: look again once the focus has settled.
        QPointer<CaptureWindow> self(this);
        const int showing = m_showings;
        QTimer::singleShot(50, this, [self, showing] {
            // Closed meanwhile, or shown again (the key pressed right after a closing): that
            // showing's own keyboard is another matter.
            if (!self || self->m_showings != showing || !self->isVisible() || self->isActiveWindow())
                return;
            // A keyboard grab takes the toolkit's keys but leaves the X focus here: the capture
            // key held down grabs again at each of its repeats. Only a focus that moved resigns.
            if (self->windowHandle() && platform::x11::inputFocus() == uint32_t(self->windowHandle()->winId()))
                return;
            if (QApplication::activeWindow() == nullptr || QApplication::activeWindow() != self) {
                if (self->onResign)
                    self->onResign();
            }
        });
    }
    void showEvent(QShowEvent *e) override
    {
        ++m_showings;
        kit::FloatingWindow::showEvent(e);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        kit::FloatingWindow::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // The transparent room around the card stands for the dim beneath it.
        if (onOutside)
            onOutside();
        e->accept();
    }

private:
    int m_showings = 0;
};

// The dim over the screen behind the panel; a click on it closes the capture.
class DimWindow : public kit::FloatingWindow
{
public:
    DimWindow() : kit::FloatingWindow(Kind::Utility)
    {
        setObjectName(QStringLiteral("captureDim"));
        setOffWhileStalled(true); // it takes every press on the screen
    }
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(e->rect(), QColor(0x14, 0x13, 0x0F, 51));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        e->accept();
        if (onClick)
            onClick();
    }
};

} // namespace varno::capture
