#pragma once

// One simulated user for team sync tests: a Store in its own folder, a
// TeamSync with short delays, and its backend client.

#include "store/Store.h"
#include "team/TeamBackend.h"
#include "team/TeamSync.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/Wait.h"

#include <functional>
#include <memory>

namespace teamtest {

inline varno::team::TeamSync::Intervals fastIntervals()
{
    varno::team::TeamSync::Intervals i;
    i.push = 20;
    i.pull = 10;
    i.retryBase = 20;
    i.refresh = 10;
    i.publish = 20;
    i.publishRetry = 60;
    i.resubscribe = 60;
    i.restore = 50;
    i.quitWait = 2000;
    return i;
}

// Runs the event loop until every timer armed for up to `ms` has fired (the sync's delays are
// timers), however late a loaded machine runs them.
inline void settle(int ms)
{
    EXPECT_TRUE(testwait::pastTimers(ms));
}

// A user: the client factory is supplied by the test (fake or real backend).
struct Peer {
    using MakeClient = std::function<std::unique_ptr<varno::team::TeamBackend>()>;

    QString name;
    QString folder;
    MakeClient makeClient;
    double saveDelay = 0.05;
    std::function<void()> beforeWrite; // on the store's save thread, before each state write
    std::unique_ptr<Store> store;
    std::unique_ptr<varno::team::TeamSync> sync;

    Peer(QString userName, QString dir, MakeClient make)
        : name(std::move(userName)), folder(std::move(dir)), makeClient(std::move(make))
    {
    }
    ~Peer() { close(); }

    void open(varno::team::TeamSync::Intervals intervals = fastIntervals())
    {
        Store::Options o;
        o.folder = folder;
        o.saveDelay = saveDelay;
        o.beforeWrite = beforeWrite;
        const QString n = name;
        o.userName = [n] { return n; };
        store = std::make_unique<Store>(o);
        if (store->s().userName != name) {
            AppState s = store->s();
            s.userName = name;
            store->setS(s);
        }
        varno::team::TeamSync::Options so;
        so.intervals = intervals;
        so.makeClient = makeClient;
        sync = std::make_unique<varno::team::TeamSync>(*store, so);
    }

    // A clean quit.
    void quit()
    {
        if (sync)
            sync->shutdown();
        close();
    }

    // Gone without a word: whatever reached the disk is all there is.
    void close()
    {
        sync.reset();
        store.reset();
    }

    std::optional<Team> team(const QUuid &id) const { return store->team(id); }
};

} // namespace teamtest
