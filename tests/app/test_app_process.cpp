// The real executable: one copy per user on a private session bus, and the
// stop sequence on SIGTERM.
#include "model/AppState.h"
#include "platform/PrivateBus.h"
#include "platform/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.ok());
        env = isolatedAppEnvironment(bus.address(), home.path());
        appDir = home.filePath(QStringLiteral("data/varno"));
        QDir().mkpath(appDir);
    }
    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(3000);
        }
    }

    void seedState(const QDateTime &lastActive)
    {
        AppState s;
        s.onboarded = true;
        s.lastActiveAt = lastActive;
        QFile f(appDir + QStringLiteral("/state.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeState(s).value());
    }

    // Starts the first copy and waits until it owns the application's bus name.
    void startFirst()
    {
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(VARNO_EXE), {});
        ASSERT_TRUE(first.waitForStarted(5000));
        QDBusConnection c = bus.connection();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return c.interface()->isServiceRegistered(varno::platform::SingleInstance::kBusName).value();
        }, 30000));
        // The name is claimed before the stop sequence is wired: a SIGTERM in between would kill it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return catchesTerm(first.processId()); }, 30000));
    }

    // True once `pid` catches SIGTERM.
    static bool catchesTerm(qint64 pid)
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }

    int runSecond(const QStringList &args)
    {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VARNO_EXE), args);
        if (!second.waitForFinished(15000))
            return -1;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
    }

    PrivateBus bus;
    QTemporaryDir home;
    QString appDir;
    QProcessEnvironment env;
    QProcess first;
};

TEST_F(ProcessTest, SecondLaunchForwardsItsUrlAndExits)
{
    startFirst();
    EXPECT_EQ(runSecond({QStringLiteral("varno://j/CODE/?t=team")}), 0);
    EXPECT_EQ(runSecond({}), 0); // a plain reopen
    EXPECT_EQ(first.state(), QProcess::Running);
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    const QString log = QString::fromUtf8(first.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("주소 받음: varno://j"))) << log.toStdString();
}

TEST_F(ProcessTest, SigtermRunsTheStopSequence)
{
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    seedState(old);
    startFirst();
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    QFile f(appDir + QStringLiteral("/state.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(f.readAll()).object();
    const QDateTime written = QDateTime::fromString(json.value(QStringLiteral("lastActiveAt")).toString(), Qt::ISODate);
    // The launch's activity stamp waits for a quiet save two minutes later;
    // only the stop sequence can have written it.
    EXPECT_GT(written, old.addDays(1));
    EXPECT_FALSE(QFile::exists(appDir + QStringLiteral("/control.sock")));
}

} // namespace
