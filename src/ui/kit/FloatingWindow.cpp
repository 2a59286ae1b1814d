#include "ui/kit/FloatingWindow.h"

#include "platform/X11.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Trace.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/shape.h>
#include <algorithm>
#include <vector>

namespace varno::kit {

namespace x11 = platform::x11;

namespace {

// How long after giving up the keyboard a window manager's late activation is still ours to undo.
constexpr qint64 kLateActivationMs = 10000;
// How long a late activation is left to settle before it is undone.
constexpr int kSettleMs = 200;

} // namespace

FloatingWindow::FloatingWindow(Kind kind, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_kind(kind)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    x11::watchInputTime(); // from the start: the press that makes a window take the keys counts
    m_translucent = compositing();
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
}

void FloatingWindow::setTakesFocus(bool takes)
{
    const bool was = m_takesFocus;
    const bool held = was && !takes && holdsKeyboard();
    if (takes && !was) {
        // A hidden window remembers when it is shown: the window active now may not be the one
        // the person is in by then.
        if (isVisible())
            rememberActive();
        m_released.invalidate();
    }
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
    if (waitingReady())
        refuseKeysWhileWaiting(); // whatever it takes when shown
    if (was && !takes) {
        m_released.start();
        if (held)
            giveKeyboardBack();
    }
}

void FloatingWindow::activateFor(quint32 userTime)
{
    if (!m_takesFocus || !isVisible())
        return;
    activateWindow();
    if (x11::connection() && testAttribute(Qt::WA_WState_Created))
        x11::activateWindow(quint32(winId()), userTime ? userTime : x11::lastInputTime());
}

void FloatingWindow::rememberActive()
{
    x11::watchInputTime();
    if (x11::connection())
        rememberActive(x11::activeWindow());
}

void FloatingWindow::rememberActive(quint32 active)
{
    x11::watchInputTime();
    // The window the person is in; while this one holds the keys, the one before stays. None
    // counts too: the person is in a program the X server does not know (a native Wayland one
    // under Xwayland) or on the desktop, and the window manager brings them back there itself.
    // An older window kept instead would take the keys from them.
    if (!(testAttribute(Qt::WA_WState_Created) && active == quint32(winId())))
        m_previous = active;
}

bool FloatingWindow::holdsKeyboard() const
{
    if (!windowHandle())
        return false;
    if (QGuiApplication::focusWindow() == windowHandle())
        return true;
    return x11::connection() && testAttribute(Qt::WA_WState_Created) && x11::activeWindow() == quint32(winId());
}

void FloatingWindow::giveKeyboardBack()
{
    if (!x11::connection() || m_previous == 0)
        return;
    // The person went on in another program meanwhile (the app could not answer, and the key
    // holder took this window): the keyboard stays where they put it.
    if (x11::keyboardElsewhere())
        return;
    // Our own windows come back through the toolkit, which keeps its idea of the active window.
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->handle() && quint32(w->winId()) == m_previous) {
            if (w->isVisible())
                w->requestActivate();
            return;
        }
    }
    x11::activateWindow(m_previous, x11::lastInputTime());
}

bool FloatingWindow::event(QEvent *e)
{
    // The window manager activated this window after it gave up the keyboard (the activation
    // asked for by a press whose stage then let go): the keys go back where the person was.
    if (e->type() == QEvent::WindowActivate && !m_takesFocus && m_released.isValid()
        && m_released.elapsed() < kLateActivationMs) {
        // A moment later: the press may also have brought another of our windows forward (the
        // main window on a pick), whose activation the window manager handles right after; then
        // that window keeps the keys.
        QPointer<FloatingWindow> self(this);
        QTimer::singleShot(kSettleMs, this, [self] {
            if (self && !self->m_takesFocus && self->holdsKeyboard())
                self->giveKeyboardBack();
        });
    }
    return QWidget::event(e);
}

bool FloatingWindow::nativeEvent(const QByteArray &type, void *message, qintptr *result)
{
    // A window waiting ready: its own map is no late one, and neither it nor a keyboard it must
    // not hold is the toolkit's to hear of.
    if (readyEvent(type, message))
        return true;
    xcb_connection_t *c = x11::connection();
    if (c && type == "xcb_generic_event_t" && !isVisible() && testAttribute(Qt::WA_WState_Created)) {
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        const xcb_window_t w = xcb_window_t(winId());
        if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY && reinterpret_cast<xcb_map_notify_event_t *>(ev)->window == w) {
            trace("floating window mapped after it was hidden: withdrawn", w);
            xcb_unmap_window(c, w);
            xcb_unmap_notify_event_t un{};
            un.response_type = XCB_UNMAP_NOTIFY;
            un.event = x11::rootWindow();
            un.window = w;
            xcb_send_event(c, 0, x11::rootWindow(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&un));
            xcb_flush(c);
            giveKeyboardBack();
        }
    }
    return QWidget::nativeEvent(type, message, result);
}

void FloatingWindow::setInputRegion(const QRegion &region)
{
    m_inputRegion = region;
    applyInputRegion();
}

void FloatingWindow::applyInputRegion()
{
    xcb_connection_t *c = x11::connection();
    if (!c || !windowHandle() || !testAttribute(Qt::WA_WState_Created))
        return;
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
    xcb_connection_t *c = x11::connection();
    if (!c)
        return false;
    // The compositing manager owns _NET_WM_CM_S<screen>; the first screen is ours.
    const xcb_atom_t a = x11::atom("_NET_WM_CM_S0");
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

void FloatingWindow::setOffWhileStalled(bool off)
{
    m_offWhileStalled = off;
    if (QWindow *w = windowHandle())
        w->setProperty(x11::kOffWhileStalled, off);
}

void FloatingWindow::showEvent(QShowEvent *e)
{
    // Before its native window's own showing, which tells the key holder of it.
    if (QWindow *w = windowHandle())
        w->setProperty(x11::kOffWhileStalled, m_offWhileStalled);
    QWidget::showEvent(e);
    // Shown from where it waited ready, the window manager has had its hints since, and the
    // keyboard may have been asked for already.
    bool activated = false;
    if (!shownFromReady(&activated))
        applyX11Hints();
    applyInputRegion();
    if (m_takesFocus && windowHandle() && !activated) {
        rememberActive();
        windowHandle()->requestActivate();
    }
}

void FloatingWindow::setVisible(bool visible)
{
    if (visible && !isVisible())
        unpark();
    QWidget::setVisible(visible);
    if (visible)
        tellMapped();
    if (visible && m_takesFocus)
        dropTransientFor();
    if (!visible)
        keepReadyAgain();
}

void FloatingWindow::dropTransientFor()
{
    // The toolkit maps a tool window as a transient of the application's group leader, and KWin
    // gives the keyboard of a closing transient to its main window: our main window, not the
    // program the person was in. A window that takes the keyboard stands alone, and the window
    // manager's focus order brings the person back. Done after each map, which sets it again.
    xcb_connection_t *c = x11::connection();
    if (!c || !testAttribute(Qt::WA_WState_Created))
        return;
    xcb_delete_property(c, xcb_window_t(winId()), XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(c);
}

void FloatingWindow::applyX11Hints()
{
    xcb_connection_t *c = x11::connection();
    if (!c || !windowHandle())
        return;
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

void FloatingWindow::fadeIn(int ms, qreal from)
{
    if (!m_translucent)
        ms = 0;
    Motion::fadeIn(this, ms, {}, {}, from);
}

void FloatingWindow::fadeOut(int ms)
{
    if (!m_translucent)
        ms = 0;
    Motion::fadeOut(this, ms);
}

} // namespace varno::kit
