// The real tour port in the application: until the tour's windows exist, a first launch must
// still open the main window and invitations must not be swallowed.
#include "app/AppFakes.h"
#include "root/CompositionRoot.h"
#include "ui/tour/TourRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

TEST(TourFirstLaunch, MainWindowStillOpensWithoutTheTourWindows)
{
    QTemporaryDir dir;
    QFile state(dir.filePath(QStringLiteral("state.json")));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(R"({"version":1,"onboarded":false,"userName":"민지"})");
    state.close();

    FakeHotKeys hotKeys;
    FakeIdle idle;
    FakeCopies copies;
    CompositionRoot root;
    AppDeps d = root.deps();
    d.store.folder = dir.path();
    d.hotKeys = &hotKeys;
    d.idle = &idle;
    d.copies = &copies;
    d.reminderTimer = false;
    d.makeControl = [](Store &) { return std::make_unique<HeadlessControl>(); };
    d.makeTeam = [](Store &) { return std::make_unique<HeadlessTeam>(); };
    AppDelegate app(std::move(d));
    ASSERT_NE(dynamic_cast<TourRun *>(&app.tour()), nullptr);
    app.launch();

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
    QTemporaryDir dir;
    FakeHotKeys hotKeys;
    FakeIdle idle;
    FakeCopies copies;
    CompositionRoot root({QStringLiteral("varno"), QStringLiteral("--signout")});
    AppDeps d = root.deps();
    d.store.folder = dir.path();
    d.hotKeys = &hotKeys;
    d.idle = &idle;
    d.copies = &copies;
    d.reminderTimer = false;
    d.makeControl = [](Store &) { return std::make_unique<HeadlessControl>(); };
    AppDelegate app(std::move(d));
    app.launch();
    auto *run = dynamic_cast<TourRun *>(&app.tour());
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->available());
    ASSERT_NE(run->windows(), nullptr);
    EXPECT_FALSE(run->windows()->welcome().visible());
    EXPECT_FALSE(app.store().s().onboarded) << "the tour sets it when it ends";

    EXPECT_TRUE(QTest::qWaitFor([&] { return run->windows()->welcome().visible(); }, 3000));
    EXPECT_TRUE(app.window() == nullptr || !app.window()->isVisible());
    EXPECT_TRUE(app.tour().ownsDesktop());
    EXPECT_EQ(app.tour().step(), TourPort::Step::welcome);
    app.terminate();
}
