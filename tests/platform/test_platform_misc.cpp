// Platform words, signal-to-quit and the copy list.
#include "platform/CaptureKey.h"
#include "platform/HotKeyBackend.h"
#include "platform/PortalHotKey.h"
#include "platform/Session.h"
#include "platform/Launcher.h"
#include "platform/PlatformWords.h"
#include "platform/QuitSignals.h"
#include "platform/RunningCopies.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QThread>
#include <QSignalSpy>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace words = varno::platform::words;

TEST(PlatformWords, ShortcutGlyphsBecomeKeyNames)
{
    const struct {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"⌘K", u"Ctrl+K"},
        {u"⌥Space", u"Alt+Space"},
        {u"⇧⌘9", u"Shift+Ctrl+9"},
        {u"⌥⌘1", u"Alt+Ctrl+1"},
        {u"⌘↩", u"Ctrl+Enter"},
        {u"⌘\\", u"Ctrl+\\"},
        {u"Esc", u"Esc"},
        {u"", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(words::shortcut(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(PlatformWords, SentencesSayThisDesktopsKeysWithAgreeingParticles)
{
    const struct {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"옵션을 누른 채 스페이스 · 여기를 눌러도 돼요", u"Alt를 누른 채 스페이스 · 여기를 눌러도 돼요"},
        {u"option 누른 채로 space · 여기를 눌러도 돼요", u"Alt 누른 채로 space · 여기를 눌러도 돼요"},
        {u"담아두기 (옵션 + Space)", u"담아두기 (Alt + Space)"},
        {u"어느 앱에서든 option + space", u"어느 앱에서든 Alt + space"},
        {u"적어둔 일이 없어요 · ⌥Space", u"적어둔 일이 없어요 · Alt+Space"},
        {u"담아두기 · ⌥ Space", u"담아두기 · Alt+Space"},
        {u"이 화면은 언제든 ⌘ / 로.", u"이 화면은 언제든 Ctrl+/ 로."},
        {u"⇧⌘9로 열어요", u"Shift+Ctrl+9로 열어요"},
        {u"Option+Command+1", u"Alt+Ctrl+1"},
        // Particles after the renamed key: Alt (알트) ends in a vowel, Ctrl (컨트롤) in ㄹ.
        {u"옵션이 눌렸어요", u"Alt가 눌렸어요"},
        {u"옵션은", u"Alt는"},
        {u"옵션과 스페이스", u"Alt와 스페이스"},
        {u"옵션으로", u"Alt로"},
        {u"⌘을 누르고", u"Ctrl을 누르고"},
        {u"⌘으로", u"Ctrl로"},
        {u"⌘이", u"Ctrl이"},
        // Other words stay.
        {u"optional options", u"optional options"},
        {u"이 Mac에만 저장돼요", u"이 컴퓨터에만 저장돼요"},
        {u"", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(words::sentence(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

// Where another program holds Alt+Space the hints name the key that works here instead.
TEST(PlatformWords, TheCaptureKeyIsNamedAsItIsReachedHere)
{
    const struct {
        bool held;
        const char16_t *shortcut, *help;
    } cases[] = {
        {false, u"Alt+Space", u"담아두기 (Alt + Space)"},
        {true, u"Ctrl+N", u"담아두기 (Ctrl+N)"},
    };
    for (const auto &c : cases) {
        varno::platform::setHotKeyHeld(c.held);
        EXPECT_EQ(varno::platform::hotKeyHeld(), c.held);
        EXPECT_EQ(words::captureShortcut(), QString::fromUtf16(c.shortcut));
        EXPECT_EQ(words::shortcut(QStringLiteral("⌥Space")), QString::fromUtf16(c.shortcut));
        EXPECT_EQ(words::captureHelp(), QString::fromUtf16(c.help));
        EXPECT_EQ(words::shortcut(QStringLiteral("⌘K")), QStringLiteral("Ctrl+K")); // other keys stay
    }
    varno::platform::setHotKeyHeld(false);
}

TEST(PlatformWords, KeyCapsForDrawnKeyboards)
{
    const struct {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"⌘", u"Ctrl"}, {u"⌥", u"Alt"}, {u"⇧", u"Shift"}, {u"␣", u"Space"}, {u"space", u"Space"},
        {u"스페이스", u"Space"}, {u"옵션", u"Alt"}, {u"↩", u"Enter"}, {u"K", u"K"}, {u"/", u"/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(words::keyCap(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(PlatformWords, ThisComputer)
{
    EXPECT_EQ(words::thisComputer(), QStringLiteral("이 컴퓨터"));
    EXPECT_EQ(words::localize(QStringLiteral("이 Mac에만 저장돼요")), QStringLiteral("이 컴퓨터에만 저장돼요"));
}

TEST(QuitSignalsTest, TermIntAndHupBecomeAQuitRequestOnTheLoop)
{
    std::signal(SIGHUP, SIG_DFL); // as if not started under nohup
    varno::platform::QuitSignals quit;
    ASSERT_TRUE(quit.installed());
    QSignalSpy spy(&quit, &varno::platform::QuitSignals::quitRequested);
    // Keep the default quit connection from ending the test's event loop for real.
    QObject::disconnect(&quit, &varno::platform::QuitSignals::quitRequested, QCoreApplication::instance(), nullptr);
    ::raise(SIGTERM);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.at(1).at(0).toInt(), SIGINT);
    ::raise(SIGHUP); // the terminal closed
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.at(2).at(0).toInt(), SIGHUP);
}

TEST(RunningCopiesTest, SelfStartTimeIsRecentAndSelfIsNotAnOther)
{
    varno::platform::ProcRunningCopies copies;
    const QDateTime self = copies.selfLaunchedAt();
    ASSERT_TRUE(self.isValid());
    EXPECT_LE(qAbs(self.secsTo(QDateTime::currentDateTime())), 600);
    for (const auto &c : copies.others())
        EXPECT_NE(c.pid, ::getpid());
}

TEST(RunningCopiesTest, SessionsCompareDisplayAndBus)
{
    using varno::platform::SessionKey;
    const QString bus = QStringLiteral("unix:path=/run/user/1000/bus");
    const struct {
        SessionKey a, b;
        bool same;
    } cases[] = {
        {{":0", bus}, {":0", bus}, true},
        {{":0", bus}, {":0.0", bus}, true},        // a screen of the same server
        {{"unix:1", bus}, {":1", bus}, true},
        {{":0", bus}, {":1", bus}, false},         // a second X login or a nested server
        {{":0", bus}, {":0", "unix:path=/tmp/other"}, false}, // a session of its own on the display
        {{":10.0", bus}, {":1", bus}, false},
        {{"host:10.0", bus}, {"host:10", bus}, true},
        {{"", ""}, {"", ""}, true},               // neither names one: the same unnamed session
        {{":0", bus}, {"", bus}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(varno::platform::sameSession(c.a, c.b), c.same)
            << c.a.display.toStdString() << " " << c.b.display.toStdString() << " " << c.b.bus.toStdString();

    const QByteArray env = QByteArray("HOME=/h") + '\0' + "DISPLAY=:3" + '\0' +
                           "DBUS_SESSION_BUS_ADDRESS=unix:abstract=x,guid=1" + '\0';
    const SessionKey k = varno::platform::sessionFromEnvironment(env);
    EXPECT_EQ(k.display, QStringLiteral(":3"));
    EXPECT_EQ(k.bus, QStringLiteral("unix:abstract=x,guid=1"));
}

// A copy of this executable that waits to be stopped; run as a child by the test below.
TEST(RunningCopiesChild, Waits)
{
    if (qEnvironmentVariableIsEmpty("VARNO_TEST_WAIT"))
        GTEST_SKIP();
    ::pause();
}

// A copy that answers whether the others may answer the hot key in its place: it prints the pids
// of its rivals, then again once told on its standard input. Run as a child by the test below.
TEST(RunningCopiesChild, TellsItsRivals)
{
    if (qEnvironmentVariableIsEmpty("VARNO_TEST_RIVALS"))
        GTEST_SKIP();
    varno::platform::ProcRunningCopies copies;
    auto tell = [&copies] {
        QStringList pids;
        for (const auto &c : copies.rivals())
            pids.append(QString::number(c.pid));
        std::printf("rivals %s\n", qPrintable(pids.join(QLatin1Char(' '))));
        std::fflush(stdout);
    };
    tell();
    char line[16];
    if (std::fgets(line, sizeof line, stdin))
        tell();
}

// The copies that may answer in a copy's place are those launched before it, still running: a
// later copy never is one, and one that ends is one no more.
TEST(RunningCopiesTest, RivalsAreTheEarlierCopiesStillRunning)
{
    auto start = [](QProcess &p, const char *child, const char *flag) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(flag), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(child)});
        return p.waitForStarted(5000);
    };
    auto rivalsOf = [](QProcess &p) {
        // The child's own test output comes first.
        QByteArray line;
        while (!line.startsWith("rivals")) {
            while (!p.canReadLine() && p.waitForReadyRead(10000)) {
            }
            if (!p.canReadLine())
                break;
            line = p.readLine().trimmed();
        }
        QList<qint64> pids;
        EXPECT_TRUE(line.startsWith("rivals")) << line.toStdString();
        for (const QByteArray &pid : line.mid(6).trimmed().split(' '))
            if (!pid.isEmpty())
                pids.append(pid.toLongLong());
        return pids;
    };
    QProcess earlier, copy, later;
    ASSERT_TRUE(start(earlier, "RunningCopiesChild.Waits", "VARNO_TEST_WAIT"));
    QThread::msleep(50); // launch times are told in clock ticks
    ASSERT_TRUE(start(copy, "RunningCopiesChild.TellsItsRivals", "VARNO_TEST_RIVALS"));
    const QList<qint64> first = rivalsOf(copy);
    EXPECT_TRUE(first.contains(::getpid()));
    EXPECT_TRUE(first.contains(earlier.processId()));

    earlier.kill();
    ASSERT_TRUE(earlier.waitForFinished(3000));
    QThread::msleep(50);
    ASSERT_TRUE(start(later, "RunningCopiesChild.Waits", "VARNO_TEST_WAIT"));
    copy.write("again\n");
    const QList<qint64> then = rivalsOf(copy);
    EXPECT_TRUE(then.contains(::getpid()));
    EXPECT_FALSE(then.contains(earlier.processId()));
    EXPECT_FALSE(then.contains(later.processId()));
    copy.closeWriteChannel();
    copy.waitForFinished(5000);
    later.kill();
    later.waitForFinished(3000);
}

// Copies in another session (another display or another session bus) are not this session's.
TEST(RunningCopiesTest, OnlyCopiesInThisSessionCount)
{
    auto start = [](QProcess &p, const QString &display, const QString &bus) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARNO_TEST_WAIT"), QStringLiteral("1"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RunningCopiesChild.*")});
        return p.waitForStarted(5000);
    };
    const QString display = qEnvironmentVariable("DISPLAY", QStringLiteral(":0"));
    const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=/nowhere"));
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.toLocal8Bit());
    QProcess same, otherDisplay, otherBus;
    ASSERT_TRUE(start(same, display + QStringLiteral(".0"), bus));
    ASSERT_TRUE(start(otherDisplay, QStringLiteral(":4242"), bus));
    ASSERT_TRUE(start(otherBus, display, QStringLiteral("unix:path=/tmp/another-session-bus")));
    QList<qint64> seen;
    for (int i = 0; i < 100 && !seen.contains(same.processId()); ++i) {
        QThread::msleep(20); // the child reaches exec
        seen.clear();
        for (const auto &c : varno::platform::ProcRunningCopies().others())
            seen.append(c.pid);
    }
    EXPECT_TRUE(seen.contains(same.processId()));
    EXPECT_FALSE(seen.contains(otherDisplay.processId()));
    EXPECT_FALSE(seen.contains(otherBus.processId()));
    for (QProcess *p : {&same, &otherDisplay, &otherBus}) {
        p->kill();
        p->waitForFinished(3000);
    }
}

TEST(LauncherTest, SelfExecutableIsThisTest)
{
    EXPECT_TRUE(varno::platform::selfExecutable().endsWith(QStringLiteral("test_platform_misc")));
}

TEST(SessionKind, WaylandIsToldByTheSessionTypeOrTheDisplay)
{
    struct Case {
        const char *type, *wayland, *display, *desktop;
        bool isWayland, gnome, kde;
        const char *platform;
    };
    const Case cases[] = {
        {"wayland", "wayland-0", ":0", "ubuntu:GNOME", true, true, false, "xcb"},
        {"wayland", "wayland-0", "", "KDE", true, false, true, ""},      // no Xwayland: Qt's own choice
        {"", "wayland-0", ":1", "", true, false, false, "xcb"},
        {"x11", "wayland-0", ":0", "GNOME", false, true, false, ""},      // an X session says so
        {"x11", "", ":0", "XFCE", false, false, false, ""},
        {"tty", "", "", "", false, false, false, ""},
    };
    for (const Case &c : cases) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QString::fromLatin1(c.type));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.wayland));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(c.desktop));
        const varno::platform::SessionInfo s = varno::platform::sessionFrom(env);
        EXPECT_EQ(s.wayland, c.isWayland) << c.type << c.wayland;
        EXPECT_EQ(s.gnome(), c.gnome) << c.desktop;
        EXPECT_EQ(s.kde(), c.kde) << c.desktop;
        EXPECT_EQ(varno::platform::preferredQtPlatform(env), QByteArray(c.platform)) << c.type << c.display;
        // A platform the user chose stays theirs.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        EXPECT_TRUE(varno::platform::preferredQtPlatform(env).isEmpty());
    }
}

TEST(SessionKind, ThePlatformIsAskedForAheadOfTheUsersArguments)
{
    char app[] = "varno", url[] = "varno://open", flag[] = "-platform", theirs[] = "offscreen";
    struct Case {
        std::vector<char *> argv;
        const char *platform;
        std::vector<QByteArray> want;
    };
    const Case cases[] = {
        {{app}, "xcb", {"varno", "-platform", "xcb"}},
        {{app, url}, "xcb", {"varno", "-platform", "xcb", "varno://open"}},
        // Later on the line, the user's own choice is the one the toolkit takes.
        {{app, flag, theirs}, "xcb", {"varno", "-platform", "xcb", "-platform", "offscreen"}},
        {{app, url}, "", {"varno", "varno://open"}},
        {{}, "xcb", {}},
    };
    for (const Case &c : cases) {
        QByteArray platform(c.platform);
        std::vector<char *> argv = c.argv;
        const std::vector<char *> got = varno::platform::argumentsWithPlatform(int(argv.size()), argv.data(), platform);
        ASSERT_EQ(got.size(), c.want.size() + 1) << c.platform;
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(QByteArray(got[i]), c.want[i]) << i;
        EXPECT_EQ(got.back(), nullptr);
    }
}

TEST(SessionKind, OnWaylandTheKeyIsAskedOfThePortalNeverGrabbedThroughXwayland)
{
    qputenv("XDG_SESSION_TYPE", "wayland");
    auto backend = varno::platform::createHotKeyBackend();
    qunsetenv("XDG_SESSION_TYPE");
    EXPECT_NE(dynamic_cast<varno::platform::PortalHotKey *>(backend.get()), nullptr);
}
