// The named writes the screens make: settings and flags, a team card's memo, an empty team
// folder dropped, and the archive's trash actions on a trashed copy.

#include "StoreFixture.h"

#include "model/Accent.h"

#include <QSignalSpy>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// One row pairs a write with a check that reads nothing but an AppState. Because the check takes
// the state and not the store, the test can run it on the state in memory and again on the state
// read back from disk.
struct SettingCase
{
    // Shown by SCOPED_TRACE when a row fails, since the rows share one test body.
    const char *name;
    std::function<void(Store &)> write;
    std::function<bool(const AppState &)> written;
};

// A row's value has to differ from what a new store starts with, because the test first asserts
// that the row is not yet written. A setting of the same kind needs just one more row here.
const SettingCase kSettings[] = {
    {"userName", [](Store &s) { s.setUserName(u"지수"_s); }, [](const AppState &s) { return s.userName == u"지수"_s; }},
    {"accent", [](Store &s) { s.chooseAccent(u"#123456"_s); }, [](const AppState &s) { return s.accent == u"#123456"_s; }},
    {"watcher", [](Store &s) { s.setWatcherEnabled(false); }, [](const AppState &s) { return !s.watcherEnabled; }},
    {"minutes", [](Store &s) { s.setRemindAfterMinutes(45); },
     [](const AppState &s) { return s.remindAfterMinutes == 45; }},
    {"notice", [](Store &s) { s.setUpdateNoticeEnabled(false); }, [](const AppState &s) { return !s.updateNoticeEnabled; }},
    {"activeTeam", [](Store &s) { s.setActiveTeam(QUuid(u"{6f1c8a52-3c8e-4a8e-9f55-0c1d2e3f4a5b}"_s)); },
     [](const AppState &s) { return s.activeTeamID == QUuid(u"{6f1c8a52-3c8e-4a8e-9f55-0c1d2e3f4a5b}"_s); }},
    {"onboarded", [](Store &s) { s.markOnboarded(); }, [](const AppState &s) { return s.onboarded; }},
    {"resting", [](Store &s) { s.setResting(true); }, [](const AppState &s) { return s.resting == true; }},
};

} // namespace

// Each write publishes once and saves; the same write again publishes nothing.
TEST_F(StoreTest, SettingWritesPublishOnceAndRepeatsAreQuiet)
{
    for (const SettingCase &c : kSettings) {
        SCOPED_TRACE(c.name);
        Store &st = make();
        // Without this check a default equal to the row's value would make the first write a
        // repeat, and the row would say nothing about publishing.
        ASSERT_FALSE(c.written(st.s()));
        QSignalSpy spy(&st, &Store::changed);
        c.write(st);
        EXPECT_TRUE(c.written(st.s()));
        EXPECT_EQ(spy.count(), 1);
        // The spy is not reset, so a count still at 1 means the repeat published nothing.
        c.write(st);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_GE(m_scheduler.pending(), 1); // the debounced save
        // Writes to disk at once, so that readBack() does not depend on the debounce time passing.
        st.saveNowAndWait();
        EXPECT_TRUE(c.written(readBack()));
    }
}

TEST_F(StoreTest, AChosenAccentIsApplied)
{
    Store &st = make();
    st.chooseAccent(u"#5f5bb8"_s);
    // Read through model/Accent.h and not from the store: choosing an accent changes the value the
    // application paints with as well as the saved string. The text "#5f5bb8" becomes the number
    // 0x5f5bb8.
    EXPECT_EQ(accentValue(), 0x5f5bb8u);
}

TEST_F(StoreTest, ABlankUserNameIsNeverStored)
{
    Store &st = make();
    // A null string, spaces, and tabs mixed with a space are all refused, and the name the store
    // started with stays.
    for (const QString &blank : {QString(), u"   "_s, u"\t \t"_s}) {
        EXPECT_FALSE(st.setUserName(blank));
        EXPECT_EQ(st.s().userName, u"민수"_s);
    }
    // Team-mates see the name: spaces around it go, so the same name typed with them is no change.
    EXPECT_TRUE(st.setUserName(u" 지수 "_s));
    EXPECT_EQ(st.s().userName, u"지수"_s);
    // "지수 " trims to the stored "지수", so false here means that nothing changed, not that the name
    // was refused.
    EXPECT_FALSE(st.setUserName(u"지수 "_s));
}

namespace {

TeamCard teamCard(const QString &text)
{
    TeamCard c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = Clock::now().addSecs(-60);
    return c;
}

} // namespace

// The now item holds its own copy of the memo in its context, so setTeamCardNote has two places to
// write when the card is the one in hand. Card a is started and b is not, which shows both sides.
TEST_F(StoreTest, ATeamCardMemoReachesTheNowItemOnlyWhileThatCardIsIt)
{
    const TeamCard a = teamCard(u"a"_s);
    const TeamCard b = teamCard(u"b"_s);
    Team t;
    t.id = QUuid::createUuid();
    t.name = u"우리 팀"_s;
    t.folders = {TeamFolder{u"F1"_s, {a, b}}};
    AppState s = fresh();
    s.teams = {t};
    Store &st = make(s);
    st.startTeamCard(t.id, a.id);
    ASSERT_TRUE(st.s().now);

    st.setTeamCardNote(t.id, a.id, u"같이 봐요"_s);
    EXPECT_EQ(st.teamCard(t.id, a.id)->card.note, u"같이 봐요"_s);
    EXPECT_EQ(st.s().now->context, u"같이 봐요"_s);

    st.setTeamCardNote(t.id, b.id, u"b의 메모"_s);
    EXPECT_EQ(st.teamCard(t.id, b.id)->card.note, u"b의 메모"_s);
    // Writing b's memo must leave the now item with a's text, although both cards sit in the same
    // folder.
    EXPECT_EQ(st.s().now->context, u"같이 봐요"_s);

    // Created after the real writes, so the count covers just the two calls that follow.
    QSignalSpy spy(&st, &Store::changed);
    st.setTeamCardNote(t.id, b.id, u"b의 메모"_s);        // unchanged
    st.setTeamCardNote(t.id, QUuid::createUuid(), u"x"_s); // a card that is gone
    EXPECT_EQ(spy.count(), 0);
}

// Removal needs a known team, a folder of that name and no cards in it. The three refusals break
// one condition at a time, and the folder count of 2 confirms that none of them removed anything.
TEST_F(StoreTest, OnlyAnEmptyTeamFolderIsRemoved)
{
    Team t;
    t.id = QUuid::createUuid();
    t.name = u"우리 팀"_s;
    t.folders = {TeamFolder{u"찬"_s, {teamCard(u"a"_s)}}, TeamFolder{u"빈"_s, {}}};
    AppState s = fresh();
    s.teams = {t};
    Store &st = make(s);
    EXPECT_FALSE(st.removeEmptyTeamFolder(t.id, u"찬"_s));
    EXPECT_FALSE(st.removeEmptyTeamFolder(t.id, u"없음"_s));
    EXPECT_FALSE(st.removeEmptyTeamFolder(QUuid::createUuid(), u"빈"_s));
    ASSERT_EQ(st.s().teams.first().folders.size(), 2);
    EXPECT_TRUE(st.removeEmptyTeamFolder(t.id, u"빈"_s));
    ASSERT_EQ(st.s().teams.first().folders.size(), 1);
    EXPECT_EQ(st.s().teams.first().folders.first().name, u"찬"_s);
}

// The live card and the trashed one share an id here, so an action that looked for the id across
// the whole state could hit the wrong card.
TEST_F(StoreTest, TrashActionsTouchTheTrashedCopyOnly)
{
    const Card live = card(u"살아있는 카드"_s);
    // Copying keeps the id; the texts are what tell the two apart below.
    Card trashed = live;
    trashed.text = u"버린 카드"_s;
    const Card other = card(u"다른 버린 카드"_s);
    AppState s = fresh();
    s.inbox = {live};
    s.trash = {trashed, other};
    Store &st = make(s);

    st.discardTrashed(live.id);
    ASSERT_EQ(st.s().inbox.size(), 1);
    EXPECT_EQ(st.s().inbox.first().text, u"살아있는 카드"_s);
    EXPECT_EQ(st.s().trash.size(), 1);

    AppState again = st.s();
    // Puts the discarded copy back beside the other card, so that the restore starts from the same
    // clash of ids.
    again.trash.prepend(trashed);
    st.setS(again);
    st.restoreTrashed(live.id);
    ASSERT_EQ(st.s().inbox.size(), 2);
    EXPECT_EQ(st.s().trash.size(), 1);
    // Two inbox cards now carry this id, and a lookup must still answer with the live one.
    EXPECT_EQ(st.card(live.id)->text, u"살아있는 카드"_s);
    // Either place in the inbox is accepted for the returned copy.
    const bool copyBack = st.s().inbox.at(0).text == u"버린 카드"_s || st.s().inbox.at(1).text == u"버린 카드"_s;
    EXPECT_TRUE(copyBack);

    // The ordinary cases: the card comes back to the inbox, or goes for good.
    st.restoreTrashed(other.id);
    EXPECT_TRUE(st.s().trash.isEmpty());
    EXPECT_EQ(st.folderOf(other.id), kInboxName);
    AppState third = st.s();
    third.trash = {other};
    // The restore above put this card in the inbox. Left there, it would still be found by card()
    // after the discard, and the last check could not hold.
    third.inbox.removeIf([&](const Card &c) { return c.id == other.id; });
    st.setS(third);
    st.discardTrashed(other.id);
    EXPECT_TRUE(st.s().trash.isEmpty());
    EXPECT_FALSE(st.card(other.id));

    QSignalSpy spy(&st, &Store::changed);
    st.restoreTrashed(QUuid::createUuid());
    st.discardTrashed(QUuid::createUuid());
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(StoreTest, TrashMovesAPersonalCardIntoTheTrash)
{
    const Card c = card(u"버릴 카드"_s);
    AppState s = fresh();
    s.inbox = {c};
    Store &st = make(s);
    st.trash(c.id);
    EXPECT_TRUE(st.s().inbox.isEmpty());
    ASSERT_EQ(st.s().trash.size(), 1);
    EXPECT_EQ(st.s().trash.first().id, c.id);
    // An unset result, not the name of some trash folder.
    EXPECT_FALSE(st.folderOf(c.id)); // trashed cards are in no folder
}

TEST_F(StoreTest, FinishingWithUndoTakesTheSnapshotOnlyWhenSomethingIsFinished)
{
    const Card c = card(u"우유 사기"_s);
    AppState s = fresh();
    s.inbox = {c};
    Store &st = make(s);
    st.startNow(u"보고서"_s, kInboxName, QString());

    // The returned entry is the one just added at the end of the history, as the matching ids
    // show.
    const std::optional<HistoryItem> e = st.finishNowWithUndo();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->title, u"보고서"_s);
    EXPECT_EQ(e->id, st.s().history.last().id);
    EXPECT_FALSE(st.s().now);
    // The token stands for the snapshot that undoLast() would go back to. If a finish with nothing
    // in hand took a new snapshot, the token would change and the report could no longer be
    // brought back.
    const qint64 token = st.undoToken();

    // Nothing in hand: nothing finished, and the finish before stays the one to take back.
    EXPECT_FALSE(st.finishNowWithUndo());
    EXPECT_EQ(st.undoToken(), token);
    st.undoLast();
    ASSERT_TRUE(st.s().now);
    EXPECT_EQ(st.s().now->title, u"보고서"_s);

    // A card finished from its document, and a set-aside entry marked done, are taken back alike.
    st.finishCardWithUndo(c.id);
    EXPECT_FALSE(st.card(c.id));
    st.undoLast();
    EXPECT_TRUE(st.card(c.id));
    // The first undo brought the report back as the now item, so setting it aside leaves a paused
    // entry at the end of the history for the next step.
    st.setAside();
    const HistoryItem paused = st.s().history.last();
    // The entry changes state in place: after the undo the last history item is paused again.
    const HistoryItem done = st.markDoneWithUndo(paused);
    EXPECT_EQ(done.state, HistoryState::done);
    st.undoLast();
    EXPECT_EQ(st.s().history.last().state, HistoryState::paused);
}

// The folder comes from where the store finds the card, so no fallback is passed for a filed one.
TEST_F(StoreTest, StartingACardKeepsItWhereItIsFiled)
{
    const Card c = card(u"메일 답장"_s);
    AppState s = fresh();
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {c});
    Store &st = make(s);
    st.startCard(c);
    ASSERT_TRUE(st.s().now);
    EXPECT_EQ(st.s().now->cardID, c.id);
    EXPECT_EQ(st.s().now->folder, u"일"_s);
    EXPECT_EQ(st.folderOf(c.id), u"일"_s);

    // A card filed nowhere starts under the fallback.
    Card loose = card(u"어디에도 없는 카드"_s);
    // No folder named "집" exists in this state; the now item takes the fallback name as given.
    st.startCard(loose, u"집"_s);
    EXPECT_EQ(st.s().now->folder, u"집"_s);
}
