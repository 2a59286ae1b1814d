// Two users, two teams: whatever B does, A's team stays out of reach; tokens that are
// expired or not ours are refused everywhere; broken WebSocket input does not hurt the server.
#include "DevBackend.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <gtest/gtest.h>

using varno::testing::DevBackend;

namespace {

// Serialises a value as compact JSON for a request body or a WebSocket text frame. A value that is
// neither an array nor an object goes through toObject() and comes out as {}, so pass only those
// two kinds.
QByteArray json(const QJsonValue& v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact) : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// Lets a fixed time pass while the event loop keeps running, so heartbeat timers fire and sockets
// are read in the meantime. A plain sleep would stall the clients that live on this thread.
void spin(int ms)
{
    QDeadlineTimer d(ms);
    while (!d.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the event loop in slices of at most 20 ms until the predicate holds or the time is up. The
// predicate may run many times, so it must tolerate being repeated, as the one in join() does when
// it fills in its reply.
template <typename Pred>
bool spinUntil(Pred p, int ms)
{
    QDeadlineTimer d(ms);
    while (!d.hasExpired()) {
        if (p())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // One last look after the deadline: a condition that became true during the final slice still
    // counts, and with ms = 0 the predicate is still evaluated once.
    return p();
}

// A realtime client speaking the Phoenix protocol (serializer 1.0.0).
struct RealtimeClient {
    QWebSocket ws;
    // Every text message received on this socket, in order of arrival. Nothing is removed, so the
    // searches below also see old messages, and the order itself is used to check which of two
    // messages came first.
    QList<QJsonObject> messages;
    // Set by the disconnected signal and not reset, so a client object is good for one connection.
    bool closed = false;
    QTimer beat;

    bool connectTo(const DevBackend& be)
    {
        // The handlers are attached before open(), so neither the first message nor an early
        // disconnect can be missed. They capture this, so the client has to stay where it was
        // created.
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString& t) {
            messages.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QObject::connect(&ws, &QWebSocket::disconnected, [this] { closed = true; });
        QString url = be.url();
        url.replace(QLatin1String("http://"), QLatin1String("ws://"));
        ws.open(QUrl(url + QStringLiteral("/realtime/v1/websocket?apikey=") + be.key() + QStringLiteral("&vsn=1.0.0")));
        return spinUntil([this] { return ws.state() == QAbstractSocket::ConnectedState; }, 10000);
    }

    // Joins "team-<id>" for all four tables; returns the reply payload.
    QJsonObject join(const QString& teamId, const QString& token, const QString& ref = QStringLiteral("1"))
    {
        // One subscription entry per table, for every event type ("*") and filtered to the team's
        // rows. A successful reply lists one postgres_changes entry for each, which is why a test
        // expects 4 of them.
        QJsonArray changes;
        for (const char* t : {"members", "presence", "team_folders", "team_cards"})
            changes.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("*")}, {QStringLiteral("schema"), QStringLiteral("public")},
                                       {QStringLiteral("table"), QLatin1String(t)}, {QStringLiteral("filter"), QStringLiteral("team_id=eq.") + teamId.toLower()}});
        QJsonObject payload{{QStringLiteral("config"), QJsonObject{{QStringLiteral("postgres_changes"), changes}}}};
        // With an empty token the field is left out altogether, so the server sees a client that
        // has presented nothing but the apikey in the URL.
        if (!token.isEmpty())
            payload.insert(QStringLiteral("access_token"), token);
        // The id is lowercased here and in the filter, because the fixture keeps its ids in upper
        // case. Code that builds this topic itself has to do the same, or it addresses a different
        // channel.
        const QString topic = QStringLiteral("realtime:team-") + teamId.toLower();
        ws.sendTextMessage(QString::fromUtf8(json(QJsonObject{{QStringLiteral("topic"), topic}, {QStringLiteral("event"), QStringLiteral("phx_join")},
                                                              {QStringLiteral("payload"), payload}, {QStringLiteral("ref"), ref}, {QStringLiteral("join_ref"), ref}})));
        // The reply is found by its ref among all stored messages. A second join on the same
        // socket therefore needs a new ref, or the older reply would match at once. On a timeout
        // the result is an empty object, whose status equals neither "ok" nor "error".
        QJsonObject reply;
        spinUntil([&] {
            for (const QJsonObject& m : messages)
                if (m[QStringLiteral("event")].toString() == QLatin1String("phx_reply") && m[QStringLiteral("ref")].toString() == ref) {
                    reply = m[QStringLiteral("payload")].toObject();
                    return true;
                }
            return false;
        }, 10000);
        return reply;
    }

    // A heartbeat and its reply: the server answers a socket in order, so whatever it sent this
    // socket before it read the heartbeat has arrived by then.
    bool caughtUp()
    {
        // The counter gives each call its own ref ("sync1", "sync2" and so on). With a fixed ref
        // the reply to an earlier heartbeat would satisfy the wait immediately and prove nothing
        // about later messages.
        const QString ref = QStringLiteral("sync%1").arg(++syncs);
        ws.sendTextMessage(QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"%1"})").arg(ref));
        return spinUntil([&] {
            for (const QJsonObject& m : messages)
                if (m[QStringLiteral("event")].toString() == QLatin1String("phx_reply") && m[QStringLiteral("ref")].toString() == ref)
                    return true;
            return false;
        }, 10000);
    }
    int syncs = 0;

    // What a Phoenix client does to keep its socket: a heartbeat every `ms`.
    void heartbeatEvery(int ms)
    {
        // These beats share the ref "hb" because nobody waits for their replies, and it cannot
        // collide with the "sync" refs of caughtUp(). They go out only while the event loop runs,
        // so waiting has to go through spin() or spinUntil().
        QObject::connect(&beat, &QTimer::timeout, [this] {
            ws.sendTextMessage(QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})"));
        });
        beat.start(ms);
    }

    // Returns the messages with this event name in order of arrival, so first() on the result is
    // the earliest one.
    QList<QJsonObject> events(const QString& event) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& m : messages)
            if (m[QStringLiteral("event")].toString() == event)
                out.append(m);
        return out;
    }

    // Counts the database changes received so far, for one table or, with no argument, for all of
    // them. The count is cumulative over the life of the socket, so tests either compare it with
    // an earlier count or work out the running total.
    int changes(const QString& table = {}) const
    {
        int n = 0;
        for (const QJsonObject& m : messages)
            if (m[QStringLiteral("event")].toString() == QLatin1String("postgres_changes")
                && (table.isEmpty() || m[QStringLiteral("payload")][QStringLiteral("data")][QStringLiteral("table")].toString() == table))
                ++n;
        return n;
    }
};

// Fixture with one backend for the whole suite and fresh users, teams and rows for each test.
// Tests can change their own rows freely, but an unfiltered count taken with elevated rights would
// include what other tests left behind.
class DevSecurity : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        varno::testing::DevBackendOptions o;
        // Tokens are short-lived so that the expiry test can wait for a real one to run out.
        // SetUp() signs in anew for each test; a test that needs a valid token later than 8 s
        // after that has to sign in again.
        o.jwtExpSecs = 8;
        be = new DevBackend(o);
        // A fatal failure leaves this function but not the object: be is already set, so
        // lastError() can be read here and TearDownTestSuite() still deletes it.
        ASSERT_TRUE(be->start()) << be->lastError().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete be;
        be = nullptr;
    }

    void SetUp() override
    {
        // Eight random hex digits make the addresses unique per test, so signing in yields users
        // who belong to no team yet even though the server is shared.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
        a = be->signIn(QStringLiteral("a-%1@example.com").arg(tag));
        b = be->signIn(QStringLiteral("b-%1@example.com").arg(tag));
        ASSERT_TRUE(a.ok && b.ok) << a.error.toStdString() << b.error.toStdString();
        // The Accept header asks PostgREST for a single object in place of a one-element array;
        // without it toObject() below would give an empty object and the team id would be blank.
        auto t = be->request("POST", QStringLiteral("/rest/v1/rpc/create_team"), R"({"p_name":"A팀","p_display_name":"A","p_description":"secret plans"})",
                             a.accessToken, {{"Accept", "application/vnd.pgrst.object+json"}});
        ASSERT_EQ(t.status, 200) << t.body.toStdString();
        teamA = t.json().toObject();
        // Ids are kept in upper case and sent that way. The server may spell them differently in
        // its answers, so comparisons convert both sides to one case first.
        idA = teamA[QStringLiteral("id")].toString().toUpper();
        auto tb = be->request("POST", QStringLiteral("/rest/v1/rpc/create_team"), R"({"p_name":"B팀","p_display_name":"B","p_description":""})",
                              b.accessToken, {{"Accept", "application/vnd.pgrst.object+json"}});
        ASSERT_EQ(tb.status, 200);
        idB = tb.json()[QStringLiteral("id")].toString().toUpper();
        cardA = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // From here on A's team gets one card, one folder and one presence row. Together with the
        // team and A's membership that makes exactly one row in each of the five tables, which the
        // read test counts on.
        ASSERT_EQ(upsertCard(a.accessToken, idA, cardA, QStringLiteral("A의 카드")).status, 201);
        ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/team_folders?on_conflict=team_id,name"),
                              json(QJsonArray{QJsonObject{{QStringLiteral("team_id"), idA}, {QStringLiteral("name"), QStringLiteral("F")}, {QStringLiteral("position"), 0}}}),
                              a.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);
        // on_conflict names the unique columns and the Prefer header turns a clash into an update,
        // so posting the same user's presence twice changes the row where a plain insert would
        // fail.
        ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/presence?on_conflict=team_id,user_id"),
                              json(QJsonArray{QJsonObject{{QStringLiteral("team_id"), idA}, {QStringLiteral("user_id"), a.userId.toUpper()}, {QStringLiteral("state"), QStringLiteral("none")}}}),
                              a.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);
    }

    // Inserts a card, or overwrites the one that already has this id, including its team_id. The
    // tests expect 201 in both cases, so the status does not tell an insert from an update.
    static DevBackend::Reply upsertCard(const QString& token, const QString& team, const QString& id, const QString& text)
    {
        return be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"),
                           json(QJsonArray{QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("team_id"), team}, {QStringLiteral("folder"), QStringLiteral("F")},
                                                       {QStringLiteral("position"), 0}, {QStringLiteral("text"), text}, {QStringLiteral("note"), QString()},
                                                       {QStringLiteral("created_at"), QStringLiteral("2025-03-14T09:26:53.589")}, {QStringLiteral("deleted_at"), QJsonValue()}}}),
                           token, {{"Prefer", "resolution=merge-duplicates"}});
    }

    // Reads the card with its owner's token, to see the stored state independently of what another
    // user was told. If the row is missing the lookup yields an empty string, so a comparison with
    // the expected text fails.
    QString cardTextAsA()
    {
        return be->request("GET", QStringLiteral("/rest/v1/team_cards?select=text&id=eq.%1").arg(cardA), {}, a.accessToken).json()[0][QStringLiteral("text")].toString();
    }

    // Static because the suite-level set-up fills it before any fixture object exists; the members
    // below are rebuilt for each test.
    static DevBackend* be;
    DevBackend::Session a, b;
    QJsonObject teamA;
    QString idA, idB, cardA;
};

DevBackend* DevSecurity::be = nullptr;

TEST_F(DevSecurity, OutsiderReadsNothingOfAnotherTeam)
{
    const QString reads[] = {
        QStringLiteral("/rest/v1/teams?select=*&id=eq.%1"),
        QStringLiteral("/rest/v1/members?select=*&team_id=eq.%1"),
        QStringLiteral("/rest/v1/presence?select=*&team_id=eq.%1"),
        QStringLiteral("/rest/v1/team_folders?select=*&team_id=eq.%1"),
        QStringLiteral("/rest/v1/team_cards?select=*&team_id=eq.%1"),
    };
    // Each query runs as A, as B and without a token. A's single row is the control: it shows that
    // the query and its filter work, so the empty answers to the others mean hidden rows and not
    // an empty table.
    for (const QString& r : reads) {
        auto mine = be->request("GET", r.arg(idA), {}, a.accessToken);
        auto theirs = be->request("GET", r.arg(idA), {}, b.accessToken);
        auto anon = be->request("GET", r.arg(idA));
        EXPECT_EQ(mine.json().toArray().size(), 1) << r.toStdString();
        // B gets a normal answer with no rows, not an error. For the caller without a token only
        // the rows matter: an error object is no array, so toArray() on it is empty as well.
        EXPECT_EQ(theirs.status, 200) << r.toStdString();
        EXPECT_TRUE(theirs.json().toArray().isEmpty()) << r.toStdString() << theirs.body.toStdString();
        EXPECT_TRUE(anon.json().toArray().isEmpty()) << r.toStdString() << anon.body.toStdString();
    }
    // Unfiltered reads show B only B's own team.
    auto all = be->request("GET", QStringLiteral("/rest/v1/teams?select=id"), {}, b.accessToken);
    // Fatal, because the next line indexes the first element. Exactly one row is also the point of
    // the check: B created one team and joined none.
    ASSERT_EQ(all.json().toArray().size(), 1);
    EXPECT_EQ(all.json()[0][QStringLiteral("id")].toString().toUpper(), idB);
    // The embedded team of a membership row is filtered the same way.
    auto emb = be->request("GET", QStringLiteral("/rest/v1/members?select=team_id,teams(invite_code)"), {}, b.accessToken);
    // Searches the raw body rather than one field, so the code is found at whatever depth the
    // embedded team puts it.
    EXPECT_FALSE(emb.body.contains(teamA[QStringLiteral("invite_code")].toString().toUtf8()));
}

TEST_F(DevSecurity, OutsiderCannotWriteOrDeleteAnotherTeamsRows)
{
    // New card into A's team, or overwriting A's card through its id.
    auto add = upsertCard(b.accessToken, idA, QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("침입"));
    // The id is new here, so the refusal can only be about the target team. 42501 is PostgreSQL's
    // code for insufficient privilege, which shows that the database itself turned the row down.
    EXPECT_EQ(add.status, 403) << add.body.toStdString();
    EXPECT_EQ(add.json()[QStringLiteral("code")].toString(), QStringLiteral("42501"));
    EXPECT_EQ(upsertCard(b.accessToken, idA, cardA, QStringLiteral("덮어쓰기")).status, 403);
    // Here the new row names B's own team, so it would be acceptable by itself. What must stop it
    // is the existing row, which belongs to A's team; a check on the new values alone would let
    // the card be moved.
    EXPECT_EQ(upsertCard(b.accessToken, idB, cardA, QStringLiteral("내 팀으로 옮기기")).status, 403);
    // Updates and deletes through filters touch nothing.
    auto patch = be->request("PATCH", QStringLiteral("/rest/v1/team_cards?id=eq.%1").arg(cardA), R"({"text":"바꿈","deleted_at":"2025-01-01T00:00:00"})",
                             b.accessToken, {{"Prefer", "return=representation"}});
    EXPECT_EQ(patch.status, 200);
    EXPECT_TRUE(patch.json().toArray().isEmpty());
    auto folders = be->request("PATCH", QStringLiteral("/rest/v1/team_folders?team_id=eq.%1").arg(idA), R"({"deleted_at":"2025-01-01T00:00:00"})",
                               b.accessToken, {{"Prefer", "return=representation"}});
    EXPECT_TRUE(folders.json().toArray().isEmpty());
    // The expected answers differ by table: cards and teams refuse the delete outright with 403,
    // while members and presence accept the request and match no row. A 204 does not say how many
    // rows went, so A's rows are counted at the end.
    EXPECT_EQ(be->request("DELETE", QStringLiteral("/rest/v1/team_cards?id=eq.%1").arg(cardA), {}, b.accessToken).status, 403);
    EXPECT_EQ(be->request("DELETE", QStringLiteral("/rest/v1/members?team_id=eq.%1").arg(idA), {}, b.accessToken).status, 204);
    EXPECT_EQ(be->request("DELETE", QStringLiteral("/rest/v1/presence?team_id=eq.%1").arg(idA), {}, b.accessToken).status, 204);
    EXPECT_EQ(be->request("DELETE", QStringLiteral("/rest/v1/teams?id=eq.%1").arg(idA), {}, b.accessToken).status, 403);
    // The team row: its name only by its members, its code and creator by nobody.
    auto rename = be->request("PATCH", QStringLiteral("/rest/v1/teams?id=eq.%1").arg(idA), R"({"name":"빼앗김"})",
                              b.accessToken, {{"Prefer", "return=representation"}});
    EXPECT_EQ(rename.status, 200) << rename.body.toStdString();
    EXPECT_TRUE(rename.json().toArray().isEmpty()) << rename.body.toStdString();
    // The same request from a member must work, otherwise the empty result for B would prove
    // little. It changes the stored name, so from here on teamA holds the old one.
    auto ownRename = be->request("PATCH", QStringLiteral("/rest/v1/teams?id=eq.%1").arg(idA), R"({"name":"새 이름","description":"설명"})",
                                 a.accessToken, {{"Prefer", "return=representation"}});
    ASSERT_EQ(ownRename.json().toArray().size(), 1) << ownRename.body.toStdString();
    EXPECT_EQ(ownRename.json()[0][QStringLiteral("name")].toString(), QStringLiteral("새 이름"));
    // A can update this row, as the rename just showed, so the 403 is about the column: even a
    // member cannot set the invite code.
    EXPECT_EQ(be->request("PATCH", QStringLiteral("/rest/v1/teams?id=eq.%1").arg(idA), R"({"invite_code":"ABCDEFGH"})", a.accessToken).status, 403);
    // Integer division accepts any 4xx status, so 400 and 409 both give 4. The check is that an
    // empty name is rejected, not which code reports it.
    EXPECT_EQ(be->request("PATCH", QStringLiteral("/rest/v1/teams?id=eq.%1").arg(idA), R"({"name":""})", a.accessToken).status / 100, 4);
    // Presence: not in A's team, and never as somebody else.
    auto pres = be->request("POST", QStringLiteral("/rest/v1/presence?on_conflict=team_id,user_id"),
                            json(QJsonArray{QJsonObject{{QStringLiteral("team_id"), idA}, {QStringLiteral("user_id"), b.userId}, {QStringLiteral("state"), QStringLiteral("team")}}}),
                            b.accessToken, {{"Prefer", "resolution=merge-duplicates"}});
    EXPECT_EQ(pres.status, 403) << pres.body.toStdString();
    auto spoof = be->request("POST", QStringLiteral("/rest/v1/presence?on_conflict=team_id,user_id"),
                             json(QJsonArray{QJsonObject{{QStringLiteral("team_id"), idB}, {QStringLiteral("user_id"), a.userId}, {QStringLiteral("state"), QStringLiteral("team")}}}),
                             b.accessToken, {{"Prefer", "resolution=merge-duplicates"}});
    EXPECT_NE(spoof.status, 201) << spoof.body.toStdString();
    // Membership rows: not A's photo, not a role, not a direct insert.
    auto photo = be->request("PATCH", QStringLiteral("/rest/v1/members?user_id=eq.%1").arg(a.userId), R"({"photo_at":null})", b.accessToken, {{"Prefer", "return=representation"}});
    EXPECT_TRUE(photo.json().toArray().isEmpty());
    // The raw string ends just after the opening quote of the team_id value; idA and the closing
    // quote and brace complete the object. B's own row is the target, so the refusal concerns the
    // new role and team.
    EXPECT_EQ(be->request("PATCH", QStringLiteral("/rest/v1/members?user_id=eq.%1").arg(b.userId), R"({"role":"owner","team_id":")" + idA.toUtf8() + "\"}", b.accessToken).status, 403);
    // Inserting a membership directly would bypass the invite code, so the only way in that the
    // tests accept is the join_team call.
    auto insert = be->request("POST", QStringLiteral("/rest/v1/members"),
                              json(QJsonObject{{QStringLiteral("team_id"), idA}, {QStringLiteral("user_id"), b.userId}, {QStringLiteral("display_name"), QStringLiteral("B")}}),
                              b.accessToken);
    EXPECT_EQ(insert.status, 403) << insert.body.toStdString();

    // All of A's rows are as they were.
    EXPECT_EQ(cardTextAsA(), QStringLiteral("A의 카드"));
    // The counts are taken with A's token, since B would see zero rows whether or not they still
    // exist.
    EXPECT_EQ(be->request("GET", QStringLiteral("/rest/v1/members?select=user_id&team_id=eq.%1").arg(idA), {}, a.accessToken).json().toArray().size(), 1);
    EXPECT_EQ(be->request("GET", QStringLiteral("/rest/v1/presence?select=user_id&team_id=eq.%1").arg(idA), {}, a.accessToken).json().toArray().size(), 1);
    // Folders are marked as deleted rather than removed, so the filter on deleted_at is needed:
    // had B's update above gone through, the row would still exist but would not be counted here.
    EXPECT_EQ(be->request("GET", QStringLiteral("/rest/v1/team_folders?select=name&deleted_at=is.null&team_id=eq.%1").arg(idA), {}, a.accessToken).json().toArray().size(), 1);
}

TEST_F(DevSecurity, JoiningNeedsTheCodeAndThePreviewRevealsNoMore)
{
    // An empty code, a well-formed but unknown one, the team's own id and text with SQL quoting.
    // All give the same error, so knowing the id does not help and the answer does not tell which
    // kind of wrong it was.
    for (const QString& code : {QStringLiteral(""), QStringLiteral("AAAAAAAAAA"), idA, QStringLiteral("' or 1=1 --")}) {
        auto j = be->request("POST", QStringLiteral("/rest/v1/rpc/join_team"), json(QJsonObject{{QStringLiteral("p_code"), code}, {QStringLiteral("p_display_name"), QStringLiteral("B")}}), b.accessToken);
        EXPECT_EQ(j.status, 400) << code.toStdString();
        EXPECT_TRUE(j.json()[QStringLiteral("message")].toString().contains(QLatin1String("invite not found")));
    }
    // Nobody signed in gets a membership or a team.
    const QByteArray args = json(QJsonObject{{QStringLiteral("p_code"), teamA[QStringLiteral("invite_code")]}, {QStringLiteral("p_display_name"), QStringLiteral("X")}});
    EXPECT_NE(be->request("POST", QStringLiteral("/rest/v1/rpc/join_team"), args).status, 200);
    EXPECT_NE(be->request("POST", QStringLiteral("/rest/v1/rpc/join_team"), args, be->key()).status, 200);
    EXPECT_NE(be->request("POST", QStringLiteral("/rest/v1/rpc/create_team"), R"({"p_name":"x","p_display_name":"x","p_description":""})").status, 200);
    // Internal helpers are not callable.
    EXPECT_NE(be->request("POST", QStringLiteral("/rest/v1/rpc/new_invite_code"), "{}", b.accessToken).status, 200);
    EXPECT_NE(be->request("POST", QStringLiteral("/rest/v1/rpc/is_team_member"), json(QJsonObject{{QStringLiteral("p_team"), idA}})).status, 200);

    // The preview answers a signed-in user and, before sign-in, the publishable key alike:
    // name, description, count and members' name/role/now, nothing else.
    const QByteArray code = json(QJsonObject{{QStringLiteral("p_code"), teamA[QStringLiteral("invite_code")]}});
    // Both callers go through identical checks, so a field that shows up for one of them only
    // would make the test fail.
    for (const QString& who : {b.accessToken, be->key()}) {
        auto p = be->request("POST", QStringLiteral("/rest/v1/rpc/invite_preview"), code, who);
        ASSERT_EQ(p.status, 200) << p.body.toStdString();
        // QJsonObject returns its keys sorted, hence the alphabetical order here. The comparison
        // is exact, so any field added to the preview fails this test until it is listed on
        // purpose.
        EXPECT_EQ(p.json().toObject().keys(), (QStringList{QStringLiteral("count"), QStringLiteral("description"), QStringLiteral("members"), QStringLiteral("name")}));
        EXPECT_EQ(p.json()[QStringLiteral("name")].toString(), teamA[QStringLiteral("name")].toString());
        for (const QJsonValue& m : p.json()[QStringLiteral("members")].toArray())
            EXPECT_EQ(m.toObject().keys(), (QStringList{QStringLiteral("name"), QStringLiteral("now"), QStringLiteral("role")}));
        EXPECT_FALSE(p.body.contains(a.userId.toUtf8()));
        // Uses the id as the server spelled it, not the upper-case idA: contains() is
        // case-sensitive and would miss a differently written id.
        EXPECT_FALSE(p.body.contains(teamA[QStringLiteral("id")].toString().toUtf8()));
        // A wrong code reveals nothing, signed in or not.
        for (const QString& wrong : {QStringLiteral(""), QStringLiteral("AAAAAAAAAA"), idA, QStringLiteral("' or 1=1 --")}) {
            auto w = be->request("POST", QStringLiteral("/rest/v1/rpc/invite_preview"), json(QJsonObject{{QStringLiteral("p_code"), wrong}}), who);
            EXPECT_EQ(w.status, 400) << wrong.toStdString();
            EXPECT_TRUE(w.json()[QStringLiteral("message")].toString().contains(QLatin1String("invite not found"))) << w.body.toStdString();
            EXPECT_FALSE(w.body.contains(teamA[QStringLiteral("name")].toString().toUtf8()));
        }
    }
    // Still nothing of A's team readable after a preview, signed in or not.
    EXPECT_TRUE(be->request("GET", QStringLiteral("/rest/v1/team_cards?select=id&team_id=eq.%1").arg(idA), {}, b.accessToken).json().toArray().isEmpty());
    // Here the key stands in for the user token. A table may refuse the request with 401 or answer
    // with an empty list; both leave the caller without rows.
    for (const char* table : {"teams", "members", "presence", "team_folders", "team_cards"}) {
        auto r = be->request("GET", QStringLiteral("/rest/v1/%1?select=*").arg(QLatin1String(table)), {}, be->key());
        EXPECT_TRUE(r.status == 401 || r.json().toArray().isEmpty()) << table << ' ' << r.body.toStdString();
    }
}

TEST_F(DevSecurity, AvatarsAreWrittenOnlyByTheirOwnerAndReadOnlyByTeamMates)
{
    // The object name is the user's id in lower case plus the extension. Ownership is tied to that
    // name, as the refusal of other.png below shows.
    const QString objA = a.userId.toLower() + QStringLiteral(".png");
    // The eight signature bytes of a PNG and one more byte. The explicit length keeps the
    // signature at exactly those bytes, and the content differs from the "B" uploads, so a
    // replaced file shows up in the comparison.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + "A";
    ASSERT_EQ(be->request("POST", QStringLiteral("/storage/v1/object/avatars/") + objA, png, a.accessToken, {{"Content-Type", "image/png"}, {"x-upsert", "true"}}).status, 200);
    // B: no overwrite (upsert or update), no removal, no read while not a team-mate.
    EXPECT_EQ(be->request("POST", QStringLiteral("/storage/v1/object/avatars/") + objA, "B", b.accessToken, {{"Content-Type", "image/png"}, {"x-upsert", "true"}}).status, 403);
    EXPECT_NE(be->request("PUT", QStringLiteral("/storage/v1/object/avatars/") + objA, "B", b.accessToken, {{"Content-Type", "image/png"}}).status, 200);
    // The bulk delete answers with the objects it removed, so B's attempt shows as an empty list.
    // The reads by A and B further down confirm that the file is still there.
    auto rm = be->request("DELETE", QStringLiteral("/storage/v1/object/avatars"), json(QJsonObject{{QStringLiteral("prefixes"), QJsonArray{objA}}}), b.accessToken);
    EXPECT_TRUE(rm.json().toArray().isEmpty()) << rm.body.toStdString();
    // Expected to be 404 and not 403, so the answer does not reveal whether this user has an
    // avatar.
    EXPECT_EQ(be->request("GET", QStringLiteral("/storage/v1/object/avatars/") + objA, {}, b.accessToken).status, 404);
    EXPECT_EQ(be->request("GET", QStringLiteral("/storage/v1/object/avatars/") + objA).status, 404);
    // B's own object under another name is refused too: one object per user, named by the user.
    EXPECT_EQ(be->request("POST", QStringLiteral("/storage/v1/object/avatars/other.png"), png, b.accessToken, {{"Content-Type", "image/png"}}).status, 403);
    // Once B joins A's team, B reads A's avatar, and still cannot replace it.
    ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/rpc/join_team"),
                          json(QJsonObject{{QStringLiteral("p_code"), teamA[QStringLiteral("invite_code")]}, {QStringLiteral("p_display_name"), QStringLiteral("B")}}), b.accessToken).status, 200);
    auto got = be->request("GET", QStringLiteral("/storage/v1/object/avatars/") + objA, {}, b.accessToken);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, png);
    // Sharing a team grants reading, not writing. The last line then reads the file as its owner
    // and compares the bytes, which catches a write that took place despite the 403.
    EXPECT_EQ(be->request("POST", QStringLiteral("/storage/v1/object/avatars/") + objA, "B", b.accessToken, {{"Content-Type", "image/png"}, {"x-upsert", "true"}}).status, 403);
    EXPECT_EQ(be->request("GET", QStringLiteral("/storage/v1/object/avatars/") + objA, {}, a.accessToken).body, png);
}

TEST_F(DevSecurity, ExpiredAndForgedTokensAreRefusedEverywhere)
{
    // Forged: signed with another key, unsigned, or our token with its claims changed.
    const auto b64 = [](const QByteArray& d) { return d.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); };
    // The second of the three dot-separated parts holds the claims. Reusing those of a live token
    // keeps user and expiry plausible, so what the server has to notice is the signature.
    const QByteArray claims = QJsonDocument::fromJson(QByteArray::fromBase64(a.accessToken.split(QLatin1Char('.'))[1].toUtf8(), QByteArray::Base64UrlEncoding)).toJson(QJsonDocument::Compact);
    QJsonObject elevated = QJsonDocument::fromJson(claims).object();
    elevated[QStringLiteral("role")] = QStringLiteral("service_role");
    const QByteArray head = b64(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = b64(claims);
    // A correct HS256 signature over "head.body", made with a different key. The token is
    // well-formed in every respect except that the server's own key does not reproduce the
    // signature.
    const QByteArray otherKey = b64(QMessageAuthenticationCode::hash(head + '.' + body, "not the server's secret", QCryptographicHash::Sha256));
    // In order: signed with the other key, "alg":"none" with an empty signature, the genuine
    // header and signature around claims with the role raised, and text that is no JWT. The first
    // one is used again for the channel checks.
    const QString forged[] = {
        QString::fromUtf8(head + '.' + body + '.' + otherKey),
        QString::fromUtf8(b64(R"({"alg":"none","typ":"JWT"})") + '.' + body + '.'),
        a.accessToken.section(QLatin1Char('.'), 0, 0) + QLatin1Char('.') + QString::fromUtf8(b64(json(elevated))) + QLatin1Char('.') + a.accessToken.section(QLatin1Char('.'), 2, 2),
        QStringLiteral("garbage"),
    };
    // The REST status is checked exactly; for the auth and storage services it is enough that the
    // call does not succeed, since they report the refusal in their own ways.
    for (const QString& t : forged) {
        EXPECT_EQ(be->request("GET", QStringLiteral("/rest/v1/team_cards?select=id"), {}, t).status, 401) << t.toStdString();
        EXPECT_NE(be->request("GET", QStringLiteral("/auth/v1/user"), {}, t).status, 200);
        EXPECT_NE(be->request("POST", QStringLiteral("/storage/v1/object/avatars/x.png"), "x", t).status, 200);
    }
    RealtimeClient rt;
    ASSERT_TRUE(rt.connectTo(*be));
    // The socket stays open for another join at the end of the test. The refs 7 and 8 keep the two
    // replies apart.
    EXPECT_EQ(rt.join(idA, forged[0], QStringLiteral("7"))[QStringLiteral("status")].toString(), QStringLiteral("error"));

    // A channel whose token is swapped for a forged one is closed; a valid swap keeps it.
    RealtimeClient live;
    ASSERT_TRUE(live.connectTo(*be));
    ASSERT_EQ(live.join(idA, a.accessToken, QStringLiteral("9"))[QStringLiteral("status")].toString(), QStringLiteral("ok"));
    const QString topic = QStringLiteral("realtime:team-") + idA.toLower();
    // Sends a new token for a channel that is already joined. It does not wait for an answer, so a
    // caller has to follow it with caughtUp() or wait for the close.
    auto swap = [&](const QString& token) {
        live.ws.sendTextMessage(QString::fromUtf8(json(QJsonObject{{QStringLiteral("topic"), topic}, {QStringLiteral("event"), QStringLiteral("access_token")},
                                                                   {QStringLiteral("payload"), QJsonObject{{QStringLiteral("access_token"), token}}},
                                                                   {QStringLiteral("ref"), QStringLiteral("10")}})));
    };
    auto closedChannel = [&] {
        for (const QJsonObject& m : live.messages)
            if (m[QStringLiteral("event")].toString() == QLatin1String("phx_close"))
                return true;
        return false;
    };
    // A member on its own socket sees the change the closed channel must not.
    RealtimeClient witness;
    ASSERT_TRUE(witness.connectTo(*be));
    ASSERT_EQ(witness.join(idA, a.accessToken, QStringLiteral("11"))[QStringLiteral("status")].toString(), QStringLiteral("ok"));
    swap(be->signIn(a.email).accessToken);
    // The heartbeat goes out after the swap, so once it is answered the server has dealt with the
    // swap, and a close caused by it would already be in the list. Checking without this wait
    // could pass too early.
    ASSERT_TRUE(live.caughtUp());
    EXPECT_FALSE(closedChannel());
    swap(forged[0]);
    EXPECT_TRUE(spinUntil(closedChannel, 5000));
    ASSERT_EQ(upsertCard(a.accessToken, idA, cardA, QStringLiteral("닫힌 뒤")).status, 201);
    // First the witness shows that the change was delivered, then the heartbeat drains the closed
    // channel's socket. Only after both does a count of zero mean that the change was withheld and
    // not merely late.
    ASSERT_TRUE(spinUntil([&] { return witness.changes(QStringLiteral("team_cards")) >= 1; }, 10000));
    ASSERT_TRUE(live.caughtUp());
    EXPECT_EQ(live.changes(), 0);

    // Expired: the suite's tokens live 8 s.
    const QString old = a.accessToken;
    DevBackend::Reply r;
    // Polls with the same token until the server stops accepting it, instead of sleeping for a
    // computed time. The loop ends on any status other than 200; the lines below check that expiry
    // was the reason.
    ASSERT_TRUE(testwait::poll([&] {
        r = be->request("GET", QStringLiteral("/rest/v1/team_cards?select=id"), {}, old);
        return r.status != 200;
    }, 60000, 100));
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.json()[QStringLiteral("message")].toString(), QStringLiteral("JWT expired"));
    EXPECT_NE(be->request("GET", QStringLiteral("/storage/v1/object/avatars/x.png"), {}, old).status, 200);
    // The auth service is expected to answer 403 where the REST service answers 401, so client
    // code cannot rely on a single status for an expired token.
    EXPECT_EQ(be->request("GET", QStringLiteral("/auth/v1/user"), {}, old).status, 403);
    EXPECT_EQ(rt.join(idA, old, QStringLiteral("8"))[QStringLiteral("status")].toString(), QStringLiteral("error"));
}

TEST_F(DevSecurity, RealtimeDeliversOnlyToMembersWhoMaySeeTheRow)
{
    // Three sockets on the same channel: A as a member, B with a valid token but no membership,
    // and one without a token.
    RealtimeClient member, outsider, anon;
    ASSERT_TRUE(member.connectTo(*be) && outsider.connectTo(*be) && anon.connectTo(*be));
    auto okA = member.join(idA, a.accessToken);
    ASSERT_EQ(okA[QStringLiteral("status")].toString(), QStringLiteral("ok"));
    ASSERT_EQ(okA[QStringLiteral("response")][QStringLiteral("postgres_changes")].toArray().size(), 4);
    // The outsider may open the channel, but gets nothing through it.
    EXPECT_EQ(outsider.join(idA, b.accessToken)[QStringLiteral("status")].toString(), QStringLiteral("ok"));
    EXPECT_EQ(anon.join(idA, QString())[QStringLiteral("status")].toString(), QStringLiteral("ok"));

    // Two card changes and one membership change in A's team. The counts below add up from here,
    // so another write in this test shifts the later numbers too.
    ASSERT_EQ(upsertCard(a.accessToken, idA, cardA, QStringLiteral("고침")).status, 201);
    ASSERT_EQ(upsertCard(a.accessToken, idA, QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("새 카드")).status, 201);
    ASSERT_EQ(be->request("PATCH", QStringLiteral("/rest/v1/members?user_id=eq.%1").arg(a.userId), R"({"photo_at":"2025-01-01T00:00:00"})", a.accessToken).status, 204);
    // Changes in B's own team do not reach the channel of A's team either.
    ASSERT_EQ(upsertCard(b.accessToken, idB, QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("B 카드")).status, 201);
    ASSERT_TRUE(spinUntil([&] { return member.changes(QStringLiteral("team_cards")) >= 2 && member.changes(QStringLiteral("members")) >= 1; }, 10000)) << be->log().toStdString();
    // One more change in A's team, after B's: once it has arrived, B's would have.
    ASSERT_EQ(be->request("PATCH", QStringLiteral("/rest/v1/members?user_id=eq.%1").arg(a.userId), R"({"photo_at":"2025-01-02T00:00:00"})", a.accessToken).status, 204);
    ASSERT_TRUE(spinUntil([&] { return member.changes(QStringLiteral("members")) >= 2; }, 10000)) << be->log().toStdString();
    ASSERT_TRUE(member.caughtUp() && outsider.caughtUp() && anon.caughtUp());
    // The waits above use >=, this check uses ==. B's card would have made it 3, so the exact
    // count shows that the change in the other team stayed out of this channel.
    EXPECT_EQ(member.changes(QStringLiteral("team_cards")), 2);
    EXPECT_EQ(outsider.changes(), 0);
    EXPECT_EQ(anon.changes(), 0);

    // After leaving, the former member's events stop; a member that joins starts getting them.
    ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/rpc/join_team"),
                          json(QJsonObject{{QStringLiteral("p_code"), teamA[QStringLiteral("invite_code")]}, {QStringLiteral("p_display_name"), QStringLiteral("B")}}), b.accessToken).status, 200);
    ASSERT_EQ(upsertCard(a.accessToken, idA, cardA, QStringLiteral("모두에게")).status, 201);
    // The outsider did not join the channel again. Its open channel starts to deliver once the
    // membership exists, so the right to see a row is judged when the change happens, not fixed at
    // join time.
    EXPECT_TRUE(spinUntil([&] { return outsider.changes(QStringLiteral("team_cards")) == 1; }, 10000));
    ASSERT_EQ(be->request("DELETE", QStringLiteral("/rest/v1/members?team_id=eq.%1&user_id=eq.%2").arg(idA, b.userId), {}, b.accessToken).status, 204);
    // Taken after the leave and before the next write. The comparison is with this count and not
    // with zero, since one card change has already arrived legitimately.
    const int before = outsider.changes(QStringLiteral("team_cards"));
    ASSERT_EQ(upsertCard(a.accessToken, idA, cardA, QStringLiteral("떠난 뒤")).status, 201);
    // Four card changes by now: the two at the start, the one sent while B was a member, and this
    // one. Seeing the fourth on the member's socket proves that it was sent out before the
    // outsider's count is read.
    ASSERT_TRUE(spinUntil([&] { return member.changes(QStringLiteral("team_cards")) >= 4; }, 10000));
    ASSERT_TRUE(outsider.caughtUp());
    EXPECT_EQ(outsider.changes(QStringLiteral("team_cards")), before);
    // The member saw the leave as a members change.
    EXPECT_TRUE(spinUntil([&] {
        // Matches on the type alone without looking at the table; leaving the team is the one
        // delete that this test requests.
        for (const QJsonObject& m : member.messages)
            if (m[QStringLiteral("payload")][QStringLiteral("data")][QStringLiteral("type")].toString() == QLatin1String("DELETE"))
                return true;
        return false;
    }, 5000));
}

TEST_F(DevSecurity, BrokenWebSocketInputClosesThatSocketOnly)
{
    RealtimeClient good;
    ASSERT_TRUE(good.connectTo(*be));
    ASSERT_EQ(good.join(idA, a.accessToken)[QStringLiteral("status")].toString(), QStringLiteral("ok"));

    // Not JSON, a binary frame, an oversized message: each ends only its own connection.
    for (int kind = 0; kind < 3; ++kind) {
        // A new client for each kind, because the server ends the connection and closed is not
        // reset. The good client stays connected throughout and is tested at the end.
        RealtimeClient bad;
        ASSERT_TRUE(bad.connectTo(*be));
        if (kind == 0)
            bad.ws.sendTextMessage(QStringLiteral("{not json"));
        else if (kind == 1)
            bad.ws.sendBinaryMessage(QByteArray(16, '\0'));
        else
            bad.ws.sendTextMessage(QString(2 * 1024 * 1024, QLatin1Char('x')));
        EXPECT_TRUE(spinUntil([&] { return bad.closed; }, 10000)) << kind;
    }
    // One socket holds at most 100 channels.
    RealtimeClient greedy;
    ASSERT_TRUE(greedy.connectTo(*be));
    // The teams are random, which works because joining a channel does not require membership.
    // Each join gets its own ref, 100 to 199, so that its reply is not confused with an earlier
    // one; the next join, with ref 999, is the 101st.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(greedy.join(QUuid::createUuid().toString(QUuid::WithoutBraces), a.accessToken, QString::number(100 + i))[QStringLiteral("status")].toString(),
                  QStringLiteral("ok")) << i;
    EXPECT_EQ(greedy.join(QUuid::createUuid().toString(QUuid::WithoutBraces), a.accessToken, QStringLiteral("999"))[QStringLiteral("status")].toString(),
              QStringLiteral("error"));

    // Raw bytes that are no WebSocket frame after a valid handshake.
    QTcpSocket raw;
    const QUrl u(be->url());
    raw.connectToHost(QStringLiteral("127.0.0.1"), quint16(u.port()));
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write("GET /realtime/v1/websocket?apikey=" + be->key().toUtf8() + "&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return raw.bytesAvailable() > 0; }, 5000));
    // 101 means that the upgrade succeeded, so the bytes that follow reach the frame parser and
    // not the HTTP one.
    EXPECT_TRUE(raw.readAll().startsWith("HTTP/1.1 101"));
    // A first byte of 0xff sets all three reserved bits and opcode 15, neither of which was
    // negotiated or is defined by the WebSocket protocol, so the server has to fail the
    // connection.
    raw.write(QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 14));
    EXPECT_TRUE(spinUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; }, 10000));
    // An upgrade with a wrong key or path is refused before it starts.
    QTcpSocket nokey;
    nokey.connectToHost(QStringLiteral("127.0.0.1"), quint16(u.port()));
    ASSERT_TRUE(nokey.waitForConnected(5000));
    nokey.write("GET /realtime/v1/websocket?apikey=wrong HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return nokey.bytesAvailable() > 0; }, 5000));
    // The refusal comes as an ordinary HTTP response in place of the 101, so no WebSocket exists
    // at that point.
    EXPECT_TRUE(nokey.readAll().startsWith("HTTP/1.1 401"));

    // The good connection still gets its changes; heartbeats are answered.
    ASSERT_EQ(upsertCard(a.accessToken, idA, cardA, QStringLiteral("살아 있음")).status, 201);
    // One change since this client joined, and exactly one delivered, after all the broken
    // connections above have come and gone on the same server.
    EXPECT_TRUE(spinUntil([&] { return good.changes(QStringLiteral("team_cards")) == 1; }, 10000));
    good.ws.sendTextMessage(QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})"));
    EXPECT_TRUE(spinUntil([&] {
        for (const QJsonObject& m : good.messages)
            if (m[QStringLiteral("ref")].toString() == QLatin1String("hb") && m[QStringLiteral("payload")][QStringLiteral("status")].toString() == QLatin1String("ok"))
                return true;
        return false;
    }, 5000));
}

// The realtime socket's own timers: a channel ends when its token runs out, whether or not a
// change arrives, and a socket that sends nothing is dropped.
class DevRealtimeTimers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        varno::testing::DevBackendOptions o;
        o.jwtExpSecs = 5;
        // This server drops quiet sockets, so a client that has to survive must send something
        // regularly; the tests here do so every 500 or 700 ms.
        o.extraArgs = {QStringLiteral("--realtime-idle"), QStringLiteral("2")};
        be = new DevBackend(o);
        ASSERT_TRUE(be->start()) << be->lastError().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete be;
        be = nullptr;
    }
    // Reads the exp claim, in whole seconds since the epoch, from the middle part of a token
    // without checking the signature. A double holds such values exactly. A token that cannot be
    // parsed gives 0.
    static qint64 expOf(const QString& token)
    {
        const QByteArray claims = QByteArray::fromBase64(token.section(QLatin1Char('.'), 1, 1).toUtf8(), QByteArray::Base64UrlEncoding);
        return qint64(QJsonDocument::fromJson(claims).object()[QStringLiteral("exp")].toDouble());
    }
    static DevBackend* be;
};

DevBackend* DevRealtimeTimers::be = nullptr;

TEST_F(DevRealtimeTimers, AChannelEndsWhenItsTokenExpiresAndARefreshedOneLivesOn)
{
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const auto a = be->signIn(QStringLiteral("t-%1@example.com").arg(tag));
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    auto t = be->request("POST", QStringLiteral("/rest/v1/rpc/create_team"), R"({"p_name":"T","p_display_name":"T","p_description":""})",
                         a.accessToken, {{"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(t.status, 200) << t.body.toStdString();
    const QString team = t.json()[QStringLiteral("id")].toString().toLower();
    const QString topic = QStringLiteral("realtime:team-") + team;

    RealtimeClient lapsed, kept;
    ASSERT_TRUE(lapsed.connectTo(*be) && kept.connectTo(*be));
    // Both sockets beat from the start. Otherwise the idle limit could close them first, and the
    // test would see a dropped socket instead of an expired channel.
    lapsed.heartbeatEvery(500);
    kept.heartbeatEvery(500);
    // The ref doubles as join_ref, and the messages that end this channel are expected to carry
    // "4" again. Using it on both sockets is fine, since each client searches only its own
    // messages.
    ASSERT_EQ(lapsed.join(team, a.accessToken, QStringLiteral("4"))[QStringLiteral("status")].toString(), QStringLiteral("ok"));
    ASSERT_EQ(kept.join(team, a.accessToken, QStringLiteral("4"))[QStringLiteral("status")].toString(), QStringLiteral("ok"));

    // Well before the first token runs out, one socket gets a newer token (two seconds later).
    spin(2500);
    const auto fresh = be->signIn(a.email);
    ASSERT_TRUE(fresh.ok);
    ASSERT_GE(expOf(fresh.accessToken), expOf(a.accessToken) + 2);
    kept.ws.sendTextMessage(QString::fromUtf8(json(QJsonObject{{QStringLiteral("topic"), topic}, {QStringLiteral("event"), QStringLiteral("access_token")},
                                                               {QStringLiteral("payload"), QJsonObject{{QStringLiteral("access_token"), fresh.accessToken}}},
                                                               {QStringLiteral("ref"), QStringLiteral("5")}, {QStringLiteral("join_ref"), QStringLiteral("4")}})));

    // Nothing changes in the database, yet at exp the hosted form arrives: a "system" error
    // naming the expiry, then the channel's close.
    auto systemError = [](const RealtimeClient& c) {
        for (const QJsonObject& m : c.events(QStringLiteral("system")))
            if (m[QStringLiteral("payload")][QStringLiteral("status")].toString() == QLatin1String("error"))
                return m;
        return QJsonObject();
    };
    ASSERT_TRUE(spinUntil([&] { return !lapsed.events(QStringLiteral("phx_close")).isEmpty(); }, 10000)) << be->log().toStdString();
    // The close must not come early. Both sides are whole seconds, so a close within the very
    // second of exp passes.
    EXPECT_GE(QDateTime::currentSecsSinceEpoch(), expOf(a.accessToken));
    const QJsonObject sys = systemError(lapsed);
    ASSERT_FALSE(sys.isEmpty());
    const QJsonObject p = sys[QStringLiteral("payload")].toObject();
    EXPECT_EQ(p[QStringLiteral("extension")].toString(), QStringLiteral("system"));
    EXPECT_TRUE(p[QStringLiteral("message")].toString().startsWith(QStringLiteral("Token has expired "))) << p[QStringLiteral("message")].toString().toStdString();
    EXPECT_EQ(p[QStringLiteral("channel")].toString(), QStringLiteral("team-") + team);
    EXPECT_EQ(sys[QStringLiteral("topic")].toString(), topic);
    EXPECT_EQ(sys[QStringLiteral("join_ref")].toString(), QStringLiteral("4"));
    const QJsonObject close = lapsed.events(QStringLiteral("phx_close")).first();
    EXPECT_EQ(close[QStringLiteral("join_ref")].toString(), QStringLiteral("4"));
    EXPECT_EQ(close[QStringLiteral("ref")].toString(), QStringLiteral("4"));
    // The position in the list is the order of arrival, so this checks that the client is told the
    // reason before the channel closes.
    EXPECT_LT(lapsed.messages.indexOf(sys), lapsed.messages.indexOf(close));
    EXPECT_FALSE(lapsed.closed) << "only the channel ends, not the socket";
    // The kept channel was joined with the same token that has just run out, so its silence shows
    // that the pushed token replaced the old expiry.
    EXPECT_TRUE(systemError(kept).isEmpty());

    // A change after that reaches the refreshed channel only.
    ASSERT_EQ(be->request("POST", QStringLiteral("/rest/v1/team_cards?on_conflict=id"),
                          json(QJsonArray{QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)}, {QStringLiteral("team_id"), team},
                                                      {QStringLiteral("folder"), QStringLiteral("F")}, {QStringLiteral("position"), 0}, {QStringLiteral("text"), QStringLiteral("뒤에")},
                                                      {QStringLiteral("note"), QString()}, {QStringLiteral("created_at"), QStringLiteral("2025-03-14T09:26:53.589")},
                                                      {QStringLiteral("deleted_at"), QJsonValue()}}}),
                          fresh.accessToken, {{"Prefer", "resolution=merge-duplicates"}}).status, 201);
    EXPECT_TRUE(spinUntil([&] { return kept.changes(QStringLiteral("team_cards")) == 1; }, 5000));
    EXPECT_EQ(lapsed.changes(), 0);

    // The pushed token's own exp ends the other channel in turn.
    ASSERT_TRUE(spinUntil([&] { return !systemError(kept).isEmpty(); }, 10000));
    // The lower bound is the second token's exp, at least 2 s after the first. Had the server kept
    // the old expiry time, the channel would have ended before this.
    EXPECT_GE(QDateTime::currentSecsSinceEpoch(), expOf(fresh.accessToken));
}

TEST_F(DevRealtimeTimers, ASilentSocketIsClosedAndAHeartbeatingOneStays)
{
    RealtimeClient silent, beating, pinging;
    ASSERT_TRUE(silent.connectTo(*be) && beating.connectTo(*be) && pinging.connectTo(*be));
    beating.heartbeatEvery(700);
    // WebSocket pings count as traffic too, as on the hosted socket layer.
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout, [&] { pinging.ws.ping(); });
    ping.start(700);

    ASSERT_TRUE(spinUntil([&] { return silent.closed; }, 10000));
    // The server ends the idle socket with a regular close frame, code 1000, rather than just
    // cutting the connection, which a client would see as an abnormal closure.
    EXPECT_EQ(silent.ws.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    // The other two opened at about the same time as the silent one. Waiting on past its close
    // shows that their traffic keeps renewing the limit and did not just postpone it once.
    spin(3000);
    EXPECT_FALSE(beating.closed);
    EXPECT_FALSE(pinging.closed);
    EXPECT_EQ(beating.ws.state(), QAbstractSocket::ConnectedState);
}

} // namespace
