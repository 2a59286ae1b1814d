// A real drag in the folder order sheet on an X server: a folder pressed and carried 1, 2 or 5
// rows down or up in small steps, with 6 or 50 folders, in a window of the smallest and of a
// usual size, lands at the row where it is let go. The sheet's scroll never moves the rows
// under the hand while it drags (each small move would enter the next row and throw the folder
// far past where it was let go).
#include "ui/workspace/WorksView.h"

#include "WorkspaceTestEnv.h"
#include "support/Pointer.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/workspace/WorksPopovers.h"

#include <QApplication>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;
using namespace varno::workspace;

namespace {

const QDateTime kNow(QDate(2026, 3, 9), QTime(10, 30));

QString folderName(int i)
{
    return QStringLiteral("폴더 %1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

struct Window {
    QWidget window;
    WorksView *view;
    Window(WorkspaceTestEnv &t, QSize size)
    {
        t.env.overlay = new kit::OverlayLayer(&window);
        view = new WorksView(t.env, &window);
        window.setGeometry(0, 0, size.width(), size.height());
        view->setGeometry(0, 0, size.width(), size.height());
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->list()->refreshNow();
    }
};

// Presses the button where the pointer stands, carries it to `to` in moves of 4 px 20 ms apart,
// rests a moment and lets go. One xdotool run beside this thread: the drag runs its own loop.
bool dragTo(QPoint from, QPoint to)
{
    QStringList a = {QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2")};
    const int steps = std::max(1, (std::abs(to.y() - from.y()) + 3) / 4);
    for (int i = 1; i <= steps; ++i) {
        const QPoint q = from + (to - from) * i / steps;
        a << QStringLiteral("mousemove") << QString::number(q.x()) << QString::number(q.y()) << QStringLiteral("sleep")
          << QStringLiteral("0.02");
    }
    a << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess run;
    run.start(QStringLiteral("xdotool"), a);
    const bool done = waitFor([&] { return run.state() == QProcess::NotRunning; }, 20000);
    return done && run.exitCode() == 0;
}

} // namespace

TEST(OrderDragX11, AFolderLandsAtTheRowWhereItIsLetGo)
{
    for (const QSize size : {QSize(760, 560), QSize(940, 706)}) {
        for (const int count : {6, 50}) {
            for (const int rows : {1, 2, 5}) {
                for (const bool down : {true, false}) {
                    SCOPED_TRACE(QStringLiteral("%1×%2, %3 folders, %4 rows %5")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(count)
                                     .arg(rows)
                                     .arg(down ? QStringLiteral("down") : QStringLiteral("up"))
                                     .toStdString());
                    WorkspaceTestEnv t([count](AppState &s) {
                        s.folderOrder.clear();
                        for (int i = 0; i < count; ++i) {
                            s.folderOrder.append(folderName(i));
                            s.folders.insert(folderName(i), {cardAt(QStringLiteral("일"), kNow.addDays(-1))});
                        }
                    }, kNow);
                    Window w(t, size);
                    t.ui.setFolderSheet(true);
                    FolderOrderSheet *sheet = nullptr;
                    ASSERT_TRUE(waitFor([&] {
                        sheet = w.view->list()->orderSheet();
                        return sheet && sheet->isVisible() && sheet->rowWidget(folderName(count - 1));
                    }));
                    ASSERT_TRUE(testpointer::settled(sheet));
                    const int from = down ? 0 : rows;
                    const int to = down ? from + rows : from - rows;
                    QWidget *start = sheet->rowWidget(folderName(from));
                    const int pitch = sheet->rowWidget(folderName(1))->y() - sheet->rowWidget(folderName(0))->y();
                    ASSERT_GT(pitch, 0);
                    const QPoint a = start->mapToGlobal(QPoint(start->width() / 3, start->height() / 2));
                    const QPoint b = a + QPoint(0, (to - from) * pitch);
                    QWidget *port = sheet->rowScroll()->viewport();
                    const QRect shown(port->mapToGlobal(QPoint(0, 0)), port->size());
                    ASSERT_TRUE(shown.contains(b)) << "the row to let go on is not shown: the case proves nothing";
                    // Clear of the edges, where the rows scroll themselves during a drag.
                    const bool clear = shown.adjusted(0, pitch / 2, 0, -pitch / 2).contains(b);
                    const int scrolled = sheet->rowScroll()->verticalScrollBar()->value();

                    ASSERT_TRUE(testpointer::arriveAt(a));
                    ASSERT_TRUE(dragTo(a, b));
                    ASSERT_TRUE(waitFor([&] { return !sheet->dragging().has_value(); }, 5000));
                    QTest::qWait(100);
                    const QStringList order = t.store->s().folderOrder;
                    EXPECT_EQ(order.indexOf(folderName(from)), to) << order.join(u',').toStdString();
                    if (clear) {
                        EXPECT_EQ(sheet->rowScroll()->verticalScrollBar()->value(), scrolled)
                            << "the rows scrolled under the hand";
                    }
                    QWidget *landed = sheet->rowWidget(folderName(from));
                    ASSERT_TRUE(landed);
                    EXPECT_TRUE(QRect(landed->mapToGlobal(QPoint(0, 0)), landed->size()).contains(b))
                        << "the folder is not under the spot where it was let go";
                }
            }
        }
    }
}
