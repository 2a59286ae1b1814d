#pragma once

#include <QStringList>

// Starting our own executable as a separate, detached process (the running
// application for callers such as the MCP mode).
namespace varno::platform {

// The path of the running executable.
QString selfExecutable();

// Starts it detached with the arguments; false when it could not be started.
bool launchSelfDetached(const QStringList &arguments = {}, qint64 *pid = nullptr);

} // namespace varno::platform
