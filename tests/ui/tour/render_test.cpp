// What the join, welcome and mate panels take at each step, as values.
#include "TourFakes.h"

#include "ui/tour/TourRender.h"

#include <gtest/gtest.h>

using namespace tourtest;
using namespace varno::tour::tourrender;
using S = TourStep;
using M = TourMode;

// Every row of the table goes through joinSpec, which picks the card from the step and, on
// joinSheet, from the email: without one the result is signIn, with one it is confirm. The titles
// and the confirm card's own values are checked separately after the loop.
TEST(TourRender, JoinCardPerStep)
{
    team::InvitePreview preview;
    preview.name = QStringLiteral("디자인");
    preview.description = QStringLiteral("시안 모음");
    // Larger than the two members listed below, so the 3 in "preview:3" has to come from count and
    // not from the length of the list.
    preview.count = 3;
    // The owner comes second on purpose of the inviter check below: taking the first member would
    // name 지우 instead of 나래.
    preview.members = {{QStringLiteral("지우"), QStringLiteral("member"), std::nullopt},
                       {QStringLiteral("나래"), QStringLiteral("owner"), std::nullopt}};

    struct Case {
        const char *name;
        JoinInput in;
        JoinCard card;
        QString sig;
        int width;
    };
    // Builds one input from the parts the cases vary. The mate, invite team, code and team name
    // are set in every input, so a card that does not use them must leave them out by its own
    // choice. The preview is captured by reference and copied in only on request.
    auto in = [&](S step, M mode, std::optional<QString> email, bool withPreview, std::optional<QString> error = {},
                  bool busy = false) {
        JoinInput j;
        j.step = step;
        j.mode = mode;
        j.email = email;
        // Left unset otherwise, which is what gives the 0 in "preview:0" and
        // "confirm:K7Q2:invited:0:실패:true".
        if (withPreview)
            j.preview = preview;
        j.error = error;
        j.busy = busy;
        j.mate = QStringLiteral("한결");
        j.inviteTeam = QStringLiteral("초대팀");
        j.inviteCode = QStringLiteral("K7Q2");
        j.teamName = QStringLiteral("Quorvelle");
        return j;
    };
    const QString mail = QStringLiteral("a@b.c");
    // A confirm signature joins code, mode, preview count, error and busy with colons. In
    // "confirm:K7Q2:joined:3::false" the two adjacent colons are the missing error. The last row
    // has an email and a preview and still gets no card, an empty signature and width 0, because
    // its step is neither login, joinedChoice nor joinSheet.
    const Case cases[] = {
        {"login", in(S::login, M::invited, {}, false), JoinCard::login, "login", 420},
        {"joined, invited", in(S::joinedChoice, M::invited, mail, false), JoinCard::joined, "joined:invited", 380},
        {"joined, joined", in(S::joinedChoice, M::joined, mail, false), JoinCard::joined, "joined:joined", 380},
        {"sign-in, no preview", in(S::joinSheet, M::invited, {}, false), JoinCard::signIn, "preview:0", 530},
        {"sign-in, preview", in(S::joinSheet, M::invited, {}, true), JoinCard::signIn, "preview:3", 530},
        {"confirm", in(S::joinSheet, M::joined, mail, true), JoinCard::confirm, "confirm:K7Q2:joined:3::false", 360},
        {"confirm, error, busy", in(S::joinSheet, M::invited, mail, false, QStringLiteral("실패"), true),
         JoinCard::confirm, "confirm:K7Q2:invited:0:실패:true", 360},
        {"other step", in(S::keys, M::invited, mail, true), JoinCard::none, "", 0},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // identifies it.
    for (const auto &c : cases) {
        const JoinSpec s = joinSpec(c.in);
        EXPECT_EQ(s.card, c.card) << c.name;
        EXPECT_EQ(s.sig, c.sig) << c.name;
        EXPECT_EQ(s.width, c.width) << c.name;
    }
    // The title takes inviteTeam; teamName is also set, to Quorvelle, and must not appear here.
    EXPECT_EQ(joinSpec(in(S::login, M::invited, {}, false)).title, QStringLiteral("초대팀에 참여하려면 로그인이 필요해요"));
    // The team's name is what gives way on the sign-in sheet; the words after it stay.
    EXPECT_EQ(joinSpec(in(S::login, M::invited, {}, false)).titleLine,
              (varno::kit::PlainText::Sentence{{QStringLiteral("초대팀"), true}, {QStringLiteral("에 참여하려면 로그인이 필요해요")}}));
    // Both modes share the joined card and its width, so the title is where they differ besides
    // the signature.
    EXPECT_EQ(joinSpec(in(S::joinedChoice, M::joined, mail, false)).title, QStringLiteral("팀 할 일 넣는 법만 볼까요?"));
    EXPECT_EQ(joinSpec(in(S::joinedChoice, M::invited, mail, false)).title, QStringLiteral("쓰는 법 30초만 볼까요?"));

    // The confirm card names the preview's owner, else falls back to the invitation and the mate.
    const JoinConfirmValue withPreview = joinSpec(in(S::joinSheet, M::invited, mail, true)).confirm;
    // Found by the owner role, not by position in the list.
    EXPECT_EQ(withPreview.inviter, QStringLiteral("나래"));
    EXPECT_EQ(withPreview.teamName, QStringLiteral("디자인"));
    EXPECT_EQ(withPreview.desc, QStringLiteral("시안 모음"));
    const JoinConfirmValue bare = joinSpec(in(S::joinSheet, M::invited, mail, false)).confirm;
    EXPECT_EQ(bare.inviter, QStringLiteral("한결"));
    // With no preview the team name comes from inviteTeam, again not from teamName.
    EXPECT_EQ(bare.teamName, QStringLiteral("초대팀"));
    EXPECT_TRUE(bare.desc.isEmpty());
}

TEST(TourRender, WelcomeTexts)
{
    // The whole value is compared at once. The name "x" appears in none of the personal texts, and
    // the final true is the personal flag checked on its own below.
    EXPECT_EQ(welcomeText(M::personal, QStringLiteral("x")),
              (WelcomeText{QStringLiteral("설치가 끝났어요."), QStringLiteral("할 일 하나를 직접 적어보면서 시작해볼게요."),
                           QStringLiteral("30초 둘러보기"), true}));
    EXPECT_FALSE(welcomeText(M::invited, QStringLiteral("x")).personal) << "code entry only in the personal tour";
    const WelcomeText creator = welcomeText(M::creator, QStringLiteral("디자인"));
    // Only the name passed in changes here: 디자인 is placed in front of the fixed words.
    EXPECT_EQ(creator.title, QStringLiteral("디자인 팀이 만들어졌어요."));
    EXPECT_EQ(creator.button, QStringLiteral("팀원 부르기"));
    EXPECT_EQ(welcomeSignature(M::creator), QStringLiteral("welcome:creator"));
}

TEST_F(TourTest, RenderTeamNameAndMateScreen)
{
    // No id and an id the store does not know end in the same fallback name, so a caller need not
    // check that the team still exists.
    EXPECT_EQ(teamName(store(), std::nullopt), QStringLiteral("Quorvelle"));
    EXPECT_EQ(teamName(store(), QUuid::createUuid()), QStringLiteral("Quorvelle")) << "a team that is gone";
    const Team design = addTeam(QStringLiteral("디자인"), false);
    EXPECT_EQ(teamName(store(), design.id), QStringLiteral("디자인"));

    launch(M::creator);
    tour.setTeamID(design.id);
    // Adds the mate to the team's members before the value is read; the checks below expect it as
    // the last member.
    store().demoMateJoins(design.id, tour.mate);
    const auto v = mateValue(store(), tour, QStringLiteral("디자인"), QStringLiteral("n"));
    EXPECT_TRUE(v.hasTeam);
    EXPECT_EQ(v.mateName, tour.mate);
    // Stops the test here if the list is empty, since back() needs at least one element.
    ASSERT_FALSE(v.members.empty());
    EXPECT_EQ(v.members.back().name, tour.mate);
    EXPECT_EQ(v.userName, QStringLiteral("민수"));
    EXPECT_TRUE(v.ownNow.isEmpty()) << "no now item yet";
    EXPECT_EQ(mateSignature(QStringLiteral("n"), QStringLiteral("한결")), QStringLiteral("mate:n:한결"));
}
