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
#include <cstdio>
#include <random>

namespace {

constexpr int kKills = 200;
// Only a safety net: the loop ends on the kill count. Sanitizers and a loaded
// machine slow each round down a lot, so the cap is far above a normal run.
constexpr qint64 kTimeCapMs = 480000;

// Reads the child's output until `word` shows up or the child dies.
bool waitForWord(QProcess &child, const QByteArray &word, int ms)
{
    QElapsedTimer waited;
    waited.start();
    QByteArray seen;
    while (!seen.contains(word)) {
        const qint64 left = ms - waited.elapsed();
        if (left <= 0 || !child.waitForReadyRead(int(left)))
            return false;
        seen += child.readAllStandardOutput();
    }
    return true;
}

} // namespace

TEST(StoreDurability, KilledWhileSavingLeavesAReadableFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/state.json");

    std::mt19937 random(20260304);
    std::uniform_int_distribution<int> delayMs(0, 40);
    QElapsedTimer clock;
    clock.start();
    int kills = 0; // kills that landed while the child was writing
    int rounds = 0;
    int unreadable = 0;
    while (kills < kKills && clock.elapsed() < kTimeCapMs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(STORE_SAVE_CHILD), {dir.path()});
        ASSERT_TRUE(child.waitForStarted(30000));
        // The first run gets one state on disk before any kill; every later one
        // is killed only once its save loop runs.
        const QByteArray word = rounds++ == 0 ? QByteArrayLiteral("ready") : QByteArrayLiteral("saving");
        if (!waitForWord(child, word, 120000)) {
            child.kill();
            child.waitForFinished(30000);
            FAIL() << "the save child never reported \"" << word.constData() << "\" in round " << rounds;
        }
        QThread::msleep(delayMs(random));
        const bool running = child.state() == QProcess::Running;
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(30000));
        if (!running || child.exitStatus() != QProcess::CrashExit) {
            ADD_FAILURE() << "the save child ended on its own in round " << rounds;
            continue;
        }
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
    std::printf("[durability] %d kills while saving (%d rounds) in %lld ms, %d unreadable\n", kills, rounds,
                clock.elapsed(), unreadable);
    std::fflush(stdout);
    RecordProperty("kills", kills);
    EXPECT_EQ(unreadable, 0);
    if (kills < kKills)
        GTEST_SKIP() << "time cap reached after " << kills << " kills; too slow a machine to reach " << kKills;
}
