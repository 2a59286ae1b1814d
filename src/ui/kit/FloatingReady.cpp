// A floating window kept ready while hidden: mapped and managed by the window manager, but with
// no pixel, no input and no keyboard, and placed as far off the screens as the window manager
// lets it; showing it is then a move and an activation, not a new window to take on.
#include "ui/kit/FloatingWindow.h"

#include "platform/X11.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace varno::kit {

namespace x11 = platform::x11;

// How often a hidden window asks whether its going has settled, to wait ready again.
constexpr int kSettleAskMs = 40;

struct FloatingWindow::Ready : QObject {
    // Where the window manager keeps it waiting, as the toolkit heard of it: the widget takes that
    // position while hidden, which is not where it was placed.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Move && e->spontaneous() && parked)
            waitingAt = static_cast<QWidget *>(o)->pos();
        return false;
    }
    std::optional<QPoint> waitingAt;
    std::function<bool()> settled;
    QTimer timer; // after a hiding, until it has settled
    uint32_t parked = 0;    // the X window mapped with nothing to show, while it waits
    uint32_t revealing = 0; // its hints given back by activateReady, to be placed as it shows
    bool unparked = false;  // the showing under way came from there
    bool untold = false;    // and the toolkit has not heard of its map
    bool activated = false; // and asked for the keyboard before it
    std::optional<QPoint> placedEarly; // and put in its place then, there
    QPoint placed;          // where it was placed before it waited
    std::vector<uint32_t> hints; // the toolkit's WM_HINTS, given back when it is shown
    uint32_t opacityAtom = 0;
};

namespace {

std::vector<uint32_t> readProperty(xcb_connection_t *c, uint32_t window, uint32_t property, uint32_t type)
{
    std::vector<uint32_t> values;
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr);
    if (r && r->format == 32) {
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
        values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return values;
}

void writeProperty(xcb_connection_t *c, uint32_t window, uint32_t property, uint32_t type,
                   const std::vector<uint32_t> &values)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32, uint32_t(values.size()),
                        values.data());
}

// WM_HINTS with the input field set (ICCCM: flags, input, initial state, … window group).
std::vector<uint32_t> withInput(std::vector<uint32_t> hints, bool input)
{
    hints.resize(std::max<size_t>(hints.size(), 9), 0);
    hints[0] |= 1; // InputHint
    hints[1] = input ? 1 : 0;
    return hints;
}

bool canKeepReady(xcb_connection_t *c)
{
    // The shape extension makes it show nothing; without a window manager a map costs no more
    // than a move.
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(c, &xcb_shape_id);
    return shape && shape->present
        && !readProperty(c, x11::rootWindow(), x11::atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty();
}

void shapeNothing(xcb_connection_t *c, uint32_t window)
{
    for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
}

} // namespace

FloatingWindow::~FloatingWindow()
{
    delete m_ready;
}

bool FloatingWindow::shownFromReady(bool *activated)
{
    *activated = m_ready && std::exchange(m_ready->activated, false);
    return m_ready && std::exchange(m_ready->unparked, false);
}

bool FloatingWindow::waitingReady() const
{
    return m_ready && m_ready->parked != 0;
}

void FloatingWindow::keepReady(std::function<bool()> settled)
{
    // A window the toolkit shapes (a mask) would show that shape while it waits.
    if (!x11::connection() || !mask().isEmpty())
        return;
    if (!m_ready) {
        m_ready = new Ready;
        installEventFilter(m_ready);
        m_ready->timer.setInterval(kSettleAskMs);
        connect(&m_ready->timer, &QTimer::timeout, this, [this] {
            if (m_ready->settled && !m_ready->settled())
                return;
            m_ready->timer.stop();
            park();
        });
    }
    m_ready->settled = std::move(settled);
    if (!isVisible()) {
        winId();
        park();
    }
}

void FloatingWindow::keepReadyAgain()
{
    if (m_ready && !isVisible() && !m_ready->parked)
        m_ready->timer.start();
}

void FloatingWindow::park()
{
    Ready *r = m_ready;
    xcb_connection_t *c = x11::connection();
    if (!r || r->parked || isVisible() || !c || !testAttribute(Qt::WA_WState_Created) || !windowHandle()
        || !mask().isEmpty() || !canKeepReady(c))
        return;
    const xcb_window_t w = xcb_window_t(winId());
    r->opacityAtom = x11::atom("_NET_WM_WINDOW_OPACITY");
    r->hints = readProperty(c, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    // ICCCM's window that takes no input: no window manager gives it the keyboard, cycles to it
    // or falls back to it. Shown, it takes the keyboard the passive way, set by the window
    // manager: no WM_TAKE_FOCUS, then or now (one change less for the window manager as it shows).
    const uint32_t protocolsAtom = x11::atom("WM_PROTOCOLS");
    std::vector<uint32_t> protocols = readProperty(c, w, protocolsAtom, XCB_ATOM_ATOM);
    const auto takeFocus = std::remove(protocols.begin(), protocols.end(), x11::atom("WM_TAKE_FOCUS"));
    if (takeFocus != protocols.end()) {
        protocols.erase(takeFocus, protocols.end());
        writeProperty(c, w, protocolsAtom, XCB_ATOM_ATOM, protocols);
    }
    r->parked = w;
    refuseKeysWhileWaiting();
    // Mapped without the person asking for it: not to be activated.
    const std::vector<uint32_t> userTimeWindow =
        readProperty(c, w, x11::atom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    writeProperty(c, userTimeWindow.empty() ? w : userTimeWindow.front(), x11::atom("_NET_WM_USER_TIME"),
                  XCB_ATOM_CARDINAL, {0});
    // No pixel and no click, and nothing for a compositor to draw (a shadow, say).
    shapeNothing(c, w);
    writeProperty(c, w, r->opacityAtom, XCB_ATOM_CARDINAL, {0});
    // Left of and above the root window, which holds every screen, as far as the window manager
    // allows (openbox keeps a tenth of a window on a screen). Placed through the toolkit, whose
    // size hints then tell the window manager the position is the program's.
    r->placed = pos();
    r->waitingAt = QPoint(-2 * width() - 200, -2 * height() - 200);
    windowHandle()->setPosition(*r->waitingAt);
    applyX11Hints();
    xcb_delete_property(c, w, XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_map_window(c, w);
    xcb_flush(c);
}

void FloatingWindow::refuseKeysWhileWaiting()
{
    Ready *r = m_ready;
    xcb_connection_t *c = x11::connection();
    if (!r || !r->parked || !c)
        return;
    writeProperty(c, r->parked, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, withInput(r->hints, false));
    xcb_flush(c);
}

quint32 FloatingWindow::unparkHints()
{
    Ready *r = m_ready;
    xcb_connection_t *c = x11::connection();
    const uint32_t w = r ? std::exchange(r->parked, 0) : 0;
    if (!w || !c)
        return 0;
    r->timer.stop();
    // As the toolkit has them: its keyboard, its opacity, its whole shape (the input region is
    // set again as it shows, or below as it goes).
    const bool input = windowHandle() && !(windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    writeProperty(c, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, withInput(r->hints, input));
    const qreal opacity = windowHandle() ? windowHandle()->opacity() : 1.0;
    if (opacity >= 1.0)
        xcb_delete_property(c, w, r->opacityAtom);
    else if (opacity > 0.0)
        writeProperty(c, w, r->opacityAtom, XCB_ATOM_CARDINAL, {uint32_t(opacity * 0xffffffffu)});
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, w, 0, 0, XCB_NONE);
    return w;
}

bool FloatingWindow::activateReady(quint32 userTime)
{
    Ready *r = m_ready;
    if (!r || !r->parked || !m_takesFocus || isVisible())
        return false;
    const uint32_t w = unparkHints();
    if (!w)
        return false;
    r->revealing = w;
    r->activated = true;
    // Onto the screen before the window manager hears of the activation, which it then finishes
    // with the window in its place.
    placeFromReady();
    // The window the person was in, read in the one round trip the request makes: before the
    // request reaches the window manager.
    uint32_t before = 0;
    x11::activateWindow(w, userTime ? userTime : x11::lastInputTime(), &before);
    rememberActive(before);
    return true;
}

void FloatingWindow::placeFromReady()
{
    // Where it was placed last unless placed anew since it waited.
    if (pos() == m_ready->waitingAt)
        move(m_ready->placed);
    windowHandle()->setGeometry(geometry());
    m_ready->placedEarly = pos();
}

void FloatingWindow::unpark()
{
    if (!m_ready)
        return;
    const uint32_t w = m_ready->parked ? unparkHints() : std::exchange(m_ready->revealing, 0);
    if (!w || !testAttribute(Qt::WA_WState_Created) || w != uint32_t(winId()))
        return;
    // Placed as it asked for the keyboard, unless moved since.
    if (std::exchange(m_ready->placedEarly, std::nullopt) != pos())
        placeFromReady();
    m_ready->placedEarly.reset();
    m_ready->unparked = m_ready->untold = true;
}

void FloatingWindow::tellMapped()
{
    xcb_connection_t *c = x11::connection();
    if (!m_ready || !std::exchange(m_ready->untold, false) || !c || !testAttribute(Qt::WA_WState_Created))
        return;
    // Its map, for the toolkit to paint it and count it mapped. An event with no mask goes to the
    // client that made the window: this one, not the window manager.
    xcb_map_notify_event_t map{};
    map.response_type = XCB_MAP_NOTIFY;
    map.event = xcb_window_t(winId());
    map.window = xcb_window_t(winId());
    xcb_send_event(c, 0, map.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&map));
    xcb_flush(c);
}

void FloatingWindow::withdrawParked()
{
    xcb_connection_t *c = x11::connection();
    const uint32_t w = unparkHints();
    if (!w || !c)
        return;
    // As ICCCM withdraws a window: unmapped, and the window manager told so.
    xcb_unmap_window(c, w);
    xcb_unmap_notify_event_t un{};
    un.response_type = XCB_UNMAP_NOTIFY;
    un.event = x11::rootWindow();
    un.window = w;
    xcb_send_event(c, 0, x11::rootWindow(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&un));
    applyInputRegion();
}

bool FloatingWindow::readyEvent(const QByteArray &type, void *message)
{
    Ready *r = m_ready;
    if (!r || !r->parked || type != "xcb_generic_event_t")
        return false;
    auto *ev = static_cast<xcb_generic_event_t *>(message);
    switch (ev->response_type & 0x7f) {
    case XCB_MAP_NOTIFY:
        // Its own map, which the toolkit, counting it hidden, is not told of: told, it would take
        // it for shown (exposed, its next showing a map of a mapped window). Told when it shows.
        return reinterpret_cast<xcb_map_notify_event_t *>(ev)->window == r->parked;
    case XCB_FOCUS_IN: {
        auto *f = reinterpret_cast<xcb_focus_in_event_t *>(ev);
        if (f->event != r->parked || f->detail == XCB_NOTIFY_DETAIL_POINTER || f->detail == XCB_NOTIFY_DETAIL_INFERIOR)
            return false;
        // Given the keyboard while it waits (a tool setting the focus by hand): it goes, and the
        // keyboard with it; it waits again a moment later.
        withdrawParked();
        keepReadyAgain();
        return true;
    }
    default:
        return false;
    }
}

} // namespace varno::kit
