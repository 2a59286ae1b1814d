/*
 * Waits for a tray to appear and reports its kind. X11 client messages and session bus signals are
 * only hints: they lead to check(), where detect() decides. A find ends the watch before the
 * signal goes out, and m_watching gates late hints.
 */
#include "platform/tray/TrayWatch.h"

#include "platform/X11.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace varno::tray {

namespace {
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
} // namespace

TrayWatch::TrayWatch(QObject *parent) : QObject(parent) {}

TrayWatch::~TrayWatch()
{
    stop();
}

bool TrayWatch::start()
{
    if (m_watching)
        return true;
    // With either value detect() answers without looking at the desktop, so there is nothing to
    // wait for.
    const QByteArray forced = qgetenv("VARNO_TRAY");
    if (forced == "none" || forced == "sni")
        return false;
    if (platform::x11::connection()) {
        m_selection = platform::x11::atom(trayManagerSelection().constData());
        m_manager = platform::x11::atom("MANAGER");
        watchRootStructure();
        if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance()) {
            d->installNativeEventFilter(this);
            m_filter = true;
        }
        // Atoms of 0 could match unrelated messages, so the X11 side counts only with both atoms
        // and the filter in place.
        m_watching = m_filter && m_selection && m_manager;
    }
    // Only a session bus that exists: asking for one could start a bus daemon.
    if (forced.isEmpty() && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // Not reached with VARNO_TRAY=xembed, which waits on X11 alone.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto *names = new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForRegistration, this);
            connect(names, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatch::scheduleCheck);
            // The watcher may come before its host: the host's registration is the moment.
            bus.connect(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(check()));
            m_watching = true;
        }
    }
    // A tray that came between detect() and now.
    if (m_watching)
        scheduleCheck();
    return m_watching;
}

void TrayWatch::stop()
{
    // Tracked apart from m_watching, since the filter may be installed although an atom was
    // missing.
    if (m_filter) {
        if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
            d->removeNativeEventFilter(this);
        m_filter = false;
    }
    if (m_watching && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            bus.disconnect(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                           QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(check()));
    }
    // Cleared last because the bus branch above tests it.
    m_watching = false;
}

void TrayWatch::scheduleCheck()
{
    // Several hints in one turn share one check, which matters as detect() may wait on the bus.
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QPointer<TrayWatch> self(this);
    // Never inside the toolkit's event handling; the tray's own setup finishes meanwhile.
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        // Reset before checking, so a hint arriving from here on can queue another check.
        self->m_checkQueued = false;
        self->check();
    }, Qt::QueuedConnection);
}

void TrayWatch::check()
{
    if (!m_watching)
        return;
    const TrayKind kind = detect();
    // Keep watching: the watcher's name may be taken before a host registers.
    if (kind == TrayKind::none)
        return;
    // Stopping first means a slot that calls start() again is not undone afterwards.
    stop();
    Q_EMIT appeared(kind);
}

bool TrayWatch::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (!m_watching || type != "xcb_generic_event_t")
        return false;
    auto *e = static_cast<xcb_generic_event_t *>(message);
    // The mask strips the sent-event bit: a MANAGER message sent by a client arrives as 161, and
    // 161 & 0x7f is 33, XCB_CLIENT_MESSAGE.
    if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
    // MANAGER also announces other selections; the second data word names which one.
    if (m->type == m_manager && m->format == 32 && m->data.data32[1] == m_selection)
        scheduleCheck();
    return false;
}

} // namespace varno::tray
