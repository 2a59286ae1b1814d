// A copy that is out of date meets the team's newer rows: a lost record of what was agreed, a card
// a team-mate trashed, a card edit the backend turned down. Two members on the local stand-in.

#include "LiveConflictFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace varno::team;
using namespace teamtest;

namespace {

enum class InfoFile { Missing, NotJson, NoEntry, DamagedEntry };

struct UnsureCase {
    const char *label;
    InfoFile file;
    bool mine;   // A edited the name and description, and the edit is still unsent
    bool theirs; // B changed both meanwhile
};

void damage(const QString &path, InfoFile how, const QUuid &team)
{
    if (how == InfoFile::Missing) {
        ASSERT_TRUE(QFile::remove(path));
        return;
    }
    QByteArray bytes;
    switch (how) {
    case InfoFile::NotJson: bytes = "{oops"; break;
    case InfoFile::NoEntry: bytes = "{\"" + ::Uuid::text(QUuid::createUuid()).toUtf8() + "\": {\"name\": \"x\", \"desc\": \"y\"}}"; break;
    case InfoFile::DamagedEntry: bytes = "{\"" + ::Uuid::text(team).toUtf8() + "\": {\"name\": 7}}"; break;
    case InfoFile::Missing: break;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// When A's copy cannot tell what it last agreed with the server (team-info.json gone, not JSON,
// without the team, or with the team's entry unreadable), the server's name and description stay
// unless A made an edit that is still unsent, and that edit goes up only over the text it was made
// over. A text that merely differs is handed to A in an inbox card that does not say A wrote it;
// no notice tells A they wrote what they did not.
TEST_F(TeamLiveConflict, AnUnsureCopyNeverPutsBackAnOldTeamText)
{
    std::vector<UnsureCase> cases;
    const std::pair<const char *, InfoFile> files[] = {{"file missing", InfoFile::Missing},
                                                       {"not JSON", InfoFile::NotJson},
                                                       {"no entry for the team", InfoFile::NoEntry},
                                                       {"entry damaged", InfoFile::DamagedEntry}};
    for (const auto &[label, file] : files)
        for (const bool mine : {false, true})
            for (const bool theirs : {false, true})
                cases.push_back({label, file, mine, theirs});
    for (const UnsureCase &c : cases) {
        SCOPED_TRACE(std::string(c.label) + (c.mine ? ", A's edit pending" : ", A unchanged")
                     + (c.theirs ? ", B changed" : ", B unchanged"));
        CutOffPair pair(*dev);
        ASSERT_TRUE(pair.ready());
        auto &[live, proxy, a, b, team, reader] = pair;
        const auto texts = [&](Peer &p) { return QStringList{p.team(team)->name, p.team(team)->desc}; };
        const auto server = [&] {
            const QJsonObject row = teamRow(reader, team);
            return QStringList{row.value("name").toString(), row.value("description").toString()};
        };

        const QStringList first{QStringLiteral("처음 이름"), QStringLiteral("처음 설명")};
        b->store->updateTeam(team, first[0], first[1]);
        ASSERT_TRUE(waitFor([&] { return texts(*a) == first && server() == first; }, 20000));
        settle(300);

        proxy.down();
        const QStringList mine{QStringLiteral("하나가 고친 이름"), QStringLiteral("하나가 끊긴 채 고친 설명")};
        if (c.mine)
            a->store->updateTeam(team, mine[0], mine[1]);
        a->quit();
        const QStringList theirs{QStringLiteral("두리가 고친 이름"), QStringLiteral("두리가 새로 쓴 설명")};
        if (c.theirs) {
            b->store->updateTeam(team, theirs[0], theirs[1]);
            ASSERT_TRUE(waitFor([&] { return server() == theirs; }, 20000));
        }
        damage(a->folder + QStringLiteral("/team-info.json"), c.file, team);

        ASSERT_TRUE(proxy.up());
        a->open();
        const QStringList here = c.mine ? mine : first;
        ASSERT_EQ(texts(*a), here);
        a->sync->start();
        const QStringList wins = c.theirs ? theirs : c.mine ? mine : first;
        ASSERT_TRUE(waitFor([&] { return texts(*a) == wins && texts(*b) == wins && server() == wins; }, 20000))
            << texts(*a).join('|').toStdString() << " / " << texts(*b).join('|').toStdString() << " / "
            << server().join('|').toStdString();
        settle(1500);
        EXPECT_EQ(server(), wins);
        EXPECT_EQ(texts(*a), wins);
        EXPECT_EQ(texts(*b), wins);

        const QString toast = a->store->toast();
        const auto kept = [&](const QString &title) {
            const std::optional<Card> card = keptCard(*a, title);
            return card ? card->note : QStringLiteral("<none>");
        };
        if (c.theirs && c.mine) {
            // A's own edit met B's: B's stays, A's comes back to A, and the notice says so.
            EXPECT_EQ(kept(QStringLiteral("팀 이름으로 쓰려던 글")), mine[0]);
            EXPECT_EQ(kept(QStringLiteral("팀 설명에 쓰려던 글")), mine[1]);
            EXPECT_TRUE(toast.startsWith(QStringLiteral("팀원이 먼저 고친 "))) << toast.toStdString();
        } else if (c.theirs) {
            // A's copy held the old texts: kept, but nobody is said to have written them.
            EXPECT_EQ(kept(QStringLiteral("이 컴퓨터에 있던 팀 이름")), first[0]);
            EXPECT_EQ(kept(QStringLiteral("이 컴퓨터에 있던 팀 설명")), first[1]);
            EXPECT_FALSE(keptCard(*a, QStringLiteral("팀 설명에 쓰려던 글")));
            EXPECT_TRUE(toast.contains(QStringLiteral("team-info.json"))) << toast.toStdString();
            EXPECT_FALSE(toast.contains(QStringLiteral("내가 쓴"))) << toast.toStdString();
            EXPECT_FALSE(toast.contains(QStringLiteral("올렸"))) << toast.toStdString();
        } else {
            for (const char *title : {"팀 이름으로 쓰려던 글", "팀 설명에 쓰려던 글", "이 컴퓨터에 있던 팀"})
                EXPECT_FALSE(keptCard(*a, QString::fromUtf8(title))) << title;
            EXPECT_TRUE(toast.isEmpty()) << toast.toStdString();
        }
        // Settled: nothing is left unsent, and the next edit goes out as usual.
        EXPECT_FALSE(a->team(team)->nameBase || a->team(team)->descBase);
        a->store->updateTeam(team, std::nullopt, QStringLiteral("다시 고친 설명"));
        ASSERT_TRUE(waitFor([&] { return b->team(team)->desc == QStringLiteral("다시 고친 설명"); }, 20000));
        a->close();
    }
}

// A's description was empty where a rule hands A's text back: the copy A held with no record of
// what was agreed, or A's own edit that emptied it and met B's newer one. Nothing files an inbox
// card that holds nothing, and no toast points at one; the name beside it is still handed back.
TEST_F(TeamLiveConflict, NoInboxCardHoldsNothing)
{
    const struct {
        const char *label;
        bool unsure; // team-info.json lost, A unchanged; else A emptied the description offline
    } cases[] = {{"an empty description in a copy that lost its record", true},
                 {"A emptied the description while B rewrote it", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CutOffPair pair(*dev);
        ASSERT_TRUE(pair.ready());
        auto &[live, proxy, a, b, team, reader] = pair;
        const auto texts = [&](Peer &p) { return QStringList{p.team(team)->name, p.team(team)->desc}; };
        const auto server = [&] {
            const QJsonObject row = teamRow(reader, team);
            return QStringList{row.value("name").toString(), row.value("description").toString()};
        };
        const QStringList first{QStringLiteral("처음 이름"), c.unsure ? QString() : QStringLiteral("처음 설명")};
        b->store->updateTeam(team, first[0], first[1]);
        ASSERT_TRUE(waitFor([&] { return texts(*a) == first && server() == first; }, 20000));
        settle(300);

        proxy.down();
        if (!c.unsure)
            a->store->updateTeam(team, QStringLiteral("하나가 고친 이름"), QString());
        a->quit();
        const QStringList theirs{QStringLiteral("두리가 고친 이름"), QStringLiteral("두리가 새로 쓴 설명")};
        b->store->updateTeam(team, theirs[0], theirs[1]);
        ASSERT_TRUE(waitFor([&] { return server() == theirs; }, 20000));
        if (c.unsure)
            damage(a->folder + QStringLiteral("/team-info.json"), InfoFile::Missing, team);

        ASSERT_TRUE(proxy.up());
        a->open();
        a->sync->start();
        ASSERT_TRUE(waitFor([&] { return texts(*a) == theirs; }, 20000)) << texts(*a).join('|').toStdString();
        settle(1500);
        EXPECT_EQ(server(), theirs);
        for (const Card &k : a->store->s().inbox)
            EXPECT_FALSE(k.note.trimmed().isEmpty()) << "an inbox card holds nothing: " << k.text.toStdString();
        const QString name = c.unsure ? QStringLiteral("이 컴퓨터에 있던 팀 이름") : QStringLiteral("팀 이름으로 쓰려던 글");
        const std::optional<Card> kept = keptCard(*a, name);
        ASSERT_TRUE(kept) << "the name was not handed back";
        EXPECT_EQ(kept->note, c.unsure ? first[0] : QStringLiteral("하나가 고친 이름"));
        EXPECT_FALSE(keptCard(*a, QStringLiteral("이 컴퓨터에 있던 팀 설명")));
        EXPECT_FALSE(keptCard(*a, QStringLiteral("팀 설명에 쓰려던 글")));
        a->close();
    }
}

// When A's copy has lost its record of the cards it last agreed with the server (team-sync.json
// gone or not JSON), the first sync keeps the server's titles and memos: nothing is written over
// them, and B's screen does not change. A card B trashed meanwhile stays trashed. A's differing
// texts come back to A whole, every card in one inbox card for the team that does not say who
// wrote them; a card A made meanwhile goes up.
TEST_F(TeamLiveConflict, AnUnsureCopyKeepsTheServersCardTexts)
{
    const struct {
        const char *label;
        bool notJson;
        bool differs; // A changed a memo and a title while cut off
    } cases[] = {{"file missing, same texts", false, false},
                 {"file missing, texts differ", false, true},
                 {"not JSON, same texts", true, false},
                 {"not JSON, texts differ", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CutOffPair pair(*dev);
        ASSERT_TRUE(pair.ready());
        auto &[live, proxy, a, b, team, reader] = pair;
        const auto card = a->store->addTeamCard(team, "기본", "회의 준비");
        const auto other = a->store->addTeamCard(team, "기본", "자료 모으기");
        const auto old = a->store->addTeamCard(team, "기본", "지난 안건");
        ASSERT_TRUE(card && other && old);
        a->store->setTeamCardNote(team, card->id, kTricky);
        const auto texts = [&](Peer &p, const QUuid &id) {
            const auto ref = p.store->teamCard(team, id);
            return ref ? QStringList{ref->card.text, ref->card.note} : QStringList{"<no card>"};
        };
        const auto server = [&](const QUuid &id) {
            return QStringList{cardColumn(reader, id, "text"), cardColumn(reader, id, "note")};
        };
        const QStringList first{QStringLiteral("회의 준비"), kTricky};
        const QStringList second{QStringLiteral("자료 모으기"), QString()};
        ASSERT_TRUE(waitFor([&] { return texts(*b, card->id) == first && texts(*b, other->id) == second && server(card->id) == first
                                         && cardColumn(reader, old->id, "text") == QStringLiteral("지난 안건"); },
                            20000));
        settle(300);

        proxy.down();
        // Blank lines, a line that looks like the inbox card's own rule, and more than a screen.
        const QString memo = kTricky + QStringLiteral("\n\n――――――\n\n하나가 끊긴 채 쓴 둘째 단락\n")
                             + QString(3000, QChar(0xD55C));
        const QString title = QStringLiteral("하나가 고친 제목 (자료)");
        const QString oldMemo = QStringLiteral("하나가 끊긴 채 쓴 안건 메모");
        if (c.differs) {
            a->store->setTeamCardNote(team, card->id, memo);
            a->store->renameTeamCard(team, other->id, title);
            a->store->setTeamCardNote(team, old->id, oldMemo);
        }
        const auto fresh = a->store->addTeamCard(team, "기본", "끊긴 채 만든 카드");
        ASSERT_TRUE(fresh);
        a->quit();
        b->store->trashTeamCard(team, old->id);
        ASSERT_TRUE(waitFor([&] { return !cardColumn(reader, old->id, "deleted_at").isEmpty(); }, 20000));
        const QString path = a->folder + QStringLiteral("/team-sync.json");
        if (c.notJson) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("{oops");
        } else {
            ASSERT_TRUE(QFile::remove(path));
        }

        ASSERT_TRUE(proxy.up());
        a->open();
        ASSERT_EQ(texts(*a, card->id)[1], c.differs ? memo : kTricky);
        a->sync->start();
        ASSERT_TRUE(waitFor([&] {
            return texts(*a, card->id) == first && texts(*a, other->id) == second
                   && cardColumn(reader, fresh->id, "text") == QStringLiteral("끊긴 채 만든 카드")
                   && !a->store->teamCard(team, old->id) && !a->sync->cardSyncing(team);
        }, 20000)) << texts(*a, card->id).join('|').left(200).toStdString();
        settle(1500);
        EXPECT_EQ(server(card->id), first);
        EXPECT_EQ(server(other->id), second);
        EXPECT_FALSE(cardColumn(reader, old->id, "deleted_at").isEmpty()) << "the trashed card came back";
        EXPECT_EQ(cardColumn(reader, old->id, "note"), QString());
        EXPECT_FALSE(a->store->teamCard(team, old->id));
        for (Peer *p : {a.get(), b.get()}) {
            EXPECT_EQ(texts(*p, card->id), first) << p->name.toStdString();
            EXPECT_EQ(texts(*p, other->id), second) << p->name.toStdString();
        }
        EXPECT_TRUE(waitFor([&] { return texts(*b, fresh->id)[0] == QStringLiteral("끊긴 채 만든 카드"); }, 20000));
        EXPECT_EQ(a->sync->pendingCardChanges(), 0);

        QList<Card> kept;
        for (const Card &k : a->store->s().inbox)
            if (k.text.contains(QStringLiteral("글")))
                kept.append(k);
        const QString toast = a->store->toast();
        if (c.differs) {
            ASSERT_EQ(kept.size(), 1) << "one inbox card for the team";
            EXPECT_EQ(kept[0].text, QStringLiteral("이 컴퓨터에 있던 카드 글 · ") + a->team(team)->name);
            EXPECT_TRUE(kept[0].note.contains(QStringLiteral("이 컴퓨터에 있던 메모:\n") + memo + QStringLiteral("\n")))
                << kept[0].note.left(200).toStdString();
            EXPECT_TRUE(kept[0].note.contains(QStringLiteral("카드 · 자료 모으기\n이 컴퓨터에 있던 제목: ") + title))
                << kept[0].note.left(200).toStdString();
            EXPECT_TRUE(kept[0].note.endsWith(QStringLiteral("카드 · 지난 안건 (서버에서 휴지통에 있는 카드)\n이 컴퓨터에 있던 메모:\n")
                                              + oldMemo))
                << kept[0].note.right(200).toStdString();
            EXPECT_FALSE(kept[0].note.contains(QStringLiteral("끊긴 채 만든 카드")));
            EXPECT_TRUE(toast.contains(QStringLiteral("team-sync.json"))) << toast.toStdString();
            for (const char *claim : {"내가 쓴", "먼저 고친", "올렸", "팀원"})
                EXPECT_FALSE(toast.contains(QString::fromUtf8(claim)) || kept[0].note.contains(QString::fromUtf8(claim)))
                    << claim;
        } else {
            EXPECT_TRUE(kept.isEmpty()) << kept.value(0).text.toStdString();
            EXPECT_TRUE(toast.isEmpty()) << toast.toStdString();
        }
        // Settled: the next edit goes out as usual.
        a->store->setTeamCardNote(team, card->id, QStringLiteral("다시 고친 메모"));
        ASSERT_TRUE(waitFor([&] { return texts(*b, card->id).value(1) == QStringLiteral("다시 고친 메모"); }, 20000));
        a->close();
    }
}

// A card moved, or its memo edited, while A was cut off, and trashed by B meanwhile: A's start
// never brings it back. The card stays trashed on the server and leaves A's screen; A's memo
// comes back to A in an inbox card that says the team trashed the card.
TEST_F(TeamLiveConflict, AQueuedEditNeverBringsBackACardTheTeamTrashed)
{
    const struct {
        const char *label;
        bool move;
        bool memo;
    } cases[] = {{"move", true, false}, {"memo", false, true}, {"move and memo", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CutOffPair pair(*dev);
        ASSERT_TRUE(pair.ready());
        auto &[live, proxy, a, b, team, reader] = pair;
        ASSERT_TRUE(a->store->addTeamFolder(team, QStringLiteral("다음 주")));
        const auto card = a->store->addTeamCard(team, "기본", "회의 준비");
        const auto other = a->store->addTeamCard(team, "기본", "자료 모으기");
        ASSERT_TRUE(card && other);
        a->store->setTeamCardNote(team, card->id, kTricky);
        const auto has = [&](Peer &p, const QUuid &id) { return p.store->teamCard(team, id).has_value(); };
        ASSERT_TRUE(waitFor([&] { return has(*b, card->id) && has(*b, other->id) && cardNote(reader, card->id) == kTricky; },
                            20000));

        proxy.down();
        if (c.move)
            a->store->moveTeamCard(team, card->id, QStringLiteral("다음 주"));
        const QString mine = kTricky + QStringLiteral("\n하나가 끊긴 채 덧붙인 줄");
        if (c.memo)
            a->store->setTeamCardNote(team, card->id, mine);
        a->quit();
        b->store->trashTeamCard(team, card->id);
        ASSERT_TRUE(waitFor([&] { return !cardColumn(reader, card->id, "deleted_at").isEmpty(); }, 20000));

        ASSERT_TRUE(proxy.up());
        a->open();
        ASSERT_TRUE(has(*a, card->id));
        a->sync->start();
        ASSERT_TRUE(waitFor([&] { return !has(*a, card->id) && !a->sync->cardSyncing(team); }, 20000));
        settle(1500);
        EXPECT_FALSE(cardColumn(reader, card->id, "deleted_at").isEmpty()) << "the trashed card came back";
        EXPECT_EQ(cardNote(reader, card->id), kTricky);
        EXPECT_FALSE(has(*a, card->id));
        EXPECT_FALSE(has(*b, card->id));
        EXPECT_TRUE(has(*a, other->id));
        EXPECT_EQ(a->sync->pendingCardChanges(), 0);
        const std::optional<Card> kept = keptCard(*a, QStringLiteral("카드 메모에 쓰려던 글 · 회의 준비"));
        if (c.memo) {
            ASSERT_TRUE(kept) << "A's memo did not reach the inbox";
            EXPECT_TRUE(kept->note.startsWith(mine + QStringLiteral("\n\n"))) << kept->note.toStdString();
            EXPECT_TRUE(kept->note.contains(QStringLiteral("휴지통"))) << kept->note.toStdString();
            EXPECT_TRUE(a->store->toast().contains(QStringLiteral("휴지통"))) << a->store->toast().toStdString();
            EXPECT_FALSE(a->store->toast().contains(QStringLiteral("먼저 고친"))) << a->store->toast().toStdString();
        } else {
            EXPECT_FALSE(kept);
        }
        a->close();
    }
}

// A memo the backend turned down (over the size a row may hold), then shortened: it goes up only
// over the memo the backend kept. B's newer memo stays on the server and on both screens, and A
// gets the short memo back in an inbox card; with nobody in the way it lands.
TEST_F(TeamLiveConflict, ARefusedThenShortenedMemoNeverOverwritesANewerOne)
{
    for (const bool teammate : {true, false}) {
        SCOPED_TRACE(teammate ? "B wrote a newer memo" : "nobody else");
        LiveUsers live(*dev);
        auto a = live.user("하나");
        auto b = live.user("두리");
        const std::optional<Team> made = live.teamOf(*a, *b);
        ASSERT_TRUE(made);
        const QUuid team = made->id;
        const DevBackend::Session reader = dev->signIn(live.email(*b));
        ASSERT_TRUE(reader.ok);
        const auto card = a->store->addTeamCard(team, "기본", "회의 준비");
        ASSERT_TRUE(card);
        a->store->setTeamCardNote(team, card->id, kTricky);
        const auto note = [&](Peer &p) {
            const auto ref = p.store->teamCard(team, card->id);
            return ref ? ref->card.note : QStringLiteral("<no card>");
        };
        ASSERT_TRUE(waitFor([&] { return note(*b) == kTricky && cardNote(reader, card->id) == kTricky; }, 20000));

        // Few characters, each with many combining marks of three bytes: within the app's limit,
        // beyond the table's byte bound for a memo.
        QString huge;
        for (int i = 0; i < 1430; ++i)
            huge += u'a' + QString(1000, QChar(0x20D0));
        a->store->setTeamCardNote(team, card->id, huge);
        // Counting what is unsent reads the whole memo: asked a few times a second, not at every turn.
        QElapsedTimer asked;
        asked.start();
        ASSERT_TRUE(waitFor([&] {
            if (asked.elapsed() < 250)
                return false;
            asked.restart();
            return !a->sync->cardSyncing(team) && a->sync->pendingCardChanges() == 0;
        }, 30000));
        settle(300);
        ASSERT_EQ(cardNote(reader, card->id), kTricky);
        ASSERT_EQ(note(*a), huge);

        const QString theirs = QStringLiteral("두리가 새로 쓴 메모, (최신)");
        if (teammate) {
            b->store->setTeamCardNote(team, card->id, theirs);
            ASSERT_TRUE(waitFor([&] { return cardNote(reader, card->id) == theirs; }, 20000));
            settle(300);
        }
        const QString mine = QStringLiteral("하나가 줄인 메모");
        a->store->setTeamCardNote(team, card->id, mine);
        const QString wins = teammate ? theirs : mine;
        ASSERT_TRUE(waitFor([&] { return note(*a) == wins && note(*b) == wins; }, 20000)) << note(*a).left(80).toStdString();
        settle(1500);
        EXPECT_EQ(cardNote(reader, card->id), wins);
        EXPECT_EQ(note(*a), wins);
        EXPECT_EQ(note(*b), wins);
        EXPECT_EQ(a->sync->pendingCardChanges(), 0);
        const std::optional<Card> kept = keptCard(*a, QStringLiteral("카드 메모에 쓰려던 글 · 회의 준비"));
        if (teammate) {
            ASSERT_TRUE(kept) << "A's short memo did not reach the inbox";
            EXPECT_EQ(kept->note, mine);
            EXPECT_TRUE(a->store->toast().startsWith(QStringLiteral("팀원이 먼저 고친 카드 메모를"))) << a->store->toast().toStdString();
        } else {
            EXPECT_FALSE(kept);
        }
        a->close();
    }
}

// A copy started while the backend is out of reach shows its team offline rather than its old rows
// as live; once the backend is back it loads the team and hears it again, and a team-mate's finish
// and start come in. The notice goes only once the team is heard again.
TEST_F(TeamLiveConflict, ACopyStartedDuringAnOutageHearsItsTeamOnceTheBackendIsBack)
{
    CutOffPair pair(*dev);
    ASSERT_TRUE(pair.ready());
    auto &[live, proxy, a, b, team, reader] = pair;
    const auto finished = b->store->addTeamCard(team, "기본", "끝낼 카드");
    const auto started = b->store->addTeamCard(team, "기본", "시작할 카드");
    ASSERT_TRUE(finished && started);
    ASSERT_TRUE(waitFor([&] { return a->store->teamCard(team, started->id).has_value(); }, 20000));

    proxy.down();
    a->quit();
    a->open();
    a->sync->start();
    ASSERT_TRUE(waitFor([&] { return a->sync->offline(team); }, 20000)) << "the old rows show as live";
    settle(500);
    EXPECT_TRUE(a->sync->offline(team));
    EXPECT_FALSE(a->sync->subscribed(team));

    ASSERT_TRUE(proxy.up());
    ASSERT_TRUE(waitFor([&] { return a->sync->subscribed(team) && !a->sync->offline(team); }, 20000));
    b->store->markTeamCardDone(team, finished->id);
    b->store->startTeamCard(team, started->id);
    const auto seen = [&] {
        const auto done = a->store->teamCard(team, finished->id);
        const std::optional<Team> t = a->team(team);
        bool doing = false;
        for (const TeamMember &m : t ? t->members : QList<TeamMember>{})
            doing = doing || (m.name == b->name && m.now == QStringLiteral("시작할 카드"));
        return done && done->card.isDone() && doing;
    };
    // The app tries again every 5 s; here every 50 ms: the wait is only a bound for a slow machine.
    ASSERT_TRUE(waitFor(seen, 20000));
    EXPECT_FALSE(a->sync->offline(team));
}
