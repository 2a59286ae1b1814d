// The account pane, the sign-in and team sheets and the team onboarding overlay.
#include "shots/ShotRegistry.h"
#include "team/FakeBackend.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "team/TeamSync.h"
#include "ui/account/AccountPane.h"
#include "ui/account/PhotoCropSheet.h"
#include "ui/account/SignInSheets.h"
#include "ui/account/TeamFlowOverlay.h"
#include "ui/account/TeamFlowAdapter.h"
#include "ui/account/TeamSheets.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/text/RuledField.h"
#include "support/Wait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace varno;
using namespace varno::account;
using teamtest::FakeBackend;
using teamtest::FakeServer;
using Kind = TeamFlow::Kind;

// Drives the account screens through real state and saves a picture at each stop. A User joins a
// store, a team sync and a window, and all users talk to one in-memory server; the group at the
// end takes them through signing in, joining, inviting and logging out, while sheets that need no
// user are put on a bare backdrop. Within a block each picture starts from the state the one
// before it left, so the order of steps matters. This helper polls up to a fixed limit, and its
// callers go on to the next step even when it runs out.
bool wait(const std::function<bool()> &f)
{
    return waitFor(f, 5000);
}

// One user: store, team sync on the in-memory backend, navigation, a window with the pane
// and the overlay.
struct User {
    // Members are destroyed in reverse order: the window with its widgets goes first, then the
    // sync, then the store it refers to, and the temporary folder last. Keep this order, since env
    // and the sync hold plain pointers and references to the others.
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<team::TeamSync> sync;
    UIState ui;
    parts::ScreenEnv env;
    std::unique_ptr<QWidget> window;
    // Created with the window as parent, so the window deletes it.
    AccountPane *pane = nullptr;
    TeamFlowOverlay *overlay = nullptr;

    User(FakeServer &server, const QString &name, const QString &email, bool signedIn)
    {
        Store::Options o;
        // Every user gets a temporary folder of their own, so nothing stored by one block shows up
        // in the next.
        o.folder = dir.path();
        o.userName = [name] { return name; };
        store = std::make_unique<Store>(o);
        AppState s = store->s();
        s.userName = name;
        store->setS(s);
        team::TeamSync::Options so;
        // The server is captured by reference and has to outlive this user; the address and the
        // flag are copied. Signing in happens before the backend is handed over, so the sync
        // starts with an account already there.
        so.makeClient = [&server, email, signedIn] {
            auto b = std::make_unique<FakeBackend>(server);
            if (signedIn)
                b->signInAs(email);
            return b;
        };
        sync = std::make_unique<team::TeamSync>(*store, so);
        sync->start();
        // The account's address arrives some time after start(). A signed-out user has none to
        // wait for, and waiting would use up the full limit.
        if (signedIn)
            wait([&] { return sync->email().has_value(); });
        // The pane and the overlay are both built from env, so its pointers are filled in before
        // either is created.
        env.store = store.get();
        env.ui = &ui;
        env.team = sync.get();
        window = std::make_unique<QWidget>();
        // The window paints its own background in the theme's colour, so the pictures do not
        // depend on the platform's default palette.
        window->setAutoFillBackground(true);
        QPalette p = window->palette();
        p.setColor(QPalette::Window, T::window());
        window->setPalette(p);
        auto *v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        pane = new AccountPane(env, nullptr, window.get());
        v->addWidget(pane);
        // The overlay is not added to the layout, so it lies over the pane and takes no room from
        // it.
        overlay = makeTeamFlowOverlay(env, window.get());
    }

    void show(shots::Context &ctx, int w, int h)
    {
        ctx.show(window.get(), w, h);
        QTest::qWait(30);
    }
    // Changes the flow and then waits long enough for the card to settle, so a picture can be
    // taken right after the call. An empty value closes the flow.
    void flow(std::optional<TeamFlow> f)
    {
        ui.setTeamFlow(f);
        QTest::qWait(250);
    }
    template <typename W = QWidget>
    W *inCard(const QString &name)
    {
        // Searches the card on show at the moment. Gives null when no card is open or none of its
        // children has that name and type, so a result should be used before the flow changes
        // again.
        return overlay->card() ? overlay->card()->findChild<W *>(name) : nullptr;
    }
};

Team makeTeam(const QString &name, const QStringList &members, const QList<std::pair<QString, int>> &folders)
{
    Team t = Team::create(name);
    // A fixed invite code keeps the pictures the same from run to run.
    t.inviteCode = QStringLiteral("k7m2q9");
    for (const QString &m : members) {
        TeamMember tm;
        tm.name = m;
        t.members.append(tm);
    }
    // Whatever folders a new team starts with are removed, so the team has exactly the listed
    // ones. An entry like {"행사", 1} becomes a folder holding the single card "카드 1", and a count
    // of 0 leaves the folder empty.
    t.folders.clear();
    for (const auto &[f, n] : folders) {
        TeamFolder tf;
        tf.name = f;
        for (int i = 0; i < n; ++i) {
            TeamCard c;
            c.id = QUuid::createUuid();
            c.text = QStringLiteral("카드 %1").arg(i + 1);
            tf.cards.append(c);
        }
        t.folders.append(tf);
    }
    return t;
}

// A loose sheet on a paper-coloured backdrop.
void shootSheet(shots::Context &ctx, QWidget *sheet, const QString &name)
{
    // The host takes over the sheet through setParent and deletes it at the end, so callers pass a
    // freshly made sheet and keep no pointer to it.
    auto *host = new QWidget;
    host->setAutoFillBackground(true);
    QPalette p = host->palette();
    p.setColor(QPalette::Window, T::shell());
    host->setPalette(p);
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(10, 10, 10, 10);
    sheet->setParent(host);
    v->addWidget(sheet, 0, Qt::AlignCenter);
    // The host is the sheet's preferred size plus the 10 pixels of margin on each side: a sheet of
    // 360 × 420 gets a host of 380 × 440.
    const QSize s = sheet->sizeHint();
    ctx.show(host, s.width() + 20, s.height() + 20);
    QTest::qWait(30);
    ctx.save(host, name);
    delete host;
}

} // namespace

// One server lasts through all the blocks, while each User ends with its own. A step that takes
// the server offline has to bring it back, or the steps after it would fail.
VARNO_SHOTS(account)
{
    FakeServer server;
    {
        User u(server, QStringLiteral("하나"), QStringLiteral("hana@example.com"), false);
        u.show(ctx, 820, 1500);
        ctx.save(u.window.get(), QStringLiteral("account-signed-out"));
    }
    {
        User u(server, QStringLiteral("민지"), QStringLiteral("minji@example.com"), true);
        AppState s = u.store->s();
        // The second team has no members or folders and a name that looks like markup, so the
        // picture shows whether names are drawn as plain text.
        s.teams = {makeTeam(QStringLiteral("동네 책방"), {QStringLiteral("수아"), QStringLiteral("지호")},
                        {{QStringLiteral("기본"), 2}, {QStringLiteral("행사"), 1}}),
                   makeTeam(QStringLiteral("<b>x</b>"), {}, {})};
        s.watcherEnabled = true;
        s.remindAfterMinutes = 30;
        u.store->setS(s);
        u.show(ctx, 820, 1500);
        ctx.save(u.window.get(), QStringLiteral("account-signed-in-two-teams"));
        // Each accent is written over the current state, so the last choice stays on in the later
        // pictures of this block. The leading "#" is cut from the file name: "#336699" would give
        // account-accent-336699.
        for (const QString &hex : AccountPane::accentChoices()) {
            AppState a = u.store->s();
            a.accent = hex;
            u.store->setS(a);
            QTest::qWait(30);
            ctx.save(u.window.get(), QStringLiteral("account-accent-") + hex.mid(1));
        }
        // The 30-minute setting is already in the first picture, so the other two are enough here.
        for (int m : {15, 60}) {
            AppState a = u.store->s();
            a.remindAfterMinutes = m;
            u.store->setS(a);
            QTest::qWait(30);
            ctx.save(u.window.get(), QStringLiteral("account-reminder-%1").arg(m));
        }
        AppState off = u.store->s();
        off.watcherEnabled = false;
        u.store->setS(off);
        QTest::qWait(30);
        ctx.save(u.window.get(), QStringLiteral("account-reminder-off"));

        // The photo's menu.
        if (auto *photo = u.window->findChild<QWidget *>(QStringLiteral("photo"))) {
            // The event is sent directly with both the local and the global position, as a right
            // click would carry them. sendEvent returns after delivery, so the event can live on
            // the stack.
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 40), photo->mapToGlobal(QPoint(20, 40)));
            QApplication::sendEvent(photo, &e);
            QTest::qWait(30);
            ctx.save(u.window.get(), QStringLiteral("account-photo-menu"));
            // The menu is deleted by hand so that it does not stay open over the pictures that
            // follow.
            if (auto *menu = u.window->findChild<QWidget *>(QStringLiteral("photoMenu")))
                delete menu;
        }

        // Asking before leaving.
        if (auto *leave = u.window->findChild<theme::HoverText *>(QStringLiteral("leaveTeam"))) {
            leave->action();
            QTest::qWait(30);
            ctx.save(u.window.get(), QStringLiteral("account-leave-ask"));
        }

        // The crop over the pane.
        QImage img(400, 200, QImage::Format_RGB32);
        {
            // Two halves of different colour with a circle around the centre at (200, 100) make
            // any shift or zoom of the crop easy to see. The inner block ends the painter before
            // the image is passed on.
            QPainter p(&img);
            p.fillRect(0, 0, 200, 200, QColor(0xd0, 0x50, 0x40));
            p.fillRect(200, 0, 200, 200, QColor(0x40, 0x60, 0xc0));
            p.setPen(Qt::white);
            p.drawEllipse(QRectF(150, 50, 100, 100));
        }
        u.window->resize(820, 700);
        u.pane->showCrop(img);
        QTest::qWait(250);
        ctx.save(u.window.get(), QStringLiteral("crop-sheet"));
        // The crop's values are changed directly and not through the mouse, which is why the sheet
        // is told to repaint afterwards.
        u.pane->cropSheet()->crop().setZoom(2);
        u.pane->cropSheet()->crop().drag({60, 0});
        u.pane->cropSheet()->update();
        QTest::qWait(30);
        ctx.save(u.window.get(), QStringLiteral("crop-sheet-zoomed"));
        u.pane->closeCrop();
    }
    {
        // Sign-in sheets over the window.
        User u(server, QStringLiteral("하나"), QStringLiteral("hana@example.com"), false);
        u.show(ctx, 820, 640);
        u.sync->startAccountLogin(account::teamUi(u.ui));
        QTest::qWait(250);
        ctx.save(u.window.get(), QStringLiteral("login-options-account"));
        u.flow(TeamFlow::of(Kind::create));
        // A signed-out user who asks to create a team is sent to the login sheet, so the flow is
        // expected to turn from create to login by itself.
        wait([&] { return u.ui.teamFlow() && u.ui.teamFlow()->kind == Kind::login; });
        QTest::qWait(250);
        ctx.save(u.window.get(), QStringLiteral("login-options-create"));
        u.flow(TeamFlow::of(Kind::email));
        // The address is left unfinished to show the first stage with text in its field. The code
        // is then requested for the full address straight through the sync, without using the
        // field.
        if (auto *a = u.inCard<text::RuledField>(QStringLiteral("address")))
            a->setText(QStringLiteral("hana@example"));
        QTest::qWait(30);
        ctx.save(u.window.get(), QStringLiteral("code-sheet-email-stage"));
        u.sync->sendCode(QStringLiteral("hana@example.com"));
        // Once the sync knows where the code was sent, the sheet can move to its second stage,
        // where the code field is found.
        wait([&] { return u.sync->linkSentTo().has_value(); });
        QTest::qWait(60);
        // Just three digits are typed, for a picture of a code half entered.
        if (auto *f = u.inCard<text::RuledField>(QStringLiteral("codeField")))
            QTest::keyClicks(f, QStringLiteral("123"));
        QTest::qWait(30);
        ctx.save(u.window.get(), QStringLiteral("code-sheet-code-stage"));
        u.sync->verify(QStringLiteral("000000"));
        // The wrong code is answered with an error that arrives later, so the picture waits for
        // it.
        wait([&] { return u.sync->loginError().has_value(); });
        QTest::qWait(600);
        ctx.save(u.window.get(), QStringLiteral("code-sheet-error"));
        u.flow(std::nullopt);
    }
    {
        // The overlay's cards.
        User u(server, QStringLiteral("민지"), QStringLiteral("minji@example.com"), true);
        u.show(ctx, 820, 640);
        u.flow(TeamFlow::of(Kind::create));
        if (auto *f = u.inCard<text::RuledField>(QStringLiteral("teamName")))
            f->setText(QStringLiteral("동네 책방"));
        QTest::qWait(30);
        ctx.save(u.window.get(), QStringLiteral("overlay-create"));
        u.flow(TeamFlow::of(Kind::joinCode));
        if (auto *f = u.inCard<text::RuledField>(QStringLiteral("code")))
            f->setText(QStringLiteral("varno.app/j/nope"));
        QTest::qWait(30);
        ctx.save(u.window.get(), QStringLiteral("overlay-code"));
        // The server goes offline before Return is pressed, so that the lookup fails and the card
        // shows its error. It is brought back right after the picture because creating a team
        // further down needs it.
        server.offline = true;
        QTest::keyClick(u.inCard<text::RuledField>(QStringLiteral("code")), Qt::Key_Return);
        QTest::qWait(100);
        ctx.save(u.window.get(), QStringLiteral("overlay-code-error"));
        server.offline = false;
        const Team t = makeTeam(QStringLiteral("동네 책방"), {QStringLiteral("지민"), QStringLiteral("수아")},
                            {{QStringLiteral("기본"), 3}, {QStringLiteral("행사 준비"), 0}, {QStringLiteral("읽을 책"), 5}});
        // No code was looked up successfully, so the team to join is put in place by hand. This
        // must come before the confirm card is opened, and the share card after it uses the same
        // team.
        u.ui.setPendingJoinTeam(t);
        u.flow(TeamFlow::of(Kind::joinConfirm));
        ctx.save(u.window.get(), QStringLiteral("overlay-confirm"));
        u.flow(TeamFlow::of(Kind::joinShare));
        ctx.save(u.window.get(), QStringLiteral("overlay-share"));
        u.flow(std::nullopt);

        // A created team's invite sheet, then the logout sheet without and with unsent changes.
        std::optional<Team> made;
        // The callback may run after createTeam returns, so the result is caught by reference and
        // waited for. If no team comes back, the invite and logout pictures are skipped.
        u.sync->createTeam(QStringLiteral("새 팀"), QString(), [&](std::optional<Team> x) { made = x; });
        wait([&] { return made.has_value(); });
        if (made) {
            u.flow(TeamFlow::invite(made->id));
            ctx.save(u.window.get(), QStringLiteral("invite-sheet"));
            u.flow(TeamFlow::of(Kind::logout));
            ctx.save(u.window.get(), QStringLiteral("logout-nothing-waiting"));
            u.flow(std::nullopt);
            // Going offline before the card is added keeps the change from being sent. The logout
            // sheet is opened once the sync counts it as pending, so that the sheet has something
            // unsent to tell of.
            server.offline = true;
            u.store->addTeamCard(made->id, QStringLiteral("기본"), QStringLiteral("보내지 못한 카드"));
            wait([&] { return u.sync->pendingCardChanges() > 0; });
            u.flow(TeamFlow::of(Kind::logout));
            ctx.save(u.window.get(), QStringLiteral("logout-unsent"));
            server.offline = false;
            u.flow(std::nullopt);
        }
    }
    {
        team::InvitePreview p;
        p.name = QStringLiteral("동네 책방");
        p.description = QStringLiteral("주말마다 여는 작은 책방의 일을 나눠 맡아요.");
        // Seven members, among them one with a Latin name and one whose name is empty, so the
        // sheet also has to draw a person without a name.
        for (const char *n : {"지민", "수아", "Ann", "", "도윤", "하린", "서준"})
            p.members.append({QString::fromUtf8(n), QStringLiteral("member"), std::nullopt});
        shootSheet(ctx, new JoinLoginSheet(p, p.name, [] {}, [] {}), QStringLiteral("join-login"));
        // Without a preview the sheet has just the team's name to go on, which is why the name is
        // a separate argument.
        shootSheet(ctx, new JoinLoginSheet(std::nullopt, QStringLiteral("동네 책방"), [] {}, [] {}),
                   QStringLiteral("join-login-no-preview"));
        shootSheet(ctx,
                   new JoinConfirmSheet({QStringLiteral("minji@example.com"), QStringLiteral("지민"), p.name,
                                         p.description, std::nullopt, false},
                                        [] {}, varno::kit::ItemAct(QString(), {})),
                   QStringLiteral("join-confirm"));
        // The counterpart of the sheet above: no member name, an empty description, an error
        // message, and the last flag set.
        shootSheet(ctx,
                   new JoinConfirmSheet({QStringLiteral("minji@example.com"), std::nullopt, p.name, QString(),
                                         QStringLiteral("연결할 수 없어요. 잠시 후 다시 해주세요"), true},
                                        [] {}, varno::kit::ItemAct(QString(), {})),
                   QStringLiteral("join-confirm-busy-error"));
    }
}
