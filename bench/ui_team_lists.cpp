// The team lists with 10 and with 10,000 team cards: the first paint of each screen, one page of
// scrolling, and how many rows a screen reader is given (the counter "exposed"). A list that
// scrolls itself should cost about the same for both sizes and expose only what it shows. A
// refresh that finds the cards unchanged should cost about the same for both sizes too.
#include "app/UIState.h"
#include "store/Store.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamStatusView.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace varno;
using namespace varno::tour;

namespace {

// Fills a store with one team of a chosen size and measures the home and status screens over it.
// The templates firstPaint, scrollPage and refreshSame hold the timing loops; the benchmark
// functions choose a view type and pass a lambda that returns its painted list, after setting up
// the view where needed. Each template builds its World before the loop, so making the cards is
// not timed. World creates the application through app() and lends its store and ui to the view by
// pointer, so it must outlive the view.
QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_ui_team_lists";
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

// A team of 8 members with `cards` cards in 10 folders; a quarter finished today, some in hand.
struct World {
    // Declared before the store so that it is destroyed after it, and the folder exists for the
    // store's whole life.
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    varno::UIState ui;
    explicit World(int cards)
    {
        app();
        StoreOptions o;
        o.folder = dir.path();
        // A long delay keeps saves out of the measurement.
        o.saveDelay = 3600;
        store = std::make_unique<Store>(o);
        Team team = Team::create(QStringLiteral("큰 팀"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int m = 0; m < 8; ++m)
            team.members << TeamMember::create(QStringLiteral("팀원%1").arg(m));
        // The folders must exist before the cards are dealt out, since the card loop indexes them
        // by c % 10.
        for (int f = 0; f < 10; ++f)
            team.folders << TeamFolder{QStringLiteral("폴더%1").arg(f), {}};
        for (int c = 0; c < cards; ++c) {
            TeamCard card = TeamCard::create(QStringLiteral("카드 %1 · 조금 긴 제목이 붙은 팀 작업").arg(c));
            card.createdAt = now.addDays(-1);
            // The finished case is tested first, so card 21 is finished although it also divides
            // by 7. Card 14 fails the first test, passes the second and is in hand with member 14
            // % 8 = 6. Of 10 cards, 1, 5 and 9 are finished and 0 and 7 in hand.
            if (c % 4 == 1) {
                // The largest finished index, 9,997, is under three hours back, so no card is
                // finished before its creation a day ago.
                card.doneAt = now.addSecs(-c);
                card.doneBy = QStringLiteral("팀원%1").arg(c % 8);
            } else if (c % 7 == 0) {
                card.doer = QStringLiteral("팀원%1").arg(c % 8);
            }
            team.folders[c % 10].cards << card;
        }
        AppState s = store->s();
        s.userName = QStringLiteral("나의 이름");
        s.teams = {team};
        // Must match the id of the team placed in the same state, so both are set before setS.
        s.activeTeamID = team.id;
        store->setS(s);
        ui.setTeamDoneOpen(true);
    }
    // Hands out pointers into this World without giving up ownership.
    varno::parts::ScreenEnv env()
    {
        varno::parts::ScreenEnv e;
        e.store = store.get();
        e.ui = &ui;
        return e;
    }
};

// Counts the list's accessible children, or 0 if Qt has no interface for it. Qt keeps ownership of
// the interface, so it is not deleted here.
int exposed(QWidget *list)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
    return iface ? iface->childCount() : 0;
}

// Builds a new view in every iteration, so construction, layout, refresh, drawing, the
// accessibility count and the view's destruction are all timed.
template <typename View, typename ListOf>
void firstPaint(benchmark::State &state, ListOf listOf)
{
    World w(int(state.range(0)));
    QImage image(1000, 800, QImage::Format_ARGB32_Premultiplied);
    int children = 0;
    for (auto _ : state) {
        View view(w.env());
        // Called before refreshNow, so a setting made by the lambda is in place for the first
        // refresh.
        kit::PaintedList *list = listOf(view);
        view.resize(1000, 800);
        view.refreshNow();
        // Draws into an image, so the view need not be shown.
        view.render(&image);
        children = exposed(list);
    }
    state.counters["exposed"] = children;
}

// Keeps one view for the whole run; its construction and first refresh stay outside the timing.
template <typename View, typename ListOf>
void scrollPage(benchmark::State &state, ListOf listOf)
{
    World w(int(state.range(0)));
    View view(w.env());
    view.resize(1000, 800);
    view.refreshNow();
    kit::PaintedList *list = listOf(view);
    QImage image(1000, 800, QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = list->verticalScrollBar();
    int children = 0;
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        // Wraps to the top when a full page would pass the end. With a maximum of 1,000 and a page
        // of 400 the positions run 0, 400, 800, 0. A list that fits has a maximum of 0 and is
        // redrawn in place.
        bar->setValue(next > bar->maximum() ? 0 : next);
        list->viewport()->render(&image);
        children = exposed(list);
    }
    state.counters["exposed"] = children;
    // Content of 4,000 in a viewport of 800 gives 5 pages. The lower bound of 1 prevents division
    // by zero, and the cast keeps fractions.
    state.counters["pages"] = double(list->contentHeight()) / std::max(1, list->viewport()->height());
}

// A refresh that finds the cards as they were (a photo or the clock moved): nothing read per card.
template <typename View, typename ListOf>
void refreshSame(benchmark::State &state, ListOf listOf)
{
    World w(int(state.range(0)));
    View view(w.env());
    // Called for its effect on the view; the returned list is not needed.
    listOf(view);
    view.resize(1000, 800);
    // Takes in the cards once, untimed. Nothing changes the store or the ui afterwards, so the
    // loop repeats a refresh with the same input.
    view.refreshNow();
    for (auto _ : state)
        view.refreshNow();
}

void BM_TeamHomeFirstPaint(benchmark::State &state)
{
    firstPaint<teamui::TeamHomeView>(state, [](teamui::TeamHomeView &v) { return v.list(); });
}
void BM_TeamHomeScrollPage(benchmark::State &state)
{
    scrollPage<teamui::TeamHomeView>(state, [](teamui::TeamHomeView &v) { return v.list(); });
}
void BM_TeamStatusFirstPaint(benchmark::State &state)
{
    // firstPaint runs this in each iteration, as every new view needs the setting again.
    firstPaint<teamui::TeamStatusView>(state, [](teamui::TeamStatusView &v) {
        v.setFeedAll(true);
        return v.rows();
    });
}
void BM_TeamStatusScrollPage(benchmark::State &state)
{
    scrollPage<teamui::TeamStatusView>(state, [](teamui::TeamStatusView &v) {
        v.setFeedAll(true);
        return v.rows();
    });
}
void BM_TeamHomeRefreshSame(benchmark::State &state)
{
    refreshSame<teamui::TeamHomeView>(state, [](teamui::TeamHomeView &v) { return v.list(); });
}
void BM_TeamStatusRefreshSame(benchmark::State &state)
{
    // refreshSame runs this once, ahead of its loop, so the setting is not part of the timed work.
    refreshSame<teamui::TeamStatusView>(state, [](teamui::TeamStatusView &v) {
        v.setFeedAll(true);
        return v.rows();
    });
}
// The sizes give each of the ten folders 1 card or 1,000.
BENCHMARK(BM_TeamHomeFirstPaint)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamHomeScrollPage)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamStatusFirstPaint)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamStatusScrollPage)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamHomeRefreshSame)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamStatusRefreshSame)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
