#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <vector>

// What kind of desktop session the app runs in, read from the environment.
namespace varno::platform {

struct SessionInfo {
    bool wayland = false;  // a Wayland compositor owns input, even when Qt talks X through Xwayland
    bool x11 = false;      // an X server is at hand (DISPLAY)
    QString desktop;       // XDG_CURRENT_DESKTOP, e.g. "GNOME", "KDE", "ubuntu:GNOME"

    bool gnome() const;
    bool kde() const;
};

SessionInfo sessionFrom(const QProcessEnvironment &env);

// The session of this process, from the variables the desktop set (the app changes none of them).
SessionInfo session();

// The Qt platform the app should ask for, or empty to leave Qt's own choice: on a Wayland session
// with Xwayland at hand, xcb, because the floating cards need absolute placement and a shaped
// window; never when the user chose a platform themselves.
QByteArray preferredQtPlatform(const QProcessEnvironment &env);

// The arguments for the toolkit: `platform` asked for ahead of the user's own arguments, where a
// platform named on the command line still wins. Said there rather than in the environment,
// which threads started before the toolkit read meanwhile, and which programs started from the
// app inherit. Points into `argv` and `platform`; ends with a null.
std::vector<char *> argumentsWithPlatform(int argc, char **argv, QByteArray &platform);

} // namespace varno::platform
