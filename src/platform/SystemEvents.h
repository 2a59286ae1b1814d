#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Wake, unlock and session activation from logind (system bus) and the
// screen saver (session bus). Either bus may be missing; then its events
// simply never come.
namespace varno::platform {

class SystemEvents : public QObject {
    Q_OBJECT
public:
    // Uses the default system and session buses.
    explicit SystemEvents(QObject *parent = nullptr);
    // For tests: explicit connections (a disconnected one is skipped).
    SystemEvents(const QDBusConnection &system, const QDBusConnection &session,
                 QObject *parent = nullptr);

    // The logind session object being watched, once it is known.
    QString sessionPath() const { return m_sessionPath; }
    bool locked() const { return m_locked; }

Q_SIGNALS:
    void woke();            // resumed from suspend
    void unlocked();        // screen unlocked / screen saver ended
    void sessionActivated(); // our session became the active one (user switch back)
    void wentAway();         // the screen was locked or the machine goes to sleep
    void sessionWatched();   // the session object is known and watched (tests wait for this)

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onSessionUnlock();
    void onSessionLock();
    void onSessionProperties(const QString &iface, const QVariantMap &changed, const QStringList &invalidated);
    void onScreenSaverActive(bool active);

private:
    void watch(const QDBusConnection &system, const QDBusConnection &session);
    void watchSession(const QString &path);

    QDBusConnection m_system;
    QString m_sessionPath;
    bool m_locked = false;
};

} // namespace varno::platform
