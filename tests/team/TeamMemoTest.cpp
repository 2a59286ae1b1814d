// A team card's memo the team does not have in full: past the row's limit (this machine keeps it
// whole, the row carries the first 20,000 characters, and the row coming back is not taken for a
// team-mate's change), or held back while the team is out of reach or the push fails (a quit keeps
// the words, and they go up once the team is back).

#include "FakeBackend.h"
#include "TeamPeer.h"

#include "model/Uuid.h"
#include "team/TeamRows.h"

#include <gtest/gtest.h>

using namespace varno::team;
using namespace teamtest;

namespace {

// A pasted meeting log: numbered lines until `length` characters.
QString meetingLog(int length)
{
    QString s;
    for (int i = 0; s.size() < length; ++i)
        s += QStringLiteral("%1 회의 내용: 다음 주까지 정리하기\n").arg(i, 5, 10, QLatin1Char('0'));
    return s.left(length);
}

struct LongMemoCase {
    const char *name;
    bool nowItem; // written through the now item's memo rather than the card's
    int length;
};

class TeamMemoTest : public ::testing::Test {
protected:
    FakeServer server;
    QTemporaryDir dir;

    std::unique_ptr<Peer> makePeer(const QString &name, const QString &email)
    {
        auto peer = std::make_unique<Peer>(name, dir.path() + u'/' + name, [this, email] {
            auto b = std::make_unique<FakeBackend>(server);
            b->signInAs(email);
            return b;
        });
        peer->open();
        return peer;
    }

    QUuid teamOfTwo(Peer &a, Peer &b)
    {
        a.sync->start();
        b.sync->start();
        std::optional<Team> created;
        a.sync->createTeam(QStringLiteral("팀"), QString(), [&](std::optional<Team> t) { created = t; });
        EXPECT_TRUE(waitFor([&] { return created.has_value(); }));
        bool joined = false;
        b.sync->joinTeam(created->inviteCode, [&](std::optional<Team>) { joined = true; });
        EXPECT_TRUE(waitFor([&] { return joined; }));
        EXPECT_TRUE(waitFor([&] { return a.sync->subscribed(created->id) && b.sync->subscribed(created->id); }));
        return created->id;
    }

    QString rowNote(const QUuid &card) const
    {
        const QList<QJsonObject> rows = server.rows(QStringLiteral("team_cards"), QStringLiteral("id"), ::Uuid::text(card));
        return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("note")).toString();
    }

    static QString noteOf(Peer &p, const QUuid &team, const QUuid &card)
    {
        const auto c = p.store->teamCard(team, card);
        return c ? c->card.note : QStringLiteral("<no card>");
    }

    // One whole pass (push, then pull) run and finished.
    static void onePass(Peer &p, const QUuid &team)
    {
        bool done = false;
        p.sync->syncCards(team, [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done && !p.sync->cardSyncing(team); }));
    }
};

class LongMemoTest : public TeamMemoTest, public ::testing::WithParamInterface<LongMemoCase> {};

} // namespace

TEST_P(LongMemoTest, TheCardKeepsTheWholeMemoAndOnlyTheRowIsCut)
{
    const LongMemoCase c = GetParam();
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    const auto card = a->store->addTeamCard(team, "기본", "회의록");
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitFor([&] { return b->store->teamCard(team, card->id).has_value(); }));
    const qsizetype inbox = a->store->s().inbox.size();

    const QString memo = meetingLog(c.length);
    if (c.nowItem) {
        a->store->startTeamCard(team, card->id);
        ASSERT_TRUE(a->store->s().now && a->store->s().now->teamCardID == card->id);
        a->store->updateNowContext(memo);
    } else {
        a->store->setTeamCardNote(team, card->id, memo);
    }
    ASSERT_TRUE(waitFor([&] { return rowNote(card->id) == memo.left(kNoteLimit); })) << rowNote(card->id).size();
    ASSERT_TRUE(waitFor([&] { return a->sync->pendingCardChanges() == 0 && !a->sync->cardSyncing(team); }));
    EXPECT_TRUE(a->store->toast().contains(QStringLiteral("20,000"))) << a->store->toast().toStdString();

    // The pull that brings the 20,000-character row back, and one more: nothing of it is a
    // team-mate's change.
    onePass(*a, team);
    onePass(*a, team);
    EXPECT_EQ(noteOf(*a, team, card->id).size(), memo.size());
    EXPECT_EQ(noteOf(*a, team, card->id), memo);
    if (c.nowItem) {
        EXPECT_EQ(a->store->s().now->context, memo);
    }
    EXPECT_EQ(a->store->s().inbox.size(), inbox);
    EXPECT_EQ(rowNote(card->id).size(), kNoteLimit);
    ASSERT_TRUE(waitFor([&] { return noteOf(*b, team, card->id) == memo.left(kNoteLimit); }));

    // An edit in the visible part goes up; the tail stays here.
    const QString edited = QStringLiteral("안건: ") + memo;
    a->store->setTeamCardNote(team, card->id, edited);
    ASSERT_TRUE(waitFor([&] { return rowNote(card->id) == edited.left(kNoteLimit); }));
    onePass(*a, team);
    EXPECT_EQ(noteOf(*a, team, card->id), edited);

    // After a restart, from what reached the disk.
    a->quit();
    a->open();
    a->sync->start();
    ASSERT_TRUE(waitFor([&] { return a->sync->subscribed(team); }));
    onePass(*a, team);
    EXPECT_EQ(noteOf(*a, team, card->id), edited);
    EXPECT_EQ(a->store->s().inbox.size(), inbox);
    EXPECT_EQ(a->sync->pendingCardChanges(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, LongMemoTest,
                         ::testing::Values(LongMemoCase{"TeamCard20001", false, 20001},
                                           LongMemoCase{"TeamCard29000", false, 29000},
                                           LongMemoCase{"NowItem20001", true, 20001},
                                           LongMemoCase{"NowItem29000", true, 29000}),
                         [](const auto &info) { return std::string(info.param.name); });

// Words typed while the team is out of reach or every push fails, then a quit (the team's stop
// and the final save, as Ctrl+Q and SIGTERM both run them): after the restart they are in the card,
// and they reach the team once it is back.
TEST_F(TeamMemoTest, WordsTypedWhileUnsentSurviveAQuitAndGoUpLater)
{
    for (const bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "push failing");
        auto a = makePeer(offline ? "하나" : "하나2", offline ? "a@example.com" : "a2@example.com");
        auto b = makePeer(offline ? "두리" : "두리2", offline ? "b@example.com" : "b2@example.com");
        const QUuid team = teamOfTwo(*a, *b);
        const auto card = a->store->addTeamCard(team, "기본", "회의록");
        ASSERT_TRUE(card);
        ASSERT_TRUE(waitFor([&] { return b->store->teamCard(team, card->id).has_value(); }));
        if (offline)
            server.offline = true;
        else
            server.failWrites.insert(QStringLiteral("team_cards"));
        const QString words = QStringLiteral("오전 열 시 회의실 B\n- [ ] 자료 준비");
        a->store->setTeamCardNote(team, card->id, words);
        ASSERT_TRUE(waitFor([&] { return a->sync->cardRetries(team) >= 1; }));
        EXPECT_TRUE(a->sync->cardUnsent(team, card->id));
        EXPECT_TRUE(rowNote(card->id).isEmpty());

        a->quit();
        a->open();
        EXPECT_EQ(noteOf(*a, team, card->id), words) << "the words are in the card after the restart";
        server.offline = false;
        server.failWrites.clear();
        a->sync->start();
        ASSERT_TRUE(waitFor([&] { return rowNote(card->id) == words; }));
        ASSERT_TRUE(waitFor([&] { return noteOf(*b, team, card->id) == words; }));
        ASSERT_TRUE(waitFor([&] { return !a->sync->cardUnsent(team, card->id); }));
    }
}
