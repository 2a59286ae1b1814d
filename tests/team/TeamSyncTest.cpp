// TeamSync against the in-memory backend: two or more users in one process.

#include "FakeBackend.h"
#include "TeamPeer.h"

#include "model/Clock.h"
#include "model/Uuid.h"
#include "store/FileOps.h"
#include "team/CardMerge.h"
#include "team/SignIn.h"
#include "team/TeamRows.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace varno::team;
using namespace teamtest;

namespace {

// Flattens a team to one string per folder, such as "기본:one,two✓", in stored order. Comparing two
// layouts therefore covers folder names, card order, texts and done marks, but not ids, notes or
// assignees. A missing team gives a marker of its own, so it cannot pass for a team without
// folders.
QStringList layout(const std::optional<Team> &team)
{
    QStringList out;
    if (!team)
        return {QStringLiteral("<no team>")};
    for (const TeamFolder &f : team->folders) {
        QStringList cards;
        for (const TeamCard &c : f.cards)
            cards << c.text + (c.doneAt ? QStringLiteral("✓") : QString());
        out << f.name + ":" + cards.join(',');
    }
    return out;
}

// Holds the backend and the temporary folder that the users of a test share. Peers must go before
// these members do, because their client factory keeps a pointer to the fixture and the clients
// are built on `server`.
class TeamSyncTest : public ::testing::Test {
protected:
    FakeServer server;
    QTemporaryDir dir;

    // The factory signs in whenever it is asked for a client, so a peer closed and opened again
    // comes back as the same user on the same folder. With signedIn false the test has to go
    // through the code or the link itself.
    std::unique_ptr<Peer> makePeer(const QString &name, const QString &email, bool signedIn = true)
    {
        const QString folder = dir.path() + u'/' + name;
        auto peer = std::make_unique<Peer>(name, folder, [this, email, signedIn] {
            auto b = std::make_unique<FakeBackend>(server);
            if (signedIn)
                b->signInAs(email);
            return b;
        });
        peer->open();
        return peer;
    }

    // A creates a team, B joins it by code; both are subscribed.
    QUuid teamOfTwo(Peer &a, Peer &b)
    {
        // Both must be started before the team exists. The steps below then wait for one answer at
        // a time, since the join needs the invite code of the finished team.
        a.sync->start();
        b.sync->start();
        std::optional<Team> created;
        bool done = false;
        a.sync->createTeam(QStringLiteral("팀"), QString(), [&](std::optional<Team> t) {
            created = t;
            done = true;
        });
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // this function has to return the team's id.
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(created);
        std::optional<InvitePreview> preview;
        done = false;
        b.sync->preview(created->inviteCode, [&](std::optional<InvitePreview> p) {
            preview = p;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(preview);
        EXPECT_EQ(preview->owner(), a.name);
        done = false;
        b.sync->joinTeam(created->inviteCode, [&](std::optional<Team>) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        // Without this wait the first edit of a test would race the subscriptions, and a failure
        // could come from the set-up rather than from the behaviour under test.
        EXPECT_TRUE(waitFor([&] { return a.sync->subscribed(created->id) && b.sync->subscribed(created->id); }));
        return created->id;
    }

    // Waits until both users see the same layout. It says nothing about what that layout is: two
    // copies that are both still old agree at once. Make the edit in a store first, so the copies
    // differ until it has travelled, and check the content separately afterwards.
    bool same(Peer &a, Peer &b, const QUuid &team, int ms = 5000)
    {
        return waitFor([&] { return layout(a.team(team)) == layout(b.team(team)); }, ms);
    }
};

} // namespace

TEST_F(TeamSyncTest, CardsTravelBothWaysWithoutLoss)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    ASSERT_TRUE(same(*a, *b, team));
    // The team was created with an empty folder name, and it still starts with one folder, under
    // the default name.
    EXPECT_EQ(layout(b->team(team)), QStringList{"기본:"});
    // B was announced to A.
    ASSERT_EQ(a->team(team)->members.size(), 1);
    EXPECT_EQ(a->team(team)->members[0].name, "두리");

    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "첫 카드"));
    ASSERT_TRUE(a->store->addTeamFolder(team, "디자인"));
    const auto second = a->store->addTeamCard(team, "디자인", "둘째");
    ASSERT_TRUE(second);
    ASSERT_TRUE(same(*a, *b, team));
    EXPECT_EQ(layout(b->team(team)), (QStringList{"기본:첫 카드", "디자인:둘째"}));

    // Concurrent edits of different cards on both sides.
    const QUuid first = a->team(team)->folders[0].cards[0].id;
    // No event loop turn lies between this line and the edits on B, so neither user has seen the
    // other's change when making their own. The merge has to keep all three.
    a->store->renameTeamCard(team, first, "첫 카드 고침");
    b->store->moveTeamCard(team, second->id, "기본");
    const auto third = b->store->addTeamCard(team, "디자인", "셋째");
    ASSERT_TRUE(third);
    ASSERT_TRUE(same(*a, *b, team));
    // The moved card is placed behind the one already in the folder, and the rename made on the
    // other side does not undo the move.
    EXPECT_EQ(layout(a->team(team)), (QStringList{"기본:첫 카드 고침,둘째", "디자인:셋째"}));

    // Finish, trash and rename a folder.
    b->store->markTeamCardDone(team, first);
    a->store->trashTeamCard(team, third->id);
    ASSERT_TRUE(a->store->renameTeamFolder(team, "디자인", "설계"));
    ASSERT_TRUE(same(*a, *b, team));
    EXPECT_EQ(layout(b->team(team)), (QStringList{"기본:첫 카드 고침✓,둘째", "설계:"}));
    EXPECT_EQ(a->sync->pendingCardChanges(), 0);
    EXPECT_EQ(b->sync->pendingCardChanges(), 0);
}

TEST_F(TeamSyncTest, AnEditDuringARunningPassIsSentByTheNextPass)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "one"));
    ASSERT_TRUE(same(*a, *b, team));

    // Hold every reply while A's pass pulls, then edit in the middle.
    server.held = true;
    a->sync->syncCards(team);
    ASSERT_TRUE(waitFor([&] { return a->sync->cardSyncing(team); }));
    // The replies are held, so this card appears while the pass is under way. The test does not
    // call syncCards again: the edit itself has to bring about the pass that sends it.
    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "during"));
    server.release();
    ASSERT_TRUE(same(*a, *b, team));
    EXPECT_EQ(layout(b->team(team)), QStringList{"기본:one,during"});
}

TEST_F(TeamSyncTest, ARestartDoesNotMakeSyncedCardsLookEdited)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(a->store->addTeamCard(team, "기본", QStringLiteral("card %1").arg(i)));
    const auto done = a->store->addTeamCard(team, "기본", "done");
    a->store->markTeamCardDone(team, done->id);
    ASSERT_TRUE(same(*a, *b, team));
    // Lets late passes and echoes finish, so they are not mistaken below for work caused by the
    // restart.
    settle(100);

    b->quit();
    // Taken after the quit, so writes made while quitting are already included. If reading the
    // files back changed a card in the slightest, such as a date losing its fraction, the pass
    // after the restart would send it and this sum would grow.
    const int before = server.count("insert team_cards") + server.count("update team_cards");
    // The number of pulls shows further down that a pass really ran; without it, "no writes" would
    // also hold if nothing had happened yet.
    const int pulls = server.count("select team_cards");
    b->open();
    b->sync->start();
    ASSERT_TRUE(waitFor([&] { return b->sync->subscribed(team); }));
    // The restart's own pass has run.
    ASSERT_TRUE(waitFor([&] { return server.count("select team_cards") > pulls && !b->sync->cardSyncing(team); }));
    settle(200);
    EXPECT_EQ(b->sync->pendingCardChanges(), 0);
    EXPECT_EQ(server.count("insert team_cards") + server.count("update team_cards"), before);
    EXPECT_EQ(layout(b->team(team)), layout(a->team(team)));
}

TEST_F(TeamSyncTest, AKillRightAfterAPullNeverDeletesWhatOthersAdded)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    b->quit();
    b->saveDelay = 1.0; // the real debounce: state.json lags the store by a second
    b->open();
    b->sync->start();
    ASSERT_TRUE(waitFor([&] { return b->sync->subscribed(team); }));

    const auto added = a->store->addTeamCard(team, "기본", "others' work");
    ASSERT_TRUE(waitFor([&] { return b->store->teamCard(team, added->id).has_value(); }));
    // Kill B at every moment from here on; what is on disk must agree.
    for (int i = 0; i < 20; ++i) {
        QByteArray snapshot, state;
        // The snapshot is read before state.json on purpose. The other way round, both files could
        // be written between the two reads, and a new snapshot would be compared with an old
        // state.
        varno::fileops::readWhole(b->folder + "/team-sync.json", &snapshot);
        varno::fileops::readWhole(b->folder + "/state.json", &state);
        const QByteArray id = ::Uuid::text(added->id).toUtf8();
        // Just this direction does harm. A card in the snapshot but not in the state looks as if
        // the user had deleted it, and the next pass would delete it for the whole team. A state
        // that is ahead merely gets merged again.
        if (snapshot.contains(id)) {
            EXPECT_TRUE(state.contains(id)) << "snapshot ahead of state.json at step " << i;
        }
        settle(5);
    }
    // Closes without shutdown(), so the sync gets no chance to finish its work as it does in a
    // clean quit.
    b->close();
    b->saveDelay = 0.05;
    b->open();
    b->sync->start();
    ASSERT_TRUE(waitFor([&] { return b->sync->subscribed(team); }));
    settle(200);
    EXPECT_TRUE(a->store->teamCard(team, added->id).has_value());
    EXPECT_TRUE(b->store->teamCard(team, added->id).has_value());
    // A deleted card keeps its row and gets a date in deleted_at, so finding the row would prove
    // nothing; the field has to be null.
    for (const QJsonObject &row : server.rows("team_cards", "id", ::Uuid::text(added->id)))
        EXPECT_TRUE(row.value("deleted_at").isNull());
}

TEST_F(TeamSyncTest, AFailedPushRetriesWithBackOffAndIncomingChangesStillArrive)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);

    // Writes that contain this text fail as a whole, which counts as a passing trouble and is
    // retried. Compare refuseRowIf further down, where the backend rejects a single row.
    server.failWriteIf = QStringLiteral("poison");
    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "poison card"));
    // Two retries show that the first one armed another after failing again.
    ASSERT_TRUE(waitFor([&] { return a->sync->cardRetries(team) >= 2; }));
    // B's work still reaches A while A's own card keeps failing.
    ASSERT_TRUE(b->store->addTeamCard(team, "기본", "from B"));
    ASSERT_TRUE(waitFor([&] { return layout(a->team(team)).join(';').contains("from B"); }));
    EXPECT_TRUE(layout(a->team(team)).join(';').contains("poison card"));
    EXPECT_GE(a->sync->pendingCardChanges(), 1);

    server.failWriteIf.clear();
    ASSERT_TRUE(same(*a, *b, team));
    // The card that failed for a while keeps its place in front of the one from B, although it
    // reached the backend later.
    EXPECT_EQ(layout(b->team(team)), QStringList{"기본:poison card,from B"});
    ASSERT_TRUE(waitFor([&] { return a->sync->cardRetries(team) == 0; }));
}

// A move sends one update per card it shifts, all at once: when one of them fails, the push is
// failed as a whole and the next one sends what is still missing. A card whose row the backend
// lost goes whole, so a move never leaves it out.
TEST_F(TeamSyncTest, AMoveWhoseUpdatesPartlyFailOrFindNoRowStillLands)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    ASSERT_TRUE(a->store->addTeamFolder(team, "디자인"));
    const auto moved = a->store->addTeamCard(team, "기본", "옮길 카드");
    ASSERT_TRUE(moved);
    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "남는 카드"));
    ASSERT_TRUE(same(*a, *b, team));

    // The moved card's update fails; the one of the card moving up behind it lands.
    server.failWriteIf = QStringLiteral("디자인");
    a->store->moveTeamCard(team, moved->id, "디자인");
    ASSERT_TRUE(waitFor([&] { return a->sync->cardRetries(team) >= 1; }));
    EXPECT_EQ(layout(b->team(team)), (QStringList{"기본:옮길 카드,남는 카드", "디자인:"}));
    EXPECT_GE(a->sync->pendingCardChanges(), 1);
    server.failWriteIf.clear();
    ASSERT_TRUE(same(*a, *b, team));
    EXPECT_EQ(layout(b->team(team)), (QStringList{"기본:남는 카드", "디자인:옮길 카드"}));
    ASSERT_TRUE(waitFor([&] { return a->sync->pendingCardChanges() == 0 && a->sync->cardRetries(team) == 0; }));

    // No row this member can see (gone, or hidden by row security): the move never writes the
    // card anew, and the card leaves this copy too, with nothing left pending.
    server.tables["team_cards"].removeIf(
        [&](const QJsonObject &r) { return r.value("id").toString().compare(moved->id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive) == 0; });
    // The update finds no row. Inserting the card again would bring back something that was
    // deleted or that this member may not see, so the pass drops the local copy instead.
    a->store->moveTeamCard(team, moved->id, "기본");
    ASSERT_TRUE(waitFor([&] { return layout(a->team(team)) == QStringList{"기본:남는 카드", "디자인:"}; }))
        << layout(a->team(team)).join(';').toStdString();
    // Time for a late pass to write the card after all, which the next lines would catch.
    settle(200);
    EXPECT_TRUE(server.rows("team_cards", "text", "옮길 카드").isEmpty());
    EXPECT_EQ(a->sync->pendingCardChanges(), 0);
    // The log is not cleared in this test, so the count covers it from the start.
    EXPECT_EQ(server.count("upsert team_cards"), 0);
}

TEST_F(TeamSyncTest, ARowTheBackendRefusesIsHeldBackWhileTheOtherRowsLand)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    const auto x = a->store->addTeamCard(team, "기본", "x");
    const auto y = a->store->addTeamCard(team, "기본", "y");
    ASSERT_TRUE(x && y);
    ASSERT_TRUE(same(*a, *b, team));

    // One pass carries an edit, an edit the backend refuses and a new card.
    server.refuseRowIf = QStringLiteral("poison");
    // The three changes are made without a turn of the event loop between them, which is what puts
    // them into the same pass.
    a->store->renameTeamCard(team, x->id, "x2");
    a->store->renameTeamCard(team, y->id, "poison y");
    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "z"));
    ASSERT_TRUE(waitFor([&] { return layout(b->team(team)) == QStringList{"기본:x2,y,z"}; }));
    ASSERT_TRUE(waitFor([&] { return !a->sync->cardSyncing(team); }));
    // A refused row is settled as far as the counters go: no retry is counted, no timer is armed
    // (a delay of -1) and nothing is pending. Otherwise it would be sent over and over and would
    // keep the team looking unsynced.
    EXPECT_EQ(a->sync->cardRetries(team), 0);
    EXPECT_EQ(a->sync->cardRetryDelay(team), -1);
    EXPECT_EQ(a->sync->pendingCardChanges(), 0);

    // Not sent again by retries, pushes or pulls, and kept here meanwhile.
    const int refusals = server.refusals;
    settle(300); // many retry periods
    // This makes A pull, and the rename below makes A push. Either could wrongly take the refused
    // card along, so both are tried before the refusals are counted again.
    ASSERT_TRUE(b->store->addTeamCard(team, "기본", "from B"));
    ASSERT_TRUE(waitFor([&] { return layout(a->team(team)).join(';').contains("from B"); }));
    a->store->renameTeamCard(team, x->id, "x3");
    ASSERT_TRUE(waitFor([&] { return layout(b->team(team)) == QStringList{"기본:x3,y,z,from B"}; }));
    settle(200);
    EXPECT_EQ(server.refusals, refusals);
    // The two users differ here on purpose: A keeps the refused text, while B still shows the last
    // version the backend took.
    EXPECT_EQ(layout(a->team(team)), QStringList{"기본:x3,poison y,z,from B"});
    EXPECT_EQ(a->sync->pendingCardChanges(), 0);

    // Editing it again sends it again: once while still refused, then it lands.
    a->store->renameTeamCard(team, y->id, "poison y again");
    // A new edit lifts the hold for one attempt. The wait after it shows that the second refusal
    // puts the card back on hold.
    ASSERT_TRUE(waitFor([&] { return server.refusals == refusals + 1; }));
    settle(200);
    EXPECT_EQ(server.refusals, refusals + 1);
    a->store->renameTeamCard(team, y->id, "y fixed");
    ASSERT_TRUE(waitFor([&] { return layout(b->team(team)) == QStringList{"기본:x3,y fixed,z,from B"}; }));
    EXPECT_TRUE(same(*a, *b, team));
    EXPECT_EQ(a->sync->pendingCardChanges(), 0);
}

TEST_F(TeamSyncTest, ARefusedCardSurvivesARestartAndDoesNotHoldUpSignOut)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    const auto x = a->store->addTeamCard(team, "기본", "x");
    ASSERT_TRUE(x);
    ASSERT_TRUE(same(*a, *b, team));
    // A card the backend had, edited, and one it never had.
    server.refuseRowIf = QStringLiteral("poison");
    a->store->renameTeamCard(team, x->id, "poison x");
    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "new poison"));
    // The edit goes on its own (a conditional update), the new card in the upsert.
    ASSERT_TRUE(waitFor([&] { return server.refusals >= 2 && !a->sync->cardSyncing(team); }));
    EXPECT_EQ(a->sync->pendingCardChanges(), 0);
    // The baseline for the restart: the count has to rise above it, which proves that the
    // held-back cards were tried again.
    const int refusals = server.refusals;

    // The file holds what the backend has, so after a restart both are sent once
    // more, and neither is taken for deleted or overwritten by the backend's version.
    a->quit();
    a->open();
    a->sync->start();
    ASSERT_TRUE(waitFor([&] { return a->sync->subscribed(team); }));
    ASSERT_TRUE(waitFor([&] { return server.refusals > refusals && !a->sync->cardSyncing(team); }));
    settle(200);
    EXPECT_EQ(layout(a->team(team)), QStringList{"기본:poison x,new poison"});
    // B sees the old text of the edited card and nothing of the new one, so neither refused change
    // slipped through.
    EXPECT_EQ(layout(b->team(team)), QStringList{"기본:x"});
    EXPECT_EQ(a->sync->cardRetries(team), 0);

    // Optional, so that an answer of false can be told from no answer yet.
    std::optional<bool> out;
    a->sync->confirmLogout({}, true, [&](bool ok) { out = ok; });
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_TRUE(*out);
}

TEST_F(TeamSyncTest, RetriesWaitFiveTimesNSquaredAndStopGrowingAtSix)
{
    auto a = makePeer("하나", "a@example.com");
    a->sync->start();
    bool done = false;
    std::optional<Team> created;
    a->sync->createTeam("T", "", [&](std::optional<Team> t) { created = t; done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    const QUuid team = created->id;
    // The passes that follow the creation must be over before the log is cleared, because the test
    // below counts reads to number its passes.
    settle(50);
    server.failReads.insert("team_folders");
    server.log.clear();
    a->sync->syncCards(team);
    // Each failed pass arms the next one: retryBase * n * n with n at most 6.
    QList<int> delays;
    // Samples each delay once. After the k-th failed read the retry count must be k, capped at 6,
    // and a timer must be armed; a delay is taken just when fewer than k have been collected. The
    // waits before the seventh read add up to 20 + 80 + 180 + 320 + 500 + 720 = 1820 ms, so the 20
    // s limit leaves plenty of room for a slow machine.
    ASSERT_TRUE(waitFor([&] {
        // One read per pass; after the k-th failed read the k-th retry is armed.
        const int k = server.count("select team_folders");
        if (k > delays.size() && a->sync->cardRetries(team) == qMin(k, 6) && a->sync->cardRetryDelay(team) > 0)
            delays << a->sync->cardRetryDelay(team);
        return delays.size() >= 7;
    }, 20000));
    // With a base of 20 ms the third delay is 20 * 3 * 3 = 180 and the sixth 20 * 6 * 6 = 720; the
    // seventh stays at 720.
    EXPECT_EQ(delays, (QList<int>{20, 80, 180, 320, 500, 720, 720}));
    EXPECT_EQ(a->sync->cardRetries(team), 6);
    server.failReads.clear();
    // The armed retry is at most 720 ms away, and one successful pass sets the count back to zero.
    ASSERT_TRUE(waitFor([&] { return a->sync->cardRetries(team) == 0; }, 3000));
}

TEST_F(TeamSyncTest, FirstSyncWritesIntoTheRightTeamWhenTheListChangesMeanwhile)
{
    auto a = makePeer("하나", "a@example.com");
    a->sync->start();
    settle(50);
    // Held before the call, so the test decides how far the creation gets before the list of teams
    // changes.
    server.held = true;
    std::optional<Team> created;
    bool done = false;
    a->sync->createTeam("T", "첫 폴더", [&](std::optional<Team> t) { created = t; done = true; });
    settle(20);
    server.release();
    server.held = true; // the subscription, then the pass's reads and push wait
    settle(20);
    // Another team arrives in front of it meanwhile.
    AppState s = a->store->s();
    // Put in front, it moves the new team from the first place to the second. Code that remembered
    // a position across the replies would now write into this team; it has to look the team up by
    // id.
    Team other = Team::create("다른 팀");
    other.folders = {TeamFolder{"그 팀 폴더", {}}};
    s.teams.prepend(other);
    a->store->setS(s);
    server.release();
    ASSERT_TRUE(waitFor([&] { return done; }));
    settle(50);
    EXPECT_EQ(layout(a->team(other.id)), QStringList{"그 팀 폴더:"});
    EXPECT_EQ(layout(a->team(created->id)), QStringList{"첫 폴더:"});
}

TEST_F(TeamSyncTest, FirstSyncWithLocalCardsAndTheEmptyLocalListRule)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "remote one"));
    ASSERT_TRUE(same(*a, *b, team));

    // B forgets its snapshot (a new machine) but holds a card of its own.
    b->quit();
    // Without a snapshot B cannot know which cards were synced before, so a card missing on one
    // side must not be read as deleted. The first sync has to keep the cards of both sides.
    QFile::remove(b->folder + "/team-sync.json");
    b->open();
    AppState s = b->store->s();
    for (Team &t : s.teams)
        if (t.id == team)
            t.folders = {TeamFolder{"기본", {t.folders[0].cards[0], TeamCard::create("local only")}},
                         TeamFolder{"빈 폴더", {}}};
    b->store->setS(s);
    b->sync->start();
    ASSERT_TRUE(same(*a, *b, team));
    // The card known to B alone goes up, but the empty folder that only B had is not carried over:
    // one folder is left on both sides.
    EXPECT_EQ(layout(a->team(team)), QStringList{"기본:remote one,local only"});

    // An empty local list is not a deletion of everything.
    s = b->store->s();
    for (Team &t : s.teams)
        if (t.id == team)
            t.folders.clear();
    // The state was read afresh above, because setS replaces all of it and an older copy would
    // undo the merge. Against the snapshot, the empty list would look like a deletion of each
    // card; the pass has to fetch the team's rows back instead.
    b->store->setS(s);
    b->sync->syncCards(team);
    ASSERT_TRUE(waitFor([&] { return layout(b->team(team)) == layout(a->team(team)); }));
    EXPECT_EQ(layout(a->team(team)), QStringList{"기본:remote one,local only"});
}

TEST_F(TeamSyncTest, ARestartInTheMiddleOfAPassLosesNothing)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    ASSERT_TRUE(same(*a, *b, team));
    a->store->saveNowAndWait();
    server.held = true;
    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "mid-pass"));
    // Puts the new card into state.json while the reply to its push is still held, so the files
    // know the card but not that it was sent.
    a->store->saveNowAndWait();
    settle(60); // the push is under way, its reply held
    a->close(); // killed
    server.release();
    settle(20);
    a->open();
    a->sync->start();
    ASSERT_TRUE(same(*a, *b, team));
    // The card is sent again after the restart although the backend may already have it. It must
    // appear once, neither lost nor doubled.
    EXPECT_EQ(layout(b->team(team)), QStringList{"기본:mid-pass"});
}

TEST_F(TeamSyncTest, UnsubscribingWhileSubscribingLeavesNoChannel)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    bool done = false;
    a->sync->unsubscribe(team, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // What is left after A has gone, and thus the number to return to.
    const int live = server.liveChannels();
    server.held = true;
    a->sync->subscribe(team);
    // The subscription has not been answered yet. When its reply arrives, it must be undone rather
    // than leave an open channel that nobody owns.
    a->sync->unsubscribe(team);
    server.release();
    settle(50);
    EXPECT_FALSE(a->sync->subscribed(team));
    EXPECT_EQ(server.liveChannels(), live);
}

TEST_F(TeamSyncTest, AnEndedChannelIsSubscribedAgainAndCatchesUp)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    server.failSubscribe = true;
    // Ends the channels of both users, while failSubscribe keeps them from coming back. Pushing
    // needs no channel, so the card added next still reaches the backend.
    server.endChannels();
    ASSERT_TRUE(b->store->addTeamCard(team, "기본", "while A was deaf"));
    // Longer than the 60 ms resubscribe delay of these tests, so at least one new attempt has had
    // time to fail.
    settle(100);
    EXPECT_FALSE(a->sync->subscribed(team));
    server.failSubscribe = false;
    ASSERT_TRUE(waitFor([&] { return a->sync->subscribed(team) && b->sync->subscribed(team); }));
    // The change happened while nobody was listening and is not announced again, so subscribing
    // anew has to include a pull.
    ASSERT_TRUE(same(*a, *b, team));
    // Realtime works again.
    ASSERT_TRUE(b->store->addTeamCard(team, "기본", "after"));
    ASSERT_TRUE(same(*a, *b, team));
    EXPECT_EQ(layout(a->team(team)), QStringList{"기본:while A was deaf,after"});
}

TEST_F(TeamSyncTest, AFailedLeaveIsToldRetriedAndDoesNotComeBack)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    // Peer does not connect the two, so the test passes the store's leaving on to the sync itself.
    a->store->onLeaveTeam = [&](const Team &t) { a->sync->leave(t.id); };
    server.failWrites.insert("members");
    a->store->leaveTeam(team);
    ASSERT_TRUE(waitFor([&] { return !a->store->toast().isEmpty(); }));
    // The team is already gone from the store, but the backend still lists A as a member. This
    // mark is what remembers the difference.
    EXPECT_TRUE(a->sync->leaving(team));
    bool done = false;
    // Restoring reads the memberships, where the row of A still stands. Without the check for
    // teams being left, the team would reappear.
    a->sync->restoreTeams([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(a->team(team));
    // Nor after a restart.
    a->quit();
    a->open();
    // Checked before start(), so the mark can come from nowhere but the disk.
    EXPECT_TRUE(a->sync->leaving(team));
    a->sync->start();
    settle(100);
    EXPECT_FALSE(a->team(team));
    server.failWrites.clear();
    ASSERT_TRUE(waitFor([&] { return !a->sync->leaving(team); }));
    a->quit();
    // Once nothing is left to leave, the file goes too; an old entry would otherwise keep a team
    // out after a later join.
    EXPECT_FALSE(QFile::exists(a->folder + "/team-leaving.json"));
    const QString me = ::Uuid::text(server.userFor("a@example.com"));
    EXPECT_TRUE(server.rows("members", "user_id", me).isEmpty());
    ASSERT_TRUE(waitFor([&] { return b->team(team)->members.isEmpty(); }));
}

TEST_F(TeamSyncTest, TheCallbackLinkCountsOnlyForASignInInProgress)
{
    auto a = makePeer("하나", "a@example.com");
    auto other = makePeer("남", "owner@example.com");
    other->sync->start();
    bool done = false;
    std::optional<Team> created;
    other->sync->createTeam("T", "", [&](std::optional<Team> t) { created = t; done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));

    auto c = makePeer("셋", "c@example.com", false);
    const QUrl link("varno://auth-callback?email=c@example.com");
    // QUrl turns scheme and host into lower case by itself, which is why the spellings that differ
    // in case are passed as text further down.
    EXPECT_FALSE(c->sync->handle(QUrl("varno://other")));
    EXPECT_FALSE(c->sync->handle(QUrl("varno://auth-callbacks")));
    // Received as text, scheme and host count exactly as written.
    for (const char *other : {"varno://AUTH-CALLBACK", "varno://Auth-Callback?x=1", "VARNO://auth-callback",
                              "varno:auth-callback", "varno://auth-callback.evil/", "varno://x@auth-callbacks"})
        EXPECT_FALSE(c->sync->handle(QString::fromUtf8(other))) << other;
    EXPECT_TRUE(c->sync->handle(QStringLiteral("varno://auth-callback")));
    // True means that the link was recognised, not that it did anything. No sign-in is in
    // progress, so no address appears and no exchange reaches the backend.
    EXPECT_TRUE(c->sync->handle(link));
    settle(50);
    EXPECT_FALSE(c->sync->email());
    EXPECT_EQ(server.count("exchange"), 0);

    // A join waits for the sign-in; the link completes it and runs the join.
    bool gated = true;
    bool joined = false;
    const QString code = created->inviteCode;
    // The user is not signed in, so the action is put aside and the last callback reports false at
    // once or soon after. The action runs when the sign-in is complete.
    c->sync->whenSignedIn(TeamSync::LoginCtx::join(code),
                          [&](std::function<void()> finish) {
                              // `finish` is copied into the inner callback because the outer one
                              // has long returned when the join answers. It has to be called
                              // whatever the outcome, as the sync counts as busy until then.
                              c->sync->joinTeam(code, [&, finish](std::optional<Team> t) {
                                  joined = t.has_value();
                                  finish();
                              });
                          },
                          [&](bool signedIn) { gated = signedIn; });
    ASSERT_TRUE(waitFor([&] { return !gated; }));
    c->sync->sendCode("c@example.com");
    // The same link that had no effect above counts from here on, because a code has been sent and
    // a sign-in is waiting.
    ASSERT_TRUE(waitFor([&] { return c->sync->linkSentTo().has_value(); }));
    EXPECT_TRUE(c->sync->handle(link));
    ASSERT_TRUE(waitFor([&] { return joined; }));
    EXPECT_EQ(c->sync->email(), QStringLiteral("c@example.com"));
    EXPECT_TRUE(c->team(created->id));
    EXPECT_FALSE(c->sync->linkSentTo());
    EXPECT_FALSE(c->sync->busy());
}

TEST_F(TeamSyncTest, CodesFiveWrongThenRefusedLocallyAndTheResendLock)
{
    FakeClock clock;
    // Replaces the program's clock for this test, so the lock and the lifetime of a code can be
    // crossed without waiting.
    ScopedClock scoped(clock);
    auto c = makePeer("셋", "c@example.com", false);
    c->sync->sendCode("  not an address ");
    EXPECT_EQ(c->sync->loginError(), signin::kBadAddress);
    // A bad address is refused without a request; the tick goes up so that the same error shown
    // twice can still be noticed.
    EXPECT_EQ(c->sync->shakeTick(), 1);

    c->sync->sendCode(" c@example.com\n");
    ASSERT_TRUE(waitFor([&] { return c->sync->linkSentTo().has_value(); }));
    // Blanks and line ends around the address are cut off before it is sent and remembered.
    EXPECT_EQ(*c->sync->linkSentTo(), "c@example.com");
    clock.advanceSecs(10);
    // Ten seconds after the first code the lock still holds, so the backend's count stays at one.
    c->sync->sendCode("c@example.com");
    settle(30);
    EXPECT_EQ(server.count("otp"), 1);

    for (int i = 0; i < 5; ++i) {
        c->sync->verify("000 000");
        // Both conditions are needed: while a request is running, the error of the round before
        // could still be visible.
        ASSERT_TRUE(waitFor([&] { return !c->sync->busy() && c->sync->loginError().has_value(); }));
        EXPECT_EQ(c->sync->loginError(), signin::kWrongCode) << i;
    }
    c->sync->verify("12345"); // five digits: nothing at all
    c->sync->verify("000000");
    EXPECT_EQ(c->sync->loginError(), signin::kTooManyTries);
    EXPECT_TRUE(c->sync->codeExpired());
    settle(30);
    // Neither the short code nor the sixth try reached the backend; the limit of five is kept on
    // this side.
    EXPECT_EQ(server.count("verify"), 5);

    // After the lock (the auth server's 60 s), a new code resets the attempts; a rejection once
    // the code's hour is over says it expired.
    clock.advanceSecs(55);
    // By the test's clock 10 + 55 = 65 s have passed since the first code, just beyond the 60 s
    // lock.
    c->sync->sendCode("c@example.com");
    ASSERT_TRUE(waitFor([&] { return !c->sync->codeExpired(); }));
    EXPECT_EQ(c->sync->attempts(), 0);
    // Exactly the lifetime of the second code, the first second at which a rejection counts as
    // expired. It is also far past the lock, so the next code can be sent without moving the clock
    // again.
    clock.advanceSecs(3600);
    c->sync->verify("111111");
    ASSERT_TRUE(waitFor([&] { return c->sync->codeExpired(); }));
    EXPECT_EQ(c->sync->loginError(), signin::kExpired);

    c->sync->sendCode("c@example.com");
    ASSERT_TRUE(waitFor([&] { return !c->sync->codeExpired(); }));
    c->sync->verify(server.lastCode("c@example.com"));
    ASSERT_TRUE(waitFor([&] { return c->sync->email().has_value(); }));
}

TEST_F(TeamSyncTest, PresenceShowsTheNowItemAndQuittingClearsIt)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    const auto card = a->store->addTeamCard(team, "기본", "지금 이것");
    ASSERT_TRUE(same(*a, *b, team));
    a->store->startTeamCard(team, card->id);
    // The doer is not pushed with the card. B works it out from A's presence, so it shows up
    // without any change to the card's row.
    ASSERT_TRUE(waitFor([&] {
        const auto ref = b->store->teamCard(team, card->id);
        return ref && ref->card.doer == QStringLiteral("하나");
    }));
    const auto mate = b->team(team)->members[0];
    EXPECT_EQ(mate.now, "지금 이것");
    EXPECT_EQ(mate.folder, "기본");

    // quit() runs shutdown(), which reports A as away before closing. With close() alone B would
    // go on showing A at work on the card.
    a->quit();
    ASSERT_TRUE(waitFor([&] {
        const auto ref = b->store->teamCard(team, card->id);
        return ref && !ref->card.doer && b->team(team)->members[0].now.isEmpty();
    }));
    EXPECT_EQ(b->team(team)->members[0].status, kAway);
}

TEST_F(TeamSyncTest, AvatarsGoUpAndComeDown)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    a->store->savePhoto(image, QRectF(0, 0, 8, 8));
    a->sync->pushMyPhoto();
    const QUuid aID = server.userFor("a@example.com");
    // B keys the photo by the user's id, and the stored object carries the same id in lower case
    // as its name.
    ASSERT_TRUE(waitFor([&] { return b->store->memberPhotos().contains(aID); }));
    EXPECT_TRUE(server.objects.contains("avatars/" + ::Uuid::lowerText(aID) + ".png"));

    // Removing it removes it everywhere.
    a->store->removePhoto();
    a->sync->pushMyPhoto();
    ASSERT_TRUE(waitFor([&] { return !b->store->memberPhotos().contains(aID); }));
    EXPECT_FALSE(server.objects.contains("avatars/" + ::Uuid::lowerText(aID) + ".png"));
    (void)team;
}

TEST_F(TeamSyncTest, AnAvatarRunEndsQuietlyWhenSignedOutDuringTheUpload)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    teamOfTwo(*a, *b);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    a->store->savePhoto(image, QRectF(0, 0, 8, 8));
    // Keeps the upload unanswered, so the sign-out can be placed in the middle of the run.
    server.holdUploads = true;
    bool ended = false;
    a->sync->pushMyPhoto([&] { ended = true; });
    a->sync->pushMyPhoto(); // asks for a second cycle
    // One upload although two runs were asked for: the second call is noted for after the current
    // cycle and does not start beside it.
    ASSERT_TRUE(waitFor([&] { return server.log.filter("upload ").size() == 1; }));
    bool out = false;
    a->sync->signOut([&] { out = true; });
    // Signing out must finish while the upload is still open, not wait for its reply.
    ASSERT_TRUE(waitFor([&] { return out; }));

    // The upload's reply comes after the sign-out: no stamp, no second cycle.
    server.log.clear();
    server.release();
    // The callback has to come even when the run is cut short, or a caller waiting for it would
    // never go on.
    ASSERT_TRUE(waitFor([&] { return ended; }));
    settle(50);
    EXPECT_EQ(server.log.filter("upload ").size(), 0) << server.log.join(", ").toStdString();
    EXPECT_EQ(server.count("update members"), 0);

    // Signed in again, a new run starts from the beginning.
    a->sync->sendCode("a@example.com");
    ASSERT_TRUE(waitFor([&] { return a->sync->linkSentTo().has_value(); }));
    a->sync->verify(server.lastCode("a@example.com"));
    // A successful run stamps the member rows, so the teams must be back before it starts;
    // otherwise there would be nothing to stamp.
    ASSERT_TRUE(waitFor([&] { return a->sync->email().has_value() && a->sync->hasRemoteTeams(); }));
    server.log.clear();
    a->sync->pushMyPhoto();
    ASSERT_TRUE(waitFor([&] { return server.count("update members") == 1; }));
    EXPECT_EQ(server.log.filter("upload ").size(), 1);
}

TEST_F(TeamSyncTest, QuittingRightAfterAPresenceChangeLeavesAwayAsTheLastRow)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    const auto card = a->store->addTeamCard(team, "기본", "막 시작한 일");
    ASSERT_TRUE(same(*a, *b, team));
    settle(100);

    // The "away" reply takes longer than the presence delay, so the pending
    // "working" write would fire while quit waits for it.
    server.latencyMs = 150;
    a->store->startTeamCard(team, card->id);
    a->quit();
    server.latencyMs = 0;
    // Gives such a late write time to arrive, so that it would show in the row checked below.
    settle(200);
    const auto rows = server.rows("presence", "user_id", ::Uuid::text(server.userFor("a@example.com")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("state").toString(), "none");
    EXPECT_EQ(rows[0].value("status").toString(), kAway);
}

TEST_F(TeamSyncTest, SignOutKeepsLocalTeamsAndPersonalWork)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    AppState s = a->store->s();
    // This team was never sent to the backend. Signing out has to tell it apart from the joined
    // one and leave it alone.
    Team local = Team::create("local");
    s.teams.append(local);
    a->store->setS(s);
    const auto card = a->store->addTeamCard(team, "기본", "x");
    a->store->startTeamCard(team, card->id);
    bool out = false;
    TeamSync::Ui ui;
    // The card was added a moment ago and nothing waited for its push, so signing out itself has
    // to send what is still unsent before the connection goes.
    a->sync->confirmLogout(ui, true, [&](bool ok) { out = ok; });
    ASSERT_TRUE(waitFor([&] { return out; }));
    EXPECT_FALSE(a->sync->email());
    // The current item came from a card of the team, so it leaves together with the team.
    EXPECT_FALSE(a->store->s().now);
    ASSERT_EQ(a->store->s().teams.size(), 1);
    EXPECT_EQ(a->store->s().teams[0].id, local.id);
    // The two flags together tell a sign-out from a user who has turned teams off: signed out, but
    // still enabled.
    EXPECT_TRUE(a->store->s().teamSignedOut);
    EXPECT_TRUE(a->store->s().teamEnabled);
    EXPECT_TRUE(a->sync->syncedFolders().isEmpty());
    // The card reached the backend before signing out.
    ASSERT_TRUE(waitFor([&] { return b->store->teamCard(team, card->id).has_value(); }));
}

TEST_F(TeamSyncTest, PassesCoalescePerTeamAndEditsAreDebounced)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    settle(100);

    // Two more calls while a pass runs: exactly one extra pass, both return at once.
    server.log.clear();
    server.held = true;
    int returned = 0;
    a->sync->syncCards(team);
    a->sync->syncCards(team, [&] { ++returned; });
    a->sync->syncCards(team, [&] { ++returned; });
    // Checked without a turn of the event loop. A call made during a pass just asks for one more
    // and returns; its callback does not wait for that pass.
    EXPECT_EQ(returned, 2);
    server.release();
    ASSERT_TRUE(waitFor([&] { return !a->sync->cardSyncing(team); }));
    // One pull by the running pass and one by the extra pass that serves both later calls.
    EXPECT_EQ(server.count("select team_cards"), 2);

    // A burst of edits: one pass after the last one. No turn of the event loop in between, so a
    // loaded machine cannot stretch the gaps past the push delay.
    server.log.clear();
    for (int i = 0; i < 3; ++i)
        a->store->addTeamCard(team, "기본", QStringLiteral("burst %1").arg(i));
    ASSERT_TRUE(same(*a, *b, team));
    settle(100);
    // The three cards travel in a single insert, because each edit pushes the start of the pass
    // back.
    EXPECT_EQ(server.count("insert team_cards"), 1);
    // A doer alone is never pushed.
    server.log.clear();
    AppState s = a->store->s();
    for (Team &t : s.teams)
        if (t.id == team)
            t.folders[0].cards[0].doer = "someone";
    // Changing the state still wakes the sync, so this checks the comparison of cards and not
    // merely that nothing was noticed.
    a->store->setS(s);
    settle(100);
    EXPECT_EQ(server.writes(), 0);
}

TEST_F(TeamSyncTest, ARestoreWithoutMembershipsDropsRemoteTeamsOnly)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    AppState s = b->store->s();
    Team local = Team::create("local");
    s.teams.append(local);
    s.activeTeamID = team;
    b->store->setS(s);
    // B's membership disappears on the backend.
    server.tables["members"].removeIf([&](const QJsonObject &r) {
        return r.value("user_id").toString() == ::Uuid::text(server.userFor("b@example.com"));
    });
    bool done = false;
    b->sync->restoreTeams([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // An empty list of memberships is a valid answer: the joined team goes, the local one stays,
    // and the active team moves on to one that still exists.
    ASSERT_EQ(b->store->s().teams.size(), 1);
    EXPECT_EQ(b->store->s().teams[0].id, local.id);
    EXPECT_EQ(b->store->s().activeTeamID, local.id);
    EXPECT_FALSE(b->sync->subscribed(team));
    EXPECT_FALSE(b->sync->syncedFolders().contains(team));
    // Losing a membership is not a sign-out, so the flag that signing out sets must stay off.
    EXPECT_FALSE(b->store->s().teamSignedOut);
}

TEST_F(TeamSyncTest, AFailedPresenceWriteIsRetried)
{
    auto a = makePeer("하나", "a@example.com");
    auto b = makePeer("두리", "b@example.com");
    const QUuid team = teamOfTwo(*a, *b);
    server.failWrites.insert("presence");
    AppState s = a->store->s();
    s.myStatus = "집중";
    a->store->setS(s);
    // The second attempt can come from nothing but the retry, since the status is changed once.
    ASSERT_TRUE(waitFor([&] { return server.count("upsert presence") >= 2; }));
    // A failed write must not be remembered as published, or the retry would find nothing new to
    // send.
    EXPECT_NE(a->sync->lastPublished(), TeamSync::presenceSignature(a->store->s()));
    server.failWrites.clear();
    ASSERT_TRUE(waitFor([&] { return a->sync->lastPublished() == TeamSync::presenceSignature(a->store->s()); }));
    ASSERT_TRUE(waitFor([&] { return b->team(team)->members[0].status == QStringLiteral("집중"); }));
}

// ---------------------------------------------------------------- the snapshot file and state.json

namespace {

// Holds the store's state writes back while closed. A held write waits at most
// 10 s, so a main thread that waits for one shows as a failure, not a hang.
struct WriteGate {
    // Guards `closed` and `held`, which the test's thread and the store's save thread both use.
    std::mutex lock;
    std::condition_variable opened;
    bool closed = false;
    int held = 0; // writes that reached the gate while it was closed
    // Atomic because pass() reads it before taking the lock, while the test changes it from
    // another thread.
    std::atomic<bool> failWrites{false};
    QString statePath;

    // Runs on the save thread before each state write. The obstacle is set up before the wait, so
    // a write held here while failWrites is set will fail even if the flag is cleared in the
    // meantime; the next call then removes the folder. The last test depends on this order.
    void pass()
    {
        // A folder in the way makes the rename over state.json fail.
        if (failWrites && !QFileInfo(statePath).isDir()) {
            QFile::remove(statePath);
            QDir().mkpath(statePath + "/in-the-way");
        } else if (!failWrites && QFileInfo(statePath).isDir()) {
            QDir(statePath).removeRecursively(); // the disk is back
        }
        std::unique_lock g(lock);
        if (!closed)
            return;
        ++held;
        // Waiting releases the lock, so open() and heldCount() can get in. The condition is
        // checked again on waking, which covers wake-ups without a cause.
        opened.wait_for(g, std::chrono::seconds(10), [this] { return !closed; });
    }
    void close()
    {
        std::lock_guard g(lock);
        closed = true;
        // Counting starts afresh, so heldCount() tells how many writes have arrived since this
        // closing.
        held = 0;
    }
    void open()
    {
        {
            std::lock_guard g(lock);
            closed = false;
        }
        // Notified after the lock is released, so the woken thread does not run straight into it.
        opened.notify_all();
    }
    int heldCount()
    {
        std::lock_guard g(lock);
        return held;
    }
};

// Looks for the id as plain text, which works for state.json and the snapshot alike and does not
// need either file to decode.
bool fileHas(const QString &path, const QUuid &id)
{
    QByteArray bytes;
    varno::fileops::readWhole(path, &bytes);
    return bytes.contains(::Uuid::text(id).toUtf8());
}

// Asks the snapshot the sync holds in memory, which can be ahead of the file while a state write
// is held back.
bool syncedHas(const Peer &p, const QUuid &team, const QUuid &card)
{
    for (const TeamFolder &f : p.sync->syncedFolders().value(team))
        for (const TeamCard &c : f.cards)
            if (c.id == card)
                return true;
    return false;
}

} // namespace

// Puts a gate in front of B's state writes to pin down the order of two files: state.json first,
// then the snapshot that builds on it. Tests close the gate or make writes fail, let a card
// arrive, and compare what is in memory with what is on disk.
class SnapshotOrderTest : public TeamSyncTest {
protected:
    // Shared, because the callback given to B's store keeps its own reference and the helper
    // threads keep theirs.
    std::shared_ptr<WriteGate> gate = std::make_shared<WriteGate>();
    std::unique_ptr<Peer> a, b;
    QUuid team;

    // B reopened with its state writes going through the gate.
    void SetUp() override
    {
        a = makePeer("하나", "a@example.com");
        b = makePeer("두리", "b@example.com");
        team = teamOfTwo(*a, *b);
        // open() hands beforeWrite to the store, so the hook takes effect only when B is opened
        // anew. The path is set before that, as the save thread reads it without a lock.
        b->quit();
        gate->statePath = b->folder + "/state.json";
        b->beforeWrite = [g = gate] { g->pass(); };
        b->open();
        b->sync->start();
        ASSERT_TRUE(waitFor([&] { return b->sync->subscribed(team); }));
        // Lets the writes of the start pass through the open gate, so that a later held write
        // belongs to the test.
        settle(100);
    }
    void TearDown() override
    {
        // Runs before B is destroyed. A save still waiting at a closed gate could otherwise hold
        // up the end of the test for as long as 10 s.
        gate->open();
        gate->failWrites = false;
    }

    QString snapshotPath() const { return b->folder + "/team-sync.json"; }
    QString statePath() const { return b->folder + "/state.json"; }

    // A adds a card; B's pass takes it into the store and the synced snapshot.
    QUuid cardArrivesAtB(const QString &text)
    {
        const auto added = a->store->addTeamCard(team, "기본", text);
        EXPECT_TRUE(added);
        // Waits for the snapshot in memory and not for a file, because the files may be blocked by
        // the gate at this point.
        EXPECT_TRUE(waitFor([&] { return syncedHas(*b, team, added->id); }));
        settle(50); // the turn that hands the snapshot to the state save has run
        return added->id;
    }
};

TEST_F(SnapshotOrderTest, ThePassDoesNotWaitForStateJsonAndTheSnapshotFollowsIt)
{
    const quint64 writes = b->store->completedWrites();
    gate->close();
    const QUuid card = cardArrivesAtB("others' work");
    // Makes sure that a write has really reached the gate; until then a missing card on disk would
    // prove nothing.
    ASSERT_TRUE(waitFor([&] { return gate->heldCount() >= 1; }));
    settle(100);
    // The main thread got here while the state write is still held back.
    EXPECT_EQ(b->store->completedWrites(), writes);
    EXPECT_FALSE(fileHas(statePath(), card));
    EXPECT_FALSE(fileHas(snapshotPath(), card)) << "snapshot ahead of state.json";

    gate->open();
    // The snapshot is awaited first: as it is written second, finding the card there means
    // state.json must have it already.
    ASSERT_TRUE(waitFor([&] { return fileHas(snapshotPath(), card); }));
    EXPECT_TRUE(fileHas(statePath(), card));
}

TEST_F(SnapshotOrderTest, QuitWritesTheHeldBackStateThenTheSnapshot)
{
    gate->close();
    const QUuid card = cardArrivesAtB("arrived just before quit");
    ASSERT_TRUE(waitFor([&] { return gate->heldCount() >= 1; }));
    // shutdown() blocks this thread until the files are written, so the gate has to be opened from
    // another one. The delay lets the quit begin while the write is still held.
    std::thread opener([g = gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g->open();
    });
    b->sync->shutdown();
    // Both are on disk when shutdown returns.
    EXPECT_TRUE(fileHas(statePath(), card));
    // Decoding the file shows that it is complete, which a search for the id alone would not.
    EXPECT_TRUE(loadSnapshots(snapshotPath()).contains(team));
    EXPECT_TRUE(fileHas(snapshotPath(), card));
    opener.join();
}

TEST_F(SnapshotOrderTest, AFailedStateWriteHoldsTheSnapshotBackUntilQuit)
{
    gate->failWrites = true;
    const QUuid card = cardArrivesAtB("arrived while the disk refused");
    // Several times the 50 ms save delay, so the state write has been tried and has failed by now.
    settle(200);
    EXPECT_FALSE(fileHas(snapshotPath(), card)) << "snapshot ahead of state.json";

    // With the disk back and nothing changed since, quit writes both.
    gate->failWrites = false;
    // Clears the folder that pass() put in the way of state.json.
    ASSERT_TRUE(QDir(statePath()).removeRecursively());
    // Nothing in the store has changed since the failure, so the quit cannot rely on a new edit to
    // trigger the save; it has to know that the snapshot is still behind.
    b->sync->shutdown();
    EXPECT_TRUE(fileHas(statePath(), card));
    EXPECT_TRUE(fileHas(snapshotPath(), card));
}

TEST_F(SnapshotOrderTest, QuitSeesASnapshotDroppedByAStateWriteStillUnderWay)
{
    gate->failWrites = true;
    gate->close();
    const QUuid card = cardArrivesAtB("arrived as the disk began to refuse");
    // Once a write is counted here, the folder is already in its way, so it is bound to fail when
    // the gate opens.
    ASSERT_TRUE(waitFor([&] { return gate->heldCount() >= 1; }));
    // The held write fails only once quit is under way; quit's own write finds the disk back.
    std::thread opener([g = gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Cleared before the gate opens, so the next write, made by the quit, finds the flag off
        // and removes the folder. The held write is past that check and still fails.
        g->failWrites = false;
        g->open();
    });
    // The snapshot is dropped while shutdown() is already running. It must therefore look for a
    // missed snapshot after the write under way has ended, not before; otherwise it would see
    // nothing to repeat and leave the file old.
    b->sync->shutdown();
    opener.join();
    EXPECT_TRUE(fileHas(statePath(), card));
    EXPECT_TRUE(fileHas(snapshotPath(), card));
}
