/*
 * Turns D-Bus signals from logind and the desktop's screen saver into a few Qt signals for going
 * away, unlocking, waking and session activation. The sleep signal is subscribed at once, but the
 * lock signals wait until logind has answered which session object is ours. The logind and screen
 * saver handlers write the same locked flag, so the last message to arrive decides it. One lock
 * reported by several sources can emit wentAway() more than once.
 */
#include "platform/SystemEvents.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace varno::platform {

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

SystemEvents::SystemEvents(QObject *parent)
    : SystemEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent)
{
}

SystemEvents::SystemEvents(const QDBusConnection &system, const QDBusConnection &session, QObject *parent)
    : QObject(parent), m_system(system)
{
    watch(system, session);
}

void SystemEvents::watch(const QDBusConnection &system, const QDBusConnection &session)
{
    if (system.isConnected()) {
        QDBusConnection sys = system;
        // Matched by path and interface only: naming the service would have the bus library ask
        // for its owner with a blocking call, which holds the main thread while the bus is slow.
        sys.connect(QString(), kLogin1Path, kManager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(onPrepareForSleep(bool)));
        // Our own session: the one named by the environment, else the one logind
        // finds for this process ("auto").
        QString id = qEnvironmentVariable("XDG_SESSION_ID");
        if (id.isEmpty())
            id = QStringLiteral("auto");
        QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kManager,
                                                           QStringLiteral("GetSession"));
        call << id;
        // The answer comes through the event loop, so construction does not wait for logind; the
        // call gives up after 5000 ms. The watcher is a child of this object and goes with it if
        // the answer is still out.
        auto *watcher = new QDBusPendingCallWatcher(sys.asyncCall(call, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            QDBusPendingReply<QDBusObjectPath> reply = *w;
            w->deleteLater();
            // An error or a timeout leaves the session unwatched: sessionPath() stays empty and
            // sessionWatched() is not emitted, while sleep and screen saver signals still arrive.
            if (reply.isValid())
                watchSession(reply.value().path());
        });
    }
    if (session.isConnected()) {
        QDBusConnection ses = session;
        // The freedesktop screen saver (at either of its usual paths) and GNOME's.
        const struct {
            const char *path;
            const char *iface;
        } savers[] = {
            {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
            {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
            {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
        };
        // Subscribed without asking which of them exists. A desktop that signals on two of these
        // paths runs the slot twice for one change.
        for (const auto &saver : savers)
            ses.connect(QString(), QString::fromLatin1(saver.path), QString::fromLatin1(saver.iface),
                        QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActive(bool)));
    }
}

void SystemEvents::watchSession(const QString &path)
{
    if (path.isEmpty() || !m_system.isConnected())
        return;
    m_sessionPath = path;
    m_system.connect(QString(), path, kSession, QStringLiteral("Unlock"), this, SLOT(onSessionUnlock()));
    m_system.connect(QString(), path, kSession, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
    m_system.connect(QString(), path, kProps, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onSessionProperties(QString, QVariantMap, QStringList)));
    Q_EMIT sessionWatched();
}

void SystemEvents::onPrepareForSleep(bool start)
{
    // logind sends true before the suspend and false after the resume. m_locked stays as it is,
    // since sleeping does not by itself lock the session.
    if (start) {
        Q_EMIT wentAway();
        return;
    }
    Q_EMIT woke();
}

void SystemEvents::onSessionUnlock()
{
    m_locked = false;
    Q_EMIT unlocked();
}

void SystemEvents::onSessionLock()
{
    m_locked = true;
    Q_EMIT wentAway();
}

void SystemEvents::onSessionProperties(const QString &iface, const QVariantMap &changed, const QStringList &)
{
    // PropertiesChanged is shared by all interfaces of the object; its first argument names the
    // one that changed.
    if (iface != kSession)
        return;
    if (auto it = changed.find(QStringLiteral("LockedHint")); it != changed.end()) {
        const bool nowLocked = it->toBool();
        // Compared with the old value so that a hint following a Lock signal stays quiet: Lock has
        // already set m_locked, and LockedHint=true then changes nothing.
        const bool was = m_locked;
        m_locked = nowLocked;
        if (nowLocked && !was)
            Q_EMIT wentAway();
        else if (!nowLocked && was)
            Q_EMIT unlocked();
    }
    // Only a change to true is told; switching away from the session emits nothing.
    if (auto it = changed.find(QStringLiteral("Active")); it != changed.end() && it->toBool())
        Q_EMIT sessionActivated();
}

void SystemEvents::onScreenSaverActive(bool active)
{
    if (active) {
        m_locked = true;
        Q_EMIT wentAway();
    } else {
        m_locked = false;
        Q_EMIT unlocked();
    }
}

} // namespace varno::platform
