// The check-in card on a real X server with a window manager: it shows at the top right without
// taking the active window, takes the keyboard only for its list stages, and gives it back.
// Runs as: xvfb-run test_now_checkin_x11 (it starts openbox itself when it is installed).
#include "ui/now/CheckInPanel.h"
#include "ui/parts/NotifyFloating.h"
#include "ui/support.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varno::now;

namespace {

QProcess *windowManager = nullptr;
QProcess *compositor = nullptr;

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

QList<Pick> picks()
{
    return {{QUuid::createUuid(), QStringLiteral("하나"), QStringLiteral("모아둔 일")},
            {QUuid::createUuid(), QStringLiteral("둘"), QStringLiteral("모아둔 일")},
            {QUuid::createUuid(), QStringLiteral("셋"), QStringLiteral("집")}};
}

TEST(CheckInX11, ShowsTopRightWithoutTakingTheActiveWindowAndTakesKeysOnlyWhilePicking)
{
    if (!windowManager)
        GTEST_SKIP() << "openbox is not installed";
    QWidget work;
    work.setWindowTitle(QStringLiteral("work"));
    work.resize(400, 300);
    work.move(100, 200);
    work.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&work));
    work.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work, 3000));

    CheckInPanel panel;
    int cancels = 0;
    QList<int> chosen;
    CheckInPanel::Callbacks cb;
    cb.onCancel = [&] {
        ++cancels;
        panel.go(Stage::ask); // what the delegate does from the list
    };
    cb.onChoose = [&](int i) { chosen << i; };
    panel.setCallbacks(cb);
    panel.setTitle(QStringLiteral("보고서 쓰기"));
    panel.setSince(QStringLiteral("1시간째"));
    panel.go(Stage::ask);
    panel.show();
    QWindow *card = panel.panel()->windowHandle();
    ASSERT_TRUE(card);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panel()));
    QTest::qWait(500);
    // Top right of the work area, and the user's window keeps the keyboard.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect g = panel.panel()->cardGeometry();
    EXPECT_EQ(g.width(), 344);
    EXPECT_EQ(g.x(), area.right() + 1 - 358);
    EXPECT_EQ(g.y(), area.top() + 12);
    EXPECT_EQ(QGuiApplication::focusWindow(), work.windowHandle());
    // Typing goes to the user's window, not the card.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QTest::qWait(200);
    EXPECT_EQ(cancels, 0);

    // Picking: the card takes the keys.
    panel.setPicks(picks());
    panel.go(Stage::picking);
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == card; }, 3000));
    xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    ASSERT_TRUE(waitFor([&] { return panel.model().sel() == 1; }, 2000));
    // Keys other than the card's own pass on (nothing happens here).
    xdotool({QStringLiteral("key"), QStringLiteral("a")});
    QTest::qWait(150);
    EXPECT_EQ(panel.model().sel(), 1);
    // Escape goes back to the question and gives the keyboard back.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return cancels == 1; }, 2000));
    EXPECT_EQ(panel.stage(), Stage::ask);
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == work.windowHandle(); }, 3000));
    EXPECT_TRUE(chosen.isEmpty());
}

TEST(CheckInX11, AShowDuringTheFadeOutKeepsTheCard)
{
    if (!parts::FloatingCard::compositing())
        GTEST_SKIP() << "no compositor: fades are instant";
    CheckInPanel panel;
    panel.setTitle(QStringLiteral("보고서 쓰기"));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panel()));
    QTest::qWait(400);
    panel.hide();
    panel.show(); // shown again before the fade-out ends
    QTest::qWait(500);
    EXPECT_TRUE(panel.visible());
    EXPECT_TRUE(panel.panel()->isVisible());
    panel.dismissUpward();
    panel.show();
    QTest::qWait(500);
    EXPECT_TRUE(panel.panel()->isVisible());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("VARNO_REDUCE_MOTION", "0");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (!openbox.isEmpty()) {
        windowManager = new QProcess;
        windowManager->start(openbox, {QStringLiteral("--sm-disable")});
        windowManager->waitForStarted();
        QTest::qWait(800);
    }
    // With a compositor the fades run for real (without one they are instant).
    const QString xcompmgr = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
    if (!xcompmgr.isEmpty()) {
        compositor = new QProcess;
        compositor->start(xcompmgr, {});
        compositor->waitForStarted();
        QTest::qWait(500);
    }
    const int rc = RUN_ALL_TESTS();
    if (compositor) {
        compositor->terminate();
        compositor->waitForFinished(2000);
        delete compositor;
    }
    if (windowManager) {
        windowManager->terminate();
        windowManager->waitForFinished(2000);
        delete windowManager;
    }
    return rc;
}
