#pragma once

#include "model/Clock.h"
#include "platform/HotKeyBackend.h"
#include "platform/IdleTime.h"
#include "platform/RunningCopies.h"
#include "store/Scheduler.h"

#include <QDateTime>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

// Delays that run only when the test moves time on; the fake clock moves with them.
class ManualScheduler final : public varno::Scheduler {
public:
    explicit ManualScheduler(FakeClock &clock) : m_clock(clock) {}

    Handle after(double seconds, std::function<void()> task) override
    {
        // Handles start at 1 and rise, so they double as the order in which tasks were added.
        const Handle h = ++m_next;
        m_tasks.push_back({m_clock.currentTime().addMSecs(qint64(seconds * 1000)), h, std::move(task)});
        return h;
    }
    void cancel(Handle handle) override
    {
        m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(), [&](const Task &t) { return t.handle == handle; }),
                      m_tasks.end());
    }
    // Moves the clock on, running every task that falls due on the way, in order.
    void advance(double seconds)
    {
        const QDateTime end = m_clock.currentTime().addMSecs(qint64(seconds * 1000));
        for (;;) {
            // Tasks due at the same moment run in the order they were added, by the lower handle.
            auto next = std::min_element(m_tasks.begin(), m_tasks.end(), [](const Task &a, const Task &b) {
                return a.due < b.due || (a.due == b.due && a.handle < b.handle);
            });
            if (next == m_tasks.end() || next->due > end)
                break;
            // Taken out of the list before it runs, because the task may call after or cancel and
            // so invalidate the iterator. A task added here that is due by end still runs in this
            // call.
            Task t = std::move(*next);
            m_tasks.erase(next);
            // A task already overdue, because the clock was set directly, must not turn the clock
            // back.
            if (t.due > m_clock.currentTime())
                m_clock.set(t.due);
            t.task();
        }
        m_clock.set(end);
    }
    size_t pending() const { return m_tasks.size(); }

private:
    struct Task {
        QDateTime due;
        Handle handle;
        std::function<void()> task;
    };
    // Held by reference: the clock must outlive the scheduler.
    FakeClock &m_clock;
    std::vector<Task> m_tasks;
    Handle m_next = 0;
};

class FakeIdle final : public varno::platform::IdleSource {
public:
    std::optional<double> secondsSinceInput() override { return seconds; }
    varno::platform::IdleKind kind() const override { return source; }
    std::optional<double> seconds = 0.0;
    varno::platform::IdleKind source = varno::platform::IdleKind::none;
};

class FakeHotKeys final : public varno::platform::HotKeyBackend {
public:
    Grab grab(quint32 id, varno::platform::KeyChord chord) override
    {
        grabbed.append({id, chord.keysym});
        return answer;
    }
    // A lost key asked for again: answered at once with retryAnswer, when there is one.
    void retry(quint32 id) override
    {
        retries.append(id);
        if (retryAnswer)
            Q_EMIT settled(id, *retryAnswer);
    }
    void press(quint32 id) { Q_EMIT pressed(id); }
    Grab answer = Grab::Grabbed;
    std::optional<Grab> retryAnswer;
    QList<std::pair<quint32, quint32>> grabbed;
    QList<quint32> retries;
};

class FakeCopies final : public varno::platform::RunningCopies {
public:
    QList<varno::platform::RunningCopy> others() override { return list; }
    QDateTime selfLaunchedAt() override { return self; }
    QList<varno::platform::RunningCopy> list;
    QDateTime self;
};
