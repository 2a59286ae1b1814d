/*
 * Works out which desktop session variables an environment lacks, and finds the running executable
 * and the user's runtime folder. desktopSessionAdditions first settles on a bus address, then asks
 * the service manager on that bus for its environment and picks out the session keys. It returns
 * additions only: variables already in the given environment are neither changed nor repeated.
 */
#include "platform/Launcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace varno::platform {

namespace {

constexpr const char *kSessionKeys[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
    "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS",
};

// A socket we own: someone else's "bus" in a shared folder is not our session.
bool isOurSocket(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0
        && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

QString sessionBusAddress(const QProcessEnvironment &env, const QString &runtimeDir)
{
    // The environment's own folder is tried before the fallback. With no usable socket in the
    // first, /run/user/1000 gives unix:path=/run/user/1000/bus.
    for (const QString &dir : {env.value(QStringLiteral("XDG_RUNTIME_DIR")), runtimeDir}) {
        if (dir.isEmpty())
            continue;
        const QString bus = dir + QStringLiteral("/bus");
        if (isOurSocket(bus))
            return QStringLiteral("unix:path=") + bus;
    }
    return {};
}

// The service manager's environment ("KEY=VALUE" strings); empty when there is
// no such bus, manager or property.
QStringList managerEnvironment(const QString &address, int timeoutMs)
{
    // A name of our own: the connection must not be shared with, or left to, anyone.
    const QString name = QStringLiteral("varno-launch-") + QUuid::createUuid().toString(QUuid::Id128);
    QStringList out;
    {
        // The inner block destroys this handle before disconnectFromBus runs; a handle still alive
        // would keep the connection open.
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected()) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.freedesktop.systemd1.Manager") << QStringLiteral("Environment");
            // Not auto-started: asking must never start a manager.
            get.setAutoStartService(false);
            // Blocks the calling thread for up to timeoutMs. An error or a timeout is not a
            // ReplyMessage, so the list stays empty.
            const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                out = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toStringList();
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return out;
}

} // namespace

QString selfExecutable()
{
    // Empty when the link's target no longer exists, for instance after the running executable was
    // replaced on disk; Qt's own idea of the path then serves.
    const QString proc = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!proc.isEmpty())
        return proc;
    return QCoreApplication::applicationFilePath();
}

QString userRuntimeDir()
{
    return QStringLiteral("/run/user/") + QString::number(::getuid());
}

QProcessEnvironment desktopSessionAdditions(const QProcessEnvironment &env, const QString &runtimeDir,
                                            int timeoutMs)
{
    QProcessEnvironment add;
    bool missing = false;
    for (const char *key : kSessionKeys)
        missing = missing || !env.contains(QLatin1String(key));
    // With every key present the bus is never contacted. A key set to an empty value counts as
    // present.
    if (!missing)
        return add;

    QString address = env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Tests for presence, not content: an address deliberately set to empty is not replaced, and
    // the function then returns without additions.
    if (!env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"))) {
        address = sessionBusAddress(env, runtimeDir);
        if (address.isEmpty())
            return add;
        // Added before the manager is asked, so it is returned even if the manager does not
        // answer, and the manager's own value cannot replace it.
        add.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    }
    if (address.isEmpty())
        return add;

    for (const QString &entry : managerEnvironment(address, timeoutMs)) {
        const qsizetype eq = entry.indexOf(u'=');
        // Skips entries with no equals sign (-1) or no name (0). DISPLAY=:0 splits at 7 into
        // DISPLAY and :0; later equals signs stay in the value.
        if (eq <= 0)
            continue;
        const QString key = entry.left(eq);
        const bool wanted = std::any_of(std::begin(kSessionKeys), std::end(kSessionKeys),
                                        [&](const char *k) { return key == QLatin1String(k); });
        // If the manager lists a key twice, the first entry wins.
        if (wanted && !env.contains(key) && !add.contains(key))
            add.insert(key, entry.mid(eq + 1));
    }
    return add;
}

} // namespace varno::platform
