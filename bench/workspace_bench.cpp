// The workspace window with the large generated state (10,000 cards): its first paint in
// process, and a pane switch (now → works → now), main-thread time. The cold start of the whole
// application is in workspace_cold_start.cpp.
#include "model/testing/LargeState.h"
#include "app/UIState.h"
#include "store/Store.h"
#include "ui/parts/ScreenEnv.h"
#include "root/CompositionRoot.h"
#include "ui/workspace/WorkspaceView.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

// The workspace built and painted once with the large state, in process (no start-up of Qt).
void BM_WorkspaceFirstPaintLargeState(benchmark::State &state)
{
    QTemporaryDir dir;
    StoreOptions o;
    o.folder = dir.path();
    Store store(o);
    AppState s = makeLargeState();
    s.onboarded = true;
    store.setS(s);
    varno::UIState ui;
    varno::parts::ScreenEnv env;
    env.store = &store;
    env.ui = &ui;
    for (auto _ : state) {
        auto view = std::make_unique<varno::workspace::WorkspaceView>(env, varno::workspace::WorkspaceFactories{});
        view->resize(940, 706);
        view->show();
        QApplication::processEvents();
        view->repaint();
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WorkspaceFirstPaintLargeState)->Unit(benchmark::kMillisecond);

// now → works → now with the large state, each switch painted before the next.
void BM_PaneSwitchLargeState(benchmark::State &state)
{
    QTemporaryDir dir;
    StoreOptions o;
    o.folder = dir.path();
    Store store(o);
    AppState s = makeLargeState();
    s.onboarded = true;
    store.setS(s);
    varno::UIState ui;
    varno::parts::ScreenEnv env;
    env.store = &store;
    env.ui = &ui;
    // The panes the application plugs in (the real now pane among them).
    varno::workspace::WorkspaceView view(env, varno::CompositionRoot::workspaceFactories());
    view.resize(940, 706);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QApplication::processEvents();
    const auto go = [&](varno::Pane p) {
        ui.go(p);
        QApplication::processEvents();
        view.repaint();
    };
    for (auto _ : state) {
        go(varno::Pane::now);
        go(varno::Pane::works);
        go(varno::Pane::now);
    }
    state.SetLabel("three switches per iteration");
}
BENCHMARK(BM_PaneSwitchLargeState)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
