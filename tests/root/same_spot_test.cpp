// Controls that take the place of the one just pressed, at the same spot, in the composed app: the
// check-in card's answer on a card that came back, the confirming "나가기", "정말 버리기" on the
// row that slid up, "지금 하기" after Escape closed the switch question, a team card's pills. Pointer
// events go in as the window system delivers them, on a clock of their own: the second press of a
// double click is refused there (and counted as such), and a click a second later, the pointer
// not moved, acts as a person's deliberate click does, on a control that took the place of the
// one pressed or a row that slid under the resting pointer (one in its first half second does not).
#include "app/UIState.h"
#include "store/Store.h"
#include "support/HandClock.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PointerRest.h"
#include "ui/kit/PressRule.h"
#include "ui/panels/ArchiveView.h"

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

QString nameOf(QWidget *w)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// The shown control read out as `name` in any of the app's windows, the last one found when
// `objectName` is empty, else the first with that object name.
QWidget *control(const QString &name, const QString &objectName = {})
{
    QWidget *found = nullptr;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (!top->isVisible())
            continue;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            if (!w->isVisible() || nameOf(w) != name)
                continue;
            if (!objectName.isEmpty() && w->objectName() != objectName)
                continue;
            found = w;
            if (!objectName.isEmpty())
                return w;
        }
    }
    return found;
}

// Whether a press at `global` lands on `w`.
bool under(QWidget *w, QPoint global)
{
    if (!w)
        return false;
    const QWidget *hit = QApplication::widgetAt(global);
    return hit && (hit == w || w->isAncestorOf(hit));
}

Card card(const QString &text)
{
    Card c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = QDateTime::currentDateTimeUtc();
    return c;
}

struct Case {
    const char *what;
    // The state and the screen to start from; then the spot the first click aims at.
    std::function<void(AppDelegate &)> open;
    std::function<QPoint(AppDelegate &)> spot;
    // The first click acted (its control is replaced by the one now under the pointer).
    std::function<bool(AppDelegate &)> first;
    // The second click, a second later at the same spot, acted.
    std::function<bool(AppDelegate &)> second;
    // Between the two clicks, what the app or the keyboard does (none: nothing).
    std::function<void(AppDelegate &)> between = {};
    // The control the second click lands on, by name and object name (none: a painted one).
    QString next = {}, nextObject = {};
    // The second press of a double click reaches the rule (an answered check-in card disables
    // its answers instead: the toolkit gives them no press at all).
    bool reachesRule = true;
    // What the second click aims at slid under the resting pointer (the row below the one the
    // first click took away): a click there in the first half second acts on nothing, one a
    // second later acts, the hand not moved.
    bool slidUnder = false;
};

struct Fixture {
    testapp::RealApp real;
    AppDelegate *app = nullptr;
    Team team;
    TeamCard teamCard;
    QList<Card> trash;
    Card inboxCard;

    Fixture()
    {
        EXPECT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        // On the screen (the offscreen one is 800 × 600), where the toolkit finds what a press hits.
        app->window()->resize(780, 580);
        app->window()->move(0, 0);
        app->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app->window()));
    }

    // Every case starts from the same state: a now item running, one inbox card, three cards in
    // the trash, three local teams (the first with one card), no panel open.
    void reset()
    {
        UIState &ui = app->ui();
        ui.closePanels();
        ui.setPanel(std::nullopt);
        // The check-in card gone, and done leaving (an answer slides it away a moment later).
        testwait::pastTimers(500);
        if (app->notify()) {
            app->notify()->hide();
            EXPECT_TRUE(testwait::until([&] { return !app->notify()->visible(); }));
        }
        AppState s = app->store().s();
        inboxCard = card(u"전화하기"_s);
        s.inbox = {inboxCard};
        trash = {card(u"헬스장"_s), card(u"편지"_s), card(u"화분"_s)};
        s.trash = trash;
        NowItem n;
        n.title = u"보고서 쓰기"_s;
        n.folder = kInboxName;
        n.at = QDateTime::currentDateTimeUtc().addSecs(-3600);
        s.now = n;
        s.teams.clear();
        for (const QString &name : {u"디자인팀"_s, u"개발팀"_s, u"운영팀"_s}) {
            Team t = Team::create(name);
            s.teams.append(t);
        }
        teamCard = TeamCard::create(u"시안 정리"_s);
        s.teams[0].folders = {TeamFolder{u"개발"_s, {teamCard}}};
        team = s.teams[0];
        s.activeTeamID = team.id;
        s.teamEnabled = true;
        app->store().setS(s);
        ui.go(Pane::works);
        testwait::pastTimers(50);
    }

    QPoint centre(QWidget *w) const { return w ? w->mapToGlobal(w->rect().center()) : QPoint(-1, -1); }

    bool checkInShown() const
    {
        return app->notify() && app->notify()->visible() && control(u"네, 그대로"_s) != nullptr;
    }
};

} // namespace

TEST(SameSpot, TheSecondPressOfADoubleClickIsRefusedAndAClickASecondLaterActs)
{
    Fixture f;
    const std::vector<Case> cases = {
        {"the check-in's \"네, 그대로\", then the card back under the resting pointer",
         [&f](AppDelegate &app) {
             app.showElapsed(*app.store().s().now, 62);
             ASSERT_TRUE(testwait::until([&] { return f.checkInShown(); }));
             testwait::pastTimers(300); // its entrance
         },
         [&f](AppDelegate &) { return f.centre(control(u"네, 그대로"_s)); },
         [](AppDelegate &app) { return app.notify()->pressedKeep(); },
         [](AppDelegate &app) { return app.notify()->pressedKeep(); },
         [&f](AppDelegate &app) {
             // Answered, the card leaves; the next check-in brings it back where it was.
             ASSERT_TRUE(testwait::until([&] { return !app.notify()->visible(); }));
             app.showElapsed(*app.store().s().now, 93);
             ASSERT_TRUE(testwait::until([&] { return f.checkInShown() && !app.notify()->pressedKeep(); }));
             testwait::pastTimers(300);
         },
         u"네, 그대로"_s,
         {},
         false},
        {"the confirming \"나가기\" of a team in the account pane",
         [](AppDelegate &app) {
             app.ui().go(Pane::account);
             ASSERT_TRUE(testwait::until([] { return control(u"나가기"_s, u"leaveTeam"_s) != nullptr; }));
             testwait::pastTimers(300);
         },
         [&f](AppDelegate &) {
             QWidget *leave = control(u"나가기"_s, u"leaveTeam"_s);
             return f.centre(leave);
         },
         [](AppDelegate &) { return control(u"나가기"_s, u"confirmLeave"_s) != nullptr; },
         [](AppDelegate &app) { return app.store().s().teams.size() == 2; },
         {},
         u"나가기"_s,
         u"confirmLeave"_s},
        {"\"정말 버리기\" on the row that slid up",
         [](AppDelegate &app) {
             app.ui().go(Pane::archive);
             app.ui().setArchiveTab(u"trash"_s);
             testwait::pastTimers(300);
         },
         [&f](AppDelegate &app) {
             auto *view = app.window()->findChild<panels::ArchiveView *>();
             if (!view || !view->isVisible())
                 return QPoint(-1, -1);
             view->refreshNow();
             return view->list()->viewport()->mapToGlobal(view->discardRect(f.trash[0].id).center());
         },
         [](AppDelegate &app) { return app.store().s().trash.size() == 2; },
         [](AppDelegate &app) { return app.store().s().trash.size() == 1; },
         {},
         {},
         {},
         true,
         true},
        {"\"지금 하기\" after Escape closed the switch question",
         [&f](AppDelegate &app) {
             app.ui().setPane(Pane::works);
             app.ui().setOpenNote(f.inboxCard.id);
             ASSERT_TRUE(testwait::until([] { return control(u"지금 하기"_s) != nullptr; }));
             testwait::pastTimers(300);
         },
         [&f](AppDelegate &) { return f.centre(control(u"지금 하기"_s)); },
         [](AppDelegate &) { return control(u"바꾸기"_s) != nullptr; },
         [](AppDelegate &) { return control(u"바꾸기"_s) != nullptr; },
         [](AppDelegate &app) {
             QTest::keyClick(app.window(), Qt::Key_Escape);
             ASSERT_TRUE(testwait::until([] { return control(u"바꾸기"_s) == nullptr && control(u"지금 하기"_s); }));
             testwait::pastTimers(300);
         },
         u"지금 하기"_s},
        {"a team card's \"지금 하기\", then its \"끝냈어요\"",
         [&f](AppDelegate &app) {
             app.ui().go(Pane::teamhome);
             app.ui().setTeamDoc(TeamDocRef{f.team.id, f.teamCard.id});
             ASSERT_TRUE(testwait::until([] { return control(u"지금 하기"_s) != nullptr; }));
             testwait::pastTimers(300);
         },
         [&f](AppDelegate &) { return f.centre(control(u"지금 하기"_s)); },
         [&f](AppDelegate &app) { return app.store().iAmDoing(f.teamCard.id); },
         [&f](AppDelegate &app) {
             const auto ref = app.store().teamCard(f.team.id, f.teamCard.id);
             return ref && ref->card.isDone();
         },
         {},
         u"끝냈어요"_s},
    };

    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A click, then a click a second later at the same spot.
        f.reset();
        c.open(*f.app);
        const QPoint at = c.spot(*f.app);
        ASSERT_GE(at.x(), 0) << "the control is not shown";
        ASSERT_FALSE(c.first(*f.app));
        hand.moveTo(at);
        hand.click();
        ASSERT_TRUE(testwait::until([&] { return c.first(*f.app); }))
            << "the first click did not act; at " << at.x() << "," << at.y() << " lies "
            << (QApplication::widgetAt(at) ? QApplication::widgetAt(at)->metaObject()->className() : "nothing") << " "
            << (QApplication::widgetAt(at) ? nameOf(QApplication::widgetAt(at)).toStdString() : "");
        testwait::pastTimers(300); // what the click set off has run, and is drawn
        if (c.between)
            c.between(*f.app);
        if (!c.next.isEmpty()) {
            ASSERT_TRUE(under(control(c.next, c.nextObject), hand.at()))
                << "the control that took the place is not under the pointer: the case proves nothing";
        }
        if (c.slidUnder) {
            // Past the double-click interval, inside the half second: what just slid under the
            // resting pointer takes no click yet.
            hand.wait(440);
            const int held = kit::restRefusedPresses();
            hand.click();
            testwait::pastTimers(300);
            EXPECT_FALSE(c.second(*f.app)) << "a click on what just slid under the resting pointer acted";
            EXPECT_EQ(kit::restRefusedPresses(), held + 1);
        }
        hand.wait(1000);
        hand.click();
        EXPECT_TRUE(testwait::until([&] { return c.second(*f.app); })) << "a click a second later did not act";

        // From the same start, a double click: the second press is refused.
        f.reset();
        c.open(*f.app);
        hand.moveTo(c.spot(*f.app));
        // (Refused by the press rule, or held back as a press on what slid under the pointer.)
        const int refused = kit::refusedPresses() + kit::restRefusedPresses();
        hand.doubleClick();
        if (c.reachesRule) {
            EXPECT_EQ(kit::refusedPresses() + kit::restRefusedPresses(), refused + 1) << "the second press was not refused";
        }
        EXPECT_TRUE(testwait::until([&] { return c.first(*f.app); })) << "the double click did not act";
        testwait::pastTimers(300); // what the first press set off has run
        EXPECT_FALSE(c.second(*f.app) && !c.between) << "the double click acted twice";
    }
    f.real.terminate();
}
