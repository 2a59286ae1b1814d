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

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varno;
using namespace varno::workspace;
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
    parts::ScreenEnv env;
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
    ASSERT_TRUE(waitFor([&] { return qobject_cast<account::TeamFlowOverlay *>(view.layer(Layer::teamFlow)) != nullptr; }));
    auto *overlay = qobject_cast<account::TeamFlowOverlay *>(view.layer(Layer::teamFlow));
    ASSERT_TRUE(waitFor([&] { return overlay->isVisible() && overlay->card() && overlay->card()->isVisible(); }));
    auto *name = overlay->card()->findChild<text::RuledField *>("teamName");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(waitFor([&] { return name->hasFocus(); }));

    // Escape in the field closes the flow and the layer goes.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !ui.teamFlow() && view.layer(Layer::teamFlow) == nullptr; }));
}

// Every sheet and card of the team flow at its own width, centred in the window, over a dim
// that covers the whole window (the sidebar too); the e-mail sheet keeps its width between its
// two stages.
TEST(AccountInWorkspace, SheetsAtTheirWidthsCentredOverTheWholeWindow)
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
    ASSERT_TRUE(waitFor([&] { return peer.sync->email().has_value(); }));
    Team mine = Team::create("동네 팀");
    mine.inviteCode = "Zx9Kq2";
    mine.members.append(TeamMember::create("지민"));
    mine.folders.append(TeamFolder{"기본", {}});
    AppState s = peer.store->s();
    s.teams.append(mine);
    peer.store->setS(s);

    UIState ui;
    parts::ScreenEnv env;
    env.store = peer.store.get();
    env.ui = &ui;
    env.team = peer.sync.get();
    WorkspaceView view(env, CompositionRoot::workspaceFactories());
    view.resize(1100, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_GT(view.sidebarColumnWidth(), 0);

    using Kind = TeamFlow::Kind;
    const struct {
        const char *name;
        TeamFlow flow;
        QString card;
        int width;
        std::function<void()> then; // a second stage of the same sheet, when it has one
    } cases[] = {
        {"login", TeamFlow::of(Kind::login), "loginOptions", 360, {}},
        {"e-mail, address", TeamFlow::of(Kind::email), "emailCode", 420, {}},
        {"e-mail, code", TeamFlow::of(Kind::email), "emailCode", 420,
         [&] {
             peer.sync->sendCode("ann@example.com");
             EXPECT_TRUE(waitFor([&] { return peer.sync->linkSentTo().has_value() && !peer.sync->busy(); }));
         }},
        {"create", TeamFlow::of(Kind::create), "card", 420, {}},
        {"code", TeamFlow::of(Kind::joinCode), "card", 420, {}},
        {"confirm", TeamFlow::of(Kind::joinConfirm), "card", 420, [&] { ui.setPendingJoinTeam(mine); }},
        {"share", TeamFlow::of(Kind::joinShare), "card", 420, [&] { ui.setPendingJoinTeam(mine); }},
        {"invite", TeamFlow::invite(mine.id), "invite", 360, {}},
        {"logout", TeamFlow::of(Kind::logout), "logout", 380, {}},
    };
    const QPoint centre = view.rect().center();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.then && c.flow.kind != Kind::email)
            c.then();
        ui.setTeamFlow(c.flow);
        auto *overlay = qobject_cast<account::TeamFlowOverlay *>(view.layer(Layer::teamFlow));
        ASSERT_TRUE(waitFor([&] {
            overlay = qobject_cast<account::TeamFlowOverlay *>(view.layer(Layer::teamFlow));
            return overlay && overlay->isVisible() && overlay->card() && overlay->card()->isVisible();
        }));
        if (c.then && c.flow.kind == Kind::email)
            c.then();
        QApplication::processEvents();
        account::Paper *card = overlay->card();
        EXPECT_EQ(card->objectName(), c.card);
        const QRect r = card->cardRect().translated(card->mapTo(&view, QPoint()));
        EXPECT_EQ(r.width(), c.width);
        EXPECT_LE(std::abs(r.center().x() - centre.x()), 1) << "card " << r.x() << ".." << r.right();
        EXPECT_LE(std::abs(r.center().y() - centre.y()), 1) << "card " << r.y() << ".." << r.bottom();
        EXPECT_EQ(QRect(overlay->mapTo(&view, QPoint()), overlay->size()), view.rect()) << "the dim leaves part of the window";
        // One overlay at a time: the one closed before stays closed until it is deleted.
        int shown = 0;
        for (auto *o : view.findChildren<account::TeamFlowOverlay *>())
            shown += o->isVisible();
        EXPECT_EQ(shown, 1);
        ui.setTeamFlow(std::nullopt);
        ui.setPendingJoinTeam(std::nullopt);
        ASSERT_TRUE(waitFor([&] { return view.layer(Layer::teamFlow) == nullptr; }));
        peer.sync->resetLogin();
    }
}
