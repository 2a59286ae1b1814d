// TeamSync with the real backend client against the local stand-in backend:
// two users in one process, each with a Store and a TeamSync of their own.

#include "OutageProxy.h"
#include "support/LiveStand.h"

#include "model/Uuid.h"
#include "platform/backend/Backend.h"
#include "team/ClientBackend.h"
#include "team/SignIn.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <iostream>
#include <gtest/gtest.h>

using namespace varno::team;
using namespace teamtest;
using varno::testing::DevBackend;
using varno::testing::DevBackendOptions;

namespace {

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

using Live = LiveUsers;

// A and B in one team, A its maker; null when that failed.
QUuid teamOfTwo(Live &live, Peer &a, Peer &b)
{
    const std::optional<Team> t = live.teamOf(a, b);
    return t ? t->id : QUuid();
}

bool converged(Peer &a, Peer &b, const QUuid &team, int ms = 20000)
{
    return waitFor([&] { return layout(a.team(team)) == layout(b.team(team)); }, ms);
}

class TeamLive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DevBackendOptions o;
        o.otpIntervalSecs = 3;
        dev = new DevBackend(o);
        started = dev->start();
        if (!started)
            startError = dev->lastError();
    }
    static void TearDownTestSuite()
    {
        delete dev;
        dev = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started) << startError.toStdString(); }

    static DevBackend *dev;
    static bool started;
    static QString startError;
};

DevBackend *TeamLive::dev = nullptr;
bool TeamLive::started = false;
QString TeamLive::startError;

} // namespace

TEST_F(TeamLive, TwoUsersWorkOnOneTeam)
{
    Live live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_FALSE(team.isNull());
    ASSERT_TRUE(converged(*a, *b, team));
    EXPECT_EQ(layout(b->team(team)), QStringList{"기본:"});
    ASSERT_TRUE(waitFor([&] { return a->team(team)->members.size() == 1; }));
    EXPECT_EQ(a->team(team)->members[0].name, "두리");

    // Add, rename, move, finish, trash; cards and folders; both sides at once.
    const auto one = a->store->addTeamCard(team, "기본", "하나의 카드");
    ASSERT_TRUE(a->store->addTeamFolder(team, "디자인"));
    ASSERT_TRUE(converged(*a, *b, team));
    const auto two = b->store->addTeamCard(team, "디자인", "두리의 카드");
    a->store->renameTeamCard(team, one->id, "하나의 카드 (고침)");
    ASSERT_TRUE(converged(*a, *b, team));
    EXPECT_EQ(layout(a->team(team)), (QStringList{"기본:하나의 카드 (고침)", "디자인:두리의 카드"}));

    b->store->moveTeamCard(team, one->id, "디자인");
    a->store->markTeamCardDone(team, two->id);
    ASSERT_TRUE(converged(*a, *b, team));
    EXPECT_EQ(layout(b->team(team)), (QStringList{"기본:", "디자인:두리의 카드✓,하나의 카드 (고침)"}));

    // Edits made while passes run: a burst on both sides.
    for (int i = 0; i < 5; ++i) {
        a->store->addTeamCard(team, "기본", QStringLiteral("a%1").arg(i));
        b->store->addTeamCard(team, "디자인", QStringLiteral("b%1").arg(i));
        settle(15);
    }
    ASSERT_TRUE(converged(*a, *b, team, 15000));
    const QString all = layout(a->team(team)).join(';');
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(all.contains(QStringLiteral("a%1").arg(i))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("b%1").arg(i))) << all.toStdString();
    }
    a->store->trashTeamCard(team, one->id);
    ASSERT_TRUE(b->store->renameTeamFolder(team, "기본", "할 일"));
    ASSERT_TRUE(converged(*a, *b, team));
    EXPECT_FALSE(b->store->teamCard(team, one->id));
    EXPECT_EQ(a->team(team)->folders[0].name, "할 일");

    // Presence of the now item.
    const auto now = b->store->addTeamCard(team, "디자인", "지금 하는 것");
    ASSERT_TRUE(converged(*a, *b, team));
    b->store->startTeamCard(team, now->id);
    ASSERT_TRUE(waitFor([&] {
        const auto ref = a->store->teamCard(team, now->id);
        return ref && ref->card.doer == QStringLiteral("두리") && a->team(team)->members[0].now == "지금 하는 것";
    }, 20000));

    // Avatars.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    a->store->savePhoto(image, QRectF(0, 0, 16, 16));
    a->sync->pushMyPhoto();
    const QUuid aID = *a->sync->myID();
    ASSERT_TRUE(waitFor([&] { return b->store->memberPhotos().contains(aID); }, 20000));
    EXPECT_EQ(b->store->memberPhotos().value(aID).pixelColor(8, 8), QColor(Qt::blue));

    EXPECT_EQ(a->sync->pendingCardChanges(), 0);
    EXPECT_EQ(b->sync->pendingCardChanges(), 0);

    // Quitting tells the others.
    b->quit();
    ASSERT_TRUE(waitFor([&] {
        const auto ref = a->store->teamCard(team, now->id);
        return ref && !ref->card.doer;
    }, 20000));
}

TEST_F(TeamLive, ACardTheServerRefusesDoesNotHoldUpTheOthers)
{
    Live live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_FALSE(team.isNull());
    const auto one = a->store->addTeamCard(team, "기본", "one");
    const auto two = a->store->addTeamCard(team, "기본", "two");
    ASSERT_TRUE(one && two);
    ASSERT_TRUE(converged(*a, *b, team));

    // Few characters, each with many combining marks: within the app's limit,
    // beyond the table's byte bound for a card text.
    QString huge;
    for (int i = 0; i < 300; ++i)
        huge += u'a' + QString(500, QChar(0x0301));
    a->store->renameTeamCard(team, one->id, huge);
    a->store->renameTeamCard(team, two->id, "two (고침)");
    ASSERT_TRUE(a->store->addTeamCard(team, "기본", "three"));
    ASSERT_TRUE(waitFor([&] { return layout(b->team(team)) == QStringList{"기본:one,two (고침),three"}; }, 20000));
    ASSERT_TRUE(waitFor([&] { return !a->sync->cardSyncing(team); }));
    EXPECT_EQ(a->sync->pendingCardChanges(), 0);
    EXPECT_EQ(a->sync->cardRetries(team), 0);
    EXPECT_EQ(a->store->teamCard(team, one->id)->card.text, huge);
}

TEST_F(TeamLive, FolderOrderTravelsBothWays)
{
    Live live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_TRUE(a->store->addTeamFolder(team, "가"));
    ASSERT_TRUE(a->store->addTeamFolder(team, "나"));
    a->store->addTeamCard(team, "나", "n1");
    ASSERT_TRUE(converged(*a, *b, team));
    EXPECT_EQ(layout(b->team(team)), (QStringList{"기본:", "가:", "나:n1"}));

    // A reorders while B adds a card to a folder that moves.
    a->store->moveTeamFolder(team, "나", "기본");
    b->store->addTeamCard(team, "가", "g1");
    ASSERT_TRUE(converged(*a, *b, team));
    EXPECT_EQ(layout(b->team(team)), (QStringList{"나:n1", "기본:", "가:g1"}));

    // And back from the other side, the order surviving a restart.
    b->store->moveTeamFolder(team, "가", "나");
    ASSERT_TRUE(converged(*a, *b, team));
    EXPECT_EQ(layout(a->team(team)), (QStringList{"가:g1", "나:n1", "기본:"}));
    a->quit();
    a->open();
    a->sync->start();
    ASSERT_TRUE(waitFor([&] { return a->sync->subscribed(team); }, 20000));
    settle(300);
    EXPECT_EQ(layout(a->team(team)), (QStringList{"가:g1", "나:n1", "기본:"}));
    EXPECT_EQ(layout(b->team(team)), layout(a->team(team)));
}

TEST_F(TeamLive, ARenamedTeamReachesTheOtherMember)
{
    Live live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_FALSE(team.isNull());
    a->store->updateTeam(team, QStringLiteral("새 이름"), QStringLiteral("우리 팀 설명"));
    ASSERT_TRUE(waitFor([&] { return b->team(team)->name == "새 이름" && b->team(team)->desc == "우리 팀 설명"; }, 20000));
    // And back the other way; A's copy follows without pushing its old name again.
    b->store->updateTeam(team, QStringLiteral("다른 이름"), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return a->team(team)->name == "다른 이름"; }, 20000));
    settle(1500);
    EXPECT_EQ(a->team(team)->name, "다른 이름");
    EXPECT_EQ(b->team(team)->name, "다른 이름");
    EXPECT_EQ(a->team(team)->desc, "우리 팀 설명");
}

// What a member changes just before quitting (a team's description typed in its settings, a card
// renamed) reaches the team before the process ends, as a quit right after typing leaves it.
TEST_F(TeamLive, ChangesMadeJustBeforeAQuitReachTheTeam)
{
    Live live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_FALSE(team.isNull());
    const auto card = a->store->addTeamCard(team, "기본", "초안");
    ASSERT_TRUE(card);
    ASSERT_TRUE(converged(*a, *b, team));

    a->store->updateTeam(team, std::nullopt, QStringLiteral("우리 팀 설명 TT8"));
    a->store->renameTeamCard(team, card->id, "초안 고침");
    a->quit(); // at once: no turn of the event loop between the edits and the quit
    EXPECT_TRUE(waitFor([&] { return b->team(team)->desc == "우리 팀 설명 TT8"; }, 20000)) << b->team(team)->desc.toStdString();
    EXPECT_TRUE(waitFor([&] { return layout(b->team(team)) == QStringList{"기본:초안 고침"}; }, 20000))
        << layout(b->team(team)).join(';').toStdString();
}

// A change the quit could not send (the server out of reach) is sent at the next start and wins
// over the backend's older copy; what a team-mate changed meanwhile in another field stays theirs.
TEST_F(TeamLive, AChangeAQuitCouldNotSendGoesOutAtTheNextStart)
{
    Live live(*dev);
    OutageProxy proxy{QUrl(dev->url())};
    ASSERT_TRUE(proxy.up());
    auto a = live.user("하나", proxy.url());
    auto b = live.user("두리");
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_FALSE(team.isNull());
    ASSERT_TRUE(converged(*a, *b, team));

    proxy.down();
    a->store->updateTeam(team, std::nullopt, QStringLiteral("끊긴 채 적은 설명"));
    a->quit();
    b->store->updateTeam(team, QStringLiteral("두리가 바꾼 이름"), std::nullopt);
    const DevBackend::Session reader = dev->signIn(live.email(*b));
    ASSERT_TRUE(reader.ok) << reader.error.toStdString();
    const auto row = [&] {
        const QJsonArray rows = dev->request("GET", "/rest/v1/teams?select=name,description&id=eq." + ::Uuid::lowerText(team), {},
                                             reader.accessToken).json().toArray();
        return rows.size() == 1 ? rows.at(0).toObject() : QJsonObject();
    };
    ASSERT_TRUE(waitFor([&] { return row().value("name") == "두리가 바꾼 이름"; }, 20000));

    ASSERT_TRUE(proxy.up());
    a->open();
    EXPECT_EQ(a->team(team)->desc, "끊긴 채 적은 설명");
    a->sync->start();
    ASSERT_TRUE(waitFor([&] { return b->team(team)->desc == "끊긴 채 적은 설명"; }, 20000)) << b->team(team)->desc.toStdString();
    ASSERT_TRUE(waitFor([&] { return a->team(team)->name == "두리가 바꾼 이름"; }, 20000)) << a->team(team)->name.toStdString();
    settle(500);
    EXPECT_EQ(a->team(team)->desc, "끊긴 채 적은 설명");
    EXPECT_EQ(b->team(team)->name, "두리가 바꾼 이름");
    EXPECT_EQ(row().value("description"), "끊긴 채 적은 설명");
}

// A member who renames themselves is one person under the new name for the others: in the
// member list (popover, cluster, status rows), on the cards they are assigned, asked by or
// finished, and as the doer their presence names; their own copy reads the new name too.
TEST_F(TeamLive, ARenamedMemberIsOneNameEverywhere)
{
    Live live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_FALSE(team.isNull());
    const QString folder = b->team(team)->folders[0].name;
    const std::optional<TeamCard> planned = b->store->addTeamCard(team, folder, "맡은 카드");
    const std::optional<TeamCard> finished = b->store->addTeamCard(team, folder, "끝낸 카드");
    const std::optional<TeamCard> working = b->store->addTeamCard(team, folder, "하는 카드");
    ASSERT_TRUE(planned && finished && working);
    b->store->assign(team, planned->id, QStringLiteral("두리"), b->sync->myID());
    b->store->markTeamCardDone(team, finished->id);
    b->store->startTeamCard(team, working->id);
    auto card = [&](Peer &p, const TeamCard &c) { return p.store->teamCard(team, c.id)->card; };
    ASSERT_TRUE(waitFor([&] {
        return a->store->teamCard(team, working->id) && card(*a, *planned).assignee == QStringLiteral("두리")
            && card(*a, *finished).doneBy == QStringLiteral("두리") && card(*a, *working).doer == QStringLiteral("두리");
    }, 20000));

    ASSERT_TRUE(b->store->setUserName(QStringLiteral("두리안")));
    const QString now = QStringLiteral("두리안");
    EXPECT_TRUE(waitFor([&] {
        const std::optional<Team> t = a->team(team);
        return t && t->members.size() == 1 && t->members[0].name == now && card(*a, *planned).assignee == now
            && card(*a, *finished).doneBy == now && card(*a, *working).doer == now;
    }, 20000)) << "A still reads " << a->team(team)->members[0].name.toStdString() << " / "
               << card(*a, *planned).assignee.value_or("-").toStdString() << " / "
               << card(*a, *finished).doneBy.value_or("-").toStdString() << " / "
               << card(*a, *working).doer.value_or("-").toStdString();
    // The cards keep who the person is, and B's own copy reads the same name.
    EXPECT_EQ(card(*a, *planned).assigneeID, b->sync->myID());
    EXPECT_EQ(card(*a, *finished).doneByID, b->sync->myID());
    EXPECT_TRUE(waitFor([&] { return card(*b, *planned).assignee == now && card(*b, *finished).doneBy == now; }, 20000));
    // A card B finishes now carries the same name as the older ones.
    b->store->markTeamCardDone(team, planned->id);
    EXPECT_TRUE(waitFor([&] { return card(*a, *planned).doneBy == now; }, 20000));
}

TEST_F(TeamLive, RestartAndFirstSyncKeepEveryCard)
{
    Live live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const QUuid team = teamOfTwo(live, *a, *b);
    for (int i = 0; i < 4; ++i)
        a->store->addTeamCard(team, "기본", QStringLiteral("card %1").arg(i));
    ASSERT_TRUE(converged(*a, *b, team));

    // The stored cards carry milliseconds; a restart must not send them again.
    const auto createdAt = [&] {
        const auto r = dev->request("GET", "/rest/v1/team_cards?select=id,created_at,text&team_id=eq."
                                               + ::Uuid::lowerText(team) + "&order=id",
                                    {}, dev->signIn(live.email(*a)).accessToken);
        return r.body;
    };
    const QByteArray before = createdAt();
    b->quit();
    b->open();
    EXPECT_EQ(b->sync->pendingCardChanges(), 0);
    b->sync->start();
    ASSERT_TRUE(waitFor([&] { return b->sync->subscribed(team); }, 20000));
    settle(500);
    EXPECT_EQ(createdAt(), before);
    EXPECT_EQ(layout(b->team(team)), layout(a->team(team)));

    // First sync on a "new machine" with a card of its own.
    b->quit();
    QFile::remove(b->folder + "/team-sync.json");
    b->open();
    AppState s = b->store->s();
    for (Team &t : s.teams)
        if (t.id == team)
            t.folders[0].cards.append(TeamCard::create("offline card"));
    b->store->setS(s);
    b->sync->start();
    ASSERT_TRUE(waitFor([&] { return layout(a->team(team)).join(';').contains("offline card"); }, 20000));
    ASSERT_TRUE(converged(*a, *b, team));
    EXPECT_EQ(a->team(team)->folders[0].cards.size(), 5);
}

TEST_F(TeamLive, SignInErrorsWithTheServersOwnTexts)
{
    Live live(*dev);
    auto c = std::make_unique<Peer>("셋", live.dir.path() + "/c", [&] {
        varno::backend::Config cfg;
        cfg.url = QUrl(dev->url());
        cfg.key = dev->key();
        cfg.sessionDir = live.dir.path() + "/c";
        return std::make_unique<ClientBackend>(std::make_unique<varno::backend::Backend>(cfg, nullptr));
    });
    c->open();
    const QString email = uniqueEmail("codes");
    const QString other = uniqueEmail("other");
    c->sync->sendCode(email);
    ASSERT_TRUE(waitFor([&] { return c->sync->linkSentTo().has_value(); }, 20000));
    const QString good = dev->lastCode(email);
    const int mails = int(dev->mailbox(email).size());

    // The same address again before the countdown ends sends nothing.
    c->sync->sendCode(email);
    settle(300);
    EXPECT_EQ(dev->mailbox(email).size(), mails);

    // Another address at once; back to the first: the server's own limit.
    c->sync->sendCode(other);
    ASSERT_TRUE(waitFor([&] { return c->sync->linkSentTo() == other; }, 20000));
    c->sync->sendCode(email);
    ASSERT_TRUE(waitFor([&] { return c->sync->loginError().has_value(); }, 20000));
    EXPECT_TRUE(c->sync->loginError()->startsWith(QStringLiteral("방금 보냈어요. ")))
        << c->sync->loginError()->toStdString();
    EXPECT_TRUE(c->sync->loginError()->endsWith(QStringLiteral("초 뒤에 다시 보낼 수 있어요")));
    EXPECT_EQ(c->sync->linkSentTo(), other);

    // Five wrong codes, then the sixth is refused here.
    const QString wrong = good == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i) {
        c->sync->verify(wrong);
        ASSERT_TRUE(waitFor([&] { return !c->sync->busy() && c->sync->loginError().has_value(); }, 20000));
        EXPECT_EQ(c->sync->loginError(), signin::kWrongCode) << i;
    }
    c->sync->verify(dev->lastCode(other));
    EXPECT_EQ(c->sync->loginError(), signin::kTooManyTries);
    EXPECT_FALSE(c->sync->email());

    // A new code (after the server's interval) starts afresh and signs in.
    settle(3200);
    c->sync->sendCode(email);
    ASSERT_TRUE(waitFor([&] { return c->sync->linkSentTo() == email && !c->sync->busy(); }, 20000));
    EXPECT_FALSE(c->sync->codeExpired());
    EXPECT_EQ(c->sync->attempts(), 0);
    c->sync->verify(dev->lastCode(email));
    ASSERT_TRUE(waitFor([&] { return c->sync->email() == email; }, 20000));
}

// The stand-in with the hosted service's own code limits (a new code after 60 s), and codes
// that expire after 2 s: the app's countdown agrees with the server, a refusal says when to
// try again, and a right code the server expired is called expired.
TEST(TeamLiveCodes, CountdownAndExpiryFollowTheServer)
{
    DevBackendOptions o;
    o.otpIntervalSecs = 60;
    o.extraArgs = {QStringLiteral("--otp-exp"), QStringLiteral("2")};
    DevBackend server(o);
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    QTemporaryDir dir;
    auto peer = [&](const QString &name, int lifetime) {
        auto p = std::make_unique<Peer>(name, dir.path() + u'/' + name, [&server, &dir, name] {
            varno::backend::Config cfg;
            cfg.url = QUrl(server.url());
            cfg.key = server.key();
            cfg.sessionDir = dir.path() + u'/' + name;
            return std::make_unique<ClientBackend>(std::make_unique<varno::backend::Backend>(cfg, nullptr));
        });
        p->open();
        // Only the lifetime is told to match this stand-in; the resend wait stays the default.
        TeamSync::Options so;
        so.intervals = fastIntervals();
        so.makeClient = p->makeClient;
        so.codeLifetimeSeconds = lifetime;
        p->sync = std::make_unique<TeamSync>(*p->store, so);
        return p;
    };
    auto a = peer(QStringLiteral("가"), 2);
    const QString email = uniqueEmail("limits");
    a->sync->sendCode(email);
    ASSERT_TRUE(waitFor([&] { return a->sync->linkSentTo() == email && !a->sync->busy(); }, 20000));
    const QDateTime sent = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(a->sync->resendAt());

    // The server's own answer to a second code now names the wait the countdown shows.
    const DevBackend::Reply refused = server.request("POST", QStringLiteral("/auth/v1/otp"),
                                                     QJsonDocument(QJsonObject{{"email", email}}).toJson());
    ASSERT_EQ(refused.status, 429) << refused.body.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("after (\\d+) seconds")).match(QString::fromUtf8(refused.body));
    ASSERT_TRUE(m.hasMatch()) << refused.body.toStdString();
    const QDateTime serverAllows = QDateTime::currentDateTimeUtc().addSecs(m.captured(1).toInt());
    EXPECT_LE(std::abs(a->sync->resendAt()->secsTo(serverAllows)), 2)
        << "countdown ends " << a->sync->resendAt()->toString(Qt::ISODate).toStdString() << ", server allows "
        << serverAllows.toString(Qt::ISODate).toStdString();

    // Another copy asking for the same address is refused with the server's wait in words.
    auto b = peer(QStringLiteral("나"), 2);
    b->sync->sendCode(email);
    ASSERT_TRUE(waitFor([&] { return b->sync->loginError().has_value() && !b->sync->busy(); }, 20000));
    const QString said = *b->sync->loginError();
    EXPECT_TRUE(said.startsWith(QStringLiteral("방금 보냈어요. ")) && said.endsWith(QStringLiteral("초 뒤에 다시 보낼 수 있어요")))
        << said.toStdString();

    // The right code, once the server has expired it, is reported as expired.
    const QString code = server.lastCode(email);
    ASSERT_TRUE(waitFor([&] { return sent.msecsTo(QDateTime::currentDateTimeUtc()) > 2500; }, 10000));
    a->sync->verify(code);
    ASSERT_TRUE(waitFor([&] { return !a->sync->busy() && a->sync->loginError().has_value(); }, 20000));
    EXPECT_EQ(a->sync->loginError(), signin::kExpired);
    EXPECT_TRUE(a->sync->codeExpired());
}

TEST_F(TeamLive, TheServerStoppedAndRestartedIsRetriedWithBackOffAndRecovers)
{
    Live live(*dev);
    // Both users reach the server through one relay, so a restart on another
    // port looks to them like the same server coming back.
    OutageProxy proxy{QUrl(dev->url())};
    ASSERT_TRUE(proxy.up());
    auto a = live.user("하나", proxy.url());
    auto b = live.user("두리", proxy.url());
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_TRUE(converged(*a, *b, team));

    proxy.down();
    dev->stop();
    a->store->addTeamCard(team, "기본", "written offline");
    b->store->addTeamCard(team, "기본", "written meanwhile");
    ASSERT_TRUE(waitFor([&] { return a->sync->cardRetries(team) >= 2 && b->sync->cardRetries(team) >= 2; }, 30000));
    ASSERT_TRUE(dev->restart()) << dev->lastError().toStdString();
    proxy.retarget(QUrl(dev->url()));
    ASSERT_TRUE(proxy.up());
    ASSERT_TRUE(converged(*a, *b, team, 20000));
    ASSERT_TRUE(waitFor([&] { return layout(a->team(team)).join(';').contains("written meanwhile")
                                  && layout(b->team(team)).join(';').contains("written offline"); }, 20000));
    ASSERT_TRUE(waitFor([&] { return a->sync->cardRetries(team) == 0 && b->sync->cardRetries(team) == 0; }, 20000));
    // Realtime is back too.
    ASSERT_TRUE(waitFor([&] { return a->sync->subscribed(team) && b->sync->subscribed(team); }, 20000));
    b->store->addTeamCard(team, "기본", "after");
    ASSERT_TRUE(waitFor([&] { return layout(a->team(team)).join(';').contains("after"); }, 20000));
}

TEST_F(TeamLive, AnEditQueuedDuringAnOutageGoesOutAsSoonAsTheServerIsBack)
{
    Live live(*dev);
    OutageProxy proxy{QUrl(dev->url())};
    ASSERT_TRUE(proxy.up());
    // The product's own back-off and resubscribe delays, so only the return can explain a quick
    // arrival.
    TeamSync::Intervals real = fastIntervals();
    real.retryBase = TeamSync::Intervals().retryBase;
    real.resubscribe = TeamSync::Intervals().resubscribe;
    auto a = live.user("하나", proxy.url(), real);
    auto b = live.user("두리", proxy.url(), real);
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_TRUE(converged(*a, *b, team));

    proxy.down();
    dev->stop();
    a->store->addTeamCard(team, "기본", "queued while away");
    // Two failed rounds: the next retry is 20 s or more away.
    ASSERT_TRUE(waitFor([&] { return a->sync->cardRetries(team) >= 2; }, 60000));
    ASSERT_GE(a->sync->cardRetryDelay(team), 20000);
    ASSERT_TRUE(dev->restart()) << dev->lastError().toStdString();
    proxy.retarget(QUrl(dev->url()));
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(proxy.up());
    // The realtime socket reconnects within a second here; the edit follows at once instead of
    // after the rest of the back-off.
    ASSERT_TRUE(waitFor([&] { return layout(b->team(team)).join(';').contains("queued while away"); }, 10000))
        << "still waiting after " << back.elapsed() << " ms";
    std::cout << "[ timing ] queued edit reached the other member " << back.elapsed() << " ms after the restart\n";
    EXPECT_EQ(a->sync->cardRetries(team), 0);
}

TEST(TeamLiveTokens, ChangesKeepArrivingAcrossTokenExpiry)
{
    DevBackendOptions o;
    o.jwtExpSecs = 4;
    DevBackend dev(o);
    ASSERT_TRUE(dev.start()) << dev.lastError().toStdString();
    Live live(dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    const QUuid team = teamOfTwo(live, *a, *b);
    ASSERT_TRUE(converged(*a, *b, team));
    for (int round = 0; round < 3; ++round) {
        settle(4500); // every token has expired at least once
        a->store->addTeamCard(team, "기본", QStringLiteral("round %1").arg(round));
        ASSERT_TRUE(waitFor([&] { return layout(b->team(team)).join(';').contains(QStringLiteral("round %1").arg(round)); },
                            10000))
            << round;
    }
}
