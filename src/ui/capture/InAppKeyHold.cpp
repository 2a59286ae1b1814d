#include "ui/capture/InAppKeyHold.h"

#include "platform/X11KeyHold.h"
#include "ui/capture/CaptureField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace varno::capture {

InAppKeyHold::InAppKeyHold(QObject *parent) : QObject(parent)
{
    m_longest.setSingleShot(true);
    connect(&m_longest, &QTimer::timeout, this, [this] { replay(); });
}

InAppKeyHold::~InAppKeyHold()
{
    disconnect(m_focus);
    if (m_holding)
        qApp->removeEventFilter(this);
}

bool InAppKeyHold::fieldHasKeyboard() const
{
    QWidget *focus = QApplication::focusWidget();
    return m_window && qobject_cast<CaptureField *>(focus) && focus->window() == m_window;
}

void InAppKeyHold::begin(QWidget *window)
{
    if (m_holding || !window || !window->windowHandle())
        return;
    m_window = window;
    m_handle = window->windowHandle();
    if (fieldHasKeyboard())
        return;
    m_holding = true;
    platform::traceCapture("in-window hold begin");
    // Asked first of the application's filters (the last installed is): the keys never reach
    // the window's shortcuts or its focused control while held.
    qApp->installEventFilter(this);
    m_focus = connect(qApp, &QApplication::focusChanged, this, [this] {
        if (!fieldHasKeyboard())
            return;
        // After the focus change has run its course; keys coming meanwhile join the queue.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (fieldHasKeyboard())
                    replay();
            },
            Qt::QueuedConnection);
    });
    m_longest.start(kLongestMs);
}

void InAppKeyHold::end()
{
    replay();
}

bool InAppKeyHold::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_holding || watched != m_handle)
        return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    m_keys.push_back(std::unique_ptr<QEvent>(event->clone()));
    return true;
}

void InAppKeyHold::replay()
{
    if (!m_holding)
        return;
    m_holding = false;
    m_longest.stop();
    disconnect(m_focus);
    qApp->removeEventFilter(this);
    platform::traceCapture(fieldHasKeyboard() ? "in-window hold ready" : "in-window hold ends", uint32_t(m_keys.size()));
    // Handed on as the window's own keys are: to its focused control, in order. A Return among
    // them may save and close the capture; the keys after it go where the keyboard is then.
    std::vector<std::unique_ptr<QEvent>> keys;
    keys.swap(m_keys);
    for (const std::unique_ptr<QEvent> &key : keys) {
        if (!m_handle)
            break;
        QCoreApplication::sendEvent(m_handle, key.get());
    }
}

} // namespace varno::capture
