// The tip layer inside a real workspace with the now pane: it finds the pointed control through
// the anchors, follows it, lets every click but those on its card reach the window beneath, and
// shows nothing when there is no tip or its control is not on screen.
#include "support/Wait.h"
#include "ui/ShownTexts.h"
#include "store/Store.h"
#include "ui/kit/AnchorRegistry.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/now/NowView.h"
#include "ui/doc/DocPanel.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoTextView.h"
#include "ui/tour/TourTips.h"
#include "ui/workspace/WorkspaceTestEnv.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::tour;
using namespace varno::workspace;


namespace {

class TipsViewTest : public ::testing::Test {
protected:
    void make(TourMode mode, int tip, const std::function<void(AppState &)> &seed = {})
    {
        t = std::make_unique<WorkspaceTestEnv>(seed);
        t->store->startNow(QStringLiteral("보고서 정리"), kInboxName, QString());
        tour = std::make_unique<Tour>();
        tour->setMode(mode);
        tour->setStep(TourStep::appTips);
        tour->setTip(tip);
        tour->setActive(true);
        tour->onNextTip = [this] {
            ++nexts;
            tour->setTip(tour->tip() + 1);
        };
        tour->onFinish = [this] {
            ++finishes;
            tour->setActive(false);
        };
        t->env.tour = tour.get();
        WorkspaceFactories f;
        f.panes[Pane::now] = now::makeNowPane;
        f.tips = makeTourTips;
        view = std::make_unique<WorkspaceView>(t->env, std::move(f));
        view->resize(940, 706);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        tips = view->findChild<TourTips *>();
        ASSERT_NE(tips, nullptr);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        tips->flush();
    }
    // The pointed control's rectangle in the workspace, as the registry has it.
    QRectF anchor(Tour::Target target) const
    {
        return QRectF(view->env().anchors->rect(Tour::targetName(target)));
    }
    // A press and release routed by the window, as a real pointer's would be.
    void clickAt(QPoint p) { QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, p); }
    // True when a click at `p` would land on the overlay layer (the tips' card is one of its items).
    bool takenByTips(QPoint p) const
    {
        QWidget *w = view->childAt(p);
        QWidget *overlay = view->env().overlay;
        return w && (w == overlay || overlay->isAncestorOf(w));
    }
    bool cardHasText(const QString &text) const
    {
        return testui::shownTexts(tips).contains(text);
    }
    QAbstractButton *cardButton(const QString &label) const
    {
        for (QAbstractButton *b : tips->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(tips) && b->text() == label)
                return b;
        return nullptr;
    }
    // The card at rest where the model puts it.
    void expectPlaced(Tour::Target target)
    {
        auto at = [&] { return tourtips::placeFor(target, anchor(target), QSizeF(view->size())).toPoint(); };
        WAIT_FOR(tips->geometry().topLeft() == at(), 2000);
    }

    std::unique_ptr<WorkspaceTestEnv> t;
    std::unique_ptr<Tour> tour;
    std::unique_ptr<WorkspaceView> view;
    TourTips *tips = nullptr;
    int nexts = 0;
    int finishes = 0;
};

TEST_F(TipsViewTest, TheTitleCardFindsTheNowTitleAndFollowsAResize)
{
    make(TourMode::personal, 0);
    ASSERT_EQ(tips->shown().kind, tourtips::View::Kind::card);
    ASSERT_FALSE(anchor(Tour::Target::title).isEmpty());
    EXPECT_TRUE(tips->isVisible());
    EXPECT_TRUE(cardHasText(QStringLiteral("‘보고서 정리’를 눌러보세요.")));
    expectPlaced(Tour::Target::title);
    // The ring hugs the title's text, not the whole row.
    auto *title = view->findChild<QWidget *>(QStringLiteral("nowTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_LT(anchor(Tour::Target::title).width(), title->width());
    ASSERT_TRUE(tips->ringView()->isVisible());
    EXPECT_TRUE(tips->ringView()->geometry().contains(
        tourtips::ringRect(Tour::Target::title, anchor(Tour::Target::title)).toAlignedRect()));

    // A narrower window moves the title and the card with it; the card keeps 12 from the edge.
    view->resize(760, 600);
    settle();
    expectPlaced(Tour::Target::title);
    EXPECT_LE(tips->geometry().right() + 1, 760 - 12);
    EXPECT_TRUE(tips->ringView()->geometry().contains(
        tourtips::ringRect(Tour::Target::title, anchor(Tour::Target::title)).toAlignedRect()));

}

TEST_F(TipsViewTest, TheCardFollowsTheTitleThroughScrollingAndWaitsWhileItIsOutOfSight)
{
    make(TourMode::personal, 0, [](AppState &s) {
        // A long morning pushes the now row down the scrolled timeline.
        for (int i = 0; i < 24; ++i) {
            HistoryItem h;
            h.id = QUuid::createUuid();
            h.folder = kInboxName;
            h.title = QStringLiteral("오전 일 ") + QString::number(i + 1);
            h.at = QDateTime(QDate(2026, 3, 9), QTime(6, 0)).addSecs(i * 300);
            h.endedAt = h.at.addSecs(240);
            s.history << h;
        }
    });
    auto *title = view->findChild<QWidget *>(QStringLiteral("nowTitle"));
    ASSERT_NE(title, nullptr);
    QAbstractScrollArea *scroll = nullptr;
    for (QWidget *w = title->parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QAbstractScrollArea *>(w);
    ASSERT_NE(scroll, nullptr);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);

    bar->setValue(bar->maximum());
    settle();
    WAIT_FOR(tips->isVisible(), 2000);
    expectPlaced(Tour::Target::title);
    const QRectF low = anchor(Tour::Target::title);
    bar->setValue(bar->maximum() - 40);
    settle();
    EXPECT_EQ(anchor(Tour::Target::title), low.translated(0, 40));
    expectPlaced(Tour::Target::title);

    // Scrolled away: no card and no ring until the title is back.
    bar->setValue(0);
    settle();
    EXPECT_FALSE(tips->isVisible());
    EXPECT_FALSE(tips->ringView()->isVisible());
    bar->setValue(bar->maximum());
    settle();
    EXPECT_TRUE(tips->isVisible());
    EXPECT_TRUE(tips->ringView()->isVisible());
}

TEST_F(TipsViewTest, EachNewTipRisesInOnceAndLessMotionPlacesItAtOnce)
{
    make(TourMode::personal, 0);
    expectPlaced(Tour::Target::title);
    WAIT_FOR(tips->graphicsEffect() == nullptr, 2000);
    const auto at = [this](Tour::Target target) {
        return tourtips::placeFor(target, anchor(target), QSizeF(view->size())).toPoint();
    };
    // A new title is quoted at once, in place: the same tip does not rise in again.
    t->store->startNow(QStringLiteral("책"), kInboxName, QString());
    settle();
    EXPECT_TRUE(cardHasText(QStringLiteral("‘책’을 눌러보세요.")));
    EXPECT_EQ(tips->geometry().topLeft(), at(Tour::Target::title));
    EXPECT_EQ(tips->graphicsEffect(), nullptr);

    // The next tip starts below its place, faded, and settles there.
    tour->setTip(2);
    settle();
    EXPECT_GT(tips->geometry().top(), at(Tour::Target::works).y());
    EXPECT_NE(tips->graphicsEffect(), nullptr);
    expectPlaced(Tour::Target::works);
    WAIT_FOR(tips->graphicsEffect() == nullptr, 2000);

    // With less motion it is simply there.
    struct LessMotion {
        LessMotion() { qputenv("VARNO_REDUCE_MOTION", "1"); }
        ~LessMotion() { qputenv("VARNO_REDUCE_MOTION", "0"); }
    } lessMotion;
    tour->setTip(3);
    settle();
    EXPECT_EQ(tips->geometry().bottom() + 1, view->height() - 28);
    EXPECT_EQ(tips->graphicsEffect(), nullptr);
}

TEST_F(TipsViewTest, ClicksReachTheWindowEverywhereButOnTheCard)
{
    make(TourMode::personal, 2);
    ASSERT_EQ(tips->shown().target, Tour::Target::works);
    expectPlaced(Tour::Target::works);
    const QRect row = anchor(Tour::Target::works).toRect();
    const QRect card = tips->geometry();
    ASSERT_TRUE(tips->ringView()->isVisible());
    ASSERT_TRUE(tips->shadowView()->isVisible());

    // On the card: the layer takes it. Under the ring, in the shadow, beside it: the window does.
    EXPECT_TRUE(takenByTips(card.center()));
    EXPECT_FALSE(takenByTips(row.topLeft() + QPoint(1, 1)));
    EXPECT_FALSE(takenByTips(QPoint(card.center().x(), card.bottom() + 8)));
    EXPECT_FALSE(takenByTips(QPoint(card.right() + 6, card.center().y())));

    // The ring and the shadow stay above the overlay layer, which lifts itself over new children.
    new QWidget(view.get());
    settle();
    const QObjectList &stack = view->children();
    EXPECT_GT(stack.indexOf(tips->ringView()), stack.indexOf(view->env().overlay));
    EXPECT_GT(stack.indexOf(tips->shadowView()), stack.indexOf(view->env().overlay));

    // The pointed row takes a real click through the ring.
    clickAt(row.center());
    settle();
    EXPECT_EQ(t->ui.pane(), Pane::works);
}

TEST_F(TipsViewTest, TheButtonsAdvanceTheTipsAndTheClosingPillFinishes)
{
    make(TourMode::personal, 1);
    // The memo pill waits for the document panel of the current item.
    EXPECT_FALSE(tips->isVisible());
    t->ui.setNowDetail(true);
    settle();
    WAIT_FOR(tips->isVisible(), 2000);
    ASSERT_EQ(tips->shown().target, Tour::Target::memo);
    expectPlaced(Tour::Target::memo);
    QAbstractButton *next = cardButton(QStringLiteral("다음"));
    ASSERT_NE(next, nullptr);
    clickAt(next->mapTo(view.get(), next->rect().center()));
    settle();
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(tips->shown().target, Tour::Target::works);
    EXPECT_EQ(tips->shown().identity, 2);

    // Past the last tip: the closing pill, centred 28 above the bottom.
    tour->setTip(3);
    settle();
    ASSERT_EQ(tips->shown().kind, tourtips::View::Kind::closing);
    EXPECT_FALSE(tips->ringView()->isVisible());
    WAIT_FOR(tips->geometry().bottom() + 1 == view->height() - 28, 2000);
    EXPECT_NEAR(tips->geometry().center().x(), view->width() / 2, 1);
    view->resize(800, 620);
    settle();
    EXPECT_EQ(tips->geometry().bottom() + 1, 620 - 28);
    EXPECT_NEAR(tips->geometry().center().x(), 400, 1);
    QAbstractButton *start = cardButton(QStringLiteral("시작하기"));
    ASSERT_NE(start, nullptr);
    clickAt(start->mapTo(view.get(), start->rect().center()));
    settle();
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(tips->isVisible());
    EXPECT_FALSE(tips->ringView()->isVisible());
    EXPECT_FALSE(tips->shadowView()->isVisible());
}

TEST_F(TipsViewTest, NothingShowsWithoutATipOrWhileItsControlIsOffScreen)
{
    make(TourMode::personal, 1);
    // The document panel of another item leaves the memo unmarked.
    Card other = Card::create(QStringLiteral("다른 카드"));
    t->edit([&](AppState &s) { s.inbox << other; });
    t->ui.setCardDoc(CardRef{other.id, kInboxName});
    settle();
    EXPECT_FALSE(tips->isVisible());
    EXPECT_FALSE(tips->ringView()->isVisible());

    // The works tip follows the sidebar: gone while it is folded, back when it opens.
    tour->setTip(2);
    settle();
    WAIT_FOR(tips->isVisible(), 2000);
    t->ui.setSidebarCollapsed(true);
    WAIT_FOR(!tips->isVisible(), 2000);
    EXPECT_FALSE(tips->ringView()->isVisible());
    t->ui.setSidebarCollapsed(false);
    WAIT_FOR(tips->isVisible(), 2000);
    expectPlaced(Tour::Target::works);

    // Another step, or a tour that ended: no card and no ring, whatever is marked.
    tour->setStep(TourStep::folderSaved);
    settle();
    EXPECT_FALSE(tips->isVisible());
    tour->setStep(TourStep::appTips);
    settle();
    EXPECT_TRUE(tips->isVisible());
    tour->setActive(false);
    settle();
    EXPECT_FALSE(tips->isVisible());
    EXPECT_FALSE(tips->ringView()->isVisible());
}

// The memo tip rings the memo and gives it the keyboard: what the person types at once lands
// in the memo.
TEST_F(TipsViewTest, TheMemoTipGivesTheMemoTheKeyboard)
{
    make(TourMode::personal, 1);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    t->ui.setNowDetail(true);
    settle();
    WAIT_FOR(tips->isVisible() && tips->shown().target == Tour::Target::memo, 2000);
    settle();
    // Typed as the window system hands keys over: to whatever has the window's focus.
    for (const QChar c : QStringLiteral("memo one"))
        QTest::keyClick(view->windowHandle(), c.toLatin1());
    auto *doc = view->findChild<doc::DocPanel *>();
    ASSERT_TRUE(doc && doc->memoArea());
    EXPECT_TRUE(doc->memoArea()->editor()->view()->hasFocus());
    WAIT_FOR(t->store->s().now && t->store->s().now->context == QStringLiteral("memo one"), 2000);
}

TEST_F(TipsViewTest, TheMemoPillFindsThePanelAgainAfterAnotherPane)
{
    make(TourMode::personal, 1);
    t->ui.setNowDetail(true);
    settle();
    WAIT_FOR(tips->isVisible(), 2000);
    auto *doc = view->findChild<doc::DocPanel *>();
    WAIT_FOR(doc && doc->isVisible() && !doc->graphicsEffect(), 5000); // the panel's own slide in has ended
    const QRectF memo = anchor(Tour::Target::memo);
    // The panel stays open while another pane shows; back on the now pane it is where it was,
    // at the right of the pane, and the pill beside it.
    t->ui.go(Pane::works);
    settle();
    EXPECT_FALSE(tips->isVisible());
    t->ui.go(Pane::now);
    settle();
    WAIT_FOR(tips->isVisible(), 2000);
    WAIT_FOR(anchor(Tour::Target::memo) == memo, 2000);
    expectPlaced(Tour::Target::memo);
}

} // namespace
