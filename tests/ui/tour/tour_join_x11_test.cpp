// An invitation link opened while signed out, in the real app on an X desktop (openbox and
// xcompmgr) against the local stand-in backend: the link is not taken for a sign-in return, the
// tour asks the server who invites, and the join card asks to sign in with the team's name.
// Runs as: xvfb-run test_tour_join_x11. With VARNO_TOUR_SHOTS=<folder> it leaves a screenshot.
#include "TourDesk.h"
#include "support/Pointer.h"

#include "team/TeamSync.h"
#include "ui/account/SheetKit.h"
#include "ui/account/TeamFlowOverlay.h"
#include "ui/text/RuledField.h"
#include "ui/tour/views/CoachCard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::tour;
using namespace tourdesk;
using varno::testing::DevBackend;

namespace {

class TourJoinX11 : public DesktopTest {
protected:
    void seed(const QByteArray &json) { ASSERT_TRUE(real.seed(json)); }
};

// A click of the real pointer on the middle of `w`, once it has come to rest.
void press(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QString why;
    ASSERT_TRUE(testpointer::clickOn(w, &why)) << w->objectName().toStdString() << ": " << why.toStdString();
}

// Runs the tour's short delays for real and holds the long ones (the simulated team-mate's)
// until the test runs them.
class HeldLongDelays final : public Scheduler {
public:
    Handle after(double seconds, std::function<void()> task) override
    {
        if (seconds < 10)
            return real.after(seconds, std::move(task));
        const Handle h = kHeld + ++next;
        held.push_back({h, seconds, std::move(task)});
        return h;
    }
    void cancel(Handle h) override
    {
        if (h < kHeld)
            return real.cancel(h);
        std::erase_if(held, [h](const Held &t) { return t.handle == h; });
    }
    // Runs the held tasks due within `seconds`; how many ran.
    int runWithin(double seconds)
    {
        int ran = 0;
        for (auto it = held.begin(); it != held.end();) {
            if (it->seconds <= seconds) {
                auto task = std::move(it->task);
                it = held.erase(it);
                task();
                ++ran;
            } else {
                ++it;
            }
        }
        return ran;
    }
    struct Held {
        Handle handle;
        double seconds;
        std::function<void()> task;
    };
    static constexpr Handle kHeld = Handle(1) << 48;
    QtScheduler real;
    std::vector<Held> held;
    Handle next = 0;
};

} // namespace

TEST_F(TourJoinX11, InvitationLinkWhileSignedOutAsksToSignInForThatTeam)
{
    const QString code = inviteCodeOfNewTeam(QStringLiteral("책방"), QStringLiteral("하나"));
    ASSERT_FALSE(code.isEmpty()) << dev->log().right(2000).toStdString();
    launch();
    ASSERT_NE(tour, nullptr);
    ASSERT_TRUE(tour->available());
    TourWindows *w = tour->windows();
    WAIT_FOR(w->welcome().visible(), 3000);

    // As the desktop hands the link over: through the delegate, not the tour.
    app->openUrls({QStringLiteral("varno://j/") + code});
    WAIT_FOR(tour->tour().step() == TourStep::joinSheet, 3000);
    WAIT_FOR(w->join().visible(), 3000);
    EXPECT_FALSE(w->welcome().visible());
    EXPECT_TRUE(app->window() == nullptr || !app->window()->isVisible());
    EXPECT_EQ(tour->controller()->inviteCode(), code.toLower()) << "codes are kept in lower case";

    // Signed out: the sign-in card, named after the team the server knows for the code.
    WAIT_FOR(w->join().card() && w->join().card()->objectName() == QStringLiteral("joinLogin"), 10000);
    // The card is rebuilt when the preview comes: look it up afresh each time.
    auto teamName = [&]() -> QString {
        QWidget *card = w->join().card();
        auto *name = card ? card->findChild<account::LineText *>(QStringLiteral("teamName")) : nullptr;
        return name ? name->text() : QString();
    };
    WAIT_FOR(teamName() == QStringLiteral("책방"), 10000);
    // The sheet paints its own card and shadow: the window centres that card and adds no shadow.
    auto *paper = qobject_cast<account::Paper *>(w->join().card());
    ASSERT_NE(paper, nullptr);
    TourWindow *win = w->join().window();
    EXPECT_EQ(win->rim(), paper->margin());
    const QRect painted(paper->mapToGlobal(paper->cardRect().topLeft()), paper->cardRect().size());
    EXPECT_EQ(painted.topLeft(), win->geometry().topLeft() + win->inset());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(painted.center().x(), area.center().x(), 2);
    EXPECT_FALSE(app->team().handle(QStringLiteral("varno://j/") + code)) << "not a sign-in return";
    shot("10-join");

    // A member arrives: the toast stands 12 from the right edge, 300 wide, and leaves the active
    // window alone.
    const QString active = xdotool({QStringLiteral("getactivewindow")});
    tour->controller()->memberJoined(QStringLiteral("한결"), QStringLiteral("책방"));
    WAIT_FOR(w->toast().visible() && w->toast().card(), 3000);
    TourWindow *toast = w->toast().window();
    const QRect card(toast->geometry().topLeft() + toast->inset(),
                     w->toast().card()->size());
    EXPECT_EQ(card.width(), 300);
    EXPECT_EQ(area.right() + 1 - (card.right() + 1), 12);
    QTest::qWait(500);
    EXPECT_EQ(xdotool({QStringLiteral("getactivewindow")}), active);
    EXPECT_NE(xdotool({QStringLiteral("getactivewindow")}).toULongLong(), quint64(toast->winId()));
    shot("11-toast");
}

// From sign-in on the stand-in to the creator tour's last tip: "팀 만들기", "링크 복사", the
// creator's coach card, its folder step and tips, and the tour recorded for that team.
TEST_F(TourJoinX11, CreatorTourFromSignInToItsLastTip)
{
    seed(R"({"version":1,"onboarded":true,"userName":"민지","tours":["personal"]})");
    launch();
    ASSERT_NE(tour, nullptr);
    ASSERT_TRUE(tour->available());
    TourWindows *w = tour->windows();
    ASSERT_TRUE(signIn(QStringLiteral("maker@example.com"))) << dev->log().right(2000).toStdString();

    app->openWorkspace(Pane::now);
    app->ui().setTeamFlow(TeamFlow::of(TeamFlow::Kind::create));
    WAIT_FOR(inCard(QStringLiteral("teamName")), 10000);
    qobject_cast<text::RuledField *>(inCard(QStringLiteral("teamName")))->setText(QStringLiteral("디자인팀"));
    press(inCard(QStringLiteral("yes")));
    WAIT_FOR(overlay()->card() && overlay()->card()->objectName() == QStringLiteral("invite"), 20000);
    EXPECT_EQ(qobject_cast<account::LineText *>(inCard(QStringLiteral("made")))->text(),
              QStringLiteral("디자인팀을 만들었어요"));
    const QUuid id = app->ui().teamFlow()->team;
    ASSERT_TRUE(app->store().team(id) && app->store().team(id)->remote);
    press(inCard(QStringLiteral("copyLink")));

    // The tour takes over: the creator's coach card, already copied.
    WAIT_FOR(tour->active() && tour->step() == TourStep::invite, 3000);
    EXPECT_EQ(tour->tour().mode(), TourMode::creator);
    EXPECT_TRUE(tour->tour().copied());
    EXPECT_EQ(tour->tour().mate, QStringLiteral("팀원")) << "a real team: no simulated team-mate";
    EXPECT_FALSE(tour->controller()->joinPending());
    WAIT_FOR(w->coach().visible() && labelTexts(w->coach().card()).contains(QStringLiteral("링크를 복사했어요.")), 3000);
    shot("20-creator");

    // "팀 할 일 먼저 만들기", then the folder card's skip into the creator's tips, to the last.
    QAbstractButton *toFolder = buttonNamed(w->coach().card(), QStringLiteral("팀 할 일 먼저 만들기"));
    ASSERT_NE(toFolder, nullptr);
    press(toFolder);
    WAIT_FOR(tour->step() == TourStep::folder, 3000);
    tour->controller()->openApp();
    WAIT_FOR(tour->step() == TourStep::appTips, 3000);
    const int tips = int(Tour::tips(TourMode::creator).size());
    ASSERT_GT(tips, 0);
    while (tour->tour().tip() + 1 < tips)
        tour->tour().onNextTip();
    ASSERT_TRUE(tour->tour().currentTip().has_value()) << "the last tip shows";
    tour->tour().onFinish();
    WAIT_FOR(!tour->active(), 3000);
    const QString mark = QStringLiteral("team:") + id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_TRUE(app->store().s().tours.contains(mark)) << app->store().s().tours.join(u",").toStdString();
    EXPECT_TRUE(app->store().s().tours.contains(QStringLiteral("personal")));
}

// A team kept only on this computer: copying its link from the invite sheet starts the creator
// tour, and the simulated team-mate arrives 12 s later.
TEST_F(TourJoinX11, LocalTeamGetsItsSimulatedMateTwelveSecondsAfterTheCopy)
{
    seed(R"({"version":1,"onboarded":true,"userName":"민지","tours":["personal"]})");
    HeldLongDelays delays;
    launch(&delays);
    ASSERT_NE(tour, nullptr);
    TourWindows *w = tour->windows();
    Team local = Team::create(QStringLiteral("Quorvelle"));
    local.remote = false;
    app->store().joinTeam(local);
    ASSERT_TRUE(app->store().team(local.id));

    app->openWorkspace(Pane::now);
    app->ui().setTeamFlow(TeamFlow::invite(local.id));
    WAIT_FOR(inCard(QStringLiteral("copyLink")), 5000);
    EXPECT_EQ(qobject_cast<account::LineText *>(inCard(QStringLiteral("made")))->text(),
              QStringLiteral("Quorvelle 팀을 만들었어요"));
    press(inCard(QStringLiteral("copyLink")));
    WAIT_FOR(tour->active() && tour->step() == TourStep::invite && tour->tour().copied(), 3000);
    WAIT_FOR(labelTexts(w->coach().card()).contains(QStringLiteral("링크를 복사했어요.")), 3000);
    ASSERT_TRUE(tour->controller()->joinPending());
    ASSERT_EQ(delays.held.size(), 1u);
    EXPECT_DOUBLE_EQ(delays.held.front().seconds, 12.0);
    EXPECT_FALSE(tour->tour().mateIn());

    const QString mate = tour->tour().mate;
    EXPECT_EQ(delays.runWithin(12.0), 1);
    EXPECT_TRUE(tour->tour().mateIn());
    EXPECT_TRUE(tour->tour().toast());
    const auto team = app->store().team(local.id);
    ASSERT_TRUE(team);
    EXPECT_TRUE(std::any_of(team->members.begin(), team->members.end(),
                            [&](const TeamMember &m) { return m.name == mate; }));
    WAIT_FOR(w->toast().visible(), 3000);
    WAIT_FOR(w->mate().visible(), 3000); // the creator's invite step shows the mate once in
    shot("21-mate-arrived");
    // The tour's delays go with this test: the application first.
    real.terminate();
}

// A code typed into the team overlay's code card goes to the tour's invitation path; its
// confirm card is placed by the width it paints, centred like the sign-in card.
TEST_F(TourJoinX11, CodeCardHandsOverToTheTourWhoseConfirmCardIsCentred)
{
    const QString code = inviteCodeOfNewTeam(QStringLiteral("책방"), QStringLiteral("하나"));
    ASSERT_FALSE(code.isEmpty());
    seed(R"({"version":1,"onboarded":true,"userName":"민지","tours":["personal"]})");
    launch();
    ASSERT_NE(tour, nullptr);
    ASSERT_TRUE(signIn(QStringLiteral("joiner@example.com")));
    TourWindows *w = tour->windows();
    app->openWorkspace(Pane::now);
    app->ui().setTeamFlow(TeamFlow::of(TeamFlow::Kind::joinCode));
    WAIT_FOR(inCard(QStringLiteral("code")), 5000);
    qobject_cast<text::RuledField *>(inCard(QStringLiteral("code")))->setText(code);
    press(inCard(QStringLiteral("yes")));
    WAIT_FOR(tour->active() && tour->step() == TourStep::joinSheet, 10000);
    EXPECT_FALSE(app->ui().teamFlow()) << "the overlay closed for the tour's card";
    EXPECT_EQ(tour->controller()->inviteCode(), code.toLower());
    // The card is rebuilt when the preview comes: look it up once the team's name is on it.
    auto confirmed = [&] {
        QWidget *card = w->join().card();
        auto *name = card && card->objectName() == QStringLiteral("joinConfirm")
            ? card->findChild<account::LineText *>(QStringLiteral("teamName"))
            : nullptr;
        return name && name->text() == QStringLiteral("책방");
    };
    WAIT_FOR(confirmed(), 10000);
    QTest::qWait(300);
    ASSERT_TRUE(confirmed());
    auto *paper = qobject_cast<account::Paper *>(w->join().card());
    ASSERT_NE(paper, nullptr);
    const QRect painted(paper->mapToGlobal(paper->cardRect().topLeft()), paper->cardRect().size());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(painted.center().x(), area.center().x(), 2) << painted.width();
    shot("22-confirm");
}
