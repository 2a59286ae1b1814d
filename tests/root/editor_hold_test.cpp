// Keys typed while something the person did not do finishes, sets aside, trashes, replaces or
// takes back the item under an editor that has the keyboard, in the composed application: every
// host of an editor (the now view, the works pane, the archive, the team card panel) goes through
// the one rule. One table, the causes as rows: every key typed, at once and after a pause, ends
// whole in the item typed in, or in the inbox card the notice names, and the notice is shown.
#include "OpenCard.h"
#include "EditorHoldKit.h"
#include "automation/ControlCommands.h"
#include "model/Uuid.h"
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/doc/DocPanel.h"
#include "ui/doc/MergeClash.h"
#include "ui/now/CheckInCard.h"
#include "ui/now/CheckInPanel.h"
#include "ui/now/NowView.h"
#include "ui/now/TimelineRows.h"
#include "ui/doc/FollowLater.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/NotifyFloating.h"
#include "ui/parts/TextLabels.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/PendingEdits.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QTextEdit>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

using namespace editorhold;

namespace {

struct Row {
    Cause cause;
    Host host;
    bool pause; // the later keys come after a pause of 2.5 s, else at once
};

std::ostream &operator<<(std::ostream &o, const Row &r)
{
    return o << name(r.cause) << " on " << name(r.host) << (r.pause ? ", keys after a pause" : ", keys at once");
}

// What keeps a shown notice from being read whole where it stands in `panel`: its words cut,
// its capsule or card past the panel's sides, or over the line being typed in `memo`. Empty
// when it is whole.
QString noticeFault(QWidget *panel, QWidget *memo)
{
    QWidget *n = panel ? panel->findChild<QWidget *>(u"followNotice"_s) : nullptr;
    if (!n || !n->isVisible())
        return u"no notice"_s;
    for (const parts::OneLine *line : n->findChildren<parts::OneLine *>())
        if (line->isVisible() && line->shownText() != line->text())
            return u"cut: "_s + line->shownText();
    QRect drawn(n->mapTo(panel, QPoint(0, 0)), n->size());
    // Only a shadow may reach past the panel's sides.
    drawn.adjust(14, 0, -14, 0);
    if (drawn.left() < 0 || drawn.right() >= panel->width())
        return u"past the panel's sides"_s;
    auto *view = qobject_cast<QTextEdit *>(memo);
    if (view && view->hasFocus()) {
        const QRect caret(view->viewport()->mapTo(panel, view->cursorRect().topLeft()), view->cursorRect().size());
        if (caret.bottom() > QRect(n->mapTo(panel, QPoint(0, 0)), n->size()).top() + 12)
            return u"over the line typed"_s;
    }
    return QString();
}

// The rows the hold table runs, each in the app at `size` (none: the window's own).
void holdCase(const Row &row, std::optional<QSize> size)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    QWidget *window = app.window();
    if (size) {
        window->resize(*size);
        ASSERT_TRUE(waitFor([&] { return window->size() == *size; }, 3000));
    }
    const std::optional<Card> a = store.addToInbox(u"기획안"_s);
    const std::optional<Card> b = store.addToInbox(u"다음 일"_s);
    ASSERT_TRUE(a && b);
    store.updateNote(a->id, u"A 첫 줄"_s);
    store.updateNote(b->id, u"B 첫 줄"_s);
    ASSERT_TRUE(testapp::showActive(window));

    // Where the keys go: the typed item's memo editor, and how its panel says it was kept.
    QPointer<QWidget> memo;
    std::function<bool()> notice;
    std::function<QString()> stored; // the memo of the item typed in as the store has it
    QPointer<doc::DocPanel> docPanel;
    QPointer<teamui::TeamDocPanel> teamPanel;
    Team team;
    TeamCard teamCard;
    // Typed on: the now item A (now view), card A (works), A's finished entry (archive), the team card.
    switch (row.host) {
    case Host::now: {
        store.startCard(*store.card(a->id));
        if (row.cause == Cause::undo) {
            QTest::qWait(5); // a moment later, as a hand's start comes: the now item is told by its time
            store.takeUndoSnapshot();
            store.startCard(*store.card(b->id));
        }
        docPanel = testapp::openNowPanel(app);
        ASSERT_TRUE(docPanel);
        break;
    }
    case Host::works:
        docPanel = testapp::openCardPanel(app, a->id);
        ASSERT_TRUE(docPanel);
        break;
    case Host::archive: {
        store.startCard(*store.card(a->id));
        store.takeUndoSnapshot();
        store.finishNow();
        ASSERT_FALSE(store.s().history.isEmpty());
        const HistoryItem entry = store.s().history.last();
        docPanel = testapp::openArchivePanel(app, entry);
        ASSERT_TRUE(docPanel);
        break;
    }
    case Host::team: {
        team = Team::create(u"디자인팀"_s);
        TeamMember mate;
        mate.id = QUuid::createUuid();
        mate.userID = QUuid::createUuid();
        mate.name = u"지훈"_s;
        team.members = {mate};
        teamCard = TeamCard::create(u"시안 정리"_s);
        teamCard.note = u"T 첫 줄"_s;
        team.folders = {TeamFolder{u"개발"_s, {teamCard}}};
        teamPanel = testapp::openTeamPanel(app, team, teamCard.id);
        ASSERT_TRUE(teamPanel);
        break;
    }
    }
    if (docPanel) {
        memo = docPanel->memoArea()->editor()->view();
        notice = [&] {
            QWidget *n = docPanel ? docPanel->findChild<QWidget *>(u"followNotice"_s) : nullptr;
            return docPanel && docPanel->holding() && n && n->isVisible();
        };
    } else {
        memo = teamPanel->memoArea()->editor()->view();
        notice = [&] {
            QWidget *n = teamPanel ? teamPanel->findChild<QWidget *>(u"followNotice"_s) : nullptr;
            return teamPanel && teamPanel->holding() && n && n->isVisible();
        };
    }
    ASSERT_TRUE(testapp::focusAtEnd(window, memo));
    type(window, u"ab"_s);

    // The cause.
    bool expectNotice = true;
    QString inboxTitle; // the inbox card the keys are to be in, when the item went
    switch (row.cause) {
    case Cause::start:
        if (row.host == Host::works) {
            // The same item goes on as the now item: the keys follow, nothing to say.
            expectNotice = false;
            ASSERT_TRUE(control(app, {{u"cmd"_s, u"start"_s}, {u"id"_s, Uuid::text(a->id)}}).value(u"ok"_s).toBool());
        } else {
            ASSERT_TRUE(control(app, {{u"cmd"_s, u"start"_s}, {u"id"_s, Uuid::text(b->id)}}).value(u"ok"_s).toBool());
        }
        break;
    case Cause::finish:
        if (row.host == Host::works) {
            ASSERT_TRUE(control(app, {{u"cmd"_s, u"start"_s}, {u"id"_s, Uuid::text(a->id)}}).value(u"ok"_s).toBool());
            type(window, u"PP"_s);
        }
        ASSERT_TRUE(control(app, {{u"cmd"_s, u"finish"_s}}).value(u"ok"_s).toBool());
        break;
    case Cause::finishCard:
        ASSERT_TRUE(control(app, {{u"cmd"_s, u"finish"_s}, {u"id"_s, Uuid::text(a->id)}}).value(u"ok"_s).toBool());
        break;
    case Cause::aside:
        if (row.host == Host::works) {
            // Back in its folder, the same card goes on: the keys follow it.
            expectNotice = false;
            ASSERT_TRUE(control(app, {{u"cmd"_s, u"start"_s}, {u"id"_s, Uuid::text(a->id)}}).value(u"ok"_s).toBool());
            type(window, u"PP"_s);
        }
        ASSERT_TRUE(control(app, {{u"cmd"_s, u"aside"_s}}).value(u"ok"_s).toBool());
        break;
    case Cause::trash: store.trash(a->id); break;
    case Cause::deleted:
        ASSERT_TRUE(store.removeCardEverywhere(a->id));
        inboxTitle = u"지워진 일에 쓰던 글 · 기획안"_s;
        break;
    case Cause::replaceNote: {
        // The memo keeps the person's words; the other text goes to the inbox with a toast.
        expectNotice = false;
        QJsonObject r{{u"cmd"_s, u"note"_s}, {u"text"_s, u"REPLACED"_s}};
        if (row.host == Host::works)
            r.insert(u"id"_s, Uuid::text(a->id));
        if (row.host == Host::team)
            r.insert(u"id"_s, Uuid::text(teamCard.id));
        ASSERT_TRUE(control(app, r).value(u"ok"_s).toBool());
        break;
    }
    case Cause::checkInFinish: ASSERT_NO_FATAL_FAILURE(finishByCheckIn(app)); break;
    case Cause::checkInSwitch: ASSERT_NO_FATAL_FAILURE(switchByCheckIn(app, b->id)); break;
    case Cause::undo:
        if (row.host == Host::works) {
            // Finished from elsewhere, typed on, then the finish taken back: the card is back.
            store.finishCardWithUndo(a->id);
            type(window, u"PP"_s);
        }
        store.undoLast();
        break;
    case Cause::teamTrash: {
        AppState s = store.s();
        for (TeamFolder &f : s.teams[0].folders)
            f.cards.removeIf([&](const TeamCard &c) { return c.id == teamCard.id; });
        store.setS(s);
        inboxTitle = u"팀원이 휴지통으로 옮긴 카드에 쓰던 글 · 시안 정리"_s;
        break;
    }
    case Cause::teamNote: {
        expectNotice = false;
        AppState s = store.s();
        Store::setTeamCard(s, team.id, teamCard.id, [](TeamCard &c) { c.note = u"REPLACED"_s; });
        store.setS(s);
        break;
    }
    case Cause::teamChange: {
        expectNotice = false;
        AppState s = store.s();
        Store::setTeamCard(s, team.id, teamCard.id, [](TeamCard &c) { c.text = u"지훈이 고친 제목"_s; });
        store.setS(s);
        break;
    }
    }
    type(window, u"cd"_s);
    if (row.pause)
        ASSERT_TRUE(testwait::pastTimers(2500));
    else
        ASSERT_TRUE(testwait::pastTimers(0));
    type(window, u"EF"_s);
    ASSERT_TRUE(testwait::pastTimers(100));
    text::PendingEdits::flushAll();

    const QString typed = row.host == Host::works && (row.cause == Cause::finish || row.cause == Cause::aside || row.cause == Cause::undo)
                              ? u"abPPcdEF"_s
                              : u"abcdEF"_s;
    // The panel is still there, its memo with the keyboard, showing every key (a card that
    // started goes on in a fresh editor of the same item).
    ASSERT_TRUE(docPanel || teamPanel) << "the panel went while its editor had the keyboard";
    text::MemoArea *area = docPanel ? docPanel->memoArea() : teamPanel->memoArea();
    ASSERT_TRUE(area && area->isVisible()) << "the panel shows no memo";
    memo = area->editor()->view();
    // As the window holds it (a press on the check-in card may make that window the active one).
    EXPECT_EQ(window->focusWidget(), memo.data()) << "the editor lost the keyboard";
    EXPECT_TRUE(area->editor()->text().endsWith(typed)) << area->editor()->text().toStdString();
    if (expectNotice) {
        EXPECT_TRUE(notice()) << "nothing says what happened";
        // Shown whole: it says where the words go, wrapping rather than cut, inside the panel and
        // clear of the line typed.
        testwait::pastTimers(50);
        const QString fault = noticeFault(docPanel ? static_cast<QWidget *>(docPanel) : teamPanel, memo);
        EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
    }

    // In the store: whole, in the item typed in (whatever it became) or the inbox card named.
    if (row.host == Host::team) {
        if (row.cause == Cause::replaceNote || row.cause == Cause::teamNote) {
            // The other text goes whole to an inbox card that says who wrote it: the assistant's
            // never as a team-mate's.
            const bool assistant = row.cause == Cause::replaceNote;
            const QString title = assistant ? u"어시스턴트가 쓴 카드 메모 · 시안 정리"_s : u"팀원이 쓴 카드 메모 · 시안 정리"_s;
            EXPECT_EQ(doc::clashCardTitle(doc::ClashOf::TeamCardMemo, u"시안 정리"_s, assistant), title);
            bool kept = false;
            for (const Card &c : store.s().inbox)
                kept |= c.text == title && c.note == u"REPLACED"_s;
            EXPECT_TRUE(kept) << everyText(store).join(u"\n"_s).toStdString();
            EXPECT_EQ(store.toast(), doc::clashToast(doc::ClashOf::TeamCardMemo, assistant));
            EXPECT_TRUE(store.toast().startsWith(assistant ? u"어시스턴트도"_s : u"팀원도"_s)) << store.toast().toStdString();
        }
        if (row.cause == Cause::teamChange || row.cause == Cause::replaceNote || row.cause == Cause::teamNote) {
            ASSERT_TRUE(store.teamCard(team.id, teamCard.id));
            EXPECT_EQ(store.teamCard(team.id, teamCard.id)->card.note, u"T 첫 줄"_s + typed);
        } else {
            ASSERT_TRUE(teamPanel && teamPanel->keptIn());
            const std::optional<Card> kept = store.card(*teamPanel->keptIn());
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->text, inboxTitle);
            EXPECT_TRUE(kept->note.startsWith(u"T 첫 줄"_s + typed)) << kept->note.toStdString();
            EXPECT_TRUE(teamPanel->notice().contains(u"팀원이 휴지통으로 옮긴 카드예요"_s));
        }
        return;
    }
    const QString start = row.host == Host::now && row.cause == Cause::undo ? u"B 첫 줄"_s : u"A 첫 줄"_s;
    const QString whole = start + typed;
    if (!inboxTitle.isEmpty()) {
        bool found = false;
        for (const Card &c : store.s().inbox)
            found |= c.text == inboxTitle && c.note == whole;
        EXPECT_TRUE(found) << everyText(store).join(u"\n"_s).toStdString();
        EXPECT_TRUE(docPanel->notice().contains(inboxTitle)) << docPanel->notice().toStdString();
        return;
    }
    const QStringList all = everyText(store);
    // (A set-aside card's memo is also its paused entry's: one item, two records.)
    EXPECT_GE(all.filter(whole).size(), 1) << all.join(u"\n"_s).toStdString();
    if (row.cause == Cause::finishCard) {
        // The finished entry takes the words, as a finish of the started card does: no card
        // comes back as a deleted one's.
        EXPECT_TRUE(docPanel->notice().contains(u"끝낸 일이에요"_s)) << docPanel->notice().toStdString();
        EXPECT_TRUE(store.s().inbox.isEmpty() || !store.s().inbox.last().text.startsWith(u"지워진 일에 쓰던 글"_s))
            << all.join(u"\n"_s).toStdString();
        ASSERT_FALSE(store.s().history.isEmpty());
        EXPECT_EQ(store.s().history.last().context, whole);
    }
    if (row.cause == Cause::replaceNote) {
        // The other text went whole to the inbox card the toast speaks of, which says an
        // assistant wrote it; nothing glued.
        bool kept = false;
        for (const Card &c : store.s().inbox)
            kept |= c.text.startsWith(u"어시스턴트가 쓴 메모"_s) && c.note == u"REPLACED"_s;
        EXPECT_TRUE(kept) << all.join(u"\n"_s).toStdString();
        EXPECT_EQ(store.toast(), doc::clashToast(doc::ClashOf::Memo, true));
        for (const QString &t : all)
            EXPECT_FALSE(t.contains(u"EFREPLACED"_s) || t.contains(u"cdREPLACED"_s)) << t.toStdString();
    }
}

class EditorHold : public testing::TestWithParam<Row>
{
};

TEST_P(EditorHold, EveryKeyLandsInTheItemTypedInOrTheInboxCardTheNoticeNames)
{
    holdCase(GetParam(), std::nullopt);
}

// The window at its smallest: the longest notices wrap inside the panel.
class EditorHoldSmallWindow : public testing::TestWithParam<Row>
{
};

TEST_P(EditorHoldSmallWindow, TheNoticeIsShownWhole)
{
    holdCase(GetParam(), QSize(760, 560));
}

std::vector<Row> rows()
{
    const std::vector<std::pair<Cause, Host>> causes = {
        {Cause::start, Host::now},         {Cause::finish, Host::now},        {Cause::aside, Host::now},
        {Cause::replaceNote, Host::now},   {Cause::checkInFinish, Host::now}, {Cause::checkInSwitch, Host::now},
        {Cause::undo, Host::now},          {Cause::start, Host::works},       {Cause::finish, Host::works},
        {Cause::aside, Host::works},       {Cause::trash, Host::works},       {Cause::deleted, Host::works},
        {Cause::replaceNote, Host::works}, {Cause::finishCard, Host::works},
        {Cause::undo, Host::works},        {Cause::undo, Host::archive},      {Cause::teamTrash, Host::team},
        {Cause::teamChange, Host::team},   {Cause::replaceNote, Host::team}, {Cause::teamNote, Host::team},
    };
    std::vector<Row> out;
    for (const auto &[cause, host] : causes)
        for (const bool pause : {false, true})
            out.push_back({cause, host, pause});
    return out;
}

std::string rowName(const testing::TestParamInfo<Row> &info)
{
    return std::string(name(info.param.cause)) + "_" + name(info.param.host) + (info.param.pause ? "_pause" : "_atOnce");
}

INSTANTIATE_TEST_SUITE_P(Causes, EditorHold, testing::ValuesIn(rows()), rowName);

INSTANTIATE_TEST_SUITE_P(LongNotices, EditorHoldSmallWindow,
                         testing::Values(Row{Cause::start, Host::now, false}, Row{Cause::finish, Host::works, false},
                                         Row{Cause::trash, Host::works, false}, Row{Cause::deleted, Host::works, false},
                                         Row{Cause::finishCard, Host::works, false}, Row{Cause::undo, Host::archive, false},
                                         Row{Cause::teamTrash, Host::team, false}),
                         rowName);

TEST(CheckInNext, EscapeFromTheMainWindowClosesIt)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    const std::optional<Card> a = store.addToInbox(u"기획안"_s);
    ASSERT_TRUE(store.addToInbox(u"다음 일"_s));
    ASSERT_TRUE(a);
    store.startCard(*store.card(a->id));
    QWidget *window = app.window();
    ASSERT_TRUE(testapp::showActive(window));
    auto *checkIn = dynamic_cast<now::CheckInPanel *>(app.notify());
    ASSERT_NE(checkIn, nullptr);
    app.showElapsed(*store.s().now, 62);
    ASSERT_TRUE(waitFor([&] { return checkIn->visible(); }, 5000));
    checkIn->model().callbacks.onFinish(checkIn->model().item());
    ASSERT_TRUE(waitFor([&] { return checkIn->stage() == CheckInPort::Stage::next; }, 5000));
    ASSERT_TRUE(checkIn->visible());
    EXPECT_FALSE(checkIn->takesKeyboard());
    // A way to close it on the card itself.
    EXPECT_TRUE(named(checkIn->card(), u"닫기"_s));
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !checkIn->visible(); }, 3000)) << "Escape left the face on top";
}

} // namespace
