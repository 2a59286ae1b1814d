// The composition root: the application window opens into the workspace, the menus' pane
// items switch its panes, and the screens see the application's store and navigation state.
#include "app/AppFakes.h"
#include "root/CompositionRoot.h"
#include "ui/workspace/ShortcutsView.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// Seeds a saved state on disk, builds the app from the root's own dependencies with some parts
// swapped for fakes, launches it, then drives it through its menu actions. The test reads the
// workspace or UI state right after each trigger, so every switch has to take effect within the
// trigger call.
TEST(CompositionRoot, WindowOpensIntoTheWorkspaceAndMenusSwitchItsPanes)
{
    QTemporaryDir dir;
    QFile state(dir.filePath(QStringLiteral("state.json")));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    // Written and closed before launch, since the store is pointed at this folder below; the state
    // is that of a user already past onboarding.
    state.write(R"({"version":1,"onboarded":true,"userName":"민지"})");
    state.close();

    // Declared before the app, which is given their addresses, so they are destroyed after it.
    FakeHotKeys hotKeys;
    FakeIdle idle;
    FakeCopies copies;
    CompositionRoot root;
    AppDeps d = root.deps();
    // Checked before two of these factories are replaced below; makeContent stays the root's own,
    // so the window holds the real workspace.
    ASSERT_TRUE(d.makeContent && d.makeControl && d.makeTeam);
    d.store.folder = dir.path();
    d.hotKeys = &hotKeys;
    d.idle = &idle;
    d.copies = &copies;
    d.reminderTimer = false;
    d.makeControl = [](Store &) { return std::make_unique<HeadlessControl>(); };
    d.makeTeam = [](Store &) { return std::make_unique<HeadlessTeam>(); };
    AppDelegate app(std::move(d));
    app.launch();

    auto *workspace = qobject_cast<WorkspaceView *>(app.window()->centralWidget());
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->env().store, &app.store());
    EXPECT_EQ(workspace->env().ui, &app.ui());
    EXPECT_NE(workspace->env().overlay, nullptr);

    const struct {
        const char *action;
        Pane pane;
    } items[] = {
        {"menuShortcuts", Pane::shortcuts}, {"menuGo.works", Pane::works},   {"menuSettings", Pane::account},
        {"menuGo.archive", Pane::archive},  {"menuSearch", Pane::archive},   {"menuGo.now", Pane::now},
    };
    for (const auto &item : items) {
        QAction *a = app.action(QString::fromLatin1(item.action));
        ASSERT_NE(a, nullptr) << item.action;
        a->trigger();
        EXPECT_EQ(workspace->shownPane(), item.pane) << item.action;
    }
    // The loop ended on the now pane, so this is a real switch, and it leaves shortcuts showing as
    // the pane the team item must not replace.
    app.action(QStringLiteral("menuShortcuts"))->trigger();
    EXPECT_NE(qobject_cast<ShortcutsView *>(workspace->paneWidget()), nullptr);
    // Without a team the team panes stay shut.
    app.action(QStringLiteral("menuGo.team"))->trigger();
    EXPECT_EQ(workspace->shownPane(), Pane::shortcuts);

    app.action(QStringLiteral("menuSidebar"))->trigger();
    EXPECT_TRUE(app.ui().sidebarCollapsed());
    app.terminate();
}

} // namespace
