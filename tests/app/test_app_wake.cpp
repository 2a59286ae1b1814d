// Wake and unlock from a private system bus (logind mock) reach the resume rule.
#include "app/DelegateFixture.h"
#include "platform/LogindMock.h"
#include "platform/PrivateBus.h"
#include "platform/SystemEvents.h"
#include "support/Wait.h"

#include <QSignalSpy>

using namespace varno;

namespace {

// Sends logind signals and calls over a private bus and follows them through SystemEvents and the
// delegate to the resume prompt. SetUp builds that chain in order: buses, mock session,
// SystemEvents, seeded state, launch, and only then the backdated last activity. The tests wait
// for the SystemEvents signal first and for the prompt second, so a failure shows which half of
// the path broke.
class WakeTest : public DelegateTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.ok());
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(system.startLogindMock());
        qputenv("XDG_SESSION_ID", "w1");
        sessionPath = logind_mock::addSession(system.connection(), QStringLiteral("w1"));
        events = std::make_unique<platform::SystemEvents>(system.connection(), session.connection());
        QSignalSpy watched(events.get(), &platform::SystemEvents::sessionWatched);
        // The session must be watched before a test calls it, or its signals could be missed.
        ASSERT_TRUE(watched.wait(5000));

        const QDateTime now = clock.currentTime();
        seed([&](AppState &s) {
            s.onboarded = true;
            NowItem n;
            n.title = QStringLiteral("일");
            n.at = now.addSecs(-90000);
            s.now = n;
            s.lastActiveAt = now;
        });
        launch();
        delegate->observe(events.get());
        // Seeded as active now, then moved back five hours (18000 s) after the launch, so the
        // absence is there for the wake or unlock and not for the launch.
        store().setLastActiveAt(clock.currentTime().addSecs(-5 * 3600));
    }
    void TearDown() override { qunsetenv("XDG_SESSION_ID"); }

    PrivateBus system;
    PrivateBus session;
    QString sessionPath;
    // Declared after the buses, so it is destroyed before the connections it was built on.
    std::unique_ptr<platform::SystemEvents> events;
};

TEST_F(WakeTest, PrepareForSleepFalseRaisesTheResumePrompt)
{
    QSignalSpy woke(events.get(), &platform::SystemEvents::woke);
    logind_mock::prepareForSleep(system.connection(), true);
    logind_mock::prepareForSleep(system.connection(), false);
    ASSERT_TRUE(woke.wait(5000));
    WAIT_FOR(resume->shown > 0, 2000);
    EXPECT_EQ(resume->shown, 1);
}

TEST_F(WakeTest, SessionUnlockRaisesTheResumePrompt)
{
    QSignalSpy unlocked(events.get(), &platform::SystemEvents::unlocked);
    logind_mock::sessionCall(system.connection(), sessionPath, QStringLiteral("Unlock"));
    ASSERT_TRUE(unlocked.wait(5000));
    WAIT_FOR(resume->shown > 0, 2000);
    EXPECT_EQ(resume->shown, 1);
}

// Locked through logind for hours, with input on the lock screen and the
// unlock long after it: the ticks did not stamp, so the prompt still comes.
TEST_F(WakeTest, LockedHintKeepsTheAbsenceUntilTheUnlock)
{
    const QDateTime lastSeen = store().lastActiveAt();
    QSignalSpy away(events.get(), &platform::SystemEvents::wentAway);
    logind_mock::sessionCall(system.connection(), sessionPath, QStringLiteral("SetLockedHint"), {true});
    ASSERT_TRUE(away.wait(5000));

    ElapsedReminder *r = delegate->reminder();
    // Input two seconds ago would look like presence, were the session not locked.
    idle.seconds = 2;
    for (int i = 0; i < 40; ++i) { // twenty minutes of ticks
        clock.advanceSecs(30);
        r->step();
    }
    EXPECT_EQ(store().lastActiveAt(), lastSeen);

    QSignalSpy unlocked(events.get(), &platform::SystemEvents::unlocked);
    logind_mock::sessionCall(system.connection(), sessionPath, QStringLiteral("SetLockedHint"), {false});
    ASSERT_TRUE(unlocked.wait(5000));
    WAIT_FOR(resume->shown > 0, 2000);
    EXPECT_EQ(resume->shown, 1);
    // The prompt carries the time from before the lock: five hours plus the twenty minutes of
    // ticks, 19200 s in all, have passed since then.
    EXPECT_EQ(resume->prompt->lastActive, lastSeen);
}

} // namespace
