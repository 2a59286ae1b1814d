// Quick capture speed. Showing: from the hot key's call to the prebuilt panel exposed with its
// field focused (one sample per showing; p95 over the repetitions). Saving: one Return, from the
// typed line to the card in the store, with a large state (main-thread time).
// Under xvfb-run the showing includes the X server's round trips; offscreen it is our own work.
#include "model/testing/LargeState.h"
#include "store/Store.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace varno;
using namespace varno::capture;

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_capture";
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

double percentile(const std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, size_t(p * double(s.size() - 1) + 0.5))];
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    explicit Fixture(bool large)
    {
        Store::Options o;
        o.folder = dir.path();
        o.saveDelay = 3600; // no file writes inside the loop
        store = std::make_unique<Store>(o);
        if (large)
            store->setS(makeLargeState());
    }
};

void BM_HotKeyToPanelShown(benchmark::State &state)
{
    app();
    Fixture fx(false);
    varno::capture::CapturePanel panel(*fx.store);
    panel.build(); // prebuilt, as 0.5 s after launch
    QWidget *win = panel.panelWindow();
    varno::capture::CaptureField *field = panel.sheet()->field();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        panel.show();
        while (!(win->windowHandle() && win->windowHandle()->isExposed() && field->hasFocus()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        panel.dismiss();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_HotKeyToPanelShown)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p95", [](const std::vector<double> &v) { return percentile(v, 0.95); })
    ->Unit(benchmark::kMillisecond);

void BM_ReturnToCardLargeState(benchmark::State &state)
{
    app();
    Fixture fx(true);
    varno::capture::CapturePanel panel(*fx.store);
    varno::capture::CaptureModel &m = panel.model();
    m.setFolders(fx.store->captureFolders(Store::CaptureTarget::me()));
    const QString folder = fx.store->s().folderOrder.value(7);
    int i = 0;
    for (auto _ : state) {
        m.setText(QStringLiteral("우유 사기 %1 #").arg(i++) + folder);
        m.onSave();
        benchmark::DoNotOptimize(fx.store->s().folders.size());
    }
    state.counters["folders"] = double(fx.store->s().folderOrder.size());
}
BENCHMARK(BM_ReturnToCardLargeState)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p95", [](const std::vector<double> &v) { return percentile(v, 0.95); })
    ->Unit(benchmark::kMillisecond);

} // namespace
