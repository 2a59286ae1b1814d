// The tour and the account screens in the real app on an X desktop (openbox and xcompmgr) against
// the local stand-in backend, driven as a person would: the pointer and the keys through xdotool,
// another program open beside it, a screen reader listening through the accessibility tree.
// Runs as: xvfb-run test_tour_account_x11.
#include "TourDesk.h"
#include "support/Pointer.h"

#include "team/SignIn.h"
#include "team/TeamSync.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/TourSheet.h"
#include "ui/account/Export.h"
#include "ui/account/SheetKit.h"
#include "ui/account/TeamFlowOverlay.h"
#include "ui/kit/ControlRects.h"
#include "ui/parts/Toast.h"
#include "ui/text/RuledField.h"
#include "ui/tour/TourRun.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/WelcomeCard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::tour;
using namespace tourdesk;
using varno::testing::DevBackend;
using varno::testing::DevBackendOptions;

namespace {

// A click of the real pointer on the middle of `w`, once it has come to rest.
void click(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    ASSERT_TRUE(testpointer::settled(w)) << "it never came to rest";
    // The hand comes from beside, so that what came up under the pointer has its hover; the
    // press acts, moved or not, as it is no part of the gesture that brought the control up.
    QString why;
    ASSERT_TRUE(testpointer::reach(w, w->rect().center(), 1000, &why)) << why.toStdString();
    ASSERT_TRUE(testpointer::click());
}

void key(const QString &k)
{
    xdotool({QStringLiteral("key"), k});
}

void type(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

QWidget *named(QWidget *in, const QString &accessibleName)
{
    if (in)
        for (QWidget *w : in->findChildren<QWidget *>())
            if (w->isVisible() && w->accessibleName() == accessibleName)
                return w;
    return nullptr;
}

class TourAccountX11 : public DesktopTest {
protected:
    void TearDown() override
    {
        DesktopTest::TearDown();
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(3000);
        }
    }

    // Another program in front, as a person has one: it takes the keyboard whenever it can.
    bool openOtherProgram()
    {
        other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+30+500"),
                                                 QStringLiteral("another program")});
        if (!other.waitForStarted(5000))
            return false;
        return waitFor([] { return !xdotool({QStringLiteral("search"), QStringLiteral("--class"),
                                                     QStringLiteral("Xmessage")}).isEmpty(); }, 10000);
    }

    // The X window that has the keyboard is the welcome card's.
    bool welcomeHasKeys() const
    {
        TourWindow *win = tour->windows()->welcome().window();
        if (!win || !win->isVisible())
            return false;
        return xdotool({QStringLiteral("getwindowfocus")}).toULongLong() == quint64(win->winId())
            && QGuiApplication::focusWindow() == win->windowHandle();
    }

    QProcess other;
};

// "나중에" on an invitation brings the welcome card back with the keyboard, however the
// invitation came: a link at launch, a code typed on the card, a link in the middle of the tour;
// and another program is open all along.
TEST_F(TourAccountX11, LaterOnAnInvitationGivesTheWelcomeCardTheKeyboard)
{
    const QString code = inviteCodeOfNewTeam(QStringLiteral("책방"), QStringLiteral("하나"));
    ASSERT_FALSE(code.isEmpty()) << dev->log().right(2000).toStdString();
    ASSERT_TRUE(openOtherProgram());
    launch();
    ASSERT_NE(tour, nullptr);
    TourWindows *w = tour->windows();
    WAIT_FOR(w->welcome().visible(), 5000);
    WAIT_FOR(welcomeHasKeys(), 5000);

    auto later = [&](const char *way) {
        SCOPED_TRACE(way);
        WAIT_FOR(tour->step() == TourStep::joinSheet && w->join().visible(), 10000);
        // The card is rebuilt when the preview comes (it then counts the team's members).
        WAIT_FOR(w->join().signature().startsWith(QStringLiteral("preview:"))
                     && w->join().signature() != QStringLiteral("preview:0"),
                 10000);
        WAIT_FOR(named(w->join().card(), QStringLiteral("나중에")), 10000);
        click(named(w->join().card(), QStringLiteral("나중에")));
        WAIT_FOR(tour->step() == TourStep::welcome && w->welcome().visible(), 5000);
        WAIT_FOR(!w->join().visible(), 3000);
        WAIT_FOR(welcomeHasKeys(), 5000);
    };

    // A link at launch.
    app->openUrls({QStringLiteral("varno://j/") + code});
    later("link at launch");
    shot("30-welcome-back");
    // Typing reaches the code field the card opens.
    click(named(w->welcome().card(), QStringLiteral("초대 코드로 참여")));
    auto *card = qobject_cast<tourviews::WelcomeCard *>(w->welcome().card());
    ASSERT_NE(card, nullptr);
    WAIT_FOR(card->codeField()->isVisible() && card->codeField()->hasFocus(), 5000);
    type(code);
    WAIT_FOR(card->codeField()->text() == code, 5000);

    // A code typed on the card: Return submits it.
    key(QStringLiteral("Return"));
    later("code typed on the card");

    // Return starts the tour from the card that came back.
    key(QStringLiteral("Return"));
    WAIT_FOR(tour->step() == TourStep::keys, 5000);

    // A link in the middle of the tour.
    app->openUrls({QStringLiteral("varno://j/") + code});
    later("link mid-tour");
    key(QStringLiteral("Return"));
    WAIT_FOR(tour->step() == TourStep::leaving || tour->step() == TourStep::keys, 5000);
}

// A link whose code no team has: a signed-out user is told at once, not after signing in for a
// team and an inviter the link made up.
TEST_F(TourAccountX11, UnknownInviteLinkIsSaidAtOnceWithoutASignIn)
{
    launch();
    ASSERT_NE(tour, nullptr);
    TourWindows *w = tour->windows();
    WAIT_FOR(w->welcome().visible(), 5000);
    app->openUrls({QStringLiteral("varno://j/zzzz9999?t=가짜팀&by=누군가")});
    WAIT_FOR(tour->step() == TourStep::welcome && tour->tour().codeError(), 10000);
    EXPECT_TRUE(tour->tour().codeEntry()) << "the welcome card's code entry says the code is wrong";
    WAIT_FOR(!w->join().visible(), 3000); // at the next render pass
    WAIT_FOR(labelTexts(w->welcome().card()).contains(QStringLiteral("코드를 다시 확인해 주세요.")), 3000);
    shot("31-unknown-code");

    // Someone past the first launch gets the word as a toast, and no tour.
    real.terminate();
    testapp::RealApp second;
    ASSERT_TRUE(second.seed(R"({"version":1,"onboarded":true,"userName":"민지","tours":["personal"]})"));
    qputenv("VARNO_BACKEND_URL", dev->url().toUtf8());
    qputenv("VARNO_BACKEND_KEY", dev->key().toUtf8());
    AppDelegate &a = second.launch({.teamSync = true, .stateDirEnv = true});
    auto *t = dynamic_cast<TourRun *>(&a.tour());
    ASSERT_NE(t, nullptr);
    a.openUrls({QStringLiteral("varno://j/zzzz9999?t=가짜팀&by=누군가")});
    WAIT_FOR(a.store().toast().startsWith(QStringLiteral("초대를 찾을 수 없어요")), 10000);
    EXPECT_FALSE(t->active());
    WAIT_FOR(!t->windows()->join().visible(), 3000);
}

// The creator's "링크를 복사했어요." card: out of the way of the window's sheets and dialogs,
// put away with Escape or its link, and gone with its team.
TEST_F(TourAccountX11, CreatorCardYieldsToSheetsIsPutAwayAndLeavesWithItsTeam)
{
    ASSERT_TRUE(real.seed(R"({"version":1,"onboarded":true,"userName":"민지","tours":["personal"]})"));
    launch();
    ASSERT_NE(tour, nullptr);
    TourWindows *w = tour->windows();
    auto local = [&](const QString &name) {
        Team t = Team::create(name);
        t.remote = false;
        app->store().joinTeam(t);
        return t.id;
    };
    const QUuid first = local(QStringLiteral("Quorvelle"));
    const QUuid second = local(QStringLiteral("디자인"));
    app->openWorkspace(Pane::account);
    auto copied = [&](const QUuid &team) {
        app->ui().setTeamFlow(TeamFlow::invite(team));
        WAIT_FOR(inCard(QStringLiteral("copyLink")) && inCard(QStringLiteral("copyLink"))->isVisible(), 5000);
        click(inCard(QStringLiteral("copyLink"))); // once the sheet's entrance has brought it to rest
        WAIT_FOR(tour->active() && tour->step() == TourStep::invite && tour->tour().copied()
                     && tour->tour().teamID() == team,
                 5000);
        WAIT_FOR(w->coach().visible() && labelTexts(w->coach().card()).contains(QStringLiteral("링크를 복사했어요.")), 5000);
    };
    copied(first);
    shot("32-creator-card");
    // It covers none of the window's controls (the account pane's, here): each stays in reach.
    {
        const int r = w->coach().window()->rim();
        const QRect card(w->coach().window()->geometry().topLeft() + w->coach().window()->inset() + QPoint(r, r),
                         w->coach().card()->size() - QSize(2 * w->coach().window()->rim(), 2 * w->coach().window()->rim()));
        const std::vector<QRect> controls = kit::controlRects(app->window());
        EXPECT_FALSE(controls.empty());
        for (const QRect &c : controls)
            EXPECT_FALSE(card.intersects(c)) << "the card at " << card.x() << "," << card.y() << " covers a control at "
                                             << c.x() << "," << c.y() << " " << c.width() << "x" << c.height();
    }

    // Another team's invite sheet comes up: the card steps aside, and comes back after.
    app->ui().setTeamFlow(TeamFlow::invite(second));
    WAIT_FOR(inCard(QStringLiteral("copyLink")), 5000);
    WAIT_FOR(!w->coach().visible(), 3000);
    shot("33-sheet-without-card");
    app->ui().setTeamFlow(std::nullopt);
    WAIT_FOR(w->coach().visible(), 3000);

    // A dialog of the application: the card is not over its question.
    bool asked = false;
    QTimer::singleShot(0, [&] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("내보내기"), QStringLiteral("이미 존재합니다"),
                        QMessageBox::Yes | QMessageBox::No, app->window());
        QTimer::singleShot(1500, &box, [&box, &asked, w] {
            asked = true;
            EXPECT_FALSE(w->coach().visible()) << "the card covers the dialog";
            box.reject();
        });
        box.exec();
    });
    // The dialog runs its own loop inside this wait.
    WAIT_FOR(asked && !QApplication::activeModalWidget(), 10000);
    WAIT_FOR(w->coach().visible(), 3000);

    // Escape in the window puts the card away, whatever in it has the keyboard (a control of the
    // pane, here); its team's tour is over.
    app->window()->activateWindow();
    WAIT_FOR(app->window()->isActiveWindow(), 5000);
    QWidget *control = nullptr;
    for (QWidget *w : app->window()->findChildren<QWidget *>())
        if (!control && w->isVisible() && w->focusPolicy() != Qt::NoFocus && w != app->window())
            control = w;
    ASSERT_NE(control, nullptr);
    control->setFocus();
    WAIT_FOR(control->hasFocus(), 3000);
    key(QStringLiteral("Escape"));
    WAIT_FOR(!tour->active(), 5000);
    EXPECT_FALSE(w->coach().visible());
    EXPECT_FALSE(tour->controller()->joinPending());

    // The second team's card: its own link puts it away too.
    copied(second);
    QWidget *skip = w->coach().card()->findChild<QWidget *>(QStringLiteral("coachSkip"));
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->accessibleName(), QStringLiteral("건너뛰기"));

    // Leaving that team ends its tour: no card, no team-mate's screen naming a team that is gone.
    app->store().leaveTeam(second);
    WAIT_FOR(!tour->active(), 5000);
    WAIT_FOR(!w->coach().visible() && !w->mate().visible(), 3000);
    EXPECT_FALSE(tour->controller()->joinPending());
}

// Each toast is a notification in the accessibility tree, named by its message and shown while
// it is up, which is what a screen reader announces: signing in and out, a refused export, a team the
// user is in already.
TEST_F(TourAccountX11, ToastsAreNotificationsInTheAccessibilityTree)
{
    ASSERT_TRUE(real.seed(R"({"version":1,"onboarded":true,"userName":"민지","tours":["personal"]})"));
    const QString code = inviteCodeOfNewTeam(QStringLiteral("정원"), QStringLiteral("하나"));
    ASSERT_FALSE(code.isEmpty());
    launch();
    app->openWorkspace(Pane::account);
    WAIT_FOR(app->window() && app->window()->isVisible(), 5000);
    auto *toast = app->window()->findChild<parts::ToastView *>();
    ASSERT_NE(toast, nullptr);
    // Each message as the tree has it one turn after it came: role, name, shown.
    QStringList heard;
    QObject::connect(&app->store(), &Store::toastChanged, toast, [&] {
        if (app->store().toast().isEmpty())
            return;
        QTimer::singleShot(0, toast, [&] {
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(toast);
            if (i && i->role() == QAccessible::Notification && !i->state().invisible)
                heard << i->text(QAccessible::Name);
        });
    });
    auto wasHeard = [&](const QString &start) {
        return std::any_of(heard.begin(), heard.end(), [&](const QString &h) { return h.startsWith(start); });
    };

    // Signing in from the account screen, as its "로그인" does.
    real.root->teamSync()->startAccountLogin({});
    QTest::qWait(1000); // it asks the server for a session first
    ASSERT_TRUE(signIn(QStringLiteral("heard@example.com")));
    WAIT_FOR(wasHeard(QStringLiteral("로그인했어요 · heard@example.com")), 5000);

    team::TeamSync *sync = real.root->teamSync();
    bool joined = false;
    sync->joinTeam(code, [&](std::optional<Team> t) { joined = t.has_value(); });
    WAIT_FOR(joined, 20000);
    app->openUrls({QStringLiteral("varno://j/") + code});
    WAIT_FOR(wasHeard(QStringLiteral("이미 ")), 10000);

    account::ExportDialog::nextPath() = [&](const QString &) { return app->store().stateFilePath(); };
    account::exportState(app->store(), app->window());
    account::ExportDialog::nextPath() = nullptr;
    WAIT_FOR(wasHeard(QStringLiteral("앱이 쓰고 있는 폴더에는 내보낼 수 없어요")), 5000);

    bool out = false;
    sync->confirmLogout({}, false, [&](bool) { out = true; });
    WAIT_FOR(out, 20000);
    WAIT_FOR(wasHeard(QStringLiteral("로그아웃했어요")), 5000);

    // Gone from the tree once the band has left.
    WAIT_FOR(!toast->isVisible(), 10000);
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(toast);
    EXPECT_TRUE(!i || i->state().invisible);
}

// A double click on "이걸로 ▸" picks the card and leaves the window shut: the tour is still
// pointing at the top of the screen.
TEST_F(TourAccountX11, DoubleClickOnThePickKeepsTheWindowShut)
{
    launch();
    ASSERT_NE(tour, nullptr);
    TourWindows *w = tour->windows();
    WAIT_FOR(w->welcome().visible(), 5000);
    tour->controller()->start();
    WAIT_FOR(tour->step() == TourStep::keys, 5000);
    tour->controller()->openSheet();
    WAIT_FOR(tour->step() == TourStep::sheet, 5000);
    auto sheetField = []() -> capture::CaptureField * {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *sheet = top->findChild<capture::TourCaptureSheet *>(); sheet && sheet->isVisible())
                return sheet->field();
        return nullptr;
    };
    WAIT_FOR(sheetField() && sheetField()->isVisible(), 5000);
    // The line itself is not what this is about: put in as typed, saved with Return.
    QTest::qWait(300);
    sheetField()->setText(QStringLiteral("dishes"));
    QTest::keyClick(sheetField(), Qt::Key_Return);
    WAIT_FOR(tour->step() == TourStep::saved, 5000);
    // Without a tray the saved card opens the pick itself.
    WAIT_FOR(w->coach().visible() && buttonNamed(w->coach().card(), QStringLiteral("구름 열어보기")), 5000);
    click(buttonNamed(w->coach().card(), QStringLiteral("구름 열어보기"))); // once the card's entrance is over
    WAIT_FOR(tour->step() == TourStep::picking, 5000);
    QWidget *choose = nullptr;
    WAIT_FOR((choose = [] {
                 for (QWidget *top : QApplication::topLevelWidgets())
                     if (auto *c = top->findChild<QWidget *>(QStringLiteral("popoverChoose")); c && c->isVisible())
                         return c;
                 return static_cast<QWidget *>(nullptr);
             }()),
             5000);
    ASSERT_TRUE(testpointer::settled(choose)) << "the popover never came to rest";
    shot("34-pick");
    // Two presses 0.12 s apart as the window system hands them over, the application running in
    // between, each going to whatever lies under the pointer by then. A synthetic hand: a keyring
    // prompt may hold the real pointer meanwhile.
    {
        testpointer::Hand hand(9000000);
        hand.moveTo(choose->mapToGlobal(choose->rect().center()));
        hand.click();
        hand.wait(90);
        QTest::qWait(90);
        hand.click();
    }
    WAIT_FOR(tour->step() == TourStep::pinned, 5000);
    QTest::qWait(1500);
    EXPECT_TRUE(app->window() == nullptr || !app->window()->isVisible()) << "the main window opened mid-tour";
    EXPECT_EQ(tour->step(), TourStep::pinned);
}

// The user's name is kept as one clean line: it goes to team-mates and is read out.
TEST_F(TourAccountX11, UserNameDropsControlsOverridesAndOuterSpaces)
{
    ASSERT_TRUE(real.seed(R"({"version":1,"onboarded":true,"userName":"민지","tours":["personal"]})"));
    launch();
    app->openWorkspace(Pane::account);
    WAIT_FOR(app->window() && app->window()->findChild<text::RuledField *>(QStringLiteral("name")), 5000);
    auto *field = app->window()->findChild<text::RuledField *>(QStringLiteral("name"));
    struct Case {
        QString typed;
        QString kept;
    } cases[] = {
        {QStringLiteral("  민지"), QStringLiteral("민지")},
        {QStringLiteral("민\u0007지\u0001"), QStringLiteral("민지")},
        {QStringLiteral("\u202E지민\u202C"), QStringLiteral("지민")},
        {QStringLiteral("\u2067하나\u2069 둘\t"), QStringLiteral("하나 둘")},
        {QStringLiteral("한\t결"), QStringLiteral("한 결")},
    };
    for (const Case &c : cases) {
        field->setFocus();
        field->setText(c.typed); // as a paste would put it there
        EXPECT_EQ(app->store().s().userName, c.kept) << c.typed.toStdString();
    }
    // Nothing but controls and spaces is no name: the last one stays.
    field->setText(QStringLiteral(" \u202E\u0007 "));
    EXPECT_EQ(app->store().s().userName, QStringLiteral("한 결"));
}

// A code the server has expired is called expired from what the server answers, though the app
// counts its codes an hour; a wrong one stays wrong.
TEST(TourAccountCodes, ExpiredCodeIsToldFromWrongByTheServersAnswer)
{
    DevBackendOptions o;
    o.extraArgs = {QStringLiteral("--otp-exp"), QStringLiteral("2")};
    DevBackend server(o);
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    qputenv("VARNO_BACKEND_URL", server.url().toUtf8());
    qputenv("VARNO_BACKEND_KEY", server.key().toUtf8());
    testapp::RealApp real;
    real.launch({.teamSync = true, .stateDirEnv = true});
    team::TeamSync *sync = real.root->teamSync();
    ASSERT_NE(sync, nullptr);
    const QString email = QStringLiteral("late@example.com");
    sync->sendCode(email);
    WAIT_FOR(sync->linkSentTo() == email && !sync->busy(), 20000);
    const QString code = server.lastCode(email);
    ASSERT_EQ(code.size(), 6);

    // A wrong code at once: wrong.
    const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    sync->verify(wrong);
    WAIT_FOR(!sync->busy() && sync->loginError().has_value(), 20000);
    EXPECT_EQ(sync->loginError(), team::signin::kWrongCode);
    EXPECT_FALSE(sync->codeExpired());

    // The right code once the server let it lapse: expired.
    QTest::qWait(3000);
    sync->verify(code);
    WAIT_FOR(!sync->busy() && sync->loginError() == team::signin::kExpired, 20000);
    EXPECT_TRUE(sync->codeExpired());
    EXPECT_FALSE(sync->email().has_value());
}

} // namespace
