/*
 * Runs a dbus-daemon on a socket in a temporary folder, so the address is known before the daemon
 * starts. The constructor waits until the daemon reports its address, and ok() tells whether that
 * came. A mock owning org.freedesktop.systemd1 can then be started on that bus and given its
 * Environment property. The destructor takes things down in reverse: connection, mock, then the
 * daemon's group.
 */
#pragma once

#include "BusGroup.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

// A session bus listening on <runtime>/bus, as the user's own does, with an
// optional stand-in for the user's service manager (python-dbusmock).
class RuntimeBus {
public:
    RuntimeBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--address=unix:path=") + socketPath()});
        // Must come before start(), since the modifier runs in the child process just before the
        // daemon is executed.
        busgroup::lead(m_daemon);
        m_daemon.start();
        // Stays 0 if the daemon never started, and busgroup::end() then returns without signalling
        // anything.
        if (m_daemon.waitForStarted(5000))
            m_group = m_daemon.processId();
        // The address is printed once the daemon listens, so this line also says that clients can
        // connect.
        if (m_group > 0 && m_daemon.waitForReadyRead(5000))
            m_ok = m_daemon.readLine().startsWith("unix:");
    }
    ~RuntimeBus()
    {
        QDBusConnection::disconnectFromBus(m_name);
        // The mock is started from here, not by the bus, so it is outside the daemon's group and
        // has to be ended by itself.
        if (m_mock.state() != QProcess::NotRunning) {
            m_mock.terminate();
            m_mock.waitForFinished(3000);
        }
        busgroup::end(m_daemon, m_group);
    }

    bool ok() const { return m_ok; }
    QString dir() const { return m_dir.path(); }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("bus")); }
    QString address() const { return QStringLiteral("unix:path=") + socketPath(); }

    // A stand-in service manager whose Environment property holds `entries`.
    bool startManager(const QStringList &entries)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address());
        m_mock.setProcessEnvironment(env);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                      QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
                      QStringLiteral("org.freedesktop.systemd1.Manager")});
        if (!m_mock.waitForStarted(5000))
            return false;
        QDBusConnection bus = QDBusConnection::connectToBus(address(), m_name);
        bool up = false;
        // Python needs a while before it owns the name: up to 200 tries 25 ms apart, about 5 s.
        for (int i = 0; i < 200 && !up; ++i) {
            up = bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.systemd1"));
            if (!up)
                QThread::msleep(25);
        }
        if (!up)
            return false;
        QDBusMessage add = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddProperty"));
        // The value is wrapped in QDBusVariant so that it travels as a variant holding a string
        // list, not as a bare list.
        add << QStringLiteral("org.freedesktop.systemd1.Manager") << QStringLiteral("Environment")
            << QVariant::fromValue(QDBusVariant(entries));
        // An error reply or a time-out comes back as another message type and gives false.
        return bus.call(add, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

private:
    // Declared before the processes, so it is destroyed after them and the socket's folder
    // outlives the daemon.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_mock;
    qint64 m_group = 0; // the daemon's pid, which leads the group of what it started
    // Qt keeps connections by name and would hand back an existing one for a name already in use,
    // so every bus object gets its own.
    QString m_name = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
    bool m_ok = false;
};
