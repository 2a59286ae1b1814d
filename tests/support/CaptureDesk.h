#pragma once
// The composed application in the test's process under openbox, with the real key grab, for the
// tests of the capture key: openbox without its own Alt+Space window menu (it would hold the
// key), a user past the first launch, the capture panel built.
#include "support/Desktop.h"
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/capture/CapturePanel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testapp {

class CaptureDesk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.startWindowManager(testdesk::openboxConfigWithoutAltSpace(rc.path())));
        ASSERT_TRUE(real.seed(kOnboarded));
        app = &real.launch({.realHotKeys = true});
        panel = dynamic_cast<varno::capture::CapturePanel *>(app->capture());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(testwait::pastTimers(600)); // the panel is built
    }
    // Closes capture, in the window or floating, dropping its line.
    void closeCapture()
    {
        if (panel->panelVisible() || panel->inApp())
            panel->dismiss();
        WAIT_FOR(!panel->panelVisible() && !panel->inApp(), 3000);
    }

    QTemporaryDir rc;
    testdesk::Desktop desktop;
    RealApp real;
    varno::AppDelegate *app = nullptr;
    varno::capture::CapturePanel *panel = nullptr;
};

} // namespace testapp
