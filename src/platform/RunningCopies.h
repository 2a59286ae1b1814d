#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// Other running copies of this same executable in this user's session, for deciding which
// copy answers the global hot key.
namespace varno::platform {

// Where a process runs: its X display and its session bus, as its environment names them.
// Copies in another login, remote desktop or nested session have another display or bus.
struct SessionKey {
    QString display; // DISPLAY
    QString bus;     // DBUS_SESSION_BUS_ADDRESS
};

// The session of a process from its environment block (NUL-separated NAME=value entries,
// as /proc/<pid>/environ holds it).
SessionKey sessionFromEnvironment(const QByteArray &environ);
// This process's own session.
SessionKey currentSession();
// Same display (":1", ":1.0" and "unix:1" alike) and the same session bus.
bool sameSession(const SessionKey &a, const SessionKey &b);

struct RunningCopy {
    qint64 pid = 0;
    QDateTime launchedAt; // invalid when unknown
    bool active = false;  // whether it is the application in front (unknown: false)
};

class RunningCopies {
public:
    virtual ~RunningCopies() = default;
    // Every other live process running the same executable file in this session.
    virtual QList<RunningCopy> others() = 0;
    // This process's own launch time.
    virtual QDateTime selfLaunchedAt() = 0;
};

// Reads /proc: same executable as /proc/self/exe, same session by /proc/<pid>/environ,
// start time from /proc/<pid>/stat.
class ProcRunningCopies final : public RunningCopies {
public:
    QList<RunningCopy> others() override;
    QDateTime selfLaunchedAt() override;
};

} // namespace varno::platform
