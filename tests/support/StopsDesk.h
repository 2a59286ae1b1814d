#pragma once
// The composed application under openbox with a compositor and the real key grab, for the tests
// of what the app's windows do while it cannot answer (support/StopApp.h stops it), and what the
// tests read of its windows.
#include "app/AppDelegate.h"
#include "app/HotKey.h"
#include "platform/HotKeyBackend.h"
#include "platform/X11.h"
#include "support/Desktop.h"
#include "support/LineTerm.h"
#include "support/RealApp.h"
#include "support/TypeAtOnce.h"
#include "support/Wait.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace teststop {

using namespace varno;
using testterm::xdotool;
using testterm::words;

// Whether an X window is one of the app's (made on its connection).
inline bool ours(uint32_t window)
{
    const xcb_setup_t *setup = xcb_get_setup(platform::x11::connection());
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// The application with a compositor (the capture panel has its full-screen dim then), and the key
// grab's backend in the test's hands.
class CaptureStopsX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.startWindowManager(testdesk::openboxConfigWithoutAltSpace(rc.path())));
        if (!testdesk::installed("xcompmgr"))
            GTEST_SKIP() << "xcompmgr is not installed";
        ASSERT_TRUE(desktop.startCompositor());
        if (withTray) {
            if (!testdesk::installed("trayer"))
                GTEST_SKIP() << "trayer is not installed";
            ASSERT_TRUE(desktop.startTray());
            qputenv("VARNO_TRAY", "xembed");
        }
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        // Team sync as the application makes it (no server) brings the tour's windows.
        app = &real.launch({.teamSync = withTray, .realHotKeys = true, .adjust = [this](AppDeps &d) {
                                backend = platform::createHotKeyBackend();
                                d.hotKeys = backend.get();
                            }});
        qunsetenv("VARNO_TRAY");
        panel = dynamic_cast<capture::CapturePanel *>(app->capture());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(testwait::pastTimers(600)); // the panel is built
        ASSERT_EQ(app->hotKey()->status(), HotKey::Status::registered);
    }
    void closeCapture()
    {
        if (panel->panelVisible() || panel->inApp())
            panel->dismiss();
        WAIT_FOR(!panel->panelVisible() && !panel->inApp(), 3000);
    }
    // The key opens the panel over the xterm, with the keyboard and the dim behind it.
    void openPanel()
    {
        xdotool(words({"key", "alt+space"}));
        WAIT_FOR(panel->panelVisible() && platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId()), 5000);
        WAIT_FOR(panel->dimWindow() && panel->dimWindow()->isVisible(), 3000);
    }
    QString draftList() const
    {
        QStringList out;
        for (const capture::CaptureModel::Draft &d : panel->model().drafts())
            out << u'"' + d.text + u'"';
        return out.join(u", ");
    }
    bool drafted(const QString &line) const
    {
        for (const capture::CaptureModel::Draft &d : panel->model().drafts())
            if (d.text == line)
                return true;
        return false;
    }

    bool withTray = false; // trayer with the item docked in it, and the tour's windows
    QTemporaryDir rc;
    testdesk::Desktop desktop;
    std::unique_ptr<platform::HotKeyBackend> backend;
    testapp::RealApp real;
    AppDelegate *app = nullptr;
    capture::CapturePanel *panel = nullptr;
};

// Whether the X window is mapped and its parents too (on the screen, or in the tray).
inline bool viewable(uint32_t window)
{
    xcb_connection_t *c = platform::x11::connection();
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool on = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return on;
}

// The app's window with this id, named for a failure's message.
inline std::string windowName(uint32_t id)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->testAttribute(Qt::WA_WState_Created) && uint32_t(top->winId()) == id)
            return std::string(top->metaObject()->className()) + " " + top->objectName().toStdString();
    return std::to_string(id);
}

// The shown control read out as `name` in any of the application's windows, pressed as a screen
// reader presses it.
inline bool press(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            QAccessibleInterface *i = w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
            if (!i || i->text(QAccessible::Name) != name || !i->actionInterface())
                continue;
            i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return true;
        }
    }
    return false;
}

} // namespace teststop
