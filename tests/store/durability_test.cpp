// A process killed at random moments while it saves always leaves a state.json
// that reads.

#include "model/AppState.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

TEST(StoreDurability, KilledWhileSavingLeavesAReadableFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/state.json");

    std::mt19937 random(20260304);
    std::uniform_int_distribution<int> delayMs(0, 60);
    QElapsedTimer clock;
    clock.start();
    int kills = 0;
    int unreadable = 0;
    for (int round = 0; round < 400 && (kills < 200 || clock.elapsed() < 20000) && clock.elapsed() < 50000; ++round) {
        QProcess child;
        child.start(QStringLiteral(STORE_SAVE_CHILD), {dir.path()});
        ASSERT_TRUE(child.waitForStarted(5000));
        if (round == 0) {
            // The first run must get one state on disk before any kill counts.
            ASSERT_TRUE(child.waitForReadyRead(30000));
            ASSERT_TRUE(child.readAll().contains("ready"));
        }
        QThread::msleep(delayMs(random));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(5000);
        ++kills;

        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (++unreadable <= 5)
                ADD_FAILURE() << "state.json missing after kill " << kills;
            continue;
        }
        const Result<AppState> state = decodeState(f.readAll());
        if (!state.ok()) {
            if (++unreadable <= 5)
                ADD_FAILURE() << "state.json unreadable after kill " << kills << ": " << state.error().toStdString();
        }
    }
    std::printf("[durability] %d kills in %lld ms, %d unreadable\n", kills, clock.elapsed(), unreadable);
    RecordProperty("kills", kills);
    EXPECT_GE(kills, 200);
    EXPECT_EQ(unreadable, 0);
}
