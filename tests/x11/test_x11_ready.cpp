// A floating window kept ready while hidden, under openbox. Waiting, it is mapped and managed
// but shows no pixel, takes no click and no key (the window manager's switcher and a focus set
// by hand included), and the toolkit and screen readers count it hidden. Shown, it is the same
// window the manager already has, moved and activated, painted and taking the keys; hidden, it
// gives the keyboard back and waits so again only once its going has settled, and until then a
// late map of it is withdrawn as for any hidden floating window.
#include "platform/X11.h"
#include "support/Desktop.h"
#include "support/Pointer.h"
#include "support/Wait.h"
#include "ui/kit/FloatingWindow.h"

#include <QAccessible>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

using namespace varno;

namespace {

xcb_connection_t *conn()
{
    return platform::x11::connection();
}

bool viewable(uint32_t window)
{
    xcb_get_window_attributes_reply_t *r =
        xcb_get_window_attributes_reply(conn(), xcb_get_window_attributes(conn(), window), nullptr);
    const bool on = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return on;
}

QList<QRect> shape(uint32_t window, xcb_shape_kind_t kind)
{
    QList<QRect> out;
    auto *r = xcb_shape_get_rectangles_reply(conn(), xcb_shape_get_rectangles(conn(), window, kind), nullptr);
    if (!r)
        return out;
    const xcb_rectangle_t *v = xcb_shape_get_rectangles_rectangles(r);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i)
        out << QRect(v[i].x, v[i].y, v[i].width, v[i].height);
    free(r);
    return out;
}

// The window's own pixels: none at all while it waits (an empty bounding shape).
bool showsNothing(uint32_t window)
{
    return viewable(window) && shape(window, XCB_SHAPE_SK_BOUNDING).isEmpty()
        && shape(window, XCB_SHAPE_SK_INPUT).isEmpty();
}

QList<uint32_t> property32(uint32_t window, const char *name, uint32_t type)
{
    QList<uint32_t> out;
    auto *r = xcb_get_property_reply(conn(), xcb_get_property(conn(), 0, window, platform::x11::atom(name), type, 0, 64),
                                     nullptr);
    if (r && r->format == 32) {
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            out << v[i];
    }
    free(r);
    return out;
}

// The window manager's frame around the window (the root's child that holds it).
uint32_t frameOf(uint32_t window)
{
    const uint32_t root = platform::x11::rootWindow();
    for (uint32_t w = window; w;) {
        auto *t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), w), nullptr);
        const uint32_t parent = t ? t->parent : 0;
        free(t);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

QPoint onRoot(uint32_t window)
{
    auto *t = xcb_translate_coordinates_reply(
        conn(), xcb_translate_coordinates(conn(), window, platform::x11::rootWindow(), 0, 0), nullptr);
    const QPoint at = t ? QPoint(t->dst_x, t->dst_y) : QPoint(-1, -1);
    free(t);
    return at;
}

// A panel that takes the keyboard when shown and paints itself one colour.
struct Panel : kit::FloatingWindow {
    Panel()
    {
        setTakesFocus(true);
        resize(240, 120);
    }
    int presses = 0;
    int keys = 0;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(200, 30, 40)); }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

// Another program's window in front, with the keyboard.
struct Front {
    QWidget window;
    explicit Front(QPoint at)
    {
        window.setWindowTitle(QStringLiteral("front"));
        window.setGeometry(QRect(at, QSize(300, 200)));
    }
    bool active() const { return platform::x11::activeWindow() == uint32_t(window.winId()); }
    bool bringForward()
    {
        window.activateWindow();
        return testwait::until([this] { return active(); }, 3000);
    }
};

bool xdotool(const QStringList &args)
{
    return testpointer::detail::xdotool(args);
}

// openbox (one for the suite: a window shown while the last one quits could wait on it for ever),
// another program's window in front with the keyboard, and the panel kept ready.
class ReadyX11 : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        desktop = new testdesk::Desktop;
        ASSERT_TRUE(desktop->startWindowManager());
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(desktop && testdesk::windowManagerRuns());
        front.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&front.window, testwait::scaled(5000)));
        ASSERT_TRUE(front.bringForward());
        panel.keepReady([this] { return settled; });
        id = uint32_t(panel.winId());
    }
    // Mapped and managed (in a frame of the window manager's), with nothing to show.
    bool waiting() const { return panel.waitingReady() && showsNothing(id) && frameOf(id) != id; }

    static inline testdesk::Desktop *desktop = nullptr;
    Front front{QPoint(500, 300)};
    Panel panel;
    bool settled = true;
    uint32_t id = 0;
};

TEST_F(ReadyX11, AWindowKeptReadyShowsNothingAndTakesNoClickOrKey)
{
    WAIT_FOR(waiting(), 3000);

    // Hidden to the toolkit and to screen readers.
    EXPECT_FALSE(panel.isVisible());
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->state().invisible);
    // ICCCM's window that takes no input (no input hint, no WM_TAKE_FOCUS), listed in no task bar
    // or pager.
    const QList<uint32_t> hints = property32(id, "WM_HINTS", XCB_ATOM_WM_HINTS);
    ASSERT_GE(hints.size(), 2);
    EXPECT_TRUE((hints[0] & 1) && hints[1] == 0);
    EXPECT_FALSE(property32(id, "WM_PROTOCOLS", XCB_ATOM_ATOM).contains(platform::x11::atom("WM_TAKE_FOCUS")));
    const QList<uint32_t> states = property32(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
    EXPECT_TRUE(states.contains(platform::x11::atom("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_TRUE(states.contains(platform::x11::atom("_NET_WM_STATE_SKIP_PAGER")));

    // Where the window manager leaves a corner of it on the screen, a press goes to what is under.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect corner = QRect(onRoot(id), panel.size()).intersected(screen);
    if (!corner.isEmpty()) {
        struct Under : QWidget {
            int presses = 0;
            void mousePressEvent(QMouseEvent *) override { ++presses; }
        } under;
        under.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        under.setGeometry(corner);
        under.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&under, testwait::scaled(5000)));
        ASSERT_TRUE(testpointer::arriveAt(corner.center()));
        ASSERT_TRUE(testpointer::click());
        WAIT_FOR(under.presses == 1, 3000);
        EXPECT_EQ(panel.presses, 0);
        ASSERT_TRUE(front.bringForward());
    }

    // The window manager's switcher passes it by, and so does a pager's activation.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt+Tab")}));
        ASSERT_TRUE(testwait::pastTimers(150));
        EXPECT_NE(platform::x11::activeWindow(), id);
    }
    ASSERT_TRUE(front.bringForward());
    xdotool({QStringLiteral("windowactivate"), QString::number(id)});
    ASSERT_TRUE(testwait::pastTimers(300));
    EXPECT_TRUE(front.active());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
    ASSERT_TRUE(testwait::pastTimers(150));
    EXPECT_EQ(panel.keys, 0);

    // A focus set on it by hand: it goes off the screen with it, unknown to the toolkit, and
    // waits again a moment later.
    xcb_set_input_focus(conn(), XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
    xcb_flush(conn());
    WAIT_FOR(!viewable(id), 3000);
    EXPECT_NE(QGuiApplication::focusWindow(), panel.windowHandle());
    EXPECT_FALSE(panel.isVisible());
    WAIT_FOR(waiting(), 3000);
    EXPECT_NE(platform::x11::inputFocus(), id);
}

TEST_F(ReadyX11, ShownItIsTheManagedWindowMovedAndActivatedAndWaitsAgainOnceSettled)
{
    for (const QPoint at : {QPoint(900, 100), QPoint(100, 560)}) {
        SCOPED_TRACE(at.x());
        WAIT_FOR(waiting(), 3000);
        const uint32_t frame = frameOf(id);
        panel.move(at);
        panel.setInputRegion(QRegion(20, 20, 100, 50));
        ASSERT_TRUE(panel.activateReady(0));
        panel.show();
        // The window the manager had, not a new one: the same frame, now where it was placed.
        WAIT_FOR(platform::x11::activeWindow() == id && panel.isActiveWindow(), 3000);
        EXPECT_EQ(frameOf(id), frame);
        WAIT_FOR(onRoot(id) == at, 3000);
        EXPECT_TRUE(shape(id, XCB_SHAPE_SK_BOUNDING).value(0).contains(QRect(QPoint(0, 0), panel.size())));
        EXPECT_EQ(shape(id, XCB_SHAPE_SK_INPUT), QList<QRect>{QRect(20, 20, 100, 50)});
        // Painted, and taking the keys.
        WAIT_FOR(QGuiApplication::primaryScreen()->grabWindow(0, at.x() + 120, at.y() + 60, 1, 1).toImage().pixelColor(0, 0)
                     == QColor(200, 30, 40),
                 3000);
        const int keys = panel.keys;
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("b")}));
        WAIT_FOR(panel.keys == keys + 1, 3000);

        // Hidden, the keyboard goes back; it waits ready again only once its going has settled.
        settled = false;
        panel.setTakesFocus(false);
        panel.hide();
        panel.setTakesFocus(true);
        WAIT_FOR(!viewable(id) && front.active(), 3000);
        ASSERT_TRUE(testwait::pastTimers(300));
        EXPECT_FALSE(viewable(id));
        EXPECT_FALSE(panel.waitingReady());
        // Meanwhile a window manager's late map of it is withdrawn, as for any hidden window.
        xcb_map_window(conn(), id);
        xcb_flush(conn());
        ASSERT_TRUE(testwait::pastTimers(500));
        EXPECT_FALSE(viewable(id));
        EXPECT_TRUE(front.active());
        settled = true;
    }
    WAIT_FOR(waiting(), 3000);
    EXPECT_TRUE(front.active());
}

} // namespace
