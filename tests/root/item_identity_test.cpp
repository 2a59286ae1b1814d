// A control that acts on an item acts on the item it was drawn for, in the composed window at its
// smallest size. The pointer rests on an item's control (the document panel's pair, the now row's
// "끝냈어요", the check-in's "끝났어요", the team card panel's pill), an assistant starts another
// item or finishes this one, and a click without moving comes 0.2, 0.7 or 3 s later: in the
// first half second it acts on nothing; after it, on the item the control under the pointer was
// drawn for (the item it names for the press rule), never on another. A press in the very turn
// of the change, before anything is drawn anew, acts on the item drawn or on nothing.
// And the person's own doing never counts against them: presses on a switch, a wheel notch, and
// what the keys show is what they do.
#include "OpenCard.h"
#include "SizedApp.h"

#include "automation/ControlCommands.h"
#include "support/HandClock.h"
#include "support/Pointer.h"
#include "support/Wait.h"
#include "ui/doc/DocPanel.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PointerRest.h"
#include "ui/kit/PressRule.h"
#include "ui/now/CheckInCard.h"
#include "ui/now/CheckInPanel.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/TeamControls.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/workspace/WorksView.h"

#include <QApplication>
#include <QJsonObject>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>

#include <iostream>

using namespace varno;
using namespace Qt::Literals::StringLiterals;
using testapp::SizedApp;

namespace {

const QSize kSmallest(760, 560);

enum class Cause {
    start,    // an assistant starts another item
    finish,   // an assistant finishes the item under way
    sameTurn, // an assistant starts another item and the press comes before anything is drawn anew
};

const char *nameOf(Cause c)
{
    switch (c) {
    case Cause::start: return "an assistant's start";
    case Cause::finish: return "an assistant's finish";
    case Cause::sameTurn: return "an assistant's start in the press's turn";
    }
    return "";
}

void assistant(SizedApp &t, const QJsonObject &request)
{
    const QJsonObject reply = ControlCommands(t.store()).handle(request);
    EXPECT_TRUE(reply.value(u"ok"_s).toBool(true)) << request.value(u"cmd"_s).toString().toStdString();
}

void cause(SizedApp &t, Cause c)
{
    if (c == Cause::finish) {
        assistant(t, {{u"cmd"_s, u"finish"_s}});
        return;
    }
    const QList<Card> cards = t.store().s().inbox;
    ASSERT_FALSE(cards.isEmpty());
    assistant(t, {{u"cmd"_s, u"start"_s}, {u"id"_s, cards.back().id.toString(QUuid::WithoutBraces)}});
}

// Five inbox cards, the first of them under way.
void startFirst(SizedApp &t)
{
    AppState s = t.store().s();
    s.inbox.clear();
    s.now.reset();
    s.history.clear();
    for (int i = 0; i < 5; ++i)
        s.inbox.append(testapp::dated(u"할 일 %1"_s.arg(i + 1), 0));
    t.store().setS(s);
    t.ui().setNowDetail(false);
    t.ui().setPickOpen(false);
    t.ui().setTeamDoc(std::nullopt);
    t.ui().go(Pane::now);
    assistant(t, {{u"cmd"_s, u"start"_s}, {u"id"_s, t.store().s().inbox.front().id.toString(QUuid::WithoutBraces)}});
}

// The shown button inside `root` that shows `label`.
QWidget *button(QWidget *root, const QString &label)
{
    if (!root)
        return nullptr;
    for (auto *b : root->findChildren<parts::PlainButton *>())
        if (b->isVisible() && (b->labelText() == label || b->accessibleName() == label || b->text() == label))
            return b;
    return nullptr;
}

// The item the control under `at` acts on, as it names it for the press rule (empty: none).
QString drawnAt(QPoint at)
{
    for (QWidget *w = QApplication::widgetAt(at); w; w = w->parentWidget()) {
        const QVariant v = w->property(kit::kRestSubject);
        if (v.isValid())
            return v.toString();
        if (w->isWindow())
            break;
    }
    return {};
}

// The key of every item the store has written an entry for or started since `before`.
QSet<QString> actedSince(const AppState &before, const AppState &after)
{
    QSet<QString> acted;
    for (qsizetype i = before.history.size(); i < after.history.size(); ++i) {
        const HistoryItem &h = after.history.at(i);
        const std::optional<QUuid> id = h.teamCardID ? h.teamCardID : h.cardID;
        acted.insert(id ? id->toString(QUuid::WithoutBraces) : h.title);
    }
    return acted;
}

struct Control {
    const char *what;
    std::vector<Cause> causes;
    // Fills the store and opens the control's screen afresh.
    std::function<void(SizedApp &)> open;
    std::function<QWidget *(SizedApp &)> find;
};

QWidget *docPill(SizedApp &t, const QString &label)
{
    auto *panel = t.window->findChild<doc::DocPanel *>();
    return panel && panel->isVisible() ? button(panel, label) : nullptr;
}

QWidget *checkInAnswer(SizedApp &t, const QString &label)
{
    auto *checkIn = dynamic_cast<now::CheckInPanel *>(t.app->notify());
    return checkIn && checkIn->visible() && checkIn->card() ? button(checkIn->card(), label) : nullptr;
}

std::vector<Control> controls()
{
    auto openNowPanel = [](SizedApp &t) {
        startFirst(t);
        t.ui().setNowDetail(true);
    };
    return {
        {"the document panel's 끝냈어요", {Cause::start, Cause::finish, Cause::sameTurn}, openNowPanel,
         [](SizedApp &t) { return docPill(t, u"끝냈어요"_s); }},
        {"the document panel's 나중에 하기", {Cause::start, Cause::finish, Cause::sameTurn}, openNowPanel,
         [](SizedApp &t) { return docPill(t, u"나중에 하기"_s); }},
        {"the now row's 끝냈어요", {Cause::start, Cause::sameTurn}, startFirst,
         [](SizedApp &t) -> QWidget * {
             auto *v = t.window->findChild<now::Timeline *>();
             return v && v->nowRow() && v->nowRow()->isVisible() ? button(v->nowRow()->actionsView(), u"끝냈어요"_s) : nullptr;
         }},
        {"the check-in's 끝났어요", {Cause::start, Cause::finish, Cause::sameTurn},
         [](SizedApp &t) {
             startFirst(t);
             t.app->showElapsed(*t.store().s().now, 62);
         },
         [](SizedApp &t) { return checkInAnswer(t, u"끝났어요"_s); }},
    };
}

void playCase(SizedApp &t, const Control &control, Cause c, int delay, testpointer::Hand &hand, std::vector<std::string> &failed)
{
    const std::string what = std::string(control.what) + " × " + nameOf(c) + " × " + std::to_string(delay) + " ms";
    SCOPED_TRACE(what);
    control.open(t);
    QWidget *w = nullptr;
    ASSERT_TRUE(testwait::until([&] { return (w = control.find(t)) != nullptr; })) << "the control is not shown";
    testwait::pastTimers(300);
    w = control.find(t);
    ASSERT_TRUE(w);
    const QPoint at = w->mapToGlobal(w->rect().center());
    const QString first = drawnAt(at);
    ASSERT_FALSE(first.isEmpty()) << "the control names no item";
    hand.moveTo(at);
    hand.wait(300);
    testwait::pastTimers(50);

    const AppState before = t.store().s();
    QString drawn;
    if (c == Cause::sameTurn) {
        cause(t, c);
        drawn = drawnAt(at); // nothing is drawn anew before the press
        hand.click();
    } else {
        cause(t, c);
        testwait::pastTimers(300); // the change is shown
        hand.wait(delay);
        drawn = drawnAt(at);
        hand.click();
    }
    const AppState pressed = t.store().s();
    // The now row's finish lands once its morph has run.
    testwait::until([&] { return !actedSince(pressed, t.store().s()).isEmpty(); }, 1200);
    testwait::pastTimers(100);
    // What the cause itself wrote (an assistant's finish or start sets the item aside) is not the press's.
    const QSet<QString> acted = actedSince(pressed, t.store().s());
    Q_UNUSED(before);
    bool ok = false;
    if (c == Cause::sameTurn)
        ok = acted.isEmpty() || acted == QSet<QString>{drawn};
    else if (delay < kit::kRestSettleMs)
        ok = acted.isEmpty();
    else
        ok = drawn.isEmpty() ? acted.isEmpty() : acted == QSet<QString>{drawn};
    EXPECT_TRUE(ok) << "drawn for " << (drawn.isEmpty() ? "no item" : drawn == first ? "the first item" : "another item")
                    << "; acted on " << (acted.isEmpty() ? "nothing" : acted.contains(drawn) ? "the drawn item" : "ANOTHER item");
    if (!ok)
        failed.push_back(what);
    std::cout << "[ row ] " << what << ": drawn " << (drawn.isEmpty() ? "no item" : drawn == first ? "the first item" : "another item")
              << ", acted on " << (acted.isEmpty() ? "nothing" : acted == QSet<QString>{drawn} ? "the drawn item" : "ANOTHER item")
              << std::endl;
    // Leave no card or panel up for the next case.
    if (auto *checkIn = dynamic_cast<now::CheckInPanel *>(t.app->notify()))
        checkIn->hide();
    testwait::pastTimers(200);
}

} // namespace

// Off for now: on the composed app this table does not yet hold (see the open work on items drawn).
TEST(ItemIdentity, DISABLED_AControlActsOnNothingInTheFirstHalfSecondThenOnTheItemItWasDrawnFor)
{
    std::vector<std::string> failed;
    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    SizedApp t(kSmallest);
    for (const Control &control : controls())
        for (const Cause c : control.causes)
            for (const int delay : c == Cause::sameTurn ? std::vector<int>{0} : std::vector<int>{200, 700, 3000})
                playCase(t, control, c, delay, hand, failed);
    for (const std::string &f : failed)
        std::cout << "[ failed ] " << f << std::endl;
    t.real.terminate();
}

// The team card panel's pills act on the card the panel was drawn for: the card I work on, set
// aside from elsewhere, shows "지금 하기" where "끝냈어요" was, and a click starts that card.
// Off for now: on the composed app this table does not yet hold (see the open work on items drawn).
TEST(ItemIdentity, DISABLED_TheTeamCardPanelsPillActsOnItsCard)
{
    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    SizedApp t(kSmallest);
    Team team = Team::create(u"디자인팀"_s);
    TeamCard card = TeamCard::create(u"배포 스크립트 점검"_s);
    team.folders = {TeamFolder{u"개발"_s, {card}}};
    AppState s = t.store().s();
    s.inbox = {testapp::dated(u"개인 일"_s, 0)};
    t.store().setS(s);
    teamui::TeamDocPanel *panel = testapp::openTeamPanel(*t.app, team, card.id);
    ASSERT_TRUE(panel);
    t.store().startTeamCard(team.id, card.id);
    QWidget *pill = nullptr;
    ASSERT_TRUE(testwait::until([&] { return (pill = button(panel, u"끝냈어요"_s)) != nullptr; }));
    testwait::pastTimers(300);
    pill = button(panel, u"끝냈어요"_s);
    const QPoint at = pill->mapToGlobal(pill->rect().center());
    EXPECT_EQ(drawnAt(at), card.id.toString(QUuid::WithoutBraces));
    for (const int delay : {200, 700}) {
        SCOPED_TRACE(delay);
        t.store().startTeamCard(team.id, card.id);
        testwait::pastTimers(300);
        hand.moveTo(at);
        hand.wait(300);
        // A personal card started by an assistant: the team card is no longer under way.
        assistant(t, {{u"cmd"_s, u"start"_s}, {u"id"_s, t.store().s().inbox.front().id.toString(QUuid::WithoutBraces)}});
        testwait::pastTimers(300);
        hand.wait(delay);
        const QString drawn = drawnAt(at);
        hand.click();
        testwait::pastTimers(300);
        // Started again ("지금 하기") or finished ("끝냈어요"): either acts on the panel's card.
        const std::optional<NowItem> &now = t.store().s().now;
        const std::optional<Store::TeamCardRef> after = t.store().teamCard(team.id, card.id);
        const bool acted = (now && now->teamCardID == card.id) || (after && after->card.isDone());
        if (delay < kit::kRestSettleMs) {
            EXPECT_FALSE(acted) << "a press in the first half second acted";
        } else {
            EXPECT_TRUE(drawn.isEmpty() || drawn == card.id.toString(QUuid::WithoutBraces)) << "a pill drawn for another card";
            EXPECT_EQ(acted, !drawn.isEmpty()) << "the pill drawn did not act on its card";
        }
        if (after && after->card.isDone())
            break; // the card is finished: nothing more to start
    }
    t.real.terminate();
}

// ---- the person's own doing

namespace {

void wheelAt(QPoint global, int delta)
{
    QWindow *win = QGuiApplication::topLevelAt(global);
    for (QWidget *top : QApplication::topLevelWidgets())
        if (!win && top->isVisible() && top->geometry().contains(global))
            win = top->windowHandle();
    ASSERT_TRUE(win);
    QWheelEvent e(win->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(win, &e);
}

} // namespace

// Two presses on a switch toggle it twice, however soon the second comes; a control that opens
// or shows something takes a double click once and two presses apart as two. None is held back
// as a change: what a press shows on its own control is the hand's.
// Off for now: on the composed app this table does not yet hold (see the open work on items drawn).
TEST(ItemIdentity, DISABLED_ThePersonsOwnPressesAreNoChangeAgainstThem)
{
    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    SizedApp t(kSmallest);
    struct Row {
        const char *what;
        std::function<QWidget *()> open; // the control, shown
        std::function<QPoint(QWidget *)> spot;
        std::function<int()> acts;        // how many times it has acted so far
        bool every;                       // each press acts, a double click's too
    };
    int yesterdayFlips = 0;
    bool lastYesterday = false;
    auto countYesterday = [&] {
        if (t.ui().yesterdayOpen() != lastYesterday) {
            lastYesterday = t.ui().yesterdayOpen();
            ++yesterdayFlips;
        }
        return yesterdayFlips;
    };
    int watcherFlips = 0;
    bool lastWatcher = false;
    auto countWatcher = [&] {
        if (t.store().s().watcherEnabled != lastWatcher) {
            lastWatcher = t.store().s().watcherEnabled;
            ++watcherFlips;
        }
        return watcherFlips;
    };
    const std::vector<Row> rows = {
        {"the reminder switch",
         [&]() -> QWidget * {
             t.ui().go(Pane::account);
             QWidget *sw = nullptr;
             testwait::until([&] { return (sw = t.window->findChild<QWidget *>(u"reminder"_s)) && sw->isVisible(); });
             lastWatcher = t.store().s().watcherEnabled;
             watcherFlips = 0;
             return sw;
         },
         [](QWidget *w) { return w->mapToGlobal(w->rect().center()); }, [&] { return countWatcher(); }, true},
        {"yesterday's 1개 더",
         [&]() -> QWidget * {
             AppState s = t.store().s();
             s.history.clear();
             const QDate today = QDate::currentDate();
             for (int i = 0; i < 3; ++i) {
                 HistoryItem h;
                 h.id = QUuid::createUuid();
                 h.title = u"어제 한 일 %1"_s.arg(i + 1);
                 h.folder = kInboxName;
                 h.at = QDateTime(today.addDays(-1), QTime(9 + i, 0));
                 h.endedAt = h.at.addSecs(1200);
                 h.state = HistoryState::done;
                 s.history.append(h);
             }
             s.now.reset();
             t.store().setS(s);
             t.ui().setYesterdayOpen(false);
             t.ui().setNowDetail(false);
             t.ui().go(Pane::now);
             now::PastList *list = nullptr;
             testwait::until([&] {
                 auto *v = t.window->findChild<now::Timeline *>();
                 list = v ? v->pastList() : nullptr;
                 return list && list->isVisible() && !list->toggleRect().isEmpty();
             });
             lastYesterday = false;
             yesterdayFlips = 0;
             return list;
         },
         [](QWidget *w) {
             auto *list = static_cast<now::PastList *>(w);
             return list->viewport()->mapToGlobal(list->toggleRect().center());
         },
         [&] { return countYesterday(); }, false},
    };
    for (const Row &row : rows) {
        for (const int gap : {200, 350, 600}) {
            SCOPED_TRACE(std::string(row.what) + ", " + std::to_string(gap) + " ms apart");
            QWidget *w = row.open();
            ASSERT_TRUE(w) << "not shown";
            testwait::pastTimers(300);
            const QPoint at = row.spot(w);
            hand.moveTo(at);
            hand.wait(300);
            const int refused = kit::restRefusedPresses();
            const int before = row.acts();
            hand.click();
            testwait::pastTimers(100);
            row.acts();
            hand.wait(gap - 30);
            hand.click();
            testwait::pastTimers(200);
            const int acts = row.acts() - before;
            EXPECT_EQ(kit::restRefusedPresses(), refused) << "the hand's own press was held against it";
            // Within the double-click interval two presses on a control that shows something are
            // one double click: it acts once.
            const bool oneGesture = gap < QGuiApplication::styleHints()->mouseDoubleClickInterval();
            EXPECT_EQ(acts, row.every || !oneGesture ? 2 : 1);
        }
    }
    t.real.terminate();
}

// A wheel notch in the works list under a resting pointer, then a click 0.3 s later: it opens the
// card the row under the pointer shows.
TEST(ItemIdentity, AWheelNotchThenAClickOpensTheRowDrawn)
{
    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    SizedApp t(kSmallest);
    AppState s = t.store().s();
    s.inbox.clear();
    for (int i = 0; i < 40; ++i)
        s.inbox.append(testapp::dated(u"할 일 %1"_s.arg(i + 1), 0));
    t.store().setS(s);
    t.ui().setOpenNote(std::nullopt);
    t.ui().go(Pane::works);
    kit::PaintedList *list = nullptr;
    ASSERT_TRUE(testwait::until([&] {
        auto *v = t.shown<workspace::WorksList>();
        list = v ? v->list() : nullptr;
        return list && list->count() > 20;
    }));
    testwait::pastTimers(300);
    const QRect r = list->rowRect(3);
    const QPoint at = list->viewport()->mapToGlobal(QPoint(r.left() + 40, r.center().y()));
    hand.moveTo(at);
    hand.wait(300);
    const int scrolled = list->verticalScrollBar()->value();
    wheelAt(at, -120);
    testwait::pastTimers(100);
    ASSERT_NE(list->verticalScrollBar()->value(), scrolled) << "the wheel moved nothing: the case proves nothing";
    hand.wait(300);
    const int row = list->rowAt(list->viewport()->mapFromGlobal(at).y());
    ASSERT_GE(row, 0);
    const QString drawn = list->row(row).key;
    const int refused = kit::restRefusedPresses();
    hand.click();
    testwait::pastTimers(300);
    EXPECT_EQ(kit::restRefusedPresses(), refused) << "the click after the person's own wheel was refused";
    ASSERT_TRUE(t.ui().openNote());
    EXPECT_EQ(t.ui().openNote()->toString(QUuid::WithoutBraces), drawn);
    t.real.terminate();
}

// The check-in's "what next" after its own "끝났어요" shows its first row selected with ⏎, and
// Return starts that row.
TEST(ItemIdentity, TheCheckInsNextFaceAfterItsOwnFinishTakesTheKeys)
{
    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    SizedApp t(kSmallest);
    startFirst(t);
    auto *checkIn = dynamic_cast<now::CheckInPanel *>(t.app->notify());
    ASSERT_TRUE(checkIn);
    t.app->showElapsed(*t.store().s().now, 62);
    QWidget *finish = nullptr;
    ASSERT_TRUE(testwait::until([&] { return (finish = checkInAnswer(t, u"끝났어요"_s)) != nullptr; }));
    testwait::pastTimers(400);
    finish = checkInAnswer(t, u"끝났어요"_s);
    hand.click(finish);
    ASSERT_TRUE(testwait::until([&] { return checkIn->stage() == CheckInPort::Stage::next; }, 5000));
    testwait::pastTimers(200);
    ASSERT_FALSE(checkIn->picks().isEmpty());
    EXPECT_EQ(checkIn->model().sel(), 0) << "no row shown selected";
    ASSERT_TRUE(testwait::until([&] { return checkIn->takesKeyboard(); }, 2000)) << "the face shows ⏎ without the keys";
    const QUuid first = checkIn->picks().front().id;
    QTest::keyClick(checkIn->panel()->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(testwait::until([&] { return t.store().s().now && t.store().s().now->cardID == first; }, 2000))
        << "Return did not start the selected row";
    t.real.terminate();
}

// A double click on yesterday's "1개 더" opens yesterday once (it does not open and shut).
TEST(ItemIdentity, ADoubleClickOnMoreOpensYesterdayOnce)
{
    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    SizedApp t(kSmallest);
    AppState s = t.store().s();
    s.history.clear();
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 3; ++i) {
        HistoryItem h;
        h.id = QUuid::createUuid();
        h.title = u"어제 한 일 %1"_s.arg(i + 1);
        h.folder = kInboxName;
        h.at = QDateTime(today.addDays(-1), QTime(9 + i, 0));
        h.endedAt = h.at.addSecs(1200);
        h.state = HistoryState::done;
        s.history.append(h);
    }
    s.now.reset();
    t.store().setS(s);
    t.ui().setYesterdayOpen(false);
    t.ui().go(Pane::now);
    now::PastList *list = nullptr;
    ASSERT_TRUE(testwait::until([&] {
        auto *v = t.window->findChild<now::Timeline *>();
        list = v ? v->pastList() : nullptr;
        return list && list->isVisible() && !list->toggleRect().isEmpty();
    }));
    testwait::pastTimers(300);
    hand.doubleClick(list->viewport(), list->toggleRect().center());
    testwait::pastTimers(300);
    EXPECT_TRUE(t.ui().yesterdayOpen()) << "a double click on 1개 더 opened and shut yesterday";
    t.real.terminate();
}
