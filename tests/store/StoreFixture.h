#pragma once

// Shared test fixture: a store in a temporary folder with a fake clock and a
// scheduler that runs delayed tasks only when the test moves time forward.

#include "model/AppState.h"
#include "model/Clock.h"
#include "store/Scheduler.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

class FakeScheduler final : public varno::Scheduler
{
public:
    explicit FakeScheduler(FakeClock &clock) : m_clock(clock) {}

    Handle after(double seconds, std::function<void()> task) override
    {
        const Handle h = ++m_next;
        m_tasks[h] = Task{m_clock.currentTime().toMSecsSinceEpoch() + qint64(seconds * 1000.0 + 0.5), std::move(task)};
        return h;
    }
    void cancel(Handle handle) override { m_tasks.erase(handle); }

    // Moves the clock forward, running every task that falls due on the way,
    // each at its own moment and in order.
    void advance(double seconds)
    {
        const qint64 end = m_clock.currentTime().toMSecsSinceEpoch() + qint64(seconds * 1000.0 + 0.5);
        for (;;) {
            auto next = std::min_element(m_tasks.begin(), m_tasks.end(), [](const auto &a, const auto &b) {
                return a.second.due != b.second.due ? a.second.due < b.second.due : a.first < b.first;
            });
            if (next == m_tasks.end() || next->second.due > end)
                break;
            m_clock.set(QDateTime::fromMSecsSinceEpoch(next->second.due, Qt::UTC));
            auto task = std::move(next->second.run);
            m_tasks.erase(next);
            task();
        }
        m_clock.set(QDateTime::fromMSecsSinceEpoch(end, Qt::UTC));
    }

    qsizetype pending() const { return qsizetype(m_tasks.size()); }

private:
    struct Task
    {
        qint64 due = 0;
        std::function<void()> run;
    };
    FakeClock &m_clock;
    std::map<Handle, Task> m_tasks;
    Handle m_next = 0;
};

// Noon of a fixed local day, so "today" never crosses midnight by accident.
inline QDateTime localNoon(int y = 2026, int m = 3, int d = 4)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0)).toUTC();
}

class StoreTest : public ::testing::Test
{
protected:
    StoreTest() : m_clock(localNoon()), m_scoped(m_clock), m_scheduler(m_clock) {}

    QString folder() const { return m_dir.path(); }
    QString statePath() const { return m_dir.path() + QStringLiteral("/state.json"); }

    // A state that needs no migration at start.
    static AppState fresh()
    {
        AppState s;
        s.version = 4;
        s.userName = QStringLiteral("민수");
        return s;
    }

    void writeState(const AppState &state)
    {
        const Result<QByteArray> bytes = encodeState(state);
        ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
        writeBytes(*bytes);
    }
    void writeBytes(const QByteArray &bytes)
    {
        QFile f(statePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    Store &make(const std::optional<AppState> &initial = fresh(), double saveDelay = 1.0, double quietDelay = 120.0)
    {
        // The store before goes first: it writes what it still holds as it goes.
        m_store.reset();
        if (initial)
            writeState(*initial);
        StoreOptions o;
        o.folder = folder();
        o.clock = &m_clock;
        o.scheduler = &m_scheduler;
        o.saveDelay = saveDelay;
        o.quietDelay = quietDelay;
        o.userName = [] { return QStringLiteral("계정 이름"); };
        m_store = std::make_unique<Store>(o);
        return *m_store;
    }

    Store &store() { return *m_store; }

    // Waits (really) for the save worker to finish `n` writes.
    bool waitWrites(quint64 n, int ms = 5000)
    {
        for (int i = 0; i < ms && m_store->completedWrites() < n; ++i)
            QThread::msleep(1);
        return m_store->completedWrites() >= n;
    }

    AppState readBack() const
    {
        QFile f(statePath());
        if (!f.open(QIODevice::ReadOnly))
            return AppState();
        Result<AppState> r = decodeState(f.readAll());
        return r.ok() ? *r : AppState();
    }

    static Card card(const QString &text)
    {
        Card c;
        c.id = QUuid::createUuid();
        c.text = text;
        c.createdAt = Clock::now().addSecs(-3600);
        return c;
    }

    QTemporaryDir m_dir;
    FakeClock m_clock;
    ScopedClock m_scoped;
    FakeScheduler m_scheduler;
    std::unique_ptr<Store> m_store;
};
