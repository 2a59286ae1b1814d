// The client against the local stand-in of the hosted backend (real PostgreSQL, row rules,
// procedures, realtime triggers, storage). The two sides share no code: these tests are where
// two readings of the public protocols have to meet.

#include "DevBackend.h"

#include "platform/backend/Backend.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace varno::backend;
using varno::testing::DevBackend;
using varno::testing::DevBackendOptions;

namespace {

// Turns a callback-style call into a blocking one: it starts the call, then waits until the
// callback has stored its result or ms have passed. An empty optional means no answer in time,
// while a filled one holds a value or an error. Callers have to name T, since it cannot be deduced
// from a lambda passed as std::function.
template <class T>
std::optional<Result<T>> await(const std::function<void(Callback<T>)> &start, int ms = 15000)
{
    // The result slot is shared with the callback because an answer may arrive after the wait has
    // timed out and this function has returned. A local variable captured by reference would be
    // gone by then.
    auto out = std::make_shared<std::optional<Result<T>>>();
    start([out](Result<T> r) { *out = std::move(r); });
    (void)waitFor([&] { return out->has_value(); }, ms);
    // The outcome of the wait itself can be dropped, since a timeout shows here as an empty
    // optional.
    return *out;
}

// Maps the three outcomes of await to text for a failure message: no answer in time, success, or
// the description carried by the error.
template <class T>
std::string why(const std::optional<Result<T>> &r)
{
    if (!r)
        return "no answer";
    return r->ok() ? "ok" : r->error().description().toStdString();
}

// One signed-in copy of the app: its own session folder, its own client.
struct Client {
    // Declared before backend, so it is destroyed after it: the session folder still exists while
    // the client shuts down.
    QTemporaryDir dir;
    std::unique_ptr<Backend> backend;
    QString email;
    QString me; // lower-case user id

    // Builds the client without signing in, so a Client can also stand for a visitor who has no
    // session.
    Client(const DevBackend &be, const QString &address)
    {
        Config c;
        c.url = QUrl(be.url());
        c.key = be.key();
        c.sessionDir = dir.path();
        // The storage key is the same for all clients in a test. Their sessions stay apart because
        // each has its own temporary folder.
        c.storageKey = QStringLiteral("varno-auth-test");
        backend = std::make_unique<Backend>(c, nullptr);
        email = address;
    }

    // Runs the whole code sign-in: asks for a code, takes it from the dev server instead of a
    // mailbox, and verifies it. The user id is set on success alone, so callers assert the
    // returned value before they use it.
    bool signIn(const DevBackend &be)
    {
        auto sent = await<void>([&](auto cb) { backend->auth().sendOtp(email, nullptr, cb); });
        if (!sent || !sent->ok()) {
            // ADD_FAILURE plus a return is used because the ASSERT macros work only in functions
            // that return void. The caller's ASSERT_TRUE then stops the test.
            ADD_FAILURE() << "send: " << why(sent);
            return false;
        }
        // Read after the send has been answered with success, so the server already has a code for
        // this address.
        const QString code = be.lastCode(email);
        auto verified = await<VerifyAnswer>([&](auto cb) { backend->auth().verifyOtp(email, code, nullptr, cb); });
        // The order of the checks matters: an answer must exist and be a success before its value
        // is looked at. A successful answer without a session still counts as a failed sign-in.
        if (!verified || !verified->ok() || !verified->value().session) {
            ADD_FAILURE() << "verify: " << why(verified);
            return false;
        }
        // QUuid prints lower-case hex digits, so tests that want the upper-case form call
        // toUpper() on this value themselves.
        me = verified->value().user.id.toString(QUuid::WithoutBraces);
        return true;
    }

    Rest &rest() { return backend->rest(); }
};

// Builds a full card row, with the unset columns sent as explicit nulls. The null in deleted_at is
// what lets the card pass the isNull filter of the live-card query. The creation time is the same
// for each card, so position has to tell them apart.
QJsonObject cardRow(const QString &id, const QString &team, const QString &folder, int position, const QString &text)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("team_id"), team},
                       {QStringLiteral("folder"), folder},
                       {QStringLiteral("position"), position},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("note"), QString()},
                       {QStringLiteral("created_at"), QStringLiteral("2025-03-14T09:26:53.589")},
                       {QStringLiteral("assignee"), QJsonValue::Null},
                       {QStringLiteral("ask_from"), QJsonValue::Null},
                       {QStringLiteral("ask_to"), QJsonValue::Null},
                       {QStringLiteral("done_by"), QJsonValue::Null},
                       {QStringLiteral("done_at"), QJsonValue::Null},
                       {QStringLiteral("deleted_at"), QJsonValue::Null}};
}

// Makes a fresh id in upper case. The server may return the same id in another case, so
// comparisons with it have to fold the case first.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Fixture whose tests share one server, started once for the suite. Rows written by one test are
// still there for the next, so each test signs in with addresses of its own and makes its own
// teams; row counts would otherwise depend on the order of the tests.
class AgainstDevBackend : public ::testing::Test {
protected:
    // The result of the start is kept rather than asserted here. SetUp checks it before each test,
    // so a server that failed to start is reported by each of them.
    static void SetUpTestSuite()
    {
        be = new DevBackend();
        started = be->start();
    }
    static void TearDownTestSuite()
    {
        delete be;
        be = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running. The message ends with the
        // last 3000 characters of the server log, where the cause of a failed start is most likely
        // to be.
        ASSERT_TRUE(started) << be->lastError().toStdString() << "\n" << be->log().right(3000).toStdString();
    }

    // A team made by `owner`, returned as its row.
    QJsonObject createTeam(Client &owner, const QString &name)
    {
        auto r = await<QJsonValue>([&](auto cb) {
            owner.rest().rpc(QStringLiteral("create_team"),
                             QJsonObject{{QStringLiteral("p_name"), name},
                                         {QStringLiteral("p_display_name"), owner.email.section(u'@', 0, 0)},
                                         {QStringLiteral("p_description"), QString()}},
                             Rest::Reply::SingleObject, nullptr, cb);
        });
        // This helper returns a value, so it can only use EXPECT. After a failure it returns an
        // empty object, and the id read from that is an empty string.
        EXPECT_TRUE(r && r->ok()) << why(r);
        return r && r->ok() ? r->value().toObject() : QJsonObject();
    }

    // Static because SetUpTestSuite runs before any test object exists, and gtest makes a new
    // fixture object for each test.
    static DevBackend *be;
    static bool started;
};

DevBackend *AgainstDevBackend::be = nullptr;
bool AgainstDevBackend::started = false;

} // namespace

// Follows one user from sign-in to team, folders and cards. The steps build on each other: later
// queries read rows written earlier, so the checks that guard the next step are ASSERTs and those
// on single values are EXPECTs.
TEST_F(AgainstDevBackend, CodeSignInThenTeamsFoldersAndCards)
{
    Client ann(*be, QStringLiteral("ann@example.com"));
    ASSERT_TRUE(ann.signIn(*be));
    ASSERT_TRUE(ann.backend->auth().storedSession());
    EXPECT_EQ(ann.backend->auth().storedSession()->user.email, QStringLiteral("ann@example.com"));

    // Non-ASCII letters, parentheses, a comma and double quotes in one name: it must come back
    // unchanged through JSON and the database.
    const QString teamName = QStringLiteral("팀 (1), \"따옴표\"");
    const QJsonObject team = createTeam(ann, teamName);
    const QString teamId = team.value(QStringLiteral("id")).toString();
    // The filters and rows below are built from this id, so the test stops here if it is empty.
    ASSERT_FALSE(teamId.isEmpty());
    EXPECT_EQ(team.value(QStringLiteral("name")).toString(), teamName);
    EXPECT_TRUE(team.value(QStringLiteral("invite_code")).isString());
    // An empty description was sent. It must come back as a string and not as null.
    EXPECT_TRUE(team.value(QStringLiteral("description")).isString());

    // My memberships, each with its team embedded.
    Query mine(QStringLiteral("members"));
    // The part in parentheses asks for the related team inside each membership row, so the name is
    // read below from a nested object under "teams".
    mine.select(QStringLiteral("team_id,teams(id,name,description,invite_code)")).eq(QStringLiteral("user_id"), ann.me);
    auto rows = await<QJsonArray>([&](auto cb) { ann.rest().select(mine, nullptr, cb); });
    ASSERT_TRUE(rows && rows->ok()) << why(rows);
    ASSERT_EQ(rows->value().size(), 1);
    EXPECT_EQ(rows->value()[0].toObject().value(QStringLiteral("teams")).toObject().value(QStringLiteral("name")).toString(), teamName);

    // Folders whose names need quoting inside in.(...), written twice: the second upsert merges.
    const QStringList names{QStringLiteral("A, (1)"), QStringLiteral("say \"hi\" \\ ok"), QStringLiteral("기본")};
    // Round 0 writes positions 0, 1 and 2, round 1 writes 10, 11 and 12 for the same names. If the
    // second upsert inserted instead of merging, there would be six rows or a conflict error.
    for (int round = 0; round < 2; ++round) {
        QJsonArray folders;
        for (int i = 0; i < names.size(); ++i)
            folders.append(QJsonObject{{QStringLiteral("team_id"), teamId.toUpper()},
                                       {QStringLiteral("name"), names[i]},
                                       {QStringLiteral("position"), round * 10 + i},
                                       {QStringLiteral("deleted_at"), QJsonValue::Null}});
        // Team and name together form the conflict target, so a row that matches on both is
        // updated in place.
        auto up = await<void>([&](auto cb) { ann.rest().upsert(QStringLiteral("team_folders"), folders, QStringLiteral("team_id,name"), nullptr, cb); });
        ASSERT_TRUE(up && up->ok()) << why(up);
    }
    // This query is run again after the soft delete, so the two results differ only by what the
    // update changed. Name breaks ties between equal positions.
    Query liveFolders(QStringLiteral("team_folders"));
    liveFolders.select(QStringLiteral("team_id,name,position"))
        .eq(QStringLiteral("team_id"), teamId.toUpper())
        .isNull(QStringLiteral("deleted_at"))
        .order(QStringLiteral("position"))
        .order(QStringLiteral("name"));
    auto folders = await<QJsonArray>([&](auto cb) { ann.rest().select(liveFolders, nullptr, cb); });
    ASSERT_TRUE(folders && folders->ok()) << why(folders);
    ASSERT_EQ(folders->value().size(), 3);
    // Position 10 is 1 * 10 + 0, the first folder of the second round, which shows that the merge
    // also overwrote the old value 0.
    EXPECT_EQ(folders->value()[0].toObject().value(QStringLiteral("position")).toInt(), 10);

    // Soft delete by name in a list: exactly the quoted names go.
    Query gone(QStringLiteral("team_folders"));
    // Unquoted, the comma in the first name would split it into two list items, and the quotes and
    // backslash in the second would break the list. The third name is left out and has to survive.
    gone.eq(QStringLiteral("team_id"), teamId.toUpper()).in(QStringLiteral("name"), {names[0], names[1]});
    // Soft delete is a plain update that fills deleted_at. The rows stay in the table and drop out
    // of queries that ask for a null there.
    auto del = await<void>([&](auto cb) {
        ann.rest().update(gone, QJsonObject{{QStringLiteral("deleted_at"), QStringLiteral("2025-03-14T09:26:53.589")}}, nullptr, cb);
    });
    ASSERT_TRUE(del && del->ok()) << why(del);
    folders = await<QJsonArray>([&](auto cb) { ann.rest().select(liveFolders, nullptr, cb); });
    ASSERT_TRUE(folders && folders->ok());
    ASSERT_EQ(folders->value().size(), 1);
    EXPECT_EQ(folders->value()[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("기본"));

    // Cards: all thirteen keys, upper-case ids; read back in order; soft-deleted by id list.
    const QString c1 = newId(), c2 = newId();
    // Both cards travel in one request, with the id as conflict target.
    auto cards = await<void>([&](auto cb) {
        ann.rest().upsert(QStringLiteral("team_cards"),
                          QJsonArray{cardRow(c1, teamId.toUpper(), QStringLiteral("기본"), 0, QStringLiteral("first")),
                                     cardRow(c2, teamId.toUpper(), QStringLiteral("기본"), 1, QStringLiteral("second"))},
                          QStringLiteral("id"), nullptr, cb);
    });
    ASSERT_TRUE(cards && cards->ok()) << why(cards);
    // Both cards carry the same created_at, so position decides here: 0 before 1. The id comes
    // last to keep the order fixed when the first two are equal.
    Query liveCards(QStringLiteral("team_cards"));
    liveCards.select(QStringLiteral("id,team_id,folder,position,text,note,created_at,assignee,ask_from,ask_to,done_by,done_at"))
        .eq(QStringLiteral("team_id"), teamId.toUpper())
        .isNull(QStringLiteral("deleted_at"))
        .order(QStringLiteral("position"))
        .order(QStringLiteral("created_at"))
        .order(QStringLiteral("id"));
    auto read = await<QJsonArray>([&](auto cb) { ann.rest().select(liveCards, nullptr, cb); });
    ASSERT_TRUE(read && read->ok()) << why(read);
    ASSERT_EQ(read->value().size(), 2);
    EXPECT_EQ(read->value()[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("first"));
    // c2 is upper case while the server may answer in lower case, so the case is folded before
    // comparing.
    EXPECT_EQ(read->value()[1].toObject().value(QStringLiteral("id")).toString().toUpper(), c2);

    // The filter names one id and no team, so the second card must still be there afterwards.
    Query removed(QStringLiteral("team_cards"));
    removed.in(QStringLiteral("id"), {c1});
    ASSERT_TRUE(await<void>([&](auto cb) {
        ann.rest().update(removed, QJsonObject{{QStringLiteral("deleted_at"), QStringLiteral("2025-03-14T10:00:00.000")}}, nullptr, cb);
    })->ok());
    read = await<QJsonArray>([&](auto cb) { ann.rest().select(liveCards, nullptr, cb); });
    ASSERT_TRUE(read && read->ok());
    ASSERT_EQ(read->value().size(), 1);
    EXPECT_EQ(read->value()[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("second"));
}

// Two signed-in members and one visitor work on the same team. Bob does the writing and Ann does
// the reading back, so the checks also show that one member sees what another has stored.
TEST_F(AgainstDevBackend, InvitesJoinPresenceAndLeave)
{
    Client ann(*be, QStringLiteral("ann2@example.com"));
    Client bob(*be, QStringLiteral("bob2@example.com"));
    ASSERT_TRUE(ann.signIn(*be));
    ASSERT_TRUE(bob.signIn(*be));
    const QJsonObject team = createTeam(ann, QStringLiteral("Join me"));
    const QString teamId = team.value(QStringLiteral("id")).toString();
    const QString code = team.value(QStringLiteral("invite_code")).toString();

    // Bob has not joined yet, so the preview has to answer someone who is not a member. It should
    // count one member, the owner.
    auto preview = await<QJsonValue>([&](auto cb) {
        bob.rest().rpc(QStringLiteral("invite_preview"), QJsonObject{{QStringLiteral("p_code"), code}}, Rest::Reply::Any, nullptr, cb);
    });
    ASSERT_TRUE(preview && preview->ok()) << why(preview);
    const QJsonObject p = preview->value().toObject();
    EXPECT_EQ(p.value(QStringLiteral("name")).toString(), QStringLiteral("Join me"));
    EXPECT_EQ(p.value(QStringLiteral("count")).toInt(), 1);
    // Asserted, because the next line indexes the first element.
    ASSERT_EQ(p.value(QStringLiteral("members")).toArray().size(), 1);
    EXPECT_EQ(p.value(QStringLiteral("members")).toArray()[0].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("owner"));

    // The app previews a code before sign-in, with only the publishable key.
    Client stranger(*be, QStringLiteral("nobody@example.com"));
    auto open = await<QJsonValue>([&](auto cb) {
        stranger.rest().rpc(QStringLiteral("invite_preview"), QJsonObject{{QStringLiteral("p_code"), code}}, Rest::Reply::Any, nullptr, cb);
    });
    ASSERT_TRUE(open && open->ok()) << why(open);
    // The visitor never signed in, yet must get the same preview as the signed-in Bob.
    EXPECT_EQ(open->value().toObject(), p);
    // An unknown code has to come back as an error and not as a successful empty answer.
    auto wrong = await<QJsonValue>([&](auto cb) {
        stranger.rest().rpc(QStringLiteral("invite_preview"), QJsonObject{{QStringLiteral("p_code"), QStringLiteral("NO-SUCH-CODE")}}, Rest::Reply::Any, nullptr, cb);
    });
    ASSERT_TRUE(wrong && !wrong->ok());
    EXPECT_TRUE(wrong->error().description().contains(u"invite not found")) << why(wrong);

    auto badJoin = await<QJsonValue>([&](auto cb) {
        bob.rest().rpc(QStringLiteral("join_team"),
                       QJsonObject{{QStringLiteral("p_code"), QStringLiteral("NO-SUCH-CODE")}, {QStringLiteral("p_display_name"), QStringLiteral("Bob")}},
                       Rest::Reply::SingleObject, nullptr, cb);
    });
    ASSERT_TRUE(badJoin && !badJoin->ok());
    // The join sheet shows "invite not found" by finding these words in the server's text.
    EXPECT_TRUE(badJoin->error().description().contains(u"invite not found")) << why(badJoin);

    auto joined = await<QJsonValue>([&](auto cb) {
        bob.rest().rpc(QStringLiteral("join_team"),
                       QJsonObject{{QStringLiteral("p_code"), code}, {QStringLiteral("p_display_name"), QStringLiteral("Bob")}},
                       Rest::Reply::SingleObject, nullptr, cb);
    });
    ASSERT_TRUE(joined && joined->ok()) << why(joined);
    EXPECT_EQ(joined->value().toObject().value(QStringLiteral("id")).toString(), teamId);

    Query members(QStringLiteral("members"));
    // Ordering by joined_at puts the owner first and Bob at index 1. The same query is run again
    // after he has left.
    members.select(QStringLiteral("user_id,display_name,role,photo_at")).eq(QStringLiteral("team_id"), teamId.toUpper()).order(QStringLiteral("joined_at"));
    auto list = await<QJsonArray>([&](auto cb) { ann.rest().select(members, nullptr, cb); });
    ASSERT_TRUE(list && list->ok()) << why(list);
    ASSERT_EQ(list->value().size(), 2);
    EXPECT_EQ(list->value()[1].toObject().value(QStringLiteral("display_name")).toString(), QStringLiteral("Bob"));

    // Presence: one row per member and team, replaced on every write.
    for (const char *title : {"one", "two"}) {
        const QJsonArray row{QJsonObject{{QStringLiteral("team_id"), teamId.toUpper()},
                                         {QStringLiteral("user_id"), bob.me.toUpper()},
                                         {QStringLiteral("state"), QStringLiteral("team")},
                                         {QStringLiteral("title"), QString::fromLatin1(title)},
                                         {QStringLiteral("folder"), QStringLiteral("기본")},
                                         {QStringLiteral("status"), QJsonValue::Null},
                                         {QStringLiteral("updated_at"), QStringLiteral("2025-03-14T09:26:53.589")},
                                         {QStringLiteral("card_id"), QJsonValue::Null}}};
        // Team and user form the conflict target, so the second pass replaces the row of the
        // first. Ann then has to find one row titled "two", not two rows.
        auto up = await<void>([&](auto cb) { bob.rest().upsert(QStringLiteral("presence"), row, QStringLiteral("team_id,user_id"), nullptr, cb); });
        ASSERT_TRUE(up && up->ok()) << why(up);
    }
    Query presence(QStringLiteral("presence"));
    presence.select(QStringLiteral("user_id,state,title,folder,status,card_id")).eq(QStringLiteral("team_id"), teamId.toUpper());
    auto seen = await<QJsonArray>([&](auto cb) { ann.rest().select(presence, nullptr, cb); });
    ASSERT_TRUE(seen && seen->ok()) << why(seen);
    ASSERT_EQ(seen->value().size(), 1);
    EXPECT_EQ(seen->value()[0].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("two"));

    // Photo stamp on all my rows, then leaving: Bob's membership goes, Ann's stays.
    Query myRows(QStringLiteral("members"));
    // No team is named, so this reaches all of Bob's membership rows, whichever team they belong
    // to.
    myRows.eq(QStringLiteral("user_id"), bob.me.toUpper());
    ASSERT_TRUE(await<void>([&](auto cb) {
        bob.rest().update(myRows, QJsonObject{{QStringLiteral("photo_at"), QStringLiteral("2025-03-14T09:26:53.589")}}, nullptr, cb);
    })->ok());
    Query leave(QStringLiteral("members"));
    // Both conditions are needed: the team alone would also match Ann's row, and the user alone
    // would match Bob's memberships in other teams.
    leave.eq(QStringLiteral("team_id"), teamId.toUpper()).eq(QStringLiteral("user_id"), bob.me.toUpper());
    auto left = await<void>([&](auto cb) { bob.rest().remove(leave, nullptr, cb); });
    ASSERT_TRUE(left && left->ok()) << why(left);
    list = await<QJsonArray>([&](auto cb) { ann.rest().select(members, nullptr, cb); });
    ASSERT_TRUE(list && list->ok());
    EXPECT_EQ(list->value().size(), 1);
}

TEST_F(AgainstDevBackend, RealtimeChangeReachesTheOtherMember)
{
    Client ann(*be, QStringLiteral("ann3@example.com"));
    Client bob(*be, QStringLiteral("bob3@example.com"));
    ASSERT_TRUE(ann.signIn(*be));
    ASSERT_TRUE(bob.signIn(*be));
    const QJsonObject team = createTeam(ann, QStringLiteral("Live"));
    // Lower case is used for the channel name and filter, and the ids from events are lowered too,
    // so the later comparisons are between equal forms.
    const QString teamId = team.value(QStringLiteral("id")).toString().toLower();
    ASSERT_TRUE(await<QJsonValue>([&](auto cb) {
        bob.rest().rpc(QStringLiteral("join_team"),
                       QJsonObject{{QStringLiteral("p_code"), team.value(QStringLiteral("invite_code")).toString()},
                                   {QStringLiteral("p_display_name"), QStringLiteral("Bob")}},
                       Rest::Reply::SingleObject, nullptr, cb);
    })->ok());

    Channel *channel = ann.backend->realtime().channel(QStringLiteral("team-") + teamId);
    // The handler appends to both lists together, so an index into one fits the other. It holds
    // them by reference, and the channel is removed before the test returns.
    QStringList events;
    QStringList eventTeams;
    // One channel carries four handlers, one per table. The captured pointer refers to a string
    // literal, which outlives the handler.
    for (const char *table : {"members", "presence", "team_folders", "team_cards"}) {
        ChangeFilter f;
        f.table = QString::fromLatin1(table);
        f.filter = QStringLiteral("team_id=eq.") + teamId;
        channel->onPostgresChange(f, [&events, &eventTeams, table](const ChangeEvent &e) {
            events.append(QString::fromLatin1(table) + u':' + e.type);
            eventTeams.append(e.record.value(QStringLiteral("team_id")).toString().toLower());
        });
    }
    // The handlers are registered first because a realtime join request carries the list of wanted
    // changes.
    auto sub = await<void>([&](auto cb) { channel->subscribe(nullptr, cb); });
    ASSERT_TRUE(sub && sub->ok()) << why(sub);

    // Bob writes after Ann's subscription is confirmed, since a change made earlier could be
    // missed.
    ASSERT_TRUE(await<void>([&](auto cb) {
        bob.rest().upsert(QStringLiteral("team_cards"),
                          QJsonArray{cardRow(newId(), teamId.toUpper(), QStringLiteral("기본"), 0, QStringLiteral("from bob"))},
                          QStringLiteral("id"), nullptr, cb);
    })->ok());
    // Labels are the table name, a colon and the event type. The test looks for this one among the
    // events and does not require it to be the first.
    EXPECT_TRUE(waitFor([&] { return events.contains(QStringLiteral("team_cards:INSERT")); }, 10000)) << events.join(u' ').toStdString();

    // Another team's change does not arrive on this channel.
    Client carl(*be, QStringLiteral("carl3@example.com"));
    // Carl never joins the first team, and his card goes to a team of his own.
    ASSERT_TRUE(carl.signIn(*be));
    const QString other = createTeam(carl, QStringLiteral("Other")).value(QStringLiteral("id")).toString();
    ASSERT_TRUE(await<void>([&](auto cb) {
        carl.rest().upsert(QStringLiteral("team_cards"), QJsonArray{cardRow(newId(), other.toUpper(), QStringLiteral("기본"), 0, QStringLiteral("x"))},
                           QStringLiteral("id"), nullptr, cb);
    })->ok());
    // A later change to this team: once it has arrived, the other team's would have.
    const qsizetype before = events.size();
    ASSERT_TRUE(await<void>([&](auto cb) {
        bob.rest().upsert(QStringLiteral("team_cards"),
                          QJsonArray{cardRow(newId(), teamId.toUpper(), QStringLiteral("기본"), 1, QStringLiteral("after"))},
                          QStringLiteral("id"), nullptr, cb);
    })->ok());
    EXPECT_TRUE(waitFor([&] { return eventTeams.mid(before).contains(teamId); }, 10000)) << events.join(u' ').toStdString();
    // Searches the whole list, so an event from the other team fails the test whenever it arrived.
    EXPECT_FALSE(eventTeams.contains(other.toLower())) << events.join(u' ').toStdString();

    bool removed = false;
    // Removal finishes asynchronously, so the flag is awaited while the local variables used by
    // the callbacks still exist.
    ann.backend->realtime().removeChannel(channel, nullptr, [&] { removed = true; });
    EXPECT_TRUE(waitFor([&] { return removed; }, 5000));
}

TEST_F(AgainstDevBackend, AvatarUploadDownloadRemove)
{
    Client ann(*be, QStringLiteral("ann4@example.com"));
    ASSERT_TRUE(ann.signIn(*be));
    // The object is named after the user's own id, which the bucket's rules compare with the
    // signed-in user.
    const QString object = ann.me.toLower() + QStringLiteral(".png");
    UploadOptions opts;
    opts.contentType = QStringLiteral("image/png");
    opts.cacheControl = QStringLiteral("60");
    // Needed for the second pass of the loop, which uploads to a name that already exists.
    opts.upsert = true;
    // The hex escape ends at P, which is not a hex digit, so the first byte is 0x89. The second
    // content differs in text and length, so a stale copy from the first pass would fail the
    // comparison.
    for (const QByteArray &bytes : {QByteArray("\x89PNG first"), QByteArray("\x89PNG second, replaced")}) {
        auto up = await<void>([&](auto cb) { ann.backend->storage().upload(QStringLiteral("avatars"), object, bytes, opts, nullptr, cb); });
        ASSERT_TRUE(up && up->ok()) << why(up);
        auto got = await<QByteArray>([&](auto cb) { ann.backend->storage().download(QStringLiteral("avatars"), object, nullptr, cb); });
        ASSERT_TRUE(got && got->ok()) << why(got);
        EXPECT_EQ(got->value(), bytes);
    }
    auto rm = await<void>([&](auto cb) { ann.backend->storage().remove(QStringLiteral("avatars"), {object}, nullptr, cb); });
    ASSERT_TRUE(rm && rm->ok()) << why(rm);
    // After the removal the download must fail as an HTTP answer with a message, as opposed to
    // some other kind of error.
    auto gone = await<QByteArray>([&](auto cb) { ann.backend->storage().download(QStringLiteral("avatars"), object, nullptr, cb); });
    ASSERT_TRUE(gone && !gone->ok());
    EXPECT_EQ(gone->error().kind, Error::Kind::Http);
    EXPECT_FALSE(gone->error().message.isEmpty());

    // Another user's object name is refused by the bucket's rules, with the server's text.
    auto foreign = await<void>([&](auto cb) {
        // A random id cannot be Ann's, and the options are the ones that worked above.
        ann.backend->storage().upload(QStringLiteral("avatars"), QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"),
                                      "x", opts, nullptr, cb);
    });
    ASSERT_TRUE(foreign && !foreign->ok());
    EXPECT_FALSE(foreign->error().message.isEmpty());
}

TEST_F(AgainstDevBackend, WrongCodeAndGlobalSignOutKeepTheServersWords)
{
    Client ann(*be, QStringLiteral("ann5@example.com"));
    // The steps are done by hand here because signIn would submit the correct code straight away.
    ASSERT_TRUE(await<void>([&](auto cb) { ann.backend->auth().sendOtp(ann.email, nullptr, cb); })->ok());
    const QString code = be->lastCode(ann.email);
    // Always differs from the real code: if that is 000000 the test sends 111111, otherwise it
    // sends 000000.
    const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    auto rejected = await<VerifyAnswer>([&](auto cb) { ann.backend->auth().verifyOtp(ann.email, wrong, nullptr, cb); });
    ASSERT_TRUE(rejected && !rejected->ok());
    const QString text = rejected->error().description();
    // The sign-in sheet classifies a rejected code by these words.
    EXPECT_TRUE(text.contains(u"expired") || text.contains(u"invalid") || text.contains(u"otp")) << text.toStdString();

    // The right code must still work after one wrong attempt.
    auto ok = await<VerifyAnswer>([&](auto cb) { ann.backend->auth().verifyOtp(ann.email, code, nullptr, cb); });
    ASSERT_TRUE(ok && ok->ok()) << why(ok);
    // Copied before signing out, because the stored session is gone afterwards.
    const QString oldRefresh = ann.backend->auth().storedSession()->refreshToken;
    auto out = await<void>([&](auto cb) { ann.backend->auth().signOut(nullptr, cb); });
    ASSERT_TRUE(out && out->ok()) << why(out);
    EXPECT_FALSE(ann.backend->auth().storedSession());
    // Global scope: the refresh token of that session no longer works anywhere.
    const auto reply = be->request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                   QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), oldRefresh}}).toJson());
    // The request goes to the server directly, past the client, so the refusal comes from the
    // server and not from cleared local state.
    EXPECT_GE(reply.status, 400) << reply.body.constData();
}

// A short token lifetime: the client refreshes on its own, rotates refresh tokens and pushes
// each new access token to its live channel, which keeps delivering changes.
TEST(AgainstShortLivedTokens, RefreshDuringALiveChannel)
{
    // This test runs its own server because these options differ from the shared one. Tokens last
    // 6 seconds, so refreshes happen while it runs, and a 60 second gap between codes makes Carl's
    // immediate second request too early.
    DevBackendOptions options;
    options.jwtExpSecs = 6;
    options.otpIntervalSecs = 60;
    // Declared before the clients, so it is destroyed after them.
    DevBackend be(options);
    ASSERT_TRUE(be.start()) << be.lastError().toStdString();

    Client ann(be, QStringLiteral("ann@example.com"));
    Client bob(be, QStringLiteral("bob@example.com"));
    ASSERT_TRUE(ann.signIn(be));
    ASSERT_TRUE(bob.signIn(be));

    // A second code to the same address within the interval is refused with the server's words.
    Client carl(be, QStringLiteral("carl@example.com"));
    // The first request must succeed, so that the refusal of the second can be put down to the
    // interval.
    ASSERT_TRUE(await<void>([&](auto cb) { carl.backend->auth().sendOtp(carl.email, nullptr, cb); })->ok());
    auto again = await<void>([&](auto cb) { carl.backend->auth().sendOtp(carl.email, nullptr, cb); });
    ASSERT_TRUE(again && !again->ok());
    const QString text = again->error().description();
    EXPECT_TRUE((text.contains(u"after") && text.contains(u"seconds")) || text.contains(u"rate")) << text.toStdString();

    auto team = await<QJsonValue>([&](auto cb) {
        ann.rest().rpc(QStringLiteral("create_team"),
                       QJsonObject{{QStringLiteral("p_name"), QStringLiteral("Short")}, {QStringLiteral("p_display_name"), QStringLiteral("Ann")},
                                   {QStringLiteral("p_description"), QString()}},
                       Rest::Reply::SingleObject, nullptr, cb);
    });
    ASSERT_TRUE(team && team->ok()) << why(team);
    const QString teamId = team->value().toObject().value(QStringLiteral("id")).toString().toLower();
    ASSERT_TRUE(await<QJsonValue>([&](auto cb) {
        bob.rest().rpc(QStringLiteral("join_team"),
                       QJsonObject{{QStringLiteral("p_code"), team->value().toObject().value(QStringLiteral("invite_code")).toString()},
                                   {QStringLiteral("p_display_name"), QStringLiteral("Bob")}},
                       Rest::Reply::SingleObject, nullptr, cb);
    })->ok());

    // Created after sign-in, so the token from signing in is not counted.
    QSignalSpy annTokens(&ann.backend->auth(), &Auth::accessTokenChanged);
    Channel *channel = ann.backend->realtime().channel(QStringLiteral("team-") + teamId);
    QSignalSpy channelErrors(channel, &Channel::errorOccurred);
    QSignalSpy ended(channel, &Channel::ended);
    int cards = 0;
    ChangeFilter f;
    f.table = QStringLiteral("team_cards");
    f.filter = QStringLiteral("team_id=eq.") + teamId;
    channel->onPostgresChange(f, [&cards](const ChangeEvent &) { ++cards; });
    auto sub = await<void>([&](auto cb) { channel->subscribe(nullptr, cb); });
    ASSERT_TRUE(sub && sub->ok()) << why(sub);

    // Lifetimes pass; each side refreshes by itself.
    QSignalSpy bobTokens(&bob.backend->auth(), &Auth::accessTokenChanged);
    // Two new tokens on each side show that refreshing also works from an already rotated refresh
    // token, not just from the first one. The 60 second limit leaves ample room for 6 second
    // lifetimes.
    ASSERT_TRUE(waitFor([&] { return annTokens.count() >= 2 && bobTokens.count() >= 2; }, 60000))
        << annTokens.count() << " " << bobTokens.count();
    // The channel must have lived through the token changes without ending.
    EXPECT_EQ(ended.count(), 0);

    // Written after the refreshes, so its arrival shows that the subscription made with an earlier
    // token still delivers.
    ASSERT_TRUE(await<void>([&](auto cb) {
        bob.rest().upsert(QStringLiteral("team_cards"), QJsonArray{cardRow(newId(), teamId.toUpper(), QStringLiteral("기본"), 0, QStringLiteral("late"))},
                          QStringLiteral("id"), nullptr, cb);
    })->ok());
    EXPECT_TRUE(waitFor([&] { return cards >= 1; }, 10000));
    EXPECT_EQ(channel->state(), Channel::State::Joined);

    // The rotated session still reads as Ann.
    Query mine(QStringLiteral("members"));
    mine.select(QStringLiteral("team_id")).eq(QStringLiteral("user_id"), ann.me);
    auto rows = await<QJsonArray>([&](auto cb) { ann.rest().select(mine, nullptr, cb); });
    ASSERT_TRUE(rows && rows->ok()) << why(rows);
    EXPECT_EQ(rows->value().size(), 1);
    // An error signalled by the channel fails the test even when the card arrived. The message
    // shows the first one.
    if (channelErrors.count())
        ADD_FAILURE() << "channel errors: " << channelErrors.first().at(0).value<Error>().description().toStdString();
}
