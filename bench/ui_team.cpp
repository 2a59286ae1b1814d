// Team screens on a big team: 20 members, 2,000 cards in 10 folders, 500 of them finished today.
#include "app/UIState.h"
#include "store/Store.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamStatusView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace varno;

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_ui_team";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *a = [] {
        auto *x = new QApplication(argc, argv);
        Brand::loadFonts();
        return x;
    }();
    return *a;
}

// Times as the app holds them: the store and the sync rows stamp UTC instants. `localTimes`
// stamps local wall-clock times instead, the costlier kind to compare and convert.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    varno::UIState ui;
    Team team = Team::create(QStringLiteral("큰 팀"));
    explicit World(bool localTimes = false)
    {
        app();
        StoreOptions o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        store = std::make_unique<Store>(o);
        const QDateTime now = localTimes ? QDateTime::currentDateTime() : QDateTime::currentDateTimeUtc();
        for (int m = 0; m < 20; ++m) {
            TeamMember mem = TeamMember::create(QStringLiteral("팀원%1").arg(m));
            mem.now = m % 3 ? QString() : QStringLiteral("회의");
            team.members << mem;
        }
        for (int f = 0; f < 10; ++f) {
            TeamFolder folder{QStringLiteral("폴더%1").arg(f), {}};
            for (int c = 0; c < 200; ++c) {
                TeamCard card = TeamCard::create(QStringLiteral("카드 %1-%2").arg(f).arg(c));
                card.createdAt = now.addDays(-1);
                if (c < 50) {
                    card.doneAt = now.addSecs(-(f * 200 + c));
                    card.doneBy = QStringLiteral("팀원%1").arg(c % 20);
                } else if (c % 7 == 0) {
                    card.doer = QStringLiteral("팀원%1").arg(c % 20);
                } else if (c % 5 == 0) {
                    card.assignee = QStringLiteral("나");
                }
                folder.cards << card;
            }
            team.folders << folder;
        }
        AppState s = store->s();
        s.userName = QStringLiteral("나의 이름");
        s.teams = {team};
        s.activeTeamID = team.id;
        store->setS(s);
    }
    varno::parts::ScreenEnv env()
    {
        varno::parts::ScreenEnv e;
        e.store = store.get();
        e.ui = &ui;
        return e;
    }
};

// The status screen's refresh after a presence change of one member.
void BM_StatusAfterPresence(benchmark::State &state)
{
    World w(state.range(0) != 0);
    teamui::TeamStatusView view(w.env());
    view.resize(1000, 800);
    int i = 0;
    for (auto _ : state) {
        AppState s = w.store->s();
        s.teams[0].members[3].now = QStringLiteral("작업 %1").arg(++i);
        w.store->setS(s);
        view.refreshNow();
    }
}
BENCHMARK(BM_StatusAfterPresence)->ArgName("localTimes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same store assignment without any view: what the refreshes above add is the difference.
void BM_StoreAssignOnly(benchmark::State &state)
{
    World w;
    int i = 0;
    for (auto _ : state) {
        AppState s = w.store->s();
        s.teams[0].members[3].now = QStringLiteral("작업 %1").arg(++i);
        w.store->setS(s);
    }
}
BENCHMARK(BM_StoreAssignOnly)->Unit(benchmark::kMillisecond);

// The team home's refresh after a sync pass changed one card.
void BM_HomeAfterSyncPass(benchmark::State &state)
{
    World w;
    w.ui.setTeamDoneOpen(true);
    teamui::TeamHomeView view(w.env());
    view.resize(1000, 800);
    int i = 0;
    for (auto _ : state) {
        AppState s = w.store->s();
        s.teams[0].folders[2].cards[100].text = QStringLiteral("바뀐 카드 %1").arg(++i);
        w.store->setS(s);
        view.refreshNow();
    }
}
BENCHMARK(BM_HomeAfterSyncPass)->Unit(benchmark::kMillisecond);

// Opening the team card panel on one card.
void BM_OpenCardPanel(benchmark::State &state)
{
    World w;
    int i = 0;
    for (auto _ : state) {
        const TeamCard &c = w.team.folders[i % 10].cards[100 + (i % 50)];
        ++i;
        w.ui.setTeamDoc(varno::TeamDocRef{w.team.id, c.id});
        teamui::TeamDocPanel panel(w.env());
        panel.resize(380, 800);
        panel.refreshNow();
        benchmark::DoNotOptimize(panel.footerState());
    }
}
BENCHMARK(BM_OpenCardPanel)->Unit(benchmark::kMillisecond);

} // namespace
