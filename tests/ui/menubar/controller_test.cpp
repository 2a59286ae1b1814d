// The tray item's controller without a tray (offscreen): the model follows the store, flights
// land, presses open and close the popover, and the popover's actions reach the store and the
// hooks.
#include "platform/X11.h"
#include "store/StoreFixture.h"
#include "support/HandClock.h"
#include "support/Pointer.h"
#include "ui/kit/PressRule.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Ticker.h"
#include "ui/menubar/MenuPopoverView.h"
#include "ui/menubar/PopoverParts.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/menubar/StatusPill.h"
#include "ui/support.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace varno;

using namespace varno::menubar;
using varno::StatusPick;
using varno::tray::TrayKind;

namespace {

void spin()
{
    QTest::qWait(1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void click(QWidget *w, QPoint at = {})
{
    if (at.isNull())
        at = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

} // namespace

class StatusControllerTest : public StoreTest
{
protected:
    void SetUp() override
    {
        Brand::loadFonts();
        make();
        StatusItemController::Hooks h;
        h.showWindow = [this] { ++shown; };
        h.openNow = [this] { ++openedNow; };
        h.showCapture = [this] { ++captures; };
        h.checkUpdates = [this] { ++checks; };
        h.pendingVersion = [this] { return pending; };
        ticker = std::make_unique<kit::Ticker>(&m_clock);
        ticker->arm = [](qint64) {}; // the test moves time itself
        ctl = std::make_unique<StatusItemController>(store(), h, TrayKind::none, ticker.get());
        ctl->panel().fades = false;
    }
    void TearDown() override
    {
        ctl.reset();
        ticker.reset();
    }

    void startNow(const QString &title) { store().startNow(title, QStringLiteral("모아둔 일"), QString()); }

    std::unique_ptr<kit::Ticker> ticker;
    std::unique_ptr<StatusItemController> ctl;
    int shown = 0, openedNow = 0, captures = 0, checks = 0;
    std::optional<QString> pending;
};

TEST_F(StatusControllerTest, ModelFollowsTheStoreOnTheNextTurnAndOnlyForWhatItShows)
{
    startNow(QStringLiteral("보고서"));
    store().captureV3(QStringLiteral("우유"), Store::CaptureTarget::me());
    EXPECT_FALSE(ctl->model().title()); // never inside the publishing assignment
    spin();
    EXPECT_EQ(ctl->model().title(), QStringLiteral("보고서"));
    EXPECT_EQ(ctl->model().count(), 1);
    EXPECT_EQ(ctl->toolTip(), QStringLiteral("지금 · 보고서"));

    spin();
    const int layouts = ctl->layouts();
    QSignalSpy changed(&ctl->model(), &StatusModel::changed);
    store().updateNowContext(QStringLiteral("메모만 바뀜"));
    spin();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(ctl->layouts(), layouts);

    // A flight alone changes what the pill shows, so it lays out again.
    ctl->flightLaunched();
    spin();
    EXPECT_EQ(ctl->layouts(), layouts + 1);
    EXPECT_EQ(ctl->model().shownCount(), 0);

    AppState resting = store().s();
    resting.resting = true;
    store().setS(resting);
    spin();
    EXPECT_FALSE(ctl->model().title());
    EXPECT_EQ(ctl->toolTip(), QStringLiteral("지금 · 보고서"));
    store().finishNow();
    spin();
    EXPECT_EQ(ctl->toolTip(), QStringLiteral("오늘 떠오른 생각"));
}

TEST_F(StatusControllerTest, CountStartsAgainAtMidnightAndAfterSleep)
{
    store().captureV3(QStringLiteral("늦은 생각"), Store::CaptureTarget::me());
    spin();
    EXPECT_EQ(ctl->model().count(), 1);
    // Nothing in the store changes at midnight; the day tick alone must refresh the count.
    m_clock.set(QDateTime(QDate(2026, 3, 5), QTime(0, 0, 1)).toUTC());
    ticker->fire();
    EXPECT_EQ(ctl->model().count(), 0);

    // Asleep over the next midnight: the wake refreshes it.
    store().captureV3(QStringLiteral("아침 생각"), Store::CaptureTarget::me());
    spin();
    EXPECT_EQ(ctl->model().count(), 1);
    m_clock.set(QDateTime(QDate(2026, 3, 6), QTime(9, 0)).toUTC());
    ticker->wake();
    EXPECT_EQ(ctl->model().count(), 0);
}

TEST_F(StatusControllerTest, LandingsNeverGoBelowZeroAndBounceOnce)
{
    ctl->landed(); // no flight counted: still bounces
    EXPECT_EQ(ctl->model().inFlight(), 0);
    EXPECT_TRUE(ctl->model().pop());
    ctl->flightLaunched();
    ctl->flightLaunched();
    // Timers fire in the order they fall due however late the machine runs them: the second
    // landing and the look go in timers set against the first landing's reset.
    std::optional<bool> popBeforeSecondReset;
    QTimer::singleShot(200, ctl.get(), [&] {
        ctl->landed();
        EXPECT_EQ(ctl->model().inFlight(), 1);
        // The first landing's reset ends the bounce 0.38 s after it.
        QTimer::singleShot(250, ctl.get(), [&] { popBeforeSecondReset = ctl->model().pop(); });
    });
    ASSERT_TRUE(waitFor([&] { return popBeforeSecondReset.has_value(); }));
    EXPECT_FALSE(*popBeforeSecondReset);
    ASSERT_TRUE(testwait::pastTimers(380));
    EXPECT_FALSE(ctl->model().pop());
    // Without a docked pill to land on there is no landing point, so no flight starts.
    EXPECT_FALSE(ctl->cloudPoint());
}

TEST_F(StatusControllerTest, PressesToggleThePopoverAndTheTourMayTakeThem)
{
    ASSERT_TRUE(ctl->itemRect());
    std::vector<bool> opens;
    ctl->onPopoverOpen = [&](bool on) { opens.push_back(on); };
    ctl->clicked();
    EXPECT_TRUE(ctl->popoverOpen());
    EXPECT_TRUE(ctl->model().open());
    // With no tray the card hangs from the work area's top-right corner.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(ctl->panel().cardGeometry().right(), area.right() - 6);
    EXPECT_EQ(ctl->panel().cardGeometry().top(), area.top() + 6);
    EXPECT_EQ(ctl->panel().cardGeometry().width(), 320);
    ctl->clicked();
    EXPECT_FALSE(ctl->popoverOpen());
    EXPECT_FALSE(ctl->model().open());
    EXPECT_EQ(opens, (std::vector<bool>{true, false}));

    int asked = 0;
    ctl->tourClick = [&] { return ++asked > 0; };
    ctl->clicked();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(ctl->popoverOpen());
}

TEST_F(StatusControllerTest, AShowDuringTheFadeOutKeepsThePanelAndItsMonitors)
{
    ctl->panel().fades = true;
    ctl->clicked();
    ASSERT_TRUE(ctl->panel().monitoring());
    ctl->closePopover();
    EXPECT_TRUE(ctl->panel().closing());
    EXPECT_FALSE(ctl->panel().monitoring());
    ctl->closePopover(); // a second close does nothing
    ctl->clicked();      // within the 0.12 s fade-out
    EXPECT_FALSE(ctl->panel().closing());
    EXPECT_TRUE(ctl->panel().monitoring());
    EXPECT_TRUE(waitFor([&] { return ctl->panel().window()->windowOpacity() > 0.99; }));
    ASSERT_TRUE(testwait::pastTimers(kit::Motion::closeMs + 40)); // the fade-out would have ended by now
    EXPECT_TRUE(ctl->panel().visible());
    EXPECT_NEAR(ctl->panel().window()->windowOpacity(), 1.0, 0.01);

    // The monitors work again: Escape closes.
    QTest::keyClick(ctl->panel().window()->windowHandle(), Qt::Key_Escape);
    spin();
    EXPECT_TRUE(ctl->panel().closing() || !ctl->panel().visible());
}

TEST_F(StatusControllerTest, OutsidePressesAndEscapeCloseUnlessLocked)
{
    QWidget main;
    main.setGeometry(100, 300, 400, 300);
    main.show();
    ctl->clicked();
    ASSERT_TRUE(ctl->popoverOpen());

    ctl->panel().pressAt(QPoint(200, 400)); // in our own main window
    spin();
    EXPECT_TRUE(ctl->popoverOpen());

    ctl->setPick(StatusPick{QStringLiteral("방금 담아둔 것"), QStringLiteral("보고서"), {}});
    ctl->panel().pressAt(QPoint(5, 790));
    QTest::keyClick(main.windowHandle(), Qt::Key_Escape);
    spin();
    EXPECT_TRUE(ctl->popoverOpen()); // locked by the tour's pick

    ctl->setPick(std::nullopt);
    ctl->panel().pressAt(QPoint(5, 790));
    spin();
    EXPECT_FALSE(ctl->popoverOpen());

    ctl->clicked();
    QTest::keyClick(main.windowHandle(), Qt::Key_Escape);
    spin();
    EXPECT_FALSE(ctl->popoverOpen());
}

TEST_F(StatusControllerTest, PickSwapsTheContentInPlace)
{
    ctl->setPick(StatusPick{QStringLiteral("방금 담아둔 것"), QStringLiteral("보고서"), {}});
    EXPECT_FALSE(ctl->popoverOpen()); // closed: only locks
    EXPECT_TRUE(ctl->panel().locked);
    ctl->clicked();
    ASSERT_TRUE(ctl->view());
    EXPECT_TRUE(ctl->view()->model().picking);
    const QRect before = ctl->panel().cardGeometry();
    ctl->setPick(std::nullopt);
    EXPECT_FALSE(ctl->view()->model().picking);
    EXPECT_EQ(ctl->panel().cardGeometry().topLeft(), before.topLeft());
    EXPECT_FALSE(ctl->panel().locked);

    // The card's background opens the app, but not while the tour holds it.
    click(ctl->view(), QPoint(300, 4));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(ctl->popoverOpen());
    int chosen = 0;
    ctl->setPick(StatusPick{QStringLiteral("방금 담아둔 것"), QStringLiteral("보고서"), [&] { ++chosen; }});
    ctl->clicked();
    click(ctl->view(), QPoint(300, 4));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ctl->popoverOpen());
    auto *choose = ctl->view()->findChild<QAbstractButton *>(QStringLiteral("popoverChoose"));
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->text(), QStringLiteral("이걸로 ▸")); // readable and pressable by assistive tools
    // The caption is read with the title it names.
    QAccessibleInterface *offer =
        QAccessible::queryAccessibleInterface(ctl->view()->findChild<QWidget *>(QStringLiteral("popoverOffer")));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->role(), QAccessible::StaticText);
    EXPECT_EQ(offer->text(QAccessible::Name), QStringLiteral("방금 담아둔 것 · 보고서"));
    click(choose);
    EXPECT_EQ(chosen, 1);
}

TEST_F(StatusControllerTest, FinishFromThePopoverCanBeUndone)
{
    startNow(QStringLiteral("보고서"));
    spin();
    ctl->clicked();
    auto *finish = ctl->view()->findChild<QWidget *>(QStringLiteral("popoverFinish"));
    ASSERT_TRUE(finish);
    click(finish);
    EXPECT_FALSE(store().s().now);
    EXPECT_FALSE(ctl->popoverOpen());
    ASSERT_TRUE(store().hasUndoSnapshot());
    store().undoLast();
    ASSERT_TRUE(store().s().now);
    EXPECT_EQ(store().s().now->title, QStringLiteral("보고서"));
}

// A double click on the card's "끝냈어요": the first press finishes, and the card, rebuilt without
// the button, fades out under the pointer; the second press lands on the card, whose press opens
// the app, and must not.
TEST_F(StatusControllerTest, ADoubleClickOnFinishFinishesOnceAndOpensNothing)
{
    ctl->panel().fades = true;
    startNow(QStringLiteral("보고서"));
    spin();
    ctl->clicked();
    auto *finish = ctl->view()->findChild<QWidget *>(QStringLiteral("popoverFinish"));
    ASSERT_TRUE(finish);
    testpointer::Hand hand;
    hand.moveTo(finish->mapToGlobal(finish->rect().center()));
    hand.click();
    EXPECT_FALSE(store().s().now);
    ASSERT_TRUE(ctl->panel().window()->isVisible()) << "the card is gone: the test proves nothing";
    ASSERT_FALSE(ctl->view()->findChild<QWidget *>(QStringLiteral("popoverFinish")));
    const int refused = kit::refusedPresses();
    hand.wait(90);
    hand.click(QPoint(1, 0));
    EXPECT_EQ(kit::refusedPresses(), refused + 1);
    EXPECT_EQ(shown, 0) << "the second press opened the app";
}

// The card's "끝냈어요" under a resting pointer while an assistant starts another item in its place:
// a click in the first half second finishes nothing, one after it finishes the item the card shows
// then (the one drawn under the pointer), never the one set aside.
TEST_F(StatusControllerTest, FinishUnderARestingPointerActsOnTheItemShownForHalfASecond)
{
    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    const QString aimed = QStringLiteral("보고서"), other = QStringLiteral("어시스턴트가 시작한 일");
    auto finished = [this](const QString &title) {
        for (const HistoryItem &h : store().s().history)
            if (h.title == title && h.state == HistoryState::done)
                return true;
        return false;
    };
    for (const int delay : {200, 700, 3000}) {
        SCOPED_TRACE(delay);
        AppState s = store().s();
        s.now.reset();
        s.history.clear();
        store().setS(s);
        startNow(aimed);
        spin();
        if (!ctl->popoverOpen())
            ctl->clicked();
        spin();
        auto *finish = ctl->view()->findChild<QWidget *>(QStringLiteral("popoverFinish"));
        ASSERT_TRUE(finish);
        hand.moveTo(finish->mapToGlobal(finish->rect().center()));
        hand.wait(300); // the pointer rests
        startNow(other);
        QTest::qWait(100); // the card is drawn anew
        spin();
        ASSERT_TRUE(ctl->popoverOpen());
        hand.wait(delay);
        const QWidget *drawn = QApplication::widgetAt(hand.at());
        const bool finishDrawn = drawn && drawn->objectName() == QStringLiteral("popoverFinish");
        EXPECT_TRUE(finishDrawn) << "the new item's \"끝냈어요\" is not under the pointer: the case proves less";
        hand.click();
        spin();
        EXPECT_FALSE(finished(aimed)) << "the item set aside was finished";
        if (delay < kit::kRestSettleMs) {
            EXPECT_FALSE(finished(other)) << "a click just after the card changed finished its new item";
        } else if (finishDrawn) {
            EXPECT_TRUE(finished(other)) << "a click on the \"끝냈어요\" shown half a second did not act";
        }
    }
}

TEST_F(StatusControllerTest, ActionsCloseAndCallTheirHooks)
{
    startNow(QStringLiteral("보고서"));
    pending = QStringLiteral("2.0.1");
    spin();
    ctl->clicked();
    // A press on the card is remembered with its server time: the window it brings forward is
    // activated as its answer.
    QWindow *card = ctl->panel().window()->windowHandle();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 40), card->mapToGlobal(QPointF(40, 40)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(987654);
    QApplication::sendEvent(card, &press);
    EXPECT_EQ(varno::platform::x11::recentUserTime(), 987654u);
    click(ctl->view()->findChild<QWidget *>(QStringLiteral("popoverMemo")));
    EXPECT_EQ(openedNow, 1);
    EXPECT_FALSE(ctl->popoverOpen());
    ctl->clicked();
    auto *update = ctl->view()->findChild<UpdateRow *>(QStringLiteral("popoverUpdate"));
    ASSERT_TRUE(update);
    click(update, QPoint(100, 4)); // the padding above the row is part of it
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(ctl->popoverOpen());
}

TEST_F(StatusControllerTest, OpenCardFollowsTheStoreAndTheMoreToggle)
{
    ctl->clicked();
    const int small = ctl->panel().cardGeometry().height();
    const QPoint topLeft = ctl->panel().cardGeometry().topLeft();
    for (int i = 0; i < 4; ++i)
        store().captureV3(QStringLiteral("생각 %1").arg(i), Store::CaptureTarget::me());
    spin();
    spin();
    EXPECT_EQ(ctl->view()->model().thoughts.size(), 3);
    const int three = ctl->panel().cardGeometry().height();
    EXPECT_GT(three, small);
    EXPECT_EQ(ctl->panel().cardGeometry().topLeft(), topLeft);

    auto *more = ctl->view()->findChild<theme::HoverText *>(QStringLiteral("popoverMore"));
    ASSERT_TRUE(more);
    click(more);
    EXPECT_EQ(ctl->view()->model().toggle, QStringLiteral("접기"));
    spin();
    EXPECT_GT(ctl->panel().cardGeometry().height(), three); // refit after the change
    EXPECT_EQ(ctl->panel().cardGeometry().topLeft(), topLeft);

    // Many thoughts: the list stops at 200 and scrolls.
    for (int i = 0; i < 30; ++i)
        store().captureV3(QStringLiteral("아주 긴 생각 %1 ").arg(i).repeated(8), Store::CaptureTarget::me());
    spin();
    spin();
    auto *scroll = ctl->view()->findChild<QScrollArea *>(QStringLiteral("popoverThoughtsScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->height(), 200);
    // The wheel reaches the oldest of them.
    QScrollBar *bar = scroll->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    QWidget *vp = scroll->viewport();
    for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i) {
        const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
        QWheelEvent wheel(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &wheel);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    auto *list = static_cast<ThoughtList *>(scroll->widget());
    const int n = int(list->rows().size());
    const int lastBottom = n * list->rowHeight() + (n - 1) * PopoverStyle::rowGap;
    EXPECT_EQ(list->height(), lastBottom);
    EXPECT_LE(list->mapTo(vp, QPoint(0, lastBottom)).y(), vp->height());
}

TEST_F(StatusControllerTest, AnUpdateFoundWhileOpenShowsItsRow)
{
    ctl->clicked();
    const int before = ctl->panel().cardGeometry().height();
    EXPECT_FALSE(ctl->view()->model().update);
    pending = QStringLiteral("3.0.0");
    ctl->updateChanged();
    spin();
    spin();
    EXPECT_EQ(ctl->view()->model().update, QStringLiteral("새 버전 3.0.0"));
    EXPECT_GT(ctl->panel().cardGeometry().height(), before);
}

TEST_F(StatusControllerTest, TheOpenCardIsRebuiltForAMemberPhotoButNotForAChangeItDoesNotShow)
{
    AppState s = store().s();
    Team team = Team::create(QStringLiteral("디자인"));
    TeamMember member = TeamMember::create(QStringLiteral("하늘"));
    member.userID = QUuid::createUuid();
    team.members = {member};
    s.teams = {team};
    s.teamEnabled = true;
    store().setS(s);
    spin();
    ctl->clicked();
    QPointer<MemberList> list = ctl->view()->findChild<MemberList *>();
    ASSERT_TRUE(list);

    // A write the card does not show keeps the card as it is.
    AppState other = store().s();
    other.inbox.append(Card::create(QStringLiteral("카드")));
    store().setS(other);
    spin();
    EXPECT_EQ(ctl->view()->findChild<MemberList *>(), list.data());

    // The member's photo arrives: the list is drawn anew with it.
    QImage face(8, 8, QImage::Format_ARGB32);
    face.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(face.save(&buffer, "PNG"));
    store().setMemberPhoto(*member.userID, png);
    spin();
    spin();
    EXPECT_FALSE(list);
    EXPECT_TRUE(ctl->view()->findChild<MemberList *>());
}
