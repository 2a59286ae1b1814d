// The account screens driven through their widgets against the in-memory backend.
#include "team/FakeBackend.h"

#include "AccountApp.h"
#include "ui/account/AccountModel.h"
#include "ui/account/Export.h"
#include "ui/account/PhotoCropSheet.h"
#include "ui/account/TeamSheets.h"
#include "ui/account/UpdateLine.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/TeamControls.h"
#include "model/Clock.h"
#include "model/NameText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace accounttest;
using namespace varno;
using namespace varno::account;
using teamtest::FakeBackend;
using teamtest::FakeServer;
using Kind = TeamFlow::Kind;

namespace {

// Every app in a test talks to the one server, which is how one user's team becomes visible to
// another, while each keeps its own folder under dir by name. The apps are locals of the test
// body, so they are gone before the server and the folder they use.
class Flows : public ::testing::Test {
protected:
    FakeServer server;
    QTemporaryDir dir;

    // Builds a user's window and starts its sync. For a signed-in user the session is put into the
    // backend before sync starts, so start() finds it, and the helper waits for the address to
    // appear. Signed-out users come back without waiting. The two names in a test must differ, or
    // both apps would share a folder.
    std::unique_ptr<App> app(const QString &name, const QString &email, bool signedIn)
    {
        auto a = std::make_unique<App>(name, dir.path() + u'/' + name, [this, email, signedIn] {
            auto b = std::make_unique<FakeBackend>(server);
            if (signedIn)
                b->signInAs(email);
            return b;
        });
        a->sync().start();
        if (signedIn) {
            // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a
            // function returning something cannot do.
            EXPECT_TRUE(waitFor([&] { return a->sync().email().has_value(); }));
        }
        return a;
    }

    // The code is looked up when the returned function is called, not here, so signInThroughSheet
    // gets the one its own request has just produced.
    std::function<QString(const QString &)> codes()
    {
        return [this](const QString &email) { return server.lastCode(email); };
    }

    // Creates a team through the create card; returns its id.
    QUuid createTeam(App &a, const QString &name)
    {
        // Setting the flow is enough to bring the card up: the field is looked up on the next line
        // without waiting. On success the flow is left on the invite card, so a caller that wants
        // the window free has to close it, by a button or by clearing the flow.
        a.ui.setTeamFlow(TeamFlow::of(Kind::create));
        auto *field = a.inCard<text::RuledField>("teamName");
        EXPECT_NE(field, nullptr);
        if (!field)
            return {};
        field->setText(name);
        click(a.inCard("yes"));
        EXPECT_TRUE(waitFor([&] { return a.ui.teamFlow() && a.ui.teamFlow()->kind == Kind::invite; }));
        // A null id tells the caller that no team was made; those that go on to use the id check
        // it first or look the team up by it.
        return a.ui.teamFlow() ? a.ui.teamFlow()->team : QUuid();
    }
};

} // namespace

TEST_F(Flows, SignInFromThePaneThroughTheCodeSheet)
{
    // Starts signed out, so the pane offers the login button. The way in has two cards, the choice
    // of method and then the address with its code, and both carry the same title when no team is
    // involved.
    auto a = app("하나", "ann@example.com", false);
    EXPECT_TRUE(a->find("signedOut")->isVisible());
    click(a->find("login"));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "loginOptions"; }));
    EXPECT_EQ(a->inCard<LineText>("title")->text(), u"로그인"_qs);
    click(a->inCard("emailMethod"));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "emailCode"; }));
    EXPECT_EQ(a->inCard<LineText>("title")->text(), u"로그인"_qs);

    ASSERT_TRUE(signInThroughSheet(*a, "ann@example.com", codes()));
    // The sheet closes by itself once the address is known, and the pane then swaps its signed-out
    // part for the address and the logout button. The login button is hidden rather than removed,
    // as find() still returns it below.
    EXPECT_TRUE(waitFor([&] { return !a->ui.teamFlow(); }));
    EXPECT_TRUE(waitFor([&] { return a->find("email")->isVisible(); }));
    EXPECT_EQ(a->find<LineText>("email")->text(), u"ann@example.com"_qs);
    EXPECT_TRUE(a->find("logout")->isVisible());
    EXPECT_FALSE(a->find("login")->isVisible());
    EXPECT_EQ(a->store().toast(), u"로그인했어요 · ann@example.com"_qs);
}

TEST_F(Flows, AWrongCodeSaysSoAndEmptiesTheBoxesWhileFocused)
{
    auto a = app("하나", "ann@example.com", false);
    a->ui.setTeamFlow(TeamFlow::of(Kind::email));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "emailCode"; }));
    // The address is typed by hand here instead of through signInThroughSheet, because that helper
    // would enter the right code and go straight on to being signed in.
    auto *address = a->inCard<text::RuledField>("address");
    address->setText("ann@example.com");
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return a->sync().linkSentTo().has_value(); }));
    auto *field = a->inCard<text::RuledField>("codeField");
    auto *sheet = qobject_cast<EmailCodeSheet *>(a->overlay->card());
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    EXPECT_EQ(a->inCard<LineText>("hint")->text(), u"메일함의 6자리를 적어요"_qs);

    QTest::keyClicks(field, "x12");
    EXPECT_EQ(sheet->code(), u"12"_qs); // letters are dropped
    QString wrong = server.lastCode("ann@example.com") == "999999" ? "111111" : "999999";
    // Two digits are already in the boxes, so mid(2) adds just the four that make six. No button
    // is pressed: filling the last box starts the check.
    QTest::keyClicks(field, wrong.mid(2)); // the sixth digit verifies
    ASSERT_TRUE(waitFor([&] { return a->sync().loginError().has_value(); }));
    EXPECT_EQ(a->inCard<LineText>("hint")->text(), u"코드가 맞지 않아요. 다시 적어주세요"_qs);
    // The sheet's code and the field's text are both checked: digits left in either would mix with
    // the next try. Focus has to stay as well, so that the person can type again without a click.
    EXPECT_TRUE(waitFor([&] { return sheet->code().isEmpty() && field->text().isEmpty(); }));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(a->sync().email());

    // A pasted "12 34 56" fills every box and verifies at once.
    const QString right = server.lastCode("ann@example.com");
    // Cuts the six digits into pairs with a space between, eight characters in all. The spaces
    // have to be dropped as the letter was above, or the code would be cut short before its last
    // digits.
    field->insert(right.left(2) + ' ' + right.mid(2, 2) + ' ' + right.mid(4));
    EXPECT_TRUE(waitFor([&] { return a->sync().email().has_value(); }));
}

TEST_F(Flows, CreateCopyTheLinkAndJoinByPastingIt)
{
    // One user signed in and one not: the first makes the team and copies its link, the second has
    // to sign in on the way to joining it.
    auto a = app("하나", "ann@example.com", true);
    auto b = app("두리", "bo@example.com", false);
    const QUuid id = createTeam(*a, "라이브 팀");
    ASSERT_FALSE(id.isNull());
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "invite"; }));
    EXPECT_EQ(a->inCard<LineText>("made")->text(), u"라이브 팀을 만들었어요"_qs);
    const QString link = a->store().inviteLink(*a->store().team(id));
    // The card shows a form of the link made for reading, while the clipboard must hold the full
    // one, as that is what the second user pastes below.
    EXPECT_EQ(a->inCard<LineText>("link")->text(), displayLink(link));
    click(a->inCard("copyLink"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    EXPECT_TRUE(waitFor([&] { return !a->ui.teamFlow(); }));
    // Copying also finishes the flow: the card closes and the creator lands in the new team, which
    // is now the active one.
    EXPECT_EQ(a->ui.pane(), Pane::team);
    EXPECT_EQ(a->store().s().activeTeamID, id);

    // The second user pastes the link; signed out, the join sheet asks for a sign-in first.
    b->ui.setTeamFlow(TeamFlow::of(Kind::joinCode));
    auto *code = b->inCard<text::RuledField>("code");
    ASSERT_NE(code, nullptr);
    code->setText(QGuiApplication::clipboard()->text());
    click(b->inCard("yes"));
    // The team's name is already known here, before any sign-in: the preview of an invitation does
    // not need an account.
    ASSERT_TRUE(waitFor([&] { return b->flowCard() == "joinLogin"; }));
    EXPECT_EQ(b->inCard<LineText>("teamName")->text(), u"라이브 팀"_qs);
    click(b->inCard("emailMethod"));
    ASSERT_TRUE(waitFor([&] { return b->flowCard() == "emailCode"; }));
    EXPECT_EQ(b->inCard<LineText>("title")->text(), u"라이브 팀에 참여하려면 로그인이 필요해요"_qs);
    ASSERT_TRUE(signInThroughSheet(*b, "bo@example.com", codes()));
    // The pasted code is remembered across the sign-in: the flow goes on to the confirmation by
    // itself, without asking for the link again.
    ASSERT_TRUE(waitFor([&] { return b->flowCard() == "joinConfirm"; }));
    // The particle follows the name's last syllable. 하나 ends in a vowel and takes 가, where 지민,
    // ending in a consonant, takes 이 in the test of the stored team.
    EXPECT_EQ(b->inCard<LineText>("inviter")->text(), u"하나가 초대했습니다"_qs);
    click(b->inCard("join"));
    // Waits for the team in the store and for the closed flow together, since the pane is checked
    // right after. The one who joins arrives at the team's home, unlike the creator, who went to
    // the team pane.
    ASSERT_TRUE(waitFor([&] { return b->store().team(id).has_value() && !b->ui.teamFlow(); }));
    EXPECT_EQ(b->ui.pane(), Pane::teamhome);
    EXPECT_TRUE(waitFor([&] { return b->find<theme::HoverText>("teamName") != nullptr; }));
}

// The creator pasting their own team's link or code gets the answer the link itself gives.
TEST_F(Flows, MyOwnTeamsCodeSaysIAmAlreadyInIt)
{
    auto a = app("하나", "ann@example.com", true);
    const QUuid id = createTeam(*a, "라이브 팀");
    ASSERT_FALSE(id.isNull());
    // The other way out of the invite card, without copying. The flow has to be gone before the
    // loop opens a new one.
    click(a->inCard("later"));
    ASSERT_TRUE(waitFor([&] { return !a->ui.teamFlow(); }));
    const Team team = *a->store().team(id);
    // Two ways of typing the same team: the full link, and the bare code in lower case with a
    // space before it. Both have to be reduced to the same code before they are compared with the
    // stored one.
    for (const QString &typed : {a->store().inviteLink(team), u" "_qs + team.inviteCode.toLower()}) {
        SCOPED_TRACE(typed.toStdString());
        // Clears the last round's toast and leaves the team pane, so the second round cannot pass
        // on what the first one left behind.
        a->store().showToast(QString(), 0);
        a->ui.go(Pane::now);
        a->ui.setTeamFlow(TeamFlow::of(Kind::joinCode));
        ASSERT_TRUE(waitFor([&] { return a->inCard<text::RuledField>("code") != nullptr; }));
        a->inCard<text::RuledField>("code")->setText(typed);
        // Counted before the press and compared after it: the answer has to come from the teams on
        // this computer, with no question to the server.
        const int previews = server.count("rpc invite_preview");
        click(a->inCard("yes"));
        ASSERT_TRUE(waitFor([&] { return !a->ui.teamFlow(); }));
        EXPECT_EQ(a->store().toast(), u"이미 라이브 팀에 있어요"_qs);
        EXPECT_EQ(a->ui.pane(), Pane::team);
        EXPECT_EQ(a->store().s().activeTeamID, id);
        EXPECT_EQ(server.count("rpc invite_preview"), previews) << "no invitation to my own team";
    }
}

TEST_F(Flows, RepeatedChecksAndRepliesForAClosedOverlay)
{
    // Both users are signed in from the start, so the link leads the second one straight to the
    // confirmation and only the repeated presses and late replies are under test.
    auto a = app("하나", "ann@example.com", true);
    auto b = app("두리", "bo@example.com", true);
    const QUuid id = createTeam(*a, "팀");
    a->ui.setTeamFlow(std::nullopt);
    const QString link = a->store().inviteLink(*a->store().team(id));

    // Two presses while the check runs start one preview.
    b->ui.setTeamFlow(TeamFlow::of(Kind::joinCode));
    b->inCard<text::RuledField>("code")->setText(link);
    // While held is set, the server counts a request but keeps its answer back. The check
    // therefore stays running for as long as the test needs, and the second press, by Return,
    // falls inside it.
    server.held = true;
    const int before = server.count("rpc invite_preview");
    click(b->inCard("yes"));
    QTest::keyClick(b->inCard<text::RuledField>("code"), Qt::Key_Return);
    EXPECT_EQ(server.count("rpc invite_preview"), before + 1);

    // Escape closes; the late answer does not bring the overlay back.
    QTest::keyClick(b->inCard<text::RuledField>("code"), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !b->ui.teamFlow(); }));
    // Lifted before release(), so that requests made later in the test are answered as usual.
    server.held = false;
    server.release();
    // Nothing is expected to happen, so there is no condition to wait for. The time the answer
    // needs has to pass first, or the checks below would succeed simply by being too early.
    ASSERT_TRUE(testwait::pastTimers(server.latencyMs)); // the late answer has been handled
    EXPECT_FALSE(b->ui.teamFlow());
    EXPECT_FALSE(b->overlay->isVisible() && b->overlay->card());

    // "참여하기" pressed twice while the join runs sends one join.
    b->ui.setTeamFlow(TeamFlow::of(Kind::joinCode));
    b->inCard<text::RuledField>("code")->setText(link);
    click(b->inCard("yes"));
    ASSERT_TRUE(waitFor([&] { return b->flowCard() == "joinConfirm"; }));
    server.held = true;
    const int joins = server.count("rpc join_team");
    // Both presses come before any answer, with the server held again. The count may rise by one
    // only, and the pill's changed words tell the person that the first press was taken.
    click(b->inCard("join"));
    click(b->inCard("join"));
    EXPECT_EQ(server.count("rpc join_team"), joins + 1);
    EXPECT_TRUE(waitFor([&] { return b->inCard<Pill>("join")->text() == u"들어가는 중…"_qs; }));
    server.held = false;
    server.release();
    // The one join that was sent still goes through after the release, so ignoring the second
    // press did not disturb the first.
    EXPECT_TRUE(waitFor([&] { return b->store().team(id).has_value(); }));
}

TEST_F(Flows, JoinByCodeMatchesAStoredTeamByItsParsedCode)
{
    auto a = app("하나", "ann@example.com", true);
    Team t = Team::create("동네 팀");
    // The code inside this link is Zx9Kq2; the path around it and the query after it have to be
    // taken off. The typed " zx9kq2 " matches only once its spaces and the difference in case are
    // set aside too.
    t.inviteCode = "https://varno.app/j/Zx9Kq2/?t=x&by=y"; // stored as a full link
    t.members.append(TeamMember{});
    t.members.last().name = "지민";
    // s() is copied, changed and handed back whole through setS, which is how these tests put a
    // team on this computer without a server.
    AppState s = a->store().s();
    s.teams.append(t);
    a->store().setS(s);
    server.offline = true; // no preview: only what is on this computer
    a->ui.setTeamFlow(TeamFlow::of(Kind::joinCode));
    a->inCard<text::RuledField>("code")->setText(" zx9kq2 ");
    click(a->inCard("yes"));
    ASSERT_TRUE(waitFor([&] { return a->ui.teamFlow() && a->ui.teamFlow()->kind == Kind::joinConfirm; }));
    // The matched team itself is kept as the pending one; the confirmation card reads its inviter
    // and its count from there.
    EXPECT_EQ(a->ui.pendingJoinTeam()->id, t.id);
    ASSERT_TRUE(waitFor([&] { return a->inCard<LineText>("inviter") != nullptr; }));
    EXPECT_EQ(a->inCard<LineText>("inviter")->text(), u"지민이 초대했습니다"_qs);
    // The person joining is counted along with the stored members: 지민 and oneself make 2, and a
    // team without members reads 1 in the share card test.
    EXPECT_EQ(a->inCard<LineText>("memberCount")->text(), u"2명이 쓰는 중"_qs);

    // An unknown code shows the error line and keeps the card.
    a->ui.setTeamFlow(TeamFlow::of(Kind::joinCode));
    a->inCard<text::RuledField>("code")->setText("nope12");
    click(a->inCard("yes"));
    EXPECT_TRUE(waitFor([&] { return a->inCard("codeError") && a->inCard("codeError")->isVisible(); }));
    // The flow has not moved on, so the person can correct the code where it was typed.
    EXPECT_EQ(a->ui.teamFlow()->kind, Kind::joinCode);
}

TEST_F(Flows, ARefusedCreationSaysWhyUnderTheField)
{
    auto a = app("하나", "ann@example.com", true);
    a->ui.setTeamFlow(TeamFlow::of(Kind::create));
    auto *field = a->inCard<text::RuledField>("teamName");
    // Spaces alone are no name, so the button stays off; a name with spaces around it is enough to
    // turn it on.
    field->setText("   ");
    EXPECT_FALSE(a->inCard<parts::TeamPill>("yes")->isEnabled());
    field->setText("  팀  ");
    EXPECT_TRUE(a->inCard<parts::TeamPill>("yes")->isEnabled());
    // Cut off only now, with the card already open, so the creation itself is what fails.
    server.offline = true;
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return a->inCard("createError") && a->inCard("createError")->isVisible(); }));
    EXPECT_EQ(a->inCard<Para>("createError")->text(), *a->sync().error());
    // Still with its spaces: the field is not trimmed or emptied by the failed try, and the person
    // can send it again as it is.
    EXPECT_EQ(a->inCard<text::RuledField>("teamName")->text(), u"  팀  "_qs); // the name stays
}

// A team name stops at its limit where it is typed and says so (a screen reader hears it as it
// comes up); the team is made with the name as shown, never one cut further without a word.
// A pasted direction override never reaches the team.
TEST_F(Flows, ATeamNameStopsAtItsLimitSaysSoAndIsMadeCleanAndWhole)
{
    auto a = app("하나", "ann@example.com", true);
    a->ui.setTeamFlow(TeamFlow::of(Kind::create));
    auto *field = a->inCard<text::RuledField>("teamName");
    ASSERT_TRUE(field);
    QWidget *limit = a->inCard("teamNameLimit");
    ASSERT_TRUE(limit);
    // Eleven characters, within the limit, so there is nothing to announce. isHidden() reads the
    // notice's own flag, whatever the widgets around it are doing.
    field->setText(u"Team rocket"_qs);
    EXPECT_TRUE(limit->isHidden());
    // 12 characters and 192 more make 204, far past the 60 the notice speaks of. The field has to
    // cut the text itself, since setText is not stopped the way single keys could be.
    const QString typed = u"Team rocket "_qs + QString(192, u'x');
    field->setText(typed);
    EXPECT_EQ(field->text(), typed.left(Text::kTeamNameLimit));
    EXPECT_FALSE(limit->isHidden());
    QAccessibleInterface *said = QAccessible::queryAccessibleInterface(limit);
    ASSERT_TRUE(said);
    // With this role a screen reader can take the line as news rather than as one more label, and
    // its name has to be the sentence the screen shows.
    EXPECT_EQ(said->role(), QAccessible::Notification);
    EXPECT_EQ(said->text(QAccessible::Name), u"팀 이름은 60자까지 쓸 수 있어요"_qs);
    field->setText(u"Team rocket"_qs);
    EXPECT_TRUE(limit->isHidden());

    // U+202E turns the direction of the text after it and is dropped as the text enters the field.
    // The Hebrew, which runs right to left by itself, and the emoji stay: only the control
    // character goes.
    field->setText(u"שלום 팀 😀\u202E"_qs);
    EXPECT_EQ(field->text(), u"שלום 팀 😀"_qs);
    click(a->inCard("yes"));
    ASSERT_TRUE(waitFor([&] { return a->ui.teamFlow() && a->ui.teamFlow()->kind == Kind::invite; }));
    const QUuid id = a->ui.teamFlow()->team;
    EXPECT_EQ(a->store().team(id)->name, u"שלום 팀 😀"_qs);
    // The row on the server is looked at besides the store, because the team-mates get their name
    // from there.
    const QList<QJsonObject> rows = server.rows(u"teams"_qs, u"id"_qs, id.toString(QUuid::WithoutBraces));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(u"name"_qs).toString(), u"שלום 팀 😀"_qs);

    a->ui.setTeamFlow(TeamFlow::of(Kind::create));
    field = a->inCard<text::RuledField>("teamName");
    field->setText(typed);
    click(a->inCard("yes"));
    // Asks for another id as well as the invite card, so the wait can end only with the second
    // team and the name below is not read from the first.
    ASSERT_TRUE(waitFor([&] { return a->ui.teamFlow() && a->ui.teamFlow()->kind == Kind::invite
                                     && a->ui.teamFlow()->team != id; }));
    EXPECT_EQ(a->store().team(a->ui.teamFlow()->team)->name, typed.left(Text::kTeamNameLimit));
}

TEST_F(Flows, SignOutWithUnsentChangesOffersBothWays)
{
    auto a = app("하나", "ann@example.com", true);
    const QUuid id = createTeam(*a, "팀");
    a->ui.setTeamFlow(std::nullopt);
    // Waits until the channel is up and sync is idle. A change still on its way would count as
    // unsent and bring up the two-way card instead of the single pill.
    ASSERT_TRUE(waitFor([&] { return a->sync().subscribed(id) && !a->sync().busy(); }));

    // Nothing waiting: one pill.
    click(a->find("logout"));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "logout"; }));
    EXPECT_EQ(a->inCard<Pill>("pill")->text(), u"로그아웃"_qs);
    EXPECT_FALSE(a->inCard("discard")->isVisible());
    click(a->inCard("cancel"));
    EXPECT_TRUE(waitFor([&] { return !a->ui.teamFlow(); }));

    // Goes offline before the card is added, so the change cannot leave and is sure to be waiting
    // when the sign-out is asked for.
    server.offline = true;
    ASSERT_TRUE(a->store().addTeamCard(id, "기본", "보내지 못한 카드").has_value());
    ASSERT_TRUE(waitFor([&] { return a->sync().pendingCardChanges() > 0; }));
    click(a->find("logout"));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "logout"; }));
    EXPECT_EQ(a->inCard<Pill>("pill")->text(), u"보내고 로그아웃"_qs);
    EXPECT_TRUE(a->inCard("discard")->isVisible());
    EXPECT_TRUE(a->inCard<LineText>("status")->text().startsWith(u"아직 보내지 않은 팀 변경"_qs));

    // Sending fails while offline: still signed in, the failure line shows.
    key(a->overlay->card(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return a->inCard<LineText>("status")->text()
                                      == u"보내지 못했어요 · 인터넷 연결을 확인해 주세요"_qs; }, 10000));
    EXPECT_TRUE(a->sync().email().has_value());

    // Discarding signs out without sending.
    const int upserts = server.count("insert team_cards");
    click(a->inCard("discard"));
    EXPECT_TRUE(waitFor([&] { return !a->sync().email().has_value() && !a->ui.teamFlow(); }, 10000));
    EXPECT_EQ(server.count("insert team_cards"), upserts);
    EXPECT_EQ(a->ui.pane(), Pane::now);
}

TEST_F(Flows, NamesFromOthersArePlainText)
{
    auto a = app("하나", "ann@example.com", true);
    Team t = Team::create("<b>x</b>");
    t.inviteCode = "abcd12";
    AppState s = a->store().s();
    s.teams.append(t);
    a->store().setS(s);
    // The pane rebuilds its team rows after the state changes, so the new name has to be waited
    // for.
    ASSERT_TRUE(waitFor([&] { return a->find<theme::HoverText>("teamName") != nullptr; }));
    EXPECT_EQ(a->find<theme::HoverText>("teamName")->accessibleName(), u"<b>x</b>"_qs);
    a->ui.setTeamFlow(TeamFlow::invite(t.id));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "invite"; }));
    EXPECT_EQ(a->inCard<LineText>("made")->text(), u"<b>x</b> 팀을 만들었어요"_qs);

    // Built alone, outside the app, with every text another user controls carrying a tag. The
    // names have to come out letter by letter. The last value of the set says whether a join is
    // running.
    JoinConfirmSheet confirm({"<i>me</i>@example.com", "<b>민</b>", "<b>x</b>", "<u>d</u>", "<s>e</s>", false}, {},
                             varno::kit::ItemAct(QString(), {}));
    // As plain text the name ends in ">", so it takes 가, though 민 alone would take 이.
    EXPECT_EQ(confirm.findChild<LineText *>("inviter")->text(), u"<b>민</b>가 초대했습니다"_qs);
    EXPECT_EQ(confirm.findChild<LineText *>("teamName")->text(), u"<b>x</b>"_qs);
    confirm.set({"a@example.com", std::nullopt, "둘째\n줄", QString(), std::nullopt, false});
    EXPECT_EQ(confirm.findChild<LineText *>("teamName")->text(), u"둘째 줄"_qs); // one line
    // No label anywhere may read markup.
    for (QWidget *root : {static_cast<QWidget *>(a->window.get()), static_cast<QWidget *>(&confirm)})
        for (QLabel *l : root->findChildren<QLabel *>())
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
}

TEST_F(Flows, EscapeClosesOnlyFromTheHostingWindow)
{
    auto a = app("하나", "ann@example.com", true);
    a->ui.setTeamFlow(TeamFlow::of(Kind::joinCode));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "card"; }));
    // A second top-level window, like another screen of the same program. The overlay must not
    // take its keys just because both live in one process.
    QWidget other;
    auto *field = new QLineEdit(&other);
    other.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&other));
    field->setText("keep");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Escape);
    // The text is selected, so typing x replaces "keep". This shows that the key got through and
    // that the Escape before it did not disturb the field.
    QTest::keyClick(field, Qt::Key_X);
    // Gives a queued close its turn before the flow is checked; without it a wrong close could
    // still be pending and go unseen.
    ASSERT_TRUE(testwait::pastTimers(0));
    EXPECT_TRUE(a->ui.teamFlow().has_value());
    EXPECT_EQ(field->text(), u"x"_qs); // its keys reached it

    // A layer raised above the overlay in the same window keeps its own Escape.
    auto *above = new QLineEdit(a->window.get());
    above->setGeometry(10, 10, 200, 30);
    above->show();
    above->raise();
    QTest::keyClick(above, Qt::Key_Escape);
    ASSERT_TRUE(testwait::pastTimers(0));
    EXPECT_TRUE(a->ui.teamFlow().has_value());
    delete above;

    // Return goes to the focused field; Escape anywhere in the window closes.
    auto *code = a->inCard<text::RuledField>("code");
    QTest::keyClicks(code, "ab");
    EXPECT_EQ(code->text(), u"ab"_qs);
    QTest::keyClick(code, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !a->ui.teamFlow(); }));
}

TEST_F(Flows, LeavingATeamAsksFirst)
{
    // The team exists only in this store and nobody is signed in, so leaving it takes no answer
    // from a server.
    auto a = app("하나", "ann@example.com", false);
    Team t = Team::create("혼자 팀");
    AppState s = a->store().s();
    s.teams.append(t);
    a->store().setS(s);
    ASSERT_TRUE(waitFor([&] { return a->find("leaveTeam") != nullptr; }));
    click(a->find("leaveTeam"));
    // The first press only swaps the button for the question, and the team is still there. Each
    // widget is looked up again after a press instead of being kept, as the row may have been
    // rebuilt.
    ASSERT_TRUE(waitFor([&] { return a->find("confirmLeave") != nullptr; }));
    EXPECT_TRUE(a->store().team(t.id).has_value());
    click(a->find("keepTeam"));
    ASSERT_TRUE(waitFor([&] { return a->find("leaveTeam") != nullptr; }));
    EXPECT_TRUE(a->store().team(t.id).has_value());
    click(a->find("leaveTeam"));
    ASSERT_TRUE(waitFor([&] { return a->find("confirmLeave") != nullptr; }));
    click(a->find("confirmLeave"));
    EXPECT_TRUE(waitFor([&] { return !a->store().team(t.id).has_value(); }));
}

TEST_F(Flows, PaneSettingsAndNames)
{
    auto a = app("하나", "ann@example.com", false);
    auto *name = a->find<text::RuledField>("name");
    name->setFocus();
    // Selecting everything and pressing Backspace empties the field as a person would, passing
    // through the same edits as typing does.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(a->store().s().userName, u"하나"_qs); // a blank name is never stored
    // Leaving the emptied field shows the stored name again.
    name->clearFocus();
    EXPECT_TRUE(waitFor([&] { return name->text() == u"하나"_qs; })) << name->text().toStdString();
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, "  B");
    EXPECT_EQ(a->store().s().userName, u"B"_qs) << "kept without the spaces before it, as titles are";
    // Names are cut where the team server cuts them (40 user-perceived characters); the field
    // keeps them as typed, the store composed.
    const QString accent = u"e\u0301"_qs;
    for (const auto &[typed, kept] : {std::pair{QString(50, u'x'), QString(40, u'x')},
                                      std::pair{accent.repeated(45), accent.repeated(40)}}) {
        name->setText(typed);
        EXPECT_EQ(a->store().s().userName, kept.normalized(QString::NormalizationForm_C));
        EXPECT_EQ(name->text(), kept);
    }

    AppState s = a->store().s();
    // With no minutes stored the pill for 60 shows as chosen. The accent is given in capitals and
    // still has to find the swatch, whose name is in small letters.
    s.remindAfterMinutes.reset();
    s.watcherEnabled = true;
    s.accent = "#A2581F";
    a->store().setS(s);
    EXPECT_TRUE(waitFor([&] {
        auto *pill = a->find<MinutesPill>("minutes60");
        return pill && pill->selected();
    }));
    EXPECT_TRUE(waitFor([&] {
        auto *swatch = a->find<Swatch>("accenta2581f");
        return swatch && swatch->selected();
    }));
    click(a->find("minutes30"));
    EXPECT_EQ(a->store().s().remindAfterMinutes, 30);
    // A new accent repaints the selected pill at once (it paints in the accent), not only when
    // the pane is entered again.
    struct Paints : QObject {
        int n = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            // Only counts: returning false lets each event go on to the pill, which is painted as
            // usual.
            n += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    QWidget *chosen = a->find("minutes60");
    ASSERT_TRUE(chosen->isVisible());
    // Lets repaints still due from the earlier click finish first, so that what is counted
    // afterwards comes from the new accent.
    QApplication::processEvents();
    chosen->installEventFilter(&paints);
    click(a->find("accent3f7d5e"));
    EXPECT_EQ(a->store().s().accent, u"#3f7d5e"_qs);
    EXPECT_TRUE(waitFor([&] { return paints.n > 0; })) << "the selected pill kept the old accent";
    chosen->removeEventFilter(&paints);
    // Turning the reminder off also hides the choice of minutes, which would have nothing to act
    // on.
    click(a->find("reminder"));
    EXPECT_FALSE(a->store().s().watcherEnabled);
    EXPECT_TRUE(waitFor([&] { return !a->find("minutes30")->isVisible(); }));

    // Without an updater the pane reads as never checked.
    EXPECT_EQ(a->find<Para>("updateLine")->text(), u"아직 확인한 적 없습니다"_qs);
}

TEST_F(Flows, CropSheetKeysWheelAndSave)
{
    auto a = app("하나", "ann@example.com", false);
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::red);
    a->pane->showCrop(img);
    PhotoCropSheet *sheet = a->pane->cropSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); }));

    // The wheel over the box zooms; over the dim it does nothing.
    auto *box = sheet->findChild<QWidget *>("cropBox");
    // An angle of 120 is one notch of a common wheel, and one notch brings the zoom to 1.04. The
    // event is sent to the box directly, with no need for the pointer to be there.
    QWheelEvent over(QPointF(130, 130), box->mapToGlobal(QPointF(130, 130)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &over);
    EXPECT_NEAR(sheet->crop().zoom, 1.04, 1e-9);
    QWidget *dim = a->find("cropDim");
    QWheelEvent beside(QPointF(5, 5), dim->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dim, &beside);
    // Unchanged from the notch before: a second one taken into account would have moved it past
    // 1.04.
    EXPECT_NEAR(sheet->crop().zoom, 1.04, 1e-9);

    // Escape from another window leaves the crop alone; Escape here cancels.
    QWidget other;
    auto *field = new QLineEdit(&other);
    other.show();
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(testwait::pastTimers(0));
    EXPECT_NE(a->pane->cropSheet(), nullptr);
    // The key goes to the name field in the pane, not to the sheet: while a crop is open, Escape
    // and Return count from the rest of its window too.
    QTest::keyClick(a->find("name"), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return a->pane->cropSheet() == nullptr; }));
    EXPECT_TRUE(a->store().myPhoto().isNull());

    // Return saves.
    a->pane->showCrop(img);
    // The sheet from before was cancelled, so the new one is asked for through cropSheet() and the
    // old pointer is not used again.
    ASSERT_TRUE(waitFor([&] { return a->pane->cropSheet() && a->pane->cropSheet()->isVisible(); }));
    QTest::keyClick(a->find("name"), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return a->pane->cropSheet() == nullptr; }));
    // A picture of 400 x 200 is saved as a square of 256 x 256: the crop decides the part, the
    // store always shows the same size here.
    EXPECT_EQ(a->store().myPhoto().size(), QSize(256, 256));
}

TEST_F(Flows, ExportFromThePane)
{
    auto a = app("하나", "ann@example.com", false);
    QTemporaryDir out;
    const QString dest = out.path() + "/copy.json";
    // The hook stands in for the dialog. The click runs the export to its end before it returns,
    // so the hook can be cleared and the toast read right away.
    ExportDialog::nextPath() = [&](const QString &) { return dest; };
    click(a->find("export"));
    ExportDialog::nextPath() = {};
    EXPECT_EQ(a->store().toast(), u"내보냈습니다."_qs);
    EXPECT_TRUE(QFileInfo::exists(dest));
}

TEST(CropSheet, DrawsAStripFromItsPixels)
{
    // Drawn into its target straight from the image: a 2048 x 1 strip is never scaled up first.
    QImage strip(2048, 1, QImage::Format_RGB32);
    strip.fill(Qt::red);
    strip.setPixel(1024, 0, qRgb(0, 0, 255));
    // Needs no app around it: the two callbacks, for cancelling and for saving, do nothing here as
    // neither is pressed.
    PhotoCropSheet sheet(strip, [] {}, [](QRectF) {});
    sheet.resize(sheet.sizeHint());
    auto *box = sheet.findChild<QWidget *>("cropBox");
    const QImage shot = box->grab().toImage();
    // Pixel 1024 spans 220 pt from the centre rightwards; its neighbours stay red.
    const QColor right(shot.pixel(shot.width() / 2 + 60, shot.height() / 2));
    const QColor left(shot.pixel(shot.width() / 2 - 60, shot.height() / 2));
    EXPECT_GT(right.blue(), 150);
    EXPECT_LT(right.red(), 80);
    EXPECT_GT(left.red(), 150);
    EXPECT_LT(left.blue(), 80);
}

TEST_F(Flows, CropLivesInTheWindowsOverlayLayer)
{
    auto a = app("하나", "ann@example.com", false);
    // Has to be in the window before the crop opens, since the crop takes its place in the layer
    // it finds there.
    auto *layer = new kit::OverlayLayer(a->window.get());
    layer->show();
    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(Qt::blue);
    a->pane->showCrop(img);
    PhotoCropSheet *sheet = a->pane->cropSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(layer->isAncestorOf(sheet));
    QWidget *dim = sheet->parentWidget();
    // The dim covers the pane and no more. The pane's corner is mapped to the window first,
    // because the layer's children are placed in those coordinates.
    ASSERT_TRUE(waitFor([&] { return dim->isVisible() && dim->geometry() == QRect(a->pane->mapTo(a->window.get(), QPoint()), a->pane->size()); }));
    EXPECT_TRUE(dim->rect().contains(sheet->geometry()));
    // The capture overlay opened on top keeps its Escape: the crop stays open under it.
    auto *capture = new QWidget;
    auto *field = new QLineEdit(capture);
    kit::OverlayLayer::Options o;
    o.z = kit::OverlayLayer::ZInWindowCapture;
    layer->add(capture, o);
    layer->placeIn(capture, a->pane);
    capture->show();
    // The stack runs from bottom to top, so the last entry is the one that Escape belongs to.
    EXPECT_EQ(layer->stack().constLast(), capture);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_NE(a->pane->cropSheet(), nullptr) << "Escape in the capture overlay cancelled the crop under it";
    // Hidden and deleted before the click below, so that nothing lies over the dim any longer.
    capture->hide();
    delete capture;
    // A click on the dim beside the sheet cancels.
    QTest::mouseClick(dim, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(waitFor([&] { return a->pane->cropSheet() == nullptr; }));
    EXPECT_TRUE(a->store().myPhoto().isNull());
}

TEST_F(Flows, ResendWaitsForTheCountdownAndForARunningCheck)
{
    // The clock stands still until the test moves it, so the countdown gives exact numbers however
    // slow the run is. It is installed before the app is built, and the app, declared later, is
    // gone before it.
    FakeClock clock(QDateTime::currentDateTimeUtc());
    ScopedClock scoped(clock);
    auto a = app("하나", "ann@example.com", false);
    a->ui.setTeamFlow(TeamFlow::of(Kind::email));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "emailCode"; }));
    auto *sheet = qobject_cast<EmailCodeSheet *>(a->overlay->card());
    auto *address = a->inCard<text::RuledField>("address");
    address->setText("ann@example.com");
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return a->sync().linkSentTo().has_value(); }));
    auto *resend = a->inCard<QAbstractButton>("resend");
    // The label is worked out from the clock when the sheet ticks; calling tick() here spares the
    // test a wait for the real timer.
    sheet->tick();
    EXPECT_EQ(resend->text(), u"다시 보내기 60초"_qs); // the auth server's own interval
    const int sends = server.count("otp");
    click(resend);
    EXPECT_EQ(server.count("otp"), sends); // the countdown runs

    // A verification in flight: the countdown is over, yet no second code goes out meanwhile.
    server.held = true;
    // The sixth digit starts a check whose answer the server holds back, so sync stays busy
    // through the next steps.
    QTest::keyClicks(a->inCard("codeField"), "111111");
    ASSERT_TRUE(a->sync().busy());
    // 59 of the 60 seconds are gone and one is left; two more pass the end, and the label loses
    // its number.
    clock.advanceSecs(59);
    sheet->tick();
    EXPECT_EQ(resend->text(), u"다시 보내기 1초"_qs);
    clock.advanceSecs(2);
    sheet->tick();
    EXPECT_EQ(resend->text(), u"다시 보내기"_qs);
    click(resend);
    // The label is ready again, yet the press is ignored while the check runs. Once the held
    // answer has arrived, the same press sends one more code.
    EXPECT_EQ(server.count("otp"), sends);
    server.held = false;
    server.release();
    ASSERT_TRUE(waitFor([&] { return !a->sync().busy(); }));
    click(resend);
    EXPECT_TRUE(waitFor([&] { return server.count("otp") == sends + 1; }));
}

TEST_F(Flows, ConfirmAndShareCardsAndTheOutsideClickRule)
{
    auto a = app("하나", "ann@example.com", true);
    Team t = Team::create("동네 팀");
    t.folders = {TeamFolder{"기본", {}}};
    TeamCard done;
    done.id = QUuid::createUuid();
    done.text = "끝난 카드";
    done.doneAt = QDateTime::currentDateTimeUtc();
    t.folders[0].cards.append(done);
    // The team is handed over as pending and put neither in the store nor on the server, so this
    // confirmation is the local one, with "yes" in place of the "join" of the server's card.
    a->ui.setPendingJoinTeam(t);
    a->ui.setTeamFlow(TeamFlow::of(Kind::joinConfirm));
    ASSERT_TRUE(waitFor([&] { return a->inCard<LineText>("inviter") != nullptr; }));
    EXPECT_EQ(a->inCard<LineText>("inviter")->text(), u"초대받은 팀"_qs); // no members
    EXPECT_EQ(a->inCard<LineText>("memberCount")->text(), u"1명이 쓰는 중"_qs);
    click(a->inCard("yes"));
    ASSERT_TRUE(waitFor([&] { return a->ui.teamFlow()->kind == Kind::joinShare && a->overlay->card(); }));

    // Outside the share card a click does nothing.
    a->overlay->dimClicked();
    QTest::mouseClick(a->overlay, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(a->ui.teamFlow()->kind, Kind::joinShare);
    click(a->inCard("yes"));
    // The flow and the pending team go together; a pending team left behind could turn up in a
    // later confirmation.
    EXPECT_TRUE(waitFor([&] { return !a->ui.teamFlow() && !a->ui.pendingJoinTeam(); }));
    EXPECT_EQ(a->ui.pane(), Pane::teamhome);
    EXPECT_EQ(a->store().s().activeTeamID, t.id);

    // Elsewhere a click beside the card closes.
    a->ui.setTeamFlow(TeamFlow::of(Kind::create));
    ASSERT_TRUE(waitFor([&] { return a->overlay->card() != nullptr; }));
    QTest::mouseClick(a->overlay, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(waitFor([&] { return !a->ui.teamFlow(); }));

    // A team's name on the pane opens it.
    ASSERT_TRUE(waitFor([&] { return a->find<theme::HoverText>("teamName") != nullptr; }));
    // Moves away and clears the active team first, so that both checks after the click can only be
    // met by the click.
    a->ui.go(Pane::account);
    AppState s = a->store().s();
    s.activeTeamID.reset();
    a->store().setS(s);
    // The pane is rebuilt on the next turn; click the name it shows, not one being replaced.
    const auto shownName = [&]() -> theme::HoverText * {
        for (auto *name : a->window->findChildren<theme::HoverText *>(QStringLiteral("teamName")))
            if (name->isVisible())
                return name;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return shownName() != nullptr; }));
    click(shownName());
    EXPECT_EQ(a->store().s().activeTeamID, t.id);
    EXPECT_EQ(a->ui.pane(), Pane::team);
}

namespace {

// Stands in for the system's file dialog. The path starts out empty, which counts as a cancelled
// choice, and a test sets it to have a file chosen.
struct FixedPicker : PhotoPicker {
    QString path;
    QString chooseImageFile() override { return path; }
};

} // namespace

TEST_F(Flows, PhotoPickerMenuAndLegalLinks)
{
    auto a = app("하나", "ann@example.com", false);
    QTemporaryDir files;
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(Qt::green);
    const QString file = files.path() + "/p.png";
    ASSERT_TRUE(img.save(file));
    FixedPicker picker;
    // The store keeps a bare pointer to this local, which goes away before the app does, so it is
    // set back to null further down.
    a->store().photoPicker = &picker;

    // Cancelled: no crop.
    click(a->find("photo"));
    EXPECT_EQ(a->pane->cropSheet(), nullptr);
    picker.path = file;
    click(a->find("photo"));
    // The picker answers at once, so the crop is already there when the click returns; closing it
    // after the save takes a turn of the loop.
    ASSERT_NE(a->pane->cropSheet(), nullptr);
    click(a->pane->cropSheet()->findChild<QWidget *>("save"));
    ASSERT_TRUE(waitFor([&] { return !a->store().myPhoto().isNull() && !a->pane->cropSheet(); }));

    // The menu offers removal only while a photo exists.
    auto menuItems = [&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), a->find("photo")->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(a->find("photo"), &e);
        QStringList out;
        if (auto *menu = a->window->findChild<QWidget *>("photoMenu"))
            for (auto *b : menu->findChildren<QAbstractButton *>())
                out << b->text();
        return out;
    };
    EXPECT_EQ(menuItems(), (QStringList{"사진 바꾸기…", "사진 지우기"}));
    for (auto *b : a->window->findChild<QWidget *>("photoMenu")->findChildren<QAbstractButton *>())
        if (b->text() == u"사진 지우기"_qs) {
            b->click();
            // Stops at once, since the press may take the menu and its buttons away while the list
            // still points to them.
            break;
        }
    EXPECT_TRUE(a->store().myPhoto().isNull());
    // Asks again until the answer fits: each try opens the menu anew, and an old one may still be
    // found for a moment.
    EXPECT_TRUE(waitFor([&] { return menuItems() == QStringList{"사진 바꾸기…"}; })) << menuItems().join(u',').toStdString();
    a->store().photoPicker = nullptr;

    // The legal links open the site's pages and leave the sheet open.
    QList<QUrl> opened;
    // The hook is shared by the whole program and the new one writes to a local list, so the old
    // one is kept and put back before the test ends.
    auto saved = openUrlHook();
    openUrlHook() = [&](const QUrl &u) { opened << u; };
    a->ui.setTeamFlow(TeamFlow::of(Kind::login));
    ASSERT_TRUE(waitFor([&] { return a->flowCard() == "loginOptions"; }));
    for (auto *t : a->overlay->card()->findChildren<theme::HoverText *>())
        if (t->accessibleName() == u"개인정보처리방침"_qs || t->accessibleName() == u"이용약관"_qs)
            click(t);
    openUrlHook() = saved;
    // Both the addresses and their order are compared: the privacy page comes first because its
    // link is found first in the card.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://varno.app/privacy/"), QUrl("https://varno.app/terms/")}));
    EXPECT_EQ(a->flowCard(), u"loginOptions"_qs);
}

TEST(JoinConfirm, APressWhileAJoinRunsStartsNothing)
{
    int joins = 0;
    // The last value says that a join is already running, so the pill starts with the words for
    // joining and a press must not reach the action.
    JoinConfirmSheet sheet({"a@example.com", std::nullopt, "팀", QString(), std::nullopt, true}, {},
                           varno::kit::ItemAct(QStringLiteral("CODE"), [&](const QString &) { ++joins; }));
    auto *pill = sheet.findChild<Pill *>("join");
    EXPECT_EQ(pill->text(), u"들어가는 중…"_qs);
    pill->click();
    EXPECT_EQ(joins, 0);
    // The same sheet with the flag off: its words change back, and the next press calls the action
    // once.
    sheet.set({"a@example.com", std::nullopt, "팀", QString(), std::nullopt, false});
    EXPECT_EQ(pill->text(), u"참여하기"_qs);
    pill->click();
    EXPECT_EQ(joins, 1);
}
