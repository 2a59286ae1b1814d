#include "platform/update/Config.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace varno::update {

Config Config::fromBuild(const QString &recordPath)
{
    Config c;
    const QString feed = QStringLiteral(VARNO_UPDATE_FEED_DEFAULT);
    if (!feed.isEmpty())
        c.feed = QUrl(feed);
    c.publicKey = QByteArray::fromBase64(QByteArrayLiteral(VARNO_UPDATE_KEY_DEFAULT));
    c.current = QVersionNumber::fromString(QStringLiteral(VARNO_VERSION));
    c.executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    c.recordPath = recordPath;
    c.relaunch = relaunchAfterExit;
    return c;
}

void relaunchAfterExit(const QString &executable)
{
    // exit(), not quit(): quit() asks every window to close first, and the main window only
    // hides, which would veto it and leave this copy running beside the new one.
    if (startAfterExit(QCoreApplication::applicationPid(), executable))
        QCoreApplication::exit(0);
}

bool startAfterExit(qint64 pid, const QString &executable)
{
    // The new copy must not find this one still holding the single-instance name: it would
    // hand itself over and leave. A small shell waits for this process to be gone first.
    static const char *script = "i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done;"
                                " shift; exec \"$@\"";
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral("varno-relaunch"),
                                    QString::number(pid), executable});
}

} // namespace varno::update
