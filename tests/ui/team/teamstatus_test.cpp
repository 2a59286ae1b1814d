// The team status pane mounted on a store with a team.
#include "TeamFixture.h"
#include "app/UIState.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/support.h"
#include "ui/team/TeamBoard.h"
#include "ui/team/TeamNowPicker.h"
#include "ui/team/TeamSettings.h"
#include "ui/team/TeamStatusView.h"
#include "ui/text/NoteEditor.h"
#include "ui/text/RuledField.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

using namespace varno::teamui;
using namespace Qt::Literals::StringLiterals;

namespace {

struct StatusPane : ::testing::Test {
    TeamStore ts;
    varno::UIState ui;
    QWidget window;
    std::unique_ptr<TeamStatusView> view;
    Team team = Team::create(u"디자인팀"_s);

    void mount()
    {
        varno::parts::ScreenEnv env;
        env.store = &ts.store;
        env.ui = &ui;
        view = std::make_unique<TeamStatusView>(env, &window);
        window.resize(1000, 800);
        view->resize(1000, 800);
        window.show();
        view->refreshNow();
    }
    void settle()
    {
        QApplication::processEvents();
        view->refreshNow();
    }
    QStringList keys() const
    {
        return view->statusKeys();
    }
};

TEST_F(StatusPane, BoxFollowsTheTeamAsPeopleAndCardsArrive)
{
    team.inviteCode = u"ABC123"_s;
    ts.setTeam(team);
    mount();
    EXPECT_EQ(view->titleText(), u"디자인팀"_s);
    EXPECT_EQ(view->box(), TeamBox::alone);
    EXPECT_EQ(keys(), (QStringList{u"me"_s, u"waiting"_s}));
    EXPECT_TRUE(view->feedKeys().isEmpty());

    Team t = ts.team();
    t.members = {member(u"지훈"_s)};
    ts.setTeam(t);
    settle();
    EXPECT_EQ(view->box(), TeamBox::firstCard);
    EXPECT_EQ(keys().size(), 2); // me and the member, no placeholder

    t.folders = {TeamFolder{u"개발"_s, {teamCard(u"로그인 고치기"_s)}}};
    ts.setTeam(t);
    settle();
    EXPECT_EQ(view->box(), TeamBox::board);
    ASSERT_TRUE(view->board());
    EXPECT_EQ(view->board()->counts().open, 1);
    EXPECT_EQ(view->feedToggleText(), u""_s);
}

TEST_F(StatusPane, DuplicateNamesAndMarkupStayDistinctAndLiteral)
{
    team.members = {member(u"민지"_s), member(u"민지"_s), member(u"<b>x</b>\n둘째 줄"_s)};
    team.desc = u"<i>설명</i>\r\n둘째 줄\u2028셋째"_s;
    ts.setTeam(team, u"민지"_s);
    mount();
    const QStringList k = keys();
    EXPECT_EQ(k.size(), 4);
    EXPECT_EQ(QSet<QString>(k.begin(), k.end()).size(), 4); // no "#n" fix-ups needed
    for (const QString &key : k)
        EXPECT_FALSE(key.contains(u'#'));
    EXPECT_EQ(view->rows()->accessibleText(view->rows()->row(view->rows()->indexOf(k[3]))), u"<b>x</b> 둘째 줄, 아직 고른 일 없음"_s);
    const auto labels = view->findChildren<QLabel *>();
    for (QLabel *l : labels)
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    // The description keeps its line breaks in the header, as in the settings popover.
    bool desc = false;
    for (QLabel *l : labels)
        desc = desc || l->text() == u"<i>설명</i>\n둘째 줄\n셋째"_s;
    EXPECT_TRUE(desc);
}

TEST_F(StatusPane, MyRowPicksACardAndOpensItsPanel)
{
    team.members = {member(u"지훈"_s)};
    TeamCard a = teamCard(u"시안 정리"_s);
    team.folders = {TeamFolder{u"디자인"_s, {a}}};
    ts.setTeam(team);
    mount();
    Q_EMIT view->rows()->clicked(u"me"_s);
    ASSERT_TRUE(view->picker());
    EXPECT_EQ(view->picker()->title(), u"디자인팀 작업에서 고르기"_s);
    Q_EMIT view->rows()->clicked(u"me"_s); // a second click closes it
    QApplication::processEvents();
    EXPECT_FALSE(view->picker());
    Q_EMIT view->rows()->clicked(u"me"_s);
    view->picker()->pick(a.id);
    QApplication::processEvents();
    EXPECT_FALSE(view->picker());
    ASSERT_TRUE(ts.store.s().now);
    EXPECT_EQ(ts.store.s().now->teamCardID, a.id);
    settle();
    EXPECT_TRUE(view->statusRows()[0].live);

    Q_EMIT view->rows()->clicked(u"me"_s);
    EXPECT_EQ(ui.teamDoc(), (varno::TeamDocRef{team.id, a.id}));
    EXPECT_GE(view->pad(), 300);
    Q_EMIT view->rows()->clicked(u"me"_s);
    EXPECT_FALSE(ui.teamDoc());
}

TEST_F(StatusPane, ACardTrashedUnderneathLeavesNoRoom)
{
    team.members = {member(u"지훈"_s)};
    TeamCard a = teamCard(u"a"_s);
    team.folders = {TeamFolder{u"f"_s, {a}}};
    ts.setTeam(team);
    mount();
    view->openDoc(a.id);
    EXPECT_DOUBLE_EQ(view->pad(), 380);
    Team t = ts.team();
    t.folders[0].cards.clear();
    ts.setTeam(t); // a team-mate trashed it
    settle();
    EXPECT_FALSE(ui.teamDoc()); // closed, so nothing else stays hidden for it
    EXPECT_DOUBLE_EQ(view->pad(), 0);
    view->openDoc(QUuid::createUuid()); // unknown card: nothing
    view->openDoc(std::nullopt);
}

TEST_F(StatusPane, FeedCollapsesAtFiveAndTheBoardLinkGoesHome)
{
    team.members = {member(u"지훈"_s)};
    TeamFolder f{u"개발"_s, {}};
    for (int i = 0; i < 5; ++i) {
        TeamCard c = teamCard(u"카드 "_s + QString::number(i));
        c.doneAt = QDateTime::currentDateTime().addSecs(-i);
        c.doneBy = u"지훈"_s;
        f.cards << c;
    }
    f.cards << teamCard(u"열린 카드"_s);
    team.folders = {f};
    ts.setTeam(team);
    mount();
    EXPECT_EQ(view->feedKeys().size(), 4);
    EXPECT_EQ(view->feedToggleText(), u"모두 보기 →"_s);
    view->setFeedAll(true);
    EXPECT_EQ(view->feedKeys().size(), 5);
    EXPECT_EQ(view->feedToggleText(), u"접기"_s);
    Q_EMIT view->rows()->clicked(view->feedKeys()[0]);
    EXPECT_TRUE(ui.teamDoc());

    ui.setTeamSeg(u"개발"_s);
    ASSERT_TRUE(view->board()->onUnassigned);
    view->board()->onUnassigned();
    EXPECT_EQ(ui.pane(), varno::Pane::teamhome);
    EXPECT_FALSE(ui.teamSeg());
}

TEST_F(StatusPane, SettingsKeepTheTypedNameAndLeaveAsksFirst)
{
    team.inviteCode = u"XYZ789"_s;
    team.members = {member(u"지훈"_s)};
    ts.setTeam(team);
    mount();
    view->toggleSettings();
    TeamSettings *s = view->settings();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->countText(), u"멤버 2"_s);
    text::RuledField *name = s->nameField();
    EXPECT_EQ(name->text(), u"디자인팀"_s);
    name->setFocus();
    ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }, 1000));
    name->selectAll();
    name->del(); // a blank name is not stored...
    QApplication::processEvents();
    EXPECT_EQ(ts.team().name, u"디자인팀"_s);
    ts.store.updateTeam(team.id, std::nullopt, u"sync rewrote the team"_s);
    settle();
    EXPECT_EQ(name->text(), u""_s); // ...and not pushed back into the field while typing
    auto *limit = s->findChild<QWidget *>(u"teamNameLimit"_s);
    ASSERT_TRUE(limit);
    EXPECT_TRUE(limit->isHidden());
    name->insert(QString(70, u'가'));
    QApplication::processEvents();
    EXPECT_EQ(ts.team().name.size(), kTeamNameMax); // capped at entry...
    EXPECT_EQ(name->text().size(), kTeamNameMax);
    EXPECT_FALSE(limit->isHidden()); // ...and said where it is typed
    EXPECT_EQ(QAccessible::queryAccessibleInterface(limit)->role(), QAccessible::Notification);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(limit)->text(QAccessible::Name), u"팀 이름은 60자까지 쓸 수 있어요"_s);
    name->selectAll();
    name->insert(u"שלום 팀 😀\u202E"_s); // pasted with a direction override
    QApplication::processEvents();
    EXPECT_EQ(name->text(), u"שלום 팀 😀"_s);
    EXPECT_EQ(ts.team().name, u"שלום 팀 😀"_s);
    EXPECT_TRUE(limit->isHidden());
    name->selectAll();
    name->del();
    view->setFocus();
    name->clearFocus();
    ASSERT_TRUE(waitFor([&] { return name->text() == ts.team().name; }, 1000)); // stored name back

    s->copyCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"XYZ789"_s);
    EXPECT_TRUE(s->copied());

    s->leave();
    EXPECT_TRUE(s->asking());
    EXPECT_TRUE(ts.store.activeTeam()); // nothing left yet
    s->confirmLeave();
    QApplication::processEvents();
    EXPECT_FALSE(ts.store.activeTeam());
    EXPECT_EQ(ui.pane(), varno::Pane::now);
    EXPECT_FALSE(view->settings());
}

// A team-mate's new name or description shows in the open popover at once, even in the field
// that has focus, as long as the person has nothing unsaved there; the caret keeps its place and
// typing goes on from the team's text. The shown text is never stored back as the person's.
TEST_F(StatusPane, SettingsFieldsShowATeammatesChangeWhileFocused)
{
    team.desc = u"첫 줄 설명"_s;
    ts.setTeam(team);
    mount();
    view->toggleSettings();
    TeamSettings *s = view->settings();
    ASSERT_TRUE(s);
    text::RuledField *name = s->nameField();
    text::NoteEditor *desc = s->descField();

    name->setFocus();
    ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }, 1000));
    name->setCursorPosition(2);
    ts.store.updateTeam(team.id, u"디자인 스튜디오"_s, std::nullopt);
    settle();
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(name->text(), u"디자인 스튜디오"_s);
    EXPECT_EQ(name->cursorPosition(), 2);
    name->end(false);
    name->insert(u"!"_s);
    QApplication::processEvents();
    EXPECT_EQ(ts.team().name, u"디자인 스튜디오!"_s); // built on the team-mate's name

    // A name from elsewhere that this field would cut is shown, not cut and stored back.
    const QString longName = QString(kTeamNameMax + 5, u'팀');
    ts.store.updateTeam(team.id, longName, std::nullopt);
    settle();
    EXPECT_EQ(name->text(), longName);
    EXPECT_EQ(ts.team().name, longName);

    desc->setFocus();
    ASSERT_TRUE(waitFor([&] { return desc->hasFocus(); }, 1000));
    QTextCursor c = desc->textCursor();
    c.setPosition(2);
    desc->setTextCursor(c);
    ts.store.updateTeam(team.id, std::nullopt, u"첫 줄 설명\n두리가 덧붙인 줄"_s);
    settle();
    EXPECT_TRUE(desc->hasFocus());
    EXPECT_EQ(text::documentText(desc->document()), u"첫 줄 설명\n두리가 덧붙인 줄"_s);
    EXPECT_EQ(desc->textCursor().position(), 2);
    ts.store.updateTeam(team.id, std::nullopt, u"새 설명"_s); // the text around the caret goes
    settle();
    EXPECT_EQ(text::documentText(desc->document()), u"새 설명"_s);
    EXPECT_EQ(ts.team().desc, u"새 설명"_s);
    desc->textCursor().insertText(u"!"_s);
    QApplication::processEvents();
    EXPECT_EQ(ts.team().desc.size(), 5); // one typed character on the team's text

    // A name cleared to be typed again is the person's unsaved typing: it stays.
    name->setFocus();
    ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }, 1000));
    name->selectAll();
    name->del();
    ts.store.updateTeam(team.id, u"또 바뀐 이름"_s, std::nullopt);
    settle();
    EXPECT_EQ(name->text(), QString());
    name->insert(u"내 이름"_s);
    QApplication::processEvents();
    EXPECT_EQ(ts.team().name, u"내 이름"_s);
}

} // namespace

namespace {

// One Escape closes the settings popover wherever its keyboard is, a field included; a syllable
// still being composed there is committed first and stored.
TEST_F(StatusPane, EscapeClosesTheSettingsFromItsFieldsKeepingTheSyllable)
{
    const struct {
        const char *what;
        bool desc;
        const char *preedit; // empty: nothing being composed
    } cases[] = {
        {"name", false, ""},
        {"name, composing", false, "팀"},
        {"description", true, ""},
        {"description, composing", true, "들"},
    };
    team.desc = u"설명"_s;
    ts.setTeam(team);
    mount();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Team before = ts.team();
        view->toggleSettings();
        TeamSettings *s = view->settings();
        ASSERT_TRUE(s);
        ASSERT_TRUE(waitFor([&] { return s->isVisible(); }, 1000));
        QWidget *field = c.desc ? static_cast<QWidget *>(s->descField()) : s->nameField();
        field->setFocus();
        ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }, 1000));
        if (c.desc)
            s->descField()->moveCursor(QTextCursor::End);
        else
            s->nameField()->end(false);
        const QString preedit = QString::fromUtf8(c.preedit);
        if (!preedit.isEmpty()) {
            QInputMethodEvent pre(preedit, {});
            QApplication::sendEvent(field, &pre);
        }
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return !view->settings(); }, 1000)) << "one Escape closes it";
        QApplication::processEvents();
        EXPECT_EQ(ts.team().name, before.name + (c.desc ? QString() : preedit));
        EXPECT_EQ(ts.team().desc, before.desc + (c.desc ? preedit : QString()));
    }
}

} // namespace

// A description longer than its field (a team-mate's) opens at its beginning, the rest a scroll
// away.
TEST_F(StatusPane, ALongDescriptionOpensAtItsBeginning)
{
    team.desc = u"첫 문장은 여기서 시작합니다. "_s + u"디자인 시안을 함께 다듬는 팀. "_s.repeated(20);
    ts.setTeam(team);
    mount();
    view->toggleSettings();
    TeamSettings *s = view->settings();
    ASSERT_TRUE(s);
    settle();
    QTest::qWait(50);
    QScrollBar *bar = s->descField()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
}
