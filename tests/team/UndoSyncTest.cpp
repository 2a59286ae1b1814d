// The person's own team trash, taken back by undo after the trash reached the team: the card is
// the team's again on every side, its row brought back rather than sent anew (which the backend
// would ignore, handing the words to the inbox).

#include "FakeBackend.h"
#include "TeamPeer.h"

#include "model/Uuid.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varno::team;
using namespace teamtest;

namespace {

class UndoSyncTest : public ::testing::Test {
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
        bool done = false;
        a.sync->createTeam(QStringLiteral("팀"), QString(), [&](std::optional<Team> t) {
            created = t;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(created);
        done = false;
        b.sync->joinTeam(created->inviteCode, [&](std::optional<Team>) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(waitFor([&] { return a.sync->subscribed(created->id) && b.sync->subscribed(created->id); }));
        return created->id;
    }

    // The card's row on the backend: "live", "trashed" or "<no row>".
    QString row(const QUuid &card) const
    {
        for (const QJsonObject &r : server.tables.value(QStringLiteral("team_cards")))
            if (r.value(QStringLiteral("id")).toString().compare(Uuid::text(card), Qt::CaseInsensitive) == 0)
                return r.value(QStringLiteral("deleted_at")).isNull() || r.value(QStringLiteral("deleted_at")).isUndefined()
                         ? QStringLiteral("live")
                         : QStringLiteral("trashed");
        return QStringLiteral("<no row>");
    }
};

TEST_F(UndoSyncTest, AnUndoneTrashIsTheTeamsCardAgain)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    const auto kept = a->store->addTeamCard(team, "기본", "남는 카드");
    const auto card = a->store->addTeamCard(team, "기본", "버렸다 되살릴 카드");
    ASSERT_TRUE(kept && card);
    ASSERT_TRUE(waitFor([&] { return b->store->teamCard(team, card->id).has_value(); }));

    a->store->trashTeamCardWithUndo(team, card->id);
    // The trash reached the team before the person took it back.
    ASSERT_TRUE(waitFor([&] { return row(card->id) == QStringLiteral("trashed"); }));
    ASSERT_TRUE(waitFor([&] { return !b->store->teamCard(team, card->id).has_value(); }));
    ASSERT_TRUE(waitFor([&] { return a->sync->pendingCardChanges() == 0; }));

    a->store->undoLast();
    EXPECT_TRUE(waitFor([&] { return row(card->id) == QStringLiteral("live"); })) << row(card->id).toStdString();
    EXPECT_TRUE(waitFor([&] { return b->store->teamCard(team, card->id).has_value(); }))
        << "the team-mate never got the card back";
    EXPECT_TRUE(waitFor([&] { return a->sync->pendingCardChanges() == 0 && !a->sync->cardSyncing(team); }));
    // Still the team's on this side, not handed to the inbox as words the team threw away.
    EXPECT_TRUE(a->store->teamCard(team, card->id).has_value());
    EXPECT_TRUE(a->store->s().inbox.isEmpty());
    EXPECT_TRUE(a->store->revivedTeamCards().isEmpty());
}

} // namespace
