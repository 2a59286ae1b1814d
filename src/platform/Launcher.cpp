#include "platform/Launcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace varno::platform {

QString selfExecutable()
{
    const QString proc = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!proc.isEmpty())
        return proc;
    return QCoreApplication::applicationFilePath();
}

bool launchSelfDetached(const QStringList &arguments, qint64 *pid)
{
    const QString exe = selfExecutable();
    if (exe.isEmpty())
        return false;
    return QProcess::startDetached(exe, arguments, QString(), pid);
}

} // namespace varno::platform
