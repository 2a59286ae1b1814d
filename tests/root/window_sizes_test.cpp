// The composed window at its default size (940 × 706) and at its smallest (760 × 560): the
// sidebar's colours and its profile row and menu, the archive's rows beside an open entry, the
// now column beside its panel and the what-next prompt after a finish on a long day.
#include "app/UIState.h"
#include "store/Store.h"
#include "support/RealApp.h"
#include "ui/kit/PlainText.h"
#include "ui/now/NowView.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/panels/ArchiveView.h"
#include "ui/parts/NowBlocks.h"
#include "ui/support.h"
#include "ui/theme/Theme.h"
#include "ui/workspace/ProfileRow.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

const QSize kDefault(940, 706);
const QSize kSmallest(760, 560);

struct SizedApp {
    explicit SizedApp(QSize size)
    {
        EXPECT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        window = app->window();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(waitFor([&] { return window->size() == size; }, 3000));
    }

    workspace::Sidebar *sidebar() const
    {
        auto *w = window->findChild<workspace::WorkspaceView *>();
        return w ? w->sidebar() : nullptr;
    }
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
        return window->grab().toImage();
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QWidget *window = nullptr;
};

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
        ASSERT_TRUE(waitFor([&] { return side->worksRow()->isVisible(); }));
        const QImage shot = t.look();
        const QRect works = t.inWindow(side->worksRow());
        const QRect archive = t.inWindow(side->archiveRow());
        const QRect middle = t.inWindow(side->rows()->viewport());
        // Left of the text, inside each row; and in the empty part below the rows.
        EXPECT_EQ(rgb(shot.pixel(works.left() + 4, works.center().y())), T::window().name()) << "the selected band";
        EXPECT_EQ(rgb(shot.pixel(archive.left() + 4, archive.center().y())), T::side().name()) << "a row not selected";
        const int below = archive.bottom() + 12;
        ASSERT_LT(below, middle.bottom());
        EXPECT_EQ(rgb(shot.pixel(middle.center().x(), below)), T::side().name()) << "the empty middle";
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
        EXPECT_FALSE(shown.endsWith(u"…"_s)) << shown.toStdString();
        EXPECT_TRUE(full.startsWith(shown)) << shown.toStdString();
        EXPECT_GE(shown.size(), 5) << shown.toStdString();
        if (shown != full) {
            EXPECT_TRUE(row->toolTip().contains(full)) << row->toolTip().toStdString();
        }
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Description), full);

        t.app->ui().setProfileMenu(true);
        workspace::ProfileMenu *menu = side->profileMenu();
        ASSERT_TRUE(waitFor([&] { return menu->isVisible() && !menu->graphicsEffect(); }, 3000));
        QTest::qWait(50);
        const QRect rowRect = t.inWindow(row);
        const QRectF card = menu->card().translated(t.inWindow(menu).topLeft());
        EXPECT_NEAR(card.left(), rowRect.left(), 0.5);
        EXPECT_NEAR(card.width(), rowRect.width(), 0.5);
        EXPECT_LE(card.right(), workspace::Sidebar::kWidth) << "past the sidebar's divider";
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
        for (const QString &title : titles) {
            store.startNow(title, u"폴더 02"_s, u"적어둔 메모"_s);
            store.finishNow();
        }
        const QList<HistoryItem> done = store.doneHistory();
        ASSERT_EQ(done.size(), titles.size());
        t.app->ui().go(Pane::archive);
        t.app->ui().setArchiveDoc(done.first());
        panels::ArchiveView *archive = nullptr;
        ASSERT_TRUE(waitFor([&] {
            archive = t.window->findChild<panels::ArchiveView *>();
            return archive && archive->isVisible() && archive->panel() && archive->panel()->isVisible();
        }, 5000));
        QTest::qWait(300); // the panel's slide in
        archive->refreshNow();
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
            EXPECT_GE(title.width() + 0.5, std::min<qreal>(natural, 112)) << "title squeezed to " << title.width();
            // Whatever it keeps, nothing overlaps the panel.
            EXPECT_LE(archive->list()->viewport()->mapTo(archive, title.topRight().toPoint()).x(), archive->panel()->x());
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
        t.app->store().startNow(u"기획안"_s, kInboxName, QString());
        t.app->ui().go(Pane::now);
        t.app->ui().setNowDetail(true);
        now::NowView *view = nullptr;
        ASSERT_TRUE(waitFor([&] {
            view = t.window->findChild<now::NowView *>();
            return view && view->isVisible() && view->timeline()->nowRow();
        }, 5000));
        QTest::qWait(400); // the panel's slide in
        auto *memo = static_cast<parts::NoteLine *>(view->timeline()->nowRow()->memoView());
        ASSERT_TRUE(memo);
        EXPECT_GE(memo->width(), 130) << "pane " << view->width() << ", panel " << view->findChild<doc::DocPanel *>()->width()
                                      << ", row " << view->timeline()->nowRow()->width();
        const QStringList lines = memo->shownLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(u"메모를 남겨두세요."_s)) << lines.first().toStdString();
        auto *panel = view->findChild<doc::DocPanel *>();
        ASSERT_TRUE(panel && panel->isVisible());
        EXPECT_LE(t.inWindow(memo).right(), t.inWindow(panel).left()) << "the memo runs under the panel";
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
        auto inSight = [&](QWidget *w) {
            if (!w || !w->isVisible())
                return false;
            const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            return scroll->viewport()->rect().contains(r);
        };
        ASSERT_TRUE(waitFor([&] { return inSight(view->timeline()->nowRow()); }, 3000));
        view->finish();
        ASSERT_TRUE(waitFor([&] { return !store.s().now.has_value(); }, 5000));
        EXPECT_TRUE(waitFor([&] {
            return view->timeline()->slotKind() == u"askNext"_s && inSight(view->timeline()->pickSlot())
                && inSight(view->timeline()->pickAnchor());
        }, 3000)) << "slot " << view->timeline()->slotKind().toStdString();
    }
}

} // namespace
