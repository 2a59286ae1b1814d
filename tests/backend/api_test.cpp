// The stand-in's HTTP services against the requests the app makes: sign-in with codes,
// token refresh and logout, the team procedures, table reads and writes, storage.
#include "DevBackend.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

using varno::testing::DevBackend;

namespace {

// Anything that is not an array goes through toObject(), so a scalar or null would be sent as {}.
// Tests that need such bodies write the bytes themselves.
QByteArray json(const QJsonValue& v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact) : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// The server writes ids in lower case. Sending them back in upper case checks that filters and
// writes match an id whatever its case.
QString upper(const QString& id) { return id.toUpper(); }

// The tests in this fixture share one running backend, so users, teams and rows stay behind from
// test to test. They keep apart by using different email addresses; a new test needs an address of
// its own, or it will meet another test's codes and teams.
class DevApi : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Tokens outlive the suite: a loaded machine must not see them expire mid-test.
        varno::testing::DevBackendOptions o;
        // The rotation test depends on this short reuse window. It has to be long enough for an
        // immediate retry to fall inside it, and short enough for the wait until it has passed to
        // fit in that test's polling.
        o.extraArgs = {QStringLiteral("--refresh-reuse"), QStringLiteral("2")};
        be = new DevBackend(o);
        ASSERT_TRUE(be->start()) << be->lastError().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The destructor stops the process first, and the temporary folder goes with the object
        // afterwards.
        delete be;
        be = nullptr;
    }

    // A signed-in user with a fresh team of their own.
    struct Owner {
        DevBackend::Session s;
        QJsonObject team;
    };
    // Signs in and then creates the team with that user's token, so the user becomes its owner.
    // The checks are EXPECT because ASSERT can only be used in functions returning void. After a
    // failure the helper therefore still returns, with an empty team. The Accept header asks for
    // one object instead of an array, which is what toObject() needs.
    static Owner ownerWithTeam(const QString& email, const QString& teamName = QStringLiteral("팀"))
    {
        Owner o;
        o.s = be->signIn(email);
        EXPECT_TRUE(o.s.ok) << o.s.error.toStdString();
        const auto r = be->request("POST", QStringLiteral("/rest/v1/rpc/create_team"),
                                   json(QJsonObject{{QStringLiteral("p_name"), teamName}, {QStringLiteral("p_display_name"), QStringLiteral("Owner")},
                                                    {QStringLiteral("p_description"), QString()}}),
                                   o.s.accessToken, {{"Accept", "application/vnd.pgrst.object+json"}});
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        o.team = r.json().toObject();
        return o;
    }

    // Static, because GoogleTest makes a new fixture object for each test while the backend has to
    // last for the whole suite.
    static DevBackend* be;
};

DevBackend* DevApi::be = nullptr;

// Follows a session from its code to its end with raw requests instead of signIn(), since the
// refusals on the way are the point. The order matters: the first refresh token is spent, then
// repeated at once, then repeated late, and the late use ends the session. The logout part needs a
// new sign-in for that reason.
TEST_F(DevApi, CodeSignInRefreshRotationAndLogout)
{
    // Mixed case on purpose. The mailbox is then asked with the lower-case form and the session's
    // user must carry it too, so the server has to treat both spellings as one address.
    const QString email = QStringLiteral("Rotate@Example.com");
    // A wrong code is refused in the hosted form; the right one gives a session.
    ASSERT_EQ(be->request("POST", QStringLiteral("/auth/v1/otp"), R"({"email":"Rotate@Example.com","create_user":true})").status, 200);
    const QString code = be->lastCode(QStringLiteral("rotate@example.com"));
    // ASSERT, because without a code the rest of the test has nothing to work with.
    ASSERT_EQ(code.size(), 6);
    // Picks a value that cannot be the real code. A code of 000000 gives 111111 as the wrong one,
    // and any other code gives 000000.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    auto bad = be->request("POST", QStringLiteral("/auth/v1/verify"), json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("token"), wrong}, {QStringLiteral("type"), QStringLiteral("email")}}));
    // A wrong code is answered with the error for an expired one, so a client cannot tell the two
    // apart. This single failure must not use up the code, as the next request still succeeds with
    // it.
    EXPECT_EQ(bad.status, 403);
    EXPECT_EQ(bad.json()[QStringLiteral("error_code")].toString(), QStringLiteral("otp_expired"));
    EXPECT_EQ(bad.json()[QStringLiteral("msg")].toString(), QStringLiteral("Token has expired or is invalid"));
    auto ok = be->request("POST", QStringLiteral("/auth/v1/verify"), json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), QStringLiteral("email")}}));
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    const QJsonObject session = ok.json().toObject();
    EXPECT_EQ(session[QStringLiteral("token_type")].toString(), QStringLiteral("bearer"));
    EXPECT_EQ(session[QStringLiteral("user")][QStringLiteral("email")].toString(), QStringLiteral("rotate@example.com"));
    // A code works once.
    auto again = be->request("POST", QStringLiteral("/auth/v1/verify"), json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), QStringLiteral("email")}}));
    // The session from the first use is not touched by this refusal: its access token is accepted
    // just below.
    EXPECT_EQ(again.status, 403);

    const QString access = session[QStringLiteral("access_token")].toString();
    const QString refresh = session[QStringLiteral("refresh_token")].toString();
    EXPECT_EQ(be->request("GET", QStringLiteral("/auth/v1/user"), {}, access).status, 200);

    // Refresh rotates.
    auto r1 = be->request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), json(QJsonObject{{QStringLiteral("refresh_token"), refresh}}));
    ASSERT_EQ(r1.status, 200) << r1.body.toStdString();
    const QString refresh2 = r1.json()[QStringLiteral("refresh_token")].toString();
    // The new token must differ here, or the later comparisons with refresh2 would prove nothing.
    EXPECT_NE(refresh2, refresh);
    // Used again at once, as by a client that quit before storing the answer: the live token
    // from that answer comes back, and both go on working.
    auto retry = be->request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), json(QJsonObject{{QStringLiteral("refresh_token"), refresh}}));
    ASSERT_EQ(retry.status, 200) << retry.body.toStdString();
    EXPECT_EQ(retry.json()[QStringLiteral("refresh_token")].toString(), refresh2);
    EXPECT_EQ(be->request("GET", QStringLiteral("/auth/v1/user"), {}, retry.json()[QStringLiteral("access_token")].toString()).status, 200);
    // Past the grace period (2 s here) a used token is refused and ends the session. Until then a
    // reuse keeps answering as above.
    DevBackend::Reply reuse;
    // The condition also ends on a 200 that carries some token other than refresh2. Such an answer
    // would be wrong, and ending there lets the status check below report it instead of polling
    // past it.
    ASSERT_TRUE(testwait::poll([&] {
        reuse = be->request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), json(QJsonObject{{QStringLiteral("refresh_token"), refresh}}));
        return reuse.status != 200 || reuse.json()[QStringLiteral("refresh_token")].toString() != refresh2;
    }, 30000, 100));
    EXPECT_EQ(reuse.status, 400);
    EXPECT_EQ(reuse.json()[QStringLiteral("error_code")].toString(), QStringLiteral("refresh_token_already_used"));
    // refresh2 itself was never spent. Its refusal therefore shows that the late reuse of the
    // first token ended the whole session and not just that token.
    auto afterReuse = be->request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), json(QJsonObject{{QStringLiteral("refresh_token"), refresh2}}));
    EXPECT_EQ(afterReuse.status, 400) << "a replayed token ends its session";

    // Logout (global) ends every session of the user.
    auto s = be->signIn(email);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(be->request("POST", QStringLiteral("/auth/v1/logout?scope=global"), {}, s.accessToken).status, 204);
    auto gone = be->request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), json(QJsonObject{{QStringLiteral("refresh_token"), s.refreshToken}}));
    EXPECT_EQ(gone.status, 400);
    EXPECT_EQ(gone.json()[QStringLiteral("error_code")].toString(), QStringLiteral("refresh_token_not_found"));
    // The access token is far from its one-hour expiry, yet it is refused. So this endpoint looks
    // at the session behind the token as well as at the token itself.
    EXPECT_EQ(be->request("GET", QStringLiteral("/auth/v1/user"), {}, s.accessToken).status, 403);
}

// Uses a backend of its own, because the shared one keeps the default lifetime of 3600 seconds and
// no test could wait for that.
TEST_F(DevApi, ShortLivedAccessTokensExpireAndRefreshGivesAWorkingOne)
{
    varno::testing::DevBackendOptions o;
    o.jwtExpSecs = 3;
    DevBackend shortLived(o);
    ASSERT_TRUE(shortLived.start()) << shortLived.lastError().toStdString();
    auto s = shortLived.signIn(QStringLiteral("expiry@example.com"));
    ASSERT_TRUE(s.ok);
    // Shows that the token works while it is young. Without this the later 401 could come from a
    // token that was never accepted.
    EXPECT_EQ(shortLived.request("GET", QStringLiteral("/rest/v1/teams?select=id"), {}, s.accessToken).status, 200);
    DevBackend::Reply expired;
    // Polls for the first refusal instead of sleeping for three seconds, so the test does not
    // depend on the exact moment at which the server starts to refuse.
    ASSERT_TRUE(testwait::poll([&] {
        expired = shortLived.request("GET", QStringLiteral("/rest/v1/teams?select=id"), {}, s.accessToken);
        return expired.status != 200;
    }, 30000, 100));
    // The status alone would not do, since a wrong API key is answered with 401 as well. The code
    // and the message are what tell a client that a refresh will help.
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()[QStringLiteral("code")].toString(), QStringLiteral("PGRST303"));
    EXPECT_EQ(expired.json()[QStringLiteral("message")].toString(), QStringLiteral("JWT expired"));
    // Sent without a bearer token. The refresh token has to be enough by itself, because the
    // access token has expired by now.
    auto r = shortLived.request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), json(QJsonObject{{QStringLiteral("refresh_token"), s.refreshToken}}));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(shortLived.request("GET", QStringLiteral("/rest/v1/teams?select=id"), {}, r.json()[QStringLiteral("access_token")].toString()).status, 200);
}

TEST_F(DevApi, OtpInputErrorsAndResendLimitUseTheHostedForms)
{
    // The shared backend can be used for these three requests because it has no wait between
    // codes. The address is rejected for its form, before anything about an account matters.
    auto r = be->request("POST", QStringLiteral("/auth/v1/otp"), R"({"email":"not-an-address"})");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json()[QStringLiteral("error_code")].toString(), QStringLiteral("validation_failed"));
    r = be->request("POST", QStringLiteral("/auth/v1/otp"), "{broken");
    EXPECT_EQ(r.status, 400);
    // With create_user false an unknown address is refused instead of getting an account. The test
    // holds only as long as no other test in the suite signs this address up.
    r = be->request("POST", QStringLiteral("/auth/v1/otp"), R"({"email":"new@example.com","create_user":false})");
    EXPECT_EQ(r.status, 422);

    // A stand-in with the hosted resend interval answers a second code with the rate-limit form.
    varno::testing::DevBackendOptions o;
    // Needs a separate backend, as the shared one runs with an interval of 0 and would send the
    // second code straight away.
    o.otpIntervalSecs = 60;
    DevBackend limited(o);
    ASSERT_TRUE(limited.start()) << limited.lastError().toStdString();
    EXPECT_EQ(limited.request("POST", QStringLiteral("/auth/v1/otp"), R"({"email":"rl@example.com"})").status, 200);
    auto second = limited.request("POST", QStringLiteral("/auth/v1/otp"), R"({"email":"rl@example.com"})");
    EXPECT_EQ(second.status, 429);
    EXPECT_EQ(second.json()[QStringLiteral("error_code")].toString(), QStringLiteral("over_email_send_rate_limit"));
    const QString msg = second.json()[QStringLiteral("msg")].toString();
    // Only the words around the number are checked. The remaining wait depends on how quickly the
    // second request followed the first.
    EXPECT_TRUE(msg.contains(QLatin1String("after")) && msg.contains(QLatin1String("seconds"))) << msg.toStdString();
    // Another address still gets its code during the wait, so the limit counts per address and not
    // for the whole server.
    EXPECT_EQ(limited.request("POST", QStringLiteral("/auth/v1/otp"), R"({"email":"other@example.com"})").status, 200);
}

// Sends exactly five wrong guesses and then the right code. The right one must fail too, which is
// the only way to see from outside that the code has become void.
TEST_F(DevApi, ACodeIsVoidAfterFiveWrongGuessesUntilANewOneIsSent)
{
    const QString email = QStringLiteral("guess@example.com");
    auto verify = [&](const QString& code) {
        return be->request("POST", QStringLiteral("/auth/v1/verify"),
                           json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), QStringLiteral("email")}}));
    };
    // Leaves create_user out. The address is new, so this also shows that an account is created
    // unless the request says otherwise.
    ASSERT_EQ(be->request("POST", QStringLiteral("/auth/v1/otp"), json(QJsonObject{{QStringLiteral("email"), email}})).status, 200);
    const QString code = be->lastCode(email);
    // Keeps the guess different from the real code: 123456 is tried unless that is the code
    // itself, and then 654321 is.
    const QString wrong = code == QLatin1String("123456") ? QStringLiteral("654321") : QStringLiteral("123456");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(verify(wrong).status, 403) << i;
    auto right = verify(code);
    EXPECT_EQ(right.status, 403);
    // The void code gives the same error as a wrong one, so the answer does not reveal that the
    // guess was right.
    EXPECT_EQ(right.json()[QStringLiteral("error_code")].toString(), QStringLiteral("otp_expired"));
    ASSERT_EQ(be->request("POST", QStringLiteral("/auth/v1/otp"), json(QJsonObject{{QStringLiteral("email"), email}})).status, 200);
    const QString fresh = be->lastCode(email);
    // Finds a value that is wrong for the new code as well. If the old code was 555555 and the new
    // one happens to be 123456, the usual guess would be right, so the old code is sent instead;
    // it differs from the new one because the first guess was chosen to differ from it.
    EXPECT_EQ(verify(fresh == wrong ? code : wrong).status, 403);
    // Comes after one more wrong guess. Had the count of five carried over to the new code, this
    // would be refused, so a new code starts with a new count.
    EXPECT_EQ(verify(fresh).status, 200);
}

// One user owns the team and another one looks at it, joins, reads and leaves. The steps build on
// each other: the preview expects a single member and so must come before the join, and the reads
// after it expect two.
TEST_F(DevApi, TeamProceduresReturnTheShapesTheAppReads)
{
    Owner a = ownerWithTeam(QStringLiteral("proc-owner@example.com"), QStringLiteral("디자인팀"));
    // Checks that each field is present before any value is read, because a missing key would
    // otherwise turn up only as an empty string.
    for (const char* key : {"id", "name", "description", "invite_code"})
        EXPECT_TRUE(a.team.contains(QLatin1String(key))) << key;
    EXPECT_EQ(a.team[QStringLiteral("name")].toString(), QStringLiteral("디자인팀"));
    const QString code = a.team[QStringLiteral("invite_code")].toString();
    ASSERT_FALSE(code.isEmpty());

    auto b = be->signIn(QStringLiteral("proc-joiner@example.com"));
    ASSERT_TRUE(b.ok);
    // Preview: name, description, count, members with name/role/now.
    auto p = be->request("POST", QStringLiteral("/rest/v1/rpc/invite_preview"), json(QJsonObject{{QStringLiteral("p_code"), code}}), b.accessToken);
    // The caller is not a member at this point. Knowing the code has to be enough to see the
    // preview.
    ASSERT_EQ(p.status, 200) << p.body.toStdString();
    QJsonObject preview = p.json().toObject();
    EXPECT_EQ(preview[QStringLiteral("name")].toString(), QStringLiteral("디자인팀"));
    EXPECT_EQ(preview[QStringLiteral("description")].toString(), QString());
    EXPECT_EQ(preview[QStringLiteral("count")].toInt(), 1);
    ASSERT_EQ(preview[QStringLiteral("members")].toArray().size(), 1);
    EXPECT_EQ(preview[QStringLiteral("members")][0][QStringLiteral("name")].toString(), QStringLiteral("Owner"));
    EXPECT_EQ(preview[QStringLiteral("members")][0][QStringLiteral("role")].toString(), QStringLiteral("owner"));
    // QJsonObject returns its keys sorted, so they can be compared with a fixed list. The
    // comparison is exact: an extra field, such as the team's id, would fail the test.
    EXPECT_EQ(preview.keys(), (QStringList{QStringLiteral("count"), QStringLiteral("description"), QStringLiteral("members"), QStringLiteral("name")}));

    // Unknown codes: an error whose text says "invite not found", for preview and join alike.
    for (const QString& fn : {QStringLiteral("invite_preview"), QStringLiteral("join_team")}) {
        QJsonObject args{{QStringLiteral("p_code"), QStringLiteral("NOPE")}};
        // Without this argument the call would match no function and be answered with 404 and
        // PGRST202, as in the missing-argument case further down, and the invite check would never
        // be reached.
        if (fn == QLatin1String("join_team"))
            args.insert(QStringLiteral("p_display_name"), QStringLiteral("B"));
        auto nf = be->request("POST", QStringLiteral("/rest/v1/rpc/") + fn, json(args), b.accessToken);
        EXPECT_EQ(nf.status, 400) << fn.toStdString();
        EXPECT_TRUE(nf.json()[QStringLiteral("message")].toString().contains(QLatin1String("invite not found"))) << nf.body.toStdString();
    }

    // Join with the code as a whole invite link; the reply is the team row.
    const QString link = QStringLiteral("https://example.com/j/%1/?t=x&by=y").arg(code);
    // The code sits in the middle of the link, with a slash and a query behind it. For a code K7
    // the end reads /j/K7/?t=x&by=y, so the procedure must cut on both sides. The display name is
    // padded with spaces on purpose.
    auto j = be->request("POST", QStringLiteral("/rest/v1/rpc/join_team"),
                         json(QJsonObject{{QStringLiteral("p_code"), link}, {QStringLiteral("p_display_name"), QStringLiteral("  비  ")}}), b.accessToken,
                         {{"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(j.status, 200) << j.body.toStdString();
    // The id must be that of the owner's team, which shows that the right code was taken out of
    // the link.
    EXPECT_EQ(j.json()[QStringLiteral("id")].toString(), a.team[QStringLiteral("id")].toString());
    // Joining twice keeps one membership.
    EXPECT_EQ(be->request("POST", QStringLiteral("/rest/v1/rpc/join_team"), json(QJsonObject{{QStringLiteral("p_code"), code}, {QStringLiteral("p_display_name"), QStringLiteral("비")}}), b.accessToken).status, 200);

    const QString teamId = upper(a.team[QStringLiteral("id")].toString());
    // Sorted by the time of joining, so the owner is at index 0 and the joiner at index 1. The
    // checks below rely on that order.
    auto m = be->request("GET", QStringLiteral("/rest/v1/members?select=user_id,display_name,role,photo_at&team_id=eq.%1&order=joined_at.asc.nullslast").arg(teamId), {}, b.accessToken);
    ASSERT_EQ(m.status, 200) << m.body.toStdString();
    const QJsonArray members = m.json().toArray();
    // Two joins were made, one with the link and one with the bare code. A second membership for
    // the same user would make this 3.
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0][QStringLiteral("role")].toString(), QStringLiteral("owner"));
    EXPECT_EQ(members[1][QStringLiteral("display_name")].toString(), QStringLiteral("비"));
    // A missing key would be undefined and not null in Qt, so this also shows that the column is
    // part of the row.
    EXPECT_TRUE(members[1][QStringLiteral("photo_at")].isNull());

    // The restore read: members of mine with the team embedded.
    auto restore = be->request("GET", QStringLiteral("/rest/v1/members?select=team_id,teams(id,name,description,invite_code)&user_id=eq.%1").arg(upper(b.userId)), {}, b.accessToken);
    ASSERT_EQ(restore.status, 200);
    ASSERT_EQ(restore.json().toArray().size(), 1);
    // The embedded team is a plain object and not an array, because a membership belongs to one
    // team.
    EXPECT_EQ(restore.json()[0][QStringLiteral("teams")][QStringLiteral("invite_code")].toString(), code);

    // Leave: delete my own membership row.
    EXPECT_EQ(be->request("DELETE", QStringLiteral("/rest/v1/members?team_id=eq.%1&user_id=eq.%2").arg(teamId, upper(b.userId)), {}, b.accessToken).status, 204);
    // Reads the rows back, because PostgREST answers a DELETE with 204 even when the filter
    // matched nothing.
    EXPECT_EQ(be->request("GET", QStringLiteral("/rest/v1/members?select=team_id&user_id=eq.%1").arg(b.userId), {}, b.accessToken).json().toArray().size(), 0);
}

// Writes, edits, removes and restores rows in one team of its own, in the order shown. The final
// reads depend on the state left by the writes before them, so a step added in between may have to
// restore the card's name, text or position.
TEST_F(DevApi, CardAndFolderRowsRoundTripThroughUpsertsAndSoftDeletes)
{
    Owner a = ownerWithTeam(QStringLiteral("cards@example.com"));
    const QString teamId = upper(a.team[QStringLiteral("id")].toString());
    // The client makes up the ids, which is what allows the same row to be sent again later as an
    // update.
    const QString card1 = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString card2 = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // on_conflict names the columns that identify a row, and the Prefer header turns a clash on
    // them into an update. Together they make the POST an upsert. No representation is asked for,
    // so only the status is checked.
    auto folders = be->request("POST", QStringLiteral("/rest/v1/team_folders?on_conflict=team_id,name"),
                               json(QJsonArray{QJsonObject{{QStringLiteral("team_id"), teamId}, {QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("position"), 0}, {QStringLiteral("deleted_at"), QJsonValue()}},
                                               QJsonObject{{QStringLiteral("team_id"), teamId}, {QStringLiteral("name"), QStringLiteral("B")}, {QStringLiteral("position"), 2}, {QStringLiteral("deleted_at"), QJsonValue()}}}),
                               a.s.accessToken, {{"Prefer", "resolution=merge-duplicates"}});
    ASSERT_EQ(folders.status, 201) << folders.body.toStdString();
    // Builds a row with the optional columns written out as null. In an upsert a column that is
    // sent as null is cleared, while one that is left out keeps its value, so the difference
    // matters for the edits below.
    auto cardRow = [&](const QString& id, const QString& folder, int pos, const QString& text) {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("team_id"), teamId}, {QStringLiteral("folder"), folder},
                           {QStringLiteral("position"), pos}, {QStringLiteral("text"), text}, {QStringLiteral("note"), QString()},
                           {QStringLiteral("created_at"), QStringLiteral("2025-03-14T09:26:53.589")}, {QStringLiteral("assignee"), QJsonValue()},
                           {QStringLiteral("ask_from"), QJsonValue()}, {QStringLiteral("ask_to"), QJsonValue()}, {QStringLiteral("done_by"), QJsonValue()},
                           {QStringLiteral("done_at"), QJsonValue()}, {QStringLiteral("deleted_at"), QJsonValue()}};
    };
    // Unlike the folder request this one asks for the stored rows, so that the server's form of
    // the dates can be checked directly.
    auto up = be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"),
                          json(QJsonArray{cardRow(card1, QStringLiteral("A"), 0, QStringLiteral("첫 카드")), cardRow(card2, QStringLiteral("B"), 0, QStringLiteral("둘"))}),
                          a.s.accessToken, {{"Prefer", "resolution=merge-duplicates,return=representation"}});
    ASSERT_EQ(up.status, 201) << up.body.toStdString();
    ASSERT_EQ(up.json().toArray().size(), 2);
    // Dates are stored as UTC instants and come back with a zone.
    EXPECT_EQ(up.json()[0][QStringLiteral("created_at")].toString(), QStringLiteral("2025-03-14T09:26:53.589+00:00"));

    // Upserting the same id again changes the row rather than adding one.
    QJsonObject edited = cardRow(card1, QStringLiteral("A"), 1, QStringLiteral("고친 카드"));
    // Sets a name without an account. The key assignee_id is not in the row yet and is added in
    // the next step.
    edited[QStringLiteral("assignee")] = QStringLiteral("민지");
    ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"), json(QJsonArray{edited}), a.s.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);

    // A person's account rides with their name; a writer that changes the name alone (an older
    // app) leaves no stale account beside the new name.
    edited[QStringLiteral("assignee_id")] = a.s.userId;
    ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"), json(QJsonArray{edited}), a.s.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);
    // Reads the card from the table on each call, so the checks see what was stored and not what
    // an upsert echoed.
    auto person = [&] {
        return be->request("GET", QStringLiteral("/rest/v1/team_cards?select=assignee,assignee_id&id=eq.%1").arg(card1), {}, a.s.accessToken).json()[0].toObject();
    };
    EXPECT_EQ(person().value(QStringLiteral("assignee_id")).toString(), a.s.userId);
    QJsonObject older = edited;
    // Removes the key instead of sending null. The upsert itself leaves an absent column alone, so
    // the null found below has to come from the server, which clears the account when the name
    // changes without it.
    older.remove(QStringLiteral("assignee_id"));
    older[QStringLiteral("assignee")] = QStringLiteral("지훈");
    ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"), json(QJsonArray{older}), a.s.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);
    EXPECT_TRUE(person().value(QStringLiteral("assignee_id")).isNull());
    // A member who renames themselves is renamed on the cards that name them by account, and
    // the account stays; a rename back leaves the card as it was.
    ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"), json(QJsonArray{edited}), a.s.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);
    // Filters by user alone. That is enough here because the user belongs to one team, and for the
    // same reason index 0 is the right row in the read that follows.
    const QString renameMe = QStringLiteral("/rest/v1/members?user_id=eq.%1").arg(upper(a.s.userId));
    // Kept so that the member can be given the old name again; it is the display name that
    // ownerWithTeam() sent.
    const QString before = be->request("GET", renameMe + QStringLiteral("&select=display_name"), {}, a.s.accessToken).json()[0][QStringLiteral("display_name")].toString();
    EXPECT_EQ(be->request("PATCH", renameMe, R"({"display_name":"민지안"})", a.s.accessToken).status, 204);
    // Only the members row was patched. The new name on the card shows that the server carries the
    // change over to cards linked by account.
    EXPECT_EQ(person().value(QStringLiteral("assignee")).toString(), QStringLiteral("민지안"));
    EXPECT_EQ(person().value(QStringLiteral("assignee_id")).toString(), a.s.userId);
    EXPECT_EQ(be->request("PATCH", renameMe, json(QJsonObject{{QStringLiteral("display_name"), before}}), a.s.accessToken).status, 204);
    // The renames have touched the card's name, so it is set again to the one the final read
    // expects. The account key is still absent from this row.
    older[QStringLiteral("assignee")] = QStringLiteral("민지");
    ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"), json(QJsonArray{older}), a.s.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);

    // Soft delete card2 and folder B with a PATCH of deleted_at.
    const QByteArray gone = R"({"deleted_at":"2025-03-15T00:00:00.000"})";
    EXPECT_EQ(be->request("PATCH", QStringLiteral("/rest/v1/team_cards?id=in.(%1)").arg(card2), gone, a.s.accessToken).status, 204);
    // The name stands in quotes inside the list, which PostgREST needs for values that contain
    // commas or brackets.
    EXPECT_EQ(be->request("PATCH", QStringLiteral("/rest/v1/team_folders?team_id=eq.%1&name=in.(\"B\")").arg(teamId), gone, a.s.accessToken).status, 204);

    const QString cols = QStringLiteral("id,team_id,folder,position,text,note,created_at,assignee,ask_from,ask_to,done_by,done_at");
    // Asks for rows whose deleted_at is null, so of the two cards just the first is expected. The
    // sort keys end with the id, which settles ties between cards of equal position and time.
    auto cards = be->request("GET", QStringLiteral("/rest/v1/team_cards?select=%1&team_id=eq.%2&deleted_at=is.null&order=position.asc.nullslast,created_at.asc.nullslast,id.asc.nullslast").arg(cols, teamId), {}, a.s.accessToken);
    ASSERT_EQ(cards.status, 200);
    ASSERT_EQ(cards.json().toArray().size(), 1);
    // Both values come from the last upsert of the first card, so this read sees the sum of the
    // edits above.
    EXPECT_EQ(cards.json()[0][QStringLiteral("text")].toString(), QStringLiteral("고친 카드"));
    EXPECT_EQ(cards.json()[0][QStringLiteral("assignee")].toString(), QStringLiteral("민지"));
    // The select names 12 columns, and exactly those must come back. Columns that exist but were
    // not asked for, such as assignee_id, must not appear.
    EXPECT_EQ(cards.json()[0].toObject().keys().size(), 12);
    auto fl = be->request("GET", QStringLiteral("/rest/v1/team_folders?select=team_id,name,position&team_id=eq.%1&deleted_at=is.null&order=position.asc.nullslast,name.asc.nullslast").arg(teamId), {}, a.s.accessToken);
    ASSERT_EQ(fl.json().toArray().size(), 1);

    // An upsert with deleted_at null brings the removed folder back.
    ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/team_folders?on_conflict=team_id,name"),
                          json(QJsonArray{QJsonObject{{QStringLiteral("team_id"), teamId}, {QStringLiteral("name"), QStringLiteral("B")}, {QStringLiteral("position"), 5}, {QStringLiteral("deleted_at"), QJsonValue()}}}),
                          a.s.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);
    // PostgREST sorts upwards when no direction is given. Folder A has position 0 and the restored
    // folder B has 5, so B is at index 1.
    fl = be->request("GET", QStringLiteral("/rest/v1/team_folders?select=name,position&team_id=eq.%1&deleted_at=is.null&order=position").arg(teamId), {}, a.s.accessToken);
    ASSERT_EQ(fl.json().toArray().size(), 2);
    EXPECT_EQ(fl.json()[1][QStringLiteral("position")].toInt(), 5);

    // Presence: upsert on (team_id, user_id) replaces my one row.
    for (const char* state : {"team", "none"}) {
        // Goes round twice with the same team and user but another state. The read below must find
        // one row with the second state.
        QJsonObject row{{QStringLiteral("team_id"), teamId}, {QStringLiteral("user_id"), upper(a.s.userId)}, {QStringLiteral("state"), QLatin1String(state)},
                        {QStringLiteral("title"), QJsonValue()}, {QStringLiteral("folder"), QJsonValue()}, {QStringLiteral("status"), QStringLiteral("자리 비움")},
                        {QStringLiteral("card_id"), QJsonValue()}, {QStringLiteral("updated_at"), QStringLiteral("2025-03-14T09:26:53.589")}};
        ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/presence?on_conflict=team_id,user_id"), json(QJsonArray{row}), a.s.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);
    }
    auto pr = be->request("GET", QStringLiteral("/rest/v1/presence?select=user_id,state,title,folder,status,card_id&team_id=eq.%1").arg(teamId), {}, a.s.accessToken);
    ASSERT_EQ(pr.json().toArray().size(), 1);
    EXPECT_EQ(pr.json()[0][QStringLiteral("state")].toString(), QStringLiteral("none"));

    // photo_at: update where user_id = me.
    EXPECT_EQ(be->request("PATCH", QStringLiteral("/rest/v1/members?user_id=eq.%1").arg(upper(a.s.userId)), R"({"photo_at":"2025-03-14T09:26:53.589"})", a.s.accessToken).status, 204);
    auto me = be->request("GET", QStringLiteral("/rest/v1/members?select=photo_at&user_id=eq.%1").arg(a.s.userId), {}, a.s.accessToken);
    // The time was sent without a zone and comes back with the same digits and +00:00, so it was
    // taken as UTC and not shifted.
    EXPECT_EQ(me.json()[0][QStringLiteral("photo_at")].toString(), QStringLiteral("2025-03-14T09:26:53.589+00:00"));
}

// Any text the app can make fits, however many combining marks its characters carry; only
// sizes far beyond it are refused, with the check's error and nothing stored.
TEST_F(DevApi, TextBoundsAcceptEveryAppValueAndRefuseOnlyAbuse)
{
    // The owner's token is used for the writes below, so a refusal there comes from the size of a
    // value and not from missing membership.
    Owner a = ownerWithTeam(QStringLiteral("bounds@example.com"));
    const QString teamId = upper(a.team[QStringLiteral("id")].toString());
    // One user-perceived character: a letter with twenty combining accents.
    const QString heavy = QStringLiteral("e") + QString(20, QChar(0x0301));
    // Gives each row a new id, so that a later read can tell whether that very row was stored. The
    // person is written to both assignee and done_by, and one long name therefore loads two
    // columns.
    const auto card = [&](const QString& folder, const QString& text, const QString& note, const QString& person) {
        return QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)}, {QStringLiteral("team_id"), teamId},
                           {QStringLiteral("folder"), folder}, {QStringLiteral("position"), 0}, {QStringLiteral("text"), text},
                           {QStringLiteral("note"), note}, {QStringLiteral("created_at"), QStringLiteral("2025-03-14T09:26:53.589")},
                           {QStringLiteral("assignee"), person}, {QStringLiteral("done_by"), person}};
    };
    // At the app's limits: folder 60, card 500, note 20000, name 40 characters.
    const QJsonObject full = card(heavy.repeated(60), heavy.repeated(500), heavy.repeated(20000), heavy.repeated(40));
    // One heavy character is 21 code points, 41 bytes in UTF-8. The note of 20000 of them has
    // 420000 code points and 820000 bytes, the text 10500 code points and the folder 1260. A bound
    // set by counting visible characters would let them pass, while one set at the same number of
    // code points would refuse them.
    auto up = be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"), json(QJsonArray{full}), a.s.accessToken,
                          {{"Prefer", "resolution=merge-duplicates"}});
    // The answer may repeat the long values, so the failure message is cut to 300 bytes.
    EXPECT_EQ(up.status, 201) << up.body.left(300).toStdString();
    auto folder = be->request("POST", QStringLiteral("/rest/v1/team_folders?on_conflict=team_id,name"),
                              json(QJsonArray{QJsonObject{{QStringLiteral("team_id"), teamId}, {QStringLiteral("name"), heavy.repeated(60)}, {QStringLiteral("position"), 0}}}),
                              a.s.accessToken, {{"Prefer", "resolution=merge-duplicates"}});
    EXPECT_EQ(folder.status, 201) << folder.body.left(300).toStdString();
    // The procedure takes its own three texts, so it is checked apart from the table writes. The
    // description of 200 heavy characters comes to 4200 code points.
    auto named = be->request("POST", QStringLiteral("/rest/v1/rpc/create_team"),
                             json(QJsonObject{{QStringLiteral("p_name"), heavy.repeated(60)}, {QStringLiteral("p_display_name"), heavy.repeated(40)},
                                              {QStringLiteral("p_description"), heavy.repeated(200)}}),
                             a.s.accessToken, {{"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(named.status, 200) << named.body.left(300).toStdString();
    EXPECT_EQ(named.json()[QStringLiteral("name")].toString(), heavy.repeated(60)); // stored whole, not cut

    // Far past any of that: refused, and the card is not stored.
    const struct {
        // A label for the failure messages; it plays no part in the request.
        const char* what;
        QJsonObject row;
    } abuse[] = {
        {"text", card(QStringLiteral("A"), QString(262145, QLatin1Char('x')), QString(), QString())},
        {"note", card(QStringLiteral("A"), QString(), QString(4194305, QLatin1Char('x')), QString())},
        {"folder", card(QString(65537, QLatin1Char('x')), QString(), QString(), QString())},
        {"assignee", card(QStringLiteral("A"), QString(), QString(), QString(65537, QLatin1Char('x')))},
    };
    // The sizes are one more than a power of two: 65537 is 64 * 1024 + 1, 262145 is 256 * 1024 + 1
    // and 4194305 is 4 * 1024 * 1024 + 1. Each row makes one argument of card() long and keeps the
    // others short, so the refusal can be traced to it.
    for (const auto& c : abuse) {
        auto r = be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"), json(QJsonArray{c.row}), a.s.accessToken,
                             {{"Prefer", "resolution=merge-duplicates"}});
        EXPECT_EQ(r.status, 400) << c.what;
        // 23514 is PostgreSQL's code for a failed check constraint. It shows that the row reached
        // the database and was refused there, and not turned away earlier for the size of the
        // body, which would be a 413.
        EXPECT_EQ(r.json()[QStringLiteral("code")].toString(), QStringLiteral("23514")) << c.what << r.body.left(300).toStdString();
        // Looks for the refused row by the id that card() gave it.
        auto read = be->request("GET", QStringLiteral("/rest/v1/team_cards?select=id&id=eq.%1").arg(c.row[QStringLiteral("id")].toString()), {}, a.s.accessToken);
        EXPECT_TRUE(read.json().toArray().isEmpty()) << c.what;
    }
}

TEST_F(DevApi, MalformedRequestsGetPostgrestErrorsAndTheServerStaysUp)
{
    // Sends requests with a valid token, so the errors come from the requests themselves and not
    // from a missing sign-in.
    Owner a = ownerWithTeam(QStringLiteral("errors@example.com"));
    struct Case {
        const char* what;
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        const char* code;
    };
    // Two families of codes appear here. Those starting with PGRST are PostgREST's own, for
    // requests that it cannot read or match to a table or function. The five-character ones are
    // passed on from PostgreSQL: 42703 for an unknown column and 22P02 for text that does not fit
    // the type.
    const Case cases[] = {
        {"unknown table", "GET", QStringLiteral("/rest/v1/nothing"), {}, 404, "PGRST205"},
        {"unknown column in select", "GET", QStringLiteral("/rest/v1/team_cards?select=nope"), {}, 400, "42703"},
        {"unknown filter column", "GET", QStringLiteral("/rest/v1/team_cards?nope=eq.1"), {}, 400, "42703"},
        {"unknown operator", "GET", QStringLiteral("/rest/v1/team_cards?id=zz.1"), {}, 400, "PGRST100"},
        {"bad uuid value", "GET", QStringLiteral("/rest/v1/team_cards?id=eq.not-a-uuid"), {}, 400, "22P02"},
        {"broken select", "GET", QStringLiteral("/rest/v1/team_cards?select=id,(("), {}, 400, "PGRST100"},
        {"bad limit", "GET", QStringLiteral("/rest/v1/team_cards?limit=-1"), {}, 400, "PGRST100"},
        {"bad json", "POST", QStringLiteral("/rest/v1/team_cards"), "{nope", 400, "PGRST102"},
        {"json scalar", "POST", QStringLiteral("/rest/v1/team_cards"), "42", 400, "PGRST102"},
        {"unknown column in body", "POST", QStringLiteral("/rest/v1/team_folders"), R"({"bogus":1})", 400, "PGRST204"},
        {"wrong type in body", "POST", QStringLiteral("/rest/v1/team_folders"), R"({"team_id":"x","name":"n"})", 400, "22P02"},
        {"unknown function", "POST", QStringLiteral("/rest/v1/rpc/nothing"), "{}", 404, "PGRST202"},
        {"missing argument", "POST", QStringLiteral("/rest/v1/rpc/join_team"), R"({"p_code":"x"})", 404, "PGRST202"},
        {"other schema", "GET", QStringLiteral("/rest/v1/team_cards"), {}, 406, "PGRST106"},
    };
    for (const Case& c : cases) {
        DevBackend::Headers h;
        // The path of this case is valid; only the header asks for a schema that is not exposed.
        // The header hangs on the label, so renaming the label in the table means changing it here
        // too.
        if (QLatin1String(c.what) == QLatin1String("other schema"))
            h.append(qMakePair(QByteArray("Accept-Profile"), QByteArray("auth")));
        auto r = be->request(c.method, c.path, c.body, a.s.accessToken, h);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
        const QJsonObject o = r.json().toObject();
        EXPECT_EQ(o[QStringLiteral("code")].toString(), QLatin1String(c.code)) << c.what << ": " << r.body.toStdString();
        // Checks that the fields are there, whatever they hold, so a null detail or hint passes
        // while a missing one does not.
        EXPECT_TRUE(o.contains(QLatin1String("message")) && o.contains(QLatin1String("details")) && o.contains(QLatin1String("hint"))) << c.what;
    }
    // Single-object answers: exactly one row or 406.
    auto none = be->request("GET", QStringLiteral("/rest/v1/teams?select=id&id=eq.%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)), {}, a.s.accessToken,
                            {{"Accept", "application/vnd.pgrst.object+json"}});
    // The random id matches no team. Without the Accept header this would be a 200 with an empty
    // array; asking for a single object turns no row into an error.
    EXPECT_EQ(none.status, 406);
    EXPECT_EQ(none.json()[QStringLiteral("code")].toString(), QStringLiteral("PGRST116"));
    auto one = be->request("GET", QStringLiteral("/rest/v1/teams?select=id,name&id=eq.%1").arg(a.team[QStringLiteral("id")].toString()), {}, a.s.accessToken,
                           {{"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(one.status, 200);
    // The same header with one matching row gives the bare object, not an array of one.
    EXPECT_TRUE(one.json().isObject());

    // Missing or wrong API key, oversized body, unknown route.
    DevBackend::Reply r = be->request("GET", QStringLiteral("/rest/v1/teams"), {}, {}, {{"apikey", "sb_publishable_wrong"}});
    // request() sets the real key first and the caller's header replaces it, which is how the
    // wrong key gets sent.
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.json()[QStringLiteral("message")].toString(), QStringLiteral("Invalid API key"));
    r = be->request("POST", QStringLiteral("/rest/v1/team_cards"), QByteArray(9 * 1024 * 1024, 'x'), a.s.accessToken);
    // The body is 9437184 bytes of the letter x, so it is not JSON either. A 413 instead of the
    // 400 for bad JSON shows that the size is checked before the content.
    EXPECT_EQ(r.status, 413);
    r = be->request("GET", QStringLiteral("/nowhere"));
    EXPECT_EQ(r.status, 404);
    // Still serving.
    EXPECT_EQ(be->request("GET", QStringLiteral("/rest/v1/teams?select=id"), {}, a.s.accessToken).status, 200);
}

TEST_F(DevApi, AvatarUploadDownloadAndRemove)
{
    Owner a = ownerWithTeam(QStringLiteral("avatar@example.com"));
    // The object is named after the user's id, in lower case as the server writes it. Uploads
    // under other names are refused at the end of this test.
    const QString object = a.s.userId.toLower() + QStringLiteral(".png");
    // Only the eight-byte PNG signature followed by 100 filler bytes, 108 in all. It is not a
    // picture that could be decoded, and the test does not need one.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, '\x01');
    // The content type must be given here, as request() would otherwise label the bytes as JSON.
    // The type and the cache-control value come back with the download below.
    auto up = be->request("POST", QStringLiteral("/storage/v1/object/avatars/") + object, png, a.s.accessToken,
                          {{"Content-Type", "image/png"}, {"cache-control", "max-age=60"}, {"x-upsert", "true"}});
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    EXPECT_EQ(up.json()[QStringLiteral("Key")].toString(), QStringLiteral("avatars/") + object);
    // Upsert replaces.
    const QByteArray png2 = png + "more";
    // The second body is four bytes longer than the first, so the download can tell which of them
    // was stored.
    ASSERT_EQ(be->request("POST", QStringLiteral("/storage/v1/object/avatars/") + object, png2, a.s.accessToken,
                          {{"Content-Type", "image/png"}, {"cache-control", "max-age=60"}, {"x-upsert", "true"}}).status, 200);
    // Without upsert an existing object is a conflict.
    EXPECT_EQ(be->request("POST", QStringLiteral("/storage/v1/object/avatars/") + object, png, a.s.accessToken, {{"Content-Type", "image/png"}}).status, 409);
    auto down = be->request("GET", QStringLiteral("/storage/v1/object/avatars/") + object, {}, a.s.accessToken);
    ASSERT_EQ(down.status, 200);
    // Settles two things: the upsert replaced the first upload, and the request refused with 409
    // changed nothing, since it carried the first body again.
    EXPECT_EQ(down.body, png2);
    EXPECT_EQ(down.header("Content-Type"), "image/png");
    EXPECT_EQ(down.header("Cache-Control"), "max-age=60");
    // Removal goes to the bucket, with the object names listed in the body, and answers with a
    // list of what was removed. One name went in, so one entry is expected.
    auto rm = be->request("DELETE", QStringLiteral("/storage/v1/object/avatars"), json(QJsonObject{{QStringLiteral("prefixes"), QJsonArray{object}}}), a.s.accessToken);
    ASSERT_EQ(rm.status, 200) << rm.body.toStdString();
    EXPECT_EQ(rm.json().toArray().size(), 1);
    // The list above is only the server's word; this shows that the object can no longer be read.
    EXPECT_EQ(be->request("GET", QStringLiteral("/storage/v1/object/avatars/") + object, {}, a.s.accessToken).status, 404);
    // Names that are not the caller's own, or that try to leave the bucket, are refused.
    for (const char* name : {"a/%2E%2E/b.png", "..%2F..%2Fsecrets.json", "%2E%2E", "x.png"})
        EXPECT_NE(be->request("POST", QStringLiteral("/storage/v1/object/avatars/") + QLatin1String(name), png, a.s.accessToken).status, 200) << name;
}

} // namespace

namespace {

// Raw HTTP/1.1 on one connection: pipelined requests, 100-continue, a broken request.
TEST_F(DevApi, RawConnectionFramingPipeliningAndContinue)
{
    // Speaks over a plain socket because QNetworkAccessManager hides the framing that is tested
    // here. The port comes from the printed URL, as it differs from run to run.
    const QUrl u(be->url());
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(u.port()));
    ASSERT_TRUE(s.waitForConnected(5000));
    const QByteArray key = be->key().toUtf8();
    // Collects bytes until the needle has been seen count times or ten seconds have passed, and
    // returns what it has either way, so a failed check can show the partial answer. Bytes that
    // arrived behind the needle belong to this result and are not seen by the next call.
    auto readUntil = [&](const QByteArray& needle, int count) {
        QByteArray got;
        QDeadlineTimer d(10000);
        while (got.count(needle) < count && !d.hasExpired())
            if (s.waitForReadyRead(100))
                got += s.readAll();
        return got;
    };
    // Two requests in one write are answered in order.
    s.write("GET /auth/v1/health HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n"
            "GET /rest/v1/nothing HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n");
    QByteArray both = readUntil("HTTP/1.1 ", 2);
    // Each answer begins with one status line, so two of them mean that two answers came on the
    // one connection.
    ASSERT_EQ(both.count("HTTP/1.1 "), 2) << both.toStdString();
    ASSERT_TRUE(both.startsWith("HTTP/1.1 200")) << both.toStdString();
    // The first request must give 200 and the second 404. An index above 0 together with the check
    // before it proves that they came in the order they were sent.
    EXPECT_GT(both.indexOf("HTTP/1.1 404"), 0);
    // A client that waits for the go-ahead gets it before it sends the body.
    s.write("POST /auth/v1/otp HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\nContent-Type: application/json\r\nContent-Length: 24\r\nExpect: 100-continue\r\n\r\n");
    // Nothing of the body has been written yet, so this answer can only be a reaction to the
    // headers.
    EXPECT_TRUE(readUntil("100 Continue", 1).startsWith("HTTP/1.1 100 Continue"));
    // The body must stay exactly 24 bytes long, as announced in Content-Length: 9 up to the colon,
    // 14 for the quoted address and 1 for the closing brace. With a longer one the rest would be
    // read as the start of another request; with a shorter one the server would go on waiting.
    s.write(R"({"email":"raw@ex.co.kr"})");
    EXPECT_TRUE(readUntil("HTTP/1.1 200", 1).contains("HTTP/1.1 200"));
    // A broken request line ends the connection with 400; the server goes on serving others.
    s.write("BROKEN\r\n\r\n");
    EXPECT_TRUE(readUntil("HTTP/1.1 400", 1).contains("HTTP/1.1 400"));
    // waitForDisconnected() returns false on a socket that is already closed, so the state is
    // looked at first.
    EXPECT_TRUE(s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(5000));
    // Goes through request(), which opens a connection of its own; the old socket is closed by
    // now.
    const auto after = be->request("GET", QStringLiteral("/auth/v1/health"));
    EXPECT_EQ(after.status, 200) << after.body.toStdString();
}

} // namespace

namespace {

// The data folder is reused: schema applied again without harm, keys, sessions, rows and
// stored files survive a restart.
TEST(DevRestart, ReusesItsClusterKeysSessionsAndFiles)
{
    // Has its own backend, since a restart in the middle of the shared suite would disturb the
    // other tests.
    DevBackend be;
    ASSERT_TRUE(be.start()) << be.lastError().toStdString();
    // Kept for the comparison after the restart, because stop() clears the key and launch() reads
    // it anew from the output.
    const QString key = be.key();
    auto s = be.signIn(QStringLiteral("restart@example.com"));
    ASSERT_TRUE(s.ok);
    auto team = be.request("POST", QStringLiteral("/rest/v1/rpc/create_team"), R"({"p_name":"계속","p_display_name":"R","p_description":""})", s.accessToken);
    ASSERT_EQ(team.status, 200);
    const QString object = s.userId + QStringLiteral(".png");
    ASSERT_EQ(be.request("POST", QStringLiteral("/storage/v1/object/avatars/") + object, "png", s.accessToken, {{"Content-Type", "image/png"}}).status, 200);

    // A second stand-in on the same folder refuses to start and leaves the first alone.
    QProcess second;
    // Starts the executable directly, as a second DevBackend would make a folder of its own. Port
    // 0 rules out a clash of ports, so the shared data folder is the only thing left to object to.
    second.start(DevBackend::executable(), {QStringLiteral("--data"), be.dataDir(), QStringLiteral("--port"), QStringLiteral("0")});
    // The process has to give up and exit by itself. If it went on serving, this wait would run
    // out and the test would fail here.
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("another stand-in"));
    EXPECT_EQ(be.request("GET", QStringLiteral("/auth/v1/user"), {}, s.accessToken).status, 200);

    // The port may be another one afterwards. The requests below still reach the server because
    // request() reads the URL that launch() has just stored. The log is printed on failure, as the
    // reason is more likely to be found there.
    ASSERT_TRUE(be.restart()) << be.lastError().toStdString() << be.log().toStdString();
    EXPECT_EQ(be.key(), key);
    // This access token was issued before the restart. It is accepted only if the signing key and
    // the session have both survived.
    EXPECT_EQ(be.request("GET", QStringLiteral("/auth/v1/user"), {}, s.accessToken).status, 200);
    auto teams = be.request("GET", QStringLiteral("/rest/v1/teams?select=name"), {}, s.accessToken);
    // The user made one team before the restart. Applying the schema again must neither drop it
    // nor add another.
    ASSERT_EQ(teams.json().toArray().size(), 1);
    EXPECT_EQ(teams.json()[0][QStringLiteral("name")].toString(), QStringLiteral("계속"));
    // The same three bytes that were uploaded before the restart, so stored files live in the
    // folder as well.
    EXPECT_EQ(be.request("GET", QStringLiteral("/storage/v1/object/avatars/") + object, {}, s.accessToken).body, "png");
    // This refresh token has not been used yet, so it is a plain first refresh, and the reuse
    // window does not come into it.
    auto r = be.request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), json(QJsonObject{{QStringLiteral("refresh_token"), s.refreshToken}}));
    EXPECT_EQ(r.status, 200);
    be.stop();
    EXPECT_FALSE(be.isRunning());
}

// The app writes times without a zone, meaning UTC. They stay UTC even when the database's own
// zone is another one, because the schema pins the API roles' zone.
TEST(DevTimeZone, TimesWithoutAZoneAreUtcWhateverTheDatabaseZone)
{
    qputenv("PGTZ", "Asia/Seoul"); // the stand-in's database sessions start in this zone
    DevBackend be;
    // The result is kept instead of asserted on the spot. A failed ASSERT leaves the test at once,
    // and the variable would then stay set for the tests that run after it in this process.
    const bool started = be.start();
    qunsetenv("PGTZ");
    ASSERT_TRUE(started) << be.lastError().toStdString();
    auto s = be.signIn(QStringLiteral("zone@example.com"));
    ASSERT_TRUE(s.ok);
    auto team = be.request("POST", QStringLiteral("/rest/v1/rpc/create_team"), R"({"p_name":"Z","p_display_name":"Z","p_description":""})",
                           s.accessToken, {{"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(team.status, 200);
    const QString card = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Both times are written without a zone, as the app does. One has milliseconds and the other a
    // fraction of zero, which come back in different forms.
    const QJsonObject row{{QStringLiteral("id"), card}, {QStringLiteral("team_id"), team.json()[QStringLiteral("id")].toString()},
                          {QStringLiteral("folder"), QStringLiteral("A")}, {QStringLiteral("position"), 0}, {QStringLiteral("text"), QStringLiteral("t")},
                          {QStringLiteral("note"), QString()}, {QStringLiteral("created_at"), QStringLiteral("2025-03-14T09:26:53.589")},
                          {QStringLiteral("done_at"), QStringLiteral("2025-03-14T23:30:00.000")}};
    auto up = be.request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"), json(QJsonArray{row}), s.accessToken,
                         {{"Prefer", "resolution=merge-duplicates,return=representation"}});
    ASSERT_EQ(up.status, 201) << up.body.toStdString();
    // Seoul is nine hours ahead of UTC. Read in that zone, 09:26:53.589 would be stored as
    // 00:26:53.589 UTC, so the unchanged digits show that the database's zone was not used.
    EXPECT_EQ(up.json()[0][QStringLiteral("created_at")].toString(), QStringLiteral("2025-03-14T09:26:53.589+00:00"));
    // PostgreSQL leaves out a fraction of zero, so .000 is gone from the answer while the .589
    // above stays.
    EXPECT_EQ(up.json()[0][QStringLiteral("done_at")].toString(), QStringLiteral("2025-03-14T23:30:00+00:00"));
    // A filter on a time compares instants in UTC too.
    auto later = be.request("GET", QStringLiteral("/rest/v1/team_cards?select=id&done_at=gte.2025-03-14T23:00:00"), {}, s.accessToken);
    ASSERT_EQ(later.status, 200) << later.body.toStdString();
    // done_at is 23:30 and the filter asks for 23:00 or later, so the one card is found.
    EXPECT_EQ(later.json().toArray().size(), 1);
}

} // namespace
