#pragma once
// The one clock of time-based texts ("방금", "N일 전", today's date): a tick on every wall-clock
// minute, one at local midnight, and one on wake from sleep. Views connect tick() to their
// refresh; none of them keeps a timer of its own.
#include <QDate>
#include <QObject>
#include <QTimer>
#include <functional>

class Clock;

namespace varno::kit {

class Ticker : public QObject
{
    Q_OBJECT
public:
    // `clock` null: the process clock (Clock::current()); started at once.
    explicit Ticker(const Clock *clock = nullptr, QObject *parent = nullptr);
    // The application's ticker (main thread; made on first use, owned by the application).
    static Ticker &shared();

    // Arms the next minute tick `ms` from now; replaceable so tests drive time themselves.
    std::function<void(qint64 ms)> arm;
    // Milliseconds from `now` to the next local minute boundary (never 0).
    static qint64 msToNextMinute(const QDateTime &now);

public Q_SLOTS:
    // The minute timer ran out (early runs re-arm without a tick).
    void fire();
    // The computer woke or the session was unlocked: timers may have slept, dates moved.
    void wake();

Q_SIGNALS:
    void minute();
    void midnight();  // the local date changed (at midnight, after sleep, after a clock change)
    void woke();
    void tick();      // after any of the three: time-based texts recompute

private:
    QDateTime now() const;
    void schedule();
    bool checkDate();
    const Clock *m_clock;
    QTimer m_timer;
    QDateTime m_due;
    QDate m_date;
};

} // namespace varno::kit
