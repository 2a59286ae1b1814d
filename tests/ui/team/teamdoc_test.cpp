// The team card panel: the faults it must not have, and its footer states.
#include "TeamFixture.h"
#include "app/UIState.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/support.h"
#include "ui/parts/TeamControls.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/TitleEditor.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

using namespace varno::teamui;
using namespace Qt::Literals::StringLiterals;

namespace {

struct DocPanelTest : ::testing::Test {
    TeamStore ts;
    varno::UIState ui;
    QWidget window;
    std::unique_ptr<TeamDocPanel> panel;
    Team team = Team::create(u"디자인팀"_s);
    TeamCard a = teamCard(u"카드 A"_s), b = teamCard(u"카드 B"_s);

    void SetUp() override
    {
        team.members = {member(u"지훈"_s)};
        team.folders = {TeamFolder{u"개발"_s, {a, b}}, TeamFolder{u"디자인"_s, {}}};
        ts.setTeam(team, u"민지"_s);
        varno::parts::ScreenEnv env;
        env.store = &ts.store;
        env.ui = &ui;
        panel = std::make_unique<TeamDocPanel>(env, &window);
        window.resize(1000, 800);
        panel->setGeometry(620, 0, 380, 800);
        window.show();
    }
    void open(const TeamCard &c)
    {
        ui.setTeamDoc(varno::TeamDocRef{team.id, c.id});
        panel->refreshNow();
    }
    TeamCard stored(const TeamCard &c) const { return ts.store.teamCard(team.id, c.id)->card; }
};

TEST_F(DocPanelTest, MemoWriteDecidesTheNowItemAtWriteTime)
{
    open(a);
    ts.store.startTeamCard(team.id, a.id);
    panel->refreshNow(); // rendered while A is my now item
    ts.store.startNow(u"개인 일"_s, u"일"_s, u"내 메모"_s); // then the now item changes
    panel->writeMemo({team.id, a.id}, u"A의 메모"_s);
    EXPECT_EQ(stored(a).note, u"A의 메모"_s);
    EXPECT_EQ(ts.store.s().now->context, u"내 메모"_s); // another item's memo is untouched

    ts.store.startTeamCard(team.id, a.id);
    panel->writeMemo({team.id, a.id}, u"같이"_s);
    EXPECT_EQ(ts.store.s().now->context, u"같이"_s);
}

TEST_F(DocPanelTest, EditorsBelongToTheirCard)
{
    open(a);
    QPointer<text::TitleEditor> first = panel->titleEditor();
    QPointer<text::MemoArea> firstMemo = panel->memoArea();
    ASSERT_TRUE(first);
    open(b);
    EXPECT_NE(panel->titleEditor(), first.data());
    // The old memo editor still writes to card A, never to B.
    if (firstMemo && firstMemo->onChange)
        firstMemo->onChange(u"늦게 온 A 메모"_s);
    EXPECT_EQ(stored(a).note, u"늦게 온 A 메모"_s);
    EXPECT_EQ(stored(b).note, u""_s);
    ASSERT_TRUE(panel->titleEditor()->onCommit);
    panel->titleEditor()->onCommit(u"새 B"_s);
    EXPECT_EQ(stored(b).text, u"새 B"_s);
    EXPECT_EQ(stored(a).text, u"카드 A"_s);
}

// The title holds no tab: Tab moves on through the panel (the assignee row, the memo, the
// buttons) and Shift+Tab back, as in any form.
TEST_F(DocPanelTest, TabLeavesTheTitleBothWays)
{
    open(a);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        text::TitleEditor *title = panel->titleEditor();
        ASSERT_TRUE(title);
        title->setFocus();
        ASSERT_TRUE(title->hasFocus());
        QTest::keyClick(title, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_FALSE(title->hasFocus()) << int(key);
        EXPECT_FALSE(title->toPlainText().contains(QLatin1Char('\t')));
        if (key == Qt::Key_Tab) {
            QWidget *next = QApplication::focusWidget();
            EXPECT_TRUE(next && panel->isAncestorOf(next)) << "the keys left the panel";
        }
    }
    panel->titleEditor()->clearFocus();
    EXPECT_EQ(stored(a).text, a.text);
}

TEST_F(DocPanelTest, OwnFolderDoesNothingAndFinishingMyCardCanBeUndone)
{
    open(a);
    panel->chooseFolder(u"개발"_s);
    EXPECT_EQ(ts.team().folders[0].cards[0].id, a.id); // not moved to the end
    panel->chooseFolder(u"디자인"_s);
    EXPECT_EQ(ts.team().folders[1].cards[0].id, a.id);

    open(a);
    EXPECT_EQ(panel->footerState(), Footer::open);
    panel->startNow();
    panel->refreshNow();
    EXPECT_EQ(panel->footerState(), Footer::working);
    EXPECT_EQ(panel->assignText(), u"내가 하는 중"_s);
    const qint64 token = ts.store.undoToken();
    panel->finish();
    EXPECT_FALSE(ui.teamDoc());
    EXPECT_TRUE(stored(a).isDone());
    EXPECT_GT(ts.store.undoToken(), token);
    ts.store.undoLast();
    EXPECT_FALSE(stored(a).isDone());
    ASSERT_TRUE(ts.store.s().now);

    // An open card I am not working on: marked done, no snapshot, the now item stays.
    open(b);
    const qint64 before = ts.store.undoToken();
    panel->finish();
    EXPECT_TRUE(stored(b).isDone());
    EXPECT_EQ(ts.store.undoToken(), before);
    EXPECT_TRUE(ts.store.s().now);
}

TEST_F(DocPanelTest, RequestsAssigneesAndAVanishedCard)
{
    Team t = ts.team();
    t.folders[0].cards[1].askFrom = u"지훈"_s;
    t.folders[0].cards[1].askTo = u"민지"_s;
    ts.setTeam(t, u"민지"_s);
    open(b);
    EXPECT_EQ(panel->footerState(), Footer::requested);
    EXPECT_EQ(panel->badgeText(), u"지훈 → 민지"_s);
    panel->accept();
    panel->refreshNow();
    EXPECT_EQ(stored(b).assignee, u"민지"_s);
    EXPECT_EQ(panel->footerState(), Footer::open);

    panel->toggleAssign();
    ASSERT_TRUE(panel->assignMenu());
    panel->assignTo(u"지훈"_s);
    EXPECT_FALSE(panel->assignMenu());
    EXPECT_EQ(panel->assignText(), u"지훈이 할 예정"_s);
    panel->toggleAssign();
    panel->assignTo(std::nullopt);
    EXPECT_EQ(panel->assignText(), u"담당자 정하기"_s);

    panel->toggleFolderMenu();
    ASSERT_TRUE(panel->folderMenu());
    t = ts.team();
    t.folders[0].cards.removeAt(1); // trashed by a team-mate
    ts.setTeam(t, u"민지"_s);
    panel->refreshNow();
    EXPECT_FALSE(panel->shown());
    EXPECT_FALSE(ui.teamDoc());
    EXPECT_FALSE(panel->folderMenu());
    panel->writeMemo({team.id, b.id}, u"사라진 카드"_s); // changes nothing
    EXPECT_FALSE(ts.store.teamCard(team.id, b.id));
}

TEST_F(DocPanelTest, TheAssigneeRingPulsesWhileSomeoneWorks)
{
    // Who works on it: nobody, me (accent ring), a team-mate (muted ring), nobody after it is done.
    open(a);
    ASSERT_TRUE(panel->pulse());
    EXPECT_FALSE(panel->pulse()->on());
    ts.store.startTeamCard(team.id, a.id);
    panel->refreshNow();
    EXPECT_TRUE(panel->pulse()->on());
    EXPECT_FALSE(panel->pulse()->soft());
    EXPECT_EQ(panel->pulse()->duration(), 2.6);

    Team t = ts.team();
    t.folders[0].cards[1].doer = u"지훈"_s;
    ts.setTeam(t, u"민지"_s);
    open(b);
    EXPECT_TRUE(panel->pulse()->on());
    EXPECT_TRUE(panel->pulse()->soft());

    t = ts.team();
    t.folders[0].cards[1].doer.reset();
    t.folders[0].cards[1].doneAt = QDateTime::currentDateTime();
    t.folders[0].cards[1].doneBy = u"지훈"_s;
    ts.setTeam(t, u"민지"_s);
    panel->refreshNow();
    EXPECT_FALSE(panel->pulse()->on());
}

TEST_F(DocPanelTest, TrashClosesFirst)
{
    open(a);
    panel->trash();
    EXPECT_FALSE(ui.teamDoc());
    EXPECT_FALSE(ts.store.teamCard(team.id, a.id));
}

} // namespace

namespace {

// At the window's smallest size, a long title and a long assignee stay inside the panel: the
// title wraps to a few lines, the assignee row and the memo stay above the floating footer,
// and the assignee line elides at the panel's edge.
TEST_F(DocPanelTest, LongTitleAndAssigneeStayInsideThePanel)
{
    window.resize(760, 560);
    panel->setGeometry(760 - 300, 0, 300, 560);
    Team t = ts.team();
    t.folders[0].cards[0].text = QString(600, u'가');
    t.folders[0].cards[0].assignee = QString(40, u'A');
    ts.setTeam(t, u"민지"_s);
    open(a);
    QApplication::processEvents();
    auto *title = panel->findChild<text::TitleEditor *>();
    QWidget *assign = panel->findChild<QWidget *>(u"assignRow"_s);
    QWidget *memo = panel->findChild<QWidget *>(u"memoHost"_s);
    ASSERT_TRUE(title && assign && memo);
    const QRect titleRect(title->mapTo(panel.get(), QPoint()), title->size());
    const QRect assignRect(assign->mapTo(panel.get(), QPoint()), assign->size());
    EXPECT_GE(titleRect.top(), 0);
    EXPECT_LE(titleRect.height(), int(title->lineH() * 5) + 2);
    EXPECT_GE(assignRect.top(), titleRect.bottom());
    EXPECT_LE(assignRect.right(), panel->width());
    EXPECT_LT(assignRect.bottom(), panel->height() / 2) << "the memo gets the rest of the panel";
    EXPECT_TRUE(panel->assignText().startsWith(u"AAAA"_s));
}

} // namespace
