#pragma once

#include "BusGroup.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUuid>

// A throwaway D-Bus daemon for one test: its address and a connection to it.
// Used both as a session bus and as a stand-in system bus (logind mock).
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        // A portal front end the bus starts for a test finds no back end: a desktop's (KDE's)
        // would otherwise be started too, and outlive the bus.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), QStringLiteral("/nonexistent/varno-test-portals"));
        m_daemon.setProcessEnvironment(env);
        busgroup::lead(m_daemon);
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return;
        m_group = m_daemon.processId();
        if (!m_daemon.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_name = QStringLiteral("bus-") + QUuid::createUuid().toString(QUuid::Id128);
    }
    ~PrivateBus()
    {
        if (!m_name.isEmpty())
            QDBusConnection::disconnectFromBus(m_name);
        if (m_mock.state() != QProcess::NotRunning) {
            m_mock.terminate();
            m_mock.waitForFinished(3000);
        }
        busgroup::end(m_daemon, m_group);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool ok() const { return !m_address.isEmpty(); }
    // The daemon goes away at once, as a session's bus does at logout.
    void end()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
    QString address() const { return m_address; }
    QDBusConnection connection() const { return QDBusConnection::connectToBus(m_address, m_name); }

    // Starts python-dbusmock's logind template with this bus as the system bus
    // and waits until it owns org.freedesktop.login1.
    bool startLogindMock()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        m_mock.setProcessEnvironment(env);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                      QStringLiteral("logind")});
        if (!m_mock.waitForStarted(5000))
            return false;
        QDBusConnection bus = connection();
        for (int i = 0; i < 100; ++i) {
            if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")))
                return true;
            QProcess::execute(QStringLiteral("sleep"), {QStringLiteral("0.05")});
        }
        return false;
    }

private:
    QProcess m_daemon;
    QProcess m_mock;
    qint64 m_group = 0; // the daemon's pid, which leads the group of what it started
    QString m_address;
    QString m_name;
};

// The environment of an application process run by a test: the private bus as its session bus,
// no system bus, the offscreen platform, and every per-user folder inside `home`.
inline QProcessEnvironment isolatedAppEnvironment(const QString &sessionBus, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.remove(QStringLiteral("XDG_SESSION_ID"));
    return env;
}
