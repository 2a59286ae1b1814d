// Capture in the main window under a real Korean input method (ibus with its Hangul engine), in
// the composed application under openbox with the real key grab: a Hangul line typed with no
// pause right after the capture key or Ctrl+N lands whole in the field, in the order typed.
// Runs as: xvfb-run dbus-run-session -- test_x11_capture_hangul (a private bus and ibus).
#include "platform/X11.h"
#include "support/CaptureDesk.h"
#include "support/Hangul.h"
#include "support/LineTerm.h"
#include "support/Wait.h"
#include "ui/support.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using testterm::cardTexts;

namespace {

// The capture field shown in the main window, if any.
capture::CaptureField *inAppField(QWidget *window)
{
    for (auto *f : window->findChildren<capture::CaptureField *>())
        if (f->isVisible())
            return f;
    return nullptr;
}

class CaptureHangulX11 : public testapp::CaptureDesk {
protected:
    void activateMain()
    {
        app->window()->show();
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
        WAIT_FOR(platform::x11::activeWindow() == uint32_t(app->window()->windowHandle()->winId()), 3000);
    }
};

// "메모 가나다" typed as its keys (ibus-hangul's two-set layout) with no pause right after Ctrl+N
// or the capture key, the app answering at once or busy until the line is typed (it then reads
// the key and the line together): the field shows exactly that, its syllables and the space in
// the order typed, the last syllable still being composed. Return then files it whole.
TEST_F(CaptureHangulX11, AHangulLineTypedAtOnceLandsWholeInTheField)
{
    ASSERT_NO_FATAL_FAILURE(activateMain());
    // Hangul on for the app's input context, in the field itself.
    testterm::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+n")});
    capture::CaptureField *field = nullptr;
    ASSERT_TRUE(testwait::until([&] { return (field = inAppField(app->window())) && field->hasFocus(); }, 3000));
    ASSERT_TRUE(hangul::ensureOn([&] { return field->text(); }));
    closeCapture();

    const QString keys = QStringLiteral("apah rkskek");
    const QString line = QStringLiteral("메모 가나다");
    int round = 0;
    for (const char *chord : {"ctrl+n", "alt+space"}) {
        for (const bool busy : {false, true, false, true}) {
            SCOPED_TRACE(std::string(chord) + (busy ? " busy" : " at once") + " round " + std::to_string(++round));
            ASSERT_NO_FATAL_FAILURE(activateMain());
            const QStringList cards = cardTexts(*app);
            const QStringList typing{QStringLiteral("key"), QString::fromLatin1(chord), QStringLiteral("type"),
                                     QStringLiteral("--delay"), QStringLiteral("1"), keys};
            // Busy: the UI thread waits for the typing to end, as a busy app is, and reads the
            // chord and the line together.
            if (busy)
                ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), typing), 0);
            else
                ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"), typing));
            ASSERT_TRUE(testwait::until([&] { return panel->inApp() && panel->model().shownText().size() >= line.size(); }, 3000))
                << "capture has: " << panel->model().shownText().toStdString();
            ASSERT_TRUE(hangul::caughtUp());
            field = inAppField(app->window());
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->shownText(), line);
            EXPECT_EQ(panel->model().shownText(), line);
            EXPECT_TRUE(field->hasFocus());
            // Return finishes the syllable, the next one files the line.
            hangul::typeKeys({QStringLiteral("Return"), QStringLiteral("Return")});
            EXPECT_TRUE(testwait::until([&] { return cardTexts(*app).size() > cards.size(); }, 3000));
            QStringList added = cardTexts(*app);
            for (const QString &c : cards)
                added.removeOne(c);
            EXPECT_EQ(added, QStringList{line});
            closeCapture();
        }
    }
}

} // namespace
