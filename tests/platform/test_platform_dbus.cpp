// System events and the single-instance rule on private buses.
#include "platform/LogindMock.h"
#include "platform/PrivateBus.h"
#include "platform/SingleInstance.h"
#include "platform/SystemEvents.h"
#include "support/Wait.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using varno::platform::SingleInstance;
using varno::platform::SystemEvents;

namespace {

// Gives each test two private buses, one in the role of the system bus with a logind mock on it
// and one as the session bus, and a SystemEvents listening to both. A failed assertion in SetUp
// keeps the test body from running, so a body can rely on a session path already found. Members
// are destroyed in reverse order, so events goes before the buses whose connections it was given.
class SystemEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.ok());
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(system.startLogindMock());
        // Set before SystemEvents is built, and equal to the id of the session added to the mock
        // next, so the path found can be compared with the one the mock returned.
        qputenv("XDG_SESSION_ID", "c7");
        sessionPath = logind_mock::addSession(system.connection(), QStringLiteral("c7"));
        ASSERT_FALSE(sessionPath.isEmpty());
        events = std::make_unique<SystemEvents>(system.connection(), session.connection());
        // The spy is attached after construction, so the wait relies on sessionWatched coming
        // later from the event loop; an emission inside the constructor would be missed.
        QSignalSpy watched(events.get(), &SystemEvents::sessionWatched);
        ASSERT_TRUE(watched.wait(5000));
        EXPECT_EQ(events->sessionPath(), sessionPath);
    }
    // The environment belongs to the whole process, so the variable would otherwise reach tests
    // that run later.
    void TearDown() override { qunsetenv("XDG_SESSION_ID"); }

    PrivateBus system;
    PrivateBus session;
    QString sessionPath;
    std::unique_ptr<SystemEvents> events;
};

TEST_F(SystemEventsTest, WakeComesFromPrepareForSleepFalseOnly)
{
    QSignalSpy woke(events.get(), &SystemEvents::woke);
    QSignalSpy away(events.get(), &SystemEvents::wentAway);
    // logind sends true before suspending and false after resuming. Waiting for wentAway first
    // shows that true has been handled, so the zero count of woke is a result and not just an
    // early look.
    logind_mock::prepareForSleep(system.connection(), true);
    ASSERT_TRUE(away.wait(5000));
    EXPECT_EQ(woke.count(), 0);
    logind_mock::prepareForSleep(system.connection(), false);
    ASSERT_TRUE(woke.wait(5000));
    EXPECT_EQ(woke.count(), 1);
}

TEST_F(SystemEventsTest, UnlockSignalAndLockedHintBothCount)
{
    QSignalSpy unlocked(events.get(), &SystemEvents::unlocked);
    logind_mock::sessionCall(system.connection(), sessionPath, QStringLiteral("Unlock"));
    ASSERT_TRUE(unlocked.wait(5000));

    QSignalSpy away(events.get(), &SystemEvents::wentAway);
    logind_mock::sessionCall(system.connection(), sessionPath, QStringLiteral("SetLockedHint"), {true});
    ASSERT_TRUE(away.wait(5000));
    EXPECT_TRUE(events->locked());
    logind_mock::sessionCall(system.connection(), sessionPath, QStringLiteral("SetLockedHint"), {false});
    // The spy from the first half is reused and wait() needs a new emission, so the total of 2 is
    // one from Unlock and one from the hint turning false.
    ASSERT_TRUE(unlocked.wait(5000));
    EXPECT_EQ(unlocked.count(), 2);
    EXPECT_FALSE(events->locked());
}

TEST_F(SystemEventsTest, ScreenSaverEndingOnSessionBusIsAnUnlock)
{
    QSignalSpy unlocked(events.get(), &SystemEvents::unlocked);
    QDBusMessage sig = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                  QStringLiteral("org.freedesktop.ScreenSaver"),
                                                  QStringLiteral("ActiveChanged"));
    // The boolean is true when a saver starts and false when it ends. No true was sent before, so
    // an ending counts even without a start having been seen.
    sig << false;
    session.connection().send(sig);
    ASSERT_TRUE(unlocked.wait(5000));

    QDBusMessage gnome = QDBusMessage::createSignal(QStringLiteral("/org/gnome/ScreenSaver"),
                                                    QStringLiteral("org.gnome.ScreenSaver"),
                                                    QStringLiteral("ActiveChanged"));
    gnome << false;
    session.connection().send(gnome);
    ASSERT_TRUE(unlocked.wait(5000));
    EXPECT_EQ(unlocked.count(), 2);
}

TEST(SystemEventsWithoutBuses, ToleratesMissingBuses)
{
    // A QDBusConnection made from a name nobody connected is a valid object in the disconnected
    // state.
    SystemEvents events(QDBusConnection(QStringLiteral("none-a")), QDBusConnection(QStringLiteral("none-b")));
    EXPECT_TRUE(events.sessionPath().isEmpty());
}

TEST(SingleInstanceTest, SecondCopyForwardsUrlsOrReopen)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    SingleInstance first(bus.connection());
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);

    // A second copy has its own connection to the same bus.
    QDBusConnection other = QDBusConnection::connectToBus(bus.address(), QStringLiteral("second-copy"));
    SingleInstance second(other);
    // The bus tells owners apart by connection, not by process, so two objects in one process can
    // play two copies. The order of the claims decides the roles.
    EXPECT_EQ(second.claim(), SingleInstance::Role::Secondary);

    QSignalSpy opened(&first, &SingleInstance::openRequested);
    QSignalSpy activated(&first, &SingleInstance::activateRequested);
    // The call blocks the caller; the first copy answers from its own event loop,
    // which is ours here, so send asynchronously and wait on the spy.
    QDBusMessage open = QDBusMessage::createMethodCall(SingleInstance::kBusName, SingleInstance::kObjectPath,
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Open"));
    open << QStringList{QStringLiteral("varno://j/abc")} << QVariantMap();
    other.asyncCall(open);
    ASSERT_TRUE(opened.wait(5000));
    EXPECT_EQ(opened.at(0).at(0).toStringList(), QStringList{QStringLiteral("varno://j/abc")});

    QDBusMessage activate = QDBusMessage::createMethodCall(SingleInstance::kBusName, SingleInstance::kObjectPath,
                                                           QStringLiteral("org.freedesktop.Application"),
                                                           QStringLiteral("Activate"));
    activate << QVariantMap();
    other.asyncCall(activate);
    ASSERT_TRUE(activated.wait(5000));

    // The capture action arrives as itself; an unknown action only reopens.
    QSignalSpy actions(&first, &SingleInstance::actionRequested);
    for (const QString &name : {SingleInstance::kCaptureAction, QStringLiteral("no-such-action")}) {
        QDBusMessage action = QDBusMessage::createMethodCall(SingleInstance::kBusName, SingleInstance::kObjectPath,
                                                             QStringLiteral("org.freedesktop.Application"),
                                                             QStringLiteral("ActivateAction"));
        // ActivateAction takes a name, an array of variants and a dictionary; the empty ones must
        // still be passed for the signature to match.
        action << name << QVariantList() << QVariantMap();
        other.asyncCall(action);
    }
    ASSERT_TRUE(actions.wait(5000));
    // The earlier Activate is already in this spy, so a second entry means the unknown action has
    // been handled. Only then does one entry in actions prove that it was not passed on.
    ASSERT_TRUE(waitFor([&] { return activated.size() == 2; }, 5000));
    EXPECT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.at(0).at(0).toString(), SingleInstance::kCaptureAction);
    // Qt keeps named connections in a process-wide table until they are disconnected by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("second-copy"));
}

TEST(SingleInstanceTest, NoSessionBusMeansRunningAlone)
{
    SingleInstance alone(QDBusConnection(QStringLiteral("no-such-bus")));
    EXPECT_EQ(alone.claim(), SingleInstance::Role::Alone);
}

} // namespace
