// Team writes that meet what the row became: a folder a team-mate deleted while a move of it
// waited, a team text or folder the backend turns down, and a new card whose row the team has
// already trashed. Two members against the local stand-in.

#include "LiveConflictFixture.h"

#include "model/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace varno::team;
using namespace teamtest;

namespace {

QStringList folderNames(Peer &p, const QUuid &team)
{
    QStringList out;
    if (const std::optional<Team> t = p.team(team))
        for (const TeamFolder &f : t->folders)
            out.append(f.name);
    return out;
}

} // namespace

// A folder's row as a member reads it over REST: "live", "trashed", or "<no row>".
static QString folderState(DevBackend &dev, const DevBackend::Session &as, const QUuid &team, const QString &name)
{
    const QJsonArray rows = dev.request("GET",
                                        "/rest/v1/team_folders?select=deleted_at&team_id=eq." + ::Uuid::lowerText(team)
                                            + "&name=eq." + name,
                                        {}, as.accessToken)
                                .json()
                                .toArray();
    if (rows.size() != 1)
        return QStringLiteral("<no row>");
    return rows.at(0).toObject().value(QStringLiteral("deleted_at")).isNull() ? QStringLiteral("live")
                                                                              : QStringLiteral("trashed");
}

// A moves a folder while the backend is out of reach; meanwhile B deletes that folder. When A
// reaches the backend again (still running, or at the next start after a quit), A's move never
// brings the folder back: it stays deleted on the server, on B's screen and on A's. The other
// folder A moved lands where A put it.
TEST_F(TeamLiveConflict, AQueuedFolderMoveNeverBringsBackAFolderATeammateDeleted)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "queued at a quit" : "queued while running");
        CutOffPair pair(*dev);
        ASSERT_TRUE(pair.ready());
        auto &[live, proxy, a, b, team, reader] = pair;
        const QString gone = QStringLiteral("later");
        const QString kept = QStringLiteral("soon");
        ASSERT_TRUE(a->store->addTeamFolder(team, gone));
        ASSERT_TRUE(a->store->addTeamFolder(team, kept));
        ASSERT_TRUE(waitFor([&] {
            return folderNames(*b, team).contains(gone) && folderNames(*b, team).contains(kept)
                   && folderState(*dev, reader, team, gone) == QStringLiteral("live");
        }, 20000));
        const QStringList before = folderNames(*a, team);
        ASSERT_GE(before.size(), 3);
        const QString first = before.first();

        proxy.down();
        // A puts both new folders first: every folder's place changes.
        a->store->moveTeamFolder(team, gone, first);
        a->store->moveTeamFolder(team, kept, first);
        ASSERT_EQ(folderNames(*a, team).mid(0, 2), (QStringList{gone, kept}));
        if (restart)
            a->quit();
        ASSERT_TRUE(b->store->removeEmptyTeamFolder(team, gone));
        ASSERT_TRUE(waitFor([&] { return folderState(*dev, reader, team, gone) == QStringLiteral("trashed"); }, 20000));

        ASSERT_TRUE(proxy.up());
        if (restart) {
            a->open();
            a->sync->start();
        } else {
            a->sync->networkBack();
        }
        ASSERT_TRUE(waitFor([&] { return !folderNames(*a, team).contains(gone); }, 20000)) << folderNames(*a, team).join(u',').toStdString();
        settle(1500);
        EXPECT_EQ(folderState(*dev, reader, team, gone), QStringLiteral("trashed"));
        EXPECT_FALSE(folderNames(*a, team).contains(gone));
        EXPECT_FALSE(folderNames(*b, team).contains(gone));
        // A's other move landed: B sees "soon" first too.
        ASSERT_TRUE(waitFor([&] { return folderNames(*b, team).value(0) == kept; }, 20000)) << folderNames(*b, team).join(u',').toStdString();
        EXPECT_EQ(folderNames(*a, team).value(0), kept);
        a->close();
    }
}

// A team description the backend turns down (beyond the bytes a row may hold, though few
// characters): the person is told, their words are in an inbox card, the team keeps its
// description here and there, and nothing is sent again and again. A shorter one then lands.
TEST_F(TeamLiveConflict, ARefusedTeamDescriptionIsToldAndKeptInTheInbox)
{
    LiveUsers live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const std::optional<Team> made = live.teamOf(*a, *b);
    ASSERT_TRUE(made);
    const QUuid team = made->id;
    const DevBackend::Session reader = dev->signIn(live.email(*b));
    ASSERT_TRUE(reader.ok);
    const QString agreed = QStringLiteral("우리 팀 설명");
    a->store->updateTeam(team, std::nullopt, agreed);
    ASSERT_TRUE(waitFor([&] { return teamRow(reader, team).value(QStringLiteral("description")).toString() == agreed; }, 20000));
    ASSERT_TRUE(waitFor([&] { return b->team(team)->desc == agreed; }, 20000));

    // Few characters, each with many combining marks of three bytes: over the row's byte bound.
    QString huge = QStringLiteral("하나의 긴 설명 ");
    for (int i = 0; i < 30; ++i)
        huge += u'a' + QString(1000, QChar(0x20D0));
    a->store->updateTeam(team, std::nullopt, huge);
    ASSERT_TRUE(waitFor([&] { return a->team(team)->desc == agreed; }, 20000)) << "the refused text stayed as if unsent";
    const std::optional<Card> kept = keptCard(*a, QStringLiteral("팀 설명에 쓰려던 글 · "));
    ASSERT_TRUE(kept) << "the refused words are not in the inbox";
    EXPECT_TRUE(kept->note.startsWith(huge + QStringLiteral("\n\n"))) << kept->note.left(40).toStdString();
    EXPECT_TRUE(a->store->toast().startsWith(QStringLiteral("서버가 받지 않은 팀 설명이에요"))) << a->store->toast().toStdString();
    EXPECT_FALSE(a->team(team)->descBase.has_value()) << "still marked unsent: it would be sent forever";
    settle(1500);
    EXPECT_EQ(teamRow(reader, team).value(QStringLiteral("description")).toString(), agreed);
    EXPECT_EQ(b->team(team)->desc, agreed);
    EXPECT_EQ(a->team(team)->desc, agreed);
    int cards = 0;
    for (const Card &c : a->store->s().inbox)
        cards += c.text.startsWith(QStringLiteral("팀 설명에 쓰려던 글")) ? 1 : 0;
    EXPECT_EQ(cards, 1);

    const QString shorter = QStringLiteral("짧게 줄인 설명");
    a->store->updateTeam(team, std::nullopt, shorter);
    ASSERT_TRUE(waitFor([&] { return b->team(team)->desc == shorter; }, 20000));
    EXPECT_EQ(teamRow(reader, team).value(QStringLiteral("description")).toString(), shorter);
}

// A new folder whose name the backend turns down (few characters, each with many combining
// marks: over the row's byte bound), made together with other changes. The rest of the push
// lands, the person is told, the name and the cards made in that folder are in the inbox, and
// the team's pushes go on: nothing is retried forever nor held up behind it.
TEST_F(TeamLiveConflict, ARefusedFolderIsToldKeptInTheInboxAndHoldsNothingUp)
{
    LiveUsers live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const std::optional<Team> made = live.teamOf(*a, *b);
    ASSERT_TRUE(made);
    const QUuid team = made->id;

    QString huge;
    for (int i = 0; i < 60; ++i)
        huge += u'a' + QString(400, QChar(0x20D0));
    const QString plainFolder = QStringLiteral("보통");
    ASSERT_TRUE(a->store->addTeamFolder(team, plainFolder));
    ASSERT_TRUE(a->store->addTeamFolder(team, huge)) << "the app itself takes the name";
    const std::optional<TeamCard> fine = a->store->addTeamCard(team, plainFolder, QStringLiteral("잘 가는 카드"));
    const std::optional<TeamCard> inside = a->store->addTeamCard(team, huge, QStringLiteral("긴 폴더 안의 카드"));
    const std::optional<TeamCard> bare = a->store->addTeamCard(team, huge, QStringLiteral("메모 없는 카드"));
    ASSERT_TRUE(fine && inside && bare);
    a->store->setTeamCardNote(team, inside->id, QStringLiteral("안에 쓴 메모"));

    const auto cardsOf = [&](Peer &p) {
        QStringList out;
        if (const std::optional<Team> t = p.team(team))
            for (const TeamFolder &f : t->folders)
                for (const TeamCard &c : f.cards)
                    out.append(c.text);
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return cardsOf(*b).contains(QStringLiteral("잘 가는 카드")); }, 20000))
        << "the rest of the push never went out";
    ASSERT_TRUE(waitFor([&] { return !folderNames(*a, team).contains(huge); }, 20000));
    EXPECT_TRUE(a->store->toast().startsWith(QStringLiteral("서버가 받지 않은 폴더 이름이에요"))) << a->store->toast().toStdString();
    const std::optional<Card> name = keptCard(*a, QStringLiteral("팀 폴더 이름으로 쓰려던 글"));
    ASSERT_TRUE(name) << "the folder's name is not in the inbox";
    EXPECT_TRUE(name->note.startsWith(huge + QStringLiteral("\n\n")));
    const std::optional<Card> keptInside = keptCard(*a, QStringLiteral("긴 폴더 안의 카드"));
    ASSERT_TRUE(keptInside) << "a card of the refused folder was lost";
    EXPECT_TRUE(keptInside->note.startsWith(QStringLiteral("안에 쓴 메모\n\n"))) << keptInside->note.toStdString();
    EXPECT_TRUE(keptCard(*a, QStringLiteral("메모 없는 카드")));

    // Told once; the team's next writes go out.
    settle(1500);
    int names = 0;
    for (const Card &c : a->store->s().inbox)
        names += c.text == QStringLiteral("팀 폴더 이름으로 쓰려던 글") ? 1 : 0;
    EXPECT_EQ(names, 1);
    EXPECT_FALSE(folderNames(*b, team).contains(huge));
    EXPECT_FALSE(cardsOf(*b).contains(QStringLiteral("긴 폴더 안의 카드")));
    ASSERT_TRUE(a->store->addTeamCard(team, plainFolder, QStringLiteral("나중에 쓴 카드")));
    ASSERT_TRUE(waitFor([&] { return cardsOf(*b).contains(QStringLiteral("나중에 쓴 카드")); }, 20000));

    // A rename to such a name: the folder keeps its old name and its cards, there and here.
    QString other;
    for (int i = 0; i < 60; ++i)
        other += u'b' + QString(400, QChar(0x20D0));
    ASSERT_TRUE(a->store->renameTeamFolder(team, plainFolder, other));
    ASSERT_TRUE(waitFor([&] { return folderNames(*a, team).contains(plainFolder) && !folderNames(*a, team).contains(other); }, 20000))
        << "the renamed folder did not come back";
    settle(1500);
    EXPECT_TRUE(folderNames(*b, team).contains(plainFolder));
    EXPECT_EQ(folderState(*dev, dev->signIn(live.email(*b)), team, QStringLiteral("%EB%B3%B4%ED%86%B5")), QStringLiteral("live"));
    for (Peer *p : {a.get(), b.get()})
        EXPECT_TRUE(cardsOf(*p).contains(QStringLiteral("잘 가는 카드")) && cardsOf(*p).contains(QStringLiteral("나중에 쓴 카드")))
            << cardsOf(*p).join(u',').toStdString();
}

// A's new cards were sent, landed, and the replies were lost; a team-mate then trashed them.
// When A sends them again the insert does nothing, and the pull takes the cards away: the
// words A wrote are in the inbox once, with the toast of a trashed card, and nothing blank.
TEST_F(TeamLiveConflict, ANewCardTheTeamAlreadyTrashedHandsThePersonsWordsBack)
{
    CutOffPair pair(*dev);
    ASSERT_TRUE(pair.ready());
    auto &[live, proxy, a, b, team, reader] = pair;
    ASSERT_TRUE(waitFor([&] { return !folderNames(*a, team).isEmpty(); }, 20000));
    const QString folder = folderNames(*a, team).first();
    settle(500);

    proxy.down();
    const std::optional<TeamCard> memo = a->store->addTeamCard(team, folder, QStringLiteral("메모까지 쓴 카드"));
    const std::optional<TeamCard> bare = a->store->addTeamCard(team, folder, QStringLiteral("제목만 쓴 카드"));
    ASSERT_TRUE(memo && bare);
    a->store->setTeamCardNote(team, memo->id, QStringLiteral("잃으면 안 되는 메모"));
    // The rows as A's lost inserts left them, then trashed by B.
    QJsonArray rows;
    for (const auto &[card, note] : {std::pair{*memo, QStringLiteral("잃으면 안 되는 메모")}, std::pair{*bare, QString()}})
        rows.append(QJsonObject{{"id", ::Uuid::lowerText(card.id)},
                                {"team_id", ::Uuid::lowerText(team)},
                                {"folder", folder},
                                {"text", card.text},
                                {"note", note},
                                {"deleted_at", QStringLiteral("2026-01-01T00:00:00Z")}});
    const DevBackend::Reply put = dev->request("POST", "/rest/v1/team_cards", QJsonDocument(rows).toJson(QJsonDocument::Compact),
                                               reader.accessToken, {{"Content-Type", "application/json"}});
    ASSERT_LT(put.status, 300) << put.body.toStdString();

    ASSERT_TRUE(proxy.up());
    a->sync->networkBack();
    const auto hasCard = [&](const QUuid &id) {
        if (const std::optional<Team> t = a->team(team))
            for (const TeamFolder &f : t->folders)
                for (const TeamCard &c : f.cards)
                    if (c.id == id)
                        return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return !hasCard(memo->id) && !hasCard(bare->id); }, 20000));
    EXPECT_TRUE(a->store->toast().startsWith(QStringLiteral("팀원이 휴지통으로 옮긴 카드예요"))) << a->store->toast().toStdString();
    settle(1500);
    EXPECT_EQ(cardColumn(reader, memo->id, "text"), memo->text) << "the trashed row was written over";
    QStringList kept;
    for (const Card &c : a->store->s().inbox) {
        EXPECT_FALSE(c.note.trimmed().isEmpty() && c.text.trimmed().isEmpty());
        if (c.note.contains(QStringLiteral("휴지통으로 옮겨서")))
            kept.append(c.note.left(c.note.indexOf(u'\n')));
    }
    kept.sort();
    EXPECT_EQ(kept, (QStringList{QStringLiteral("메모까지 쓴 카드"), QStringLiteral("잃으면 안 되는 메모"), QStringLiteral("제목만 쓴 카드")}))
        << kept.join(u'|').toStdString();
}
