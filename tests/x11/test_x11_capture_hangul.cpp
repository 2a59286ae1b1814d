// In-window capture under ibus-hangul, in the composed application under openbox: a Hangul line
// typed at once after the capture key or Ctrl+N, while the main window has the keyboard and the
// capture field takes it a turn later, lands whole in the field and is saved as typed; the app
// answering 100 ms late changes nothing. The syllables the input method makes of the keys typed
// before the field has the keyboard come to the field, not to the control that had it.
// Runs as: xvfb-run dbus-run-session -- test_x11_capture_hangul (a private bus and ibus).
#include "platform/X11.h"
#include "support/Desktop.h"
#include "support/Hangul.h"
#include "support/RealApp.h"
#include "support/TypeAtOnce.h"
#include "support/Wait.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace testterm;

namespace {

TEST(CaptureHangulX11, AHangulLineTypedAtOnceLandsWholeInTheWindowsField)
{
    QTemporaryDir rc;
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startWindowManager(testdesk::openboxConfigWithoutAltSpace(rc.path())));
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate *app = &real.launch({.realHotKeys = true});
    auto *panel = dynamic_cast<capture::CapturePanel *>(app->capture());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(testwait::pastTimers(600)); // the panel is built
    const auto front = [&] {
        app->window()->show();
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
        WAIT_FOR(platform::x11::activeWindow() == uint32_t(app->window()->windowHandle()->winId()), 3000);
    };
    const auto field = [&]() -> capture::CaptureField * {
        return qobject_cast<capture::CaptureField *>(QApplication::focusWidget());
    };

    // Hangul on for the session, in the window's capture field.
    front();
    if (HasFatalFailure())
        return;
    app->showCapture(std::nullopt);
    ASSERT_TRUE(panel->inApp());
    WAIT_FOR(field() != nullptr, 3000);
    QTest::qWait(300); // the input context attaches to the focused field
    ASSERT_TRUE(hangul::ensureOn([&] { return field() ? field()->text() : QString(); }));
    panel->dismiss();

    // 메모 가나다 on the two-set layout, a space finishing its last syllable, then Return.
    const QString keys = QStringLiteral("apah rkskek ");
    const QString line = QStringLiteral("메모 가나다");
    for (const char *chord : {"alt+space", "ctrl+n"}) {
        for (const int stallMs : {0, 100}) {
            SCOPED_TRACE(std::string(chord) + " " + std::to_string(stallMs));
            front();
            if (HasFatalFailure())
                return;
            const QStringList cards = cardTexts(*app);
            ASSERT_TRUE(typeWhileBusy(words({"key", chord, "type", "--delay", "1"}) + QStringList{keys}, stallMs));
            ASSERT_TRUE(testwait::until([&] { return !newCards(*app, cards).isEmpty(); }, 5000))
                << "no card; capture has: " << panel->model().text().toStdString();
            EXPECT_TRUE(panel->inApp());
            ASSERT_TRUE(hangul::caughtUp()); // whatever the engine still had has come
            EXPECT_EQ(newCards(*app, cards), QStringList{line});
            EXPECT_EQ(panel->model().text(), QString()) << "something came after the line";
            panel->dismiss();
            WAIT_FOR(!panel->inApp(), 3000);
        }
    }
}

} // namespace
