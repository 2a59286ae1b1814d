#include "ui/kit/Ticker.h"

#include "model/Clock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// A ticker on a fake clock whose timer is driven by hand.
struct Driven {
    FakeClock clock;
    kit::Ticker ticker{&clock};
    QList<qint64> armed;
    QSignalSpy minutes{&ticker, &kit::Ticker::minute};
    QSignalSpy midnights{&ticker, &kit::Ticker::midnight};
    QSignalSpy ticks{&ticker, &kit::Ticker::tick};
    explicit Driven(QDateTime start) : clock(start)
    {
        ticker.arm = [this](qint64 ms) { armed << ms; };
        QCoreApplication::processEvents(); // the first arming
    }
    // Lets the armed time pass and fires the timer.
    void runArmed()
    {
        clock.advanceMSecs(armed.last());
        ticker.fire();
    }
};

QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

} // namespace

TEST(Ticker, TicksOnTheWallClockMinuteAndAtMidnight)
{
    Driven t(local(2026, 3, 9, 23, 58, 20, 500));
    ASSERT_EQ(t.armed, QList<qint64>{39500}) << "to 23:59:00, not a minute from now";
    t.runArmed();
    EXPECT_EQ(t.minutes.size(), 1);
    EXPECT_EQ(t.midnights.size(), 0);
    EXPECT_EQ(t.armed.last(), 60000);
    t.runArmed(); // 00:00 of the 10th
    EXPECT_EQ(t.minutes.size(), 2);
    EXPECT_EQ(t.midnights.size(), 1);
    EXPECT_EQ(t.ticks.size(), 2);
}

TEST(Ticker, EarlyTimerWaitsForTheRestWithoutATick)
{
    Driven t(local(2026, 5, 1, 10, 0, 30));
    t.clock.advanceMSecs(29000); // the timer came back a second early
    t.ticker.fire();
    EXPECT_EQ(t.minutes.size(), 0);
    EXPECT_EQ(t.armed.last(), 1000);
    t.runArmed();
    EXPECT_EQ(t.minutes.size(), 1);
}

TEST(Ticker, WakeAfterSleepOverMidnightTellsTheNewDay)
{
    Driven t(local(2026, 5, 1, 22, 0, 0));
    QSignalSpy woke(&t.ticker, &kit::Ticker::woke);
    t.clock.advanceSecs(9 * 3600); // asleep until 07:00; the minute timer never ran
    t.ticker.wake();
    EXPECT_EQ(woke.size(), 1);
    EXPECT_EQ(t.midnights.size(), 1);
    EXPECT_EQ(t.ticks.size(), 1);
    EXPECT_EQ(t.armed.last(), 60000) << "re-armed from the new time";
    t.ticker.wake(); // same day: a tick, no midnight
    EXPECT_EQ(t.midnights.size(), 1);
    EXPECT_EQ(t.ticks.size(), 2);
}

TEST(Ticker, MidnightOnceOnDaysOfChangedLength)
{
    // Run in a zone with daylight saving, whatever the machine's zone is.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    {
        // 2026-03-29 has 23 hours in Berlin (02:00 → 03:00); 2026-10-25 has 25.
        for (QDate day : {QDate(2026, 3, 28), QDate(2026, 10, 24)}) {
            Driven t(QDateTime(day, QTime(23, 59, 0), Qt::LocalTime));
            const int minutes = int(QDateTime(day, QTime(23, 59, 0), Qt::LocalTime)
                                        .secsTo(QDateTime(day.addDays(2), QTime(0, 0, 30), Qt::LocalTime)) / 60);
            for (int i = 0; i < minutes; ++i)
                t.runArmed();
            EXPECT_EQ(t.midnights.size(), 2) << day.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(t.clock.currentTime().toLocalTime().time().second(), 0);
        }
    }
    if (oldTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}
