#pragma once
// When the window manager has done what this process asked of it: the positive sign a test on a
// real X desktop waits for before it checks that a window did not take the keyboard or move.
// Tests that include this link xcb.

#include "support/Wait.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace testdesk {

namespace detail {

inline xcb_connection_t *xcb()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Whether the window manager lists `mark` in the window's _NET_WM_STATE.
inline bool hasState(xcb_connection_t *c, xcb_window_t w, xcb_atom_t state, xcb_atom_t mark)
{
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    bool found = false;
    if (r && r->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            found = found || atoms[i] == mark;
    }
    std::free(r);
    return found;
}

// Asks the window manager to add or remove `mark` in the window's state, as a pager would.
inline void askState(xcb_connection_t *c, xcb_window_t w, xcb_atom_t state, xcb_atom_t mark, bool on)
{
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = state;
    ev.data.data32[0] = on ? 1 : 0;
    ev.data.data32[1] = mark;
    ev.data.data32[3] = 1; // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
}

} // namespace detail

// Returns once the window manager has handled every request this process sent it so far (an
// activation a card asked for among them) and what they set off (the focus it then gave, the
// active window it then names). It takes one client's requests in the order they came, so a
// state change asked for `probe` now and seen made comes after them all; and a second one, asked
// once the first was made, after the focus events their handling caused. `probe` is a managed
// window of this process that a "skip pager" mark does not disturb; the mark is taken off again.
inline bool windowManagerCaughtUp(QWidget *probe, int ms = 2000)
{
    xcb_connection_t *c = detail::xcb();
    if (!c || !probe)
        return false;
    const auto w = xcb_window_t(probe->winId());
    const xcb_atom_t state = detail::atom(c, "_NET_WM_STATE");
    const xcb_atom_t mark = detail::atom(c, "_NET_WM_STATE_SKIP_PAGER");
    for (const bool on : {true, false}) {
        detail::askState(c, w, state, mark, on);
        if (!testwait::until([&] { return detail::hasState(c, w, state, mark) == on; }, ms))
            return false;
    }
    return true;
}
bool windowManagerCaughtUp(QWidget *probe, testwait::Scaled ms) = delete;

} // namespace testdesk
