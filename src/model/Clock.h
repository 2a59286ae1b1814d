#pragma once

#include <QDateTime>

#include <atomic>

// The one source of "now" for logic that stamps or compares times, so tests can
// pin the time instead of sleeping.
class Clock
{
public:
    virtual ~Clock() = default;
    // The current instant (in UTC).
    virtual QDateTime currentTime() const = 0;

    // The current instant from the process-wide clock.
    static QDateTime now();
    static const Clock &current();
    // Installs a clock for the whole process; nullptr restores the system clock.
    // The caller keeps ownership and must outlive its installation.
    static void setCurrent(const Clock *clock);
    static const Clock &system();
};

class SystemClock final : public Clock
{
public:
    QDateTime currentTime() const override;
};

// A clock that stands still until told otherwise.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC));
    QDateTime currentTime() const override;
    void set(const QDateTime &t);
    void advanceMSecs(qint64 ms);
    void advanceSecs(qint64 s) { advanceMSecs(s * 1000); }

private:
    std::atomic<qint64> m_msecs;
};

// Installs a clock for one scope (tests).
class ScopedClock
{
public:
    explicit ScopedClock(const Clock &clock) : m_previous(&Clock::current()) { Clock::setCurrent(&clock); }
    ~ScopedClock() { Clock::setCurrent(m_previous); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    const Clock *m_previous;
};
