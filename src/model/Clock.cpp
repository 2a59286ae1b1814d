/*
 * Routes Clock::now() through one swappable atomic pointer; while it is null, the system clock
 * answers.
 */
#include "model/Clock.h"

namespace {
std::atomic<const Clock *> g_current{nullptr};
}

QDateTime Clock::now()
{
    return current().currentTime();
}

const Clock &Clock::current()
{
    // Loaded once into a local, so the null test and the dereference use the same clock even if
    // another is installed in between.
    const Clock *c = g_current.load(std::memory_order_acquire);
    return c ? *c : system();
}

void Clock::setCurrent(const Clock *clock)
{
    g_current.store(clock, std::memory_order_release);
}

const Clock &Clock::system()
{
    static const SystemClock clock;
    return clock;
}

QDateTime SystemClock::currentTime() const
{
    return QDateTime::currentDateTimeUtc();
}

FakeClock::FakeClock(QDateTime start) : m_msecs(start.toMSecsSinceEpoch()) {}

QDateTime FakeClock::currentTime() const
{
    return QDateTime::fromMSecsSinceEpoch(m_msecs.load(), Qt::UTC);
}

void FakeClock::set(const QDateTime &t)
{
    m_msecs.store(t.toMSecsSinceEpoch());
}

void FakeClock::advanceMSecs(qint64 ms)
{
    // An atomic add, so advances from several threads all count; a negative ms moves the clock
    // back.
    m_msecs.fetch_add(ms);
}
