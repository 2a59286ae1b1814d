#include "ui/kit/FloatingWindow.h"

#include "ui/kit/Motion.h"

#include <QGuiApplication>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/shape.h>
#include <vector>

namespace varno::kit {

FloatingWindow::FloatingWindow(Kind kind, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_kind(kind)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_translucent = compositing();
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
}

void FloatingWindow::setTakesFocus(bool takes)
{
    m_takesFocus = takes;
    setAttribute(Qt::WA_ShowWithoutActivating, !takes);
    // QWidget::setWindowFlags would destroy and re-create the native window, hiding it; the
    // widget's copy of the flags is updated silently and the window changed in place.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
    overrideWindowFlags(flags);
    if (QWindow *w = windowHandle()) {
        w->setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
        if (takes && isVisible())
            w->requestActivate();
    }
}

void FloatingWindow::setInputRegion(const QRegion &region)
{
    m_inputRegion = region;
    applyInputRegion();
}

void FloatingWindow::applyInputRegion()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !windowHandle() || !testAttribute(Qt::WA_WState_Created))
        return;
    xcb_connection_t *c = x11->connection();
    const xcb_window_t win = xcb_window_t(winId());
    if (windowFlags() & Qt::WindowTransparentForInput) {
        // Qt gave it an empty input shape; resetting the shape here would make it take clicks.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, win, 0, 0, 0,
                             nullptr);
    } else if (m_inputRegion.isEmpty()) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, win, 0, 0, XCB_NONE);
    } else {
        const qreal dpr = devicePixelRatioF();
        std::vector<xcb_rectangle_t> rects;
        for (const QRect &r : m_inputRegion) {
            const QRect d(QPoint(qRound(r.x() * dpr), qRound(r.y() * dpr)),
                          QPoint(qRound((r.x() + r.width()) * dpr) - 1, qRound((r.y() + r.height()) * dpr) - 1));
            rects.push_back({int16_t(d.x()), int16_t(d.y()), uint16_t(d.width()), uint16_t(d.height())});
        }
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, win, 0, 0,
                             uint32_t(rects.size()), rects.data());
    }
    xcb_flush(c);
}

bool FloatingWindow::compositing()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *c = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem)
        return false;
    // The compositing manager owns _NET_WM_CM_S<screen>; the first screen is ours.
    const QByteArray name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t a = atom->atom;
    free(atom);
    if (a == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr);
    if (!owner)
        return false;
    const bool has = owner->owner != XCB_NONE;
    free(owner);
    return has;
}

void FloatingWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    applyX11Hints();
    applyInputRegion();
    if (m_takesFocus && windowHandle())
        windowHandle()->requestActivate();
}

void FloatingWindow::applyX11Hints()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !windowHandle())
        return;
    xcb_connection_t *c = x11->connection();
    xcb_ewmh_connection_t ewmh;
    if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr))
        return;
    const xcb_window_t win = xcb_window_t(winId());
    xcb_atom_t type = ewmh._NET_WM_WINDOW_TYPE_UTILITY;
    if (m_kind == Kind::Notification)
        type = ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION;
    else if (m_kind == Kind::Dialog)
        type = ewmh._NET_WM_WINDOW_TYPE_DIALOG;
    xcb_ewmh_set_wm_window_type(&ewmh, win, 1, &type);
    // Sticky on every desktop, above others, kept out of the task bar and pager.
    xcb_ewmh_set_wm_desktop(&ewmh, win, 0xFFFFFFFF);
    xcb_atom_t states[] = {ewmh._NET_WM_STATE_STICKY, ewmh._NET_WM_STATE_ABOVE,
                           ewmh._NET_WM_STATE_SKIP_TASKBAR, ewmh._NET_WM_STATE_SKIP_PAGER};
    xcb_ewmh_set_wm_state(&ewmh, win, 4, states);
    // Already mapped: ask the window manager through client messages as well.
    xcb_ewmh_request_change_wm_state(&ewmh, 0, win, XCB_EWMH_WM_STATE_ADD, ewmh._NET_WM_STATE_STICKY,
                                     ewmh._NET_WM_STATE_ABOVE, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_ewmh_request_change_wm_desktop(&ewmh, 0, win, 0xFFFFFFFF, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(c);
    xcb_ewmh_connection_wipe(&ewmh);
}

void FloatingWindow::fadeIn(int ms)
{
    if (!m_translucent)
        ms = 0;
    Motion::fadeIn(this, ms);
}

void FloatingWindow::fadeOut(int ms)
{
    if (!m_translucent)
        ms = 0;
    Motion::fadeOut(this, ms);
}

} // namespace varno::kit
