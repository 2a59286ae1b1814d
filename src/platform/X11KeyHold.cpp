#include "platform/X11KeyHold.h"

#include "platform/X11.h"

#include <QElapsedTimer>

#include <cstdio>

#include <xcb/xcb.h>

namespace varno::platform {

void traceCapture(const char *what, uint32_t arg)
{
    static const bool on = qEnvironmentVariableIsSet("VARNO_TRACE_CAPTURE");
    if (!on)
        return;
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    std::fprintf(stderr, "[capture] %8.1f ms  %s %u\n", double(clock.nsecsElapsed()) / 1e6, what, arg);
}

X11KeyHold &X11KeyHold::shared()
{
    static X11KeyHold *hold = new X11KeyHold; // lives as long as the connection it grabs on
    return *hold;
}

X11KeyHold::X11KeyHold()
{
    m_longest.setSingleShot(true);
    // The window never got the keyboard (the window manager kept it elsewhere): the keys go to
    // wherever it is rather than wait any longer.
    connect(&m_longest, &QTimer::timeout, this, [this] { release("hold deadline"); });
}

X11KeyHold::~X11KeyHold()
{
    if (m_holding)
        release("hold ends with the app");
}

void X11KeyHold::begin()
{
    m_holding = true;
    m_target = 0;
    m_longest.start(kLongestMs);
    traceCapture("hold begin (chord seen)");
}

void X11KeyHold::filter(void *message)
{
    if (!m_holding || !m_target)
        return;
    auto *ev = static_cast<xcb_generic_event_t *>(message);
    if ((ev->response_type & 0x7f) != XCB_FOCUS_IN)
        return;
    auto *focus = reinterpret_cast<xcb_focus_in_event_t *>(ev);
    if (focus->event == m_target && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
        release("hold ready (target has the keyboard)");
}

void X11KeyHold::handTo(uint32_t window)
{
    if (!m_holding || !window)
        return;
    m_target = window;
    traceCapture("hold hand to", window);
    // Already the keyboard's window (shown again while it had it): no focus change will come.
    if (x11::inputFocus() == window)
        release("hold ready (target had the keyboard)");
}

void X11KeyHold::noTarget()
{
    if (m_holding && !m_target)
        release("hold no target");
}

void X11KeyHold::targetGone()
{
    if (m_holding && m_target)
        release("hold target gone");
}

void X11KeyHold::release(const char *why)
{
    m_longest.stop();
    const bool was = std::exchange(m_holding, false);
    m_target = 0;
    if (!was)
        return;
    traceCapture(why);
    if (xcb_connection_t *c = x11::connection()) {
        // The server plays the kept keys on, in order, as if typed now: the chord's own key going
        // up (and its repeats while it stays down) still to us under its grab, which ends with
        // it, and the keys after that to the window with the keyboard.
        xcb_allow_events(c, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

} // namespace varno::platform
