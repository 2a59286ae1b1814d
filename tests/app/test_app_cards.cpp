// The wiring of the check-in card, the resume prompt and the update card.
#include "app/DelegateFixture.h"
#include "platform/SystemEvents.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

using namespace varno;
using Stage = CheckInPort::Stage;

namespace {

// ---- check-in card

class CheckInTest : public DelegateTest {
protected:
    // The now item started 3000 s, or 50 minutes, ago. The two inbox cards are what the next and
    // picking faces have to offer.
    void SetUp() override
    {
        const QDateTime now = clock.currentTime();
        seed([&](AppState &s) {
            onboardedWithNow(s, now.addSecs(-3000), now);
            s.inbox = {card(QStringLiteral("하나")), card(QStringLiteral("둘"))};
        });
        launch();
    }
    // Passes 62 minutes, unlike the 50 since the item's start, so a test can tell which figure the
    // card shows. Needs a now item, since the optional is dereferenced unchecked.
    void raise() { delegate->showElapsed(*store().s().now, 62); }
};

// Starts with a pressed keep button and an undo snapshot left over from before, and checks that
// raising clears both.
TEST_F(CheckInTest, RaisingShowsTheAskFaceAndDropsAnOldUndo)
{
    store().takeUndoSnapshot();
    const qint64 token = store().undoToken();
    checkIn->setPressedKeep(true);
    raise();
    EXPECT_TRUE(checkIn->visible());
    EXPECT_EQ(checkIn->stage(), Stage::ask);
    EXPECT_EQ(checkIn->title(), QStringLiteral("보고서 쓰기"));
    // 62 minutes are worded in whole hours, so the odd 2 are dropped.
    EXPECT_EQ(checkIn->since(), QStringLiteral("1시간째"));
    EXPECT_FALSE(checkIn->pressedKeep());
    EXPECT_FALSE(store().hasUndoSnapshot());
    // Dropping moves the token on, so an undo link shown elsewhere goes stale.
    EXPECT_GT(store().undoToken(), token);
}

// The offer comes on the third raise, after two kept rounds, and is gone on the fourth although
// the streak goes on growing.
TEST_F(CheckInTest, BackoffIsOfferedOnceAfterTwoKeeps)
{
    QList<bool> offered;
    for (int i = 0; i < 4; ++i) {
        raise();
        offered.append(checkIn->showBackoff());
        checkIn->callbacks.onKeep(checkIn->item());
        checkIn->callbacks.onKeep(checkIn->item()); // a double press counts once
        // Lets the delays started by the press run before the next raise. Eight presses over four
        // rounds must leave a streak of 4 and four dismissals.
        scheduler.advance(0.4);
    }
    EXPECT_EQ(offered, (QList<bool>{false, false, true, false}));
    EXPECT_EQ(delegate->reminder()->keepStreak, 4);
    EXPECT_EQ(checkIn->dismissedUpward, 4);
}

TEST_F(CheckInTest, StopAskingMutesTheItem)
{
    raise();
    // Set by hand, because a first raise does not bring the offer by itself.
    checkIn->setShowBackoff(true);
    checkIn->callbacks.onStopToday();
    // The mute is kept by the item's title.
    EXPECT_EQ(delegate->reminder()->mutedTitle, QStringLiteral("보고서 쓰기"));
    EXPECT_FALSE(checkIn->showBackoff());
    EXPECT_FALSE(checkIn->visible());
}

// Walks the whole chain: finishing shows the done face at once, a delay leads to next, a choice
// leads to started, and undo returns to ask.
TEST_F(CheckInTest, FinishThenNextThenUndo)
{
    raise();
    checkIn->callbacks.onFinish(checkIn->item());
    EXPECT_FALSE(store().s().now);
    EXPECT_EQ(checkIn->stage(), Stage::done);
    EXPECT_EQ(checkIn->doneOrdinal, 1);
    // The step from done to next is due after 1.6 s.
    scheduler.advance(1.6);
    EXPECT_EQ(checkIn->stage(), Stage::next);
    // Both seeded inbox cards are on offer.
    EXPECT_EQ(checkIn->picks().size(), 2);

    // Choosing from next takes no snapshot of its own: the finish stays the undoable step.
    const qint64 token = store().undoToken();
    checkIn->callbacks.onChoose(0);
    EXPECT_EQ(checkIn->stage(), Stage::started);
    ASSERT_TRUE(store().s().now);
    EXPECT_NE(store().s().now->title, QStringLiteral("보고서 쓰기"));
    EXPECT_EQ(store().undoToken(), token);
    EXPECT_TRUE(store().hasUndoSnapshot());
    // The snapshot dates from the finish, so one undo takes back the choice and the finish
    // together and uses the snapshot up.
    checkIn->callbacks.onUndo();
    EXPECT_FALSE(store().hasUndoSnapshot());
    EXPECT_EQ(checkIn->stage(), Stage::ask);
    // The finished item is back as the now item; the chosen card waits in its place again.
    ASSERT_TRUE(store().s().now);
    EXPECT_EQ(store().s().now->title, QStringLiteral("보고서 쓰기"));
    scheduler.advance(3); // the 2.6 s step finds another stage and leaves the card
    EXPECT_TRUE(checkIn->visible());
}

// The undo comes before the 1.6 s step from done to next. Moving on 2 s makes that step fall due,
// and it must leave the ask face alone and the picks empty.
TEST_F(CheckInTest, UndoWithin16SecondsNeverLoadsTheList)
{
    raise();
    checkIn->callbacks.onFinish(checkIn->item());
    checkIn->callbacks.onUndo();
    scheduler.advance(2);
    EXPECT_EQ(checkIn->stage(), Stage::ask);
    EXPECT_TRUE(checkIn->picks().isEmpty());
}

TEST_F(CheckInTest, SwitchPicksAndUndoRestoresThePreviousItem)
{
    raise();
    checkIn->callbacks.onSwitch(checkIn->item());
    EXPECT_TRUE(checkIn->pressedSwitch());
    // The switch button stays pressed for 0.18 s before the list opens.
    scheduler.advance(0.18);
    EXPECT_FALSE(checkIn->pressedSwitch());
    EXPECT_EQ(checkIn->stage(), Stage::picking);
    ASSERT_EQ(checkIn->picks().size(), 2);
    checkIn->callbacks.onChoose(5); // out of range: nothing
    EXPECT_EQ(checkIn->stage(), Stage::picking);
    // The second of the two picks, the last valid index.
    checkIn->callbacks.onChoose(1);
    EXPECT_EQ(store().s().now->title, checkIn->picks().at(1).name);
    EXPECT_EQ(delegate->reminder()->keepStreak, 0); // a new item restarts the counter's streak
    // The started face closes by itself after 2.6 s.
    scheduler.advance(2.6);
    EXPECT_FALSE(checkIn->visible());
    // The card is already hidden here, yet its undo still restores the earlier item.
    checkIn->callbacks.onUndo();
    EXPECT_EQ(store().s().now->title, QStringLiteral("보고서 쓰기"));
}

TEST_F(CheckInTest, CancelInPickingReturnsToAskWithWallClockMinutes)
{
    raise();
    checkIn->callbacks.onSwitch(checkIn->item());
    // Just past the 0.18 s press, so the cancel arrives on the picking face and not on ask.
    scheduler.advance(0.2);
    checkIn->callbacks.onCancel();
    EXPECT_EQ(checkIn->stage(), Stage::ask);
    EXPECT_EQ(checkIn->since(), QStringLiteral("50분째")); // 3000 s since start, not the 62 active minutes
    // Cancel goes back one step at a time: from picking to ask, and from ask to a closed card.
    checkIn->callbacks.onCancel();
    EXPECT_FALSE(checkIn->visible());
}

TEST_F(CheckInTest, RestPickAgainAndOpenAll)
{
    raise();
    checkIn->callbacks.onRest();
    EXPECT_EQ(store().s().resting, true);
    EXPECT_EQ(checkIn->stage(), Stage::resting);
    checkIn->callbacks.onPickAgain();
    EXPECT_EQ(checkIn->stage(), Stage::next);
    // Leaves the now pane first, so that the check below proves opening all brings it back.
    ui().go(Pane::works);
    checkIn->callbacks.onOpenAll();
    EXPECT_FALSE(checkIn->visible());
    EXPECT_EQ(ui().pane(), Pane::now);
    EXPECT_TRUE(ui().pickOpen());
    EXPECT_TRUE(delegate->window()->isVisible());
}

TEST_F(CheckInTest, FinishWithoutANowItemDoesNothing)
{
    raise();
    // Finished in the store while the card is up, so the card still holds an item that is no
    // longer the now item. The press must then leave the card on ask.
    store().finishNow();
    checkIn->callbacks.onFinish(checkIn->item());
    EXPECT_EQ(checkIn->stage(), Stage::ask);
}

TEST_F(CheckInTest, CounterTriggerRaisesTheCard)
{
    edit([](AppState &s) { s.remindAfterMinutes = 15; });
    ElapsedReminder *r = delegate->reminder();
    r->step();
    // 31 steps of 30 s make 930 s, or 15.5 minutes: past the 15-minute limit, and still worded as
    // 15. The idle fake reports 0 s throughout, so the user counts as active.
    for (int i = 0; i < 31; ++i) {
        clock.advanceSecs(30);
        r->step();
    }
    EXPECT_TRUE(checkIn->visible());
    EXPECT_EQ(checkIn->since(), QStringLiteral("15분째"));
}

// ---- resume prompt

class ResumeTest : public DelegateTest {
protected:
    // Launches with the last activity at the present moment, so the launch itself shows no prompt,
    // and then moves that activity back. The item is 90000 s, or 25 hours, old, which is longer
    // than the absences used below.
    void start(qint64 awaySeconds)
    {
        const QDateTime now = clock.currentTime();
        seed([&](AppState &s) { onboardedWithNow(s, now.addSecs(-90000), now); });
        launch();
        ASSERT_EQ(resume->shown, 0);
        // The user was last seen awaySeconds ago.
        store().setLastActiveAt(clock.currentTime().addSecs(-awaySeconds));
    }
};

TEST_F(ResumeTest, AbsenceThresholdOnWake)
{
    // The limit of four hours is inclusive: one minute less shows nothing, exactly 4 × 3600 s
    // shows the prompt.
    const std::pair<qint64, int> cases[] = {{4 * 3600 - 60, 0}, {4 * 3600, 1}, {9 * 3600, 1}};
    for (const auto &[away, shown] : cases) {
        // Each case gets its own delegate, so the shown count starts from zero. The old one ends
        // before start rewrites the state file and builds the next.
        delegate.reset();
        start(away);
        delegate->maybeResume(std::nullopt);
        EXPECT_EQ(resume->shown, shown) << away;
    }
}

TEST_F(ResumeTest, SeveralWakeNotificationsShowItOnce)
{
    start(5 * 3600);
    delegate->maybeResume(std::nullopt);
    delegate->maybeResume(std::nullopt);
    // 30 s is past the prompt's 20 s fade, so the third call is not held back merely by a prompt
    // still on screen.
    scheduler.advance(30);
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 1);
}

// A blocked call must not use the absence up: once both other cards are gone, the next call still
// shows the prompt.
TEST_F(ResumeTest, OtherCardsKeepItBack)
{
    start(5 * 3600);
    checkIn->show();
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 0);
    checkIn->hide();
    updateCard->setVisible(true);
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 0);
    updateCard->setVisible(false);
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 1);
}

TEST_F(ResumeTest, NoNowItemNoPrompt)
{
    start(5 * 3600);
    // The five-hour absence would be long enough; the missing now item is what keeps the prompt
    // away.
    store().finishNow();
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 0);
}

TEST_F(ResumeTest, FadesAfterTwentySecondsUnlessHovered)
{
    start(5 * 3600);
    delegate->maybeResume(std::nullopt);
    resume->prompt->hover(true);
    // The 20 s fade falls due under the pointer and must not hide the prompt.
    scheduler.advance(20);
    EXPECT_TRUE(resume->visible());
    scheduler.advance(5);
    EXPECT_TRUE(resume->visible());
    // The pointer leaves 25 s in. The prompt must still be there 4.9 s later and be gone by 5.1 s.
    resume->prompt->hover(false);
    scheduler.advance(4.9);
    EXPECT_TRUE(resume->visible());
    scheduler.advance(0.2);
    EXPECT_FALSE(resume->visible());
}

TEST_F(ResumeTest, ContinueAndSwitchAnswers)
{
    start(5 * 3600);
    // Another pane is open first, so the check below proves that continuing leads back to now.
    ui().go(Pane::works);
    delegate->maybeResume(std::nullopt);
    resume->prompt->resume();
    EXPECT_FALSE(resume->visible());
    EXPECT_EQ(ui().pane(), Pane::now);
    EXPECT_TRUE(delegate->window()->isVisible());

    // Two minutes on, a new five-hour absence counts as a separate return, unlike the repeated
    // wakes within 30 s. shown is a running count, so this prompt makes it 2.
    clock.advanceSecs(120);
    store().setLastActiveAt(clock.currentTime().addSecs(-5 * 3600));
    delegate->maybeResume(std::nullopt);
    ASSERT_EQ(resume->shown, 2);
    // Switching opens the check-in card straight on the picking face, without a raise before it;
    // cancelling there still leads to ask.
    resume->prompt->switchTask();
    EXPECT_FALSE(resume->visible());
    EXPECT_TRUE(checkIn->visible());
    EXPECT_EQ(checkIn->stage(), Stage::picking);
    checkIn->callbacks.onCancel();
    EXPECT_EQ(checkIn->stage(), Stage::ask);
}

TEST_F(ResumeTest, AStampJustBeforeTheUnlockDoesNotHideTheAbsence)
{
    start(6 * 3600);
    // The screen is unlocked: the password typing makes the counter's tick see
    // an active user and stamp the activity time before the unlock is handled.
    idle.seconds = 3;
    ElapsedReminder *r = delegate->reminder();
    r->step();
    clock.advanceSecs(30);
    r->step();
    // Makes sure the stamp really was written, as without it the rest would prove nothing.
    ASSERT_EQ(store().lastActiveAt(), clock.currentTime());
    clock.advanceSecs(2);
    delegate->maybeResume(std::nullopt);
    ASSERT_EQ(resume->shown, 1);
    // The clock has moved 30 s and then 2 s since start put the last activity six hours back. The
    // prompt must carry that older moment and not the stamp made 2 s ago.
    EXPECT_EQ(resume->prompt->lastActive, clock.currentTime().addSecs(-2 - 30 - 6 * 3600));
}

TEST_F(ResumeTest, WindowBecomingKeyBeforeTheUnlockDoesNotHideTheAbsence)
{
    start(6 * 3600);
    delegate->showWindow(); // stamps activity
    clock.advanceSecs(1);
    // Measured from the stamp just made, the absence would be 1 s; the six hours before it must
    // still be found.
    delegate->maybeResume(std::nullopt);
    EXPECT_EQ(resume->shown, 1);
}

// Locked is away: input on the lock screen neither counts nor stamps, so an
// unlock after a long lock always finds the absence, however late it comes.
TEST_F(ResumeTest, LockedSessionCountsAsAwayUntilTheUnlock)
{
    struct Case {
        const char *name;
        qint64 locked;        // seconds from the lock to the unlock
        bool lockScreenInput; // mouse nudges and password typing while locked
        bool prompt;
    };
    const Case cases[] = {
        {"five hours, input on the lock screen all along", 5 * 3600, true, true},
        {"five hours, nothing touched", 5 * 3600, false, true},
        {"four hours with input", 4 * 3600, true, true},
        {"three hours with input", 3 * 3600, true, false},
    };
    for (const Case &c : cases) {
        delegate.reset();
        // No absence to begin with, so whatever is found at the unlock comes from the lock.
        start(0);
        // No bus: the lock and unlock are driven by hand.
        platform::SystemEvents events(QDBusConnection(QStringLiteral("none-a")),
                                      QDBusConnection(QStringLiteral("none-b")));
        delegate->observe(&events);
        ElapsedReminder *r = delegate->reminder();
        idle.seconds = 1;
        r->step();
        clock.advanceSecs(30);
        r->step();
        const QDateTime lockedAt = clock.currentTime();
        // Activity time and last stamp as they stood at the lock; both must be the same after the
        // locked hours.
        const double counted = r->activeSeconds();
        ASSERT_EQ(store().lastActiveAt(), lockedAt) << c.name;

        // The slot is called by name, and invokeMethod returns false when there is no such slot,
        // so a rename fails here.
        ASSERT_TRUE(QMetaObject::invokeMethod(&events, "onSessionLock"));
        ASSERT_TRUE(delegate->sessionLocked());
        // 2 s since input would look like an active user, 4000 s like an absent one. While locked,
        // both must give the same result.
        idle.seconds = c.lockScreenInput ? 2 : 4000;
        // Steps through the lock as the reminder would: five hours are 600 steps of 30 s.
        for (qint64 t = 0; t < c.locked; t += 30) {
            clock.advanceSecs(30);
            r->step();
        }
        delegate->showWindow(); // a window raised behind the lock screen is no sign of the user
        EXPECT_EQ(store().lastActiveAt(), lockedAt) << c.name;
        EXPECT_EQ(r->activeSeconds(), counted) << c.name;

        ASSERT_TRUE(QMetaObject::invokeMethod(&events, "onSessionUnlock"));
        QCoreApplication::processEvents(); // the queued resume check
        ASSERT_EQ(resume->shown, c.prompt ? 1 : 0) << c.name;
        if (c.prompt) {
            // The absence is dated from the lock, whatever input came after it.
            EXPECT_EQ(resume->prompt->lastActive, lockedAt) << c.name;
        }
        // Unlocked again: the next active tick counts and stamps.
        idle.seconds = 2;
        clock.advanceSecs(30);
        r->step();
        EXPECT_EQ(store().lastActiveAt(), clock.currentTime()) << c.name;
        // Just this tick's 30 s are added; the locked hours are not made up for afterwards.
        EXPECT_EQ(r->activeSeconds(), counted + 30) << c.name;
    }
}

// ---- update card

TEST_F(DelegateTest, UpdateCardWaitsOnceForTheOtherCards)
{
    launch();
    update->onFound();
    EXPECT_EQ(updateCard->shown, 1);

    // Hidden again, so that the check-in card alone stands in the way of the next find.
    updateCard->setVisible(false);
    checkIn->show();
    update->onFound();
    EXPECT_EQ(updateCard->shown, 1);
    // The second try is due 300 s after the find: nothing at 299, and the card at the next second,
    // now that the check-in card is hidden.
    scheduler.advance(299);
    EXPECT_EQ(updateCard->shown, 1);
    checkIn->hide();
    scheduler.advance(1);
    EXPECT_EQ(updateCard->shown, 2);

    checkIn->show();
    update->onFound();
    // The check-in card stays up through the retry at 300 s. The further 600 s show that no third
    // try follows.
    scheduler.advance(300);
    scheduler.advance(600);
    EXPECT_EQ(updateCard->shown, 2); // blocked twice: not shown for this find

    // The check-in card is still visible, and progress shows the update card regardless.
    update->onProgress(); // a download started: at once
    EXPECT_EQ(updateCard->shown, 3);
}

TEST_F(DelegateTest, CaptureCallbacksReachTheStatusItemAndTheNavigation)
{
    launch();
    // The cast is unchecked: it relies on the fixture's delegate having a HeadlessStatusItem.
    auto *status = static_cast<HeadlessStatusItem *>(delegate->status());
    capture->onLaunch();
    capture->onLaunch();
    capture->onLanded();
    // Two launches less one landing leave one in flight.
    EXPECT_EQ(status->inFlight, 1);
    capture->onInAppChange(true);
    EXPECT_TRUE(ui().captureOpen());
    EXPECT_EQ(capture->inAppWindow(), delegate->window());
    EXPECT_EQ(tour->appWindow(), delegate->window());
    tour->openWorkspace(Pane::archive);
    EXPECT_EQ(ui().pane(), Pane::archive);
}

} // namespace
