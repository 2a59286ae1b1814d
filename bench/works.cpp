// The works pane and the archive with a large state: 10,000 cards over 50 folders and 20,000
// finished entries, against the same with 10 cards. First paint, a page of scrolling, one memo
// keystroke, one archive search keystroke and one step of a chip drag.
#include "app/UIState.h"
#include "model/Clock.h"
#include "model/testing/LargeState.h"
#include "store/Store.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/PaintedList.h"
#include "ui/panels/ArchiveView.h"
#include "ui/theme/Theme.h"
#include "ui/workspace/WorksChips.h"
#include "ui/workspace/WorksView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace varno;
using namespace varno::workspace;

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_works";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VARNO_REDUCE_MOTION", "1");
    static QApplication *a = [] {
        auto *x = new QApplication(argc, argv);
        Brand::loadFonts();
        return x;
    }();
    return *a;
}

AppState state(int cards, int finished)
{
    LargeStateShape shape;
    shape.cards = cards;
    shape.folders = 50;
    shape.history = 0;
    shape.teams = 0;
    AppState s = makeLargeState(shape);
    s.onboarded = true;
    // Stored dates are UTC, as state.json gives them.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < finished; ++i) {
        HistoryItem h;
        h.id = QUuid::createUuid();
        h.title = QStringLiteral("끝낸 일 %1 보고서 정리").arg(i);
        h.folder = s.folderOrder.isEmpty() ? kInboxName : s.folderOrder.at(i % s.folderOrder.size());
        h.endedAt = now.addSecs(-qint64(i) * 300);
        h.at = h.endedAt.addSecs(-600);
        h.state = HistoryState::done;
        s.history << h;
    }
    return s;
}

// A store with the state, a navigation state and a window with its overlay layer.
struct Fixture {
    bool ready = (app(), true); // the application before any widget
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    UIState ui;
    parts::ScreenEnv env;
    QWidget window;
    explicit Fixture(int cards, int finished = 0)
    {
        StoreOptions o;
        o.folder = dir.path();
        o.saveDelay = 3600; // no disk writes while measuring
        store = std::make_unique<Store>(o);
        store->setS(state(cards, finished));
        env.store = store.get();
        env.ui = &ui;
        env.overlay = new kit::OverlayLayer(&window);
        window.resize(1000, 720);
    }
};

void render(QWidget *w)
{
    static QImage img(1000, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    w->render(&p);
}

void BM_WorksFirstPaint(benchmark::State &st)
{
    Fixture f(int(st.range(0)));
    f.ui.setPane(Pane::works);
    for (auto _ : st) {
        auto *view = new WorksView(f.env, &f.window);
        view->setGeometry(0, 0, 1000, 720);
        view->list()->refreshNow();
        render(view);
        delete view;
    }
}
BENCHMARK(BM_WorksFirstPaint)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WorksScrollPage(benchmark::State &st)
{
    Fixture f(int(st.range(0)));
    auto *view = new WorksView(f.env, &f.window);
    view->setGeometry(0, 0, 1000, 720);
    f.window.show();
    view->list()->refreshNow();
    QScrollBar *bar = view->list()->list()->verticalScrollBar();
    int step = 0;
    for (auto _ : st) {
        // One page down, wrapping at the end; with 10 cards there is nothing to scroll.
        const int next = bar->maximum() > 0 ? (bar->value() + 700) % (bar->maximum() + 1) : 0;
        bar->setValue(next);
        render(view->list()->list()->viewport());
        ++step;
    }
    delete view;
}
BENCHMARK(BM_WorksScrollPage)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WorksMemoKeystroke(benchmark::State &st)
{
    Fixture f(int(st.range(0)));
    auto *view = new WorksView(f.env, &f.window);
    view->setGeometry(0, 0, 1000, 720);
    view->list()->refreshNow();
    QUuid id;
    for (const QString &n : f.store->s().folderOrder)
        if (!f.store->s().folders.value(n).isEmpty() && id.isNull())
            id = f.store->s().folders.value(n).first().id;
    if (id.isNull())
        id = f.store->s().inbox.first().id;
    QString note = f.store->card(id)->note;
    for (auto _ : st) {
        note += QStringLiteral("가");
        f.store->updateNote(id, note);
        view->list()->refreshNow();
    }
    delete view;
}
BENCHMARK(BM_WorksMemoKeystroke)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ArchiveSearchKeystroke(benchmark::State &st)
{
    Fixture f(10, int(st.range(0)));
    auto *view = new panels::ArchiveView(f.env, &f.window);
    view->setGeometry(0, 0, 1000, 720);
    view->refreshNow();
    const QString queries[] = {QStringLiteral("보고"), QStringLiteral("보고서"), QStringLiteral("12")};
    int i = 0;
    for (auto _ : st) {
        f.ui.setArchiveQuery(queries[i++ % 3]);
        view->refreshNow();
        render(view);
    }
    delete view;
}
BENCHMARK(BM_ArchiveSearchKeystroke)->Arg(10)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ChipDragStep(benchmark::State &st)
{
    Fixture f(int(st.range(0)));
    auto *view = new WorksView(f.env, &f.window);
    view->setGeometry(0, 0, 1000, 720);
    view->list()->refreshNow();
    WorksSegRow *row = view->list()->segRow();
    const QStringList order = f.store->s().folderOrder;
    row->dragStart(order.at(0));
    int i = 0;
    for (auto _ : st) {
        // Back and forth over two neighbours: each step is one move of the store and the chips.
        row->dragOver(order.at(1 + (i++ % 2)));
        view->list()->refreshNow();
    }
    row->dragEnd();
    delete view;
}
BENCHMARK(BM_ChipDragStep)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

// A visit to the works pane when one folder's name is 30,000 characters long (a paste into 새 폴더):
// the pane built, laid out and painted, with all folders shown or that one chosen. Args: the
// name's length (0: none), 1 to choose it.
void BM_WorksLongFolderName(benchmark::State &st)
{
    Fixture f(10);
    const int length = int(st.range(0));
    QString name;
    if (length > 0) {
        const QString piece = QStringLiteral("긴 폴더 이름 long folder name ");
        while (name.size() < length)
            name += piece;
        name.truncate(length);
        if (!f.store->addFolder(name))
            st.SkipWithError("the store refused the name");
    }
    for (auto _ : st) {
        auto *view = new WorksView(f.env, &f.window);
        view->setGeometry(0, 0, 1000, 720);
        if (st.range(1) == 1)
            f.ui.setWorksSeg(f.store->s().folderOrder.last());
        view->list()->refreshNow();
        render(view);
        delete view;
    }
}
BENCHMARK(BM_WorksLongFolderName)
    ->Args({0, 0})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
