#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// What starting our own executable as a separate process needs (the running
// application, for callers such as the MCP mode).
namespace varno::platform {

// The path of the running executable.
QString selfExecutable();

// /run/user/<uid>: where the user's session bus lives when nothing says otherwise.
QString userRuntimeDir();

// What `env` lacks for a window and a session bus, taken from the user's
// desktop session; variables already in `env` are never among them. Callers
// such as assistants start us with a trimmed environment (HOME, PATH, USER…),
// and a copy launched with just that could neither open its window nor claim
// its bus name.
// - DBUS_SESSION_BUS_ADDRESS: $XDG_RUNTIME_DIR/bus, else `runtimeDir`/bus,
//   when it is a socket of ours;
// - DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR, XDG_SESSION_TYPE,
//   XDG_CURRENT_DESKTOP (and the bus address): from the environment of the
//   user's service manager on that bus, asked with a `timeoutMs` limit.
// Whatever is not there (no bus, no service manager) is simply not added.
QProcessEnvironment desktopSessionAdditions(const QProcessEnvironment &env,
                                            const QString &runtimeDir = userRuntimeDir(),
                                            int timeoutMs = 500);

} // namespace varno::platform
