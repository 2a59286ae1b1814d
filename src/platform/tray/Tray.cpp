#include "platform/tray/Tray.h"

#include "platform/BusAnswer.h"
#include "platform/X11.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace varno::tray {

namespace {

struct Free {
    void operator()(void *p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, Free>;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

QByteArray trayManagerSelection()
{
    xcb_connection_t *c = platform::x11::connection();
    int screen = 0;
    if (c) {
        // The default screen's number: the one Qt opened (DISPLAY's ".n", 0 when absent).
        const QByteArray display = qgetenv("DISPLAY");
        const qsizetype dot = display.lastIndexOf('.');
        const qsizetype colon = display.lastIndexOf(':');
        if (dot > colon && colon >= 0)
            screen = display.mid(dot + 1).toInt();
    }
    return "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
}

namespace {

qreal ratioOf(const QWidget *w)
{
    return w && w->windowHandle() ? w->windowHandle()->devicePixelRatio() : 1.0;
}

} // namespace

bool statusNotifierAvailable(const QDBusConnection &bus, int waitMs)
{
    if (!bus.isConnected())
        return false;
    // One question with a deadline: the watcher's host property, which a bus without the watcher
    // answers with an error.
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    const std::optional<QDBusMessage> answer = platform::answerWithin(bus.asyncCall(get, waitMs), waitMs);
    if (!answer)
        return false;
    const QDBusMessage &reply = *answer;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant host = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    return host.toBool();
}

uint32_t xembedTrayOwner()
{
    xcb_connection_t *c = platform::x11::connection();
    if (!c)
        return 0;
    const uint32_t sel = platform::x11::atom(trayManagerSelection().constData());
    if (!sel)
        return 0;
    Reply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, sel), nullptr));
    return r ? r->owner : 0;
}

TrayKind detect()
{
    const QByteArray forced = qgetenv("VARNO_TRAY");
    if (forced == "none")
        return TrayKind::none;
    if (forced == "xembed")
        return xembedTrayOwner() ? TrayKind::xembed : TrayKind::none;
    if (forced == "sni")
        return TrayKind::sni;
    // Only a session bus that exists: asking for one could start a bus daemon.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && statusNotifierAvailable(QDBusConnection::sessionBus()))
        return TrayKind::sni;
    return xembedTrayOwner() ? TrayKind::xembed : TrayKind::none;
}

// ---- XEmbed docking

XEmbedDock::XEmbedDock(QWidget *window, QObject *parent) : QObject(parent), m_window(window)
{
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
        d->installNativeEventFilter(this);
}

XEmbedDock::~XEmbedDock()
{
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
        d->removeNativeEventFilter(this);
}

void XEmbedDock::setRequestedSize(QSize size)
{
    if (size == m_size)
        return;
    m_size = size;
    if (m_win)
        writeHints();
}

void XEmbedDock::writeHints()
{
    xcb_connection_t *c = platform::x11::connection();
    if (!c || !m_win || m_size.isEmpty())
        return;
    const qreal r = ratioOf(m_window);
    const uint32_t w = uint32_t(qRound(m_size.width() * r)), h = uint32_t(qRound(m_size.height() * r));
    // WM_SIZE_HINTS: flags, x, y, w, h, min w/h, max w/h, increments, aspects, base w/h, gravity.
    enum : uint32_t { PSize = 1 << 3, PMinSize = 1 << 4, PBaseSize = 1 << 8 };
    uint32_t hints[18] = {};
    hints[0] = PSize | PMinSize | PBaseSize;
    hints[3] = w;
    hints[4] = h;
    hints[5] = w;
    hints[6] = h;
    hints[15] = w;
    hints[16] = h;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_win, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    // A docked window is sized by the tray; ask it directly as well, the tray may honour it.
    if (m_docked) {
        const uint32_t values[] = {w, h};
        xcb_configure_window(c, m_win, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    }
    xcb_flush(c);
}

void XEmbedDock::watchRoot()
{
    watchRootStructure();
}

void watchRootStructure()
{
    // The MANAGER announcement of a new tray goes to the root window with StructureNotify.
    // The root's event mask is shared with the toolkit on this connection: add, never replace.
    xcb_connection_t *c = platform::x11::connection();
    const uint32_t root = platform::x11::rootWindow();
    if (!c || !root)
        return;
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    if (!a)
        return;
    const uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (mask != a->your_event_mask)
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
}

bool XEmbedDock::dock()
{
    xcb_connection_t *c = platform::x11::connection();
    if (!c || !m_window)
        return false;
    m_selection = platform::x11::atom(trayManagerSelection().constData());
    m_manager = platform::x11::atom("MANAGER");
    watchRoot();
    const uint32_t owner = xembedTrayOwner();
    if (!owner)
        return false;
    m_owner = owner;
    m_win = uint32_t(m_window->winId());

    // XEmbed info: protocol version 0, mapped.
    const uint32_t info[2] = {0, 1};
    const uint32_t infoAtom = platform::x11::atom("_XEMBED_INFO");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_win, infoAtom, infoAtom, 32, 2, info);
    // The toolkit writes its own size hints when it shows the window; ours go after them, so
    // the tray reads the size we ask for when it embeds.
    if (!m_window->isVisible())
        m_window->show();
    writeHints();

    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = owner;
    ev.type = platform::x11::atom("_NET_SYSTEM_TRAY_OPCODE");
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = 0; // SYSTEM_TRAY_REQUEST_DOCK
    ev.data.data32[2] = m_win;
    xcb_send_event(c, 0, owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
    m_requested = true;
    return true;
}

std::optional<QRect> XEmbedDock::geometry() const
{
    xcb_connection_t *c = platform::x11::connection();
    const uint32_t root = platform::x11::rootWindow();
    if (!c || !m_win || !m_docked)
        return std::nullopt;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_win), nullptr));
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, m_win, root, 0, 0), nullptr));
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, m_win), nullptr));
    if (!g || !t || !tree)
        return std::nullopt;
    QRect r(t->dst_x, t->dst_y, g->width, g->height);
    // What shows is what the tray's socket leaves visible of the window.
    Reply<xcb_get_geometry_reply_t> pg(xcb_get_geometry_reply(c, xcb_get_geometry(c, tree->parent), nullptr));
    Reply<xcb_translate_coordinates_reply_t> pt(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, tree->parent, root, 0, 0), nullptr));
    if (pg && pt)
        r &= QRect(pt->dst_x, pt->dst_y, pg->width, pg->height);
    const qreal ratio = ratioOf(m_window);
    return QRect(qRound(r.x() / ratio), qRound(r.y() / ratio), qRound(r.width() / ratio), qRound(r.height() / ratio));
}

void XEmbedDock::watchAncestors()
{
    m_ancestors.clear();
    xcb_connection_t *c = platform::x11::connection();
    const uint32_t root = platform::x11::rootWindow();
    if (!c || !m_win || !m_docked)
        return;
    // The tray's windows are another program's: our event mask on them is our own, but add to
    // it rather than replace it all the same.
    uint32_t w = m_win;
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree || !tree->parent || tree->parent == root)
            break;
        w = tree->parent;
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (!a)
            break;
        const uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (mask != a->your_event_mask)
            xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
        m_ancestors.push_back(w);
    }
    xcb_flush(c);
}

void XEmbedDock::queueMoved()
{
    if (m_movedQueued)
        return;
    m_movedQueued = true;
    QPointer<XEmbedDock> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        self->m_movedQueued = false;
        Q_EMIT self->moved();
    }, Qt::QueuedConnection);
}

bool XEmbedDock::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t" || !m_win)
        return false;
    auto *e = static_cast<xcb_generic_event_t *>(message);
    const uint8_t kind = e->response_type & 0x7f;
    if (kind == XCB_CONFIGURE_NOTIFY) {
        auto *cfg = reinterpret_cast<xcb_configure_notify_event_t *>(e);
        // Only the event a window sends about itself (a parent's SubstructureNotify copy names
        // the same window through `event` too).
        if (m_docked && cfg->event == cfg->window
            && (cfg->window == m_win || std::find(m_ancestors.begin(), m_ancestors.end(), cfg->window) != m_ancestors.end()))
            queueMoved();
    } else if (kind == XCB_REPARENT_NOTIFY) {
        auto *r = reinterpret_cast<xcb_reparent_notify_event_t *>(e);
        if (r->window == m_win || std::find(m_ancestors.begin(), m_ancestors.end(), r->window) != m_ancestors.end()) {
            // Somewhere new between us and the root: watch the windows there now.
            QPointer<XEmbedDock> self(this);
            QMetaObject::invokeMethod(this, [self] {
                if (self) {
                    self->watchAncestors();
                    self->queueMoved();
                }
            }, Qt::QueuedConnection);
        }
        if (r->window == m_win) {
            const bool docked = r->parent != platform::x11::rootWindow();
            if (docked != m_docked) {
                m_docked = docked;
                m_requested = false;
                if (docked) {
                    writeHints();
                    // Mapping through the socket (a map request it redirects) makes it read our
                    // size hints; trays that map the window themselves never ask. Inside the
                    // socket the window must not bypass redirection any more (it did at the root,
                    // to keep the window manager away).
                    xcb_connection_t *c = platform::x11::connection();
                    const uint32_t off = 0;
                    xcb_change_window_attributes(c, m_win, XCB_CW_OVERRIDE_REDIRECT, &off);
                    xcb_unmap_window(c, m_win);
                    xcb_map_window(c, m_win);
                    xcb_flush(c);
                } else {
                    // The tray went away and the window fell back to the root: keep it out of
                    // sight and away from the window manager until a tray takes it again.
                    xcb_connection_t *c = platform::x11::connection();
                    const uint32_t on = 1;
                    xcb_change_window_attributes(c, m_win, XCB_CW_OVERRIDE_REDIRECT, &on);
                    xcb_unmap_window(c, m_win);
                    xcb_flush(c);
                }
                Q_EMIT dockedChanged(docked);
            }
        }
    } else if (kind == XCB_CLIENT_MESSAGE) {
        auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
        // A new tray took the selection: dock again (the old tray is gone with our socket).
        // Our own tray announcing itself late is no new tray (a new one may reuse the old
        // one's window id, so the id alone does not tell).
        const bool ours = m->data.data32[2] == m_owner && (m_docked || m_requested);
        if (m->type == m_manager && m_manager && m->data.data32[1] == m_selection && m_selection && !ours) {
            QPointer<XEmbedDock> self(this);
            QMetaObject::invokeMethod(this, [self] { if (self) self->dock(); }, Qt::QueuedConnection);
        }
    }
    return false;
}

// ---- presses anywhere

RootPresses::RootPresses(QObject *parent) : QObject(parent) {}

RootPresses::~RootPresses()
{
    stop();
}

void RootPresses::select(bool on)
{
    xcb_connection_t *c = platform::x11::connection();
    const uint32_t root = platform::x11::rootWindow();
    if (!c || !root)
        return;
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } m;
    m.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    m.head.mask_len = 1;
    m.mask = on ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS : 0;
    xcb_input_xi_select_events(c, root, 1, &m.head);
    xcb_flush(c);
}

bool RootPresses::start()
{
    if (m_running)
        return true;
    xcb_connection_t *c = platform::x11::connection();
    if (!c)
        return false;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_input_id);
    if (!ext || !ext->present)
        return false;
    Reply<xcb_input_xi_query_version_reply_t> v(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!v || v->major_version < 2)
        return false;
    m_opcode = ext->major_opcode;
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
        d->installNativeEventFilter(this);
    select(true);
    m_running = true;
    return true;
}

void RootPresses::stop()
{
    if (!m_running)
        return;
    m_running = false;
    select(false);
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
        d->removeNativeEventFilter(this);
}

bool RootPresses::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (!m_running || type != "xcb_generic_event_t")
        return false;
    auto *e = static_cast<xcb_generic_event_t *>(message);
    if ((e->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    auto *ge = reinterpret_cast<xcb_ge_generic_event_t *>(e);
    if (ge->extension != m_opcode || ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    auto *raw = reinterpret_cast<xcb_input_raw_button_press_event_t *>(e);
    if (raw->detail < 1 || raw->detail > 3) // wheel steps are no presses
        return false;
    xcb_connection_t *c = platform::x11::connection();
    Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, platform::x11::rootWindow()), nullptr));
    if (!p)
        return false;
    const qreal r = qGuiApp && qGuiApp->primaryScreen() ? qGuiApp->primaryScreen()->devicePixelRatio() : 1.0;
    const QPoint at(qRound(p->root_x / r), qRound(p->root_y / r));
    const quint32 top = p->child;
    QPointer<RootPresses> self(this);
    // Never act inside the toolkit's event handling.
    QMetaObject::invokeMethod(this, [self, at, top] { if (self && self->m_running) Q_EMIT self->pressed(at, top); },
                              Qt::QueuedConnection);
    return false;
}

} // namespace varno::tray
