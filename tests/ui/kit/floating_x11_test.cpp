// A floating panel on a real X server: taking the keyboard in place, and clicks beside the
// card (its input region) reaching the window beneath.
#include "ui/kit/FloatingWindow.h"

#include "support/Pointer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>

using namespace varno;

namespace {

struct ClickCounter : QWidget {
    int clicks = 0;
    void mousePressEvent(QMouseEvent *) override { ++clicks; }
};

xcb_connection_t *connection()
{
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

bool mapped(WId id)
{
    auto *reply = xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), xcb_window_t(id)), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

QList<QRect> inputShape(WId id)
{
    QList<QRect> out;
    auto *reply = xcb_shape_get_rectangles_reply(
        connection(), xcb_shape_get_rectangles(connection(), xcb_window_t(id), XCB_SHAPE_SK_INPUT), nullptr);
    if (!reply)
        return out;
    const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        out << QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    free(reply);
    return out;
}

void click(QPoint global)
{
    ASSERT_TRUE(testpointer::arriveAt(global)) << "the pointer never reached " << global.x() << "," << global.y();
    ASSERT_TRUE(testpointer::click());
}

// The presses the window system gave one window.
struct PressWatch : QObject {
    explicit PressWatch(QWindow *w) { w->installEventFilter(this); }
    int presses = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        presses += e->type() == QEvent::MouseButtonPress;
        return false;
    }
};

} // namespace

TEST(FloatingWindowX11, TakesTheKeyboardWithoutUnmapping)
{
    kit::FloatingWindow panel;
    panel.setGeometry(300, 200, 240, 140);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const WId id = panel.winId();
    panel.setTakesFocus(true);
    QApplication::processEvents();
    EXPECT_EQ(panel.winId(), id);
    EXPECT_TRUE(mapped(id));
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == panel.windowHandle(); }, 3000));
}

TEST(FloatingWindowX11, ClicksBesideTheCardReachTheWindowBeneath)
{
    ClickCounter below;
    below.setGeometry(100, 100, 600, 400);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    ClickCounter *card = nullptr;
    kit::FloatingWindow panel;
    card = new ClickCounter;
    card->setParent(&panel);
    card->setGeometry(20, 20, 200, 100); // inside 20 px of shadow margin
    panel.setGeometry(200, 200, 240, 140);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.setInputRegion(QRegion(card->geometry()));
    QApplication::processEvents();
    EXPECT_EQ(inputShape(panel.winId()), QList<QRect>{QRect(20, 20, 200, 100)});

    click(panel.mapToGlobal(QPoint(5, 5))); // the margin
    EXPECT_TRUE(waitFor([&] { return below.clicks == 1; }, 3000));
    click(panel.mapToGlobal(QPoint(100, 60))); // the card
    EXPECT_TRUE(waitFor([&] { return card->clicks == 1; }, 3000));
    EXPECT_EQ(below.clicks, 1);

    panel.setInputRegion({}); // the whole window again
    QApplication::processEvents();
    PressWatch onPanel(panel.windowHandle());
    click(panel.mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(waitFor([&] { return onPanel.presses == 1; }, 3000)) << "the margin took no press";
    EXPECT_EQ(below.clicks, 1);
}
