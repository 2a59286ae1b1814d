#pragma once

#include <QDateTime>
#include <QList>

// Other running copies of this same executable, for deciding which copy
// answers the global hot key.
namespace varno::platform {

struct RunningCopy {
    qint64 pid = 0;
    QDateTime launchedAt; // invalid when unknown
    bool active = false;  // whether it is the application in front (unknown: false)
};

class RunningCopies {
public:
    virtual ~RunningCopies() = default;
    // Every other live process running the same executable file.
    virtual QList<RunningCopy> others() = 0;
    // This process's own launch time.
    virtual QDateTime selfLaunchedAt() = 0;
};

// Reads /proc: same executable as /proc/self/exe, start time from /proc/<pid>/stat.
class ProcRunningCopies final : public RunningCopies {
public:
    QList<RunningCopy> others() override;
    QDateTime selfLaunchedAt() override;
};

} // namespace varno::platform
