// A window manager stalled while a floating window that takes the keyboard was shown and hidden
// again maps it late, when it gets to the request: the window would hold the keyboard unpainted,
// deaf to every key. The window withdraws such a map at once and the keyboard goes back to the
// window the person was in. Under openbox, the late map made by hand as the stalled manager does.
#include "platform/X11.h"
#include "support/Desktop.h"
#include "support/Wait.h"
#include "ui/kit/FloatingWindow.h"

#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace varno;

namespace {

bool viewable(uint32_t window)
{
    xcb_connection_t *c = platform::x11::connection();
    xcb_get_window_attributes_reply_t *r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool on = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return on;
}

TEST(LateMapX11, AWindowMappedAfterItWasHiddenIsWithdrawnAndGivesTheKeyboardBack)
{
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startWindowManager());
    QWidget front;
    front.setWindowTitle(QStringLiteral("front"));
    front.resize(300, 200);
    front.show();
    // Asked before the manager has mapped it, the activation can be lost.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&front, testwait::scaled(5000)));
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front, testwait::scaled(5000)));
    const uint32_t frontId = uint32_t(front.winId());
    WAIT_FOR(platform::x11::activeWindow() == frontId, 3000);

    kit::FloatingWindow panel;
    panel.resize(200, 100);
    panel.setTakesFocus(true);
    panel.show();
    panel.activateFor(0);
    const uint32_t id = uint32_t(panel.winId());
    WAIT_FOR(platform::x11::activeWindow() == id, 3000);
    panel.setTakesFocus(false);
    panel.hide();
    panel.setTakesFocus(true);
    WAIT_FOR(!viewable(id) && platform::x11::activeWindow() == frontId, 3000);

    // The manager gets to an old map request now, and gives the window the keyboard.
    xcb_connection_t *c = platform::x11::connection();
    xcb_map_window(c, id);
    xcb_flush(c);
    ASSERT_TRUE(testwait::pastTimers(500)); // the manager has mapped it, and it has withdrawn
    EXPECT_FALSE(viewable(id));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_NE(platform::x11::activeWindow(), id);
}

} // namespace
