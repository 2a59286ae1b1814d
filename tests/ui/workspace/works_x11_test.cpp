// A real chip drag on an X server: the pointer presses chip A, moves over B to C and releases;
// the folders reorder live and the chip comes back to full opacity. A drag cancelled with
// Escape also ends cleanly.
#include "ui/workspace/WorksView.h"

#include "WorkspaceTestEnv.h"
#include "support/Pointer.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/SegChip.h"
#include "ui/workspace/WorksChips.h"

#include <QApplication>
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
        EXPECT_TRUE(testpointer::settled(view->list()->segRow()->chip(QStringLiteral("D"))));
    }
    QPoint centre(const QString &chip) const
    {
        parts::SegChip *c = view->list()->segRow()->chip(chip);
        return c->mapToGlobal(QPoint(c->width() / 2, 12));
    }
};

TEST(WorksX11, ARealChipDragReordersLiveAndEndsClean)
{
    WorkspaceTestEnv t(folders, kNow);
    Window w(t);
    const QPoint a = w.centre(QStringLiteral("A"));
    const QPoint c = w.centre(QStringLiteral("C"));
    ASSERT_TRUE(testpointer::arriveAt(a));
    testpointer::Drag drag(a, {c});
    const QStringList want = {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D")};
    EXPECT_TRUE(waitFor([&] { return t.store->s().folderOrder == want; }, 15000)) << t.store->s().folderOrder.join(',').toStdString();
    EXPECT_TRUE(waitFor([&] { return !w.view->list()->segRow()->drag().dragging.has_value(); }, 5000));
    EXPECT_TRUE(waitFor([&] { return w.view->list()->segRow()->chip(QStringLiteral("A"))->graphicsEffect() == nullptr; }, 5000));
    EXPECT_TRUE(drag.finished());
}

TEST(WorksX11, ADragCancelledWithEscapeLeavesNoTrace)
{
    WorkspaceTestEnv t(folders, kNow);
    Window w(t);
    const QPoint d = w.centre(QStringLiteral("D"));
    ASSERT_TRUE(testpointer::arriveAt(d));
    // The drag runs its own event loop: a timer looks in while it runs.
    bool seenDrag = false, seenDim = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        WorksSegRow *row = w.view->list()->segRow();
        seenDrag = seenDrag || row->drag().dragging.has_value();
        seenDim = seenDim || row->chip(QStringLiteral("D"))->graphicsEffect() != nullptr;
    });
    probe.start(20);
    // Away from every chip, then Escape while the button is still down.
    testpointer::Drag drag(d, {d + QPoint(0, 200)}, {QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([&] { return seenDrag && !w.view->list()->segRow()->drag().dragging.has_value(); }, 15000));
    EXPECT_TRUE(seenDim);
    EXPECT_TRUE(drag.finished());
    EXPECT_TRUE(waitFor([&] { return w.view->list()->segRow()->chip(QStringLiteral("D"))->graphicsEffect() == nullptr; }, 5000));
    EXPECT_EQ(t.store->s().folderOrder.last(), QStringLiteral("D"));
}

} // namespace
