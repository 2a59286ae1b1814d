// The now pane on the large state (10,000 cards, 5,000 timeline entries of which 200 today).
#include "model/testing/LargeState.h"
#include "store/Store.h"
#include "ui/now/NowView.h"
#include "ui/now/PickPopover.h"
#include "ui/doc/DocPanel.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace varno;

namespace {

// Times three pieces of interface work against a real Store: a now pane refresh, a picker query
// and a switch between two long memos. Each benchmark builds its own World before its loop, so
// filling the store is not timed. World calls app() in its constructor because Qt widgets need a
// QApplication to exist first. app() makes that object on the first call, loads the fonts into it
// and leaves it undeleted.
QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_ui_now";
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

// Members are destroyed in reverse order, so the store goes before the temporary folder it was
// given.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    UIState ui;
    World()
    {
        app();
        StoreOptions o;
        o.folder = dir.path();
        o.saveDelay = 3600; // no writes during the measurement
        store = std::make_unique<Store>(o);
        AppState s = makeLargeState();
        const QDateTime now = QDateTime::currentDateTime();
        // The last 200 entries ended today, a minute apart; the rest long before.
        const qsizetype n = s.history.size();
        for (qsizetype i = 0; i < n; ++i) {
            HistoryItem &h = s.history[i];
            // With 5,000 entries, i = 4999 ends a minute ago and i = 4800 ends 200 minutes ago; i
            // = 4799 falls back 3 + 201 / 100 = 5 days, and i = 0 falls back 53. End times
            // therefore never decrease as the index grows.
            h.endedAt = i >= n - 200 ? now.addSecs(-60 * (n - i)) : now.addDays(-3 - (n - i) / 100);
            h.at = h.endedAt.addSecs(-600);
        }
        s.onboarded = true;
        store->setS(s);
        // Comes after setS, which hands over a whole state built without this item.
        store->startNow(QStringLiteral("보고서 쓰기"), QStringLiteral("일"), QStringLiteral("- [ ] 첫 줄\n둘째 줄"));
    }
};

void BM_NowPaneRefreshAfterOneChange(benchmark::State &state)
{
    World w;
    now::NowView view(*w.store, w.ui);
    view.resize(1200, 800);
    view.show();
    // The first refresh fills the view untimed, so the loop measures refreshes of a pane already
    // built.
    view.refreshNow();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter gives a new text each time, so every timed refresh has a change to show.
        w.store->updateNowContext(QStringLiteral("메모 %1").arg(++i));
        state.ResumeTiming();
        view.refreshNow();
    }
}
BENCHMARK(BM_NowPaneRefreshAfterOneChange)->Unit(benchmark::kMillisecond);

void BM_PickerOneKeystroke(benchmark::State &state)
{
    World w;
    now::PickPopover pick;
    pick.setCards(w.store->s());
    pick.reset();
    pick.show();
    const QStringList queries{QStringLiteral("카드 1"), QStringLiteral("카드 12"), QStringLiteral("카드 1"),
                              QString()};
    int i = 0;
    // Cycles through typing, narrowing, deleting a character and clearing, so the reported time is
    // an average over the four queries. No events are processed here, so work left to the event
    // loop is not counted.
    for (auto _ : state)
        pick.setQuery(queries[i++ % queries.size()]);
}
BENCHMARK(BM_PickerOneKeystroke)->Unit(benchmark::kMillisecond);

void BM_DocPanelOpenOnA2000LineMemo(benchmark::State &state)
{
    World w;
    QString memo;
    for (int i = 0; i < 2000; ++i)
        memo += (i % 3 == 0 ? QStringLiteral("- [ ] 할 일 %1\n") : QStringLiteral("메모 줄 %1 이어지는 설명\n")).arg(i);
    const std::optional<Card> a = w.store->addToInbox(QStringLiteral("긴 메모 하나"));
    const std::optional<Card> b = w.store->addToInbox(QStringLiteral("긴 메모 둘"));
    w.store->updateNote(a->id, memo);
    w.store->updateNote(b->id, memo);
    doc::DocPanel panel(*w.store, doc::DocActions{});
    panel.resize(400, 800);
    panel.show();
    bool flip = false;
    for (auto _ : state) {
        // flip turns true first, so the panel goes a, b, a and so on. Both memos hold the same
        // text, which keeps the iterations equal while the subject still changes each time.
        panel.setSubject(doc::DocSubject::card((flip = !flip) ? a->id : b->id));
        // Runs pending events inside the timing, so work the panel posts for later counts too.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_DocPanelOpenOnA2000LineMemo)->Unit(benchmark::kMillisecond);

} // namespace
