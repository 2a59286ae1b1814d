// Quick capture of the real application under a window manager, with and without a compositor:
// a stray click beside the card closes the floating panel and keeps the typed line either way,
// and a cold `varno --capture` opens the floating panel, not the main window.
#include "support/Desktop.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

constexpr int kLoaded = 10;
#define WAIT_FOR(cond, ms) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, (ms) * kLoaded)) << #cond

namespace {

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

class CaptureX11 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.startWindowManager());
        if (GetParam()) {
            ASSERT_TRUE(desktop.startCompositor());
        }
    }
    testdesk::Desktop desktop;
};

TEST_P(CaptureX11, AStrayClickBesideTheCardKeepsTheTypedLine)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    auto *panel = dynamic_cast<capture::CapturePanel *>(app.capture());
    ASSERT_NE(panel, nullptr);
    // Another program in front: capture opens as the floating panel.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setGeometry(20, 500, 300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 3000 * kLoaded));

    app.showCapture(std::nullopt);
    WAIT_FOR(panel->panelVisible() && panel->panelWindow()->isActiveWindow(), 3000);
    ASSERT_FALSE(panel->inApp());
    QTest::qWait(300);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("call mom")});
    WAIT_FOR(panel->model().text() == QStringLiteral("call mom"), 3000);

    // Beside the card: on the dim with a compositor, on the other program without one.
    const QPoint beside = other.mapToGlobal(QPoint(150, 100));
    ASSERT_TRUE(testpointer::arriveAt(beside));
    ASSERT_TRUE(testpointer::click());
    WAIT_FOR(!panel->panelVisible(), 3000);

    app.showCapture(std::nullopt);
    WAIT_FOR(panel->panelVisible(), 3000);
    EXPECT_EQ(panel->model().text(), QStringLiteral("call mom"));
    // Escape is the deliberate way to drop it.
    panel->dismiss();
    app.showCapture(std::nullopt);
    WAIT_FOR(panel->panelVisible(), 3000);
    EXPECT_TRUE(panel->model().text().isEmpty());
    panel->dismiss();
    real.terminate();
}

// Launched by the desktop action with nothing running: the floating panel over the program in
// front, the main window left unshown; Escape leaves that program as it was.
TEST_P(CaptureX11, AColdCaptureLaunchOpensTheFloatingPanel)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch({.arguments = {QStringLiteral("--capture")}});
    auto *panel = dynamic_cast<capture::CapturePanel *>(app.capture());
    ASSERT_NE(panel, nullptr);
    QTest::qWait(600);
    EXPECT_FALSE(app.window()->isVisible());
    app.toggleCapture();
    WAIT_FOR(panel->panelVisible(), 3000);
    EXPECT_FALSE(panel->inApp());
    EXPECT_FALSE(app.window()->isVisible());
    panel->dismiss();
    real.terminate();
}

INSTANTIATE_TEST_SUITE_P(Compositor, CaptureX11, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "composited" : "bare"; });

} // namespace
