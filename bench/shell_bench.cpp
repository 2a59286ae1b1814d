// Costs of the shell's recurring work on the large state: the counter's tick,
// menu validation (on every focus change) and a pane switch.
#include "app/AppDelegate.h"
#include "app/ElapsedReminder.h"
#include "model/testing/LargeState.h"
#include "platform/IdleTime.h"
#include "store/Store.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Reports the last input as one second ago on every call, so each tick gets the same idle reading
// whatever the real machine does.
class PresentUser final : public varno::platform::IdleSource {
public:
    std::optional<double> secondsSinceInput() override { return 1.0; }
};

// Writes state.json while being constructed, so it must exist before the Store or AppDelegate that
// uses its folder. Declared first in a benchmark, it is also destroyed last, after its users, and
// then removes the directory.
struct LargeFolder {
    QTemporaryDir dir;
    LargeFolder()
    {
        AppState s = makeLargeState();
        s.onboarded = true;
        NowItem now;
        now.title = QStringLiteral("benchmark");
        now.at = QDateTime::currentDateTimeUtc().addSecs(-60);
        s.now = now; // a tick with a running item counts and stamps
        QFile f(dir.filePath(QStringLiteral("state.json")));
        if (f.open(QIODevice::WriteOnly))
            f.write(encodeState(s).value());
    }
};

void BM_CounterTick(benchmark::State &state)
{
    LargeFolder folder;
    Store::Options o;
    o.folder = folder.dir.path();
    Store store(o);
    PresentUser idle;
    varno::ElapsedReminder reminder(store, &idle, nullptr, false);
    // One untimed step first, so work done only on the first call stays out of the loop.
    reminder.step();
    for (auto _ : state)
        reminder.step();
}
BENCHMARK(BM_CounterTick);

void BM_MenuValidation(benchmark::State &state)
{
    LargeFolder folder;
    varno::AppDelegate::Deps d;
    d.store.folder = folder.dir.path();
    d.reminderTimer = false;
    varno::AppDelegate delegate(std::move(d));
    delegate.launch();
    for (auto _ : state)
        delegate.validateMenus();
}
BENCHMARK(BM_MenuValidation);

void BM_PaneSwitch(benchmark::State &state)
{
    varno::UIState ui;
    int i = 0;
    // Alternates from i = 0: now, works, now and so on, so no call repeats the pane requested just
    // before it.
    for (auto _ : state)
        ui.go((i++ % 2) ? varno::Pane::works : varno::Pane::now);
}
BENCHMARK(BM_PaneSwitch);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
