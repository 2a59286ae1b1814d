// Platform words, signal-to-quit and the copy list.
#include "platform/Launcher.h"
#include "platform/PlatformWords.h"
#include "platform/QuitSignals.h"
#include "platform/RunningCopies.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <csignal>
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

TEST(LauncherTest, SelfExecutableIsThisTest)
{
    EXPECT_TRUE(varno::platform::selfExecutable().endsWith(QStringLiteral("test_platform_misc")));
}
