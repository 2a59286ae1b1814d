// A real chip drag on an X server: xdotool presses chip A, moves over B to C and releases;
// the folders reorder live and the chip comes back to full opacity. A drag cancelled with
// Escape also ends cleanly.
#include "ui/workspace/WorksView.h"

#include "WorkspaceTestEnv.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/SegChip.h"
#include "ui/workspace/WorksChips.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;
using namespace varno::workspace;

namespace {

const QDateTime kNow(QDate(2026, 3, 9), QTime(10, 30));

void folders(AppState &s)
{
    s.folderOrder = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    for (const QString &n : s.folderOrder)
        s.folders.insert(n, {cardAt(n + QStringLiteral(" 일"), kNow.addDays(-1))});
}

struct Window {
    QWidget window;
    WorksView *view;
    explicit Window(WorkspaceTestEnv &t)
    {
        t.env.overlay = new kit::OverlayLayer(&window);
        view = new WorksView(t.env, &window);
        window.setGeometry(0, 0, 1000, 600);
        view->setGeometry(0, 0, 1000, 600);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->list()->refreshNow();
        QTest::qWait(200);
    }
    QPoint centre(const QString &chip) const
    {
        parts::SegChip *c = view->list()->segRow()->chip(chip);
        return c->mapToGlobal(QPoint(c->width() / 2, 12));
    }
};

// Runs xdotool with the given arguments without waiting: the drag's own loop runs meanwhile.
void xdotool(const QStringList &args)
{
    QProcess::startDetached(QStringLiteral("xdotool"), args);
}

QStringList path(const QPoint &from, const QList<QPoint> &via)
{
    QStringList a = {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2")};
    QPoint last = from;
    for (const QPoint &p : via) {
        // Small steps, so the drag sees every chip it crosses.
        for (int i = 1; i <= 6; ++i) {
            const QPoint q = last + (p - last) * i / 6;
            a << QStringLiteral("mousemove") << QString::number(q.x()) << QString::number(q.y()) << QStringLiteral("sleep")
              << QStringLiteral("0.05");
        }
        a << QStringLiteral("sleep") << QStringLiteral("0.2");
        last = p;
    }
    return a;
}

TEST(WorksX11, ARealChipDragReordersLiveAndEndsClean)
{
    WorkspaceTestEnv t(folders, kNow);
    Window w(t);
    const QPoint a = w.centre(QStringLiteral("A"));
    const QPoint c = w.centre(QStringLiteral("C"));
    QStringList args = path(a, {c});
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    xdotool(args);
    const QStringList want = {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D")};
    EXPECT_TRUE(waitFor([&] { return t.store->s().folderOrder == want; }, 15000)) << t.store->s().folderOrder.join(',').toStdString();
    EXPECT_TRUE(waitFor([&] { return !w.view->list()->segRow()->drag().dragging.has_value(); }, 5000));
    EXPECT_EQ(w.view->list()->segRow()->chip(QStringLiteral("A"))->graphicsEffect(), nullptr);
}

TEST(WorksX11, ADragCancelledWithEscapeLeavesNoTrace)
{
    WorkspaceTestEnv t(folders, kNow);
    Window w(t);
    const QPoint d = w.centre(QStringLiteral("D"));
    // Away from every chip, then Escape while the button is still down.
    QStringList args = path(d, {d + QPoint(0, 200)});
    args << QStringLiteral("key") << QStringLiteral("Escape") << QStringLiteral("sleep") << QStringLiteral("0.3")
         << QStringLiteral("mouseup") << QStringLiteral("1");
    // The drag runs its own event loop: a timer looks in while it runs.
    bool seenDrag = false, seenDim = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        WorksSegRow *row = w.view->list()->segRow();
        seenDrag = seenDrag || row->drag().dragging.has_value();
        seenDim = seenDim || row->chip(QStringLiteral("D"))->graphicsEffect() != nullptr;
    });
    probe.start(20);
    xdotool(args);
    EXPECT_TRUE(waitFor([&] { return seenDrag && !w.view->list()->segRow()->drag().dragging.has_value(); }, 15000));
    EXPECT_TRUE(seenDim);
    QTest::qWait(300);
    EXPECT_EQ(w.view->list()->segRow()->chip(QStringLiteral("D"))->graphicsEffect(), nullptr);
    EXPECT_EQ(t.store->s().folderOrder.last(), QStringLiteral("D"));
}

} // namespace
