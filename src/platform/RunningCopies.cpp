#include "platform/RunningCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <dirent.h>
#include <unistd.h>

namespace varno::platform {

namespace {

// Boot time in seconds since the epoch (the "btime" line of /proc/stat).
qint64 bootTime()
{
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

// A process's start in clock ticks since boot; -1 when it is gone.
qint64 startTicksOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The command name may hold spaces and parentheses; fields resume after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 22 (starttime) overall is index 19 after the state field (field 3).
    if (fields.size() < 20)
        return -1;
    return fields.at(19).toLongLong();
}

QDateTime startTimeOf(qint64 pid)
{
    const qint64 ticks = startTicksOf(pid);
    if (ticks < 0)
        return {};
    const long hz = sysconf(_SC_CLK_TCK);
    const qint64 boot = bootTime();
    if (hz <= 0 || boot <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(boot * 1000 + ticks * 1000 / hz);
}

// A copy counts when it is alive and runs as the application, not in --mcp mode.
bool isApplicationCopy(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close >= 0 && close + 2 < text.size() && (text.at(close + 2) == 'Z' || text.at(close + 2) == 'X'))
            return false;
    }
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmd.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> args = cmd.readAll().split('\0');
    return !args.contains(QByteArrayLiteral("--mcp"));
}

QString normalDisplay(QString d)
{
    d = d.trimmed();
    if (d.startsWith(QLatin1String("unix:")))
        d.remove(0, 4);
    // ":1.0" is screen 0 of display ":1": the same server.
    const qsizetype colon = d.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = d.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
    if (colon >= 0 && dot > colon)
        d.truncate(dot);
    return d;
}

} // namespace

SessionKey sessionFromEnvironment(const QByteArray &environ)
{
    SessionKey key;
    for (const QByteArray &entry : environ.split('\0')) {
        if (entry.startsWith("DISPLAY="))
            key.display = QString::fromLocal8Bit(entry.mid(8));
        else if (entry.startsWith("DBUS_SESSION_BUS_ADDRESS="))
            key.bus = QString::fromLocal8Bit(entry.mid(25));
    }
    return key;
}

SessionKey currentSession()
{
    return {qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")};
}

bool sameSession(const SessionKey &a, const SessionKey &b)
{
    return normalDisplay(a.display) == normalDisplay(b.display) && a.bus.trimmed() == b.bus.trimmed();
}

namespace {
// Where a /proc link points; empty when it cannot be read (another user's process, or gone).
QByteArray linkTarget(const char *path)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path, buf, sizeof buf);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}
} // namespace

QList<RunningCopy> ProcRunningCopies::others()
{
    // Over every process of the machine (a few milliseconds with a few hundred): plain system
    // calls, one link read per process, the rest only for a copy of ours.
    QList<RunningCopy> out;
    const QByteArray self = linkTarget("/proc/self/exe");
    if (self.isEmpty())
        return out;
    const qint64 me = ::getpid();
    std::optional<SessionKey> mine;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (!end || *end || end == entry->d_name || pid <= 0 || pid == me)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%lld/exe", pid);
        if (linkTarget(path) != self || !isApplicationCopy(pid))
            continue;
        // A copy in another session answers its own session's keys, never this one's.
        QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!mine)
            mine = currentSession();
        if (!env.open(QIODevice::ReadOnly) || !sameSession(sessionFromEnvironment(env.readAll()), *mine))
            continue;
        out.append({pid, startTimeOf(pid), false});
    }
    ::closedir(proc);
    return out;
}

QDateTime ProcRunningCopies::selfLaunchedAt()
{
    if (!m_self)
        m_self = startTimeOf(::getpid());
    return *m_self;
}

QList<RunningCopy> ProcRunningCopies::rivals()
{
    if (!m_rivals) {
        m_rivals.emplace();
        const QDateTime self = selfLaunchedAt();
        for (const RunningCopy &c : others()) {
            // A copy of unknown launch answers in no one's place; this one's unknown: it answers.
            if (self.isValid() && c.launchedAt.isValid() && c.launchedAt <= self)
                m_rivals->append({c, startTicksOf(c.pid)});
        }
    }
    QList<RunningCopy> out;
    for (auto it = m_rivals->begin(); it != m_rivals->end();) {
        // Gone, or its number taken by a new process.
        if (startTicksOf(it->copy.pid) != it->ticks || !isApplicationCopy(it->copy.pid)) {
            it = m_rivals->erase(it);
            continue;
        }
        out.append(it->copy);
        ++it;
    }
    return out;
}

} // namespace varno::platform
