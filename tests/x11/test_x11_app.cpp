// The running shell on a real X server: Alt+Space pressed anywhere reaches the
// capture routing through the root-window grab.
#include "app/DelegateFixture.h"

#include <QProcess>
#include <QMenuBar>
#include <QSignalSpy>

using namespace varno;

namespace {

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

TEST_F(DelegateTest, AltSpaceOpensAndClosesTheFloatingCapture)
{
    realHotKeys = true;
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_EQ(delegate->hotKey()->status(), HotKey::Status::registered);
    delegate->window()->hide();

    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    QTRY_VERIFY_WITH_TIMEOUT(capture->panelVisible(), 3000);

    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    const bool closed = QTest::qWaitFor([&] { return !capture->panelVisible(); }, 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    EXPECT_TRUE(closed);
}

TEST_F(DelegateTest, MainWindowShowsWithItsMenus)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->window(), 3000));
    EXPECT_TRUE(delegate->window()->menuBar()->isVisible());
    EXPECT_EQ(delegate->window()->menuBar()->actions().size(), 5);
}

} // namespace
