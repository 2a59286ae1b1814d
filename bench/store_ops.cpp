// Main-thread cost of the store's busiest operations on a large state
// (10,000 cards over 50 folders, 5,000 timeline entries, 5 teams of 500 cards),
// and the main thread's share of a save (the snapshot copy; encoding and
// writing run on the save thread).

#include "model/testing/LargeState.h"
#include "store/Scheduler.h"
#include "store/Store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Delays that never fire: only the operation itself is measured.
class IdleScheduler final : public varno::Scheduler
{
public:
    Handle after(double, std::function<void()>) override { return ++m_next; }
    void cancel(Handle) override {}

private:
    Handle m_next = 0;
};

struct Bench
{
    QTemporaryDir dir;
    IdleScheduler scheduler;
    std::unique_ptr<Store> store;

    Bench()
    {
        StoreOptions o;
        o.folder = dir.path();
        o.scheduler = &scheduler;
        o.userName = [] { return QStringLiteral("bench"); };
        store = std::make_unique<Store>(o);
        store->setS(largeState());
    }
    // Puts the large state back outside the timed region, so operations that
    // add timeline entries or cards measure the same state every iteration.
    void restore(benchmark::State &st, const AppState &state = largeState())
    {
        st.PauseTiming();
        store->setS(state);
        st.ResumeTiming();
    }
    static const AppState &largeState()
    {
        static const AppState s = makeLargeState();
        return s;
    }
};

} // namespace

static void BM_CaptureV3(benchmark::State &st)
{
    Bench b;
    int i = 0;
    const QString folder = b.store->s().folderOrder.at(3);
    for (auto _ : st) {
        b.restore(st);
        benchmark::DoNotOptimize(b.store->captureV3(QStringLiteral("생각 %1").arg(++i), Store::CaptureTarget::me(), folder));
    }
}
BENCHMARK(BM_CaptureV3)->Unit(benchmark::kMicrosecond);

static void BM_StartNow(benchmark::State &st)
{
    Bench b;
    const QString folder = b.store->s().folderOrder.at(7);
    const QList<Card> cards = b.store->cards(folder);
    // Another item runs, so each start also pauses it onto the timeline.
    AppState base = Bench::largeState();
    const Card &running = cards.at(0);
    base.now = NowItem{folder, running.text, running.note, QDateTime::currentDateTimeUtc().addSecs(-60), running.id, {}, {}};
    qsizetype i = 0;
    for (auto _ : st) {
        b.restore(st, base);
        const Card &c = cards.at(1 + i++ % (cards.size() - 1));
        b.store->startNow(c.text, folder, c.note, c.id);
    }
}
BENCHMARK(BM_StartNow)->Unit(benchmark::kMicrosecond);

static void BM_FinishNow(benchmark::State &st)
{
    Bench b;
    const QStringList folders = b.store->s().folderOrder;
    qsizetype f = 0;
    for (auto _ : st) {
        st.PauseTiming();
        b.store->setS(Bench::largeState());
        const QString folder = folders.at(f++ % folders.size());
        const QList<Card> cards = b.store->cards(folder);
        if (cards.isEmpty()) {
            st.ResumeTiming();
            continue;
        }
        const Card c = cards.last(); // the deepest card: the longest search
        b.store->startNow(c.text, folder, c.note, c.id);
        st.ResumeTiming();
        b.store->finishNow();
    }
}
BENCHMARK(BM_FinishNow)->Unit(benchmark::kMicrosecond)->Iterations(2000);

static void BM_File(benchmark::State &st)
{
    Bench b;
    const QStringList folders = b.store->s().folderOrder;
    const QString last = folders.last();
    const QList<Card> cards = b.store->cards(last);
    qsizetype i = 0;
    for (auto _ : st) {
        const Card &c = cards.at(i % cards.size());
        // Back and forth between the first and the last folder.
        b.store->file(c.id, (i / cards.size()) % 2 == 0 ? folders.first() : last, true);
        ++i;
    }
}
BENCHMARK(BM_File)->Unit(benchmark::kMicrosecond);

static void BM_RenameFolder(benchmark::State &st)
{
    Bench b;
    const QString a = b.store->s().folderOrder.at(25);
    const QString other = a + QStringLiteral(" (새 이름)");
    bool flip = false;
    for (auto _ : st) {
        b.store->renameFolder(flip ? other : a, flip ? a : other);
        flip = !flip;
    }
}
BENCHMARK(BM_RenameFolder)->Unit(benchmark::kMicrosecond);

static void BM_UpdateNowContext(benchmark::State &st)
{
    Bench b;
    const QString folder = b.store->s().folderOrder.at(7);
    const Card c = b.store->cards(folder).at(0);
    b.store->startNow(c.text, folder, c.note, c.id);
    int i = 0;
    for (auto _ : st)
        b.store->updateNowContext(c.note + QString::number(++i));
}
BENCHMARK(BM_UpdateNowContext)->Unit(benchmark::kMicrosecond);

// The main thread's part of a save: the snapshot, then queueing it.
static void BM_SaveMainThreadShare(benchmark::State &st)
{
    Bench b;
    int i = 0;
    for (auto _ : st) {
        st.PauseTiming();
        b.store->saveNowAndWait(); // the worker is idle before each measured save
        AppState w = b.store->s();
        w.userEmail = QString::number(++i);
        b.store->setS(w);
        st.ResumeTiming();
        b.store->saveNow();
    }
    b.store->saveNowAndWait();
}
BENCHMARK(BM_SaveMainThreadShare)->Unit(benchmark::kMicrosecond)->Iterations(50);

// For comparison: the whole save as the worker runs it (encode + durable write).
static void BM_SaveWholeCycle(benchmark::State &st)
{
    Bench b;
    for (auto _ : st)
        b.store->saveNowAndWait();
}
BENCHMARK(BM_SaveWholeCycle)->Unit(benchmark::kMillisecond)->Iterations(20);
