/*
 * Sets EWMH hints on the app's X11 windows: showing on all desktops, the window type, and staying
 * out of the taskbar and pager. The setters share one set of atoms, fetched at first use, and do
 * nothing without a window, an X connection or those atoms. Each ends with a flush, because xcb
 * otherwise keeps the requests in its buffer.
 */
#include "platform/WindowHints.h"

#include "platform/X11.h"

#include <QList>
#include <QWindow>
#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace varno::platform {

namespace {

struct Ewmh {
    xcb_ewmh_connection_t conn{};
    bool ok = false;
    Ewmh()
    {
        xcb_connection_t *c = x11::connection();
        if (!c)
            return;
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(c, &conn);
        ok = xcb_ewmh_init_atoms_replies(&conn, cookies, nullptr) != 0;
    }
    ~Ewmh()
    {
        if (ok)
            xcb_ewmh_connection_wipe(&conn);
    }
};

Ewmh *ewmh()
{
    // Built once, at the first call. If there is no X connection at that moment, later calls
    // return null too, as nothing tries again.
    static Ewmh instance;
    return instance.ok ? &instance : nullptr;
}

// Adds states to an unmapped window's _NET_WM_STATE, keeping those already set.
void addStates(Ewmh *e, xcb_window_t w, std::initializer_list<xcb_atom_t> atoms)
{
    // Setting the property replaces the whole list, so the present atoms are read first: a window
    // with SKIP_TASKBAR that gains STICKY ends up with both.
    QList<xcb_atom_t> states;
    xcb_ewmh_get_atoms_reply_t reply;
    if (xcb_ewmh_get_wm_state_reply(&e->conn, xcb_ewmh_get_wm_state(&e->conn, w), &reply, nullptr)) {
        for (uint32_t i = 0; i < reply.atoms_len; ++i)
            states.append(reply.atoms[i]);
        // The atoms point into the reply's memory, so they are copied out before it is wiped.
        xcb_ewmh_get_atoms_reply_wipe(&reply);
    }
    for (xcb_atom_t a : atoms) {
        if (!states.contains(a))
            states.append(a);
    }
    xcb_ewmh_set_wm_state(&e->conn, w, static_cast<uint32_t>(states.size()), states.data());
}

} // namespace

void setSticky(QWindow *window, bool sticky)
{
    Ewmh *e = window ? ewmh() : nullptr;
    if (!e)
        return;
    const xcb_window_t w = static_cast<xcb_window_t>(window->winId());
    const int screen = 0;
    if (window->isVisible()) {
        // A mapped window asks the window manager.
        xcb_ewmh_request_change_wm_state(&e->conn, screen, w,
                                         sticky ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                         e->conn._NET_WM_STATE_STICKY, 0, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        // 0xFFFFFFFF is the EWMH desktop number for "all desktops".
        xcb_ewmh_request_change_wm_desktop(&e->conn, screen, w, sticky ? 0xFFFFFFFF : 0,
                                           XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    } else {
        if (sticky)
            addStates(e, w, {e->conn._NET_WM_STATE_STICKY});
        xcb_ewmh_set_wm_desktop(&e->conn, w, sticky ? 0xFFFFFFFF : 0);
    }
    xcb_flush(e->conn.connection);
}

void setWindowKind(QWindow *window, WindowKind kind)
{
    Ewmh *e = window ? ewmh() : nullptr;
    if (!e)
        return;
    // The fallback for a kind that is neither Notification nor Dialog.
    xcb_atom_t type = e->conn._NET_WM_WINDOW_TYPE_UTILITY;
    if (kind == WindowKind::Notification)
        type = e->conn._NET_WM_WINDOW_TYPE_NOTIFICATION;
    else if (kind == WindowKind::Dialog)
        type = e->conn._NET_WM_WINDOW_TYPE_DIALOG;
    const xcb_window_t w = static_cast<xcb_window_t>(window->winId());
    xcb_ewmh_set_wm_window_type(&e->conn, w, 1, &type);
    xcb_flush(e->conn.connection);
}

void setSkipTaskbar(QWindow *window)
{
    Ewmh *e = window ? ewmh() : nullptr;
    if (!e)
        return;
    const xcb_window_t w = static_cast<xcb_window_t>(window->winId());
    // Written straight into the property, which a window manager reads when the window is mapped,
    // so this belongs before the window is shown.
    addStates(e, w, {e->conn._NET_WM_STATE_SKIP_TASKBAR, e->conn._NET_WM_STATE_SKIP_PAGER});
    xcb_flush(e->conn.connection);
}

} // namespace varno::platform
