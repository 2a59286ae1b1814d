// The picker typed into one key at a time, "card 0999", on the long day (fixtures.person(): 50
// folders, 10,000 cards, 200 timeline entries) against the short day (5 folders, 100 cards).
// Key: what one key costs before the next can be read (the field's echo waits on it).
// Settled: the key and the event loop's turn after it (the list's paint).
#include "model/AppState.h"
#include "ui/now/PickPopover.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QProcess>
#include <benchmark/benchmark.h>

using namespace varno;

namespace {

const QString kTyped = QStringLiteral("card 0999");

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_ui_pick";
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

// The journeys' fixture, written by its own program: the day as the journeys see it.
AppState fixtureState(bool longDay)
{
    const QString code = QStringLiteral(
        "import json, sys; sys.path.insert(0, '%1/tests/journeys'); import fixtures;"
        "s = fixtures.person(); %2 s.setdefault('version', 4); s['onboarded'] = True;"
        "json.dump(s, sys.stdout, ensure_ascii=False)")
                             .arg(QStringLiteral(VARNO_SOURCE_DIR),
                                  longDay ? QString() : QStringLiteral("s.update(fixtures.folders(count=5, cards=100));"));
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), code});
    py.waitForFinished(60000);
    Result<AppState> s = decodeState(py.readAllStandardOutput());
    if (!s) {
        qFatal("fixture: %s", qPrintable(s.error()));
    }
    return std::move(s).value();
}

const AppState &day(bool longDay)
{
    static const AppState longState = (app(), fixtureState(true));
    static const AppState shortState = fixtureState(false);
    return longDay ? longState : shortState;
}

template <class Pick>
void settle(Pick &pick)
{
    // Whatever the list leaves to the event loop, until the picker says it has none left.
    if constexpr (requires { pick.settled(); })
        while (!pick.settled())
            QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// One key of the typing: the field held the text before it, settled; the key's own work timed.
void pickerKey(benchmark::State &state, bool longDay, bool settled)
{
    app();
    const int keys = int(state.range(0));
    now::PickPopover pick;
    pick.setCards(day(longDay));
    pick.reset();
    pick.show();
    settle(pick);
    for (auto _ : state) {
        state.PauseTiming();
        pick.setQuery(kTyped.left(keys - 1));
        settle(pick);
        state.ResumeTiming();
        pick.setQuery(kTyped.left(keys));
        if (settled)
            settle(pick);
    }
    state.counters["rows"] = double(pick.entries().size());
    state.SetLabel(kTyped.left(keys).toStdString());
}

void BM_PickerKeyLongDay(benchmark::State &s) { pickerKey(s, true, false); }
void BM_PickerKeyShortDay(benchmark::State &s) { pickerKey(s, false, false); }
void BM_PickerSettledLongDay(benchmark::State &s) { pickerKey(s, true, true); }
void BM_PickerSettledShortDay(benchmark::State &s) { pickerKey(s, false, true); }
BENCHMARK(BM_PickerKeyLongDay)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerKeyShortDay)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerSettledLongDay)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerSettledShortDay)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

} // namespace
