// What lies under a resting pointer stays there whatever changes the list, in the composed window
// at its smallest size: the pointer rests on a row of each list, something else changes the list
// (an assistant's add through the control commands, a sync or a teammate adding or removing an
// item above, the last item removed at the list's end), and a click 0.3 s later, the pointer not
// moved, acts on the item that was under it before the change, or on nothing. Where the list can
// keep that item under the pointer it does. And a toast that sits over the rows takes the click
// the hand aims at it, while one that came up under a resting pointer lets it through.
// Pointer events go in as the window system delivers them.
#include "app/UIState.h"
#include "automation/ControlCommands.h"
#include "store/Store.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PointerRest.h"
#include "ui/panels/ArchiveView.h"
#include "ui/panels/SidePanel.h"
#include "ui/parts/Toast.h"
#include "ui/team/TeamHomeView.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorksPopovers.h"
#include "ui/workspace/WorksView.h"
#include "ui/workspace/WorkspaceView.h"

#include <QApplication>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

const QSize kSmallest(760, 560);

struct SizedApp {
    explicit SizedApp(QSize size)
    {
        EXPECT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        window = app->window();
        window->move(0, 0);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(testwait::until([&] { return window->size() == size; }));
    }

    Store &store() const { return app->store(); }
    UIState &ui() const { return app->ui(); }
    template <class T> T *shown() const
    {
        auto *w = window->findChild<T *>();
        return w && w->isVisible() ? w : nullptr;
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QWidget *window = nullptr;
};

Card dated(const QString &text, int daysAgo)
{
    Card c = Card::create(text);
    c.createdAt = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    return c;
}

QString keyOf(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// The card ids of a painted list's rows in order (keys are ids, or ids after a prefix).
QList<QUuid> listIds(kit::PaintedList *list, const QString &prefix = {})
{
    QList<QUuid> ids;
    if (!list)
        return ids;
    for (int i = 0; i < list->count(); ++i) {
        QString key = list->row(i).key;
        if (!prefix.isEmpty()) {
            if (!key.startsWith(prefix))
                continue;
            key = key.mid(prefix.size());
        }
        if (const QUuid id = QUuid::fromString(key); !id.isNull())
            ids.append(id);
    }
    return ids;
}

QPoint inViewport(kit::PaintedList *list, const QRect &r)
{
    if (!list || r.isNull() || !list->viewport()->rect().contains(r.center()))
        return QPoint(-1, -1);
    return list->viewport()->mapToGlobal(r.center());
}

// A painted list's row, near its left end (clear of the "+" and of a panel on the right).
QPoint rowSpot(kit::PaintedList *list, const QString &key)
{
    if (!list)
        return QPoint(-1, -1);
    const QRect r = list->rowRect(list->indexOf(key));
    if (r.isNull() || !list->viewport()->rect().contains(r.center()))
        return QPoint(-1, -1);
    return list->viewport()->mapToGlobal(QPoint(r.left() + 40, r.center().y()));
}

enum class Change {
    addAbove,    // an assistant's add (where the control commands reach the list), else a sync's
    removeAbove, // a sync's or a teammate's remove of an item shown above the aimed one
    lastRemoved, // the list scrolled to its end loses its last item
};

const char *nameOf(Change c)
{
    switch (c) {
    case Change::addAbove: return "an add above";
    case Change::removeAbove: return "a remove above";
    case Change::lastRemoved: return "the last row removed";
    }
    return "";
}

enum class Start { top, middle };

struct Screen {
    const char *what;
    Start start;
    // Fills the store and opens the screen (again: each case starts afresh).
    std::function<void(SizedApp &)> open;
    std::function<QAbstractScrollArea *(SizedApp &)> area;
    // The items the screen lists, from the top.
    std::function<QList<QUuid>(SizedApp &)> items;
    // Where the control acting on an item is, globally (x < 0: not shown).
    std::function<QPoint(SizedApp &, const QUuid &)> spot;
    // The items acted on so far.
    std::function<QSet<QUuid>(SizedApp &)> acted;
    // Makes the change; `above` is an item shown above the aimed one, `last` the list's last.
    // Returns the items it took away.
    std::function<QSet<QUuid>(SizedApp &, Change, const QUuid &above, const QUuid &last)> change;
};

// A change to a list of cards kept in the store: an add at the top (`add`, or a card put first),
// a remove by id.
QSet<QUuid> changeCards(SizedApp &t, Change c, const QUuid &above, const QUuid &last,
                        const std::function<QList<Card> &(AppState &)> &box,
                        const std::function<void(SizedApp &)> &add = {})
{
    if (c == Change::addAbove) {
        if (add) {
            add(t);
        } else {
            AppState s = t.store().s();
            box(s).prepend(dated(u"새로 온 일"_s, 30));
            t.store().setS(s);
        }
        return {};
    }
    const QUuid gone = c == Change::removeAbove ? above : last;
    AppState s = t.store().s();
    box(s).removeIf([&](const Card &card) { return card.id == gone; });
    t.store().setS(s);
    return {gone};
}

void assistantAdds(SizedApp &t, const QString &team = {})
{
    QJsonObject request{{u"cmd"_s, u"add"_s}, {u"text"_s, u"어시스턴트가 담은 일"_s}};
    if (!team.isEmpty())
        request.insert(u"team"_s, team);
    const QJsonObject reply = ControlCommands(t.store()).handle(request);
    EXPECT_TRUE(reply.value(u"ok"_s).toBool(true)) << "the assistant's add failed";
}

kit::PaintedList *worksList(SizedApp &t)
{
    auto *v = t.shown<workspace::WorksList>();
    return v ? v->list() : nullptr;
}

std::vector<Screen> screens()
{
    auto fillInbox = [](SizedApp &t) {
        AppState s = t.store().s();
        s.inbox.clear();
        for (int i = 0; i < 30; ++i)
            s.inbox.append(dated(u"할 일 %1"_s.arg(i + 1), 0));
        t.store().setS(s);
    };
    auto inbox = [](AppState &s) -> QList<Card> & { return s.inbox; };
    Screen works{
        "works list",
        Start::top,
        [fillInbox](SizedApp &t) {
            fillInbox(t);
            t.ui().setOpenNote(std::nullopt);
            t.ui().setPanel(std::nullopt);
            t.ui().go(Pane::works);
        },
        [](SizedApp &t) -> QAbstractScrollArea * { return worksList(t); },
        [](SizedApp &t) { return listIds(worksList(t)); },
        [](SizedApp &t, const QUuid &id) { return rowSpot(worksList(t), keyOf(id)); },
        [](SizedApp &t) {
            QSet<QUuid> open;
            if (const std::optional<QUuid> id = t.ui().openNote())
                open.insert(*id);
            return open;
        },
        [inbox](SizedApp &t, Change c, const QUuid &above, const QUuid &last) {
            return changeCards(t, c, above, last, inbox, [](SizedApp &app) { assistantAdds(app); });
        }};
    Screen worksMid = works;
    worksMid.what = "works list mid-scroll";
    worksMid.start = Start::middle;

    const QString folder = u"모을 곳"_s;
    auto importer = [](SizedApp &t) -> workspace::ImportPopover * { return t.shown<workspace::ImportPopover>(); };
    Screen import{
        "기존 일 가져오기",
        Start::top,
        [fillInbox, folder](SizedApp &t) {
            fillInbox(t);
            AppState s = t.store().s();
            if (!s.folderOrder.contains(folder))
                s.folderOrder.append(folder);
            s.folders.insert(folder, {});
            t.store().setS(s);
            t.ui().setPickFor(std::nullopt);
            testwait::pastTimers(100); // the last case's popover goes, with its picks
            t.ui().go(Pane::works);
            t.ui().setWorksSeg(folder);
            t.ui().setPickFor(folder);
        },
        [importer](SizedApp &t) -> QAbstractScrollArea * {
            auto *p = importer(t);
            return p ? p->list() : nullptr;
        },
        [importer](SizedApp &t) {
            auto *p = importer(t);
            return listIds(p ? p->list() : nullptr);
        },
        [importer](SizedApp &t, const QUuid &id) {
            auto *p = importer(t);
            return rowSpot(p ? p->list() : nullptr, keyOf(id));
        },
        [importer](SizedApp &t) {
            QSet<QUuid> picked;
            if (auto *p = importer(t))
                for (const QUuid &id : p->picks())
                    picked.insert(id);
            return picked;
        },
        [inbox](SizedApp &t, Change c, const QUuid &above, const QUuid &last) {
            return changeCards(t, c, above, last, inbox, [](SizedApp &app) { assistantAdds(app); });
        }};

    const QString teamName = u"디자인팀"_s;
    auto teamList = [](SizedApp &t) -> kit::PaintedList * {
        auto *v = t.shown<teamui::TeamHomeView>();
        return v ? v->list() : nullptr;
    };
    Screen team{
        "team home",
        Start::middle,
        [teamName](SizedApp &t) {
            Team team = Team::create(teamName);
            TeamFolder folder{u"개발"_s, {}};
            for (int i = 0; i < 30; ++i)
                folder.cards.append(TeamCard::create(u"시안 %1"_s.arg(i + 1)));
            team.folders = {folder};
            AppState s = t.store().s();
            s.teams = {team};
            s.activeTeamID = team.id;
            s.teamEnabled = true;
            t.store().setS(s);
            t.ui().setTeamDoc(std::nullopt);
            t.ui().go(Pane::teamhome);
        },
        [teamList](SizedApp &t) -> QAbstractScrollArea * { return teamList(t); },
        [teamList](SizedApp &t) { return listIds(teamList(t)); },
        [teamList](SizedApp &t, const QUuid &id) { return rowSpot(teamList(t), keyOf(id)); },
        [](SizedApp &t) {
            QSet<QUuid> open;
            if (const std::optional<TeamDocRef> ref = t.ui().teamDoc())
                open.insert(ref->card);
            return open;
        },
        // What a teammate does reaches the store as a sync does: the team's folder changes.
        [](SizedApp &t, Change c, const QUuid &above, const QUuid &last) -> QSet<QUuid> {
            AppState s = t.store().s();
            QList<TeamCard> &cards = s.teams.front().folders.front().cards;
            QSet<QUuid> gone;
            if (c == Change::addAbove) {
                TeamCard added = TeamCard::create(u"동료가 올린 시안"_s);
                const qsizetype at = cards.indexOf(*std::find_if(cards.begin(), cards.end(),
                                                                  [&](const TeamCard &x) { return x.id == above; }));
                added.createdAt = cards.at(at).createdAt;
                cards.insert(at, added);
            } else {
                const QUuid id = c == Change::removeAbove ? above : last;
                cards.removeIf([&](const TeamCard &x) { return x.id == id; });
                gone.insert(id);
            }
            t.store().setS(s);
            return gone;
        }};

    auto trash = std::make_shared<QSet<QUuid>>();
    auto archiveList = [](SizedApp &t) -> kit::PaintedList * {
        auto *v = t.shown<panels::ArchiveView>();
        return v ? v->list() : nullptr;
    };
    Screen trashScreen{
        "trash",
        Start::middle,
        [trash](SizedApp &t) {
            AppState s = t.store().s();
            s.trash.clear();
            for (int i = 0; i < 30; ++i)
                s.trash.append(dated(u"버린 일 %1"_s.arg(i + 1), 1));
            trash->clear();
            for (const Card &c : s.trash)
                trash->insert(c.id);
            t.store().setS(s);
            t.ui().go(Pane::archive);
            t.ui().setArchiveTab(u"trash"_s);
        },
        [archiveList](SizedApp &t) -> QAbstractScrollArea * { return archiveList(t); },
        [archiveList](SizedApp &t) {
            if (auto *v = t.shown<panels::ArchiveView>())
                v->refreshNow();
            return listIds(archiveList(t), u"t:"_s);
        },
        [](SizedApp &t, const QUuid &id) {
            auto *v = t.shown<panels::ArchiveView>();
            return v ? inViewport(v->list(), v->discardRect(id)) : QPoint(-1, -1);
        },
        [trash](SizedApp &t) {
            QSet<QUuid> left;
            for (const Card &c : t.store().s().trash)
                left.insert(c.id);
            return *trash - left;
        },
        [trash](SizedApp &t, Change c, const QUuid &above, const QUuid &last) {
            return changeCards(t, c, above, last, [](AppState &s) -> QList<Card> & { return s.trash; });
        }};

    auto stale = std::make_shared<QSet<QUuid>>();
    const QString old = u"지난 일"_s;
    auto reviewIds = [](SizedApp &t) {
        QList<QUuid> ids;
        if (auto *v = t.shown<panels::SidePanelView>()) {
            v->refreshNow();
            for (const Store::StaleCard &c : v->rows())
                ids.append(c.card.id);
        }
        return ids;
    };
    Screen review{
        "review",
        Start::top,
        [stale, old](SizedApp &t) {
            AppState s = t.store().s();
            QList<Card> cards;
            for (int i = 0; i < 20; ++i)
                cards.append(dated(u"묵은 일 %1"_s.arg(i + 1), 9 + i));
            stale->clear();
            for (const Card &c : cards)
                stale->insert(c.id);
            if (!s.folderOrder.contains(old))
                s.folderOrder.append(old);
            s.folders.insert(old, cards);
            t.store().setS(s);
            t.ui().go(Pane::works);
            t.ui().setPanel(SidePanel::review());
        },
        [](SizedApp &t) -> QAbstractScrollArea * {
            auto *v = t.shown<panels::SidePanelView>();
            return v ? v->list() : nullptr;
        },
        reviewIds,
        [](SizedApp &t, const QUuid &id) {
            auto *v = t.shown<panels::SidePanelView>();
            return v ? inViewport(v->list(), v->keepRect(id)) : QPoint(-1, -1);
        },
        [stale, reviewIds](SizedApp &t) {
            QSet<QUuid> now;
            for (const QUuid &id : reviewIds(t))
                now.insert(id);
            return *stale - now;
        },
        [stale, old](SizedApp &t, Change c, const QUuid &above, const QUuid &last) -> QSet<QUuid> {
            if (c == Change::addAbove) {
                // The review lists the folder's cards in their order: one put first goes above.
                AppState s = t.store().s();
                s.folders[old].prepend(dated(u"더 묵은 일"_s, 60));
                stale->insert(s.folders[old].front().id);
                t.store().setS(s);
                return {};
            }
            return changeCards(t, c, above, last, [old](AppState &s) -> QList<Card> & { return s.folders[old]; });
        }};

    auto sidebarArea = [](SizedApp &t) -> QAbstractScrollArea * {
        auto *w = t.window->findChild<workspace::WorkspaceView *>();
        return w && w->sidebar() ? w->sidebar()->rows() : nullptr;
    };
    Screen sidebar{
        "sidebar",
        Start::top,
        [](SizedApp &t) {
            AppState s = t.store().s();
            s.teams.clear();
            for (int i = 0; i < 12; ++i)
                s.teams.append(Team::create(u"팀 %1"_s.arg(i + 1)));
            s.activeTeamID = s.teams.front().id;
            s.teamEnabled = true;
            t.store().setS(s);
            t.ui().setCollapsedTeams({});
            t.ui().go(Pane::works);
        },
        sidebarArea,
        [](SizedApp &t) {
            QList<QUuid> ids;
            for (const Team &team : t.store().s().teams)
                ids.append(team.id);
            return ids;
        },
        [](SizedApp &t, const QUuid &id) {
            auto *w = t.window->findChild<workspace::WorkspaceView *>();
            if (!w || !w->sidebar())
                return QPoint(-1, -1);
            for (workspace::TeamSection *s : w->sidebar()->sections()) {
                if (s->model().id != id)
                    continue;
                QWidget *fold = s->foldButton();
                const QRect shown = w->sidebar()->rows()->viewport()->rect();
                const QPoint c = fold->mapTo(w->sidebar()->rows()->viewport(), fold->rect().center());
                return shown.contains(c) ? fold->mapToGlobal(fold->rect().center()) : QPoint(-1, -1);
            }
            return QPoint(-1, -1);
        },
        [](SizedApp &t) { return t.ui().collapsedTeams(); },
        // A team joined or left on another device, or a teammate's removal of one, reaches the
        // store as a sync does.
        [](SizedApp &t, Change c, const QUuid &above, const QUuid &last) -> QSet<QUuid> {
            AppState s = t.store().s();
            if (c == Change::addAbove) {
                const qsizetype at = std::find_if(s.teams.begin(), s.teams.end(), [&](const Team &x) { return x.id == above; })
                                     - s.teams.begin();
                s.teams.insert(at, Team::create(u"새 팀"_s));
                t.store().setS(s);
                return {};
            }
            const QUuid id = c == Change::removeAbove ? above : last;
            s.teams.removeIf([&](const Team &x) { return x.id == id; });
            t.store().setS(s);
            return {id};
        }};

    return {works, worksMid, import, team, trashScreen, review, sidebar};
}

// The index of the first item whose control is shown, from `from` on.
qsizetype firstShown(SizedApp &t, const Screen &screen, const QList<QUuid> &items, qsizetype from = 0)
{
    for (qsizetype i = from; i < items.size(); ++i)
        if (screen.spot(t, items.at(i)).x() >= 0)
            return i;
    return -1;
}

} // namespace

TEST(RestingPointer, AClickAfterAChangeUnderTheRestingPointerActsOnTheItemAimedAtOrOnNothing)
{
    std::vector<std::string> failed;
    testpointer::Hand hand; // one clock for every case: no two clicks make a double click
    for (const Screen &screen : screens()) {
        SizedApp t(kSmallest);
        for (const Change change : {Change::addAbove, Change::removeAbove, Change::lastRemoved}) {
            const std::string what = std::string(screen.what) + " × " + nameOf(change);
            SCOPED_TRACE(what);
            screen.open(t);
            QAbstractScrollArea *area = nullptr;
            ASSERT_TRUE(testwait::until([&] { return (area = screen.area(t)) && screen.items(t).size() >= 8; }))
                << "the screen did not open";
            testwait::pastTimers(300);
            area = screen.area(t); // (a panel opened again may have made its list anew)
            ASSERT_TRUE(area);
            QScrollBar *bar = area->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0) << "the list does not scroll: the case proves nothing";
            if (change == Change::lastRemoved)
                bar->setValue(bar->maximum());
            else
                bar->setValue(screen.start == Start::top ? 0 : bar->maximum() / 2);
            testwait::pastTimers(100);

            // The aimed item: the third shown (something shown above it), or at the end the one
            // two above the last.
            const QList<QUuid> items = screen.items(t);
            const qsizetype first = firstShown(t, screen, items);
            ASSERT_GE(first, 0);
            const qsizetype aimedAt = change == Change::lastRemoved ? items.size() - 3 : first + 2;
            const QUuid aimed = items.at(aimedAt), above = items.at(first), last = items.back();
            const QPoint at = screen.spot(t, aimed);
            ASSERT_GE(at.x(), 0) << "the aimed item's control is not shown";
            ASSERT_GE(screen.spot(t, above).x(), 0);
            ASSERT_TRUE(screen.acted(t).isEmpty());

            hand.moveTo(at);
            const int refusedBefore = kit::restRefusedPresses();
            const QSet<QUuid> removed = screen.change(t, change, above, last);
            testwait::pastTimers(300); // the change is shown, and 0.3 s went by
            hand.wait(300);
            if (change == Change::addAbove) {
                const QList<QUuid> now = screen.items(t);
                qsizetype added = -1;
                for (qsizetype i = 0; i < now.size() && added < 0; ++i)
                    if (!items.contains(now.at(i)))
                        added = i;
                ASSERT_GE(added, 0) << "nothing was added";
                ASSERT_LT(added, now.indexOf(aimed)) << "the add did not land above the aimed item: the case proves nothing";
            }
            const bool stayed = screen.spot(t, aimed) == at;
            hand.click();
            testwait::pastTimers(300);
            const QSet<QUuid> acted = screen.acted(t) - removed;
            const bool heldBack = kit::restRefusedPresses() > refusedBefore;
            const bool ok = acted.isEmpty() || acted == QSet<QUuid>{aimed};
            EXPECT_TRUE(ok) << "an item nobody aimed at was acted on";
            EXPECT_TRUE(stayed || acted.isEmpty()) << "the aimed item left the pointer and the click still acted";
            if (!ok)
                failed.push_back(what);
            std::cout << "[ row ] " << what << ": " << (acted.contains(aimed) ? "the aimed item" : acted.isEmpty() ? "nothing" : "ANOTHER item")
                      << (stayed ? ", kept under the pointer" : ", moved away") << (heldBack ? ", press held back" : "")
                      << std::endl;
        }
        t.real.terminate();
    }
    for (const std::string &f : failed)
        std::cout << "[ failed ] " << f << std::endl;
}

// A toast over the rows: aimed at by the hand, a click on it acts on nothing beneath; come up
// under a resting pointer, it lets the click through to the row that was there.
TEST(RestingPointer, AToastTakesTheClickAimedAtItAndNoneMeantForTheRowBeneath)
{
    SizedApp t(kSmallest);
    AppState s = t.store().s();
    s.inbox.clear();
    for (int i = 0; i < 30; ++i)
        s.inbox.append(Card::create(u"할 일 %1"_s.arg(i + 1)));
    t.store().setS(s);
    t.ui().go(Pane::works);
    ASSERT_TRUE(testwait::until([&] { return worksList(t) && worksList(t)->count() > 20; }));
    testwait::pastTimers(300);
    parts::ToastView *toast = t.window->findChild<parts::ToastView *>();
    ASSERT_TRUE(toast);

    for (const bool aimedAtToast : {true, false}) {
        SCOPED_TRACE(aimedAtToast ? "the hand moved onto the toast" : "the toast came under the resting pointer");
        t.ui().setOpenNote(std::nullopt);
        t.store().showToast(QString(), 0);
        testwait::pastTimers(400);
        t.store().showToast(u"버렸습니다."_s, 10);
        ASSERT_TRUE(testwait::until([&] { return toast->isVisible() && toast->showing(); }));
        testwait::pastTimers(400); // its entrance
        const QPoint at = toast->mapToGlobal(toast->rect().center());
        kit::PaintedList *list = worksList(t);
        const int row = list->rowAt(list->viewport()->mapFromGlobal(at).y());
        ASSERT_GE(row, 0) << "no row beneath the toast: the case proves nothing";
        const QUuid beneath = QUuid::fromString(list->row(row).key);
        ASSERT_FALSE(beneath.isNull()) << "no card row beneath the toast: the case proves nothing";

        testpointer::Hand hand;
        if (aimedAtToast) {
            hand.moveTo(at);
        } else {
            // The pointer rests there first; the toast comes up under it.
            t.store().showToast(QString(), 0);
            testwait::pastTimers(400);
            hand.moveTo(at);
            t.store().showToast(u"버렸습니다."_s, 10);
            ASSERT_TRUE(testwait::until([&] { return toast->showing(); }));
            testwait::pastTimers(400);
        }
        hand.wait(300);
        hand.click();
        testwait::pastTimers(300);
        if (aimedAtToast)
            EXPECT_FALSE(t.ui().openNote().has_value()) << "a click on the toast opened the card beneath";
        else
            EXPECT_TRUE(!t.ui().openNote().has_value() || t.ui().openNote() == beneath)
                << "a click under a toast that came under the resting pointer opened another card";
    }
    t.real.terminate();
}
