// The team card panel: the faults it must not have, and its footer states.
#include "TeamFixture.h"
#include "app/UIState.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/support.h"
#include "ui/parts/TeamControls.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamModel.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoTextView.h"
#include "ui/text/PendingEdits.h"
#include "ui/text/TitleEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QScrollArea>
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

    // An open card I am not working on: marked done with an undo point of its own, the now item stays.
    open(b);
    const qint64 before = ts.store.undoToken();
    panel->finish();
    EXPECT_TRUE(stored(b).isDone());
    EXPECT_GT(ts.store.undoToken(), before);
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

namespace {

// The caret's rectangle in the panel.
QRect memoCaretIn(TeamDocPanel &panel)
{
    text::MemoTextView *v = panel.memoArea()->editor()->view();
    const QRect c = v->cursorRect();
    return QRect(v->viewport()->mapTo(&panel, c.topLeft()), c.size());
}

// In sight: below the panel's head (inside the memo's scroll area) and above the floating footer,
// once every posted layout and queued follow-up has run.
bool memoCaretInSight(TeamDocPanel &panel, QString *why)
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    auto *host = panel.findChild<QWidget *>(u"memoHost"_s);
    auto *scroll = host ? qobject_cast<QScrollArea *>(host->parentWidget()->parentWidget()) : nullptr;
    if (!scroll)
        return false;
    const int top = scroll->viewport()->mapTo(&panel, QPoint()).y();
    int bar = panel.height();
    for (text::FloatPill *pill : panel.findChildren<text::FloatPill *>())
        if (pill->isVisible())
            bar = qMin(bar, pill->mapTo(&panel, pill->pillRect().topLeft().toPoint()).y());
    const QRect c = memoCaretIn(panel);
    *why = u"caret %1..%2, memo from %3, footer at %4"_s.arg(c.top()).arg(c.bottom()).arg(top).arg(bar);
    return c.top() >= top && c.bottom() < bar;
}

// The team card memo keeps its caret in sight above the footer as the personal panel's does: at
// the window's usual size and at its smallest, after each way of moving the caret or the text.
TEST(TeamDocMemoCaret, FollowsTheCaretAtBothWindowSizes)
{
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << u"회의에서 정한 것 %1"_s.arg(i);
    const QString memo = lines.join(u'\n');
    for (const QSize size : {QSize(940, 706), QSize(760, 560)}) {
        SCOPED_TRACE(size.width());
        TeamStore ts;
        varno::UIState ui;
        QWidget window;
        Team team = Team::create(u"디자인팀"_s);
        TeamCard card = teamCard(u"긴 메모 카드"_s);
        card.note = memo;
        team.folders = {TeamFolder{u"개발"_s, {card}}};
        ts.setTeam(team, u"민지"_s);
        varno::parts::ScreenEnv env;
        env.store = &ts.store;
        env.ui = &ui;
        auto *panel = new TeamDocPanel(env, &window);
        window.resize(size);
        const int room = int(panelRoom(true, size.width()));
        panel->setGeometry(size.width() - room, 0, room, size.height());
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ui.setTeamDoc(varno::TeamDocRef{team.id, card.id});
        panel->refreshNow();
        text::MemoTextView *view = panel->memoArea()->editor()->view();
        view->setFocus();
        ASSERT_TRUE(waitFor([&] { return view->hasFocus(); }));
        QString why, mine;

        const struct {
            const char *what;
            std::function<void()> act;
        } steps[] = {
            {"Ctrl+End", [&] { QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier); }},
            {"typing at the end", [&] { typeText(view, u" 그리고 하나 더"_s); }},
            {"Return at the end", [&] { QTest::keyClick(view, Qt::Key_Return); }},
            {"Ctrl+Home", [&] { QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier); }},
            {"Down ×35",
             [&] {
                 for (int i = 0; i < 35; ++i)
                     QTest::keyClick(view, Qt::Key_Down);
             }},
            {"Page Down", [&] { QTest::keyClick(view, Qt::Key_PageDown); }},
            {"Page Up", [&] { QTest::keyClick(view, Qt::Key_PageUp); }},
            {"a paste at the end",
             [&] {
                 QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
                 QApplication::clipboard()->setText(lines.mid(0, 30).join(u'\n'));
                 QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
             }},
            {"a team-mate's lines merged in at the end",
             [&] {
                 mine = ts.store.teamCard(team.id, card.id)->card.note;
                 ts.store.setTeamCardNote(team.id, card.id, mine + u"\n"_s + lines.mid(0, 40).join(u'\n'));
                 panel->refreshNow();
             }},
        };
        for (const auto &step : steps) {
            step.act();
            EXPECT_TRUE(memoCaretInSight(*panel, &why)) << step.what << ": " << why.toStdString();
        }
        // The caret sat at the end of a word of the person's: it stays after it, so the next key
        // goes on with that word, not after the team-mate's lines.
        EXPECT_EQ(view->toPlainText().left(view->textCursor().position()), mine)
            << "the caret stays where the person was typing after the merge";
    }
}

// A team-mate rewrites the words the person is rewriting, twice: after the second clash the memo
// holds the person's words from the team until they leave it. Every key typed meanwhile is on
// disk at once (an inbox card, the line saying why under it) and the panel says the memo is not
// shared yet; a quit then (the quit's hand-over and final save, as Ctrl+Q and SIGTERM both run
// them) keeps them all. Leaving the memo merges them into the card; the inbox card stays unless
// the card took them exactly.
TEST(TeamDocHeldMemo, EveryKeyTypedWhileHeldSurvivesAQuit)
{
    for (const bool leaveFirst : {false, true}) {
        SCOPED_TRACE(leaveFirst ? "left the memo, then quit" : "quit while held");
        auto ts = std::make_unique<TeamStore>();
        const QString folder = ts->dir.path();
        ts->dir.setAutoRemove(false);
        varno::UIState ui;
        QWidget window;
        Team team = Team::create(u"디자인팀"_s);
        TeamCard card = teamCard(u"회의"_s);
        card.note = u"회의 일정 확인"_s;
        team.folders = {TeamFolder{u"개발"_s, {card}}};
        ts->setTeam(team, u"민지"_s);
        varno::parts::ScreenEnv env;
        env.store = &ts->store;
        env.ui = &ui;
        auto *panel = new TeamDocPanel(env, &window);
        window.resize(1000, 800);
        panel->setGeometry(620, 0, 380, 800);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ui.setTeamDoc(varno::TeamDocRef{team.id, card.id});
        panel->refreshNow();
        text::MemoTextView *view = panel->memoArea()->editor()->view();
        view->setFocus();
        ASSERT_TRUE(waitFor([&] { return view->hasFocus(); }));
        const auto note = [&] { return ts->store.teamCard(team.id, card.id)->card.note; };
        const auto mate = [&](const QString &t) {
            ts->store.setTeamCardNote(team.id, card.id, t);
            panel->refreshNow();
        };
        // "일정" typed over here, and by a team-mate twice.
        QTextCursor c = view->textCursor();
        c.setPosition(3);
        c.setPosition(5, QTextCursor::KeepAnchor);
        view->setTextCursor(c);
        typeText(view, u"장소"_s);
        ASSERT_EQ(note(), u"회의 장소 확인"_s);
        mate(u"회의 시간 확인"_s);
        ASSERT_EQ(note(), u"회의 장소 확인"_s) << "the first clash keeps the person's words in the card";
        EXPECT_TRUE(panel->unsentSign().isEmpty());
        mate(u"회의 일시 확인"_s);
        ASSERT_TRUE(panel->memoArea()->editor()->held()) << "the second clash holds the memo";
        view->moveCursor(QTextCursor::End);
        typeText(view, u" 오전 열 시"_s);
        EXPECT_EQ(note(), u"회의 일시 확인"_s) << "the team's text stays in the card while held";
        EXPECT_FALSE(panel->unsentSign().isEmpty());
        ASSERT_TRUE(panel->heldIn());
        const std::optional<Card> kept = ts->store.card(*panel->heldIn());
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->note.startsWith(u"회의 장소 확인 오전 열 시\n\n"_s)) << kept->note.toStdString();
        if (leaveFirst) {
            view->clearFocus();
            ASSERT_TRUE(waitFor([&] { return !panel->memoArea()->editor()->held(); }));
            EXPECT_TRUE(note().contains(u"오전 열 시"_s)) << note().toStdString();
            EXPECT_TRUE(panel->unsentSign().isEmpty());
        }

        // The quit: what editors hold is handed over, the state written; then a fresh start.
        text::PendingEdits::flushAll();
        ts->store.saveNowAndWait();
        delete panel;
        ts.reset();
        StoreOptions o;
        o.folder = folder;
        o.saveDelay = 3600;
        Store again(o);
        QString everything = again.teamCard(team.id, card.id)->card.note;
        for (const Card &k : again.s().inbox)
            everything += u'\n' + k.text + u'\n' + k.note;
        for (const QString &word : {u"장소"_s, u"오전 열 시"_s})
            EXPECT_TRUE(everything.contains(word)) << word.toStdString() << " lost: " << everything.toStdString();
        QDir(folder).removeRecursively();
    }
}

} // namespace
