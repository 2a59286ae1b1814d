#pragma once
// A test's own bus daemon in a process group of its own. What the bus starts for its clients (a
// portal front end and the desktop's back end behind it, a keyring) is its child and in that
// group too: ending the group ends them with the bus, as a session's end does, rather than
// leaving them running after the test.
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace busgroup {

// Before `daemon.start()`: the daemon leads a process group.
inline void lead(QProcess &daemon)
{
    daemon.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// Ends every process of the group `leader` led (the daemon, if still running, and what it
// started): asked to end, then killed after 3 s.
inline void end(QProcess &daemon, qint64 leader)
{
    if (leader <= 0)
        return;
    const pid_t group = pid_t(leader);
    ::kill(-group, SIGTERM);
    if (daemon.state() != QProcess::NotRunning)
        daemon.waitForFinished(3000);
    const QDeadlineTimer deadline(3000);
    while (::kill(-group, 0) == 0 && !deadline.hasExpired())
        QThread::msleep(20);
    ::kill(-group, SIGKILL);
    if (daemon.state() != QProcess::NotRunning)
        daemon.waitForFinished(3000);
}

} // namespace busgroup
