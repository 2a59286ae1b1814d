// The real tour port in the application: until the tour's windows exist, a first launch must
// still open the main window and invitations must not be swallowed.
#include "support/RealApp.h"
#include "ui/tour/TourRun.h"
#include "support/Wait.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::tour;

TEST(TourFirstLaunch, MainWindowStillOpensWithoutTheTourWindows)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(R"({"version":1,"onboarded":false,"userName":"민지"})"));
    AppDelegate &app = real.launch();
    ASSERT_NE(dynamic_cast<TourRun *>(&app.tour()), nullptr);

    EXPECT_FALSE(app.tour().available());
    ASSERT_NE(app.window(), nullptr);
    EXPECT_TRUE(app.window()->isVisible());
    EXPECT_FALSE(app.tour().ownsDesktop());
    // Nothing waits for a tour that cannot run: capture and the capture button work at once.
    EXPECT_TRUE(app.store().s().onboarded);
    app.openUrls({QStringLiteral("varno://j/abcd1234")});
    EXPECT_FALSE(app.tour().active());
    app.terminate();
}

// With team sync and the tour's windows in place, a first launch is the tour's: the welcome
// card a moment after launch and no main window.
TEST(TourFirstLaunch, WelcomeCardInsteadOfTheMainWindow)
{
    testapp::RealApp real;
    AppDelegate &app = real.launch({.arguments = {QStringLiteral("varno"), QStringLiteral("--signout")}, .teamSync = true});
    auto *run = dynamic_cast<TourRun *>(&app.tour());
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->available());
    ASSERT_NE(run->windows(), nullptr);
    EXPECT_FALSE(run->windows()->welcome().visible());
    EXPECT_FALSE(app.store().s().onboarded) << "the tour sets it when it ends";

    EXPECT_TRUE(waitFor([&] { return run->windows()->welcome().visible(); }, 3000));
    EXPECT_TRUE(app.window() == nullptr || !app.window()->isVisible());
    EXPECT_TRUE(app.tour().ownsDesktop());
    EXPECT_EQ(app.tour().step(), TourPort::Step::welcome);
    app.terminate();
}
