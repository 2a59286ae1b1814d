// The workspace window: sidebar open and folded, signed out and with two teams, the shortcuts
// pane and the profile menu.
#include "model/testing/LargeState.h"
#include "root/CompositionRoot.h"
#include "shots/ShotRegistry.h"
#include "ui/workspace/WorkspaceTestEnv.h"
#include "ui/workspace/WorkspaceView.h"

#include <QApplication>
#include <QTest>

using namespace varno;
using namespace varno::workspace;

namespace {

// Seeds the personal side of the workspace: four inbox cards dated 2026-02-20 and one folder of
// seven cards. It changes the state in place, so it can be passed to shoot as a seed or called
// first inside a longer one. The folder name is what later setups use to pick a segment and a
// card.
void inboxCards(AppState &s)
{
    for (int i = 0; i < 4; ++i) {
        Card c = Card::create(QStringLiteral("모아둔 일 ") + QString::number(i + 1));
        c.createdAt = QDateTime(QDate(2026, 2, 20), QTime(9, 0));
        s.inbox << c;
    }
    // The order list and the map entry below must use the same name, since card lookups go through
    // the names listed in folderOrder.
    s.folderOrder = {QStringLiteral("보고서")};
    QList<Card> cards;
    for (int i = 0; i < 7; ++i) {
        Card c = Card::create(QStringLiteral("분기 보고서 ") + QString::number(i + 1));
        // Three untouched for weeks: the review pill counts them.
        if (i < 3)
            c.createdAt = QDateTime(QDate(2026, 2, 1), QTime(9, 0));
        cards << c;
    }
    s.folders.insert(QStringLiteral("보고서"), cards);
}

// Takes one picture: builds the test environment from the seed, applies the setup, creates the
// view, shows it at the given size and saves it under the name. An empty setup is skipped by the
// check below, while the seed is handed to the environment unchecked. Without factories the view
// gets an empty WorkspaceFactories.
void shoot(shots::Context &ctx, const QString &name, const std::function<void(AppState &)> &seed,
           const std::function<void(WorkspaceTestEnv &)> &setUp, WorkspaceFactories factories = {},
           QSize size = QSize(940, 706))
{
    WorkspaceTestEnv t(seed);
    // Runs before the view exists, so panes, folding and store changes are already in place when
    // it is built. Calling an empty std::function would throw, hence the test.
    if (setUp)
        setUp(t);
    auto *w = new WorkspaceView(t.env, std::move(factories));
    ctx.show(w, size.width(), size.height());
    QTest::qWait(400); // past the fades
    ctx.save(w, name);
    // The view was built on t.env, and t is destroyed when this function returns, so the view has
    // to go first.
    delete w;
}

} // namespace

// Each shoot call below has its own environment, so nothing carries over from one picture to the
// next and their order is free. Each needs a different name, because the name is what the picture
// is saved under.
VARNO_SHOTS(workspace)
{
    shoot(ctx, QStringLiteral("workspace_signed_out"), [](AppState &s) { s.teamSignedOut = true; }, {});
    shoot(ctx, QStringLiteral("workspace_folded_now"),
          [](AppState &s) {
              // The fields are filled by position: folder, title, then a fixed time as the fourth
              // and an empty card id as the fifth. This now item is therefore linked to no card.
              s.now = NowItem{QStringLiteral("보고서"), QStringLiteral("분기 보고서 초안 쓰기"), {},
                              QDateTime(QDate(2026, 3, 9), QTime(9, 0)), {}, {}, {}};
          },
          [](WorkspaceTestEnv &t) { t.ui.setSidebarCollapsed(true); });
    shoot(ctx, QStringLiteral("workspace_folded_works"), inboxCards, [](WorkspaceTestEnv &t) {
        t.ui.setSidebarCollapsed(true);
        t.ui.go(Pane::works);
    });
    shoot(ctx, QStringLiteral("workspace_two_teams"),
          [](AppState &s) {
              inboxCards(s);
              seedTwoTeams(s);
              // A much longer title than in the other shots, so the picture shows how the now item
              // copes with text that may not fit.
              s.now = NowItem{QStringLiteral("보고서"), QStringLiteral("분기 보고서 초안을 쓰고 팀장님께 보내기 전에 숫자 다시 확인하기"),
                              {}, QDateTime(QDate(2026, 3, 9), QTime(9, 0)), {}, {}, {}};
          },
          [](WorkspaceTestEnv &t) { t.ui.go(Pane::works); });
    // The second team's pane is open while the first team's section is folded, so the open pane
    // lies outside the folded section. The ids are read from the seeded store, and at(0) and at(1)
    // need the seed to hold at least two teams.
    shoot(ctx, QStringLiteral("workspace_team_pane_folded_section"), seedTwoTeams, [](WorkspaceTestEnv &t) {
        t.ui.goTeam(t.store->s().teams.at(1).id, Pane::team, *t.store);
        t.ui.setCollapsedTeams({t.store->s().teams.at(0).id});
    });
    shoot(ctx, QStringLiteral("workspace_shortcuts"), {}, [](WorkspaceTestEnv &t) { t.ui.go(Pane::shortcuts); });
    shoot(ctx, QStringLiteral("workspace_profile_menu"), [](AppState &s) { s.teamSignedOut = true; },
          [](WorkspaceTestEnv &t) { t.ui.setProfileMenu(true); });
    // With the screens the application plugs in.
    shoot(ctx, QStringLiteral("workspace_app_now"),
          [](AppState &s) {
              inboxCards(s);
              seedTwoTeams(s);
              s.now = NowItem{QStringLiteral("보고서"), QStringLiteral("분기 보고서 초안 쓰기"), {},
                              QDateTime(QDate(2026, 3, 9), QTime(9, 0)), {}, {}, {}};
          },
          {}, CompositionRoot::workspaceFactories());
    // The smallest window with the application's screens: the profile menu, a finished entry
    // open beside the archive, the now item's panel and a card's panel beside the works list.
    const QSize smallest(760, 560);
    // From here on the window is 760 by 560 instead of the default 940 by 706.
    shoot(ctx, QStringLiteral("workspace_min_profile_menu"), inboxCards,
          [](WorkspaceTestEnv &t) {
              t.ui.go(Pane::works);
              t.ui.setProfileMenu(true);
          },
          CompositionRoot::workspaceFactories(), smallest);
    shoot(ctx, QStringLiteral("workspace_min_archive_open"),
          [](AppState &s) {
              s.folderOrder = {QStringLiteral("폴더 02")};
              s.folders.insert(QStringLiteral("폴더 02"), {});
          },
          [](WorkspaceTestEnv &t) {
              // Each title is started and finished before the next one, which leaves three
              // finished entries for the archive pane to list.
              for (const QString &title : {QStringLiteral("주간 보고서 정리"), QStringLiteral("디자인 시안 검토하고 의견 남기기"),
                                           QStringLiteral("메일")}) {
                  t.store->startNow(title, QStringLiteral("폴더 02"), QStringLiteral("적어둔 메모"));
                  t.store->finishNow();
              }
              t.ui.go(Pane::archive);
              // Must follow the loop: first() needs a list that is not empty.
              t.ui.setArchiveDoc(t.store->doneHistory().first());
          },
          CompositionRoot::workspaceFactories(), smallest);
    shoot(ctx, QStringLiteral("workspace_min_now_panel"), {},
          [](WorkspaceTestEnv &t) {
              t.store->startNow(QStringLiteral("분기 보고서 초안 쓰기"), kInboxName, QString());
              t.ui.go(Pane::now);
              t.ui.setNowDetail(true);
          },
          CompositionRoot::workspaceFactories(), smallest);
    shoot(ctx, QStringLiteral("workspace_min_works_card_open"), inboxCards,
          [](WorkspaceTestEnv &t) {
              t.ui.go(Pane::works);
              t.ui.setWorksSeg(QStringLiteral("보고서"));
              // value() gives an empty list for an unknown folder, and first() on that is invalid.
              // It works here because inboxCards put seven cards under this name.
              t.ui.setOpenNote(t.store->s().folders.value(QStringLiteral("보고서")).first().id);
          },
          CompositionRoot::workspaceFactories(), smallest);
    shoot(ctx, QStringLiteral("workspace_min_works_many_folders_card_open"),
          [](AppState &s) {
              LargeStateShape shape;
              shape.cards = 500;
              shape.history = 0;
              shape.teams = 0;
              const AppState big = makeLargeState(shape);
              // Just the folders and the inbox are taken from the large state, so the
              // environment's other fields keep their own values.
              s.folderOrder = big.folderOrder;
              s.folders = big.folders;
              s.inbox = big.inbox;
          },
          [](WorkspaceTestEnv &t) {
              t.ui.go(Pane::works);
              // Takes the second folder in the order, whatever its generated name. It has to hold
              // at least one card for first() below.
              const QString folder = t.store->s().folderOrder.at(1);
              t.ui.setWorksSeg(folder);
              t.ui.setOpenNote(t.store->s().folders.value(folder).first().id);
          },
          CompositionRoot::workspaceFactories(), smallest);
    // The toast is raised before the view is built, so the view has to pick it up from the store
    // when created, and it must outlast the 400 ms wait in shoot.
    shoot(ctx, QStringLiteral("workspace_toast"), {}, [](WorkspaceTestEnv &t) {
        t.ui.go(Pane::archive);
        t.store->showToast(QStringLiteral("되돌렸어요"), 10);
    });
}
