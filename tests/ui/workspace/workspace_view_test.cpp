// The workspace window offscreen: panes switch through the factories, bars and layers follow the
// navigation state, the sidebar and the profile menu act through it, and the window's
// accessible tree carries the sidebar's texts.
#include "support/Wait.h"
#include "ui/kit/AnchorRegistry.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/Toast.h"
#include "ui/workspace/ProfileRow.h"
#include "ui/workspace/ShortcutsView.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/SidebarNowCard.h"
#include "ui/workspace/WorkspaceBars.h"
#include "ui/workspace/WorkspaceControls.h"
#include "ui/workspace/WorkspaceTestEnv.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::workspace;

// Waits for a condition while the event loop runs; a gtest failure when it never holds.

namespace {

// Each test builds a workspace window over a WorkspaceTestEnv, changes the navigation state, the
// store or the clock, or presses a widget, and reads back panes, layers, geometry and state. The
// seed given to make() shapes the AppState before the view exists, and the factories supply the
// panes and layers a test wants to recognise. What the view does at once is checked straight after
// the change; what waits on posted events is checked after settle(), and what is animated is
// polled with WAIT_FOR. The midnight test builds its env and view by hand, and the ShortcutsView
// test needs no fixture.
class WorkspaceViewTest : public ::testing::Test {
protected:
    // Call it first in a test, since t and view are null until then. An empty seed or a factory
    // set with no entries is allowed. A failed ASSERT in here leaves make() only, not the test
    // that called it.
    void make(const std::function<void(AppState &)> &seed = {}, WorkspaceFactories f = {})
    {
        t = std::make_unique<WorkspaceTestEnv>(seed);
        view = std::make_unique<WorkspaceView>(t->env, std::move(f));
        view->resize(940, 706);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }
    // Handling one event may post another, so a single round is not enough for a rebuild followed
    // by a deletion. Deferred deletes are sent by hand because processEvents() does not promise to
    // deliver them outside a running event loop.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // A pane without the property gives an empty string, so a comparison fails with a readable
    // message.
    QString pane() const { return view->paneWidget()->property("varnoPane").toString(); }
    UIState &ui() { return t->ui; }

    // Declared before view so that it is destroyed after it: the view is built from t->env and
    // must go first.
    std::unique_ptr<WorkspaceTestEnv> t;
    std::unique_ptr<WorkspaceView> view;
};

// A pane made by a factory: records what it was built with.
QWidget *labelPane(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("factoryPane"));
    return l;
}

TEST_F(WorkspaceViewTest, PanesComeFromFactoriesOrPlaceholdersAndTheShortcutsPaneIsReal)
{
    WorkspaceFactories f;
    int built = 0;
    // The view calls this with its own ScreenEnv, so the check inside shows that the store is
    // already in place when a pane is built.
    f.panes[Pane::works] = [&built](parts::ScreenEnv &env, QWidget *parent) {
        ++built;
        EXPECT_NE(env.store, nullptr);
        return labelPane(QStringLiteral("works"), parent);
    };
    make({}, std::move(f));
    EXPECT_EQ(pane(), QStringLiteral("now"));
    // Only the works pane has a factory here, so the now pane falls back to a placeholder.
    EXPECT_EQ(view->paneWidget()->objectName(), QStringLiteral("panePlaceholder"));

    ui().go(Pane::works);
    EXPECT_EQ(pane(), QStringLiteral("works"));
    EXPECT_EQ(view->paneWidget()->objectName(), QStringLiteral("factoryPane"));
    // A QPointer turns null when its object is destroyed, so the deletion can be checked later
    // without touching a dead widget.
    QPointer<QWidget> worksPane = view->paneWidget();

    ui().go(Pane::shortcuts);
    // The shortcuts pane has no factory either, yet it gets its real view and not a placeholder.
    EXPECT_NE(qobject_cast<ShortcutsView *>(view->paneWidget()), nullptr);
    ui().go(Pane::now);
    ui().go(Pane::works);
    EXPECT_EQ(built, 2); // each visit builds the pane afresh
    // The replaced pane may still await a deferred delete, which settle() delivers.
    settle();
    EXPECT_TRUE(worksPane.isNull()); // and the old one is gone
    // Going to the pane already shown rebuilds nothing.
    ui().go(Pane::works);
    EXPECT_EQ(built, 2);
}

TEST_F(WorkspaceViewTest, BarAbovePaneFollowsPaneAndFold)
{
    make();
    // Both bars exist from the start and are shown or hidden as the state changes, so these
    // pointers serve for the whole test.
    auto *chrome = view->findChild<CollapsedChrome *>();
    auto *bar = view->findChild<PaneBar *>();
    ASSERT_TRUE(chrome && bar);
    // The now pane starts at the top of the column with the sidebar open.
    EXPECT_FALSE(chrome->isVisible());
    EXPECT_FALSE(bar->isVisible());
    // With both bars hidden nothing takes height above the pane.
    EXPECT_EQ(view->paneWidget()->mapTo(view.get(), QPoint()).y(), 0);

    ui().go(Pane::shortcuts);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), PaneBar::kHeight);
    EXPECT_EQ(bar->titleText(), QStringLiteral("단축키"));
    EXPECT_EQ(bar->hintText(), QString());

    ui().setSidebarCollapsed(true);
    // Folding the sidebar swaps one bar for the other: the chrome takes over the title that the
    // pane bar showed.
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(chrome->isVisible());
    EXPECT_EQ(chrome->titleText(), QStringLiteral("단축키"));
    // The shortcuts pane has a title but no date; the date appears below once the now pane is
    // shown.
    EXPECT_EQ(chrome->dateText(), QString());

    ui().go(Pane::now);
    EXPECT_EQ(chrome->titleText(), QStringLiteral("지금 하는 일"));
    EXPECT_EQ(chrome->stageText(), QStringLiteral("아직 없음"));
    // This relies on the env's clock standing at 9 March 2026, a Monday.
    EXPECT_EQ(chrome->dateText(), QStringLiteral("3월 9일 월"));
    // The chrome's buttons: one brings the sidebar back, the other opens capture.
    int opened = 0;
    // The hook stands in for opening capture, so the click can be counted. An empty preset means
    // the button asks for a plain capture.
    ui().onOpenCapture = [&opened](std::optional<CapturePreset> p) {
        EXPECT_FALSE(p);
        ++opened;
    };
    chrome->captureButton()->click();
    EXPECT_EQ(opened, 1);
    chrome->expandButton()->click();
    EXPECT_FALSE(ui().sidebarCollapsed());
}

TEST_F(WorkspaceViewTest, ChromeDateStaysTrueThroughMidnightWithoutAStoreChange)
{
    // make() is not used because the ticker has to be in the env before the view is built from it.
    t = std::make_unique<WorkspaceTestEnv>();
    kit::Ticker ticker(&t->clock);
    t->env.ticker = &ticker;
    // Folded before the view exists, so the chrome has its date from the first build. The window
    // is never shown, which is enough for reading texts.
    t->ui.setSidebarCollapsed(true);
    view = std::make_unique<WorkspaceView>(t->env, WorkspaceFactories{});
    auto *chrome = view->findChild<CollapsedChrome *>();
    EXPECT_EQ(chrome->dateText(), QStringLiteral("3월 9일 월"));
    // Thirty seconds past midnight. Setting the clock is not a store change, so it is the ticker's
    // wake that must make the chrome read the date again.
    t->clock.set(QDateTime(QDate(2026, 3, 10), QTime(0, 0, 30)));
    ticker.wake(); // as after a night asleep
    EXPECT_EQ(chrome->dateText(), QStringLiteral("3월 10일 화"));
}

TEST_F(WorkspaceViewTest, ReviewPillOpensTheReviewAndHidesTheCaptureButton)
{
    make([](AppState &s) {
        s.folderOrder = {QStringLiteral("일")};
        QList<Card> cards;
        for (int i = 0; i < 12; ++i) {
            Card c = Card::create(QStringLiteral("오래된 ") + QString::number(i));
            // Set back by hand: with the env's clock at 9 March the cards are 36 days old, and all
            // twelve are counted by the pill below.
            c.createdAt = QDateTime(QDate(2026, 2, 1), QTime(9, 0));
            cards << c;
        }
        s.folders.insert(QStringLiteral("일"), cards);
    });
    ui().go(Pane::works);
    settle();
    auto *bar = view->findChild<PaneBar *>();
    ASSERT_TRUE(bar->reviewPill()->isVisible());
    EXPECT_EQ(bar->reviewPill()->count(), 12);
    EXPECT_NE(view->layer(Layer::fab), nullptr);

    // A random id that matches no card: having an open note is enough to hide the pill.
    ui().setOpenNote(QUuid::createUuid());
    EXPECT_FALSE(bar->reviewPill()->isVisible());
    ui().setOpenNote(std::nullopt);
    EXPECT_TRUE(bar->reviewPill()->isVisible());

    bar->reviewPill()->click();
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(ui().panel());
    EXPECT_EQ(*ui().panel(), SidePanel::review());
    EXPECT_EQ(view->layer(Layer::fab), nullptr);
}

TEST_F(WorkspaceViewTest, LayersStackByTheirOrderAndFollowTheState)
{
    WorkspaceFactories f;
    // Makes a factory for a bare widget with a known object name, so that layers can be found by
    // name at the end. Capturing the pointer is fine because the names are string literals.
    const auto layer = [](const char *name) {
        return [name](parts::ScreenEnv &, QWidget *parent) {
            auto *w = new QWidget(parent);
            w->setObjectName(QString::fromLatin1(name));
            return w;
        };
    };
    f.sidePanel = layer("side");
    f.teamCard = layer("card");
    f.teamFlow = layer("flow");
    f.capture = layer("capture");
    make(seedTwoTeams, std::move(f));

    // The capture button: 44 across, 22 in from the pane column's bottom right corner.
    auto *fab = qobject_cast<parts::CaptureFab *>(view->layer(Layer::fab));
    ASSERT_NE(fab, nullptr);
    QWidget *column = view->findChild<QWidget *>(QStringLiteral("paneColumn"));
    // The circle is given in the button's own coordinates, so it is moved into the window's before
    // being compared with the column.
    const QRect circle = fab->circle().translated(fab->mapTo(view.get(), QPoint())).toRect();
    const QRect columnRect(column->mapTo(view.get(), QPoint()), column->size());
    EXPECT_EQ(circle.width(), 44);
    // QRect::right() is left + width - 1. Both sides carry the same -1, so the difference is the
    // true gap; the same holds for bottom().
    EXPECT_EQ(columnRect.right() - circle.right(), 22);
    EXPECT_EQ(columnRect.bottom() - circle.bottom(), 22);

    // Opened in an order unlike the expected stacking: flow, capture, side here, against side,
    // capture, flow from bottom to top below.
    ui().setTeamFlow(TeamFlow::of(TeamFlow::Kind::create));
    ui().setCaptureOpen(true);
    ui().setPanel(SidePanel::review());
    settle();
    QWidget *flow = view->layer(Layer::teamFlow);
    QWidget *capture = view->layer(Layer::capture);
    QWidget *side = view->layer(Layer::sidePanel);
    ASSERT_TRUE(flow && capture && side);
    EXPECT_EQ(view->layer(Layer::fab), nullptr);
    // The capture's dim covers the sidebar too.
    EXPECT_EQ(QRect(capture->mapTo(view.get(), QPoint()), capture->size()), view->rect());
    // Stacked by z whatever the order they opened in.
    const QList<QWidget *> stack = view->env().overlay->stack();
    EXPECT_LT(stack.indexOf(side), stack.indexOf(capture));
    EXPECT_LT(stack.indexOf(capture), stack.indexOf(flow)); // the team flow's sheets lie above all
    // Unlike the capture, the side panel stays within the pane column and leaves the sidebar
    // uncovered.
    EXPECT_GE(side->mapTo(view.get(), QPoint()).x(), columnRect.x());

    // A team card's panel shows only on a team pane and only while its card exists.
    const Team team = t->store->s().teams.at(0);
    // The window is still on the now pane, so the reference alone must show nothing.
    ui().setTeamDoc(TeamDocRef{team.id, team.folders.at(0).cards.at(0).id});
    EXPECT_EQ(view->layer(Layer::teamCard), nullptr);
    ui().goTeam(team.id, Pane::teamhome, *t->store); // go() clears teamDoc
    // The order matters: the reference has to be set after the change of pane, or no card panel
    // would open.
    ui().setTeamDoc(TeamDocRef{team.id, team.folders.at(0).cards.at(0).id});
    ASSERT_NE(view->layer(Layer::teamCard), nullptr);
    // Removes the very card the reference names. The ids used above come from a copy of the team,
    // so the edit does not disturb them.
    t->edit([](AppState &s) { s.teams[0].folders[0].cards.removeFirst(); });
    settle();
    EXPECT_EQ(view->layer(Layer::teamCard), nullptr);
    EXPECT_TRUE(ui().teamDoc()); // the reference itself stays

    ui().setCaptureOpen(false);
    ui().setTeamFlow(std::nullopt);
    // A closed layer's widget may outlive the closing call, so the test polls until no child with
    // the factory's name is left.
    WAIT_FOR((view->findChildren<QWidget *>(QStringLiteral("capture")).size()) == (0), 5000);
    EXPECT_EQ(view->findChildren<QWidget *>(QStringLiteral("flow")).size(), 0);
}

TEST_F(WorkspaceViewTest, LosingTheLastTeamOnATeamPaneGoesToNow)
{
    make(seedTwoTeams);
    ui().goTeam(t->store->s().teams.at(0).id, Pane::team, *t->store);
    // Set so that the fall back to the now pane can be seen to clear it as well.
    ui().setNowDetail(true);
    t->edit([](AppState &s) { s.teams.clear(); });
    EXPECT_EQ(ui().pane(), Pane::now);
    EXPECT_FALSE(ui().nowDetail());

    // Elsewhere nothing moves.
    t->edit(seedTwoTeams);
    ui().go(Pane::archive);
    // The archive is not a team pane, so switching teams off leaves it in place.
    t->edit([](AppState &s) { s.teamEnabled = false; });
    EXPECT_EQ(ui().pane(), Pane::archive);
}

TEST_F(WorkspaceViewTest, SidebarFoldsToZeroCentredAndComesBack)
{
    make();
    EXPECT_EQ(view->sidebarColumnWidth(), 212);
    ui().setSidebarCollapsed(true);
    // Half-way the sidebar is centred in its narrowing column, not slid.
    WAIT_FOR(view->sidebarColumnWidth() < 200 && view->sidebarColumnWidth() > 12, 5000);
    // Read once, with no event handling before the next line, so the width and the sidebar's x
    // belong to the same animation step.
    const int w = view->sidebarColumnWidth();
    // For a column 100 wide, x is (100 - 212) / 2 = -56, which cuts 56 off each side. The
    // tolerance of 1 covers rounding at odd widths.
    EXPECT_NEAR(view->sidebar()->x(), (w - 212) / 2, 1);
    WAIT_FOR((view->sidebarColumnWidth()) == (0), 5000);
    EXPECT_FALSE(view->sidebar()->isVisible());
    ui().setSidebarCollapsed(false);
    WAIT_FOR((view->sidebarColumnWidth()) == (212), 5000);
    EXPECT_EQ(view->sidebar()->x(), 0);
}

TEST_F(WorkspaceViewTest, ToastShowsOnlyWithText)
{
    make();
    EXPECT_EQ(view->layer(Layer::toast), nullptr);
    t->store->showToast(QStringLiteral("되돌렸어요"), 10);
    auto *toast = qobject_cast<parts::ToastView *>(view->layer(Layer::toast));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(), QStringLiteral("되돌렸어요"));
    const QList<QWidget *> stack = view->env().overlay->stack();
    EXPECT_EQ(stack.indexOf(toast), stack.size() - 1); // above every layer
    // Measures the toast's bottom edge, which rests 100 above the window's: at y 606 in a window
    // 706 high. It is polled because the toast may still be moving into place.
    WAIT_FOR((toast->mapTo(view.get(), QPoint(0, toast->height())).y()) == (view->height() - 100), 5000);
}

TEST_F(WorkspaceViewTest, SidebarRowsActThroughTheNavigationState)
{
    // The second team is made active so that the first team's row has something to change.
    make([](AppState &s) {
        seedTwoTeams(s);
        s.activeTeamID = s.teams.at(1).id;
    });
    Sidebar *bar = view->sidebar();
    bar->worksRow()->press();
    EXPECT_EQ(ui().pane(), Pane::works);
    settle();
    EXPECT_TRUE(bar->worksRow()->selected());
    EXPECT_FALSE(bar->archiveRow()->selected());

    ASSERT_EQ(bar->sections().size(), 2);
    // An inactive team's row makes that team active.
    bar->sections().at(0)->statusRow()->press();
    EXPECT_EQ(ui().pane(), Pane::team);
    EXPECT_EQ(t->store->s().activeTeamID, t->store->s().teams.at(0).id);
    settle();
    EXPECT_TRUE(bar->sections().at(0)->statusRow()->selected());
    EXPECT_FALSE(bar->sections().at(1)->statusRow()->selected());
    // The text follows from the requests in seedTwoTeams, so a change to that seed changes it too.
    EXPECT_EQ(bar->sections().at(0)->worksRow()->count(), QStringLiteral("요청 2"));

    // Folding one section keeps the other unfolded.
    bar->sections().at(1)->foldButton()->click();
    // The state holds the ids of folded teams, so an empty set means every section is unfolded.
    EXPECT_TRUE(ui().collapsedTeams().contains(t->store->s().teams.at(1).id));
    settle();
    EXPECT_FALSE(bar->sections().at(1)->model().expanded);
    EXPECT_TRUE(bar->sections().at(0)->model().expanded);
    bar->sections().at(1)->foldButton()->click();
    EXPECT_TRUE(ui().collapsedTeams().isEmpty());

    bar->collapseButton()->click();
    EXPECT_TRUE(ui().sidebarCollapsed());
}

TEST_F(WorkspaceViewTest, TipAnchorsFollowTheActiveTeam)
{
    make(seedTwoTeams); // the second team is active
    kit::AnchorRegistry *anchors = view->env().anchors;
    ASSERT_NE(anchors, nullptr);
    Sidebar *bar = view->sidebar();
    // Gives a widget's rectangle in window coordinates, the frame the registry's rectangles are
    // compared in.
    const auto at = [&](QWidget *w) { return QRect(w->mapTo(view.get(), QPoint()), w->size()); };
    EXPECT_EQ(anchors->rect(QStringLiteral("works")), at(bar->worksRow()));
    EXPECT_EQ(anchors->rect(QStringLiteral("team")), at(bar->sections().at(1)->statusRow()));
    EXPECT_EQ(anchors->rect(QStringLiteral("teamworks")), at(bar->sections().at(1)->worksRow()));

    // A press on the works row switches the active team too, and the anchors must move to that
    // team's section.
    bar->sections().at(0)->worksRow()->press(); // makes the first team active
    settle();
    EXPECT_EQ(anchors->rect(QStringLiteral("team")), at(bar->sections().at(0)->statusRow()));

    t->edit([](AppState &s) { s.teams.clear(); });
    settle();
    // With no team left the anchors are withdrawn, not left pointing at the place of a row that is
    // gone.
    EXPECT_FALSE(anchors->contains(QStringLiteral("team")));
    EXPECT_FALSE(anchors->contains(QStringLiteral("teamworks")));
    EXPECT_TRUE(anchors->contains(QStringLiteral("works")));
}

TEST_F(WorkspaceViewTest, SignInHintOpensTheSignInSheetWithoutTeamSync)
{
    make([](AppState &s) { s.teamSignedOut = true; });
    ASSERT_NE(view->sidebar()->signInHint(), nullptr);
    view->sidebar()->signInHint()->press();
    ASSERT_TRUE(ui().teamFlow());
    EXPECT_EQ(ui().teamFlow()->kind, TeamFlow::Kind::login);
}

TEST_F(WorkspaceViewTest, NowCardGoesToTheNowPaneWithItsDetailClosed)
{
    make();
    // Start away from the now pane with the detail open, so the press has both to change the pane
    // and to clear the flag.
    ui().go(Pane::archive);
    ui().setNowDetail(true);
    view->sidebar()->nowCard()->press();
    EXPECT_EQ(ui().pane(), Pane::now);
    EXPECT_FALSE(ui().nowDetail());
}

TEST_F(WorkspaceViewTest, ProfileMenuTogglesAndItsEntriesAct)
{
    make([](AppState &s) { s.userName = QStringLiteral("  민지"); });
    Sidebar *bar = view->sidebar();
    ProfileRow *row = bar->profileRow();
    ProfileMenu *menu = bar->profileMenu();
    EXPECT_EQ(row->status(), QStringLiteral("로그인 없이 · 이 컴퓨터에 저장"));

    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(ui().profileMenu());
    settle();
    // The gap is measured from the menu's lower edge: QRect::bottom() is one short of it, hence
    // the + 1, and reach() is taken off before comparing with the row's top.
    ASSERT_TRUE(menu->isVisible());
    // Above the row, 6 apart, inside the sidebar.
    // It slides 6 down into place as it fades in.
    WAIT_FOR((menu->geometry().bottom() + 1 - ProfileMenu::reach()) == (row->mapTo(bar, QPoint()).y() - 6), 5000);
    // A click on the row while the menu is up must end with it closed, not close it and open it
    // again.
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_FALSE(ui().profileMenu());
    settle();
    EXPECT_FALSE(menu->isVisible());

    // A click outside closes it, once it has been up for a moment.
    ui().setProfileMenu(true);
    settle();
    // Waits past the short time after opening in which an outside click does not yet count.
    QTest::qWait(400);
    QTest::mouseClick(view->paneWidget(), Qt::LeftButton);
    WAIT_FOR(!ui().profileMenu(), 2000);

    // The title picks the menu line to click, and check looks at the state afterwards.
    struct Case {
        const char *title;
        std::function<void()> check;
    };
    // The order matters, since all cases run in one window: the third expects the account pane
    // that the second opened. Neighbouring cases expect different results, so state left by one
    // cannot pass for the next.
    const Case cases[] = {
        {"단축키", [&] { EXPECT_EQ(ui().pane(), Pane::shortcuts); }},
        {"계정 설정", [&] { EXPECT_EQ(ui().pane(), Pane::account); }},
        {"팀 만들기",
         [&] {
             EXPECT_EQ(ui().pane(), Pane::account); // unchanged
             EXPECT_EQ(ui().teamFlow(), TeamFlow::of(TeamFlow::Kind::create));
         }},
        {"초대 코드로 참여", [&] { EXPECT_EQ(ui().teamFlow(), TeamFlow::of(TeamFlow::Kind::joinCode)); }},
        {"로그인", [&] { EXPECT_EQ(ui().teamFlow(), TeamFlow::of(TeamFlow::Kind::login)); }},
    };
    for (const Case &c : cases) {
        ui().setProfileMenu(true);
        settle();
        // Found by title, so the order of the lines in the menu is free; a missing entry fails
        // with its title.
        MenuLine *line = nullptr;
        for (MenuLine *l : menu->lines())
            if (l->title() == QString::fromUtf8(c.title))
                line = l;
        ASSERT_NE(line, nullptr) << c.title;
        QTest::mouseClick(line, Qt::LeftButton);
        EXPECT_FALSE(ui().profileMenu()) << c.title; // every entry closes the menu
        c.check();
    }
}

// Everything under an accessible node, depth first, as "role:name" strings.
void collect(QAccessibleInterface *node, QStringList &out, int depth = 0)
{
    // A child may come back null, and the depth limit ends the walk on a very deep tree. Nodes
    // below it are left out without a failure.
    if (!node || depth > 40)
        return;
    // The role goes in as its number, and the test builds its expected strings the same way.
    out << QString::number(int(node->role())) + QLatin1Char(':') + node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), out, depth + 1);
}

TEST_F(WorkspaceViewTest, AccessibleTreeCarriesTheSidebarTexts)
{
    make([](AppState &s) {
        seedTwoTeams(s);
        s.inbox = {Card::create(QStringLiteral("a"))};
    });
    QStringList tree;
    collect(QAccessible::queryAccessibleInterface(view.get()), tree);
    // With the role in front, a plain label with the same text does not count as the button.
    // QStringList::contains() compares whole entries, so the name must match exactly.
    const QString button = QString::number(int(QAccessible::Button)) + QLatin1Char(':');
    for (const char *name : {"할 일", "끝난 일", "팀 현황", "팀 작업들", "지금 하는 일", "패널 접기", "민지"})
        EXPECT_TRUE(tree.contains(button + QString::fromUtf8(name))) << name;
    EXPECT_TRUE(tree.contains(QString::number(int(QAccessible::StaticText)) + QStringLiteral(":개인")));

    // Pressing through the accessible interface acts like a click.
    QAccessibleInterface *works = QAccessible::queryAccessibleInterface(view->sidebar()->worksRow());
    ASSERT_NE(works->actionInterface(), nullptr);
    works->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Polled because the press may take effect only after the call has returned.
    WAIT_FOR((ui().pane()) == (Pane::works), 5000);
}

TEST(ShortcutsView, ColumnStopsAt560AndKeyCapsFitTheirLabels)
{
    ShortcutsView v;
    v.resize(1400, 700);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    // The window is far wider than the column's limit, so the column stops growing at 560.
    EXPECT_EQ(v.column()->width(), 560);
    // In a viewport 1400 wide the column spans 420 to 979, whose integer centre is 699 against
    // 700, hence the tolerance of 1.
    EXPECT_NEAR(v.column()->geometry().center().x(), v.viewport()->width() / 2, 1);
    v.resize(500, 700);
    // Lets the resize reach the layout. At 500 the window is below the limit, so the column takes
    // its full width.
    QApplication::processEvents();
    EXPECT_EQ(v.column()->width(), 500);
    const QList<KeyCap *> caps = v.findChildren<KeyCap *>();
    int space = 0;
    for (KeyCap *c : caps) {
        if (QStringList{QStringLiteral("K"), QStringLiteral("1"), QStringLiteral("/")}.contains(c->text())) {
            // A one-character cap is square: as wide as it is high.
            EXPECT_EQ(c->sizeHint().width(), KeyCap::kHeight) << c->text().toStdString();
        }
        if (c->text() == QStringLiteral("Space")) {
            EXPECT_GT(c->sizeHint().width(), KeyCap::kHeight);
            ++space;
        }
    }
    // Counts the Space caps over the whole list, so adding or dropping a shortcut with that key
    // changes the number. It also keeps the loop from passing when no caps are found.
    EXPECT_EQ(space, 5);
}

} // namespace
