/*
 * Describes ten parts of the app as Screen records, each a set of closures over the running app,
 * so that one test can treat them alike. A record can prepare its screen, name the ids it offers,
 * tell where an id and its pressing point are on the display, report which ids have been acted on,
 * and carry out a change from outside. Setup comes first, since the other closures read the store
 * and UI state it leaves. Changes go through the assistant's commands or replace the store's state
 * as a sync would, and return the ids they take away. Widgets are looked up anew on each call,
 * because a change may rebuild them.
 */
#include "RestingScreens.h"

#include "app/UIState.h"
#include "automation/ControlCommands.h"
#include "store/Store.h"
#include "support/TeamSeed.h"
#include "support/Wait.h"
#include "ui/kit/PaintedList.h"
#include "ui/now/NowView.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/now/PickPopover.h"
#include "ui/panels/ArchiveView.h"
#include "ui/panels/SidePanel.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/SegChip.h"
#include "ui/team/TeamHomeView.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorksChips.h"
#include "ui/workspace/WorksPopovers.h"
#include "ui/workspace/WorksView.h"
#include "ui/workspace/WorkspaceView.h"

#include <QJsonObject>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace restingtest {

const char *nameOf(Change c)
{
    switch (c) {
    case Change::add: return "an outside add";
    case Change::remove: return "an outside remove";
    case Change::lastRemoved: return "the last row removed";
    case Change::start: return "an assistant's start";
    case Change::finish: return "an assistant's finish";
    case Change::keyEnd: return "the person's End";
    case Change::keyPageDown: return "the person's PageDown";
    case Change::typed: return "the person's search typed";
    case Change::press: return "the person's own press";
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets the
    // compiler warn when a new one has no name here.
    return "";
}

namespace {

using testapp::dated;
using testapp::keyOf;

// The card ids of a painted list's rows in order (keys are ids, or ids after a prefix).
QStringList listIds(kit::PaintedList *list, const QString &prefix = {})
{
    QStringList ids;
    if (!list)
        return ids;
    for (int i = 0; i < list->count(); ++i) {
        QString key = list->row(i).key;
        // With the prefix "t:", a key "t:" plus an id gives that id, while a key without the
        // prefix is dropped. With no prefix the whole key is read as the id.
        if (!prefix.isEmpty()) {
            if (!key.startsWith(prefix))
                continue;
            key = key.mid(prefix.size());
        }
        // A key that is not an id parses to a null QUuid and is skipped, so the result can be
        // shorter than the list. Going through keyOf gives the ids the same spelling as those
        // taken from the store, which the comparisons rely on.
        if (const QUuid id = QUuid::fromString(key); !id.isNull())
            ids.append(keyOf(id));
    }
    return ids;
}

// A rectangle of a painted list's viewport, globally, where the viewport shows it (else null).
QRect shownIn(kit::PaintedList *list, const QRect &r)
{
    if (!list || r.isNull())
        return {};
    // Only the visible part counts: a row 40 high starting at y 380 in a viewport 400 high comes
    // back 20 high, and one scrolled wholly out comes back null.
    const QRect shown = r & list->viewport()->rect();
    return shown.isEmpty() ? QRect() : QRect(list->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

// The row is found by key at each call, so the answer follows a row that a change has moved to
// another index.
QRect rowOf(kit::PaintedList *list, const QString &key)
{
    return list ? shownIn(list, list->rowRect(list->indexOf(key))) : QRect();
}

// A row near its left end (clear of the "+" and of a panel on the right).
QPoint rowSpot(const QRect &r)
{
    // The height is the middle of the visible part, so a half-scrolled row still gets a point
    // inside the viewport. The point (-1, -1) means there is nowhere to press.
    return r.isNull() ? QPoint(-1, -1) : QPoint(r.left() + 40, r.center().y());
}

QPoint middle(const QRect &r)
{
    return r.isNull() ? QPoint(-1, -1) : r.center();
}

// A hidden or missing widget gives a null rectangle. The result is not clipped to a scrolling
// parent, so a caller whose widget can scroll out of view has to clip it, as the sidebar does.
QRect globalRect(const QWidget *w)
{
    return w && w->isVisible() ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
}

// Edits a copy of the state and hands it back whole. `box` must return a reference into the state
// it is given, or the removal would touch a temporary list and the store would keep the card. The
// id is returned without checking that a card matched.
QSet<QString> removeCards(SizedApp &t, const QString &gone, const std::function<QList<Card> &(AppState &)> &box)
{
    AppState s = t.store().s();
    box(s).removeIf([&](const Card &card) { return keyOf(card.id) == gone; });
    t.store().setS(s);
    return {gone};
}

QJsonObject assistant(SizedApp &t, QJsonObject request)
{
    // A reply without a boolean "ok" counts as success, since toBool falls back to true; only an
    // explicit false fails. EXPECT is used because gtest's ASSERT macros cannot stand in a
    // function that returns a value.
    const QJsonObject reply = ControlCommands(t.store()).handle(request);
    EXPECT_TRUE(reply.value(u"ok"_s).toBool(true)) << "the assistant's " << request.value(u"cmd"_s).toString().toStdString()
                                                     << " failed";
    return reply;
}

void assistantAdds(SizedApp &t)
{
    assistant(t, {{u"cmd"_s, u"add"_s}, {u"text"_s, u"어시스턴트가 담은 일"_s}});
}

// A change to a list of cards kept in the store: an assistant's add, start or remove.
QSet<QString> changeCards(SizedApp &t, Change c, const QString &above, const QString &last,
                          const std::function<QList<Card> &(AppState &)> &box, bool assistantReaches)
{
    // The result holds the ids the change takes out of the list: none for an add, `above` for a
    // start or a remove, `last` for the last row. The person's own keys, typing and presses reach
    // the default case and leave the store alone.
    switch (c) {
    case Change::add:
        if (assistantReaches) {
            assistantAdds(t);
        } else {
            // For a list the assistant's add does not fill, such as the trash, the card is put at
            // the front of the list directly.
            AppState s = t.store().s();
            box(s).prepend(dated(u"새로 온 일"_s, 30));
            t.store().setS(s);
        }
        return {};
    case Change::start:
        assistant(t, {{u"cmd"_s, u"start"_s}, {u"id"_s, above}});
        return {above};
    case Change::remove: return removeCards(t, above, box);
    case Change::lastRemoved: return removeCards(t, last, box);
    default: return {};
    }
}

// Null while no works list is shown; listIds, rowOf and rowSpot turn that into an empty list, a
// null rectangle and (-1, -1).
kit::PaintedList *worksList(SizedApp &t)
{
    auto *v = t.shown<workspace::WorksList>();
    return v ? v->list() : nullptr;
}

void fillInbox(SizedApp &t, int n = 30)
{
    // Replaces the inbox and clears the item under way, so a card started in an earlier case does
    // not stay running. Folders, history and trash are left as they are, and a setup that depends
    // on them sets them itself.
    AppState s = t.store().s();
    s.inbox.clear();
    s.now.reset();
    for (int i = 0; i < n; ++i)
        s.inbox.append(dated(u"할 일 %1"_s.arg(i + 1), 0));
    t.store().setS(s);
}

// The selector that points changeCards at the inbox of whichever state copy it is editing.
QList<Card> &inbox(AppState &s)
{
    return s.inbox;
}

// Pressing a row shows up here as the open note, so at most one id can be reported as acted on.
Screen works()
{
    return Screen{
        "works list",
        Start::top,
        {Change::add, Change::remove, Change::lastRemoved, Change::start, Change::keyEnd, Change::keyPageDown,
         Change::press},
        [](SizedApp &t) {
            fillInbox(t);
            // The note, side panel and folder choice live in the UI state, not the store, so
            // refilling the inbox would not reset them between cases.
            t.ui().setOpenNote(std::nullopt);
            t.ui().setPanel(std::nullopt);
            t.ui().setWorksSeg(std::nullopt);
            t.ui().go(Pane::works);
        },
        [](SizedApp &t) -> QAbstractScrollArea * { return worksList(t); },
        [](SizedApp &t) { return listIds(worksList(t)); },
        [](SizedApp &t, const QString &id) { return rowOf(worksList(t), id); },
        [](SizedApp &t, const QString &id) { return rowSpot(rowOf(worksList(t), id)); },
        [](SizedApp &t) {
            QSet<QString> open;
            if (const std::optional<QUuid> id = t.ui().openNote())
                open.insert(keyOf(*id));
            return open;
        },
        [](SizedApp &t, Change c, const QString &, const QString &above, const QString &last) {
            return changeCards(t, c, above, last, inbox, true);
        }};
}

// The popover lists the inbox cards that can be brought into a folder. A press picks a row without
// closing the list, so several ids can be reported at once, unlike the works list with its one
// open note.
Screen import()
{
    const QString folder = u"모을 곳"_s;
    // The closures capture this helper and the folder name by value, because the Screen outlives
    // this function.
    auto importer = [](SizedApp &t) -> workspace::ImportPopover * { return t.shown<workspace::ImportPopover>(); };
    auto list = [importer](SizedApp &t) -> kit::PaintedList * {
        auto *p = importer(t);
        return p ? p->list() : nullptr;
    };
    return Screen{
        "기존 일 가져오기",
        Start::top,
        {Change::add, Change::remove, Change::start, Change::keyPageDown, Change::press},
        [folder](SizedApp &t) {
            fillInbox(t);
            AppState s = t.store().s();
            // Setup runs again for other cases against the same store, so the name is added only
            // once.
            if (!s.folderOrder.contains(folder))
                s.folderOrder.append(folder);
            // Inserting an empty list also drops any cards an earlier case left in the folder.
            s.folders.insert(folder, {});
            t.store().setS(s);
            // Closing comes before the wait and the reopening below. Setting the same folder again
            // without closing could leave the old popover standing with its old picks.
            t.ui().setPickFor(std::nullopt);
            testwait::pastTimers(100); // the last case's popover goes, with its picks
            t.ui().go(Pane::works);
            t.ui().setWorksSeg(folder);
            // Set last, once the folder exists and the works pane is showing it.
            t.ui().setPickFor(folder);
        },
        [list](SizedApp &t) -> QAbstractScrollArea * { return list(t); },
        [list](SizedApp &t) { return listIds(list(t)); },
        [list](SizedApp &t, const QString &id) { return rowOf(list(t), id); },
        [list](SizedApp &t, const QString &id) { return rowSpot(rowOf(list(t), id)); },
        [importer](SizedApp &t) {
            QSet<QString> picked;
            if (auto *p = importer(t))
                for (const QUuid &id : p->picks())
                    picked.insert(keyOf(id));
            return picked;
        },
        [](SizedApp &t, Change c, const QString &, const QString &above, const QString &last) {
            return changeCards(t, c, above, last, inbox, true);
        }};
}

Screen picker()
{
    // The view may hold a picker that is not on screen, so both its existence and its visibility
    // are checked before it is used.
    auto pick = [](SizedApp &t) -> now::PickPopover * {
        auto *v = t.window->findChild<now::NowView *>();
        return v && v->picker() && v->picker()->isVisible() ? v->picker() : nullptr;
    };
    auto list = [pick](SizedApp &t) -> kit::PaintedList * {
        auto *p = pick(t);
        return p ? p->list() : nullptr;
    };
    return Screen{
        "the picker",
        Start::top,
        {Change::add, Change::remove, Change::typed},
        [](SizedApp &t) {
            fillInbox(t);
            t.ui().setPickOpen(false);
            t.ui().go(Pane::now);
            now::NowView *view = nullptr;
            // The view can appear some time after the pane change. A failed ASSERT returns from
            // this closure, so openPick is not called on a null view.
            ASSERT_TRUE(testwait::until([&] { return (view = t.window->findChild<now::NowView *>()) && view->isVisible(); }));
            view->openPick();
        },
        [list](SizedApp &t) -> QAbstractScrollArea * { return list(t); },
        [list](SizedApp &t) { return listIds(list(t)); },
        [list](SizedApp &t, const QString &id) { return rowOf(list(t), id); },
        [list](SizedApp &t, const QString &id) { return rowSpot(rowOf(list(t), id)); },
        [](SizedApp &t) {
            // Choosing a row starts its card, so the running item's card is the one acted on.
            // fillInbox cleared that item, which makes the set empty at the start.
            QSet<QString> started;
            if (const std::optional<NowItem> &n = t.store().s().now; n && n->cardID)
                started.insert(keyOf(*n->cardID));
            return started;
        },
        [](SizedApp &t, Change c, const QString &, const QString &above, const QString &last) {
            return changeCards(t, c, above, last, inbox, true);
        },
        3};
}

Screen teamHome()
{
    const QString teamName = u"디자인팀"_s;
    auto teamList = [](SizedApp &t) -> kit::PaintedList * {
        auto *v = t.shown<teamui::TeamHomeView>();
        return v ? v->list() : nullptr;
    };
    return Screen{
        "team home",
        Start::middle,
        {Change::add, Change::remove, Change::lastRemoved, Change::keyPageDown},
        [teamName](SizedApp &t) {
            // A new team is made for each setup, so ids from an earlier case match nothing in this
            // one.
            Team team = Team::create(teamName);
            TeamFolder folder{u"개발"_s, {}};
            for (int i = 0; i < 30; ++i)
                folder.cards.append(TeamCard::create(u"시안 %1"_s.arg(i + 1)));
            team.folders = {folder};
            testapp::setOnlyTeam(t.store(), team);
            // A team document left open by an earlier case would be reported as already acted on.
            t.ui().setTeamDoc(std::nullopt);
            t.ui().go(Pane::teamhome);
        },
        [teamList](SizedApp &t) -> QAbstractScrollArea * { return teamList(t); },
        [teamList](SizedApp &t) { return listIds(teamList(t)); },
        [teamList](SizedApp &t, const QString &id) { return rowOf(teamList(t), id); },
        [teamList](SizedApp &t, const QString &id) { return rowSpot(rowOf(teamList(t), id)); },
        [](SizedApp &t) {
            QSet<QString> open;
            if (const std::optional<TeamDocRef> ref = t.ui().teamDoc())
                open.insert(keyOf(ref->card));
            return open;
        },
        // What a teammate does reaches the store as a sync does: the team's folder changes.
        [](SizedApp &t, Change c, const QString &, const QString &above, const QString &last) -> QSet<QString> {
            AppState s = t.store().s();
            // A reference into the local copy, which setS below publishes. It counts on the one
            // team with one folder that setup made, as front() needs a non-empty list.
            QList<TeamCard> &cards = s.teams.front().folders.front().cards;
            QSet<QString> gone;
            if (c == Change::add) {
                TeamCard added = TeamCard::create(u"동료가 올린 시안"_s);
                // The index of the card the new one goes in front of: if `above` is at 12, the new
                // card takes 12 and `above` moves to 13. It has to be in the folder, because its
                // entry is read on the next step.
                const qsizetype at = std::find_if(cards.begin(), cards.end(), [&](const TeamCard &x) { return keyOf(x.id) == above; })
                                     - cards.begin();
                // Sharing the creation time of the card it precedes keeps an ordering by that time
                // from sending the new card far away. It is read before the insert, after which
                // this index would be the new card itself.
                added.createdAt = cards.at(at).createdAt;
                cards.insert(at, added);
            } else {
                const QString id = c == Change::remove ? above : last;
                cards.removeIf([&](const TeamCard &x) { return keyOf(x.id) == id; });
                gone.insert(id);
            }
            t.store().setS(s);
            return gone;
        }};
}

Screen trash()
{
    // Setup fills this set and the acted-on closure reads it. It is shared because the closures
    // are copied into the Screen and must see the same set after this function has returned.
    auto cards = std::make_shared<QSet<QString>>();
    auto archiveList = [](SizedApp &t) -> kit::PaintedList * {
        auto *v = t.shown<panels::ArchiveView>();
        return v ? v->list() : nullptr;
    };
    // The target is the discard control within a row, not the row, so its middle is pressed
    // instead of a point near the row's left end.
    auto discard = [](SizedApp &t, const QString &id) {
        auto *v = t.shown<panels::ArchiveView>();
        return v ? shownIn(v->list(), v->discardRect(QUuid::fromString(id))) : QRect();
    };
    return Screen{
        "trash",
        Start::middle,
        {Change::add, Change::remove, Change::lastRemoved, Change::press},
        [cards](SizedApp &t) {
            AppState s = t.store().s();
            s.trash.clear();
            for (int i = 0; i < 30; ++i)
                s.trash.append(dated(u"버린 일 %1"_s.arg(i + 1), 1));
            // Refilled from the same state that goes into the store, so ids of an earlier case
            // cannot pass for cards that were discarded.
            cards->clear();
            for (const Card &c : s.trash)
                cards->insert(keyOf(c.id));
            t.store().setS(s);
            t.ui().go(Pane::archive);
            t.ui().setArchiveTab(u"trash"_s);
        },
        [archiveList](SizedApp &t) -> QAbstractScrollArea * { return archiveList(t); },
        [archiveList](SizedApp &t) {
            // Refreshed before reading, so that the ids reflect the store now and not the rows of
            // an earlier paint.
            if (auto *v = t.shown<panels::ArchiveView>())
                v->refreshNow();
            return listIds(archiveList(t), u"t:"_s);
        },
        discard,
        [discard](SizedApp &t, const QString &id) { return middle(discard(t, id)); },
        [cards](SizedApp &t) {
            // Acted on means having left the trash: with 30 cards at the start and 29 left, the
            // difference is the one id. A card the outside change removes is in this difference
            // too, and the change returns its id separately.
            QSet<QString> left;
            for (const Card &c : t.store().s().trash)
                left.insert(keyOf(c.id));
            return *cards - left;
        },
        [](SizedApp &t, Change c, const QString &, const QString &above, const QString &last) {
            return changeCards(t, c, above, last, [](AppState &s) -> QList<Card> & { return s.trash; }, false);
        }};
}

Screen review()
{
    // The ids that setup and an add put into the folder, shared between the closures as in
    // trash().
    auto stale = std::make_shared<QSet<QString>>();
    const QString old = u"지난 일"_s;
    auto reviewIds = [](SizedApp &t) {
        QStringList ids;
        if (auto *v = t.shown<panels::SidePanelView>()) {
            // The rows come from the view's own model after a refresh, not from the painted list's
            // keys.
            v->refreshNow();
            for (const Store::StaleCard &c : v->rows())
                ids.append(keyOf(c.card.id));
        }
        return ids;
    };
    // The keep control of one row, clipped to what the viewport shows; null when the side panel is
    // closed or the row is scrolled out.
    auto keep = [](SizedApp &t, const QString &id) {
        auto *v = t.shown<panels::SidePanelView>();
        return v ? shownIn(v->list(), v->keepRect(QUuid::fromString(id))) : QRect();
    };
    return Screen{
        "review",
        Start::top,
        {Change::add, Change::remove, Change::lastRemoved, Change::press},
        [stale, old](SizedApp &t) {
            AppState s = t.store().s();
            QList<Card> cards;
            for (int i = 0; i < 20; ++i)
                cards.append(dated(u"묵은 일 %1"_s.arg(i + 1), 9 + i));
            stale->clear();
            for (const Card &c : cards)
                stale->insert(keyOf(c.id));
            if (!s.folderOrder.contains(old))
                s.folderOrder.append(old);
            // Replaces the folder's whole list, so cards added or kept in an earlier case are
            // gone.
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
        keep,
        [keep](SizedApp &t, const QString &id) { return middle(keep(t, id)); },
        [stale, reviewIds](SizedApp &t) {
            // Reading the ids refreshes the view first, so a card that has just stopped being
            // listed is counted here.
            QSet<QString> now;
            for (const QString &id : reviewIds(t))
                now.insert(id);
            return *stale - now;
        },
        [stale, old](SizedApp &t, Change c, const QString &, const QString &above, const QString &last) -> QSet<QString> {
            if (c == Change::add) {
                // The review lists the folder's cards in their order: one put first goes above.
                AppState s = t.store().s();
                s.folders[old].prepend(dated(u"더 묵은 일"_s, 60));
                // The new id joins the set as well; otherwise the difference with the shown rows
                // could not report this card once it left the review.
                stale->insert(keyOf(s.folders[old].front().id));
                t.store().setS(s);
                return {};
            }
            return changeCards(t, c, above, last, [old](AppState &s) -> QList<Card> & { return s.folders[old]; }, false);
        }};
}

Screen sidebar()
{
    // Finds the team's section by id and gives its fold button's rectangle. Null when there is no
    // sidebar, no such section, or the button is out of view.
    auto fold = [](SizedApp &t, const QString &id) {
        auto *w = t.window->findChild<workspace::WorkspaceView *>();
        if (!w || !w->sidebar())
            return QRect();
        for (workspace::TeamSection *s : w->sidebar()->sections()) {
            if (keyOf(s->model().id) != id)
                continue;
            const QRect r = globalRect(s->foldButton());
            // The button sits in a scrolling area, and isVisible stays true for a widget scrolled
            // out of it, so the rectangle is cut to the viewport here.
            const QRect shown(w->sidebar()->rows()->viewport()->mapToGlobal(QPoint(0, 0)), w->sidebar()->rows()->viewport()->size());
            return r.intersects(shown) ? (r & shown) : QRect();
        }
        return QRect();
    };
    return Screen{
        "sidebar",
        Start::top,
        {Change::add, Change::remove, Change::lastRemoved},
        [](SizedApp &t) { testapp::openTeamsSidebar(t); },
        testapp::sidebarRows,
        [](SizedApp &t) {
            // The order is the store's team order, whether or not a section has been built for
            // each team yet.
            QStringList ids;
            for (const Team &team : t.store().s().teams)
                ids.append(keyOf(team.id));
            return ids;
        },
        fold,
        [fold](SizedApp &t, const QString &id) { return middle(fold(t, id)); },
        [](SizedApp &t) {
            QSet<QString> folded;
            for (const QUuid &id : t.ui().collapsedTeams())
                folded.insert(keyOf(id));
            return folded;
        },
        // A team joined or left on another device, or a teammate's removal of one, reaches the
        // store as a sync does.
        [](SizedApp &t, Change c, const QString &, const QString &above, const QString &last) -> QSet<QString> {
            AppState s = t.store().s();
            if (c == Change::add) {
                // Inserting at the index of `above` pushes that team and those after it down by
                // one. If it were not found, the index would equal the team count and the new team
                // would go last.
                const qsizetype at = std::find_if(s.teams.begin(), s.teams.end(), [&](const Team &x) { return keyOf(x.id) == above; })
                                     - s.teams.begin();
                s.teams.insert(at, Team::create(u"새 팀"_s));
                t.store().setS(s);
                return {};
            }
            const QString id = c == Change::remove ? above : last;
            s.teams.removeIf([&](const Team &x) { return keyOf(x.id) == id; });
            t.store().setS(s);
            return {id};
        }};
}

// The folder chips over the works list: "모아둔 일" at 99 cards, the folders after it.
Screen chips()
{
    auto chip = [](SizedApp &t, const QString &name) -> QRect {
        auto *w = t.shown<workspace::WorksList>();
        parts::SegChip *c = w && w->segRow() ? w->segRow()->chip(name) : nullptr;
        return c ? globalRect(c) : QRect();
    };
    return Screen{
        "chip strip",
        Start::top,
        {Change::add},
        [](SizedApp &t) {
            // With 99 cards one more makes the count three digits long, which is what widens the
            // first chip and shifts the ones after it.
            fillInbox(t, 99);
            AppState s = t.store().s();
            for (const QString &name : {u"가"_s, u"나"_s, u"다"_s}) {
                // The order list gets each name once, while the folder's contents are replaced at
                // every setup.
                if (!s.folderOrder.contains(name))
                    s.folderOrder.append(name);
                s.folders.insert(name, {dated(name + u" 일"_s, 0)});
            }
            t.store().setS(s);
            t.ui().setWorksSeg(std::nullopt);
            t.ui().setOpenNote(std::nullopt);
            t.ui().go(Pane::works);
        },
        [](SizedApp &) -> QAbstractScrollArea * { return nullptr; },
        [](SizedApp &t) {
            // Here the ids are chip names, not card ids, with the inbox chip first and the folders
            // in their stored order.
            QStringList names = {kInboxName};
            names += t.store().s().folderOrder;
            return names;
        },
        chip,
        // Near the chip's left end: the widening before it moves the chip off the pointer.
        [chip](SizedApp &t, const QString &name) {
            const QRect r = chip(t, name);
            // A chip starting at x 200 is pressed at 203; if the chips before it grow by 8, it
            // starts at 208 and the old point no longer lies on it.
            return r.isNull() ? QPoint(-1, -1) : QPoint(r.left() + 3, r.top() + 12);
        },
        [](SizedApp &t) {
            QSet<QString> picked;
            // The inbox chip is not counted as picked, so no choice and the inbox choice both give
            // an empty set.
            if (const std::optional<QString> seg = t.ui().worksSeg(); seg && *seg != kInboxName)
                picked.insert(*seg);
            return picked;
        },
        // A sync brings one more card into "모아둔 일": its count goes to 100 and the chip widens.
        [](SizedApp &t, Change, const QString &, const QString &, const QString &) -> QSet<QString> {
            AppState s = t.store().s();
            s.inbox.prepend(dated(u"새로 온 일"_s, 0));
            t.store().setS(s);
            return {};
        },
        2};
}

// The now row's "끝냈어요", its title and memo line, and the picker's link that takes their place
// once nothing runs.
const QString kPick = u"pick"_s;
// Put before a card id to name a second target for the same card: the bare id is its finish
// button, the prefixed one its title and memo line.
const QString kOpen = u"open:"_s;

Screen nowRow()
{
    auto row = [](SizedApp &t) -> now::NowRow * {
        auto *v = t.window->findChild<now::Timeline *>();
        return v && v->nowRow() && v->nowRow()->isVisible() ? v->nowRow() : nullptr;
    };
    auto finishButton = [row](SizedApp &t) -> QWidget * {
        now::NowRow *r = row(t);
        if (!r)
            return nullptr;
        // The button is found by its accessible name among the row's action widgets, and must be
        // visible to count.
        for (QWidget *w : r->actionsView()->findChildren<QWidget *>())
            if (w->accessibleName() == u"끝냈어요"_s && w->isVisible())
                return w;
        return nullptr;
    };
    // The link in the slot that shows once nothing runs.
    auto slot = [](SizedApp &t) -> QWidget * {
        auto *w = t.window->findChild<QWidget *>(u"pickSlot"_s);
        auto *link = w && w->isVisible() ? w->findChild<parts::PickLink *>() : nullptr;
        return link && link->isVisible() ? link : nullptr;
    };
    // Empty when nothing runs or when the running item has no card, in which case neither of the
    // row's targets is offered.
    auto nowId = [](SizedApp &t) {
        const std::optional<NowItem> &n = t.store().s().now;
        return n && n->cardID ? keyOf(*n->cardID) : QString();
    };
    // An item's "끝냈어요", or (after "open:") its title and memo line, which open it.
    auto rect = [row, finishButton, slot](SizedApp &t, const QString &id) {
        if (id == kPick)
            return globalRect(slot(t));
        // Compares with the item the row is showing, not the one in the store. Until the row has
        // caught up with a change, an id of the new item gives a null rectangle instead of the old
        // item's place.
        now::NowRow *r = row(t);
        const QString item = r && r->item().cardID ? keyOf(*r->item().cardID) : QString();
        if (item.isEmpty())
            return QRect();
        if (id == kOpen + item) {
            // titleRect has fractional edges in the row's coordinates, so it is rounded outward
            // and then mapped to the display. With the memo hidden its rectangle is null, and the
            // union is the title alone.
            const QRect title = r->titleRect().toAlignedRect();
            return globalRect(r->memoView()) | QRect(r->mapToGlobal(title.topLeft()), title.size());
        }
        return id == item ? globalRect(finishButton(t)) : QRect();
    };
    return Screen{
        "the now row",
        Start::top,
        {Change::start, Change::finish},
        [](SizedApp &t) {
            fillInbox(t, 5);
            t.ui().setPickOpen(false);
            t.ui().setNowDetail(false);
            t.ui().go(Pane::now);
            // Starts the first of the five cards, so the row has an item to show when the case
            // begins.
            assistant(t, {{u"cmd"_s, u"start"_s}, {u"id"_s, keyOf(t.store().s().inbox.front().id)}});
        },
        [](SizedApp &) -> QAbstractScrollArea * { return nullptr; },
        [nowId, slot](SizedApp &t) {
            // While a card runs this gives its id and the prefixed id; once nothing runs and the
            // link is visible, it gives only the link's id.
            QStringList shown;
            if (const QString id = nowId(t); !id.isEmpty())
                shown << id << kOpen + id;
            if (slot(t))
                shown.append(kPick);
            return shown;
        },
        rect,
        [rect](SizedApp &t, const QString &id) { return middle(rect(t, id)); },
        [](SizedApp &t) {
            // Gathers the outcome of each target: a done history entry for the finish button, the
            // open picker for the link, and the open detail of the running item for its title and
            // memo line.
            QSet<QString> acted;
            for (const HistoryItem &h : t.store().s().history)
                if (h.cardID && h.state == HistoryState::done)
                    acted.insert(keyOf(*h.cardID));
            if (t.ui().pickOpen())
                acted.insert(kPick);
            if (const std::optional<NowItem> &n = t.store().s().now; n && n->cardID && t.ui().nowDetail())
                acted.insert(kOpen + keyOf(*n->cardID));
            return acted;
        },
        [](SizedApp &t, Change c, const QString &, const QString &, const QString &) -> QSet<QString> {
            if (c == Change::start) {
                // Another card: the now row shows it, its "끝냈어요" where the first one's was.
                const QList<Card> cards = t.store().s().inbox;
                // The failed expectation does not end the closure, so the check below keeps back()
                // from being called on an empty list. Setup started the first of the five cards,
                // so the last one is a different card.
                EXPECT_FALSE(cards.isEmpty());
                if (!cards.isEmpty())
                    assistant(t, {{u"cmd"_s, u"start"_s}, {u"id"_s, keyOf(cards.back().id)}});
            } else {
                assistant(t, {{u"cmd"_s, u"finish"_s}});
            }
            return {};
        },
        0};
}

// The now pane's timeline: yesterday folded with its last entry peeking, today's set-aside
// entries under it. The day's first finish takes the peek away, and every row under it moves up.
Screen timelinePeek()
{
    auto pastList = [](SizedApp &t) -> now::PastList * {
        auto *v = t.window->findChild<now::Timeline *>();
        return v && v->pastList() && v->pastList()->isVisible() ? v->pastList() : nullptr;
    };
    // An entry's row where the pane shows it (the list stands at its full height in the pane).
    auto entry = [pastList](SizedApp &t, const QString &id) -> QRect {
        now::PastList *list = pastList(t);
        if (!list)
            return {};
        // The list's viewport is as tall as its contents, so its own rectangle would include
        // entries the pane has scrolled away. visibleRegion is also cut by the parents, leaving
        // just the part that can be pressed.
        const QRect r = list->entryRect(QUuid::fromString(id)) & list->viewport()->visibleRegion().boundingRect();
        return r.isEmpty() ? QRect() : QRect(list->viewport()->mapToGlobal(r.topLeft()), r.size());
    };
    return Screen{
        "the timeline's peek",
        Start::top,
        {Change::finish, Change::start},
        [](SizedApp &t) {
            fillInbox(t, 5);
            AppState s = t.store().s();
            const QDate today = QDate::currentDate();
            // Builds an entry that ends 20 minutes after it began. It has a fresh id and no card,
            // so this screen's ids are those of history entries.
            auto entryAt = [](const QString &title, const QDateTime &at, HistoryState state) {
                HistoryItem h;
                h.id = QUuid::createUuid();
                h.title = title;
                h.folder = kInboxName;
                h.at = at;
                h.endedAt = at.addSecs(20 * 60);
                h.state = state;
                return h;
            };
            // Any entry already finished today would keep yesterday from peeking, so history from
            // earlier cases is cleared first.
            s.history.clear();
            // Yesterday's entries begin at 9:00, 10:00 and 11:00, so the last one, which peeks,
            // ends at 11:20.
            for (int i = 0; i < 3; ++i)
                s.history.append(entryAt(u"어제 한 일 %1"_s.arg(i + 1), QDateTime(today.addDays(-1), QTime(9 + i, 0)), HistoryState::done));
            // Set aside earlier today: nothing is done today, so yesterday peeks.
            for (int i = 0; i < 4; ++i)
                s.history.append(entryAt(u"미룬 일 %1"_s.arg(i + 1), QDateTime(today, QTime(0, 5 + 5 * i)), HistoryState::paused));
            // The running item gives the finish something to end, and so produces the first done
            // entry of today. It began a minute ago and belongs to no card.
            NowItem n;
            n.title = u"지금 하는 일"_s;
            n.folder = kInboxName;
            n.at = QDateTime::currentDateTime().addSecs(-60);
            s.now = n;
            t.store().setS(s);
            t.ui().setPastDoc(std::nullopt);
            t.ui().setNowDetail(false);
            t.ui().setPickOpen(false);
            // The peek belongs to the folded state, so an earlier case that unfolded yesterday
            // must not carry over.
            t.ui().setYesterdayOpen(false);
            t.ui().go(Pane::now);
        },
        [](SizedApp &) -> QAbstractScrollArea * { return nullptr; },
        [pastList](SizedApp &t) { return listIds(pastList(t)); },
        entry,
        [entry](SizedApp &t, const QString &id) { return rowSpot(entry(t, id)); },
        [](SizedApp &t) {
            // A pressed entry opens as the past document, so at most one id is reported, and setup
            // cleared it beforehand.
            QSet<QString> open;
            if (const std::optional<HistoryItem> h = t.ui().pastDoc())
                open.insert(keyOf(h->id));
            return open;
        },
        [](SizedApp &t, Change c, const QString &, const QString &, const QString &) -> QSet<QString> {
            if (c == Change::finish) {
                assistant(t, {{u"cmd"_s, u"finish"_s}});
            } else {
                // Another card under way: the one before is set aside among today's rows.
                const QList<Card> cards = t.store().s().inbox;
                // The guard matters after a failed expectation too, since the closure runs on and
                // back() needs a non-empty list.
                EXPECT_FALSE(cards.isEmpty());
                if (!cards.isEmpty())
                    assistant(t, {{u"cmd"_s, u"start"_s}, {u"id"_s, keyOf(cards.back().id)}});
            }
            return {};
        },
        1};
}

} // namespace

std::vector<Screen> screens()
{
    // Each call builds new records, so the id sets shared inside trash() and review() are not
    // carried from one returned list to another.
    return {works(), import(), picker(), teamHome(), trash(), review(), sidebar(), chips(), nowRow(), timelinePeek()};
}

} // namespace restingtest
