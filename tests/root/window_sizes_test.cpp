// The composed window at its default size (940 × 706) and at its smallest (760 × 560): the
// sidebar's colours and its profile row and menu, the archive's rows beside an open entry, the
// now column beside its panel, the what-next prompt after a finish on a long day, the last rows
// clear of the floating "+", a refused rename in the folder sheet, and long names.
#include "app/UIState.h"
#include "store/Store.h"
#include "support/RealApp.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/now/NowView.h"
#include "ui/now/PickPopover.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/panels/ArchiveView.h"
#include "ui/panels/SidePanel.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/TextLabels.h"
#include "ui/support.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamStatusView.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Theme.h"
#include "ui/workspace/ProfileRow.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorksPopovers.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

// Each test launches the whole program in a fresh SizedApp, puts a state into the store and the UI
// state, waits until the view it wants is showing, and then reads pixels, rectangles or shown text
// off the widgets. State comes first, then the wait, then the measurement, because views appear
// and settle while the event loop runs, not inside the call that asks for them. Rectangles of
// different widgets are mapped into the window or into one viewport before they are compared. Two
// tests are driven by tables of functions that prepare a state and hand back what to measure, so
// the checks are written once for several panes.
const QSize kDefault(940, 706);
const QSize kSmallest(760, 560);

// One launched program with its window at a known size. The app and window pointers are borrowed
// from the launch and are not deleted here, so a test must not use them after its SizedApp has
// gone out of scope.
struct SizedApp {
    // Seeding comes before the launch so that the program starts from the seeded state. The checks
    // are EXPECT and not ASSERT because a constructor cannot return early the way ASSERT does;
    // after a failure here the test body still runs.
    explicit SizedApp(QSize size)
    {
        EXPECT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        window = app->window();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // A resize is a request that the window system may answer later. Every measurement below
        // depends on the exact size, so it is waited for instead of assumed.
        EXPECT_TRUE(waitFor([&] { return window->size() == size; }, 3000));
    }

    // Gives null when the window has no workspace view yet; the callers assert on the result
    // before using it.
    workspace::Sidebar *sidebar() const
    {
        auto *w = window->findChild<workspace::WorkspaceView *>();
        return w ? w->sidebar() : nullptr;
    }
    // Moves a rectangle from the widget's own coordinates into the window's, keeping its size.
    // Without a second argument the rectangle is null and stands for the whole widget. The window
    // must be an ancestor of the widget, which mapTo requires.
    QRect inWindow(const QWidget *w, QRect r = {}) const
    {
        if (r.isNull())
            r = w->rect();
        return QRect(w->mapTo(window, r.topLeft()), r.size());
    }
    // The window as the person sees it, once the turn's refreshes have run.
    QImage look() const
    {
        QTest::qWait(50);
        // The tests look up pixels with widget coordinates, which match the image's own as long as
        // the device pixel ratio is 1.
        return window->grab().toImage();
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QWidget *window = nullptr;
};

// Colours are compared as "#rrggbb" text, and the alpha of the grabbed pixel is dropped, so it
// cannot make two equal colours differ.
QString rgb(QRgb c)
{
    return QColor(c).name();
}

// The sidebar's middle shows the column's colour, and the selected row's band the window's.
TEST(WindowSizes, TheSidebarsSelectedRowStandsOutOfItsColumn)
{
    for (const QSize size : {kDefault, kSmallest}) {
        SCOPED_TRACE(size.width());
        SizedApp t(size);
        t.app->ui().go(Pane::works);
        workspace::Sidebar *side = t.sidebar();
        ASSERT_TRUE(side);
        // The row has to be on screen before the picture is taken, or the pixels would show
        // whatever was there before the pane changed.
        ASSERT_TRUE(waitFor([&] { return side->worksRow()->isVisible(); }));
        const QImage shot = t.look();
        const QRect works = t.inWindow(side->worksRow());
        const QRect archive = t.inWindow(side->archiveRow());
        const QRect middle = t.inWindow(side->rows()->viewport());
        // Left of the text, inside each row; and in the empty part below the rows.
        EXPECT_EQ(rgb(shot.pixel(works.left() + 4, works.center().y())), T::window().name()) << "the selected band";
        EXPECT_EQ(rgb(shot.pixel(archive.left() + 4, archive.center().y())), T::side().name()) << "a row not selected";
        // The probe lies 12 pixels under the archive row. The check after it makes sure that this
        // is still inside the scrolling middle at the smaller height, so the colour is not read
        // from something below it.
        const int below = archive.bottom() + 12;
        ASSERT_LT(below, middle.bottom());
        EXPECT_EQ(rgb(shot.pixel(middle.center().x(), below)), T::side().name()) << "the empty middle";
        // Were the two theme colours equal, the three checks above would pass without the selected
        // row standing out at all.
        EXPECT_NE(T::side().name(), T::window().name());
    }
}

// The menu's card is exactly as wide as the row and stands over it, inside the sidebar; the
// status line is shown in whole clauses and read whole.
TEST(WindowSizes, TheProfileMenuStandsOverItsRowAndTheStatusIsNeverCutMidWord)
{
    for (const QSize size : {kDefault, kSmallest}) {
        SCOPED_TRACE(size.width());
        SizedApp t(size);
        workspace::Sidebar *side = t.sidebar();
        ASSERT_TRUE(side);
        workspace::ProfileRow *row = side->profileRow();
        const QString full = u"로그인 없이 · 이 컴퓨터에 저장"_s;
        EXPECT_EQ(row->status(), full);
        const QString shown = row->shownStatus();
        // A cut status must be a beginning of the full text with no ellipsis. An empty string
        // would also pass as a beginning, hence the minimum length: the first clause, "로그인 없이",
        // has 6 characters with its space and passes the limit of 5.
        EXPECT_FALSE(shown.endsWith(u"…"_s)) << shown.toStdString();
        EXPECT_TRUE(full.startsWith(shown)) << shown.toStdString();
        EXPECT_GE(shown.size(), 5) << shown.toStdString();
        // When clauses were dropped, the tooltip is where the rest can still be read. A status
        // that fits whole asks nothing of the tooltip.
        if (shown != full) {
            EXPECT_TRUE(row->toolTip().contains(full)) << row->toolTip().toStdString();
        }
        // The accessible description carries the full text at both sizes, whether or not the drawn
        // line was shortened.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Description), full);

        t.app->ui().setProfileMenu(true);
        workspace::ProfileMenu *menu = side->profileMenu();
        // Being visible is not enough: while the menu still has a graphics effect set it does not
        // count as settled, and its card is not measured.
        ASSERT_TRUE(waitFor([&] { return menu->isVisible() && !menu->graphicsEffect(); }, 3000));
        QTest::qWait(50);
        const QRect rowRect = t.inWindow(row);
        // The card's rectangle is in the menu's coordinates, so it is shifted by the menu's place
        // in the window before it is set against the row.
        const QRectF card = menu->card().translated(t.inWindow(menu).topLeft());
        EXPECT_NEAR(card.left(), rowRect.left(), 0.5);
        EXPECT_NEAR(card.width(), rowRect.width(), 0.5);
        EXPECT_LE(card.right(), workspace::Sidebar::kWidth) << "past the sidebar's divider";
        // The gap between card and row is 6 pixels, give or take one. With the row's top at 650
        // the card may end anywhere from 643 to 645.
        EXPECT_NEAR(card.bottom(), rowRect.top() - 6, 1.0);
    }
}

// A finished entry with a memo and a folder, open in the panel at the smallest size: every
// row keeps its title readable, and the meta gives way first.
TEST(WindowSizes, ArchiveRowsKeepTheirTitlesBesideAnOpenEntry)
{
    for (const QSize size : {kDefault, kSmallest}) {
        SCOPED_TRACE(size.width());
        SizedApp t(size);
        Store &store = t.app->store();
        ASSERT_TRUE(store.addFolder(u"폴더 02"_s));
        const QStringList titles = {u"주간 보고서 정리"_s, u"디자인 시안 검토하고 의견 남기기"_s, u"메일"_s};
        // Each title is started and finished in turn, which should leave one history entry per
        // title. The count is asserted below, since a missing entry would otherwise just shorten
        // the loop over the rows.
        for (const QString &title : titles) {
            store.startNow(title, u"폴더 02"_s, u"적어둔 메모"_s);
            store.finishNow();
        }
        const QList<HistoryItem> done = store.doneHistory();
        ASSERT_EQ(done.size(), titles.size());
        t.app->ui().go(Pane::archive);
        // Opening one entry brings up the panel that takes width from the rows. The wait below
        // therefore asks for the panel too, not just for the archive.
        t.app->ui().setArchiveDoc(done.first());
        panels::ArchiveView *archive = nullptr;
        ASSERT_TRUE(waitFor([&] {
            archive = t.window->findChild<panels::ArchiveView *>();
            return archive && archive->isVisible() && archive->panel() && archive->panel()->isVisible();
        }, 5000));
        QTest::qWait(300); // the panel's slide in
        // The refresh comes after the slide, so that the rectangles read below belong to the width
        // the rows have beside the fully opened panel.
        archive->refreshNow();
        // This font has to match the one the rows draw their titles with, size 14 with 0.14 taken
        // off after each letter. The natural width computed from it is the yardstick for the check
        // below.
        QFont tf = Font::sans(14);
        tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.14);
        const QFontMetricsF fm(tf);
        for (const HistoryItem &h : done) {
            SCOPED_TRACE(h.title.toStdString());
            QString folder;
            bool memo = false;
            const QRectF title = archive->doneTitleRect(h.id, &folder, &memo);
            ASSERT_FALSE(title.isNull());
            const qreal natural = fm.horizontalAdvance(h.title);
            // A short title must fit whole and a long one must keep at least 112 pixels, with half
            // a pixel for rounding. A title 200 wide needs 111.5, one that is 28 wide needs 27.5.
            EXPECT_GE(title.width() + 0.5, std::min<qreal>(natural, 112)) << "title squeezed to " << title.width();
            // Whatever it keeps, nothing overlaps the panel.
            EXPECT_LE(archive->list()->viewport()->mapTo(archive, title.topRight().toPoint()).x(), archive->panel()->x());
            // Memo mark and folder name are demanded at the default size alone. At the smallest
            // size they may be dropped to leave the title its room, so nothing is said about them
            // there.
            if (size == kDefault) {
                EXPECT_TRUE(memo);
                EXPECT_EQ(folder, u"폴더 02"_s);
            }
        }
    }
}

// With the now item's panel open at the smallest size the column keeps room: the memo's
// placeholder shows its first sentence whole.
TEST(WindowSizes, TheNowColumnKeepsRoomBesideItsPanel)
{
    for (const QSize size : {kDefault, kSmallest}) {
        SCOPED_TRACE(size.width());
        SizedApp t(size);
        // The empty memo matters: it makes the line show its placeholder, which is the text
        // checked below.
        t.app->store().startNow(u"기획안"_s, kInboxName, QString());
        t.app->ui().go(Pane::now);
        t.app->ui().setNowDetail(true);
        now::NowView *view = nullptr;
        // The view is looked up again on each poll, and the wait goes on until the timeline has
        // built the now row, because the memo is reached through that row.
        ASSERT_TRUE(waitFor([&] {
            view = t.window->findChild<now::NowView *>();
            return view && view->isVisible() && view->timeline()->nowRow();
        }, 5000));
        QTest::qWait(400); // the panel's slide in
        // The cast is unchecked, so memoView() must hand out a NoteLine. A null passes through the
        // cast and is caught by the next line.
        auto *memo = static_cast<parts::NoteLine *>(view->timeline()->nowRow()->memoView());
        ASSERT_TRUE(memo);
        EXPECT_GE(memo->width(), 130) << "pane " << view->width() << ", panel " << view->findChild<doc::DocPanel *>()->width()
                                      << ", row " << view->timeline()->nowRow()->width();
        // These are the lines as laid out at the present width. The first one must begin with the
        // placeholder's whole first sentence, so a break inside that sentence fails the test.
        const QStringList lines = memo->shownLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(u"메모를 남겨두세요."_s)) << lines.first().toStdString();
        auto *panel = view->findChild<doc::DocPanel *>();
        ASSERT_TRUE(panel && panel->isVisible());
        EXPECT_LE(t.inWindow(memo).right(), t.inWindow(panel).left()) << "the memo runs under the panel";
        // The panel has a minimum too, so the memo's 130 pixels cannot be won by squeezing the
        // panel instead.
        EXPECT_GE(panel->width(), 280);
    }
}

// After a finish at the foot of a long day, the what-next prompt and its link are in sight.
TEST(WindowSizes, AfterAFinishOnALongDayTheWhatNextPromptIsInSight)
{
    for (const QSize size : {kDefault, kSmallest}) {
        SCOPED_TRACE(size.width());
        SizedApp t(size);
        Store &store = t.app->store();
        // Two hundred finished entries make the day far taller than the view at either size, so
        // the now row and the prompt after it can be seen only if the view scrolls to them.
        for (int i = 0; i < 200; ++i) {
            store.startNow(u"지난 일 %1"_s.arg(i), kInboxName, QString());
            store.finishNow();
        }
        store.startNow(u"기획안"_s, kInboxName, u"메모 한 줄"_s);
        t.app->ui().go(Pane::now);
        now::NowView *view = nullptr;
        ASSERT_TRUE(waitFor([&] {
            view = t.window->findChild<now::NowView *>();
            return view && view->isVisible() && view->timeline()->nowRow();
        }, 5000));
        auto *scroll = view->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        // True when the whole widget lies inside the viewport; a partly cut one does not count. In
        // a viewport 500 high, a widget 40 high at y 480 fails because it ends at 520. Null and
        // hidden widgets give false, so the function can be polled while the timeline is still
        // being rebuilt.
        auto inSight = [&](QWidget *w) {
            if (!w || !w->isVisible())
                return false;
            const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            return scroll->viewport()->rect().contains(r);
        };
        // The now row must be in sight before the finish. Otherwise a failure further down could
        // not be told from a view that had never scrolled to the foot of the day.
        ASSERT_TRUE(waitFor([&] { return inSight(view->timeline()->nowRow()); }, 3000));
        view->finish();
        // The store is polled because the item may leave it some time after finish() returns. The
        // prompt is looked for after that.
        ASSERT_TRUE(waitFor([&] { return !store.s().now.has_value(); }, 5000));
        EXPECT_TRUE(waitFor([&] {
            // Slot and link are fetched anew on each poll instead of being kept from before the
            // finish, since the slot's content changes with its kind.
            return view->timeline()->slotKind() == u"askNext"_s && inSight(view->timeline()->pickSlot())
                && inSight(view->timeline()->pickAnchor());
        }, 3000)) << "slot " << view->timeline()->slotKind().toStdString();
    }
}

// At the smallest size, after the window shrank to it, the now row's "나중에 하기" and "끝냈어요"
// are in the now view's sight and pressable; a long title is cut to a few lines and never runs
// under the floating "+".
TEST(WindowSizes, TheNowRowsActionsStayInSightAfterAResizeAndALongTitleStaysClearOfThePlus)
{
    for (const int length : {20, 300, 1500}) {
        SCOPED_TRACE(length);
        SizedApp t(kDefault);
        QString title;
        // The title repeats seven syllables and a space, which gives it places to wrap. Its length
        // is exact: 20 characters are two full rounds of 8 and then "가나다라". None of the three
        // lengths ends on the space, so the comparison with the accessible name at the end does
        // not hang on a trailing blank.
        for (int i = 0; i < length; ++i)
            title += u"가나다라마바사 "_s[i % 8];
        t.app->store().startNow(title, kInboxName, u"첫 줄\n둘째 줄\n셋째 줄"_s);
        t.app->ui().go(Pane::now);
        now::NowView *view = nullptr;
        ASSERT_TRUE(waitFor([&] {
            view = t.window->findChild<now::NowView *>();
            return view && view->isVisible() && view->timeline()->nowRow();
        }, 5000));
        auto *scroll = view->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        // The same row object is used before and after the window shrinks, so this test relies on
        // a resize laying the row out again and not replacing it.
        now::NowRow *row = view->timeline()->nowRow();
        auto inSight = [&](QWidget *w) {
            if (!w || !w->isVisible())
                return false;
            const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            return scroll->viewport()->rect().contains(r);
        };
        // The row is first given time to settle at the default size. The case under test is a
        // layout that has to adapt, which opening the window small would not exercise.
        QTest::qWait(100);
        t.window->resize(kSmallest);
        ASSERT_TRUE(waitFor([&] { return t.window->size() == kSmallest; }, 3000));
        QTest::qWait(100);
        QWidget *actions = row->actionsView();
        EXPECT_TRUE(waitFor([&] { return inSight(actions); }, 3000))
            << "actions at " << actions->mapTo(scroll->viewport(), QPoint(0, 0)).y() << " in a view of "
            << scroll->viewport()->height();
        // The buttons are looked up by their accessible names, so the test also fails if a button
        // loses the name a screen reader announces.
        for (const QString &name : {u"나중에 하기"_s, u"끝냈어요"_s}) {
            QWidget *button = nullptr;
            for (QWidget *w : actions->findChildren<QWidget *>())
                if (w->accessibleName() == name)
                    button = w;
            ASSERT_TRUE(button) << name.toStdString();
            EXPECT_TRUE(inSight(button)) << name.toStdString();
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(a && a->actionInterface());
            // Being in the viewport is a matter of geometry; this asks what assistive technology
            // is told. The button must be reported as neither invisible nor offscreen, and it must
            // offer the press action. The action is not carried out.
            EXPECT_FALSE(a->state().invisible || a->state().offscreen) << name.toStdString();
            EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        // The title's drawn box keeps clear of the "+", the whole title for a screen reader.
        auto *fab = t.window->findChild<parts::CaptureFab *>();
        ASSERT_TRUE(fab && fab->isVisible());
        // titleRect() is in the row's coordinates, so its corner is mapped through the row. The
        // drawn box is used because it tells where the title is painted.
        const QRectF titleBox = row->titleRect();
        const QRect shownTitle(row->mapTo(t.window, titleBox.topLeft().toPoint()), titleBox.size().toSize());
        // Only the button's circle counts here, as the title may come near the shadow around it.
        // The scrolling test further down is stricter and takes the whole widget.
        const QRect plus(fab->mapTo(t.window, fab->circle().toRect().topLeft()), fab->circle().toRect().size());
        EXPECT_FALSE(shownTitle.intersects(plus)) << "title " << shownTitle.bottom() << ", + from " << plus.top();
        auto *titleWidget = row->findChild<QWidget *>(u"nowTitle"_s);
        ASSERT_TRUE(titleWidget);
        EXPECT_EQ(titleWidget->accessibleName(), title);
    }
}

// Scrolled to its end, a pane's last row lies clear of the floating "+": the archive's last entry
// (its arrow at the right end) and the team feed's last row (its meta at the right end).
TEST(WindowSizes, TheLastRowsScrollClearOfTheCaptureButton)
{
    // A pane's open function fills the store, shows the pane and returns its list, with the index
    // of the last real row written to last. A null return means that the pane never appeared, and
    // the caller asserts on it.
    struct Case {
        const char *pane;
        std::function<kit::PaintedList *(SizedApp &, int *last)> open;
    } cases[] = {
        {"archive", [](SizedApp &t, int *last) -> kit::PaintedList * {
             for (int i = 0; i < 40; ++i) {
                 t.app->store().startNow(u"끝낸 일 %1"_s.arg(i), kInboxName, QString());
                 t.app->store().finishNow();
             }
             t.app->ui().go(Pane::archive);
             panels::ArchiveView *archive = nullptr;
             // The lookup is assigned inside the condition, so archive is set by the same poll
             // that finds it visible and stays null as long as there is no such view.
             if (!waitFor([&] { return (archive = t.window->findChild<panels::ArchiveView *>()) && archive->isVisible(); }, 5000))
                 return nullptr;
             archive->refreshNow();
             // The item keyed "bottom" comes after the entries, so the row one before it is the
             // last entry. The caller refuses a negative index.
             kit::PaintedList *list = archive->list();
             *last = list->indexOf(u"bottom"_s) - 1;
             return list;
         }},
        {"team feed", [](SizedApp &t, int *last) -> kit::PaintedList * {
             Team team = Team::create(u"디자인팀"_s);
             TeamMember mate;
             mate.id = QUuid::createUuid();
             mate.userID = QUuid::createUuid();
             mate.name = u"지훈"_s;
             team.members = {mate};
             QList<TeamCard> cards;
             for (int i = 0; i < 30; ++i) {
                 TeamCard c = TeamCard::create(u"끝낸 팀 일 %1"_s.arg(i));
                 c.doneBy = mate.name;
                 c.doneByID = mate.userID;
                 // Each card is finished one minute before the previous one, from 1 minute ago for
                 // the first to 30 minutes ago for the last. The distinct times leave no ties in a
                 // feed ordered by time.
                 c.doneAt = QDateTime::currentDateTimeUtc().addSecs(-60 * (i + 1));
                 cards.append(c);
             }
             team.folders = {TeamFolder{u"개발"_s, cards}};
             // The state is copied, changed and put back in one step, so the team, its being the
             // active one and the team switch all arrive together.
             AppState s = t.app->store().s();
             s.teams = {team};
             s.activeTeamID = team.id;
             s.teamEnabled = true;
             t.app->store().setS(s);
             t.app->ui().go(Pane::team);
             teamui::TeamStatusView *view = nullptr;
             // The wait includes a feed that is not empty, because last() must not be called on an
             // empty list.
             if (!waitFor([&] { return (view = t.window->findChild<teamui::TeamStatusView *>()) && view->isVisible()
                                      && !view->feedKeys().isEmpty(); }, 5000))
                 return nullptr;
             *last = view->rows()->indexOf(view->feedKeys().last());
             return view->rows();
         }},
    };
    for (const Case &c : cases) {
        for (const QSize size : {kDefault, kSmallest}) {
            SCOPED_TRACE(std::string(c.pane) + " at " + std::to_string(size.width()));
            SizedApp t(size);
            // Starts at -1 so that an open function that never sets it is caught by the check
            // below.
            int last = -1;
            kit::PaintedList *list = c.open(t, &last);
            ASSERT_TRUE(list);
            ASSERT_GE(last, 0);
            auto *fab = t.window->findChild<parts::CaptureFab *>();
            ASSERT_TRUE(waitFor([&] { return fab && fab->isVisible(); }, 3000));
            // The maximum is read after the list is filled and shown, as it depends on the
            // content's height. Events are then processed so that the row's rectangle is read
            // after the scroll has taken effect.
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            QApplication::processEvents();
            const QRect row = list->rowRect(last);
            const QRect shown(list->viewport()->mapTo(t.window, row.topLeft()), row.size());
            // The whole button: a press on its shadow's room reaches nothing beneath either.
            const QRect plus(fab->mapTo(t.window, QPoint(0, 0)), fab->size());
            // The row must end above the button whatever its width. QRect's bottom is the last row
            // of pixels inside it, so a row ending right at the button passes: 599 against a top
            // of 600.
            EXPECT_LE(shown.bottom(), plus.top()) << "row " << shown.bottom() << ", + from " << plus.top();
        }
    }
}

// A rename refused at the foot of the folder order sheet (49 folders) shows why and keeps its
// editor in view: the line comes at the cost of the rows' room, not of the row being renamed.
TEST(WindowSizes, ARefusedRenameAtTheFootOfTheFolderSheetKeepsItsEditorInView)
{
    for (const QSize size : {kDefault, kSmallest}) {
        SCOPED_TRACE(size.width());
        SizedApp t(size);
        AppState s = t.app->store().s();
        // The number is padded to two digits, giving "폴더 01" to "폴더 49". Each name goes into both
        // the order and the folder map, so that the two agree.
        for (int i = 1; i <= 49; ++i) {
            s.folderOrder.append(u"폴더 %1"_s.arg(i, 2, 10, QLatin1Char('0')));
            s.folders.insert(s.folderOrder.last(), {});
        }
        t.app->store().setS(s);
        t.app->ui().go(Pane::works);
        t.app->ui().setFolderSheet(true);
        workspace::FolderOrderSheet *sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = t.window->findChild<workspace::FolderOrderSheet *>()) && sheet->isVisible(); }, 5000));
        auto *rows = sheet->findChild<QScrollArea *>(u"orderRows"_s);
        ASSERT_TRUE(rows);
        // The last of the 49 folders is renamed, so the editor sits at the foot of the scrolled
        // rows, where any height taken away from them would hide it first.
        sheet->startRename(u"폴더 49"_s);
        text::RuledField *field = sheet->renameField();
        ASSERT_TRUE(field);
        auto inView = [&] {
            const QRect r(field->mapTo(rows->viewport(), QPoint(0, 0)), field->size());
            return field->isVisible() && rows->viewport()->rect().contains(r);
        };
        ASSERT_TRUE(waitFor(inView, 3000)) << "the editor starts in view";
        // "폴더 01" belongs to another folder, which is what gets the rename refused. The change
        // handler is called directly, so the sheet hears of the new name as it would from typing.
        field->setFieldText(u"폴더 01"_s);
        if (field->onText)
            field->onText(u"폴더 01"_s);
        field->onSubmit();
        ASSERT_FALSE(sheet->refusal().isEmpty()) << "the name in use is refused";
        QTest::qWait(50);
        EXPECT_TRUE(waitFor(inView, 3000)) << "the refusal pushed the editor out of view";
        // The refusal has to leave the same field object open, so that the person can correct the
        // name without starting again.
        EXPECT_TRUE(sheet->renameField() == field && field->isVisible());
    }
}

// Five copies of the phrase, with the space after the last one trimmed so that the folder's name
// does not end in a blank.
const QString kLongFolder = u"오래 묵혀 둔 아주 긴 폴더 이름 "_s.repeated(5).trimmed();
// The phrase has 26 characters; two copies make 52, cut to 40.
const QString kLongPerson = u"바다처럼 넓은 마음을 가진 이름이 아주 긴 팀원"_s.repeated(2).left(40);


// What the line shows and what it must keep whole at its end.
struct Shown {
    // The text as drawn, after any shortening. The functions below return an empty Shown when
    // their view did not appear, and the test reports that as a failure of its own.
    QString text;
    QString kept;
};

struct Case {
    const char *view;
    std::function<Shown(SizedApp &)> open;
};

// Puts one card created 9 days ago into the long-named folder and reads its line in the review
// panel. The expected ending leaves out the number of days, so just the wording after it is fixed.
Shown review(SizedApp &t)
{
    AppState s = t.app->store().s();
    Card old = Card::create(u"지난달에 적어둔 일"_s);
    old.createdAt = QDateTime::currentDateTimeUtc().addDays(-9);
    s.folderOrder.append(kLongFolder);
    s.folders.insert(kLongFolder, {old});
    t.app->store().setS(s);
    t.app->ui().go(Pane::works);
    t.app->ui().setPanel(SidePanel::review());
    panels::SidePanelView *panel = nullptr;
    waitFor([&] { return (panel = t.window->findChild<panels::SidePanelView *>()) && panel->isVisible() && !panel->rows().isEmpty(); }, 5000);
    if (!panel)
        return {};
    return {panel->metaShown(old.id), u"일 전"_s};
}

// The card names its assignee by both name and user id, matching the team's one member. The long
// name is in the member record, and the line read is the one in the team card's panel.
Shown assignee(SizedApp &t)
{
    Team team = Team::create(u"디자인팀"_s);
    TeamMember mate;
    mate.id = QUuid::createUuid();
    mate.userID = QUuid::createUuid();
    mate.name = kLongPerson;
    team.members = {mate};
    TeamCard card = TeamCard::create(u"시안 정리"_s);
    card.assignee = mate.name;
    card.assigneeID = mate.userID;
    team.folders = {TeamFolder{u"개발"_s, {card}}};
    AppState s = t.app->store().s();
    s.teams = {team};
    s.activeTeamID = team.id;
    s.teamEnabled = true;
    t.app->store().setS(s);
    t.app->ui().go(Pane::teamhome);
    t.app->ui().setTeamDoc(TeamDocRef{team.id, card.id});
    teamui::TeamDocPanel *panel = nullptr;
    // The wait asks for a width above zero because how much of the name is cut depends on it. The
    // refresh further down then lays the line out for that width.
    waitFor([&] { return (panel = t.window->findChild<teamui::TeamDocPanel *>()) && panel->isVisible() && panel->width() > 0; }, 5000);
    testwait::pastTimers(0);
    if (!panel)
        return {};
    panel->refreshNow();
    return {panel->assignShown(), u" 할 예정"_s};
}

// The folder is empty and one card waits in the inbox, so there is something to bring in. The
// folder is selected first and the popover opened for it afterwards.
Shown import(SizedApp &t)
{
    AppState s = t.app->store().s();
    s.folderOrder.append(kLongFolder);
    s.folders.insert(kLongFolder, {});
    s.inbox.append(Card::create(u"가져올 일"_s));
    t.app->store().setS(s);
    t.app->ui().go(Pane::works);
    t.app->ui().setWorksSeg(kLongFolder);
    t.app->ui().setPickFor(kLongFolder);
    parts::OneLine *subtitle = nullptr;
    waitFor([&] { return (subtitle = t.window->findChild<parts::OneLine *>(u"importSubtitle"_s)) && subtitle->isVisible(); }, 5000);
    if (!subtitle)
        return {};
    // The expected ending starts at the closing quotation mark around the folder's name, so the
    // cut has to fall inside the quotes.
    return {subtitle->shownText(), u"’으로 옮겨요"_s};
}

// Needs no prepared state beyond the seed: the long text here is the search query, repeated four
// times, which matches no card. The picker must be open before the query is set.
Shown picker(SizedApp &t)
{
    t.app->ui().go(Pane::now);
    now::NowView *view = nullptr;
    waitFor([&] { return (view = t.window->findChild<now::NowView *>()) && view->isVisible(); }, 5000);
    if (!view)
        return {};
    view->openPick();
    now::PickPopover *pick = nullptr;
    if (!waitFor([&] { return (pick = view->picker()) && pick->isVisible(); }, 3000))
        return {};
    pick->setQuery(u"아무데도 없는 아주 긴 검색어 "_s.repeated(4));
    auto *empty = pick->findChild<parts::OneLine *>(u"pickEmpty"_s);
    if (!empty || !waitFor([&] { return empty->isVisible() && empty->width() > 0; }, 3000))
        return {};
    return {empty->shownText(), u"카드가 없어요 — ⏎ 새로 만들고 시작"_s};
}

// Long names: each line that names something keeps what it says about it whole, and the name
// gives way (the review's age, the assignee's verb, the import's "으로 옮겨요", the picker's key
// hint).
TEST(WindowSizes, ALongNameGivesWayAndWhatIsSaidAboutItStays)
{
    // Four views at two sizes make eight launches, each with a state of its own, so that no long
    // name is carried over from one case to the next.
    const Case cases[] = {
        {"stale-card review: the age", review},
        {"team card's assignee: the verb", assignee},
        {"import popover: where the cards go", import},
        {"picker without a match: the key hint", picker},
    };
    for (const Case &c : cases) {
        for (const QSize size : {kDefault, kSmallest}) {
            SCOPED_TRACE(std::string(c.view) + " at " + std::to_string(size.width()));
            SizedApp t(size);
            const Shown shown = c.open(t);
            ASSERT_FALSE(shown.text.isEmpty()) << "the view never showed";
            // The two checks belong together. The ending alone would also pass on a line wide
            // enough for everything, so the ellipsis proves that something really had to be cut.
            EXPECT_TRUE(shown.text.endsWith(shown.kept)) << shown.text.toStdString();
            EXPECT_TRUE(shown.text.contains(u"…"_s)) << "the long name fits whole: " << shown.text.toStdString();
        }
    }
}

} // namespace
