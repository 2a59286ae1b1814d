/*
 * Reads the desktop session from environment variables and, from that, chooses a Qt platform and
 * the arguments that ask for it. preferredQtPlatform() decides on what sessionFrom() read, and
 * argumentsWithPlatform() puts a non-empty choice into the argument list.
 */
#include "platform/Session.h"

namespace varno::platform {

namespace {
bool desktopHas(const QString &desktop, QLatin1String name)
{
    // A colon-separated list ("ubuntu:GNOME"); the names are matched whole.
    const QStringList parts = desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        if (p.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
} // namespace

bool SessionInfo::gnome() const
{
    return desktopHas(desktop, QLatin1String("GNOME"));
}

bool SessionInfo::kde() const
{
    return desktopHas(desktop, QLatin1String("KDE"));
}

SessionInfo sessionFrom(const QProcessEnvironment &env)
{
    SessionInfo s;
    const QString type = env.value(QStringLiteral("XDG_SESSION_TYPE"));
    // A type of "wayland" or "x11" settles it; with any other type, such as unset or "tty", a
    // non-empty WAYLAND_DISPLAY decides.
    s.wayland = type == QLatin1String("wayland") ||
                (type != QLatin1String("x11") && !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty());
    s.x11 = !env.value(QStringLiteral("DISPLAY")).isEmpty();
    s.desktop = env.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    return s;
}

SessionInfo session()
{
    // Read each time: the app never changes these variables, and tests set them.
    return sessionFrom(QProcessEnvironment::systemEnvironment());
}

QByteArray preferredQtPlatform(const QProcessEnvironment &env)
{
    if (env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        return {};
    const SessionInfo s = sessionFrom(env);
    if (s.wayland && s.x11)
        return QByteArrayLiteral("xcb");
    return {};
}

std::vector<char *> argumentsWithPlatform(int argc, char **argv, QByteArray &platform)
{
    // Static because the returned vector still points to it after the return.
    static char flag[] = "-platform";
    std::vector<char *> out(argv, argv + argc);
    // With "xcb", {app, -x} becomes {app, -platform, xcb, -x, null}. An empty list has no program
    // name to insert behind.
    if (!platform.isEmpty() && !out.empty())
        out.insert(out.begin() + 1, {flag, platform.data()});
    out.push_back(nullptr);
    return out;
}

} // namespace varno::platform
