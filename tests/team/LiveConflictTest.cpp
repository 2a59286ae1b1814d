// Team edits that could not go out at once (a quit, an outage) meet a team-mate's newer one:
// two members against the local stand-in backend.

#include "LiveConflictFixture.h"

#include "model/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

using namespace varno::team;
using namespace teamtest;

namespace {

enum class Field { TeamName, TeamDesc, CardTitle, CardMemo };

// `n` Hangul syllables, none repeating soon (9 bytes each once in an address).
QString hangul(int n)
{
    QString out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(QChar(char16_t(0xAC00 + (i * 37) % 11172)));
    return out;
}

struct QueuedCase {
    const char *label;
    Field text;
    int length;     // syllables of the agreed text; 0: a short one full of address characters
    bool teammate;  // a team-mate changes the same text while A's edit waits
};

} // namespace

// A's edit of any team text (the team's name or description, a card's title or memo), made while
// the backend was out of reach and cut off by a quit, goes out at the next start only if the
// backend still holds the version it was based on: a team-mate's newer text stays on the server,
// on B's screen and on A's, and A gets their own text back in an inbox card, with a toast that
// says so. Without a team-mate's edit, A's edit lands. The agreed text is short and full of
// characters that mean something in an address, or as long as the field takes (a page of
// Hangul notes for a description or memo): the condition holds at any length.
TEST_F(TeamLiveConflict, AQueuedTextNeverOverwritesANewerOne)
{
    const QueuedCase cases[] = {
        {"description, team-mate first", Field::TeamDesc, 0, true},
        {"name, team-mate first", Field::TeamName, 0, true},
        {"card title, team-mate first", Field::CardTitle, 0, true},
        {"card memo, team-mate first", Field::CardMemo, 0, true},
        {"description, nobody else", Field::TeamDesc, 0, false},
        {"name, nobody else", Field::TeamName, 0, false},
        {"card title, nobody else", Field::CardTitle, 0, false},
        {"card memo, nobody else", Field::CardMemo, 0, false},
        {"7 KB description, team-mate first", Field::TeamDesc, 2400, true},
        {"the longest name, team-mate first", Field::TeamName, 50, true},
        {"the longest card title, team-mate first", Field::CardTitle, 490, true},
        {"7 KB card memo, team-mate first", Field::CardMemo, 2400, true},
        {"7 KB description, nobody else", Field::TeamDesc, 2400, false},
        {"7 KB card memo, nobody else", Field::CardMemo, 2400, false},
    };
    for (const QueuedCase &c : cases) {
        SCOPED_TRACE(c.label);
        CutOffPair pair(*dev);
        ASSERT_TRUE(pair.ready());
        auto &[live, proxy, a, b, team, reader] = pair;
        const bool onCard = c.text == Field::CardTitle || c.text == Field::CardMemo;
        std::optional<TeamCard> card;
        if (onCard) {
            card = a->store->addTeamCard(team, "기본", "회의 준비");
            ASSERT_TRUE(card);
        }
        const auto field = [&](Peer &p) -> QString {
            if (!onCard)
                return c.text == Field::TeamName ? p.team(team)->name : p.team(team)->desc;
            const auto ref = p.store->teamCard(team, card->id);
            return !ref ? QStringLiteral("<no card>") : c.text == Field::CardTitle ? ref->card.text : ref->card.note;
        };
        const auto set = [&](Peer &p, const QString &text) {
            switch (c.text) {
            case Field::TeamName: p.store->updateTeam(team, text, std::nullopt); break;
            case Field::TeamDesc: p.store->updateTeam(team, std::nullopt, text); break;
            case Field::CardTitle: p.store->renameTeamCard(team, card->id, text); break;
            case Field::CardMemo: p.store->setTeamCardNote(team, card->id, text); break;
            }
        };
        const auto server = [&] {
            switch (c.text) {
            case Field::TeamName: return teamRow(reader, team).value("name").toString();
            case Field::TeamDesc: return teamRow(reader, team).value("description").toString();
            case Field::CardTitle: return cardColumn(reader, card->id, "text");
            case Field::CardMemo: return cardColumn(reader, card->id, "note");
            }
            return QString();
        };

        // Agreed first.
        const QString base = c.length > 0                  ? hangul(c.length)
                             : c.text == Field::TeamName ? QStringLiteral("팀, (하나) \"둘\" a+b")
                                                        : kTricky;
        set(*a, base);
        ASSERT_TRUE(waitFor([&] { return field(*b) == base && server() == base; }, 20000));

        proxy.down();
        // A's edit changes words B rewrote: they cannot both stand (an edit beside B's would merge).
        const QString mine = QStringLiteral("OFF1 ") + base;
        set(*a, mine);
        ASSERT_EQ(field(*a), mine);
        a->quit();
        const QString theirs = QStringLiteral("B newer, (두리) 글");
        if (c.teammate) {
            set(*b, theirs);
            ASSERT_TRUE(waitFor([&] { return server() == theirs; }, 20000));
        }

        ASSERT_TRUE(proxy.up());
        a->open();
        ASSERT_EQ(field(*a), mine);
        a->sync->start();
        const QString wins = c.teammate ? theirs : mine;
        ASSERT_TRUE(waitFor([&] { return field(*a) == wins; }, 20000)) << field(*a).left(80).toStdString();
        ASSERT_TRUE(waitFor([&] { return field(*b) == wins; }, 20000)) << field(*b).left(80).toStdString();
        // Nothing goes out later over the team-mate's text.
        settle(1500);
        EXPECT_EQ(server(), wins);
        EXPECT_EQ(field(*a), wins);
        EXPECT_EQ(field(*b), wins);

        const QString object = QStringList{"팀 이름", "팀 설명", "카드 제목", "카드 메모"}.at(int(c.text));
        const QString keptTitle = object + (c.text == Field::TeamName || c.text == Field::CardTitle
                                                ? QStringLiteral("으로 쓰려던 글")
                                                : QStringLiteral("에 쓰려던 글"));
        const std::optional<Card> kept = keptCard(*a, keptTitle);
        if (c.teammate) {
            ASSERT_TRUE(kept) << "no inbox card holds A's own text";
            EXPECT_EQ(kept->note, mine);
            EXPECT_TRUE(a->store->toast().startsWith(QStringLiteral("팀원이 먼저 고친 ") + object)) << a->store->toast().toStdString();
            EXPECT_TRUE(a->store->toast().contains(QStringLiteral("모아둔 일"))) << a->store->toast().toStdString();
        } else {
            EXPECT_FALSE(kept);
            EXPECT_TRUE(a->store->toast().isEmpty()) << a->store->toast().toStdString();
        }
        // The kept text stays with A across a restart.
        a->quit();
        a->open();
        if (c.teammate) {
            EXPECT_TRUE(keptCard(*a, keptTitle));
        }
        a->close();
    }
}

// A team card's memo edited while the backend was out of reach and cut off by a quit: the next
// start sends it only over the memo it was based on. B's newer memo is never written over: where
// A changed the words B rewrote, B's stays everywhere and A's memo comes back to A in an inbox
// card; where A only added a line, the two are merged, as an open editor merges them.
TEST_F(TeamLiveConflict, AQueuedCardMemoNeverOverwritesANewerOne)
{
    const QString theirs = QStringLiteral("두리가 새로 쓴 메모, (최신)");
    const QString line = QStringLiteral("\n하나가 끊긴 채 덧붙인 줄");
    const struct {
        const char *label;
        QString mine;
        QString wins;
        bool kept;
    } cases[] = {
        {"the same words", QStringLiteral("하나: ") + kTricky + line, theirs, true},
        {"a line added", kTricky + line, theirs + line, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CutOffPair pair(*dev);
        ASSERT_TRUE(pair.ready());
        auto &[live, proxy, a, b, team, reader] = pair;
        const auto card = a->store->addTeamCard(team, "기본", "회의 준비");
        ASSERT_TRUE(card);
        a->store->setTeamCardNote(team, card->id, kTricky);
        const auto note = [&](Peer &p) {
            const auto ref = p.store->teamCard(team, card->id);
            return ref ? ref->card.note : QStringLiteral("<no card>");
        };
        ASSERT_TRUE(waitFor([&] { return note(*b) == kTricky && cardNote(reader, card->id) == kTricky; }, 20000));

        proxy.down();
        a->store->setTeamCardNote(team, card->id, c.mine);
        a->quit();
        b->store->setTeamCardNote(team, card->id, theirs);
        ASSERT_TRUE(waitFor([&] { return cardNote(reader, card->id) == theirs; }, 20000));

        ASSERT_TRUE(proxy.up());
        a->open();
        ASSERT_EQ(note(*a), c.mine);
        a->sync->start();
        ASSERT_TRUE(waitFor([&] { return note(*a) == c.wins && note(*b) == c.wins; }, 20000))
            << note(*a).toStdString() << " / " << note(*b).toStdString();
        settle(1500);
        EXPECT_EQ(cardNote(reader, card->id), c.wins);
        EXPECT_EQ(note(*b), c.wins);
        EXPECT_EQ(note(*a), c.wins);
        EXPECT_EQ(a->sync->pendingCardChanges(), 0);
        const std::optional<Card> kept = keptCard(*a, QStringLiteral("카드 메모에 쓰려던 글 · 회의 준비"));
        if (!c.kept) {
            EXPECT_FALSE(kept) << kept->note.toStdString();
            EXPECT_TRUE(a->store->toast().isEmpty()) << a->store->toast().toStdString();
            continue;
        }
        ASSERT_TRUE(kept) << "no inbox card holds A's own memo";
        EXPECT_EQ(kept->note, c.mine);
        EXPECT_TRUE(a->store->toast().startsWith(QStringLiteral("팀원이 먼저 고친 카드 메모를"))) << a->store->toast().toStdString();

        // A card edit with no team-mate in the way still lands, over the same kind of old memo.
        a->store->setTeamCardNote(team, card->id, theirs + QStringLiteral(" + 하나"));
        ASSERT_TRUE(waitFor([&] { return note(*b) == theirs + QStringLiteral(" + 하나"); }, 20000)) << note(*b).toStdString();
    }
}

struct CardMoveCase {
    const char *label;
    bool move;      // A moves the card to another folder
    bool assign;    // A takes the card on
    bool sibling;   // B's memo is on the card below the moved one, which only shifts up
};

// A card moved or assigned while the backend was out of reach, cut off by a quit: the next start
// sends only what A changed. B's memo, written meanwhile on that card (or on the card that only
// moved up behind it), stays everywhere, and the move and the assignment land as well.
TEST_F(TeamLiveConflict, AQueuedMoveOrAssignmentKeepsATeammatesNewerMemo)
{
    const CardMoveCase cases[] = {
        {"move", true, false, false},
        {"assignment", false, true, false},
        {"move and assignment", true, true, false},
        {"the card behind a moved one", true, false, true},
    };
    for (const CardMoveCase &c : cases) {
        SCOPED_TRACE(c.label);
        CutOffPair pair(*dev);
        ASSERT_TRUE(pair.ready());
        auto &[live, proxy, a, b, team, reader] = pair;
        ASSERT_TRUE(a->store->addTeamFolder(team, QStringLiteral("다음 주")));
        const auto moved = a->store->addTeamCard(team, "기본", "회의 준비");
        const auto behind = a->store->addTeamCard(team, "기본", "자료 모으기");
        ASSERT_TRUE(moved && behind);
        const QUuid noted = c.sibling ? behind->id : moved->id;
        a->store->setTeamCardNote(team, noted, kTricky);
        const auto ref = [&](Peer &p, const QUuid &id) { return p.store->teamCard(team, id); };
        const auto note = [&](Peer &p) {
            const auto r = ref(p, noted);
            return r ? r->card.note : QStringLiteral("<no card>");
        };
        ASSERT_TRUE(waitFor([&] { return note(*b) == kTricky && cardNote(reader, noted) == kTricky && ref(*b, behind->id); },
                            20000));

        proxy.down();
        if (c.move)
            a->store->moveTeamCard(team, moved->id, QStringLiteral("다음 주"));
        if (c.assign)
            a->store->assign(team, moved->id, QStringLiteral("하나"));
        a->quit();
        const QString theirs = QStringLiteral("두리가 새로 쓴 메모, (최신)");
        b->store->setTeamCardNote(team, noted, theirs);
        ASSERT_TRUE(waitFor([&] { return cardNote(reader, noted) == theirs; }, 20000));

        ASSERT_TRUE(proxy.up());
        a->open();
        a->sync->start();
        // A's change reaches B ...
        const auto took = [&](Peer &p) {
            const auto r = ref(p, moved->id);
            return r && r->folder == (c.move ? QStringLiteral("다음 주") : QStringLiteral("기본"))
                   && r->card.assignee == (c.assign ? std::optional<QString>(QStringLiteral("하나")) : std::nullopt);
        };
        ASSERT_TRUE(waitFor([&] { return took(*b) && took(*a) && note(*a) == theirs; }, 20000)) << note(*a).toStdString();
        // ... and B's memo is never written over, now or later.
        settle(1500);
        EXPECT_EQ(cardNote(reader, noted), theirs);
        EXPECT_EQ(note(*b), theirs);
        EXPECT_EQ(note(*a), theirs);
        EXPECT_TRUE(took(*a));
        EXPECT_TRUE(took(*b));
        EXPECT_EQ(a->sync->pendingCardChanges(), 0);
        // Nothing was in the way: nothing is handed back.
        EXPECT_FALSE(keptCard(*a, QStringLiteral("카드 메모에 쓰려던 글")));
        EXPECT_TRUE(a->store->toast().isEmpty()) << a->store->toast().toStdString();
        a->close();
    }
}

// The stand-in takes a conditional update as the hosted service does: the old value in an `eq`
// filter is matched whole, whatever it holds, an old value that no longer holds changes nothing,
// and row security still keeps a stranger out even when the value matches.
TEST_F(TeamLiveConflict, TheStandInMatchesOldValuesWholeUnderRowSecurity)
{
    LiveUsers live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    auto stranger = live.user("세나");
    const std::optional<Team> made = live.teamOf(*a, *b);
    ASSERT_TRUE(made);
    const QString id = ::Uuid::lowerText(made->id);
    const DevBackend::Session member = dev->signIn(live.email(*b));
    const DevBackend::Session other = dev->signIn(live.email(*stranger));
    ASSERT_TRUE(member.ok && other.ok);
    const auto patch = [&](const DevBackend::Session &as, const QString &old, const QString &now) {
        const QString query = "/rest/v1/teams?id=eq." + id + "&description="
                              + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("eq.") + old));
        const QByteArray body = QJsonDocument(QJsonObject{{"description", now}}).toJson(QJsonDocument::Compact);
        return dev->request("PATCH", query, body, as.accessToken,
                            {{"Content-Type", "application/json"}, {"Prefer", "return=representation"}});
    };
    const QString values[] = {kTricky, QStringLiteral("in.(a,b)"), QStringLiteral("is.null"), QStringLiteral(" 앞뒤 빈칸 "),
                              QStringLiteral("not.eq.x"), QString()};
    QString current = made->desc;
    for (const QString &next : values) {
        SCOPED_TRACE(next.toStdString());
        const DevBackend::Reply stale = patch(member, current + QStringLiteral("x"), next);
        ASSERT_EQ(stale.status, 200) << stale.body.toStdString();
        EXPECT_EQ(stale.json().toArray().size(), 0);
        const DevBackend::Reply outsider = patch(other, current, next);
        EXPECT_EQ(outsider.json().toArray().size(), 0) << outsider.body.toStdString();
        const DevBackend::Reply ok = patch(member, current, next);
        ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
        ASSERT_EQ(ok.json().toArray().size(), 1) << ok.body.toStdString();
        EXPECT_EQ(ok.json().toArray().at(0).toObject().value("description").toString(), next);
        current = next;
    }
}

// A write conditional on the row's stamp, as team sync sends it: the stamp the stand-in gives
// (microseconds and a zone, as Postgres writes it) taken back whole matches that version and no
// other, every time, however its digits fall; row security still keeps a stranger out.
TEST_F(TeamLiveConflict, TheStandInMatchesTheRowStampExactly)
{
    LiveUsers live(*dev);
    auto a = live.user("하나");
    auto b = live.user("두리");
    auto stranger = live.user("세나");
    const std::optional<Team> made = live.teamOf(*a, *b);
    ASSERT_TRUE(made);
    const QString id = ::Uuid::lowerText(made->id);
    const DevBackend::Session member = dev->signIn(live.email(*b));
    const DevBackend::Session other = dev->signIn(live.email(*stranger));
    ASSERT_TRUE(member.ok && other.ok);
    const auto patch = [&](const DevBackend::Session &as, const QString &stamp, const QString &now) {
        const QString query = "/rest/v1/teams?id=eq." + id + "&updated_at="
                              + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("eq.") + stamp));
        const QByteArray body = QJsonDocument(QJsonObject{{"description", now}}).toJson(QJsonDocument::Compact);
        return dev->request("PATCH", query, body, as.accessToken,
                            {{"Content-Type", "application/json"}, {"Prefer", "return=representation"}});
    };
    const QJsonArray read =
        dev->request("GET", "/rest/v1/teams?select=updated_at&id=eq." + id, {}, member.accessToken).json().toArray();
    ASSERT_EQ(read.size(), 1);
    QString stamp = read.at(0).toObject().value("updated_at").toString();
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,6})?\\+00:00$"));
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(stamp.toStdString());
        ASSERT_TRUE(form.match(stamp).hasMatch());
        const QString text = QStringLiteral("설명 %1 ").arg(i) + QString(3000, QChar(u'글'));
        EXPECT_EQ(patch(other, stamp, text).json().toArray().size(), 0);
        const DevBackend::Reply ok = patch(member, stamp, text);
        ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
        ASSERT_EQ(ok.json().toArray().size(), 1) << ok.body.toStdString();
        const QString next = ok.json().toArray().at(0).toObject().value("updated_at").toString();
        EXPECT_NE(next, stamp);
        // The version it was based on is gone: the same condition changes nothing now.
        const DevBackend::Reply stale = patch(member, stamp, QStringLiteral("늦은 글"));
        ASSERT_EQ(stale.status, 200) << stale.body.toStdString();
        EXPECT_EQ(stale.json().toArray().size(), 0);
        stamp = next;
    }
}

// A memo changed on both sides while the team-mate also retitles the card or marks it done (in the
// same write), with A cut off from the backend or both online (A's edit waiting its turn while
// B's lands): the settle keeps B's title and done mark, on the server and on both screens, and
// A's words join B's in the memo.
TEST_F(TeamLiveConflict, AMemoConflictKeepsTheTeammatesTitleAndDoneMark)
{
    const struct {
        const char *label;
        bool offline;
        bool done; // B marks the card done, else retitles it
    } cases[] = {
        {"retitled, A offline", true, false},
        {"done, A offline", true, true},
        {"retitled, both online", false, false},
        {"done, both online", false, true},
    };
    const QString base = QStringLiteral("첫 줄\n둘째 줄");
    const QString mine = base + QStringLiteral("\n하나가 덧붙인 줄");
    const QString theirs = QStringLiteral("두리가 고친 첫 줄\n둘째 줄");
    const QString merged = QStringLiteral("두리가 고친 첫 줄\n둘째 줄\n하나가 덧붙인 줄");
    const QString title = QStringLiteral("두리가 바꾼 제목");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CutOffPair pair(*dev);
        ASSERT_TRUE(pair.ready());
        auto &[live, proxy, a, b, team, reader] = pair;
        const auto card = a->store->addTeamCard(team, "기본", "카드 X");
        ASSERT_TRUE(card);
        a->store->setTeamCardNote(team, card->id, base);
        const auto ref = [&](Peer &p) { return p.store->teamCard(team, card->id); };
        const auto note = [&](Peer &p) { return ref(p) ? ref(p)->card.note : QStringLiteral("<no card>"); };
        ASSERT_TRUE(waitFor([&] { return note(*b) == base && cardNote(reader, card->id) == base; }, 20000));

        if (c.offline) {
            proxy.down();
        } else {
            // A's own edits wait before they go: B's write lands first, and A's goes with the pull
            // it wakes.
            a->quit();
            TeamSync::Intervals slow = fastIntervals();
            slow.push = 5000;
            a->open(slow);
            a->sync->start();
            ASSERT_TRUE(waitFor([&] { return a->sync->subscribed(team) && note(*a) == base; }, 20000));
            // The start's own pass is over: nothing sends A's edit before its delay.
            settle(300);
            ASSERT_TRUE(waitFor([&] { return !a->sync->cardSyncing(team); }, 20000));
        }
        a->store->setTeamCardNote(team, card->id, mine);
        b->store->setTeamCardNote(team, card->id, theirs);
        if (c.done)
            b->store->markTeamCardDone(team, card->id);
        else
            b->store->renameTeamCard(team, card->id, title);
        if (c.offline) {
            ASSERT_TRUE(waitFor([&] { return cardNote(reader, card->id) == theirs; }, 20000));
            ASSERT_TRUE(proxy.up());
        }
        ASSERT_TRUE(waitFor([&] { return cardNote(reader, card->id) == merged && note(*a) == merged && note(*b) == merged; },
                            20000))
            << cardNote(reader, card->id).toStdString() << " / " << note(*a).toStdString();
        settle(1500);
        const QString wantTitle = c.done ? QStringLiteral("카드 X") : title;
        EXPECT_EQ(cardColumn(reader, card->id, "note"), merged);
        EXPECT_EQ(cardColumn(reader, card->id, "text"), wantTitle);
        EXPECT_EQ(cardColumn(reader, card->id, "done_at").isEmpty(), !c.done);
        EXPECT_EQ(cardColumn(reader, card->id, "done_by"), c.done ? QStringLiteral("두리") : QString());
        for (Peer *p : {a.get(), b.get()}) {
            ASSERT_TRUE(ref(*p));
            EXPECT_EQ(ref(*p)->card.text, wantTitle) << p->name.toStdString();
            EXPECT_EQ(ref(*p)->card.isDone(), c.done) << p->name.toStdString();
            EXPECT_EQ(ref(*p)->card.note, merged) << p->name.toStdString();
        }
        EXPECT_EQ(a->sync->pendingCardChanges(), 0);
        // Nothing clashed: nothing is handed back.
        EXPECT_FALSE(keptCard(*a, QStringLiteral("카드 메모에 쓰려던 글")));
        a->close();
    }
}
