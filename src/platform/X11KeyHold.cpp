#include "platform/X11KeyHold.h"

#include "platform/X11.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {
void trace(const char *what, uint32_t arg = 0)
{
    traceCapture(what, arg);
}
} // namespace

X11KeyHold &X11KeyHold::shared()
{
    static X11KeyHold *hold = new X11KeyHold; // lives as long as the connection it grabs on
    return *hold;
}

X11KeyHold::X11KeyHold()
{
    for (QTimer *t : {&m_quiet, &m_longest, &m_drain})
        t->setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        if (m_stage == Stage::passing)
            release();
    });
    connect(&m_longest, &QTimer::timeout, this, [this] {
        // The window never took the keyboard, or the keys never paused: they go to it anyway.
        if (m_stage == Stage::held) {
            if (m_target)
                ready();
            else
                noTarget();
        }
        if (m_stage == Stage::passing)
            release();
    });
    connect(&m_drain, &QTimer::timeout, this, [this] { finish(); });
}

X11KeyHold::~X11KeyHold()
{
    if (holding()) {
        if (xcb_connection_t *c = x11::connection()) {
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            xcb_flush(c);
        }
    }
}

void X11KeyHold::begin(uint32_t time, uint8_t chordKey)
{
    xcb_connection_t *c = x11::connection();
    const uint32_t root = x11::rootWindow();
    if (!c || !root)
        return;
    if (m_stage == Stage::passing || m_stage == Stage::draining) {
        // A second chord while the last keys are still on their way: they go where they went.
        m_quiet.stop();
        m_drain.stop();
        m_held.clear();
    }
    m_target = 0;
    m_chordKey = chordKey;
    m_chordDown = true;
    if (m_stage != Stage::held) {
        // The chord's passive grab is active now, so this turns it into a lasting one at once; no
        // reply is awaited (a failed grab only means the keys go where they would have gone).
        xcb_discard_reply(c, xcb_grab_keyboard(c, 0, root, time, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC).sequence);
        xcb_flush(c);
    }
    m_stage = Stage::held;
    m_longest.start(kLongestMs);
    trace("hold begin (chord seen)", time);
}

bool X11KeyHold::filter(void *message)
{
    auto *ev = static_cast<xcb_generic_event_t *>(message);
    const uint8_t type = ev->response_type & 0x7f;
    if (m_stage == Stage::idle)
        return false;
    if (type == XCB_FOCUS_IN) {
        auto *focus = reinterpret_cast<xcb_focus_in_event_t *>(ev);
        if (m_stage == Stage::held && m_target && focus->event == m_target &&
            focus->detail != XCB_NOTIFY_DETAIL_POINTER)
            ready();
        return false; // the toolkit follows the focus as ever
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Our own replays come back addressed to the window; only the grab's keys name the root.
    if (ev->response_type & 0x80)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(ev);
    if (key->event != x11::rootWindow())
        return false;
    if (key->detail == m_chordKey && m_chordDown) {
        if (type == XCB_KEY_RELEASE) {
            m_chordDown = false; // the chord's own key going up is no key of the line
            return true;
        }
        m_chordDown = false;
    }
    Raw raw;
    std::memcpy(raw.data(), ev, raw.size());
    trace(type == XCB_KEY_PRESS ? "hold key down" : "hold key up", key->detail);
    switch (m_stage) {
    case Stage::held:
        m_held.append(raw);
        break;
    case Stage::passing:
        send(raw, m_target);
        m_quiet.start(kQuietMs);
        break;
    case Stage::draining:
        send(raw, m_target); // sent by the server before the grab ended: after the others
        break;
    case Stage::idle:
        return false;
    }
    return true;
}

void X11KeyHold::handTo(uint32_t window)
{
    if (m_stage != Stage::held || !window)
        return;
    m_target = window;
    trace("hold hand to", window);
    // Already the keyboard's window (shown again while it had it): no focus change will come.
    xcb_connection_t *c = x11::connection();
    if (xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
        const bool has = r->focus == window;
        std::free(r);
        if (has)
            ready();
    }
}

void X11KeyHold::noTarget()
{
    if (m_stage != Stage::held || m_target)
        return;
    // Whoever has the keyboard now gets what was typed (our own windows take sent keys; most
    // other programs do too).
    uint32_t focus = 0;
    xcb_connection_t *c = x11::connection();
    if (xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
        if (r->focus != XCB_NONE && r->focus != XCB_INPUT_FOCUS_POINTER_ROOT && r->focus != x11::rootWindow())
            focus = r->focus;
        std::free(r);
    }
    m_target = focus;
    trace("hold no target, giving to", focus);
    const QList<Raw> held = std::exchange(m_held, {});
    release();
    for (const Raw &raw : held)
        send(raw, m_target);
    if (c)
        xcb_flush(c);
}

void X11KeyHold::targetGone()
{
    if (m_stage != Stage::passing && !(m_stage == Stage::held && m_target))
        return;
    trace("hold target gone");
    m_held.clear();
    release();
}

void X11KeyHold::ready()
{
    trace("hold ready (panel has X focus), giving", uint32_t(m_held.size()));
    m_stage = Stage::passing;
    for (const Raw &raw : std::exchange(m_held, {}))
        send(raw, m_target);
    if (xcb_connection_t *c = x11::connection())
        xcb_flush(c);
    m_quiet.start(kQuietMs);
}

void X11KeyHold::release()
{
    trace("hold release");
    m_quiet.stop();
    m_longest.stop();
    if (xcb_connection_t *c = x11::connection()) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    m_stage = Stage::draining;
    m_drain.start(kDrainMs);
}

void X11KeyHold::finish()
{
    m_stage = Stage::idle;
    m_target = 0;
    m_held.clear();
}

void X11KeyHold::send(const Raw &raw, uint32_t window)
{
    xcb_connection_t *c = x11::connection();
    if (!c || !window)
        return;
    xcb_key_press_event_t ev;
    std::memcpy(&ev, raw.data(), sizeof ev);
    const uint8_t type = ev.response_type & 0x7f;
    ev.response_type = type;
    ev.event = window;
    ev.child = XCB_NONE;
    ev.same_screen = 1;
    ev.event_x = 0;
    ev.event_y = 0;
    xcb_send_event(c, 0, window, type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
}

} // namespace varno::platform
