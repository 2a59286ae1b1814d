/*
 * Two watches that only look on: both filters return false on every path, so keys and X events
 * travel on unchanged. One calls back once an Escape has been dispatched; the other reads raw xcb
 * events for the server times of key presses and of the panel's activation. shown() has to run at
 * each showing, or the key record carries over from the last one.
 */
#include "ui/capture/PanelWatches.h"

#include "platform/X11.h"
#include "ui/capture/BurstGuard.h"
#include "platform/X11KeyHold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

namespace varno::capture {

ClosingKeyWatch::ClosingKeyWatch(QObject *parent, std::function<void()> stayed)
    : QObject(parent), m_stayed(std::move(stayed))
{
}

bool ClosingKeyWatch::eventFilter(QObject *, QEvent *e)
{
    // The zero timer fires back in the event loop, after this Escape has been handled; `this` as
    // context drops the call if the watch dies first.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
        QTimer::singleShot(0, this, [this] { m_stayed(); });
    return false;
}

ActivationWatch::ActivationWatch(QWidget *panel, BurstFilter *burst)
    : QObject(panel), m_panel(panel), m_burst(burst), m_activeAtom(platform::x11::atom("_NET_ACTIVE_WINDOW"))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ActivationWatch::~ActivationWatch()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ActivationWatch::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t" || !m_panel->isVisible())
        return false;
    auto *ev = static_cast<xcb_generic_event_t *>(message);
    if ((ev->response_type & 0x7f) == XCB_KEY_PRESS) {
        auto *k = reinterpret_cast<xcb_key_press_event_t *>(ev);
        if (k->event == uint32_t(m_panel->winId())) {
            m_down.insert(k->detail);
            if (!m_firstDown)
                m_firstDown = k->time;
            // Zero means no earlier key, so the first press never counts as together.
            m_together = m_lastDown && k->time - m_lastDown < BurstGuard::kTogetherMs;
            m_lastDown = k->time;
        }
        return false;
    }
    if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    auto *p = reinterpret_cast<xcb_property_notify_event_t *>(ev);
    // The notify does not carry the new value, so the active window is read afresh.
    if (p->atom == m_activeAtom && p->window == platform::x11::rootWindow()
        && platform::x11::activeWindow() == uint32_t(m_panel->winId())) {
        platform::traceCapture("panel made active at server time", p->time);
        m_burst->activated(p->time);
        if (onMarked)
            onMarked();
    }
    return false;
}

void ActivationWatch::shown()
{
    m_down.clear();
    m_firstDown = 0;
    m_lastDown = 0;
    m_together = false;
}

} // namespace varno::capture
