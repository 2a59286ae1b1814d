#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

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
    // The copies that may answer the hot key in this one's place: every other copy by default.
    virtual QList<RunningCopy> rivals() { return others(); }
};

// Reads /proc: same executable as /proc/self/exe, same session by /proc/<pid>/environ,
// start time from /proc/<pid>/stat.
class ProcRunningCopies final : public RunningCopies {
public:
    QList<RunningCopy> others() override;
    QDateTime selfLaunchedAt() override;
    // Those launched no later than this one (none is ever in front as far as /proc tells): a later
    // copy never answers in this one's place, and no earlier one can appear. Looked for on the first
    // call only, over every process; later calls only see which of them still run.
    QList<RunningCopy> rivals() override;

private:
    struct Rival {
        RunningCopy copy;
        qint64 ticks; // its start, in clock ticks since boot: the same process while they match
    };
    std::optional<QDateTime> m_self;
    std::optional<QList<Rival>> m_rivals;
};

} // namespace varno::platform
