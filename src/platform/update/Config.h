#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <functional>

namespace varno::update {

// Everything the updater needs from outside; tests build their own.
struct Config {
    QUrl feed;            // https only; empty: this build has no updater
    QByteArray publicKey; // raw Ed25519 key, 32 bytes
    QVersionNumber current;
    QString executable;   // the running executable, symlinks resolved
    QString recordPath;   // the updater's own record (last check), beside the state file
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    int intervalSeconds = 86400;
    qint64 maxFeedBytes = 1 << 20;
    qint64 maxArchiveBytes = qint64(512) << 20;
    int transferTimeoutMs = 30000;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Starts `executable` once this process has ended, then quits; the quit path saves the
    // state and stops team sync.
    std::function<void(const QString &executable)> relaunch;

    // The build's feed and key, this executable and its version.
    static Config fromBuild(const QString &recordPath);
};

// Starts `executable` after process `pid` has ended (at most a minute later).
bool startAfterExit(qint64 pid, const QString &executable);
// The build's relaunch: `executable` after this process, which then leaves its event loop (the
// quit path saves the state).
void relaunchAfterExit(const QString &executable);

} // namespace varno::update
