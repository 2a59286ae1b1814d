#include "ui/kit/Ticker.h"

#include "model/Clock.h"

#include <QCoreApplication>
#include <QPointer>

namespace varno::kit {

Ticker::Ticker(const Clock *clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Ticker::fire);
    arm = [this](qint64 ms) { m_timer.start(int(ms)); };
    m_date = now().toLocalTime().date();
    // First arming on the next turn, so a test can replace `arm` right after construction.
    QMetaObject::invokeMethod(this, &Ticker::schedule, Qt::QueuedConnection);
}

Ticker &Ticker::shared()
{
    static QPointer<Ticker> ticker;
    if (!ticker)
        ticker = new Ticker(nullptr, QCoreApplication::instance());
    return *ticker;
}

QDateTime Ticker::now() const
{
    return m_clock ? m_clock->currentTime() : Clock::now();
}

qint64 Ticker::msToNextMinute(const QDateTime &now)
{
    const QTime t = now.toLocalTime().time();
    return 60000 - (t.second() * 1000 + t.msec());
}

void Ticker::schedule()
{
    const QDateTime n = now();
    const qint64 ms = msToNextMinute(n);
    m_due = n.addMSecs(ms);
    if (arm)
        arm(ms);
}

bool Ticker::checkDate()
{
    // Compared as dates, not as "24 hours later": days of 23 or 25 hours still turn once.
    const QDate d = now().toLocalTime().date();
    if (d == m_date)
        return false;
    m_date = d;
    return true;
}

void Ticker::fire()
{
    if (now() < m_due) {
        // Woken before the minute turned (timer slack, a clock set back): wait the rest.
        const qint64 rest = now().msecsTo(m_due);
        if (rest > 0 && rest <= 60000) {
            if (arm)
                arm(rest);
            return;
        }
    }
    const bool newDay = checkDate();
    Q_EMIT minute();
    if (newDay)
        Q_EMIT midnight();
    Q_EMIT tick();
    schedule();
}

void Ticker::wake()
{
    const bool newDay = checkDate();
    Q_EMIT woke();
    if (newDay)
        Q_EMIT midnight();
    Q_EMIT tick();
    schedule();
}

} // namespace varno::kit
