// A painted list of 10 and of 10,000 rows: taking the rows and painting the first screen, and
// scrolling one page (a repaint of the viewport at the new place).
#include "ui/kit/PaintedList.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>

using namespace varno;

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_ui_kit";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *a = new QApplication(argc, argv);
    return *a;
}

std::vector<kit::PaintedRow> rows(int n)
{
    std::vector<kit::PaintedRow> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const bool header = i % 25 == 0;
        out.push_back({QStringLiteral("card-%1").arg(i), header ? 1 : 0, header ? 32 : 58, !header});
    }
    return out;
}

void paintRow(const kit::RowContext &c)
{
    c.painter->fillRect(c.rect, c.hovered ? QColor(0xEDEAE3) : QColor(0xFAF9F6));
    c.painter->drawText(c.rect.adjusted(16, 0, -16, 0), Qt::AlignVCenter, QStringLiteral("할 일 ") + c.row.key);
}

void render(kit::PaintedList &list, QImage &img)
{
    QPainter p(&img);
    list.viewport()->render(&p);
}

void BM_PaintedListFirstPaint(benchmark::State &state)
{
    app();
    const auto items = rows(int(state.range(0)));
    QImage img(420, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The caller's copy of its rows and the list's teardown are not the first paint.
        state.PauseTiming();
        auto copy = items;
        auto list = std::make_unique<kit::PaintedList>();
        state.ResumeTiming();
        list->resize(420, 800);
        list->setRowPainter(paintRow);
        list->setItems(std::move(copy));
        render(*list, img);
        benchmark::DoNotOptimize(img.bits());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaintedListFirstPaint)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PaintedListScrollPage(benchmark::State &state)
{
    app();
    kit::PaintedList list;
    list.resize(420, 800);
    list.setRowPainter(paintRow);
    list.setItems(rows(int(state.range(0))));
    QImage img(420, 800, QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = list.verticalScrollBar();
    for (auto _ : state) {
        // One page down, wrapping to the top; with 10 rows the list barely scrolls, which is
        // the point of comparison: painting a screen should cost the same either way.
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        render(list, img);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_PaintedListScrollPage)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
