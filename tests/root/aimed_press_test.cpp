// A press lands on what the person aimed at, in the composed window at its default and its
// smallest size: a list scrolled to its end that loses (or reshapes) its last row under a press
// keeps the rows above it where they were, so a press a moment later on a control seen two rows
// up acts on that row's item; and the floating "+" takes presses and wheel turns only inside its
// circle. Pointer events go in as the window system delivers them.
#include "SizedApp.h"
#include "app/UIState.h"
#include "store/Store.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "support/TeamSeed.h"
#include "support/Wait.h"
#include "ui/kit/PaintedList.h"
#include "ui/panels/ArchiveView.h"
#include "ui/panels/SidePanel.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/team/TeamHomeView.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorksView.h"
#include "ui/workspace/WorkspaceView.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

// Both tests repeat at these two sizes. The seeded lists (20 to 40 cards) have to overflow the
// window at the larger size too, or there is no end to scroll to.
const QSize kDefault(940, 706);
const QSize kSmallest(760, 560);

using testapp::dated;
using testapp::keyOf;
using testapp::SizedApp;

// A set, so that the cases can subtract what is still present from what was seeded and compare the
// result without regard to order.
QSet<QUuid> idsOf(const QList<Card> &cards)
{
    QSet<QUuid> ids;
    for (const Card &c : cards)
        ids.insert(c.id);
    return ids;
}

// A painted list's row, pressed near its left end (clear of the "+" and of a panel on the right).
QPoint rowSpot(kit::PaintedList *list, const QUuid &id)
{
    // A null rectangle, or a row whose centre is scrolled out of the viewport, gives (-1, -1),
    // which the test reads as not shown. A row that is partly visible still counts while its
    // centre is inside.
    const QRect r = list->rowRect(list->indexOf(keyOf(id)));
    if (r.isNull() || !list->viewport()->rect().contains(r.center()))
        return QPoint(-1, -1);
    // The row's rectangle is in viewport coordinates, while the pointer moves in global ones. The
    // point sits 40 px in from the row's left edge, at half its height.
    return list->viewport()->mapToGlobal(QPoint(r.left() + 40, r.center().y()));
}

// The same rule as rowSpot for a control painted inside a row: the centre of its rectangle in
// global coordinates, or (-1, -1) when that centre is out of view.
QPoint inViewport(kit::PaintedList *list, const QRect &r)
{
    if (r.isNull() || !list->viewport()->rect().contains(r.center()))
        return QPoint(-1, -1);
    return list->viewport()->mapToGlobal(r.center());
}

void toEnd(QAbstractScrollArea *area)
{
    // The maximum is read once, at the call, so the list has to be laid out by then; rows added
    // later would leave the bar short of the end.
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// One screen with a scrolled list, described by callbacks so that a single test body can drive
// them all. The test calls open first, polls area and items until the screen is there, takes two
// spots, and then samples changed around the presses. The entries in anchorCases are aggregates,
// so their values must follow this field order.
struct Case {
    const char *what;
    // Fills the store and opens the screen; the scrolled area then.
    std::function<void(SizedApp &)> open;
    std::function<QAbstractScrollArea *(SizedApp &)> area;
    // The items whose controls the list shows, in order from the top.
    std::function<QList<QUuid>(SizedApp &)> items;
    // Where the control of an item is, globally (x < 0: not shown).
    std::function<QPoint(SizedApp &, const QUuid &)> spot;
    // The items the presses changed so far (sampled after each press).
    std::function<QSet<QUuid>(SizedApp &)> changed;
};

// Lists the trashed cards in row order, top to bottom, as the view shows them. It is empty while
// the archive view is not shown, which keeps the test waiting.
QList<QUuid> trashIds(SizedApp &t)
{
    QList<QUuid> ids;
    auto *view = t.shown<panels::ArchiveView>();
    if (!view)
        return ids;
    view->refreshNow();
    for (int i = 0; i < view->list()->count(); ++i) {
        const QString key = view->list()->row(i).key; // "t:" and the card's id
        // A row with another kind of key gives a null id and is skipped, as does a key whose tail
        // does not parse as an id.
        const QUuid id = key.startsWith(u"t:"_s) ? QUuid::fromString(key.mid(2)) : QUuid();
        // A row without a rectangle for its discard control offers nothing to press, so it is not
        // counted as an item.
        if (!id.isNull() && !view->discardRect(id).isNull())
            ids.append(id);
    }
    return ids;
}

// Builds the cases anew at each call, so one window size does not inherit ids from the other. The
// ids live behind shared pointers because the callbacks outlive this function and are copied into
// the vector: what open writes, items and changed must read from the same object.
std::vector<Case> anchorCases()
{
    auto trash = std::make_shared<QSet<QUuid>>();
    auto stale = std::make_shared<QSet<QUuid>>();
    // The state is copied, edited and set back whole, and the ids are noted before that, so
    // trashChanged has the full seeded set to compare with.
    auto openTrash = [trash](SizedApp &t) {
        AppState s = t.store().s();
        s.trash.clear();
        for (int i = 0; i < 20; ++i)
            s.trash.append(dated(u"버린 일 %1"_s.arg(i + 1), 1));
        *trash = idsOf(s.trash);
        t.store().setS(s);
        t.ui().go(Pane::archive);
        t.ui().setArchiveTab(u"trash"_s);
    };
    // Null until the view is shown; the test's wait takes that as not open yet.
    auto archiveList = [](SizedApp &t) -> QAbstractScrollArea * {
        auto *v = t.shown<panels::ArchiveView>();
        return v ? v->list() : nullptr;
    };
    // Seeded ids minus those still in the trash. A card discarded for good and a card restored
    // both drop out, so the two trash cases can share this.
    auto trashChanged = [trash](SizedApp &t) {
        return *trash - idsOf(t.store().s().trash);
    };
    auto openReview = [stale](SizedApp &t) {
        AppState s = t.store().s();
        QList<Card> old;
        // The second argument runs from 9 to 28, so no two cards get the same value.
        for (int i = 0; i < 20; ++i)
            old.append(dated(u"묵은 일 %1"_s.arg(i + 1), 9 + i));
        *stale = idsOf(old);
        const QString folder = u"지난 일"_s;
        // The folder's name goes into the order once, while the insert below replaces whatever
        // cards the folder held.
        if (!s.folderOrder.contains(folder))
            s.folderOrder.append(folder);
        s.folders.insert(folder, old);
        t.store().setS(s);
        t.ui().go(Pane::works);
        t.ui().setPanel(SidePanel::review());
    };
    auto reviewList = [](SizedApp &t) -> QAbstractScrollArea * {
        auto *v = t.shown<panels::SidePanelView>();
        return v ? v->list() : nullptr;
    };
    // Ids in the order of the panel's rows, after a refresh; empty when the panel is not shown.
    auto reviewIds = [](SizedApp &t) {
        QList<QUuid> ids;
        if (auto *v = t.shown<panels::SidePanelView>()) {
            v->refreshNow();
            for (const Store::StaleCard &c : v->rows())
                ids.append(c.card.id);
        }
        return ids;
    };
    // A card kept leaves the review; a card trashed leaves it for the trash: either way it is
    // no longer listed, and any card in the trash changed.
    auto reviewChanged = [stale, reviewIds](SizedApp &t) {
        QSet<QUuid> now;
        for (const QUuid &id : reviewIds(t))
            now.insert(id);
        // The union counts a trashed card once, though it is in both parts. If the panel were
        // closed, now would be empty and all 20 seeded cards would count as changed, so a press
        // that closes the panel fails the final comparison.
        return (*stale - now) | idsOf(t.store().s().trash);
    };

    // Empty until a case's open fills them in; the callbacks that read them rely on open having
    // run first.
    auto teamIds = std::make_shared<QList<QUuid>>();
    auto startTeam = std::make_shared<QUuid>();
    auto teamCards = std::make_shared<QList<QUuid>>();

    // The two trash cases differ from each other only in the control they press, and so do the two
    // review cases.
    return {
        {"trash: 정말 버리기", openTrash, archiveList, trashIds,
         [](SizedApp &t, const QUuid &id) {
             auto *v = t.shown<panels::ArchiveView>();
             return v ? inViewport(v->list(), v->discardRect(id)) : QPoint(-1, -1);
         },
         trashChanged},
        {"trash: 되돌리기", openTrash, archiveList, trashIds,
         [](SizedApp &t, const QUuid &id) {
             auto *v = t.shown<panels::ArchiveView>();
             return v ? inViewport(v->list(), v->restoreRect(id)) : QPoint(-1, -1);
         },
         trashChanged},
        {"review: 남기기", openReview, reviewList, reviewIds,
         [](SizedApp &t, const QUuid &id) {
             auto *v = t.shown<panels::SidePanelView>();
             return v ? inViewport(v->list(), v->keepRect(id)) : QPoint(-1, -1);
         },
         reviewChanged},
        {"review: 휴지통", openReview, reviewList, reviewIds,
         [](SizedApp &t, const QUuid &id) {
             auto *v = t.shown<panels::SidePanelView>();
             return v ? inViewport(v->list(), v->trashRect(id)) : QPoint(-1, -1);
         },
         reviewChanged},
        {"sidebar: a team's fold chevron",
         [teamIds, startTeam](SizedApp &t) {
             *teamIds = testapp::openTeamsSidebar(t);
             *startTeam = teamIds->front();
         },
         testapp::sidebarRows,
         // Each team's chevron has its team's two rows under it: the one two rows above the
         // last chevron is the team before it.
         [teamIds](SizedApp &) { return *teamIds; },
         [](SizedApp &t, const QUuid &id) {
             auto *w = t.window->findChild<workspace::WorkspaceView *>();
             if (!w || !w->sidebar())
                 return QPoint(-1, -1);
             // Finds the team's section by its model's id; a team without a section gives (-1, -1)
             // below.
             for (workspace::TeamSection *s : w->sidebar()->sections()) {
                 if (s->model().id != id)
                     continue;
                 QWidget *fold = s->foldButton();
                 const QRect shown = w->sidebar()->rows()->viewport()->rect();
                 // The chevron is a widget of its own, not a painted rectangle, so its centre is
                 // mapped into the rows' viewport to see whether it is scrolled into view, and
                 // separately to global coordinates for the press.
                 const QPoint c = fold->mapTo(w->sidebar()->rows()->viewport(), fold->rect().center());
                 return shown.contains(c) ? fold->mapToGlobal(fold->rect().center()) : QPoint(-1, -1);
             }
             return QPoint(-1, -1);
         },
         [startTeam](SizedApp &t) {
             // Folded teams are the wanted change. The checks below add an id for side effects of
             // a press that missed the chevron: another team made active, or the works pane left.
             // Either one makes the set differ from the two teams aimed at.
             QSet<QUuid> changed = t.ui().collapsedTeams();
             if (t.store().s().activeTeamID.value_or(QUuid()) != *startTeam)
                 changed.insert(t.store().s().activeTeamID.value_or(QUuid()));
             // This fixed id marks that the pane changed, giving the set comparison something to
             // fail on.
             if (t.ui().pane() != Pane::works)
                 changed.insert(QUuid::fromString(u"{00000000-0000-0000-0000-00000000000a}"_s));
             return changed;
         }},
        {"works list: a card row",
         [](SizedApp &t) {
             AppState s = t.store().s();
             s.inbox.clear();
             for (int i = 0; i < 30; ++i)
                 s.inbox.append(dated(u"할 일 %1"_s.arg(i + 1), 0));
             t.store().setS(s);
             // Closes the side panel, so the list is tested without it.
             t.ui().setPanel(std::nullopt);
             t.ui().go(Pane::works);
         },
         [](SizedApp &t) -> QAbstractScrollArea * {
             auto *v = t.shown<workspace::WorksList>();
             return v ? v->list() : nullptr;
         },
         [](SizedApp &t) {
             QList<QUuid> ids;
             // Rows whose key is not a card id parse to a null id and are left out, so counting
             // back from the end counts cards.
             if (auto *v = t.shown<workspace::WorksList>())
                 for (int i = 0; i < v->list()->count(); ++i)
                     if (const QUuid id = QUuid::fromString(v->list()->row(i).key); !id.isNull())
                         ids.append(id);
             return ids;
         },
         [](SizedApp &t, const QUuid &id) {
             auto *v = t.shown<workspace::WorksList>();
             return v ? rowSpot(v->list(), id) : QPoint(-1, -1);
         },
         [](SizedApp &t) {
             // Holds one id at most, since one note is open at a time: the second press replaces
             // the first. The test therefore has to gather its samples as it goes.
             QSet<QUuid> open;
             if (const std::optional<QUuid> id = t.ui().openNote())
                 open.insert(*id);
             return open;
         }},
        {"team home: a card row",
         [teamCards](SizedApp &t) {
             // One team with one folder of 30 cards. The ids are recorded as the cards are made,
             // and items returns that record rather than reading the view, so it relies on the
             // list showing the cards in this order.
             Team team = Team::create(u"디자인팀"_s);
             TeamFolder folder{u"개발"_s, {}};
             teamCards->clear();
             for (int i = 0; i < 30; ++i) {
                 folder.cards.append(TeamCard::create(u"시안 %1"_s.arg(i + 1)));
                 teamCards->append(folder.cards.back().id);
             }
             team.folders = {folder};
             testapp::setOnlyTeam(t.store(), team);
             t.ui().go(Pane::teamhome);
         },
         [](SizedApp &t) -> QAbstractScrollArea * {
             auto *v = t.shown<teamui::TeamHomeView>();
             return v ? v->list() : nullptr;
         },
         [teamCards](SizedApp &) { return *teamCards; },
         [](SizedApp &t, const QUuid &id) {
             auto *v = t.shown<teamui::TeamHomeView>();
             return v ? rowSpot(v->list(), id) : QPoint(-1, -1);
         },
         [](SizedApp &t) {
             QSet<QUuid> open;
             if (const std::optional<TeamDocRef> ref = t.ui().teamDoc())
                 open.insert(ref->card);
             return open;
         }},
    };
}

} // namespace

// Works out both press points before the first press and does not measure again. The second press
// can reach its item only if the rows above stayed where they were when the last one went or
// changed.
TEST(AimedPress, ARowThatGoesFromTheEndOfAListLeavesTheRowsAboveUnderThePointer)
{
    for (const QSize size : {kDefault, kSmallest}) {
        for (const Case &c : anchorCases()) {
            SCOPED_TRACE(std::to_string(size.width()) + " " + c.what);
            // A new application for each case and size, because the presses change the store and
            // the interface state.
            SizedApp t(size);
            c.open(t);
            QAbstractScrollArea *area = nullptr;
            // Three items are the least that will do: the item two rows above the last is read at
            // size - 3, which is index 0 when there are three.
            ASSERT_TRUE(testwait::until([&] { return (area = c.area(t)) && c.items(t).size() >= 3; }))
                << "the screen did not open";
            // Lets the opening settle first, since the scroll to the end uses the maximum of that
            // moment.
            testwait::pastTimers(300);
            toEnd(area);
            ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the list does not scroll: the case proves nothing";
            testwait::pastTimers(50);
            const QList<QUuid> items = c.items(t);
            // With 20 items the last is index 19 and the other is index 17, so one untouched row
            // lies between them. A list that slid by a row would put a neighbour under the second
            // press.
            const QUuid last = items.back(), above = items.at(items.size() - 3);
            const QPoint first = c.spot(t, last), second = c.spot(t, above);
            ASSERT_GE(first.x(), 0) << "the last row's control is not shown";
            ASSERT_GE(second.x(), 0) << "the control two rows above is not shown";
            // A change already present here would come from the setup, and would spoil the exact
            // comparison at the end.
            ASSERT_TRUE(c.changed(t).isEmpty());

            testpointer::Hand hand;
            hand.moveTo(first);
            hand.click();
            QSet<QUuid> changed;
            ASSERT_TRUE(testwait::until([&] { return c.changed(t).contains(last); })) << "the first press did not act";
            testwait::pastTimers(600); // what the press set off has run, and the hand moves on
            // Added to, not replaced: for the card rows, changed reports just the note open now,
            // so the first id would be lost after the second press. Sampling after the wait also
            // catches late effects of the first press.
            changed |= c.changed(t);
            hand.wait(600);
            hand.moveTo(second);
            hand.click();
            EXPECT_TRUE(testwait::until([&] { return c.changed(t).contains(above); }))
                << "the second press did not act on the item aimed at";
            // Gives an unwanted change that comes late the time to show before the last sample.
            testwait::pastTimers(300);
            changed |= c.changed(t);
            // Exact equality, so an extra item fails as well as a missing one.
            EXPECT_EQ(changed, (QSet<QUuid>{last, above})) << "an item nobody aimed at changed";
            // Ends this application before the next turn of the loop builds another.
            t.real.terminate();
        }
    }
}

// Points beside the "+"'s circle, over a card row: only the circle presses the "+"; beside it a
// press opens the row and the wheel scrolls the list.
TEST(AimedPress, TheFloatingAddButtonTakesPressesAndTheWheelOnlyInsideItsCircle)
{
    for (const QSize size : {kDefault, kSmallest}) {
        SCOPED_TRACE(size.width());
        SizedApp t(size);
        AppState s = t.store().s();
        s.inbox.clear();
        for (int i = 0; i < 40; ++i)
            s.inbox.append(Card::create(u"할 일 %1"_s.arg(i + 1)));
        t.store().setS(s);
        t.ui().go(Pane::works);
        workspace::WorksList *works = nullptr;
        parts::CaptureFab *fab = nullptr;
        ASSERT_TRUE(testwait::until([&] {
            works = t.shown<workspace::WorksList>();
            fab = t.window->findChild<parts::CaptureFab *>();
            // Waits for the list to hold more than 30 rows as well as for the button, so the
            // points are not tried on a list still being filled.
            return works && works->list()->count() > 30 && fab && fab->isVisible();
        }));
        testwait::pastTimers(300);
        kit::PaintedList *list = works->list();
        int adds = 0; // presses of the "+"
        // Replaces the handler that would open the capture, so a press of the "+" is just counted
        // and no capture covers the list for the next point.
        t.ui().onOpenCapture = [&adds](std::optional<CapturePreset>) { ++adds; };
        // The circle is given in the button's own coordinates; adding the global position of the
        // button's origin makes it comparable with the pointer's.
        const QRectF circle = fab->circle().translated(QPointF(fab->mapToGlobal(QPoint(0, 0))));
        // At the height of the centre the circle reaches furthest left, so the distances below are
        // true distances from its edge. Higher or lower, the same offset would lie further
        // outside.
        const int y = int(circle.center().y());

        struct Point {
            int left;        // px left of the circle's left edge
            bool pressesAdd; // else the row beneath opens
        };
        // If the circle's left edge were at x = 800, the presses would land at 800, 785 and 770:
        // the first on the circle, the other two beside it.
        for (const Point p : {Point{0, true}, Point{15, false}, Point{30, false}}) {
            SCOPED_TRACE(p.left);
            // Each point starts from the same state. A note left open by the point before could
            // satisfy the check at once, and the wheel turn has moved the list, so it goes back to
            // the top.
            t.ui().setOpenNote(std::nullopt);
            adds = 0;
            list->verticalScrollBar()->setValue(0);
            testwait::pastTimers(100);
            const QPoint at(int(circle.left()) - p.left, y);
            // rowAt takes a height within the viewport, so the global point is mapped back first.
            const int row = list->rowAt(list->viewport()->mapFromGlobal(at).y());
            ASSERT_GE(row, 0);
            const QUuid id = QUuid::fromString(list->row(row).key);
            ASSERT_FALSE(id.isNull()) << "no card row beneath the point: the case proves nothing";
            const QRect rowRect = works->cardRect(id).translated(list->viewport()->mapToGlobal(QPoint(0, 0)));
            // Beside the circle the row must really extend under the point, or a press that opened
            // nothing would say nothing about the button. On the circle this does not matter.
            ASSERT_TRUE(p.pressesAdd || rowRect.contains(at))
                << "the row (" << rowRect.left() << "–" << rowRect.right() << ") does not reach the point " << at.x();

            testpointer::Hand hand;
            hand.moveTo(at);
            hand.click();
            if (p.pressesAdd) {
                EXPECT_TRUE(testwait::until([&] { return adds == 1; })) << "the circle did not press the \"+\"";
                EXPECT_FALSE(t.ui().openNote().has_value());
                // The wheel part below is for points beside the circle.
                continue;
            }
            EXPECT_TRUE(testwait::until([&] { return t.ui().openNote() == id; })) << "the row beneath did not open";
            EXPECT_EQ(adds, 0) << "a press beside the circle pressed the \"+\"";

            // A wheel turn there scrolls the list.
            t.ui().setOpenNote(std::nullopt);
            testwait::pastTimers(100);
            // Compared with the value after the turn: one notch down has to raise it.
            const int before = list->verticalScrollBar()->value();
            // To the widget the window gives it to: the one there, as for a press.
            QWidget *to = t.window->childAt(t.window->mapFromGlobal(at));
            ASSERT_TRUE(to);
            // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user,
            // which scrolls down. The pixel delta stays empty, as with a plain mouse.
            QWheelEvent turn(QPointF(to->mapFromGlobal(at)), QPointF(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            // Sent straight to the widget found at the point, so the button would receive it if it
            // still claimed that spot. A wheel event a widget ignores is passed on by Qt to its
            // parent.
            QApplication::sendEvent(to, &turn);
            EXPECT_TRUE(testwait::until([&] { return list->verticalScrollBar()->value() > before; }))
                << "a wheel turn beside the circle did not scroll the list";
        }
        t.real.terminate();
    }
}
