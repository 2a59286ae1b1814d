/*
 * Drives a mocked logind for a test by sending blocking method calls to org.freedesktop.login1,
 * each with a 5 s limit. Two kinds of call are made: to the mock's own control interface, which
 * adds sessions and emits signals, and to a session object itself. A session is added first,
 * because the object path that this returns is what the per-session calls are addressed to.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantList>

// Calls into python-dbusmock's logind template.
namespace logind_mock {

inline QDBusMessage call(QDBusConnection bus, const QString &path, const QString &iface,
                         const QString &method, const QVariantList &args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), path, iface, method);
    m.setArguments(args);
    return bus.call(m, QDBus::Block, 5000);
}

inline QString addSession(QDBusConnection bus, const QString &id)
{
    // uint(1000) goes out as D-Bus type u; a bare 1000 would be sent as i.
    const QDBusMessage r = call(bus, QStringLiteral("/org/freedesktop/login1"),
                                QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddSession"),
                                {id, QStringLiteral("seat0"), QVariant::fromValue(uint(1000)),
                                 QStringLiteral("tester"), true});
    return r.arguments().value(0).toString();
}

inline void prepareForSleep(QDBusConnection bus, bool start)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    // After the interface and signal name come the signature "b" and the signal's arguments as one
    // list, so the single bool is wrapped. With start = true listeners get PrepareForSleep(true),
    // sent before sleep; false follows on waking.
    m << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
      << QStringLiteral("b") << QVariantList{QVariant(start)};
    bus.call(m, QDBus::Block, 5000);
}

inline void sessionCall(QDBusConnection bus, const QString &path, const QString &method, const QVariantList &args = {})
{
    call(bus, path, QStringLiteral("org.freedesktop.login1.Session"), method, args);
}

} // namespace logind_mock
