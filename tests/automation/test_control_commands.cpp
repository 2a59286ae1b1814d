// Control commands against a real Store in a temporary folder.

#include "SocketTestKit.h"
#include "automation/ControlCommands.h"
#include "automation/ControlServer.h"
#include "automation/JsonText.h"
#include "model/Uuid.h"
#include "store/Store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Sends JSON requests to ControlCommands and checks both the reply and what became of the Store.
// Each test starts from the same seeded state in its own temporary folder, and the fixed ids let a
// test name a card without searching for it. Requests share nothing but the Store, as the run()
// helpers build a new ControlCommands each time. Failing requests are mostly checked by comparing
// the whole state before and after. The last two tests leave run() aside: one goes through a
// ControlServer socket, the other takes the reply as text.
const QUuid kA = QUuid::fromString(QStringLiteral("{aaaaaaaa-0000-4000-8000-000000000001}"));
const QUuid kC = QUuid::fromString(QStringLiteral("{cccccccc-0000-4000-8000-000000000003}"));
const QUuid kH = QUuid::fromString(QStringLiteral("{dddddddd-0000-4000-8000-000000000004}"));
const QUuid kTrashed = QUuid::fromString(QStringLiteral("{eeeeeeee-0000-4000-8000-000000000005}"));
// The two team ids differ only in their last byte, so a lookup that compared just the start would
// pick the wrong team.
const QUuid kTeamX = QUuid::fromString(QStringLiteral("{abcdef00-0000-4000-8000-0000000000aa}"));
const QUuid kTeamY = QUuid::fromString(QStringLiteral("{abcdef00-0000-4000-8000-0000000000bb}"));
const QUuid kOpen = QUuid::fromString(QStringLiteral("{11111111-0000-4000-8000-000000000011}"));
const QUuid kDone = QUuid::fromString(QStringLiteral("{22222222-0000-4000-8000-000000000022}"));
// Must stay out of seedState(): the tests use it as a well-formed id that matches nothing.
const QUuid kUnknown = QUuid::fromString(QStringLiteral("{99999999-0000-4000-8000-000000000099}"));

QString id(const QUuid &u)
{
    return Uuid::text(u);
}

// The creation time is fixed at 1767225600, which is 2026-01-01 00:00:00 UTC, so the listed date
// can be compared with a constant.
Card card(const QUuid &cid, const QString &text, const QString &note = QString())
{
    Card c;
    c.id = cid;
    c.text = text;
    c.note = note;
    c.createdAt = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    return c;
}

// Gives an open card: nobody is assigned and nothing marks it done until the caller fills those
// fields in.
TeamCard teamCard(const QUuid &cid, const QString &text)
{
    TeamCard c;
    c.id = cid;
    c.text = text;
    c.createdAt = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    return c;
}

AppState seedState()
{
    AppState s;
    // The blanks around the name are deliberate: replies and finished cards must show it trimmed,
    // as "나".
    s.userName = QStringLiteral(" 나\t");
    s.inbox = {card(kA, QStringLiteral("A"), QStringLiteral("메모A"))};
    // The order and the folder map disagree on purpose. "빈 이름" is in the order but has no cards
    // entry, and "숨은" below has a card but no place in the order, so neither adds a card to the
    // list.
    s.folderOrder = {QStringLiteral("일"), QStringLiteral("빈 이름")};
    s.folders.insert(QStringLiteral("일"), {card(kC, QStringLiteral("C"))});
    s.folders.insert(QStringLiteral("숨은"), {card(kH, QStringLiteral("H"))});
    // A trashed card still exists in the state, yet start and finish must treat its id like an
    // unknown one.
    s.trash = {card(kTrashed, QStringLiteral("T"))};

    Team x;
    x.id = kTeamX;
    x.name = QStringLiteral("우리팀");
    TeamMember m;
    m.id = QUuid::createUuid();
    m.name = QStringLiteral("민지");
    x.members = {m};
    TeamCard open = teamCard(kOpen, QStringLiteral("팀 할 일"));
    // Assigned to and being done by someone else, so that a start by this user visibly changes
    // both fields.
    open.assignee = QStringLiteral("민지");
    open.doer = QStringLiteral("민지");
    TeamCard done = teamCard(kDone, QStringLiteral("끝난 팀 일"));
    done.doneBy = QStringLiteral("민지");
    done.doneAt = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    // The first folder holds one open and one done card, which lets the tests tell filtered from
    // full lists. The second is empty and must still be listed.
    x.folders = {TeamFolder {QStringLiteral("기본"), {open, done}}, TeamFolder {QStringLiteral("둘째"), {}}};

    Team y;
    y.id = kTeamY;
    // No folders here. The capital letter serves the add test, where "other" must not find this
    // team.
    y.name = QStringLiteral("Other");
    s.teams = {x, y};
    return s;
}

class ControlCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Store::Options o;
        // Keeps the Store's files inside the temporary folder, away from the data of whoever runs
        // the tests.
        o.folder = dir.path();
        store = std::make_unique<Store>(o);
        store->setS(seedState());
    }

    QJsonObject run(const QJsonObject &request) { return ControlCommands(*store).handle(request); }
    // Text that does not parse turns into an empty object here, so a typo in a test's JSON shows
    // up as the unknown request error rather than as a parse error.
    QJsonObject run(const char *json) { return run(QJsonDocument::fromJson(QByteArray(json)).object()); }
    QJsonObject run(const QString &json) { return run(QJsonDocument::fromJson(json.toUtf8()).object()); }

    // Replies are compared as whole objects, so a failure reply with an additional key would not
    // match.
    static QJsonObject fail(const QString &text)
    {
        return QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
    }

    QJsonObject listed(bool includeDone = false)
    {
        return run(QJsonObject {{QStringLiteral("cmd"), QStringLiteral("list")}, {QStringLiteral("includeDone"), includeDone}});
    }

    // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on, with the
    // failure recorded.
    void startPersonal(const QUuid &cid)
    {
        ASSERT_TRUE(run(QJsonObject {{QStringLiteral("cmd"), QStringLiteral("start")}, {QStringLiteral("id"), id(cid)}})
                        .value(QStringLiteral("ok"))
                        .toBool());
    }

    // Declared before the store, so the store is destroyed first and its folder is still there at
    // that moment.
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};

} // namespace

TEST_F(ControlCommandsTest, UnknownRequests)
{
    // A missing cmd, a wrong type, a wrong case and an empty string all end in the same error;
    // command names are matched exactly.
    for (const char *json : {R"({})", R"({"cmd":5})", R"({"cmd":"LIST"})", R"({"cmd":""})", R"({"cmd":["list"]})"})
        EXPECT_EQ(run(json), fail(QStringLiteral("모르는 요청이에요"))) << json;
}

TEST_F(ControlCommandsTest, ListShowsCardsInOrderAndHidesDoneTeamCards)
{
    const QJsonObject r = listed();
    EXPECT_TRUE(r.value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(r.value(QStringLiteral("now")).isNull());

    const QJsonArray mine = r.value(QStringLiteral("myCards")).toArray();
    ASSERT_EQ(mine.size(), 2); // the folder outside folderOrder is not listed
    const QJsonObject a = mine.at(0).toObject();
    EXPECT_EQ(a.value(QStringLiteral("id")).toString(), id(kA));
    // Inbox cards belong to no real folder, so the list reports them under the fixed name "모아둔 일".
    EXPECT_EQ(a.value(QStringLiteral("folder")).toString(), QStringLiteral("모아둔 일"));
    EXPECT_EQ(a.value(QStringLiteral("note")).toString(), QStringLiteral("메모A"));
    EXPECT_TRUE(a.value(QStringLiteral("createdAt")).toString().startsWith(QStringLiteral("2026-01-01T")));
    EXPECT_EQ(mine.at(1).toObject().value(QStringLiteral("folder")).toString(), QStringLiteral("일"));

    const QJsonArray teams = r.value(QStringLiteral("teams")).toArray();
    ASSERT_EQ(teams.size(), 2);
    const QJsonObject x = teams.at(0).toObject();
    // The user is not among the stored members: the list puts the trimmed user name in front of
    // them.
    EXPECT_EQ(x.value(QStringLiteral("members")).toArray(), QJsonArray({QStringLiteral("나"), QStringLiteral("민지")}));
    const QJsonArray cards = x.value(QStringLiteral("folders")).toArray().at(0).toObject().value(QStringLiteral("cards")).toArray();
    ASSERT_EQ(cards.size(), 1);
    // Compares the complete object, so it also proves that an open card has no doneBy key and that
    // an empty note is still written out.
    EXPECT_EQ(cards.at(0).toObject(), QJsonObject({{QStringLiteral("id"), id(kOpen)},
                                                   {QStringLiteral("text"), QStringLiteral("팀 할 일")},
                                                   {QStringLiteral("note"), QString()},
                                                   {QStringLiteral("done"), false},
                                                   {QStringLiteral("assignee"), QStringLiteral("민지")},
                                                   {QStringLiteral("doing"), QStringLiteral("민지")}}));
    EXPECT_EQ(x.value(QStringLiteral("folders")).toArray().at(1).toObject().value(QStringLiteral("cards")).toArray().size(), 0);

    // With includeDone the finished card comes after the open one, in the order they have in the
    // folder.
    const QJsonArray all = listed(true).value(QStringLiteral("teams")).toArray().at(0).toObject()
                               .value(QStringLiteral("folders")).toArray().at(0).toObject()
                               .value(QStringLiteral("cards")).toArray();
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all.at(1).toObject().value(QStringLiteral("done")).toBool());
    EXPECT_EQ(all.at(1).toObject().value(QStringLiteral("doneBy")).toString(), QStringLiteral("민지"));

    // Only a JSON boolean turns includeDone on.
    const QJsonObject numeric = run(R"({"cmd":"list","includeDone":1})");
    EXPECT_EQ(numeric.value(QStringLiteral("teams")).toArray().at(0).toObject().value(QStringLiteral("folders")).toArray()
                  .at(0).toObject().value(QStringLiteral("cards")).toArray().size(), 1);
}

TEST_F(ControlCommandsTest, NowObjectForms)
{
    // Each case sets a different mix of ids on the now item and lists the exact keys expected. A
    // team id without a team card id adds no keys at all. A team that is not in the state still
    // gives all three team keys, with an empty name.
    struct Case
    {
        const char *name;
        std::optional<QUuid> cardID, teamID, teamCardID;
        QStringList keys;
        QString team;
    } cases[] = {
        {"plain", {}, {}, {}, {"folder", "note", "startedAt", "title"}, {}},
        {"card", kA, {}, {}, {"cardId", "folder", "note", "startedAt", "title"}, {}},
        {"teamWithoutCard", {}, kTeamX, {}, {"folder", "note", "startedAt", "title"}, {}},
        {"teamCard", {}, kTeamX, kOpen, {"folder", "note", "startedAt", "team", "teamCardId", "teamId", "title"},
         QStringLiteral("우리팀")},
        {"leftTeam", {}, kUnknown, kOpen, {"folder", "note", "startedAt", "team", "teamCardId", "teamId", "title"},
         QString()},
    };
    for (const Case &c : cases) {
        AppState s = store->s();
        NowItem now;
        now.title = QStringLiteral("일");
        // A dash as the folder stands for no folder, and the reply must turn it into the inbox
        // name.
        now.folder = QStringLiteral("—");
        now.context = QStringLiteral("m");
        now.at = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
        now.cardID = c.cardID;
        now.teamID = c.teamID;
        now.teamCardID = c.teamCardID;
        s.now = now;
        store->setS(s);
        const QJsonObject o = listed().value(QStringLiteral("now")).toObject();
        // QJsonObject returns its keys sorted, which is why the expected lists are in alphabetical
        // order.
        EXPECT_EQ(o.keys(), c.keys) << c.name;
        EXPECT_EQ(o.value(QStringLiteral("folder")).toString(), QStringLiteral("모아둔 일")) << c.name;
        if (c.keys.contains(QStringLiteral("team"))) {
            EXPECT_EQ(o.value(QStringLiteral("team")).toString(), c.team) << c.name;
        }
        // Local time with an offset or Z, whole seconds.
        const QString at = o.value(QStringLiteral("startedAt")).toString();
        EXPECT_TRUE(QDateTime::fromString(at, Qt::ISODate).isValid()) << at.toStdString();
        EXPECT_EQ(QDateTime::fromString(at, Qt::ISODate).toSecsSinceEpoch(), 1767225600);
    }
}

TEST_F(ControlCommandsTest, TeamCardIAmDoingShowsMyName)
{
    // Starting a team card takes it over: both fields held "민지" in the seed and must now hold the
    // user's own name.
    ASSERT_TRUE(run(QJsonObject {{QStringLiteral("cmd"), QStringLiteral("start")}, {QStringLiteral("id"), id(kOpen)}})
                    .value(QStringLiteral("ok")).toBool());
    const QJsonObject c = listed().value(QStringLiteral("teams")).toArray().at(0).toObject()
                              .value(QStringLiteral("folders")).toArray().at(0).toObject()
                              .value(QStringLiteral("cards")).toArray().at(0).toObject();
    EXPECT_EQ(c.value(QStringLiteral("doing")).toString(), QStringLiteral("나"));
    EXPECT_EQ(c.value(QStringLiteral("assignee")).toString(), QStringLiteral("나"));
}

TEST_F(ControlCommandsTest, StartPersonalCardKeepsItInItsFolder)
{
    // The id is lower-cased and has a space before it and a tab after it; the lookup must accept
    // all of that.
    const QJsonObject r = run(QJsonObject {{QStringLiteral("cmd"), QStringLiteral("start")},
                                           {QStringLiteral("id"), QStringLiteral(" ") + id(kC).toLower() + QStringLiteral("\t")}});
    ASSERT_TRUE(r.value(QStringLiteral("ok")).toBool()) << QJsonDocument(r).toJson().constData();
    const QJsonObject now = r.value(QStringLiteral("now")).toObject();
    EXPECT_EQ(now.value(QStringLiteral("title")).toString(), QStringLiteral("C"));
    EXPECT_EQ(now.value(QStringLiteral("folder")).toString(), QStringLiteral("일"));
    EXPECT_EQ(now.value(QStringLiteral("cardId")).toString(), id(kC));
    // Starting does not take the card out of its folder; it is only linked from the now item
    // through cardId.
    EXPECT_TRUE(store->card(kC).has_value());
    EXPECT_FALSE(store->hasUndoSnapshot());
}

// A missing, mistyped, malformed, unknown or trashed id gives one and the same error, while a
// finished team card gets its own. None of them may touch the state.
TEST_F(ControlCommandsTest, StartFailures)
{
    struct Case
    {
        QJsonObject request;
        QString error;
    } cases[] = {
        {{{"cmd", "start"}}, QStringLiteral("카드를 찾지 못했어요 — varno_list의 id를 쓰세요")},
        {{{"cmd", "start"}, {"id", 5}}, QStringLiteral("카드를 찾지 못했어요 — varno_list의 id를 쓰세요")},
        {{{"cmd", "start"}, {"id", "not-a-uuid"}}, QStringLiteral("카드를 찾지 못했어요 — varno_list의 id를 쓰세요")},
        {{{"cmd", "start"}, {"id", id(kUnknown)}}, QStringLiteral("카드를 찾지 못했어요 — varno_list의 id를 쓰세요")},
        {{{"cmd", "start"}, {"id", id(kTrashed)}}, QStringLiteral("카드를 찾지 못했어요 — varno_list의 id를 쓰세요")},
        {{{"cmd", "start"}, {"id", id(kDone)}}, QStringLiteral("이미 끝난 팀 카드예요")},
    };
    for (const Case &c : cases) {
        // Taken again for each case, so a change is blamed on the request that made it.
        const AppState before = store->s();
        EXPECT_EQ(run(c.request), fail(c.error)) << QJsonDocument(c.request).toJson().constData();
        EXPECT_TRUE(store->s() == before);
    }
}

TEST_F(ControlCommandsTest, NoteCases)
{
    // Takes the request by value, so adding the cmd key leaves the caller's object alone.
    auto note = [&](QJsonObject req) {
        req.insert(QStringLiteral("cmd"), QStringLiteral("note"));
        return run(req);
    };
    // Failures first: no now item yet.
    EXPECT_EQ(note({{"id", id(kA)}}), fail(QStringLiteral("text가 없어요")));
    EXPECT_EQ(note({{"text", 5}}), fail(QStringLiteral("text가 없어요")));
    EXPECT_EQ(note({{"text", "x"}}), fail(QStringLiteral("지금 하는 일이 없어요 — id를 주세요")));
    // An empty id counts as no id and falls back to the now item, of which there is none yet. An
    // id that is given but unusable, as in the next two checks, does not fall back.
    EXPECT_EQ(note({{"text", "x"}, {"id", ""}}), fail(QStringLiteral("지금 하는 일이 없어요 — id를 주세요")));
    EXPECT_EQ(note({{"text", "x"}, {"id", id(kUnknown)}}), fail(QStringLiteral("카드를 찾지 못했어요")));
    EXPECT_EQ(note({{"text", "x"}, {"id", "zzz"}}), fail(QStringLiteral("카드를 찾지 못했어요")));

    // Appending strips the line breaks at both ends of the old note, then joins with one blank
    // line. So "\n a \n" plus "b" becomes " a \n\nb", with its spaces kept. An old note of nothing
    // but blanks is dropped, which leaves just "b".
    struct Case
    {
        const char *name;
        QString old;
        QString text;
        bool append;
        QString expected;
    } memos[] = {
        {"replace", QStringLiteral("old"), QStringLiteral("new"), false, QStringLiteral("new")},
        {"appendToBlank", QStringLiteral(" \n \n"), QStringLiteral("b"), true, QStringLiteral("b")},
        {"appendDropsTrailingBreaks", QStringLiteral("a\n\n"), QStringLiteral("b"), true, QStringLiteral("a\n\nb")},
        {"appendKeepsSpaces", QStringLiteral("\n a \n"), QStringLiteral("b"), true, QStringLiteral(" a \n\nb")},
        {"emptyTextReplaces", QStringLiteral("a"), QString(), false, QString()},
    };
    for (const Case &m : memos) {
        // Sets the old note afresh, so no case depends on the result of the one before.
        store->updateNote(kA, m.old);
        const QJsonObject r = note({{"id", id(kA)}, {"text", m.text}, {"append", m.append}});
        EXPECT_EQ(r.value(QStringLiteral("note")).toString(), m.expected) << m.name;
        EXPECT_EQ(store->card(kA)->note, m.expected) << m.name;
    }

    // "id": "" means the now item; its card follows.
    startPersonal(kA);
    EXPECT_EQ(note({{"id", ""}, {"text", "지금 메모"}}).value(QStringLiteral("note")).toString(), QStringLiteral("지금 메모"));
    // The memo lives in two places, the now item's context and the card's note, and both must be
    // written.
    EXPECT_EQ(store->s().now->context, QStringLiteral("지금 메모"));
    EXPECT_EQ(store->card(kA)->note, QStringLiteral("지금 메모"));
}

TEST_F(ControlCommandsTest, NoteOnTeamCards)
{
    // No now item is needed, as the id alone leads to the team card.
    QJsonObject r = run(QJsonObject {{"cmd", "note"}, {"id", id(kOpen)}, {"text", "팀 메모"}});
    EXPECT_EQ(r.value(QStringLiteral("note")).toString(), QStringLiteral("팀 메모"));
    EXPECT_EQ(store->teamCard(kTeamX, kOpen)->card.note, QStringLiteral("팀 메모"));

    // The team card that is the now item: the now memo follows.
    run(QJsonObject {{"cmd", "start"}, {"id", id(kOpen)}});
    // The old note is "팀 메모" from the first request, so appending "더" gives the two parts with a
    // blank line between them.
    r = run(QJsonObject {{"cmd", "note"}, {"id", id(kOpen)}, {"text", "더"}, {"append", true}});
    EXPECT_EQ(r.value(QStringLiteral("note")).toString(), QStringLiteral("팀 메모\n\n더"));
    EXPECT_EQ(store->s().now->context, QStringLiteral("팀 메모\n\n더"));
}

TEST_F(ControlCommandsTest, FinishTheNowItemLeavesThePersonsUndoAlone)
{
    startPersonal(kA);
    // Read after the start, so that the comparison below covers the finish alone.
    const qint64 token = store->undoToken();
    EXPECT_EQ(run(QJsonObject {{"cmd", "finish"}, {"id", id(kA)}}),
              QJsonObject({{"ok", true}, {"finished", "A"}}));
    EXPECT_FALSE(store->s().now.has_value());
    // Not the person's act: their Ctrl+Z never takes it back.
    EXPECT_EQ(store->undoToken(), token);
    EXPECT_FALSE(store->hasUndoSnapshot());

    startPersonal(kC);
    // Without an id the now item is finished, here C. The second call finds nothing left, and an
    // empty id is treated the same way.
    EXPECT_EQ(run(R"({"cmd":"finish"})"), QJsonObject({{"ok", true}, {"finished", "C"}}));
    EXPECT_EQ(run(R"({"cmd":"finish"})"), fail(QStringLiteral("지금 하는 일이 없어요")));
    EXPECT_EQ(run(R"({"cmd":"finish","id":""})"), fail(QStringLiteral("지금 하는 일이 없어요")));
}

TEST_F(ControlCommandsTest, FinishAnotherCardLeavesTheNowItemRunning)
{
    startPersonal(kA);
    const qint64 token = store->undoToken();
    EXPECT_EQ(run(QJsonObject {{"cmd", "finish"}, {"id", id(kC)}}), QJsonObject({{"ok", true}, {"finished", "C"}}));
    // A finished personal card is no longer found among the live cards, whereas the team card
    // below stays in its folder and is marked done.
    EXPECT_FALSE(store->card(kC).has_value());
    ASSERT_TRUE(store->s().now.has_value());
    EXPECT_EQ(store->s().now->cardID, kA);
    EXPECT_EQ(store->undoToken(), token);

    EXPECT_EQ(run(QJsonObject {{"cmd", "finish"}, {"id", id(kOpen)}}),
              QJsonObject({{"ok", true}, {"finished", "팀 할 일"}}));
    const TeamCard done = store->teamCard(kTeamX, kOpen)->card;
    EXPECT_TRUE(done.isDone());
    // The seeded name has blanks around it, but the trimmed form is what gets recorded.
    EXPECT_EQ(done.doneBy, QStringLiteral("나"));
}

TEST_F(ControlCommandsTest, FinishWithAnIdThatNamesNoCardFinishesNothing)
{
    // Given but unusable ids used to finish the now item silently.
    startPersonal(kA);
    // One id that does not parse, one unknown, one trashed, and the id of the running card in
    // braces. The last would hit the now item if braces were accepted, so the list includes it.
    for (const QString &bad : {QStringLiteral("nope"), id(kUnknown), id(kTrashed), QStringLiteral("{") + id(kA) + QStringLiteral("}")}) {
        const AppState before = store->s();
        EXPECT_EQ(run(QJsonObject {{"cmd", "finish"}, {"id", bad}}), fail(QStringLiteral("카드를 찾지 못했어요")))
            << bad.toStdString();
        EXPECT_TRUE(store->s() == before) << bad.toStdString();
    }
}

TEST_F(ControlCommandsTest, FinishingADoneTeamCardKeepsWhoFinishedIt)
{
    const AppState before = store->s();
    // Refused rather than repeated, since a second finish would replace "민지" with the user's own
    // name.
    EXPECT_EQ(run(QJsonObject {{"cmd", "finish"}, {"id", id(kDone)}}), fail(QStringLiteral("이미 끝난 팀 카드예요")));
    EXPECT_TRUE(store->s() == before);
    EXPECT_EQ(store->teamCard(kTeamX, kDone)->card.doneBy, QStringLiteral("민지"));
}

TEST_F(ControlCommandsTest, Aside)
{
    EXPECT_EQ(run(R"({"cmd":"aside"})"), fail(QStringLiteral("지금 하는 일이 없어요")));
    startPersonal(kA);
    // The id is ignored, even one that is no UUID, because aside acts on the now item only. The
    // reply holds an explicit null for now, not a missing key.
    EXPECT_EQ(run(R"({"cmd":"aside","id":"ignored"})"), QJsonObject({{"ok", true}, {"now", QJsonValue::Null}}));
    EXPECT_FALSE(store->s().now.has_value());
    // Setting aside is not finishing: the card stays where it was.
    EXPECT_TRUE(store->card(kA).has_value());
}

// Team names must match exactly, so an added space or another case fails, while a team id may be
// in lower case. An unknown team is an error, but an unknown personal folder falls back to the
// inbox. An empty team means none, and a team without a folder puts the card in "기본", its first.
TEST_F(ControlCommandsTest, Add)
{
    struct Case
    {
        QJsonObject request;
        QJsonObject reply;
    } cases[] = {
        {{{"cmd", "add"}}, fail(QStringLiteral("text가 없어요"))},
        {{{"cmd", "add"}, {"text", " \n\t"}}, fail(QStringLiteral("text가 없어요"))},
        {{{"cmd", "add"}, {"text", "x"}, {"team", "우리 팀"}}, fail(QStringLiteral("그 팀을 찾지 못했어요"))},
        {{{"cmd", "add"}, {"text", "x"}, {"team", "other"}}, fail(QStringLiteral("그 팀을 찾지 못했어요"))},
        {{{"cmd", "add"}, {"text", "새 일"}}, {{"ok", true}, {"added", "내 작업 · 모아둔 일"}}},
        {{{"cmd", "add"}, {"text", "x"}, {"folder", "일"}}, {{"ok", true}, {"added", "내 작업 · 일"}}},
        {{{"cmd", "add"}, {"text", "x"}, {"folder", "없는 폴더"}}, {{"ok", true}, {"added", "내 작업 · 모아둔 일"}}},
        {{{"cmd", "add"}, {"text", "x"}, {"team", id(kTeamX).toLower()}}, {{"ok", true}, {"added", "우리팀 · 기본"}}},
        {{{"cmd", "add"}, {"text", "x"}, {"team", "우리팀"}, {"folder", "둘째"}}, {{"ok", true}, {"added", "우리팀 · 둘째"}}},
        {{{"cmd", "add"}, {"text", "x"}, {"team", ""}}, {{"ok", true}, {"added", "내 작업 · 모아둔 일"}}},
    };
    // The cases run in turn on one store, so the cards they add pile up for the counts after the
    // loop.
    for (const Case &c : cases) {
        const AppState before = store->s();
        EXPECT_EQ(run(c.request), c.reply) << QJsonDocument(c.request).toJson().constData();
        if (!c.reply.value(QStringLiteral("ok")).toBool()) {
            EXPECT_TRUE(store->s() == before);
        }
    }
    EXPECT_EQ(std::count_if(store->s().inbox.begin(), store->s().inbox.end(),
                            [](const Card &c) { return c.text == QStringLiteral("새 일"); }),
              1);
    // The seeded open card plus the one added by team id. The finished card is not live, and the
    // other team addition went to "둘째".
    EXPECT_EQ(Store::liveCards(store->team(kTeamX)->folders.at(0)).size(), 2);
}

TEST_F(ControlCommandsTest, OverTheSocketOnlyValidCommandsChangeTheState)
{
    ControlServer server;
    server.setTimeouts({300, 1000});
    // Runs the same commands as run(), so only the way in through the socket differs.
    server.setHandler([this](const QJsonObject &r) { return ControlCommands(*store).handle(r); });
    ASSERT_TRUE(server.listen(dir.path() + QStringLiteral("/c.sock")));
    const AppState before = store->s();
    // In order: an empty line, an array instead of an object, a byte that is not valid UTF-8, a
    // request cut off before its line end, a valid command with a bad id, and an object followed
    // by a stray brace.
    const QList<QByteArray> bad {"\n", "[{\"cmd\":\"add\",\"text\":\"x\"}]\n", "{\"cmd\":\"add\",\"text\":\"\xff\"}\n",
                                 "{\"cmd\":\"add\",\"text\":", "{\"cmd\":\"finish\",\"id\":\"x\"}\n",
                                 "{\"cmd\":\"add\",\"text\":\"x\"}{\n"};
    for (const QByteArray &b : bad) {
        // The exchange blocks, so it runs on another thread while this one keeps handling events;
        // waiting here directly would hold up the calls queued for the main thread.
        const auto r = testkit::offMain([&] { return testkit::exchange(server.path(), b); });
        // No reply at all also passes: an empty line parses to an empty object, where ok reads as
        // false. What counts is the unchanged state checked after the loop.
        EXPECT_FALSE(r.object().value(QStringLiteral("ok")).toBool()) << b.constData();
    }
    EXPECT_TRUE(store->s() == before);
    const auto ok = testkit::offMain([&] { return testkit::exchange(server.path(), "{\"cmd\":\"add\",\"text\":\"y\"}\n"); });
    EXPECT_TRUE(ok.object().value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(store->s().inbox.size(), before.inbox.size() + 1);
}

TEST_F(ControlCommandsTest, ListTextIsCanonicalJson)
{
    // The list is written straight to text; it must read back to the same
    // bytes our JSON writer gives (valid JSON, keys sorted, nothing lost).
    store->updateNote(kA, QStringLiteral("줄 \"하나\"\n\t\\ 끝 😀"));
    // Together with includeDone this makes the list contain a now object and a finished card, so
    // their keys are checked for order too.
    startPersonal(kA);
    const QByteArray text = ControlCommands(*store).reply(QJsonObject {{"cmd", "list"}, {"includeDone", true}});
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << text.constData();
    // Reading and writing again sorts the keys and settles the escapes, so equal bytes mean the
    // direct text already had that form.
    EXPECT_EQ(text, JsonText::compact(doc.object()));
    EXPECT_EQ(doc.object().value(QStringLiteral("myCards")).toArray().at(0).toObject().value(QStringLiteral("note")).toString(),
              QStringLiteral("줄 \"하나\"\n\t\\ 끝 😀"));
}
