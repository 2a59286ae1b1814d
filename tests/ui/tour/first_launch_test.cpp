// The real tour port in the application: until the tour's windows exist, a first launch must
// still open the main window and invitations must not be swallowed.
#include "app/AppFakes.h"
#include "root/CompositionRoot.h"
#include "ui/tour/TourRun.h"

#include <QFile>
#include <QTemporaryDir>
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
