// The tray pill's work for one store change with the large state: the controller reads the
// state (now title, today's thoughts), the model publishes, the pill lays out and repaints.
#include "model/testing/LargeState.h"
#include "store/Store.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/menubar/StatusPill.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace varno;

using namespace varno::menubar;

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_menubar";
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

// Two large states that differ in what the pill shows: the now title and today's count.
std::pair<AppState, AppState> states()
{
    AppState a = makeLargeState();
    a.cloudItems.clear();
    for (int i = 0; i < 40; ++i) {
        CloudItem c = CloudItem::create(QStringLiteral("생각 %1").arg(i), QStringLiteral("내 작업 · 모아둔 일"));
        a.cloudItems.append(c);
    }
    NowItem n;
    n.title = QStringLiteral("분기 보고서 정리");
    n.folder = QStringLiteral("모아둔 일");
    n.at = QDateTime::currentDateTimeUtc();
    a.now = n;
    AppState b = a;
    b.cloudItems.removeLast();
    b.now->title = QStringLiteral("메일 답장하고 회의 준비");
    return {a, b};
}

void BM_PillOnStoreChange(benchmark::State &state)
{
    app();
    QTemporaryDir dir;
    StoreOptions o;
    o.folder = dir.path();
    o.saveDelay = 3600; // no save runs during the measurement
    Store store(o);
    const auto [a, b] = states();
    StatusItemController ctl(store, {}, varno::tray::TrayKind::none);
    StatusPillView pill(ctl.model());
    QImage img(QSize(400, 24), QImage::Format_ARGB32_Premultiplied);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        store.setS(flip ? a : b);
        flip = !flip;
        img.fill(Qt::transparent);
        state.ResumeTiming();
        ctl.refresh();
        QPainter p(&img);
        pill.render(p, QPointF(2, 2));
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_PillOnStoreChange)->Unit(benchmark::kMicrosecond);

// A store change that leaves the pill as it is (a memo edit): only the state is read.
void BM_PillUnchangedStoreChange(benchmark::State &state)
{
    app();
    QTemporaryDir dir;
    StoreOptions o;
    o.folder = dir.path();
    o.saveDelay = 3600;
    Store store(o);
    store.setS(states().first);
    StatusItemController ctl(store, {}, varno::tray::TrayKind::none);
    for (auto _ : state)
        ctl.refresh();
}
BENCHMARK(BM_PillUnchangedStoreChange)->Unit(benchmark::kMicrosecond);

} // namespace
