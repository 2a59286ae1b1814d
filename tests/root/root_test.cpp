// The composition root: the application window opens into the workspace, the menus' pane
// items switch its panes, and the screens see the application's store and navigation state.
#include "root/CompositionRoot.h"
#include "support/RealApp.h"
#include "ui/workspace/ShortcutsView.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::workspace;

namespace {

TEST(CompositionRoot, WindowOpensIntoTheWorkspaceAndMenusSwitchItsPanes)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    // The root plugs in the content, the control socket and team sync (the fixture fakes the last two).
    {
        CompositionRoot root;
        const AppDeps d = root.deps();
        EXPECT_TRUE(d.makeControl && d.makeTeam);
    }
    bool composed = false;
    AppDelegate &app = real.launch({.adjust = [&](AppDeps &d) { composed = bool(d.makeContent); }});
    ASSERT_TRUE(composed);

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
