// The account pane and the team-flow overlay as the composition root plugs them into the
// workspace.
#include "team/FakeBackend.h"
#include "team/TeamPeer.h"

#include "app/UIState.h"
#include "root/CompositionRoot.h"
#include "ui/account/AccountPane.h"
#include "ui/account/TeamFlowOverlay.h"
#include "ui/support.h"
#include "ui/text/RuledField.h"
#include "ui/workspace/WorkspaceView.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varno;
using teamtest::FakeBackend;
using teamtest::FakeServer;
using teamtest::Peer;

TEST(AccountInWorkspace, PaneAndOverlayComeFromTheRoot)
{
    FakeServer server;
    QTemporaryDir dir;
    Peer peer("하나", dir.path(), [&server] {
        auto b = std::make_unique<FakeBackend>(server);
        b->signInAs("ann@example.com");
        return b;
    });
    peer.open();
    peer.sync->start();
    UIState ui;
    ScreenEnv env;
    env.store = peer.store.get();
    env.ui = &ui;
    env.team = peer.sync.get();
    WorkspaceView view(env, CompositionRoot::workspaceFactories());
    view.resize(1100, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    ui.go(Pane::account);
    ASSERT_TRUE(waitFor([&] { return view.paneWidget() && qobject_cast<account::AccountPane *>(view.paneWidget()); }));

    // "팀 만들기" on the pane opens the overlay's create card in the team-flow layer.
    auto *create = view.paneWidget()->findChild<QWidget *>("createTeam");
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
    ASSERT_TRUE(waitFor([&] { return qobject_cast<account::TeamFlowOverlay *>(view.layer(40)) != nullptr; }));
    auto *overlay = qobject_cast<account::TeamFlowOverlay *>(view.layer(40));
    ASSERT_TRUE(waitFor([&] { return overlay->isVisible() && overlay->card() && overlay->card()->isVisible(); }));
    auto *name = overlay->card()->findChild<text::RuledField *>("teamName");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(waitFor([&] { return name->hasFocus(); }));

    // Escape in the field closes the flow and the layer goes.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !ui.teamFlow() && view.layer(40) == nullptr; }));
}
