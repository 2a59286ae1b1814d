/*
 * Lets tests drive the update model by hand instead of waiting on real time or a real updater.
 * StepScheduler queues tasks by due time and runs them inside advance, on the caller's thread.
 * ModelHost feeds its model the calls an updater would make, and counts accepted offers. A
 * controller given the address of a StepScheduler must be destroyed before it.
 */
#pragma once
// A scheduler the test moves by hand, and a few ways to put the update model in a state.
#include "platform/update/UpdateCheck.h"
#include "store/Scheduler.h"
#include "store/Store.h"

#include <QTemporaryDir>

#include <algorithm>
#include <vector>

class StepScheduler final : public varno::Scheduler {
public:
    Handle after(double seconds, std::function<void()> task) override
    {
        // Handles start at 1, so 0 is never handed out.
        m_tasks.push_back({m_now + seconds, ++m_next, std::move(task)});
        return m_next;
    }
    void cancel(Handle h) override
    {
        m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(), [h](const Task &t) { return t.handle == h; }),
                      m_tasks.end());
    }
    void advance(double seconds)
    {
        const double end = m_now + seconds;
        for (;;) {
            auto next = std::min_element(m_tasks.begin(), m_tasks.end(),
                                         [](const Task &a, const Task &b) { return a.due < b.due; });
            if (next == m_tasks.end() || next->due > end)
                break;
            // Taken out before it runs, because the task may call after or cancel and so
            // invalidate the iterator. With m_now at t.due, a follow-up counts from that moment
            // and still runs in this advance if due by end.
            Task t = std::move(*next);
            m_tasks.erase(next);
            m_now = t.due;
            t.task();
        }
        m_now = end;
    }
    size_t pending() const { return m_tasks.size(); }

private:
    struct Task {
        double due;
        Handle handle;
        std::function<void()> task;
    };
    std::vector<Task> m_tasks;
    double m_now = 0;
    Handle m_next = 0;
};

// A store in a folder of its own and a model over it, without an updater.
struct ModelHost {
    // Destroyed last, after model and then store.
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<varno::update::UpdateCheck> model;
    int accepted = 0;

    ModelHost()
    {
        StoreOptions options;
        options.folder = dir.path();
        store = std::make_unique<Store>(options);
        model = std::make_unique<varno::update::UpdateCheck>(*store);
    }
    void offer(const QString &version, const QString &notes)
    {
        model->updateFound(varno::update::Offer{version, QVersionNumber::fromString(version), notes},
                           [this](varno::update::Choice) { ++accepted; });
    }
    void downloading(double fraction)
    {
        model->downloadStarted({});
        model->expectedLength(100);
        model->dataReceived(quint64(fraction * 100));
    }
};
