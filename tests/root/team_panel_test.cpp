// The team card panel in the composed window of a user with one team (no backend): what the
// pointer does to it, where it lies over the pane, and what it shows on its first open.
#include "app/UIState.h"
#include "store/Store.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "ui/kit/PressRule.h"
#include "ui/parts/Pills.h"
#include "ui/support.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamSettings.h"
#include "ui/team/TeamStatusView.h"
#include "ui/text/MemoTextView.h"
#include "ui/text/TitleEditor.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextEdit>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

struct TeamApp {
    explicit TeamApp(QSize size = {})
    {
        EXPECT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        team = Team::create(u"디자인팀"_s);
        TeamMember mate;
        mate.id = QUuid::createUuid();
        mate.userID = QUuid::createUuid();
        mate.name = u"지훈"_s;
        team.members = {mate};
        card = TeamCard::create(u"시안 정리"_s);
        long_ = TeamCard::create(u"아주 긴 제목 "_s.repeated(30).trimmed());
        team.folders = {TeamFolder{u"개발"_s, {card, long_}}, TeamFolder{u"디자인"_s, {}}};
        AppState s = app->store().s();
        s.teams = {team};
        s.activeTeamID = team.id;
        s.teamEnabled = true;
        app->store().setS(s);
        window = app->window();
        if (size.isValid())
            window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    teamui::TeamDocPanel *open(const TeamCard &c, Pane pane = Pane::teamhome)
    {
        app->ui().go(pane);
        app->ui().setTeamDoc(TeamDocRef{team.id, c.id});
        teamui::TeamDocPanel *panel = nullptr;
        waitFor([&] {
            panel = window->findChild<teamui::TeamDocPanel *>();
            return panel && panel->isVisible() && panel->shown() && panel->width() > 0;
        }, 5000);
        testwait::pastTimers(0); // one more turn: the layer has placed it
        return panel;
    }

    template <class Pill>
    Pill *pill(QWidget *panel, const QString &label) const
    {
        for (Pill *p : panel->findChildren<Pill *>())
            if (p->isVisible() && p->labelText() == label)
                return p;
        return nullptr;
    }

    QPoint at(QWidget *w) const { return w->mapTo(window, w->rect().center()); }

    TeamCard stored(const TeamCard &c) const { return app->store().teamCard(team.id, c.id)->card; }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QWidget *window = nullptr;
    Team team;
    TeamCard card, long_;
};

// A double click on "지금 하기": the first click starts the card; the second lands on the pill
// that took its place and must not finish it for the whole team. A click a second later is one of
// its own, and finishes it.
TEST(TeamPanelComposed, DoubleClickOnStartDoesNotFinish)
{
    TeamApp t;
    teamui::TeamDocPanel *panel = t.open(t.card);
    ASSERT_NE(panel, nullptr);
    auto *start = t.pill<parts::PillStart>(panel, u"지금 하기"_s);
    ASSERT_NE(start, nullptr);
    const QPoint p = t.at(start);
    testpointer::Hand hand;
    hand.moveTo(t.window->mapToGlobal(p));
    hand.click();
    // The footer is rebuilt between the two presses, as a person's double click lets it be.
    ASSERT_TRUE(waitFor([&] { return panel->footerState() == teamui::Footer::working; }, 2000));
    auto *finish = t.pill<parts::PillStart>(panel, u"끝냈어요"_s);
    ASSERT_NE(finish, nullptr);
    ASSERT_TRUE(finish->geometry().contains(finish->parentWidget()->mapFrom(t.window, p)))
        << "the working pill's button is no longer under the pointer; the test proves nothing";
    const int refused = kit::refusedPresses();
    hand.wait(90);
    hand.click(QPoint(1, 0));
    EXPECT_EQ(kit::refusedPresses(), refused + 1) << "the second press of the double click was not refused";
    EXPECT_FALSE(t.stored(t.card).isDone()) << "the second click of a double click finished the card";
    EXPECT_TRUE(t.app->store().iAmDoing(t.card.id));
    EXPECT_TRUE(t.app->ui().teamDoc().has_value());

    // A second later, the pointer not moved: a click of its own.
    hand.wait(1000);
    hand.click();
    EXPECT_TRUE(waitFor([&] { return t.stored(t.card).isDone(); }, 2000));
}

// At the default and the minimum window size, on both team panes, the panel is exactly as wide
// as the room the pane keeps free for it: no row runs under it.
TEST(TeamPanelComposed, PanelTakesTheRoomThePaneKeeps)
{
    for (const QSize size : {QSize(940, 706), QSize(760, 560), QSize(1400, 900)}) {
        TeamApp t(size);
        for (const Pane pane : {Pane::teamhome, Pane::team}) {
            teamui::TeamDocPanel *panel = t.open(t.card, pane);
            ASSERT_NE(panel, nullptr);
            qreal room = -1;
            if (auto *home = t.window->findChild<teamui::TeamHomeView *>(); home && home->isVisible())
                room = home->pad();
            if (auto *status = t.window->findChild<teamui::TeamStatusView *>(); status && status->isVisible())
                room = status->pad();
            ASSERT_GT(room, 0) << size.width();
            EXPECT_EQ(panel->width(), qRound(room)) << size.width() << " pane " << int(pane);
            t.app->ui().setTeamDoc(std::nullopt);
            ASSERT_TRUE(waitFor([&] {
                auto *open = t.window->findChild<teamui::TeamDocPanel *>();
                return !open || !open->isVisible();
            }, 5000));
        }
    }
}

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// What the panel shows on its first open, before anything moves: the assignee line whole
// (and read whole), a long title from its first line.
TEST(TeamPanelComposed, FirstOpenShowsTheWholeLineAndTheTitlesStart)
{
    TeamApp t;
    teamui::TeamDocPanel *panel = t.open(t.long_);
    ASSERT_NE(panel, nullptr);
    QWidget *row = panel->findChild<QWidget *>(u"assignRow"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(accessibleName(row), u"담당자 정하기"_s);
    // Drawn whole: as wide as the whole text with its caret and insets.
    const qreal whole = QFontMetricsF(Font::sans(12)).horizontalAdvance(u"담당자 정하기"_s) + 7 + 8 + 16;
    EXPECT_GE(row->width(), int(whole)) << "the line is cut short: " << row->width();
    text::TitleEditor *title = panel->titleEditor();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->verticalScrollBar()->value(), 0) << "the long title opens scrolled";
    // The title field is read out by its name, as the personal panel's is.
    EXPECT_EQ(accessibleName(title), u"제목"_s);
}

// "수락하기": the footer's next pill is there at once, with its real size.
TEST(TeamPanelComposed, AcceptKeepsTheFooterInPlace)
{
    TeamApp t;
    AppState s = t.app->store().s();
    TeamCard &c = s.teams[0].folders[0].cards[0];
    c.askFrom = u"지훈"_s;
    c.askTo = u"민지"_s;
    t.app->store().setS(s);
    teamui::TeamDocPanel *panel = t.open(t.card);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->footerState(), teamui::Footer::requested);
    auto *accept = t.pill<parts::PillStart>(panel, u"수락하기"_s);
    ASSERT_NE(accept, nullptr);
    // The panel redraws from the store as it does on its next turn; what it shows is judged
    // there and then, before anything else (a repaint, a hover) could put the footer right.
    t.app->store().acceptAsk(t.team.id, t.card.id);
    panel->refreshNow();
    ASSERT_EQ(panel->footerState(), teamui::Footer::open);
    auto *start = t.pill<parts::PillStart>(panel, u"지금 하기"_s);
    ASSERT_NE(start, nullptr) << "the open pill is not shown";
    EXPECT_GT(start->width(), 0);
    // The footer that floats over the memo holds the pill whole, inside the panel.
    QWidget *footer = start;
    while (footer->parentWidget() && footer->parentWidget() != panel)
        footer = footer->parentWidget();
    const QRect pill(start->mapTo(panel, QPoint()), start->size());
    EXPECT_TRUE(footer->geometry().contains(pill)) << "the footer is " << footer->width() << "x" << footer->height();
    EXPECT_TRUE(panel->rect().contains(footer->geometry()));
}

// Escape with a menu of the panel open closes that menu and leaves the panel open; the next one
// closes the panel. Whichever of the application's filters sees the key first: the window's own
// rule installed again after the menu opened (so it runs before every other) changes nothing.
TEST(TeamPanelComposed, EscapeClosesTheMenuAlone)
{
    for (const bool windowRuleLast : {false, true}) {
        for (const bool assign : {true, false}) {
            SCOPED_TRACE(testing::Message() << (assign ? "assignee menu" : "folder menu")
                                            << (windowRuleLast ? ", the window's rule installed last" : ""));
            TeamApp t;
            teamui::TeamDocPanel *panel = t.open(t.card);
            ASSERT_NE(panel, nullptr);
            if (assign)
                panel->toggleAssign();
            else
                panel->toggleFolderMenu();
            auto menu = [&] { return assign ? panel->assignMenu() : panel->folderMenu(); };
            ASSERT_TRUE(waitFor([&] { return menu() && menu()->isVisible(); }, 2000));
            if (windowRuleLast) {
                qApp->removeEventFilter(t.app);
                qApp->installEventFilter(t.app);
            }
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : t.window;
            QTest::keyClick(target, Qt::Key_Escape);
            EXPECT_TRUE(waitFor([&] { return !menu(); }, 2000));
            ASSERT_TRUE(testwait::pastTimers(50)); // what the key set off has run
            EXPECT_TRUE(t.app->ui().teamDoc().has_value()) << "Escape closed the panel too";
            target = QApplication::focusWidget() ? QApplication::focusWidget() : t.window;
            QTest::keyClick(target, Qt::Key_Escape);
            EXPECT_TRUE(waitFor([&] { return !t.app->ui().teamDoc().has_value(); }, 2000))
                << "the second Escape did not close the panel";
        }
    }
}

// The first-card box follows a rename of the team; the offer and the copy button read whole.
TEST(TeamPanelComposed, StatusBoxFollowsTheTeamName)
{
    TeamApp t;
    AppState s = t.app->store().s();
    for (TeamFolder &f : s.teams[0].folders)
        f.cards.clear();
    t.app->store().setS(s);
    t.app->ui().go(Pane::team);
    teamui::TeamStatusView *status = nullptr;
    ASSERT_TRUE(waitFor([&] {
        status = t.window->findChild<teamui::TeamStatusView *>();
        return status && status->isVisible() && status->box() == teamui::TeamBox::firstCard;
    }, 5000));
    auto chipSays = [&](const QString &name) {
        QWidget *box = status->findChild<QWidget *>(u"firstCard"_s);
        if (!box)
            return false;
        for (QWidget *w : box->findChildren<QWidget *>())
            if (w->isVisible() && accessibleName(w) == name)
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return chipSays(u"디자인팀"_s); }, 2000));
    t.app->store().updateTeam(t.team.id, u"새 팀 이름"_s, std::nullopt);
    EXPECT_TRUE(waitFor([&] { return chipSays(u"새 팀 이름"_s); }, 2000)) << "the box keeps the old team name";
}

// A team without members yet: the link box spans its notice, "복사" at the box's right end.
TEST(TeamPanelComposed, InviteLinkBoxSpansItsNotice)
{
    TeamApp t;
    AppState s = t.app->store().s();
    s.teams[0].members.clear();
    s.teams[0].inviteCode = u"VRN-7K2Q"_s;
    t.app->store().setS(s);
    t.app->ui().go(Pane::team);
    QWidget *box = nullptr;
    ASSERT_TRUE(waitFor([&] {
        box = t.window->findChild<QWidget *>(u"inviteBox"_s);
        return box && box->isVisible();
    }, 5000));
    ASSERT_TRUE(testwait::pastTimers(0)); // the layout the box's showing asked for has run
    QWidget *notice = box->parentWidget();
    QWidget *copy = box->findChild<QWidget *>(u"inviteCopy"_s);
    ASSERT_NE(copy, nullptr);
    EXPECT_GE(box->width(), notice->width() - 2 * 18 - 1) << box->width() << " in " << notice->width();
    EXPECT_GE(copy->geometry().right(), box->width() - 11 - 2) << "복사 hugs the link";
}

// The finished section of the team home list: no header for a folder without finished cards,
// and the header reads its count to a screen reader.
TEST(TeamPanelComposed, FinishedHeaderOnlyWithFinishedCards)
{
    TeamApp t;
    AppState s = t.app->store().s();
    s.teams[0].folders[0].cards[0].doneAt = QDateTime::currentDateTimeUtc();
    s.teams[0].folders[1].cards = {TeamCard::create(u"디자인 카드"_s)};
    t.app->store().setS(s);
    t.app->ui().go(Pane::teamhome);
    teamui::TeamHomeView *home = nullptr;
    ASSERT_TRUE(waitFor([&] {
        home = t.window->findChild<teamui::TeamHomeView *>();
        return home && home->isVisible() && !home->chipTexts().isEmpty();
    }, 5000));
    QWidget *header = home->findChild<QWidget *>(u"doneHeader"_s);
    ASSERT_NE(header, nullptr);
    home->chooseChip(u"개발"_s);
    ASSERT_TRUE(waitFor([&] { return header->isVisible(); }, 2000));
    EXPECT_EQ(accessibleName(header), u"끝난 것 1"_s);
    home->chooseChip(u"디자인"_s);
    EXPECT_TRUE(waitFor([&] { return !header->isVisible(); }, 2000)) << home->doneHeaderText().toStdString();
    ASSERT_TRUE(testwait::pastTimers(100)); // a late refresh would have shown it again by now
    EXPECT_FALSE(header->isVisible());
}

// The shown accessible nodes under `root`, depth first.
void shownNodes(QAccessibleInterface *root, QList<QAccessibleInterface *> &out, int depth = 0)
{
    if (!root || !root->isValid() || root->state().invisible || depth > 60)
        return;
    out.append(root);
    for (int i = 0; i < root->childCount(); ++i)
        shownNodes(root->child(i), out, depth + 1);
}

QAccessibleInterface *shownNode(QWidget *root, const QString &name)
{
    QList<QAccessibleInterface *> nodes;
    shownNodes(QAccessible::queryAccessibleInterface(root), nodes);
    for (QAccessibleInterface *n : nodes)
        if (n->text(QAccessible::Name) == name)
            return n;
    return nullptr;
}

// What the team screens show is what a screen reader reads: the home rows' status, the
// board's three lines and its link, the feed's toggle, and the settings popover's code
// button, description field and member lines.
TEST(TeamPanelComposed, TeamScreensReadWhatTheyShow)
{
    TeamApp t;
    AppState s = t.app->store().s();
    Team &team = s.teams[0];
    team.inviteCode = u"ABCD-1234"_s;
    for (int i = 0; i < 5; ++i) {
        TeamCard done = TeamCard::create(u"끝낸 일 "_s + QString::number(i));
        done.doneAt = QDateTime::currentDateTimeUtc();
        done.doneBy = u"지훈"_s;
        team.folders[1].cards.append(done);
    }
    t.app->store().setS(s);
    t.app->ui().go(Pane::teamhome);
    QAccessibleInterface *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = shownNode(t.window, u"시안 정리"_s)) != nullptr; }, 5000));
    EXPECT_EQ(row->text(QAccessible::Description), u"방금"_s);

    t.app->ui().go(Pane::team);
    for (const QString &line : {u"오늘 ✓ 5개 끝남"_s, u"하는 중 0, 할 예정 0, 아무도 안 함 2"_s, u"팀 작업 2개"_s,
                                u"담당자 없음 2 →"_s, u"모두 보기 →"_s})
        EXPECT_TRUE(waitFor([&] { return shownNode(t.window, line) != nullptr; }, 3000)) << line.toStdString();

    auto *status = t.window->findChild<teamui::TeamStatusView *>();
    ASSERT_NE(status, nullptr);
    status->toggleSettings();
    ASSERT_TRUE(waitFor([&] { return status->settings() && status->settings()->isVisible(); }, 3000));
    for (const QString &name : {u"초대 코드 복사 ABCD-1234"_s, u"팀 설명"_s, u"지훈"_s, u"민지, 나"_s})
        EXPECT_TRUE(waitFor([&] { return shownNode(status->settings(), name) != nullptr; }, 3000)) << name.toStdString();
}

// A team card's memo being typed in, and a team-mate's change to that card arriving through sync:
// a new title, or the card gone. The keys typed before and after stay with the open card while it
// is there; once it is gone the panel stays on the words and every key lands in the inbox card
// its notice names, never in another card. The other card is as it was, byte for byte.
TEST(TeamPanelComposed, KeysTypedAroundATeammatesChangeStayWithTheOpenCard)
{
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "the card removed" : "the card renamed");
        TeamApp t;
        t.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(t.window));
        teamui::TeamDocPanel *panel = t.open(t.card);
        ASSERT_NE(panel, nullptr);
        QWidget *memo = panel->memoArea()->editor()->view();
        memo->setFocus();
        ASSERT_TRUE(waitFor([&] { return memo->hasFocus(); }, 3000));
        auto type = [&](const QString &keys) {
            for (const QChar c : keys)
                QTest::keyClick(t.window->windowHandle(), c.toLatin1());
        };
        type(u"ab"_s);
        const TeamCard other = t.stored(t.long_);

        AppState s = t.app->store().s();
        if (removed) {
            for (TeamFolder &f : s.teams[0].folders)
                f.cards.removeIf([&](const TeamCard &c) { return c.id == t.card.id; });
        } else {
            Store::setTeamCard(s, t.team.id, t.card.id, [](TeamCard &c) { c.text = u"지훈이 고친 제목"_s; });
        }
        t.app->store().setS(s);
        type(u"cd"_s);
        ASSERT_TRUE(waitFor([&] {
            return removed ? panel->holding() : panel->titleEditor()->toPlainText() == u"지훈이 고친 제목"_s;
        }, 5000));
        type(u"ef"_s);
        ASSERT_TRUE(testwait::pastTimers(300));
        type(u"gh"_s);
        ASSERT_TRUE(testwait::pastTimers(100));

        if (!removed) {
            EXPECT_EQ(t.stored(t.card).note, u"abcdefgh"_s);
            EXPECT_EQ(t.stored(t.card).text, u"지훈이 고친 제목"_s);
        }
        const TeamCard after = t.stored(t.long_);
        EXPECT_EQ(after.text, other.text);
        EXPECT_EQ(after.note, other.note);
        if (removed) {
            ASSERT_TRUE(panel->keptIn());
            EXPECT_EQ(t.app->store().card(*panel->keptIn())->note, u"abcdefgh"_s);
            EXPECT_EQ(t.window->focusWidget(), memo);
            // Leaving the memo (a press elsewhere) lets the panel go with its card.
            QTest::mouseClick(t.window->windowHandle(), Qt::LeftButton, {}, QPoint(5, t.window->height() / 2));
            EXPECT_TRUE(waitFor([&] { return !t.app->ui().teamDoc().has_value(); }, 5000));
        }
    }
}

} // namespace
