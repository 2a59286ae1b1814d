// The workspace window: cold start to its first paint with the large generated state (10,000
// cards), against a bare Qt window started in the same run; and a pane switch
// (now → works → now) with that state, main-thread time.
#include "model/testing/LargeState.h"
#include "app/UIState.h"
#include "store/Store.h"
#include "ui/parts/ScreenEnv.h"
#include "root/CompositionRoot.h"
#include "ui/workspace/WorkspaceView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

struct Launch {
    double ms = -1;
    double maxRssMb = 0;
};

// Runs `exe` with `env` until it exits; the "startup-ms N" it prints on stderr and its peak
// resident memory.
Launch launch(const QString &exe, const QStringList &env)
{
    QTemporaryDir tmp;
    const QString errPath = tmp.filePath(QStringLiteral("err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray errBytes = errPath.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 2, errBytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<QByteArray> envBytes;
    for (const QString &e : env)
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &b : envBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);
    QByteArray path = exe.toLocal8Bit();
    char *argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    Launch out;
    if (posix_spawn(&pid, path.constData(), &actions, nullptr, argv, envp.data()) != 0)
        return out;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    out.maxRssMb = double(ru.ru_maxrss) / 1024.0;
    QFile err(errPath);
    if (err.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : err.readAll().split('\n')) {
            if (line.startsWith("startup-ms "))
                out.ms = line.split(' ').value(1).toDouble();
        }
    }
    return out;
}

// An environment of its own: data, settings and runtime folders in `home`, no session bus
// (so no running copy is asked), the offscreen platform unless a display is there.
QStringList isolatedEnv(const QString &home)
{
    QStringList env;
    for (char **e = environ; *e; ++e) {
        const QString kv = QString::fromLocal8Bit(*e);
        if (kv.startsWith(QLatin1String("DBUS_SESSION_BUS_ADDRESS=")) || kv.startsWith(QLatin1String("XDG_")))
            continue;
        env << kv;
    }
    env << QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/data")
        << QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config")
        << QStringLiteral("XDG_RUNTIME_DIR=") + home << QStringLiteral("VARNO_MEASURE_STARTUP=1")
        << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=disabled:");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        env << QStringLiteral("QT_QPA_PLATFORM=offscreen");
    return env;
}

void writeLargeState(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/data/varno"));
    AppState s = makeLargeState();
    s.onboarded = true;
    s.lastActiveAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    QFile f(home + QStringLiteral("/data/varno/state.json"));
    if (f.open(QIODevice::WriteOnly))
        f.write(encodeState(s).value());
}

void BM_ColdStartWorkspaceLargeState(benchmark::State &state)
{
    QTemporaryDir home;
    writeLargeState(home.path());
    const QStringList env = isolatedEnv(home.path());
    double rss = 0;
    for (auto _ : state) {
        const Launch l = launch(QStringLiteral(VARNO_EXE), env);
        if (l.ms < 0) {
            state.SkipWithError("no first paint reported");
            return;
        }
        rss = std::max(rss, l.maxRssMb);
        state.SetIterationTime(l.ms / 1000.0);
    }
    state.counters["peak_rss_mb"] = rss;
}
BENCHMARK(BM_ColdStartWorkspaceLargeState)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_ColdStartBareWindow(benchmark::State &state)
{
    QTemporaryDir home;
    const QStringList env = isolatedEnv(home.path());
    double rss = 0;
    for (auto _ : state) {
        const Launch l = launch(QStringLiteral(VARNO_BARE_WINDOW), env);
        if (l.ms < 0) {
            state.SkipWithError("no first paint reported");
            return;
        }
        rss = std::max(rss, l.maxRssMb);
        state.SetIterationTime(l.ms / 1000.0);
    }
    state.counters["peak_rss_mb"] = rss;
}
BENCHMARK(BM_ColdStartBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The two cold starts above, taken in turns so that both meet the same load on the machine: the
// application's start to first paint over the bare window's, as a median of the pairs' ratios.
void BM_ColdStartRatioToBareWindow(benchmark::State &state)
{
    QTemporaryDir appHome, bareHome;
    writeLargeState(appHome.path());
    const QStringList appEnv = isolatedEnv(appHome.path());
    const QStringList bareEnv = isolatedEnv(bareHome.path());
    std::vector<double> ratios, apps, bares;
    for (auto _ : state) {
        const Launch bare = launch(QStringLiteral(VARNO_BARE_WINDOW), bareEnv);
        const Launch app = launch(QStringLiteral(VARNO_EXE), appEnv);
        if (bare.ms <= 0 || app.ms < 0) {
            state.SkipWithError("no first paint reported");
            return;
        }
        ratios.push_back(app.ms / bare.ms);
        apps.push_back(app.ms);
        bares.push_back(bare.ms);
        state.SetIterationTime(app.ms / 1000.0);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ratio"] = median(ratios);
    state.counters["app_ms"] = median(apps);
    state.counters["bare_ms"] = median(bares);
}
BENCHMARK(BM_ColdStartRatioToBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// The share of the cold start that is reading the large state (the store's load), for reference.
void BM_StoreLoadLargeState(benchmark::State &state)
{
    QTemporaryDir home;
    writeLargeState(home.path());
    for (auto _ : state) {
        StoreOptions o;
        o.folder = home.path() + QStringLiteral("/data/varno");
        Store store(o);
        benchmark::DoNotOptimize(store.s().folders.size());
    }
}
BENCHMARK(BM_StoreLoadLargeState)->Unit(benchmark::kMillisecond)->Iterations(5);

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
