// Two sessions of the same user side by side (a second X login, a remote desktop beside the
// local one): each with its own X server, its own session bus and its own running copy. The
// copy started later answers Alt+Space and `varno --capture` in its own session, whatever runs
// in the other one.
#include "support/Desktop.h"
#include "support/Wait.h"
#include "model/AppState.h"
#include "platform/PrivateBus.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// An X server of its own on a free display number.
class XServer {
public:
    XServer()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (m_server.waitForStarted(5000) && m_server.waitForReadyRead(10000))
            m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
    }
    ~XServer()
    {
        m_server.terminate();
        m_server.waitForFinished(3000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

int run(const QString &display, const QString &program, const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(10000);
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int xdotool(const QString &display, const QStringList &args)
{
    return run(display, QStringLiteral("xdotool"), args);
}

// A window of that title on the screen with something to show: the capture panel waiting ready
// is mapped too, with an empty shape.
bool visible(const QString &display, const QString &title)
{
    QString ids;
    run(display, QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
         QLatin1Char('^') + title + QLatin1Char('$')},
        &ids);
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString info;
        run(display, QStringLiteral("xwininfo"), {QStringLiteral("-shape"), QStringLiteral("-id"), id}, &info);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Window shape extents:\\s+(\\d+)x(\\d+)")).match(info);
        if (info.contains(QStringLiteral("No window shape defined"))
            || (m.hasMatch() && m.captured(1).toInt() > 0 && m.captured(2).toInt() > 0))
            return true;
    }
    return false;
}

// The window the window manager of this test's display names active (_NET_ACTIVE_WINDOW).
WId activeWindow()
{
    const QString out = testdesk::xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const qsizetype at = out.lastIndexOf(QLatin1Char(' '));
    return at < 0 ? 0 : WId(out.mid(at + 1).trimmed().toULongLong(nullptr, 0));
}

// One running copy in one session: its own bus, display and data folder.
struct Session {
    QString display;
    PrivateBus bus;
    QTemporaryDir home;
    QProcess app;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = isolatedAppEnvironment(bus.address(), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        return env;
    }
    void start()
    {
        const QString dir = home.filePath(QStringLiteral("data/varno"));
        QDir().mkpath(dir);
        AppState s;
        s.onboarded = true;
        QFile f(dir + QStringLiteral("/state.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeState(s).value());
        f.close();
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(VARNO_EXE), {});
        ASSERT_TRUE(app.waitForStarted(5000));
        QDBusConnection c = bus.connection();
        ASSERT_TRUE(waitFor([&] { return c.interface()->isServiceRegistered(platform::SingleInstance::kBusName); }, 8000));
        ASSERT_TRUE(waitFor([&] { return visible(display, QStringLiteral("varno")); }, 8000));
    }
    int capture()
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(QStringLiteral(VARNO_EXE), {QStringLiteral("--capture")});
        return second.waitForFinished(15000) ? second.exitCode() : -1;
    }
    ~Session()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(3000);
        }
    }
};

TEST(TwoSessions, TheLaterCopyAnswersItsOwnSession)
{
    XServer elsewhere;
    ASSERT_FALSE(elsewhere.display().isEmpty());
    Session first;
    first.display = elsewhere.display();
    ASSERT_TRUE(first.bus.ok());
    first.start();

    // This test's own display is the second session, with a window manager as a desktop has.
    // It names the active window on the root, which the copy reads when its key comes: another
    // window in front is then so for the copy the moment the root says it, not once its
    // toolkit has counted itself inactive, a moment later.
    QTemporaryDir wmConfig;
    testdesk::Desktop desk;
    ASSERT_TRUE(desk.startWindowManager(testdesk::openboxConfigWithoutAltSpace(wmConfig.path())));

    // The copy started in it is the later one.
    Session second;
    second.display = qEnvironmentVariable("DISPLAY");
    ASSERT_TRUE(second.bus.ok());
    second.start();

    // Another window in front in this session: the copy is not the active application.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 3000));
    ASSERT_TRUE(waitFor([&] { return activeWindow() == other.winId(); }, 3000)) << "the root names another window";

    xdotool(second.display, {QStringLiteral("key"), QStringLiteral("alt+space")});
    EXPECT_TRUE(waitFor([&] { return visible(second.display, QStringLiteral("담아두기")); }, 5000));
    xdotool(second.display, {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return !visible(second.display, QStringLiteral("담아두기")); }, 5000));

    // The desktop's bound command, run in this session, reaches this session's copy.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 3000));
    EXPECT_EQ(second.capture(), 0);
    EXPECT_TRUE(waitFor([&] { return visible(second.display, QStringLiteral("담아두기")); }, 5000));

    // Nothing of it reached the other session.
    EXPECT_FALSE(visible(first.display, QStringLiteral("담아두기")));
    EXPECT_EQ(first.app.state(), QProcess::Running);
    EXPECT_EQ(second.app.state(), QProcess::Running);
}

} // namespace
