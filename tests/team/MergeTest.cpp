#include "team/CardMerge.h"

#include "TeamFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

using namespace varno::team;
using namespace teamtest;

namespace {

QList<QUuid> cardIds(const QList<CardRow> &rows)
{
    QList<QUuid> out;
    for (const CardRow &r : rows)
        out << r.id;
    return out;
}

QStringList layout(const QList<TeamFolder> &folders)
{
    QStringList out;
    for (const TeamFolder &f : folders) {
        QStringList cards;
        for (const TeamCard &c : f.cards)
            cards << c.text;
        out << f.name + ":" + cards.join(',');
    }
    return out;
}

} // namespace

TEST(CardMerge, FolderRenameUpsertsNewRowsThenRemovesTheOldName)
{
    const QUuid team = id(900);
    const auto plan = diff(team, {folder("A", {card(1), card(2)})}, {folder("B", {card(1), card(2)})});
    ASSERT_EQ(plan.upsertFolders.size(), 1);
    EXPECT_EQ(plan.upsertFolders[0].name, "B");
    EXPECT_EQ(cardIds(plan.upsertCards), (QList<QUuid>{id(1), id(2)}));
    EXPECT_EQ(plan.upsertCards[0].folder, "B");
    EXPECT_TRUE(plan.removedCards.isEmpty());
    EXPECT_EQ(plan.removedFolders, QStringList{"A"});
}

TEST(CardMerge, MovesEditsAndRemovalsBecomeChangedRows)
{
    const QUuid team = id(900);
    TeamCard edited = card(2);
    edited.note = "new note";
    const auto plan = diff(team, {folder("A", {card(1), card(2), card(3)}), folder("B", {card(4)})},
                           {folder("A", {card(1), edited}), folder("B", {card(4), card(3)})});
    EXPECT_TRUE(plan.upsertFolders.isEmpty());
    EXPECT_EQ(cardIds(plan.upsertCards), (QList<QUuid>{id(2), id(3)}));
    EXPECT_TRUE(plan.removedCards.isEmpty());
    EXPECT_TRUE(diff(team, {folder("A", {card(1)})}, {folder("A", {card(1)})}).isEmpty());
    const auto removal = diff(team, {folder("A", {card(1), card(2)})}, {folder("A", {card(2)})});
    EXPECT_EQ(removal.removedCards, QList<QUuid>{id(1)});
    EXPECT_EQ(cardIds(removal.upsertCards), QList<QUuid>{id(2)}); // moved up one position
}

TEST(CardMerge, PendingChangesCountCardRowsOnly)
{
    const QUuid team = id(900);
    const QList<TeamFolder> snap{folder("A", {card(1), card(2), card(3)}), folder("B", {card(4)})};
    TeamCard two = card(2);
    two.text = "edited";
    struct Case {
        const char *name;
        QList<TeamFolder> local;
        int want;
    } cases[] = {
        {"unchanged", snap, 0},
        {"edit 2, add 5, delete 4", {folder("A", {card(1), two, card(3), card(5)}), folder("B")}, 3},
        {"swap 1 and 2", {folder("A", {card(2), card(1), card(3)}), folder("B", {card(4)})}, 2},
        {"empty folder only", {folder("A", {card(1), card(2), card(3)}), folder("B", {card(4)}), folder("C")}, 0},
        {"delete 1", {folder("A", {card(2), card(3)}), folder("B", {card(4)})}, 3},
        {"rename B", {folder("A", {card(1), card(2), card(3)}), folder("B2", {card(4)})}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pendingChanges(team, snap, c.local), c.want) << c.name;
}

TEST(CardMerge, ARefusedRowStaysOutUntilTheCardIsEditedAgain)
{
    const QUuid team = id(900);
    TeamCard bad = card(2, "too long");
    const QList<TeamFolder> snap{folder("A", {card(1), card(2), card(3)}), folder("B", {card(4)})};
    const QList<TeamFolder> refusedLocal{folder("A", {card(1), bad, card(3)}), folder("B", {card(4)})};
    Refused refused;
    refused.insert(bad.id, RefusedCard{rows(team, refusedLocal).cards[1], card(2)});
    TeamCard again = bad;
    again.text = "still too long";
    struct Case {
        const char *name;
        QList<TeamFolder> local;
        int pending;
        QList<QUuid> sent;
    } cases[] = {
        {"as refused", refusedLocal, 0, {}},
        {"moved up within its folder", {folder("A", {card(1), card(3), bad}), folder("B", {card(4)})}, 1, {id(3)}},
        {"edited again", {folder("A", {card(1), again, card(3)}), folder("B", {card(4)})}, 1, {id(2)}},
        {"moved to another folder", {folder("A", {card(1), card(3)}), folder("B", {card(4), bad})}, 2, {id(3), id(2)}},
        {"another card edited", {folder("A", {card(1, "x"), bad, card(3)}), folder("B", {card(4)})}, 1, {id(1)}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pendingChanges(team, snap, c.local, refused), c.pending) << c.name;
        EXPECT_EQ(cardIds(diff(team, snap, c.local, refused).upsertCards), c.sent) << c.name;
    }

    // A pull keeps this machine's version where the snapshot has it; the file
    // gets the version the backend has, or nothing for a card it never had.
    const QList<TeamFolder> remote{folder("A", {card(1), card(3, "remote edit")}), folder("B", {card(4)})};
    EXPECT_EQ(layout(keepRefused(remote, refusedLocal, refused)),
              (QStringList{"A:" + card(1).text + ",too long,remote edit", "B:" + card(4).text}));
    EXPECT_EQ(withoutRefused(refusedLocal, refused), snap);
    refused[bad.id].before.reset();
    EXPECT_EQ(layout(withoutRefused(refusedLocal, refused)),
              (QStringList{"A:" + card(1).text + "," + card(3).text, "B:" + card(4).text}));
}

TEST(CardMerge, FirstSyncMergesWithoutLosingEitherSide)
{
    TeamCard remoteOne = card(1, "remote version");
    struct Case {
        const char *name;
        QList<TeamFolder> local;
        QList<TeamFolder> remote;
        QStringList want;
    } cases[] = {
        {"remote wins known cards, unknown join, empty local folder dropped",
         {folder("A", {card(1), card(2)}), folder("B")},
         {folder("A", {remoteOne})},
         {"A:remote version,card 2"}},
        {"empty backend keeps every local folder",
         {folder("A", {card(1), card(2)}), folder("B")},
         {},
         {"A:card 1,card 2", "B:"}},
        {"nothing anywhere gives the default folder", {}, {}, {"기본:"}},
        {"unknown folder with new cards goes to the end",
         {folder("C", {card(3)})},
         {folder("A", {remoteOne})},
         {"A:remote version", "C:card 3"}},
        {"empty local list keeps the remote", {}, {folder("A", {remoteOne})}, {"A:remote version"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layout(firstSyncMerge(c.local, c.remote)), c.want) << c.name;

    // Only the local addition is sent.
    const auto merged = firstSyncMerge({folder("A", {card(1), card(2)}), folder("B")}, {folder("A", {remoteOne})});
    const auto plan = diff(id(900), {folder("A", {remoteOne})}, merged);
    EXPECT_TRUE(plan.upsertFolders.isEmpty());
    EXPECT_EQ(cardIds(plan.upsertCards), QList<QUuid>{id(2)});
}

// With no record of what was agreed, a card held on both sides keeps the backend's title and memo,
// and each card's differing texts here come back whole, once per card, in the backend's order.
TEST(CardMerge, FirstSyncHandsBackEveryTextItReplaced)
{
    const auto noted = [](TeamCard c, const QString &note) {
        c.note = note;
        return c;
    };
    const QString longMemo = QStringLiteral("첫 줄\n\n둘째 단락, (괄호) \"따옴표\"\n") + QString(5000, QChar(0xAC00));
    struct Case {
        const char *name;
        QList<TeamFolder> local;
        QList<TeamFolder> remote;
        QList<KeptCardText> want;
    } cases[] = {
        {"same texts, other places", {folder("A", {card(1), noted(card(2), "m")})},
         {folder("B", {noted(card(2), "m"), card(1)})}, {}},
        {"memo differs, kept whole", {folder("A", {noted(card(1), longMemo)})}, {folder("A", {noted(card(1), "old")})},
         {{id(1), "card 1", std::nullopt, longMemo}}},
        {"title differs, under the team's title", {folder("A", {card(1, "mine")})}, {folder("A", {card(1, "theirs")})},
         {{id(1), "theirs", QStringLiteral("mine"), std::nullopt}}},
        {"both differ", {folder("A", {noted(card(1, "mine"), "my memo")})},
         {folder("A", {noted(card(1, "theirs"), "their memo")})},
         {{id(1), "theirs", QStringLiteral("mine"), QStringLiteral("my memo")}}},
        {"an empty memo here has nothing to keep", {folder("A", {card(1)})}, {folder("A", {noted(card(1), "their memo")})},
         {}},
        {"cards only here are new, cards only there are the team's",
         {folder("A", {card(1, "new here")}), folder("C", {noted(card(3), "mine")})},
         {folder("A", {card(2)}), folder("B", {noted(card(3), "theirs")})},
         {{id(3), "card 3", std::nullopt, QStringLiteral("mine")}}},
        {"several cards, the backend's order",
         {folder("A", {noted(card(1), "one"), noted(card(2), "two")})},
         {folder("A", {card(2)}), folder("B", {card(1)})},
         {{id(2), "card 2", std::nullopt, QStringLiteral("two")}, {id(1), "card 1", std::nullopt, QStringLiteral("one")}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(firstSyncReplaced(c.local, c.remote), c.want) << c.name;
        // The texts that are handed back never go up: only cards the backend lacks do.
        const auto plan = diff(id(900), c.remote, firstSyncMerge(c.local, c.remote));
        for (const CardRow &r : plan.upsertCards)
            for (const KeptCardText &k : c.want)
                EXPECT_NE(r.id, k.id) << c.name;
    }
}

TEST(CardMerge, SteadyStateDecisions)
{
    const QList<TeamFolder> snap{folder("A", {card(1)})};
    const QList<TeamFolder> remoteNew{folder("A", {card(1), card(2)})};
    const QList<TeamFolder> localEdit{folder("A", {card(1, "mine")})};

    {   // nothing changed anywhere: nothing to apply, the back-off resets
        const auto d = steadyState(snap, snap, snap, false);
        EXPECT_FALSE(d.apply);
        EXPECT_TRUE(d.resetRetry);
        EXPECT_FALSE(d.retry);
        EXPECT_FALSE(d.syncAgain);
    }
    {   // others added a card: take it
        const auto d = steadyState(snap, snap, remoteNew, false);
        ASSERT_TRUE(d.apply);
        EXPECT_EQ(*d.apply, remoteNew);
        EXPECT_EQ(*d.snapshot, remoteNew);
    }
    {   // edited during the pass: run again, touch nothing
        const auto d = steadyState(snap, localEdit, remoteNew, false);
        EXPECT_TRUE(d.syncAgain);
        EXPECT_FALSE(d.apply);
        EXPECT_FALSE(d.snapshot);
    }
    {   // the push failed: others' card arrives, my edit stays pending, retry
        const auto d = steadyState(snap, localEdit, remoteNew, true);
        EXPECT_TRUE(d.retry);
        EXPECT_FALSE(d.syncAgain);
        ASSERT_TRUE(d.apply);
        EXPECT_EQ(layout(*d.apply), QStringList{"A:mine,card 2"});
        EXPECT_EQ(*d.snapshot, remoteNew);
        EXPECT_EQ(pendingChanges(id(900), *d.snapshot, *d.apply), 1);
    }
}

TEST(CardMerge, RebaseKeepsLocalEditsOnTopOfRemoteChanges)
{
    const QList<TeamFolder> snap{folder("A", {card(1), card(2), card(3)}), folder("B", {card(4)})};
    struct Case {
        const char *name;
        QList<TeamFolder> local;
        QList<TeamFolder> remote;
        QStringList want;
    } cases[] = {
        {"remote edit of another card",
         {folder("A", {card(1, "mine"), card(2), card(3)}), folder("B", {card(4)})},
         {folder("A", {card(1), card(2, "theirs"), card(3)}), folder("B", {card(4)})},
         {"A:mine,theirs,card 3", "B:card 4"}},
        {"local delete, remote add",
         {folder("A", {card(1), card(3)}), folder("B", {card(4)})},
         {folder("A", {card(1), card(2), card(3), card(5)}), folder("B", {card(4)})},
         {"A:card 1,card 3,card 5", "B:card 4"}},
        {"local new folder with a moved card",
         {folder("A", {card(1), card(2)}), folder("B", {card(4)}), folder("C", {card(3)})},
         snap,
         {"A:card 1,card 2", "B:card 4", "C:card 3"}},
        {"local folder delete keeps a card others put there",
         {folder("A", {card(1), card(2), card(3)})},
         {folder("A", {card(1), card(2), card(3)}), folder("B", {card(4), card(6)})},
         {"A:card 1,card 2,card 3", "B:card 6"}},
        {"local folder reorder",
         {folder("B", {card(4)}), folder("A", {card(1), card(2), card(3)})},
         {folder("A", {card(1), card(2), card(3)}), folder("B", {card(4)}), folder("N")},
         {"B:card 4", "A:card 1,card 2,card 3", "N:"}},
        // A folder the team deleted (its cards trashed) while this copy only reordered: it stays
        // deleted, or the next push would send it up as a new folder.
        {"remote folder delete under a local reorder",
         {folder("B", {card(4)}), folder("A", {card(1), card(2), card(3)})},
         {folder("A", {card(1), card(2), card(3)})},
         {"A:card 1,card 2,card 3"}},
        {"remote folder delete, nothing changed in it here",
         {folder("A", {card(1, "mine"), card(2), card(3)}), folder("B", {card(4)})},
         {folder("A", {card(1), card(2), card(3)})},
         {"A:mine,card 2,card 3"}},
        // A card changed here in that folder went with it: it stays gone, the person's words go
        // to the inbox (see RebaseSendsOnlyWhatChangedHere).
        {"remote folder delete, a card in it changed here",
         {folder("A", {card(1), card(2), card(3)}), folder("B", {card(4, "mine")})},
         {folder("A", {card(1), card(2), card(3)})},
         {"A:card 1,card 2,card 3"}},
        // A card moved here into it keeps its place: the team still has the card.
        {"remote folder delete, a card moved into it here",
         {folder("A", {card(1), card(2)}), folder("B", {card(4), card(3)})},
         {folder("A", {card(1), card(2), card(3)})},
         {"A:card 1,card 2", "B:card 3"}},
        // Moved here: after the card it follows here, whatever the team did around it.
        {"moved down here, the team reordered",
         {folder("A", {card(2), card(3), card(1)}), folder("B", {card(4)})},
         {folder("A", {card(3), card(2), card(1)}), folder("B", {card(4)})},
         {"A:card 3,card 1,card 2", "B:card 4"}},
        {"moved to the top of another folder here",
         {folder("A", {card(1), card(3)}), folder("B", {card(2), card(4)})},
         {folder("A", {card(3), card(1), card(2)}), folder("B", {card(4), card(5)})},
         {"A:card 3,card 1", "B:card 2,card 4,card 5"}},
        // A card others shifted here (one above it taken out) did not move: the team's order stays.
        {"a card above taken out here, the team reordered",
         {folder("A", {card(2), card(3)}), folder("B", {card(4)})},
         {folder("A", {card(3), card(1), card(2)}), folder("B", {card(4)})},
         {"A:card 3,card 2", "B:card 4"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layout(rebase(snap, c.local, c.remote).folders), c.want) << c.name;
}

// A push that failed, then a pull that brought the team's change to the card whose memo was
// edited here: the retried push sends the memo alone, and the card stays where the team put it.
// A card the team trashed stays gone and the person's memo goes to the inbox; where both wrote the
// same words, the team's memo stays and the person's goes to the inbox.
TEST(CardMerge, RebaseSendsOnlyWhatChangedHere)
{
    const QUuid team = id(900);
    TeamCard x = card(1, "카드 X");
    x.note = "회의 3시";
    TeamCard edited = x;
    edited.note = "회의 4시";
    const TeamCard y = card(2), z = card(3), w = card(4);
    const QList<TeamFolder> snap{folder("할 일", {x, y, z}), folder("진행 중", {w})};
    const QList<TeamFolder> local{folder("할 일", {edited, y, z}), folder("진행 중", {w})};
    TeamCard theirsMemo = x;
    theirsMemo.note = "회의 5시";
    struct Case {
        const char *name;
        QList<TeamFolder> remote;
        QStringList pushed;   // the columns of X the retried push writes; empty: no row of X
        QStringList place;    // where the cards stand once it has landed
        std::optional<QString> keptMemo;
        bool trashed = false;
    } cases[] = {
        {"a team move", {folder("할 일", {y, z}), folder("진행 중", {x, w})}, {"note"},
         {"할 일:card 2,card 3", "진행 중:카드 X,card 4"}, std::nullopt, false},
        {"a team move to the end", {folder("할 일", {y, z}), folder("진행 중", {w, x})}, {"note"},
         {"할 일:card 2,card 3", "진행 중:card 4,카드 X"}, std::nullopt, false},
        {"a team reorder", {folder("할 일", {z, y, x}), folder("진행 중", {w})}, {"note"},
         {"할 일:card 3,card 2,카드 X", "진행 중:card 4"}, std::nullopt, false},
        {"a team trash", {folder("할 일", {y, z}), folder("진행 중", {w})}, {},
         {"할 일:card 2,card 3", "진행 중:card 4"}, edited.note, true},
        {"a team memo of the same words", {folder("할 일", {theirsMemo, y, z}), folder("진행 중", {w})}, {},
         {"할 일:카드 X,card 2,card 3", "진행 중:card 4"}, edited.note, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SteadyDecision d = steadyState(snap, local, c.remote, true);
        ASSERT_TRUE(d.snapshot && d.retry);
        EXPECT_EQ(*d.snapshot, c.remote);
        const QList<TeamFolder> next = d.apply ? *d.apply : local;
        EXPECT_EQ(layout(next), c.place);

        const PushPlan plan = diff(team, *d.snapshot, next);
        EXPECT_TRUE(plan.upsertFolders.isEmpty() && plan.removedCards.isEmpty() && plan.removedFolders.isEmpty());
        if (c.pushed.isEmpty()) {
            EXPECT_TRUE(plan.upsertCards.isEmpty());
        } else {
            ASSERT_EQ(plan.upsertCards.size(), 1);
            CardRow agreed;
            for (const CardRow &r : rows(team, *d.snapshot).cards)
                if (r.id == x.id)
                    agreed = r;
            const QJsonObject before = toJson(agreed), after = toJson(plan.upsertCards.at(0));
            QStringList columns;
            for (auto it = after.constBegin(); it != after.constEnd(); ++it)
                if (before.value(it.key()) != it.value())
                    columns << it.key();
            EXPECT_EQ(columns, c.pushed);
            EXPECT_EQ(plan.upsertCards.at(0).note, edited.note);
        }
        ASSERT_EQ(d.kept.size(), c.keptMemo ? 1 : 0);
        if (c.keptMemo) {
            EXPECT_EQ(d.kept.at(0).memo, c.keptMemo);
            EXPECT_FALSE(d.kept.at(0).title);
            EXPECT_EQ(d.kept.at(0).trashed, c.trashed);
            EXPECT_EQ(d.kept.at(0).subject, x.text);
        }
    }
}

// A card changed on both sides while a push could not go out: the columns changed here stay on
// top of the team's card, the others (the team-mate's title and done mark) take the team's value.
TEST(CardMerge, RebaseKeepsOnlyTheColumnsChangedHere)
{
    TeamCard base = card(1, "카드 X");
    base.note = "첫 줄";
    TeamCard mine = base;
    mine.note = "첫 줄\n하나가 덧붙인 줄";
    TeamCard theirs = base;
    theirs.text = "두리가 바꾼 제목";
    theirs.doneAt = at(500);
    theirs.doneBy = "두리";
    theirs.doneByID = id(77);
    TeamCard want = theirs;
    want.note = mine.note;
    const QList<TeamFolder> got = rebase({folder("A", {base, card(2)})}, {folder("A", {mine, card(2)})},
                                         {folder("A", {theirs, card(2)})})
                                      .folders;
    EXPECT_EQ(got, (QList<TeamFolder>{folder("A", {want, card(2)})}));
}

TEST(CardMerge, DoersSurviveAndNewCardsHaveNone)
{
    TeamCard working = card(1);
    working.doer = "mate";
    const auto out = withDoers({folder("A", {card(1, "remote text"), card(2)})}, {folder("A", {working})});
    EXPECT_EQ(out[0].cards[0].doer, QStringLiteral("mate"));
    EXPECT_EQ(out[0].cards[0].text, "remote text");
    EXPECT_FALSE(out[0].cards[1].doer);
}

TEST(CardMerge, MillisecondsFromTheBackendDoNotMakeCardsLookEditedAfterARestart)
{
    // The backend keeps milliseconds, state.json whole seconds.
    const QUuid team = id(900);
    CardRow row;
    row.id = id(1);
    row.team_id = team;
    row.folder = "A";
    row.text = "t";
    row.created_at = at(5, 589);
    row.done_at = at(6, 10);
    const auto snapshot = remoteFolders({{team, "A", 0}}, {row});
    TeamCard reloaded;
    reloaded.id = id(1);
    reloaded.text = "t";
    reloaded.createdAt = at(5);
    reloaded.doneAt = at(6);
    const QList<TeamFolder> local = plain({folder("A", {reloaded})});
    EXPECT_EQ(local, snapshot);
    EXPECT_TRUE(diff(team, snapshot, local).isEmpty());
    EXPECT_EQ(pendingChanges(team, snapshot, local), 0);
}

// A card edit sent as a conditional update that met a team-mate's newer title or memo: the two
// are merged as an open editor merges them, and the merged text stays pending against the team's
// version. Where both changed the same words the team-mate's text stays (locally too) and the
// person's own text is handed back. A card the team trashed meanwhile stays gone here too, and
// only what the person wrote is handed back.
TEST(CardMerge, AConflictKeepsTheTeamsTextAndHandsTheOwnOneBack)
{
    const QUuid team = id(900);
    const auto withText = [](QString text, QString note) {
        TeamCard c = card(1, text);
        c.note = note;
        return c;
    };
    const auto row = [&](const TeamCard &c) { return rows(team, {folder("A", {c})}).cards.at(0); };
    const TeamCard base = withText("제목", "base");
    struct Case {
        const char *name;
        TeamCard sent;
        TeamCard localNow; // the card here when the pull is in
        std::optional<TeamCard> remote;
        std::optional<TeamCard> settledLocal; // none: the card is gone here too
        std::optional<QString> keptTitle;
        std::optional<QString> keptMemo;
    } cases[] = {
        {"memo on both sides", withText("제목", "mine"), withText("제목", "mine"), withText("제목", "theirs"),
         withText("제목", "theirs"), std::nullopt, "mine"},
        {"typed on after the push", withText("제목", "mine"), withText("제목", "mine and more"), withText("제목", "theirs"),
         withText("제목", "theirs"), std::nullopt, "mine and more"},
        {"title on both sides, memo here only", withText("내 제목", "mine"), withText("내 제목", "mine"),
         withText("새 제목", "base"), withText("새 제목", "mine"), "내 제목", std::nullopt},
        {"the same text on both sides", withText("제목", "same"), withText("제목", "same"), withText("제목", "same"),
         withText("제목", "same"), std::nullopt, std::nullopt},
        {"memo, trashed by the team", withText("제목", "mine"), withText("제목", "mine"), std::nullopt, std::nullopt,
         std::nullopt, "mine"},
        {"title and memo, trashed by the team", withText("내 제목", "mine"), withText("내 제목", "mine"), std::nullopt,
         std::nullopt, "내 제목", "mine"},
        {"a move only, trashed by the team", base, base, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        // Both added at the end: both stand, each whole, the person's own words first and together.
        {"both typed at the end", withText("제목", "base A1"), withText("제목", "base A1 A2"),
         withText("제목", "base B1"), withText("제목", "base A1 A2 B1"), std::nullopt, std::nullopt},
        {"a checklist item each", withText("제목", "base\n- [ ] 하나"), withText("제목", "base\n- [ ] 하나"),
         withText("제목", "base\n- [ ] 두리"), withText("제목", "base\n- [ ] 하나\n- [ ] 두리"), std::nullopt, std::nullopt},
        {"title words added by both", withText("제목 내 말", "base"), withText("제목 내 말", "base"),
         withText("제목 새 말", "base"), withText("제목 내 말 새 말", "base"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const QList<TeamFolder> snapshot{folder("A", {base})};
        const QList<TeamFolder> local{folder("A", {c.localNow, card(2)})};
        const QList<TeamFolder> remote = c.remote ? QList<TeamFolder>{folder("A", {*c.remote, card(2)})}
                                                  : QList<TeamFolder>{folder("A", {card(2)})};
        const Settled s = settleConflicts(snapshot, local, remote, {CardConflict{row(base), row(c.sent)}});
        EXPECT_EQ(s.local, c.settledLocal ? QList<TeamFolder>{folder("A", {*c.settledLocal, card(2)})}
                                          : QList<TeamFolder>{folder("A", {card(2)})})
            << c.name;
        const QList<TeamFolder> snapshotAfter =
            c.remote ? QList<TeamFolder>{folder("A", {*c.remote})} : QList<TeamFolder>{folder("A")};
        EXPECT_EQ(s.snapshot, snapshotAfter) << c.name;
        const bool keeps = c.keptTitle || c.keptMemo;
        ASSERT_EQ(s.kept.size(), keeps ? 1 : 0) << c.name;
        if (keeps) {
            EXPECT_EQ(s.kept[0].title, c.keptTitle) << c.name;
            EXPECT_EQ(s.kept[0].memo, c.keptMemo) << c.name;
            EXPECT_EQ(s.kept[0].subject, c.remote ? c.remote->text : base.text) << c.name;
            EXPECT_EQ(s.kept[0].trashed, !c.remote) << c.name;
        }
    }
}

// A memo changed on both sides, beside a column only the team-mate changed: the card here is
// rebased on the team's row, so the next push sends the merged memo alone, and once it lands the
// team's row holds the merged memo and the team-mate's column. A column changed here too (a row
// of its own) still goes up.
TEST(CardMerge, AMemoConflictSettlesColumnByColumn)
{
    const QUuid team = id(900);
    TeamCard base = card(1, "카드 X");
    base.note = "첫 줄\n둘째 줄";
    const TeamCard beside = card(2, "옆 카드");
    TeamCard mine = base;
    mine.note = "첫 줄\n둘째 줄\n하나가 덧붙인 줄";
    const QString theirsNote = "두리가 고친 첫 줄\n둘째 줄";
    const QString merged = "두리가 고친 첫 줄\n둘째 줄\n하나가 덧붙인 줄";
    const auto withTheirs = [&](const std::function<void(TeamCard &)> &change) {
        TeamCard c = base;
        c.note = theirsNote;
        change(c);
        return c;
    };
    const auto done = [](TeamCard &c) {
        c.doneAt = at(500);
        c.doneBy = "두리";
        c.doneByID = id(77);
    };
    const auto assigned = [](TeamCard &c) {
        c.assignee = "두리";
        c.assigneeID = id(77);
    };
    const auto asked = [](TeamCard &c) {
        c.askFrom = "두리";
        c.askFromID = id(77);
        c.askTo = "하나";
        c.askToID = id(66);
    };
    const auto same = [](TeamCard &) {};
    struct Case {
        const char *name;
        QList<TeamFolder> remote;
        QList<TeamFolder> local;      // this machine's folders when the pull is in
        QStringList pushed;           // the columns the next push writes
    } cases[] = {
        {"title", {folder("A", {withTheirs([](TeamCard &c) { c.text = "두리가 바꾼 제목"; }), beside}), folder("B")},
         {folder("A", {mine, beside}), folder("B")}, {"note"}},
        {"folder", {folder("A", {beside}), folder("B", {withTheirs(same)})}, {folder("A", {mine, beside}), folder("B")},
         {"note"}},
        {"position", {folder("A", {beside, withTheirs(same)}), folder("B")}, {folder("A", {mine, beside}), folder("B")},
         {"note"}},
        {"done", {folder("A", {withTheirs(done), beside}), folder("B")}, {folder("A", {mine, beside}), folder("B")},
         {"note"}},
        {"assignee", {folder("A", {withTheirs(assigned), beside}), folder("B")},
         {folder("A", {mine, beside}), folder("B")}, {"note"}},
        {"request", {folder("A", {withTheirs(asked), beside}), folder("B")}, {folder("A", {mine, beside}), folder("B")},
         {"note"}},
        // Changed here as well: this machine's column goes up beside the memo, the team-mate's
        // other columns stay.
        {"done, and taken on here", {folder("A", {withTheirs(done), beside}), folder("B")},
         {folder("A", {[&] { TeamCard c = mine; c.assignee = "하나"; c.assigneeID = id(66); return c; }(), beside}),
          folder("B")},
         {"assignee", "assignee_id", "note"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TeamFolder> snapshot{folder("A", {base, beside}), folder("B")};
        const CardRow baseRow = rows(team, snapshot).cards.at(0);
        const CardRow sentRow = rows(team, {folder("A", {mine, beside}), folder("B")}).cards.at(0);
        const Settled s = settleConflicts(snapshot, c.local, c.remote, {CardConflict{baseRow, sentRow}});
        EXPECT_TRUE(s.kept.isEmpty());

        // The next push: one card, and of it only what was changed here.
        const PushPlan plan = diff(team, s.snapshot, s.local);
        ASSERT_EQ(plan.upsertCards.size(), 1);
        EXPECT_TRUE(plan.upsertFolders.isEmpty() && plan.removedCards.isEmpty() && plan.removedFolders.isEmpty());
        CardRow agreed;
        for (const CardRow &r : rows(team, s.snapshot).cards)
            if (r.id == base.id)
                agreed = r;
        const QJsonObject before = toJson(agreed);
        const QJsonObject after = toJson(plan.upsertCards.at(0));
        QStringList columns;
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            if (before.value(it.key()) != it.value())
                columns << it.key();
        EXPECT_EQ(columns.join(',').toStdString(), c.pushed.join(',').toStdString());

        // It lands on the team's row, which then holds the merged memo and the team-mate's column.
        CardRow theirs;
        for (const CardRow &r : rows(team, c.remote).cards)
            if (r.id == base.id)
                theirs = r;
        QJsonObject landed = toJson(theirs);
        for (const QString &column : columns)
            landed.insert(column, after.value(column));
        CardRow expected = theirs;
        expected.note = merged;
        if (c.pushed.contains("assignee")) {
            expected.assignee = "하나";
            expected.assignee_id = id(66);
        }
        const CardRowsRead read = readCardRows(QJsonArray{landed});
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        EXPECT_TRUE(read.rows.at(0) == expected) << QJsonDocument(landed).toJson().toStdString();
    }
}
