// Work rows: the values and cumulative heights of 10,000 cards (what a painted list computes
// when the state changes) and the painting of one screen of rows (what a scroll step costs).
#include "ui/parts/WorkRow.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace varno;

namespace {

// Times the stages a work row goes through: its height, its value made from a card, and the
// painting of that value. cards() supplies the input for all three benchmarks, and each prepares
// it before its loop. The painting benchmark also makes its values beforehand, so its loop covers
// clearing the image, heights and drawing. Each benchmark calls app() first, which creates the one
// QApplication and loads the fonts the rows may need.
QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_ui_parts";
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

// The index decides each card's optional fields, so the mix is the same on every run: card 1 has
// neither a read time nor a note, card 2 a note, card 3 a read time, card 6 both.
QList<Card> cards(int n, const QDateTime &now)
{
    QList<Card> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        Card c;
        c.id = QUuid::createUuid();
        c.text = QStringLiteral("카드 %1 보고서 초안과 회의 준비 card title").arg(i);
        // Widened before multiplying, since an int product would overflow for i above about
        // 580,000. Card 3 is created 11,100 seconds ago and read 1,800 seconds ago, so a read
        // never precedes its creation.
        c.createdAt = now.addSecs(-qint64(i) * 3700);
        if (i % 3 == 0)
            c.lastReadAt = now.addSecs(-qint64(i) * 600);
        if (i % 2 == 0)
            c.note = QStringLiteral("\n- [ ] 할 일 %1\n- 메모 둘째 줄").arg(i);
        out << c;
    }
    return out;
}

// Every row's height, as a list needs for its cumulative offsets.
void BM_WorkRowHeights(benchmark::State &state)
{
    app();
    const QList<Card> list = cards(int(state.range(0)), QDateTime::currentDateTime());
    for (auto _ : state) {
        qreal y = 0;
        for (const Card &c : list)
            y += parts::WorkRow::height(c);
        // Uses the sum, so the compiler cannot drop the loop as dead work.
        benchmark::DoNotOptimize(y);
    }
    // Adds a rows per second figure, which lets the runs of 10 and 10,000 be compared per row.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorkRowHeights)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

// The values of one screen of rows (texts, age, colours).
void BM_WorkRowValuesScreen(benchmark::State &state)
{
    app();
    // The clock and time zone are read once, so the loop does not time those lookups and every row
    // is aged against the same instant.
    const QDateTime now = QDateTime::currentDateTime();
    const QTimeZone tz = QTimeZone::systemTimeZone();
    const QList<Card> list = cards(20, now);
    for (auto _ : state) {
        for (const Card &c : list)
            benchmark::DoNotOptimize(parts::WorkRow::value(c, false, now, tz));
    }
}
BENCHMARK(BM_WorkRowValuesScreen)->Unit(benchmark::kMicrosecond);

void BM_WorkRowPaintScreen(benchmark::State &state)
{
    app();
    const QDateTime now = QDateTime::currentDateTime();
    const QTimeZone tz = QTimeZone::systemTimeZone();
    QList<parts::WorkRow::Value> values;
    for (const Card &c : cards(40, now))
        values << parts::WorkRow::value(c, false, now, tz);
    QImage img(460, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(T::window());
        // Lives for one iteration, so it has released the image before the next fill.
        QPainter p(&img);
        qreal y = 0;
        for (const parts::WorkRow::Value &v : values) {
            const qreal h = parts::WorkRow::height(v);
            // Stops at the first row whose top lies below the image. With rows 50 high, the one at
            // y = 800 is still handed to paint and the one at 850 ends the loop.
            if (y > img.height())
                break;
            // Passes a pointer to the value, which stays valid because the list is not changed
            // while painting.
            parts::WorkRow::paint(p, QRectF(0, y, img.width(), h), {&v, 0, 0});
            y += h;
        }
    }
}
BENCHMARK(BM_WorkRowPaintScreen)->Unit(benchmark::kMicrosecond);

} // namespace
