/*
 * Exercises the exchange of team data with the server in both directions. The presence tests go
 * outward: an AppState with two remote teams becomes one row per remote team, plus a signature
 * string that shows whether others would see a change. The remaining tests go inward: member and
 * presence rows are folded into a Refresh against a stored team, and applyRefresh then writes that
 * Refresh into a Team and reports whether anything changed. Invite and membership replies are
 * parsed from JSON, where an empty answer and a malformed one must stay distinguishable.
 */
#include "team/TeamReplies.h"

#include "TeamFixtures.h"
#include "model/Uuid.h"

#include <gtest/gtest.h>

using namespace varno::team;
using namespace teamtest;

namespace {

// The local team sits between the two remote ones on purpose: code that stopped at the first
// non-remote team, or mixed up list positions, would give wrong rows. Tests also rely on the
// order, since teams[2] is the remote team 903.
AppState twoRemoteTeams()
{
    AppState s;
    Team a = Team::create("A");
    a.id = id(901);
    a.remote = true;
    Team local = Team::create("local");
    local.id = id(902);
    Team b = Team::create("B");
    b.id = id(903);
    b.remote = true;
    s.teams = {a, local, b};
    return s;
}

} // namespace

TEST(Presence, RowsPerRemoteTeam)
{
    AppState s = twoRemoteTeams();
    // Longer than the 20 characters a row may carry, so each row must show the cut; the
    // 600-character title below is likewise cut to 500.
    s.myStatus = QString(25, QLatin1Char('s'));
    const QDateTime now = at(0);
    struct Case {
        const char *name;
        std::optional<NowItem> now;
        QStringList states;
    } cases[] = {
        {"nothing", std::nullopt, {"none", "none"}},
        {"card of A", NowItem{"F", QString(600, QLatin1Char('t')), "", now, {}, id(901), id(7)}, {"team", "private"}},
        {"team id without card", NowItem{"F", "x", "", now, {}, id(901), {}}, {"private", "private"}},
        {"personal", NowItem{"F", "x", "", now, id(8), {}, {}}, {"private", "private"}},
    };
    // Only a card in a remote team is shown in the open, and only to that team: with card 7 of
    // team 901 the rows read team, private. A team id without a card id counts as private for
    // both.
    for (const Case &c : cases) {
        s.now = c.now;
        const QJsonArray rows = presenceRows(s, id(1), now);
        ASSERT_EQ(rows.size(), 2) << c.name;
        QStringList states;
        for (const QJsonValue &v : rows) {
            const QJsonObject o = v.toObject();
            states << o.value("state").toString();
            EXPECT_EQ(o.size(), 8);
            EXPECT_EQ(o.value("status").toString().size(), 20);
            // isNull() is false for a missing key, so this requires the title and card id to be
            // present as explicit nulls, in keeping with the fixed count of eight keys.
            if (o.value("state") != "team") {
                EXPECT_TRUE(o.value("title").isNull());
                EXPECT_TRUE(o.value("card_id").isNull());
            } else {
                EXPECT_EQ(o.value("title").toString().size(), 500);
                EXPECT_EQ(o.value("card_id").toString(), Uuid::text(id(7)));
            }
        }
        EXPECT_EQ(states, c.states) << c.name;
    }
    // The last case left a personal item in s.now, yet the state must be "none" here: absentRows
    // doesn't depend on there being nothing in progress.
    const QJsonArray gone = absentRows(s, id(1), now);
    ASSERT_EQ(gone.size(), 2);
    EXPECT_EQ(gone[0].toObject().value("state"), "none");
    EXPECT_EQ(gone[0].toObject().value("status"), kAway);
}

TEST(Presence, SignatureChangesOnlyWithWhatOthersSee)
{
    AppState s = twoRemoteTeams();
    s.now = NowItem{"F", "title", "memo", at(0), {}, id(901), id(7)};
    const QString base = presenceSignature(s);
    // The signature ends with the ids of the remote teams joined by a comma, so the local team 902
    // doesn't appear.
    EXPECT_EQ(base, "title|" + Uuid::text(id(901)) + "|" + Uuid::text(id(7)) + "|F||" + Uuid::text(id(901)) + ","
                        + Uuid::text(id(903)));
    // The memo and the start time are not part of the signature, so changing them must leave it
    // equal.
    AppState memo = s;
    memo.now->context = "other memo";
    memo.now->at = at(100);
    EXPECT_EQ(presenceSignature(memo), base);
    AppState status = s;
    status.myStatus = "busy";
    EXPECT_NE(presenceSignature(status), base);
    AppState fewer = s;
    fewer.teams[2].remote = false;
    EXPECT_NE(presenceSignature(fewer), base);
}

TEST(MemberRefresh, MembersPresenceAndDoers)
{
    const QUuid me = id(1), mate = id(2), other = id(3), quiet = id(4);
    Team stored = Team::create("T");
    // The stored member is matched to the reply by userID. Its own id and since must survive the
    // refresh, while the name is replaced by the one in the reply.
    TeamMember known = TeamMember::create("old name");
    known.userID = mate;
    known.since = at(9);
    stored.members = {known};
    stored.invited = {"someone"};
    TeamCard c5 = card(5);
    c5.doer = "gone";
    stored.folders = {folder("A", {c5, card(6)})};

    const QList<MemberRow> members{{me, "me", "owner", {}}, {mate, "Mate", "member", at(1, 250)},
                                   {other, "Other", "member", {}}, {quiet, "Quiet", "member", {}}};
    // The two rows for one user are used differently: the member's text comes from the first,
    // private one, but the second still counts when doers are gathered.
    const QList<PresenceRow> presence{{me, "team", "mine", "A", {}, id(6)},
                                      {mate, "team", "card six", "A", "busy", id(6)},
                                      {other, "private", {}, {}, "st", {}},
                                      {other, "team", "ignored second row", "A", {}, id(6)}};
    const Refresh r = buildRefresh(stored, members, presence, me);
    ASSERT_EQ(r.members.size(), 3);
    EXPECT_EQ(r.members[0].id, known.id);
    EXPECT_EQ(r.members[0].since, at(9));
    EXPECT_EQ(r.members[0].name, "Mate");
    EXPECT_EQ(r.members[0].now, "card six");
    EXPECT_EQ(r.members[0].status, QStringLiteral("busy"));
    EXPECT_EQ(r.members[0].photoAt, at(1)); // whole seconds, as state.json keeps it
    EXPECT_EQ(r.members[1].now, kPrivateWork);
    EXPECT_EQ(r.members[1].status, QStringLiteral("st"));
    // Quiet has no presence row at all, which gives an unset status and empty work text rather
    // than the private wording.
    EXPECT_FALSE(r.members[2].status);
    EXPECT_TRUE(r.members[2].now.isEmpty());
    // My own row sets no doer; the later row for the same card wins.
    EXPECT_EQ(r.doers.value(id(6)), "Other");

    Team applied = stored;
    EXPECT_TRUE(applyRefresh(applied, r));
    EXPECT_TRUE(applied.invited.isEmpty());
    // Card 5 had a doer, but no presence row names that card, so applying the refresh clears it.
    EXPECT_FALSE(applied.folders[0].cards[0].doer);
    EXPECT_EQ(applied.folders[0].cards[1].doer, QStringLiteral("Other"));
    // Applying the same refresh again finds nothing to change, so the result tells a real change
    // from a repeat.
    EXPECT_FALSE(applyRefresh(applied, r));

    // Only my row: no members, invited names stay.
    Team alone = stored;
    alone.members.clear();
    const Refresh mine = buildRefresh(alone, {{me, "me", "owner", {}}}, {}, me);
    applyRefresh(alone, mine);
    EXPECT_TRUE(alone.members.isEmpty());
    EXPECT_EQ(alone.invited, QStringList{"someone"});
}

TEST(Replies, InvitePreviewAndMembership)
{
    // Two levels of optional: JSON null is a well-formed answer without an invite, so the outer
    // value is set and the inner one is empty. A reply lacking "count" leaves the outer one empty.
    const auto none = readInvitePreview(QJsonValue::Null, nullptr);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    QJsonObject p{{"name", "T"}, {"description", ""}, {"count", 2},
                  {"members", QJsonArray{QJsonObject{{"name", "a"}, {"role", "member"}},
                                         QJsonObject{{"name", "b"}, {"role", "owner"}, {"now", "x"}}}}};
    const auto preview = readInvitePreview(p, nullptr);
    ASSERT_TRUE(preview && *preview);
    // The owner is found by role, not by position: here it is the second member.
    EXPECT_EQ((*preview)->owner(), QStringLiteral("b"));
    EXPECT_FALSE((*preview)->members[0].now);
    InvitePreview empty;
    EXPECT_FALSE(empty.owner());
    p.remove("count");
    EXPECT_FALSE(readInvitePreview(p, nullptr));

    QString error;
    // The second row has a null team, and that alone fails the whole reply, although the first row
    // is good by itself, as the read after it shows.
    const QJsonArray rows{QJsonObject{{"team_id", Uuid::text(id(901))},
                                      {"teams", QJsonObject{{"id", Uuid::text(id(901))}, {"name", "T"},
                                                            {"description", "d"}, {"invite_code", "abcd"}}}},
                          QJsonObject{{"team_id", Uuid::text(id(902))}, {"teams", QJsonValue::Null}}};
    EXPECT_FALSE(readMembershipRows(rows, &error));
    EXPECT_FALSE(error.isEmpty());
    const auto one = readMembershipRows(QJsonArray{rows[0]}, &error);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->at(0).invite_code, "abcd");
}
