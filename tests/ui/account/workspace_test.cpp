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

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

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

namespace {

// The workspace of a user with a photo picker that counts its openings, on the account pane.
struct AccountDesk {
    FakeServer server;
    QTemporaryDir dir;
    Peer peer{"하나", dir.path(), [this] { return std::make_unique<FakeBackend>(server); }};
    UIState ui;
    parts::ScreenEnv env;
    std::unique_ptr<WorkspaceView> view;

    struct CountingPicker : PhotoPicker {
        int asked = 0;
        QString chooseImageFile() override
        {
            ++asked;
            return {}; // cancelled
        }
    } picker;

    AccountDesk()
    {
        peer.open();
        peer.store->photoPicker = &picker;
        env.store = peer.store.get();
        env.ui = &ui;
        env.team = peer.sync.get();
        view = std::make_unique<WorkspaceView>(env, CompositionRoot::workspaceFactories());
        view->resize(1100, 1100); // the whole pane without scrolling
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ui.go(Pane::account);
        EXPECT_TRUE(waitFor([&] { return qobject_cast<account::AccountPane *>(view->paneWidget()) != nullptr; }));
    }
    ~AccountDesk() { peer.store->photoPicker = nullptr; }

    template <typename W = QWidget> W *find(const QString &name) const
    {
        for (W *w : view->findChildren<W *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
};

// Pointer events as the window system delivers them, on a clock of their own, so that Qt makes
// its double clicks as on a desktop.
struct Hand {
    ulong clock = 5000000;
    void send(QWidget *w, QEvent::Type type, Qt::MouseButtons held, Qt::MouseButton button, QPoint shake = {})
    {
        QWindow *win = w->window()->windowHandle();
        const QPoint at = w->mapTo(w->window(), w->rect().center()) + shake;
        qt_handleMouseEvent(win, at, win->mapToGlobal(at), held, button, type, Qt::NoModifier, int(clock));
        QCoreApplication::processEvents();
    }
    void press(QWidget *w, QPoint shake = {})
    {
        send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, shake);
        clock += 30;
        send(w, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, shake);
    }
    void doubleClick(QWidget *w)
    {
        clock += 2000; // a new gesture
        send(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(-1, 0));
        clock += 16;
        send(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        clock += 16;
        press(w);
        clock += 90;
        press(w, QPoint(1, 0));
    }
};

} // namespace

// The photo button, the accent swatches and the reminder's minute pills act once for a double
// click: one photo chooser, one choice.
TEST(AccountInWorkspace, ADoubleClickOnTheAccountsControlsActsOnce)
{
    AccountDesk d;
    Hand hand;
    const struct {
        const char *name;
        std::function<bool()> before;
    } cases[] = {
        {"photo", {}},
        {"accent3f7d5e", [&] { return d.peer.store->s().accent != QStringLiteral("#3f7d5e"); }},
        {"minutes60", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *control = d.find<QAbstractButton>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr);
        QWidget *hit = d.view->childAt(control->mapTo(d.view.get(), control->rect().center()));
        ASSERT_TRUE(hit == control || control->isAncestorOf(hit));
        if (c.before) {
            ASSERT_TRUE(c.before());
        }
        int acted = 0;
        const QMetaObject::Connection counted = QObject::connect(control, &QAbstractButton::clicked, [&] { ++acted; });
        const int asked = d.picker.asked;
        hand.doubleClick(control);
        QObject::disconnect(counted);
        EXPECT_EQ(acted, 1);
        if (QString::fromLatin1(c.name) == QStringLiteral("photo")) {
            EXPECT_EQ(d.picker.asked, asked + 1);
        }
    }
    EXPECT_EQ(d.peer.store->s().accent, QStringLiteral("#3f7d5e"));
    EXPECT_EQ(d.peer.store->s().remindAfterMinutes, std::optional<qint64>(60));
}

// A swatch's colour is on the sidebar's avatar at once, as the window shows it, with the pointer
// nowhere near the avatar.
TEST(AccountInWorkspace, TheSidebarAvatarTakesAChosenAccentAtOnce)
{
    AccountDesk d;
    QWidget *row = d.find(QStringLiteral("profileRow"));
    ASSERT_NE(row, nullptr);
    // The avatar's disc, above its initial: 10 px in, 26 across, centred on the row.
    const QPoint onDisc = row->mapTo(d.view.get(), QPoint(10 + 13, row->height() / 2 - 10));
    const auto shown = [&] {
        const QImage screen = d.view->screen()->grabWindow(d.view->winId()).toImage();
        return screen.pixelColor(onDisc);
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
    };
    ASSERT_TRUE(waitFor([&] { return near(shown(), T::accent()); })) << shown().name().toStdString();
    for (const char *hex : {"#3f7d5e", "#5f5bb8", "#a2581f"}) {
        SCOPED_TRACE(hex);
        auto *swatch = d.find<QAbstractButton>(QStringLiteral("accent") + QString::fromLatin1(hex + 1));
        ASSERT_NE(swatch, nullptr);
        QTest::mouseClick(swatch, Qt::LeftButton, {}, swatch->rect().center());
        ASSERT_EQ(d.peer.store->s().accent, QString::fromLatin1(hex));
        const QColor want = T::accent();
        EXPECT_TRUE(waitFor([&] { return near(shown(), want); }, 1000))
            << shown().name().toStdString() << " for " << want.name().toStdString();
    }
}
