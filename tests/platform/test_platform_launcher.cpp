// The launch environment: what a trimmed environment lacks is taken from the
// user's session bus in the runtime folder and its service manager (a
// python-dbusmock stand-in); nothing already set is replaced.
#include "platform/Launcher.h"
#include "platform/RuntimeBus.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using varno::platform::desktopSessionAdditions;

namespace {

const QStringList kManagerEnvironment = {
    QStringLiteral("LANG=ko_KR.UTF-8"),
    QStringLiteral("PATH=/manager/bin"),
    QStringLiteral("DISPLAY=:7"),
    QStringLiteral("WAYLAND_DISPLAY=wayland-0"),
    QStringLiteral("XAUTHORITY=/run/user/1000/.mutter-Xwaylandauth.AB12"),
    QStringLiteral("XDG_RUNTIME_DIR=/run/user/1000"),
    QStringLiteral("XDG_SESSION_TYPE=wayland"),
    QStringLiteral("XDG_CURRENT_DESKTOP=GNOME"),
    QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/elsewhere/bus"),
    QStringLiteral("NOEQUALS"),
    QStringLiteral("=orphan"),
};

QProcessEnvironment trimmed(std::initializer_list<std::pair<const char *, QString>> extra)
{
    // What an assistant's stdio transport passes on.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/tester"));
    env.insert(QStringLiteral("LOGNAME"), QStringLiteral("tester"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    env.insert(QStringLiteral("USER"), QStringLiteral("tester"));
    for (const auto &[k, v] : extra)
        env.insert(QString::fromLatin1(k), v);
    return env;
}

QString show(const QProcessEnvironment &env)
{
    QStringList l = env.toStringList();
    l.sort();
    return l.join(u'\n');
}

} // namespace

TEST(LaunchEnvironment, FillsWhatIsMissingFromTheSessionAndKeepsWhatIsSet)
{
    RuntimeBus bus;
    ASSERT_TRUE(bus.ok());
    ASSERT_TRUE(bus.startManager(kManagerEnvironment));
    QTemporaryDir elsewhere;
    const QString busAddress = bus.address();
    const QString nowhere = elsewhere.path();
    const QStringList graphical = {
        QStringLiteral("DISPLAY=:7"),
        QStringLiteral("WAYLAND_DISPLAY=wayland-0"),
        QStringLiteral("XAUTHORITY=/run/user/1000/.mutter-Xwaylandauth.AB12"),
        QStringLiteral("XDG_CURRENT_DESKTOP=GNOME"),
        QStringLiteral("XDG_SESSION_TYPE=wayland"),
    };
    const struct {
        const char *what;
        QProcessEnvironment env;
        QString runtimeDir;
        QStringList expected;
    } cases[] = {
        {"trimmed, runtime folder set: its bus, the manager's graphical variables",
         trimmed({{"XDG_RUNTIME_DIR", bus.dir()}}), nowhere,
         QStringList {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + busAddress} + graphical},
        {"trimmed, no runtime folder: the user's folder, and the manager's runtime folder",
         trimmed({}), bus.dir(),
         QStringList {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + busAddress} + graphical
             + QStringList {QStringLiteral("XDG_RUNTIME_DIR=/run/user/1000")}},
        {"set values are kept: a display and a bus address given",
         trimmed({{"DISPLAY", QStringLiteral(":0")}, {"DBUS_SESSION_BUS_ADDRESS", busAddress},
                  {"XDG_RUNTIME_DIR", nowhere}}),
         nowhere, graphical.mid(1)},
        {"an empty value counts as set",
         trimmed({{"WAYLAND_DISPLAY", QString()}, {"XDG_RUNTIME_DIR", bus.dir()}}), nowhere,
         QStringList {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + busAddress, graphical[0], graphical[2],
                      graphical[3], graphical[4]}},
        {"nothing missing: nothing added",
         trimmed({{"DISPLAY", QStringLiteral(":0")}, {"WAYLAND_DISPLAY", QStringLiteral("w")},
                  {"XAUTHORITY", QStringLiteral("/x")}, {"XDG_RUNTIME_DIR", nowhere},
                  {"XDG_SESSION_TYPE", QStringLiteral("x11")}, {"XDG_CURRENT_DESKTOP", QStringLiteral("KDE")},
                  {"DBUS_SESSION_BUS_ADDRESS", busAddress}}),
         nowhere, {}},
        {"no bus in either folder: nothing added", trimmed({{"XDG_RUNTIME_DIR", nowhere}}), nowhere, {}},
    };
    for (const auto &c : cases) {
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(show(desktopSessionAdditions(c.env, c.runtimeDir)), expected.join(u'\n')) << c.what;
    }
}

TEST(LaunchEnvironment, ABusWithoutServiceManagerGivesJustTheBus)
{
    RuntimeBus bus;
    ASSERT_TRUE(bus.ok());
    const QProcessEnvironment add = desktopSessionAdditions(trimmed({}), bus.dir());
    EXPECT_EQ(show(add), QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address());
}

TEST(LaunchEnvironment, AnUnreachableOrForeignBusAddsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bus"));

    // A plain file named bus is no bus.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(desktopSessionAdditions(trimmed({}), dir.path()).isEmpty());
    ASSERT_TRUE(QFile::remove(path));

    // A socket nobody listens on: the address is named, the manager is not reached.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un sa {};
    sa.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(size_t(native.size()), sizeof sa.sun_path);
    std::memcpy(sa.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ::close(fd);
    EXPECT_EQ(show(desktopSessionAdditions(trimmed({}), dir.path())),
              QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + path);

    // Someone else's socket is not our session.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
        EXPECT_TRUE(desktopSessionAdditions(trimmed({}), dir.path()).isEmpty());
    }
}
