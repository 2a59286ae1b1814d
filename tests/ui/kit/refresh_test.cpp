/*
 * Checks that marking a view dirty, however often, leads to one refresh on a later turn of the
 * event loop. The tests count runs of the callback and turn the loop by hand with processEvents,
 * so nothing depends on timing.
 */
#include "ui/kit/Refresh.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace varno;

TEST(Refresh, BurstOfChangesRefreshesOnceOnTheNextTurn)
{
    QObject view;
    int runs = 0;
    auto *refresh = new kit::Refresh(&view, [&] { ++runs; });
    for (int i = 0; i < 50; ++i)
        refresh->markDirty();
    EXPECT_EQ(runs, 0) << "never inside the signal that marked it";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "nothing more without a new change";
    refresh->markDirty();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

TEST(Refresh, ChangeDuringRefreshAsksForAnotherTurn)
{
    QObject view;
    int runs = 0;
    kit::Refresh *refresh = nullptr;
    refresh = new kit::Refresh(&view, [&] {
        // Only the first run marks again, otherwise each refresh would ask for another without
        // end.
        if (++runs == 1)
            refresh->markDirty();
    });
    refresh->markDirty();
    QCoreApplication::processEvents();
    // A mark made during a refresh may be served only on the following turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

TEST(Refresh, FlushRunsNowAndTheQueuedTurnDoesNothingMore)
{
    QObject view;
    int runs = 0;
    auto *refresh = new kit::Refresh(&view, [&] { ++runs; });
    refresh->markDirty();
    refresh->flush();
    EXPECT_EQ(runs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(Refresh, ViewGoneBeforeTheTurnRunsNothing)
{
    int runs = 0;
    auto view = std::make_unique<QObject>();
    auto *refresh = new kit::Refresh(view.get(), [&] { ++runs; });
    refresh->markDirty();
    // The view goes while a refresh is still pending, and that refresh must go with it.
    view.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}
