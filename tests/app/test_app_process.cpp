// The real executable: one copy per user on a private session bus, and the
// stop sequence on SIGTERM.
#include "model/AppState.h"
#include "platform/PrivateBus.h"
#include "platform/SingleInstance.h"
#include "support/Wait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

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
        ASSERT_TRUE(waitFor([&] {
            return c.interface()->isServiceRegistered(varno::platform::SingleInstance::kBusName).value();
        }, 30000));
        // The name is claimed before the stop sequence is wired: a SIGTERM in between would kill it.
        ASSERT_TRUE(waitFor([&] { return catchesTerm(first.processId()); }, 30000));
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

// The settings portal as a desktop can have it at logout: it takes the question and never
// answers; with `endBus` the whole bus goes away the moment the question arrives.
class SilentPortal : public QDBusVirtualObject {
public:
    std::function<void()> onAsked;
    bool asked = false;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.member() != QLatin1String("Read"))
            return false;
        asked = true;
        if (onAsked)
            onAsked();
        return true; // taken, never answered
    }
};

TEST_F(ProcessTest, ASilentOrVanishingBusHoldsNeitherTheWindowNorTheQuit)
{
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    struct Case {
        const char *what;
        bool endBus;    // the bus ends when the portal is asked
        bool firstPaint; // measure the start up to the first paint, else quit with SIGTERM
    };
    for (const Case c : {Case{"silent portal, first paint", false, true}, Case{"silent portal, SIGTERM", false, false},
                         Case{"bus ends, first paint", true, true}, Case{"bus ends, SIGTERM", true, false}}) {
        SCOPED_TRACE(c.what);
        PrivateBus own;
        ASSERT_TRUE(own.ok());
        QDBusConnection portalSide = QDBusConnection::connectToBus(own.address(), QStringLiteral("silent-portal"));
        SilentPortal portal;
        if (c.endBus)
            portal.onAsked = [&own] { own.end(); };
        ASSERT_TRUE(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(portalSide.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));

        seedState(old);
        QProcessEnvironment e = isolatedAppEnvironment(own.address(), home.path());
        if (c.firstPaint)
            e.insert(QStringLiteral("VARNO_MEASURE_STARTUP"), QStringLiteral("1"));
        QProcess app;
        app.setProcessEnvironment(e);
        app.start(QStringLiteral(VARNO_EXE), {});
        ASSERT_TRUE(app.waitForStarted(5000));
        // The question reaches the portal while the first screen is built.
        EXPECT_TRUE(waitFor([&] { return portal.asked || app.state() == QProcess::NotRunning; }, 30000));
        if (c.firstPaint) {
            // The window is painted, and the measuring run ends on its own after it.
            ASSERT_TRUE(app.waitForFinished(30000)) << "no first paint";
            const QString log = QString::fromUtf8(app.readAllStandardError());
            EXPECT_TRUE(log.contains(QStringLiteral("startup-ms"))) << log.toStdString();
            std::fprintf(stderr, "%s: %s", c.what, qPrintable(log.section(QStringLiteral("startup-ms"), 1, 1)));
        } else {
            ASSERT_TRUE(waitFor([&] { return catchesTerm(app.processId()); }, 30000));
            ::kill(pid_t(app.processId()), SIGTERM);
            ASSERT_TRUE(app.waitForFinished(30000)) << "SIGTERM was not answered";
            const QString said = QString::fromUtf8(app.readAllStandardError());
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << said.toStdString();
            QFile f(appDir + QStringLiteral("/state.json"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QJsonObject json = QJsonDocument::fromJson(f.readAll()).object();
            const QDateTime written =
                QDateTime::fromString(json.value(QStringLiteral("lastActiveAt")).toString(), Qt::ISODate);
            EXPECT_GT(written, old.addDays(1)); // only the stop sequence writes it this soon
        }
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(3000);
        }
        portalSide.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-portal"));
    }
}

} // namespace
