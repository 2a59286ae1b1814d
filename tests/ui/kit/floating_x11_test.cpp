// A floating panel on a real X server: taking the keyboard in place, the window it gives the
// keyboard back to, and clicks beside the card (its input region) reaching the window beneath.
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

// The active window as a window manager announces it; none runs here, so the test plays its part.
void announceActive(quint32 window)
{
    xcb_connection_t *c = connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_ACTIVE_WINDOW";
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    ASSERT_TRUE(atom);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
    free(atom);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the change is in
}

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

// The window to give the keyboard back to is the one active when the panel is shown, not when
// it was made ready: none means a program the X server does not know (a native Wayland one under
// Xwayland), and an older window of ours kept instead would take the keys from it.
TEST(FloatingWindowX11, RemembersTheWindowActiveWhenShown)
{
    QWidget mainWindow, other;
    const auto mainId = quint32(mainWindow.winId()), otherId = quint32(other.winId());
    struct Case {
        quint32 whenReady, whenShown, expected;
    };
    for (const Case &k : {Case{mainId, 0, 0}, Case{mainId, otherId, otherId}, Case{0, mainId, mainId}}) {
        SCOPED_TRACE(testing::Message() << k.whenReady << " then " << k.whenShown);
        announceActive(k.whenReady);
        kit::FloatingWindow panel;
        panel.setTakesFocus(true);
        panel.setGeometry(300, 200, 240, 140);
        announceActive(k.whenShown);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_EQ(panel.previousWindow(), k.expected);
        // Its own activation does not replace the window before it.
        announceActive(quint32(panel.winId()));
        panel.setTakesFocus(false);
        panel.setTakesFocus(true);
        EXPECT_EQ(panel.previousWindow(), k.expected);
    }
    announceActive(0);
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
