#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace varno {

// Cancellable one-shot delays on the main thread. The store runs its debounced
// saves, quiet saves and toast timers through this so tests can drive time.
class Scheduler {
public:
    using Handle = quint64; // 0 never names a task
    virtual ~Scheduler() = default;
    virtual Handle after(double seconds, std::function<void()> task) = 0;
    virtual void cancel(Handle handle) = 0;
};

// Real delays with single-shot QTimers owned by a context object: when the
// scheduler goes, its pending tasks go with it.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    Handle after(double seconds, std::function<void()> task) override;
    void cancel(Handle handle) override;

private:
    std::unique_ptr<QObject> context_;
    Handle next_ = 0;
};

} // namespace varno
