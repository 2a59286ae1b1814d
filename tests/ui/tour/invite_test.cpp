/*
 * Drives the controller through the two team roads, accepting an invitation and creating a team to
 * invite others to, and checks the tour's step, mode and names after each move. Invitations go
 * from the join sheet, by way of sign-in if needed, to the choice after joining; creators go from
 * the copied link to the arrival of a team-mate. The tests fire the fake team's stored answers by
 * hand, often after the tour has moved on, to show that a stale answer changes nothing. Delays run
 * only when the scheduler is advanced, so the timings below are exact.
 */
#include "TourFakes.h"

using namespace tourtest;
using S = TourStep;
using M = TourMode;

namespace {

// A team whose single member is its owner; the tests expect that member's name as the tour's
// team-mate.
team::InvitePreview previewOf(const QString &name, const QString &owner)
{
    team::InvitePreview p;
    p.name = name;
    p.count = 1;
    p.members = {{owner, QStringLiteral("owner"), std::nullopt}};
    return p;
}

// The code is in the path; t and by are the percent-encoded UTF-8 names 북클럽 and 지우, usable before
// the server has answered.
const QString kLink = QStringLiteral("https://example.invalid/j/abcd1234?t=%EB%B6%81%ED%81%B4%EB%9F%BD&by=%EC%A7%80%EC%9A%B0");

} // namespace

TEST_F(TourTest, InviteLinkNamesTheTeamAndTheMateUntilThePreview)
{
    ctl->beginInvite(kLink, false);
    EXPECT_TRUE(tour.active());
    EXPECT_EQ(tour.mode(), M::invited);
    EXPECT_EQ(tour.step(), S::joinSheet);
    EXPECT_EQ(ctl->inviteCode(), QStringLiteral("abcd1234"));
    EXPECT_EQ(ctl->inviteTeam(), QStringLiteral("북클럽"));
    EXPECT_EQ(tour.mate, QStringLiteral("지우"));
    EXPECT_EQ(activations, 1);

    // Guards the index below: exactly one request must have gone out for the invitation.
    ASSERT_EQ(team.previews.size(), 1);
    // The server's names differ from the link's on purpose, so the checks show that the answer
    // replaces them.
    team.previews[0].second(previewOf(QStringLiteral("책모임"), QStringLiteral("다온")));
    EXPECT_EQ(ctl->inviteTeam(), QStringLiteral("책모임"));
    EXPECT_EQ(tour.mate, QStringLiteral("다온"));
    EXPECT_TRUE(tour.invitePreview());
}

TEST_F(TourTest, InviteLinkEdgeCases)
{
    struct Case {
        QString link;
        QString team;
        QString mate;
    };
    // The first three rows lack a usable name, whether absent, the user's own or empty, and the
    // default team or mate stands in for it. In the last row the direction override vanishes
    // without a gap, while the newline and the control character become a space: "evil name" and
    // "a b".
    const Case cases[] = {
        {QStringLiteral("abcd1234"), QStringLiteral("Quorvelle"), QStringLiteral("한결")},
        {QStringLiteral("https://example.invalid/j/abcd1234?by=%EB%AF%BC%EC%88%98"), QStringLiteral("Quorvelle"),
         QStringLiteral("한결")}, // "by" is the user's own name
        {QStringLiteral("https://example.invalid/j/abcd1234?t=&by="), QStringLiteral("Quorvelle"), QStringLiteral("한결")},
        // Hostile names: one line, no bidi overrides or controls.
        {QStringLiteral("https://example.invalid/j/abcd1234?t=%E2%80%AEevil%0Aname&by=a%07b"), QStringLiteral("evil name"),
         QStringLiteral("a b")},
    };
    for (const auto &c : cases) {
        ctl->beginInvite(c.link, false);
        EXPECT_EQ(ctl->inviteTeam(), c.team) << c.link.toStdString();
        EXPECT_EQ(tour.mate, c.mate) << c.link.toStdString();
    }
}

TEST_F(TourTest, UnusableCodeOnlyFlagsTheError)
{
    launch();
    tour.setStep(S::keys);
    // Starts from a running personal tour at keys, so that a code that cannot be used is seen to
    // leave step and mode as they were and to send no preview request.
    ctl->beginInvite(QStringLiteral("a!"), false);
    EXPECT_TRUE(tour.codeError());
    EXPECT_EQ(tour.step(), S::keys);
    EXPECT_EQ(tour.mode(), M::personal);
    EXPECT_TRUE(team.previews.isEmpty());
}

TEST_F(TourTest, LatePreviewOfAnOlderInvitationIsDropped)
{
    ctl->beginInvite(QStringLiteral("abcd1234"), false);
    ctl->beginInvite(QStringLiteral("wxyz9876"), false);
    // Index 0 is the answer for abcd1234, while wxyz9876 is now open. Applying it would put the
    // old team's names on the new invitation; the defaults stay because the second code came
    // without names.
    team.previews[0].second(previewOf(QStringLiteral("옛 팀"), QStringLiteral("옛 사람")));
    EXPECT_EQ(ctl->inviteTeam(), QStringLiteral("Quorvelle"));
    EXPECT_EQ(tour.mate, QStringLiteral("한결"));
    EXPECT_FALSE(tour.invitePreview());
}

TEST_F(TourTest, SignedInMemberGetsTheTeamNotTheTour)
{
    // The stored invitation is a whole link with the code in capitals, while the user brings the
    // bare code in lower case. They must still be recognised as the same team.
    const Team t = addTeam(QStringLiteral("북클럽"), true, QStringLiteral("https://example.invalid/j/ABCD1234"));
    team.m_email = QStringLiteral("me@example.invalid");
    ctl->beginInvite(QStringLiteral("abcd1234"), false);
    EXPECT_FALSE(tour.active());
    EXPECT_EQ(ui.pane(), Pane::team);
    EXPECT_EQ(store().s().activeTeamID, t.id);
    // Being taken to the team pane is not a tour, so nothing may be recorded as taken.
    EXPECT_TRUE(store().s().tours.isEmpty());
}

TEST_F(TourTest, JoinSucceedsThenShortTourPerMode)
{
    struct Case {
        bool onboarded;
        M mode;
        S after;
    };
    // Whether the user is past the first launch selects the mode, and the mode selects where the
    // short tour starts: a new user at keys, an experienced one directly at folder.
    for (const Case &c : {Case{false, M::invited, S::keys}, Case{true, M::joined, S::folder}}) {
        AppState s = store().s();
        s.onboarded = c.onboarded;
        store().setS(s);
        team.m_email = QStringLiteral("me@example.invalid");
        // Emptied so that index 0 is this round's request and not the one from the round before.
        team.joins.clear();
        ctl->beginInvite(QStringLiteral("abcd1234"), false);
        EXPECT_EQ(tour.mode(), c.mode);
        ctl->confirmJoin(ctl->inviteCode());
        ASSERT_EQ(team.joins.size(), 1);
        Team joined = Team::create(QStringLiteral("북클럽"));
        joined.members = {TeamMember{}};
        // The invitation came without names, so the mate's name expected below can only come from
        // the joined team's member list.
        joined.members[0].name = QStringLiteral("다온");
        team.joins[0].second(joined);
        EXPECT_EQ(tour.step(), S::joinedChoice);
        EXPECT_EQ(tour.teamID(), joined.id);
        EXPECT_EQ(tour.mate, QStringLiteral("다온"));
        ctl->tourAfterJoin();
        EXPECT_EQ(tour.step(), S::leaving);
        // The tour passes through `leaving` first; the next card comes up only after this delay
        // has run.
        m_scheduler.advance(0.4);
        EXPECT_EQ(tour.step(), c.after);
    }
}

TEST_F(TourTest, FailedJoinStaysOnTheCard)
{
    team.m_email = QStringLiteral("me@example.invalid");
    ctl->beginInvite(QStringLiteral("abcd1234"), false);
    ctl->confirmJoin(ctl->inviteCode());
    // An empty answer means that the join failed: the invitation stays open on the join sheet and
    // the tour does not end.
    team.joins[0].second(std::nullopt);
    EXPECT_EQ(tour.step(), S::joinSheet);
    EXPECT_TRUE(tour.active());
}

// An answer for an invitation that was replaced must not move the new one.
TEST_F(TourTest, LateJoinAndSignInAnswersAreDropped)
{
    team.m_email = QStringLiteral("me@example.invalid");
    ctl->beginInvite(QStringLiteral("abcd1234"), false);
    ctl->confirmJoin(ctl->inviteCode());
    ctl->beginInvite(QStringLiteral("wxyz9876"), false);
    // The join was asked for the first code and is answered after the second replaced it. Neither
    // the step nor the team id may take it over.
    team.joins[0].second(Team::create(QStringLiteral("옛 팀")));
    EXPECT_EQ(tour.step(), S::joinSheet);
    EXPECT_FALSE(tour.teamID());

    // Replaced by a personal replay: the mode differs, the code does not.
    team.m_email.reset();
    ctl->beginInvite(QStringLiteral("abcd1234"), false);
    // With no e-mail set the fake stores the continuation instead of answering at once, which lets
    // the test fire it after the replay.
    ctl->loginToJoin();
    EXPECT_EQ(tour.step(), S::login);
    tour.onReplay();
    // A check of the code alone would let this through, since the code is unchanged; accepting it
    // would pull the personal tour from welcome back to the join sheet.
    team.pending();
    EXPECT_EQ(tour.step(), S::welcome);
    EXPECT_EQ(tour.mode(), M::personal);
}

TEST_F(TourTest, SignInRoad)
{
    ctl->beginInvite(QStringLiteral("abcd1234"), false);
    ctl->loginToJoin();
    EXPECT_EQ(tour.step(), S::login);
    ctl->loginBack();
    EXPECT_EQ(tour.step(), S::joinSheet);
    // Going back also clears the half-done sign-in, so that the next try starts afresh.
    EXPECT_EQ(team.loginResets, 1);

    ctl->loginToJoin();
    team.m_email = QStringLiteral("me@example.invalid");
    team.pending(); // the e-mail code was verified
    EXPECT_EQ(tour.step(), S::joinSheet);

    // Already signed in: straight on.
    ctl->loginToJoin();
    // With the e-mail now set the fake answers done(true) immediately, and the login step is not
    // entered.
    EXPECT_EQ(tour.step(), S::joinSheet);
}

TEST_F(TourTest, JoinLaterPerUser)
{
    ctl->beginInvite(QStringLiteral("abcd1234"), false);
    team.m_error = QStringLiteral("실패");
    ctl->joinLater();
    // Handed over in capitals although the user brought it in lower case.
    EXPECT_EQ(team.remembered, QStringLiteral("ABCD1234"));
    EXPECT_FALSE(team.m_error);
    EXPECT_TRUE(tour.active());
    EXPECT_EQ(tour.mode(), M::personal);
    EXPECT_EQ(tour.step(), S::welcome);

    AppState s = store().s();
    s.onboarded = true;
    store().setS(s);
    ctl->beginInvite(QStringLiteral("abcd1234"), false);
    ctl->joinLater();
    // Someone past the first launch has no personal tour to fall back to, so putting the
    // invitation off ends the tour and records nothing.
    EXPECT_FALSE(tour.active());
    EXPECT_TRUE(store().s().tours.isEmpty());
}

TEST_F(TourTest, SkipAfterJoiningRecordsPerMode)
{
    struct Case {
        bool onboarded;
        QStringList personal;
    };
    // For a new user, skipping also counts as having taken the personal tour; an onboarded user
    // gets only the team's entry.
    for (const Case &c : {Case{false, {QStringLiteral("personal")}}, Case{true, {}}}) {
        AppState s = store().s();
        s.onboarded = c.onboarded;
        s.tours.clear();
        store().setS(s);
        // The list grows over both rounds, so without this the second would see two panes.
        opened.clear();
        team.m_email = QStringLiteral("me@example.invalid");
        team.joins.clear();
        ctl->beginInvite(QStringLiteral("abcd1234"), false);
        ctl->confirmJoin(ctl->inviteCode());
        const Team joined = Team::create(QStringLiteral("북클럽"));
        team.joins[0].second(joined);
        ctl->skip();
        QStringList want = c.personal;
        // The entry for a team is "team:" and its id in capitals without braces. The spelling
        // matters, as later checks for a tour already taken look for this entry.
        want.append(QStringLiteral("team:") + joined.id.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(store().s().tours, want);
        EXPECT_EQ(opened, QList<Pane>{Pane::team});
    }
}

TEST_F(TourTest, CreatorWithADemoTeamSeesTheMateArrive)
{
    // A team that is not remote has nobody who could join, so the controller plays the arrival
    // itself after the link is copied.
    Team t = addTeam(QStringLiteral("우리 팀"), false);
    ctl->beginCreator(t.id, false);
    EXPECT_EQ(tour.mode(), M::creator);
    EXPECT_EQ(tour.step(), S::welcome);
    // Lets work queued for this moment run first, so that the check does not pass merely because
    // the pill had not been touched yet.
    turn();
    EXPECT_FALSE(status.hidden) << "the creator's welcome keeps the pill";
    ctl->start();
    EXPECT_EQ(tour.step(), S::invite);
    ctl->toFolder();
    EXPECT_EQ(tour.step(), S::invite) << "copy first";

    ctl->copyInvite();
    EXPECT_TRUE(tour.copied());
    EXPECT_TRUE(clipboard.contains(QStringLiteral("/j/abcd1234")));
    EXPECT_TRUE(store().team(t.id)->invited.contains(QStringLiteral("한결")));
    // Copying again must not upset the pending arrival, which is still expected at 12.
    ctl->copyInvite();
    // The arrival is due 12 after the copy: not yet at 11.9, there with the further 0.1.
    m_scheduler.advance(11.9);
    EXPECT_FALSE(tour.mateIn());
    m_scheduler.advance(0.1);
    EXPECT_TRUE(tour.mateIn());
    EXPECT_TRUE(tour.toast());
    EXPECT_TRUE(tour.meFlash());
    EXPECT_EQ(ctl->toastName(), QStringLiteral("한결"));
    // The flash ends 2.0 after the arrival, the toast only after 4.5, so at this point one is gone
    // and the other still up.
    m_scheduler.advance(2.0);
    EXPECT_FALSE(tour.meFlash());
    EXPECT_TRUE(tour.toast());
    m_scheduler.advance(2.5);
    EXPECT_FALSE(tour.toast());

    ctl->toFolder();
    EXPECT_EQ(tour.step(), S::folder);
    capture1(QStringLiteral("첫 할 일"), Store::CaptureTarget::team(t.id));
    EXPECT_EQ(tour.step(), S::folderSaved) << "a team capture passes the folder step";
    EXPECT_TRUE(tour.last()->team);
    ctl->openApp();
    tour.onFinish();
    // Finishing a creator's tour records the team only; there is no "personal" entry, so that tour
    // remains open to the user.
    EXPECT_EQ(store().s().tours,
              QStringList{QStringLiteral("team:") + t.id.toString(QUuid::WithoutBraces).toUpper()});

    // At most once per team.
    launch();
    tour.setStep(S::keys);
    // The team's entry is already in the store, so this call is ignored and the personal tour
    // keeps its mode and its step.
    ctl->beginCreator(t.id, true);
    EXPECT_EQ(tour.mode(), M::personal);
    EXPECT_EQ(tour.step(), S::keys);
}

TEST_F(TourTest, CreatorOfARemoteTeamSimulatesNothing)
{
    Team t = addTeam(QStringLiteral("진짜 팀"), true);
    // With the second argument true the tour skips welcome and begins at invite, with the link
    // counted as copied.
    ctl->beginCreator(t.id, true);
    EXPECT_EQ(tour.step(), S::invite);
    EXPECT_TRUE(tour.copied());
    EXPECT_EQ(tour.mate, QStringLiteral("팀원"));
    // A real team gets real arrivals, so no simulated one may be waiting.
    EXPECT_FALSE(ctl->joinPending());
}

TEST_F(TourTest, SimulatedArrivalForARemovedTeamDoesNothing)
{
    Team t = addTeam(QStringLiteral("우리 팀"), false);
    ctl->beginCreator(t.id, false);
    ctl->start();
    ctl->copyInvite();
    store().leaveTeam(t.id);
    // Past the 12 at which the arrival was due; by then its team is gone from the store.
    m_scheduler.advance(13);
    EXPECT_FALSE(tour.mateIn());
    EXPECT_FALSE(tour.toast());
}

// An invitation while the guided sheet holds text: the text is filed, not dropped with the sheet.
TEST_F(TourTest, InvitationDuringTheSheetKeepsItsText)
{
    launch();
    tour.setStep(S::keys);
    ctl->openSheet();
    ASSERT_EQ(tour.step(), S::sheet);
    type(QStringLiteral("  반쯤 적은 일 "));
    ctl->beginInvite(kLink, false);
    EXPECT_EQ(tour.step(), S::joinSheet);
    EXPECT_FALSE(capture.config) << "the sheet went";
    const auto inbox = store().cards(QStringLiteral("모아둔 일"));
    ASSERT_FALSE(inbox.isEmpty());
    // Filed without the surrounding blanks, in the inbox, since the sheet's target was the user
    // and no folder was named.
    EXPECT_EQ(inbox.first().text, QStringLiteral("반쯤 적은 일"));
}

// The tour of a team ends when that team goes (left, or removed), whatever its step; the tour of
// a team id the store never had is left alone.
TEST_F(TourTest, TourEndsWhenItsTeamGoes)
{
    struct Case {
        bool remote;
        bool copied;
    } cases[] = {{false, true}, {false, false}, {true, true}};
    // The rounds cover a local team whose link counts as copied from the start, one copied through
    // the controller, and a remote team.
    for (const Case &c : cases) {
        Team t = addTeam(QStringLiteral("우리 팀"), c.remote);
        ctl->beginCreator(t.id, c.copied);
        if (!c.copied) {
            ctl->start();
            ctl->copyInvite();
        }
        ASSERT_TRUE(tour.active());
        store().leaveTeam(t.id);
        // Checked without advancing the clock: the tour ends with the change to the store itself.
        EXPECT_FALSE(tour.active()) << c.remote << c.copied;
        EXPECT_FALSE(ctl->joinPending());
        EXPECT_FALSE(store().s().tours.contains(QStringLiteral("team:") + t.id.toString(QUuid::WithoutBraces).toUpper()))
            << "ended, not recorded";
        // Runs past the simulated arrival, so a timer that outlived the tour would show its toast
        // here.
        m_scheduler.advance(13);
        EXPECT_FALSE(tour.toast());
    }
    ctl->beginCreator(QUuid::createUuid(), true);
    // Serves only to change the store: the tour must not take a team it never found for one that
    // has gone.
    store().markOnboarded();
    EXPECT_TRUE(tour.active()) << "no team was there to go";
}

// A preview refused because no team has the code: a new user is back on the welcome card with
// its code error, someone past the first launch gets a toast; a preview lost to the network
// leaves the invitation as it was.
TEST_F(TourTest, UnknownCodeIsSaidWhenThePreviewComesBack)
{
    ctl->beginInvite(kLink, false);
    ASSERT_EQ(team.previews.size(), 1);
    // Removes the request as it is answered, so the next invitation's request is first in the list
    // again.
    team.previews.takeFirst().second(std::nullopt); // no connection
    EXPECT_EQ(tour.step(), S::joinSheet);

    ctl->beginInvite(kLink, false);
    ctl->loginToJoin();
    ASSERT_EQ(tour.step(), S::login);
    // Both failures arrive as an empty answer; this flag alone separates an unknown code from a
    // lost connection, so it must be set before the answer is fired.
    team.unknown = true;
    team.previews.takeFirst().second(std::nullopt);
    EXPECT_EQ(tour.mode(), M::personal);
    EXPECT_EQ(tour.step(), S::welcome);
    EXPECT_TRUE(tour.codeEntry());
    EXPECT_TRUE(tour.codeError());
    // The answer came while the user was signing in for an invitation that does not exist, so that
    // sign-in has to be dropped too.
    EXPECT_GE(team.loginResets, 1);

    store().markOnboarded();
    ctl->beginInvite(kLink, false);
    EXPECT_EQ(tour.mode(), M::joined);
    // The flag is still set from above, so this too is an unknown code, now met in the joined
    // mode, where there is no welcome card to return to.
    team.previews.takeFirst().second(std::nullopt);
    EXPECT_FALSE(tour.active());
    EXPECT_TRUE(store().toast().startsWith(QStringLiteral("초대를 찾을 수 없어요")));
}

// An arrival in another team shows the toast but leaves the tour's team-mate alone; a second
// arrival gets its own name and a full showing.
TEST_F(TourTest, MemberArrivalsKeepTheirOwnNames)
{
    Team t = addTeam(QStringLiteral("우리 팀"), true);
    ctl->beginCreator(t.id, true);
    // The arrival is matched to the tour by team name: this one differs from the tour's team, so
    // mate and mateIn stay as they were.
    team.onMemberJoined(QStringLiteral("바깥 사람"), QStringLiteral("다른 팀"));
    EXPECT_EQ(tour.mate, QStringLiteral("팀원"));
    EXPECT_FALSE(tour.mateIn());
    EXPECT_TRUE(tour.toast());
    EXPECT_EQ(ctl->toastName(), QStringLiteral("바깥 사람"));
    EXPECT_EQ(ctl->toastTeam(), QStringLiteral("다른 팀"));
    const QString first = ctl->toastSignature();

    m_scheduler.advance(3);
    // The name ends in an invisible direction override, which must be gone from both the mate and
    // the toast.
    team.onMemberJoined(QStringLiteral("지우\u202E"), QStringLiteral("우리 팀"));
    EXPECT_EQ(tour.mate, QStringLiteral("지우"));
    EXPECT_TRUE(tour.mateIn());
    EXPECT_EQ(ctl->toastName(), QStringLiteral("지우"));
    EXPECT_NE(ctl->toastSignature(), first);
    // The first toast would end 4.5 after it appeared. The second arrival came at 3, so at 6 the
    // toast is still up, and at 7.5 its own 4.5 are over.
    m_scheduler.advance(3);
    EXPECT_TRUE(tour.toast()) << "the second arrival restarts the showing";
    m_scheduler.advance(1.5);
    EXPECT_FALSE(tour.toast());
}

TEST_F(TourTest, ArrivalWithoutATourStillToasts)
{
    team.onMemberJoined(QStringLiteral("다온"), QStringLiteral("북클럽"));
    EXPECT_FALSE(tour.active());
    EXPECT_TRUE(tour.toast());
    // Without a tour the mate keeps its default name; the toast carries the arrival's name
    // separately.
    EXPECT_EQ(tour.mate, QStringLiteral("한결"));
    EXPECT_EQ(ctl->toastName(), QStringLiteral("다온"));
}

TEST(TourPlainName, OneLineNoControlsWholeGraphemes)
{
    EXPECT_EQ(tourPlainName(QStringLiteral(" a\nb\tc ")), QStringLiteral("a b c"));
    // Direction marks are removed outright, while the line break and tab above turn into spaces.
    EXPECT_EQ(tourPlainName(QStringLiteral("\u202Eab\u2066c")), QStringLiteral("abc"));
    // The limit counts graphemes, and the ellipsis comes on top of it: two of the four syllables
    // are kept.
    EXPECT_EQ(tourPlainName(QStringLiteral("가나다라"), 2), QStringLiteral("가나…"));
    // A family emoji and a decomposed syllable are single graphemes.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The emoji is five code points joined into one grapheme. A cut by code units would split it;
    // here one whole family stays and the second is replaced by the ellipsis.
    EXPECT_EQ(tourPlainName(family + family, 1), family + QStringLiteral("…"));
    const QString ga = QStringLiteral("\u1100\u1161");
    EXPECT_EQ(tourPlainName(ga + ga, 1), ga + QStringLiteral("…"));
}
