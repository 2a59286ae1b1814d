// Personal cards, personal folders and the folder suggestion.

#include "StoreFixture.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a history entry linked to the card by cardID, running from ten to five minutes before the
// fake clock's time. Title and folder are copies, so a test can see whether the store updated them
// later; context stays empty.
HistoryItem pausedOf(const Card &c, const QString &folder, HistoryState state = HistoryState::paused)
{
    HistoryItem h;
    h.id = QUuid::createUuid();
    h.folder = folder;
    h.title = c.text;
    h.at = Clock::now().addSecs(-600);
    h.endedAt = Clock::now().addSecs(-300);
    h.state = state;
    h.cardID = c.id;
    return h;
}

} // namespace

// Adds one ready-made state to the store fixture. Tests call setUp3 themselves, as it is not a
// gtest hook, and those needing another state build their own and pass it to make().
class CardsTest : public StoreTest
{
protected:
    // Inbox [i], folders 일 [f1] and 집 [], trash [t]; the now item on f1 with a
    // paused and a finished entry of f1.
    Store &setUp3()
    {
        // The cards are kept in members so that tests can name them by id. They are copies: later
        // changes in the store do not reach them.
        AppState s = fresh();
        i = card(u"받은 것"_s);
        f1 = card(u"보고서"_s);
        f1.filedAt = Clock::now().addSecs(-50);
        t = card(u"버린 것"_s);
        s.inbox = {i};
        s.folderOrder = {u"일"_s, u"집"_s};
        s.folders.insert(u"일"_s, {f1});
        s.folders.insert(u"집"_s, {});
        s.trash = {t};
        s.now = NowItem{u"일"_s, f1.text, {}, Clock::now().addSecs(-100), f1.id, {}, {}};
        // The order matters to the tests: history.at(0) is the paused entry and history.at(1) the
        // finished one, both about f1. Many tests check that the first follows the card while the
        // second stays as it was.
        s.history = {pausedOf(f1, u"일"_s), pausedOf(f1, u"일"_s, HistoryState::done)};
        return make(s);
    }
    // Refilled with new ids on each setUp3 call.
    Card i, f1, t;
};

// ---------------------------------------------------------------- lookups

TEST_F(CardsTest, LookupsFollowTheSearchOrderAndOnlyListedFolders)
{
    AppState s = fresh();
    Card hidden = card(u"숨은"_s);
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {});
    Store &st = make(s);
    AppState w = st.s();
    w.folders.insert(u"안 보이는"_s, {hidden}); // a key missing from folderOrder
    st.setS(w);
    // card, locate and totalFiled go by folderOrder, so a card under an unlisted key does not
    // exist for them. cards() reads the key it is given and still finds it.
    EXPECT_FALSE(st.card(hidden.id));
    EXPECT_FALSE(st.locate(hidden.id));
    EXPECT_EQ(st.cards(u"안 보이는"_s).size(), 1);
    EXPECT_EQ(st.totalFiled(), 0);

    setUp3();
    // setUp3 went through make(), which destroyed the store st refers to, so a new reference is
    // needed from here.
    Store &s3 = store();
    EXPECT_EQ(s3.locate(i.id), kInboxName);
    EXPECT_EQ(s3.locate(f1.id), u"일"_s);
    // A trashed card has a location but no folder: locate names the trash, folderOf gives nothing,
    // and cards() does not list the trash under its name.
    EXPECT_EQ(s3.locate(t.id), u"휴지통"_s);
    EXPECT_EQ(s3.folderOf(t.id), std::nullopt);
    EXPECT_EQ(s3.folderOf(i.id), kInboxName);
    EXPECT_TRUE(s3.cards(u"휴지통"_s).isEmpty());
    EXPECT_EQ(s3.cards(kInboxName).size(), 1);
    // Just f1 counts: neither the inbox card nor the trashed one is filed.
    EXPECT_EQ(s3.totalFiled(), 1);
}

TEST_F(CardsTest, StaleCards)
{
    // Wednesday 2026-03-04 15:00: the cut-off is Thursday 2026-02-26 00:00.
    m_clock.set(QDateTime(QDate(2026, 3, 4), QTime(15, 0)).toUTC());
    AppState s = fresh();
    // Times are given in local time and stored as UTC, because the cut-off falls on a local
    // midnight.
    auto at = [](int m, int d, int h, int min) { return QDateTime(QDate(2026, m, d), QTime(h, min)).toUTC(); };
    Card stale = card(u"stale"_s);
    // One minute before the cut-off, so stale. The next card sits exactly on it and is still
    // fresh, which makes the limit exclusive.
    stale.createdAt = at(2, 25, 23, 59);
    Card fresh1 = card(u"fresh"_s);
    fresh1.createdAt = at(2, 26, 0, 0);
    Card kept = card(u"kept"_s);
    kept.createdAt = at(2, 2, 9, 0);
    // Read today, so the card drops out although it was created on 2 February. keptLong has the
    // same creation date, but its last read on 25 February is itself before the cut-off, so it is
    // stale again.
    kept.lastReadAt = at(3, 4, 9, 0);
    Card keptLong = card(u"keptLong"_s);
    keptLong.createdAt = at(2, 2, 9, 0);
    keptLong.lastReadAt = at(2, 25, 0, 0);
    // More than a year old, yet not expected in the result: inbox cards are not reported as stale.
    Card oldInbox = card(u"old inbox"_s);
    oldInbox.createdAt = at(1, 1, 0, 0).addYears(-1);
    s.inbox = {oldInbox};
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {stale, fresh1, kept, keptLong});
    Store &st = make(s);
    QStringList got;
    for (const Store::StaleCard &c : st.staleCards()) {
        got << c.card.text;
        EXPECT_EQ(c.folder, u"일"_s);
    }
    EXPECT_EQ(got, (QStringList{u"stale"_s, u"keptLong"_s}));
}

// ---------------------------------------------------------------- capture and add

TEST_F(CardsTest, Capture)
{
    AppState s = fresh();
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {});
    Store &st = make(s);
    QSignalSpy spy(&st, &Store::changed);
    // Blank text adds nothing and sends no signal but still returns the inbox name, so the return
    // value does not tell whether a card was made.
    EXPECT_EQ(st.capture(u" \n "_s, u"일"_s), kInboxName);
    EXPECT_EQ(spy.count(), 0);

    // The folder name is trimmed before the lookup, and a card put straight into a folder gets its
    // filing time at once.
    EXPECT_EQ(st.capture(u"a"_s, u"  일 "_s), u"일"_s);
    EXPECT_TRUE(st.s().folders.value(u"일"_s).at(0).filedAt);
    // With false as the last argument an unknown folder falls back to the inbox; with true, in the
    // next call, it is created.
    EXPECT_EQ(st.capture(u"b"_s, u"없는 폴더"_s, false), kInboxName);
    EXPECT_EQ(st.capture(u"c"_s, u"새 폴더"_s, true), u"새 폴더"_s);
    EXPECT_TRUE(st.s().folderOrder.contains(u"새 폴더"_s));
    // The trash is a reserved name: even with creation allowed, the card goes to the inbox, and
    // neither a folder nor a trashed card appears.
    EXPECT_EQ(st.capture(u"d"_s, u"휴지통"_s, true), kInboxName);
    // The card "b" was put in the inbox earlier, so finding "d" at 0 shows that new cards go to
    // the front.
    EXPECT_EQ(st.s().inbox.at(0).text, u"d"_s);
    EXPECT_TRUE(st.s().trash.isEmpty());
}

TEST_F(CardsTest, AddToInbox)
{
    Store &st = make();
    EXPECT_FALSE(st.addToInbox(u"\n\t "_s));
    st.addToInbox(u"첫째"_s);
    st.addToInbox(u"  둘째\n"_s);
    // The flag adds at the end instead of the front. The list grows as 첫째, then 둘째 첫째, then 둘째 첫째
    // 끝.
    st.addToInbox(u"끝"_s, true);
    QStringList texts;
    for (const Card &c : st.s().inbox)
        texts << c.text;
    EXPECT_EQ(texts, (QStringList{u"둘째"_s, u"첫째"_s, u"끝"_s}));
}

// Pasted or sent control characters never reach the state: titles lose them (tabs and breaks
// become spaces), folder names lose bidi controls and are refused with other controls as
// before, memos keep their tabs and line breaks.
TEST_F(CardsTest, ControlCharactersStayOutOfTitlesNamesAndMemos)
{
    AppState s = fresh();
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {});
    Store &st = make(s);
    // U+0001, escape, the right-to-left override and delete all vanish, while the real space
    // between the words stays.
    const QString dirty = u"보고\u0001서\u001b \u202E거꾸로\u007f"_s;
    const QString clean = u"보고서 거꾸로"_s;

    EXPECT_EQ(st.addToInbox(dirty)->text, clean);
    // The name is cleaned before the lookup, so the invisible mark does not turn it into an
    // unknown folder, which would send the card to the inbox.
    EXPECT_EQ(st.capture(dirty, u"일\u202E"_s), u"일"_s);
    EXPECT_EQ(st.s().folders.value(u"일"_s).at(0).text, clean);
    EXPECT_TRUE(st.captureV3(dirty, Store::CaptureTarget::me()).has_value());
    EXPECT_EQ(st.s().inbox.at(0).text, clean);

    // This is the card captureV3 just put at the front of the inbox. The steps below rename it and
    // then start it as the now item.
    const QUuid id = st.s().inbox.at(0).id;
    st.renameCard(id, u"새\t이름\u2066"_s);
    EXPECT_EQ(st.card(id)->text, u"새 이름"_s);

    EXPECT_TRUE(st.addFolder(u"\u202D집"_s));
    EXPECT_TRUE(st.s().folderOrder.contains(u"집"_s));
    // Titles and folder names differ here: a tab in a title becomes a space, but in the middle of
    // a folder name it refuses the whole name.
    EXPECT_FALSE(st.addFolder(u"탭\t폴더"_s));
    EXPECT_FALSE(st.addFolder(u"제어\u0001"_s));
    EXPECT_TRUE(st.renameFolder(u"집"_s, u"우리\u202E집"_s));
    EXPECT_TRUE(st.s().folderOrder.contains(u"우리집"_s));

    // The card id links the now item to the card, which is what lets the memo change below reach
    // the card's note.
    st.startNow(dirty, u"일"_s, u"첫 줄\n\t둘째\u0007 줄\u202E"_s, id);
    EXPECT_EQ(st.s().now->title, u"보고서 거꾸로"_s);
    EXPECT_EQ(st.s().now->context, u"첫 줄\n\t둘째 줄"_s);
    // A memo's line breaks are kept as the line feeds its editor holds.
    st.updateNowContext(u"a\u001b\r\nb\rc"_s);
    // A carriage return with its line feed counts as one break and a lone carriage return as
    // another, so three lines come out, without the escape character.
    EXPECT_EQ(st.s().now->context, u"a\nb\nc"_s);
    EXPECT_EQ(st.card(id)->note, u"a\nb\nc"_s);
    // The string literal keeps its length, so the trailing NUL really is part of the title passed
    // in.
    st.renameNow(u"\u202E제목\u0000"_s);
    EXPECT_EQ(st.s().now->title, u"제목"_s);
}

// ---------------------------------------------------------------- file

TEST_F(CardsTest, FileTheNowCardToTheTrash)
{
    Store &st = setUp3();
    // Copied before filing, to show that throwing away the now card ends the now item without
    // adding a history entry or touching the two existing ones.
    const QList<HistoryItem> history = st.s().history;
    st.file(f1.id, u"휴지통"_s);
    EXPECT_FALSE(st.s().now);
    EXPECT_EQ(st.s().trash.at(0).id, f1.id);
    // Moving to the trash stamps filedAt with the moment of the move, replacing the earlier filing
    // time.
    EXPECT_EQ(st.s().trash.at(0).filedAt, Clock::now());
    EXPECT_EQ(st.s().history, history);
    EXPECT_EQ(st.toast(), u"버렸습니다."_s);
}

TEST_F(CardsTest, FileQuietChangesTheSameWithoutToast)
{
    Store &loud = setUp3();
    loud.file(i.id, u"집"_s, false);
    EXPECT_EQ(loud.toast(), u"집에 두었습니다."_s);
    // The state has to be copied now: the next setUp3 destroys the store that loud refers to.
    AppState a = loud.s();
    setUp3();
    store().file(i.id, u"집"_s, true);
    EXPECT_TRUE(store().toast().isEmpty());
    AppState b = store().s();
    // Same shape (ids differ between the two setups).
    EXPECT_EQ(a.folders.value(u"집"_s).size(), b.folders.value(u"집"_s).size());
    EXPECT_EQ(a.inbox.size(), b.inbox.size());
}

// Filing a card takes the now item and its paused entry along to the new folder, while the
// finished entry keeps the folder the work was done in. An unknown card id leaves the whole state
// as it was.
TEST_F(CardsTest, FileMovesTheNowItemAndPausedEntriesOnly)
{
    Store &st = setUp3();
    st.file(f1.id, u"집"_s, true);
    EXPECT_EQ(st.s().now->folder, u"집"_s);
    EXPECT_EQ(st.s().history.at(0).folder, u"집"_s); // paused
    EXPECT_EQ(st.s().history.at(1).folder, u"일"_s); // finished
    EXPECT_EQ(st.s().folders.value(u"집"_s).at(0).id, f1.id);

    st.file(f1.id, u"기본"_s, false); // not a folder: the inbox, told as the inbox
    EXPECT_EQ(st.s().inbox.at(0).id, f1.id);
    // An inbox card carries no filing time, so a move back there clears it.
    EXPECT_FALSE(st.s().inbox.at(0).filedAt);
    EXPECT_EQ(st.s().now->folder, kInboxName);
    EXPECT_EQ(st.toast(), u"모아둔 일에 두었습니다."_s);

    st.file(t.id, u"일"_s, true); // out of the trash like any filing
    EXPECT_EQ(st.s().folders.value(u"일"_s).at(0).id, t.id);

    const AppState before = st.s();
    st.file(QUuid::createUuid(), u"일"_s);
    EXPECT_EQ(st.s(), before);
}

// ---------------------------------------------------------------- import

TEST_F(CardsTest, ImportAppendsInOrderAndPausedEntriesFollow)
{
    Store &st = setUp3();
    // Imported cards are appended in the order of the ids, whereas file() puts a card at the front
    // of the trash or the inbox.
    st.importCards({i.id, f1.id}, u"집"_s);
    const QList<Card> home = st.s().folders.value(u"집"_s);
    ASSERT_EQ(home.size(), 2);
    EXPECT_EQ(home.at(0).id, i.id);
    EXPECT_EQ(home.at(1).id, f1.id);
    EXPECT_EQ(st.s().now->folder, u"집"_s);
    EXPECT_EQ(st.s().history.at(0).folder, u"집"_s); // the paused entry follows its card
    EXPECT_EQ(st.s().history.at(1).folder, u"일"_s);

    // The folder held i, f1 and now holds f1, i: the card is moved, not doubled.
    st.importCards({i.id}, u"집"_s); // already there: moves to its end
    EXPECT_EQ(st.s().folders.value(u"집"_s).last().id, i.id);

    const AppState before = st.s();
    // Unlike file(), which sends an unknown name to the inbox, import ignores both the trash and
    // an unknown folder and leaves the card where it is.
    st.importCards({i.id}, u"휴지통"_s);
    st.importCards({i.id}, u"없는 곳"_s);
    EXPECT_EQ(st.s(), before);

    st.importCards({f1.id}, kInboxName);
    EXPECT_EQ(st.s().inbox.last().id, f1.id);
    EXPECT_FALSE(st.s().inbox.last().filedAt);
    EXPECT_EQ(st.s().history.at(0).folder, kInboxName);
}

// ---------------------------------------------------------------- keep, restore, remove

TEST_F(CardsTest, KeepStampsFiledAndInboxCardsButNotTrashed)
{
    Store &st = setUp3();
    st.keep(f1.id);
    // Keeping a card means stamping lastReadAt with the current time, the date staleCards looks
    // at.
    EXPECT_EQ(st.s().folders.value(u"일"_s).at(0).lastReadAt, Clock::now());
    st.keep(i.id);
    EXPECT_EQ(st.s().inbox.at(0).lastReadAt, Clock::now());
    const AppState before = st.s();
    st.keep(t.id);
    EXPECT_EQ(st.s(), before);
}

// Covers four ways back from the trash: a personal card, a card whose team is gone, a card whose
// team folder is gone, and a card whose team card id is already in use.
TEST_F(CardsTest, RestoreFromTrash)
{
    AppState s = fresh();
    Team team;
    team.id = QUuid::createUuid();
    team.name = u"팀"_s;
    TeamCard taken;
    taken.id = QUuid::createUuid();
    taken.text = u"이미 있는"_s;
    taken.createdAt = Clock::now();
    team.folders = {TeamFolder{u"출시"_s, {taken}}};
    s.teams = {team};

    Card personal = card(u"개인"_s);
    // Set so that the check below can see restoring to the inbox clear it.
    personal.filedAt = Clock::now();
    Card orphan = card(u"떠난 팀"_s);
    // A new id that matches none of the teams, so there is no team to go back to.
    orphan.teamID = QUuid::createUuid();
    orphan.teamFolder = u"x"_s;
    Card goneFolder = card(u"폴더 없어짐"_s);
    goneFolder.teamID = team.id;
    goneFolder.teamFolder = u"사라진 폴더"_s;
    Card clash = card(u"같은 id"_s);
    clash.teamID = team.id;
    clash.teamFolder = u"출시"_s;
    // Carries the same team card id as the card already lying in the folder, which forces the
    // clash on restore.
    clash.teamCard = taken;
    clash.note = u"메모"_s;
    s.trash = {personal, orphan, goneFolder, clash};
    Store &st = make(s);

    // A card back in the inbox says where it went; one back in its team folder says nothing.
    QSignalSpy toasts(&st, &Store::toastChanged);
    st.restoreFromTrash(personal.id);
    EXPECT_EQ(st.s().inbox.at(0).id, personal.id);
    EXPECT_FALSE(st.s().inbox.at(0).filedAt);
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_EQ(st.toast(), u"모아둔 일에 두었습니다."_s);

    st.restoreFromTrash(orphan.id);
    EXPECT_EQ(st.s().inbox.at(0).id, orphan.id);
    // The card lands in the personal inbox but keeps the id of the team it came from.
    EXPECT_EQ(st.s().inbox.at(0).teamID, orphan.teamID);
    EXPECT_EQ(toasts.count(), 2);

    st.restoreFromTrash(goneFolder.id);
    const Team &t1 = st.s().teams.at(0);
    // The folder is created again at the end of the team's list and receives the card.
    ASSERT_EQ(t1.folders.size(), 2);
    EXPECT_EQ(t1.folders.at(1).name, u"사라진 폴더"_s);
    EXPECT_EQ(t1.folders.at(1).cards.at(0).text, u"폴더 없어짐"_s);

    st.restoreFromTrash(clash.id);
    const QList<TeamCard> cards = st.s().teams.at(0).folders.at(0).cards;
    ASSERT_EQ(cards.size(), 2);
    // The restored card gets a new id, so the two stay distinct. Its text and memo come from the
    // trashed card itself, not from the older team card copy stored in it.
    EXPECT_NE(cards.at(1).id, taken.id);
    EXPECT_EQ(cards.at(1).text, u"같은 id"_s);
    EXPECT_EQ(cards.at(1).note, u"메모"_s);
    EXPECT_TRUE(st.s().trash.isEmpty());
    // Still two: the restores into team folders raised no toast.
    EXPECT_EQ(toasts.count(), 2);
}

TEST_F(CardsTest, RemoveCardEverywhereLeavesTheNowItem)
{
    Store &st = setUp3();
    // Returns the card it removed, and nothing on a second call. The now item keeps its cardID
    // although no card answers to it any more; UpdateNote below relies on that state.
    EXPECT_EQ(st.removeCardEverywhere(f1.id)->id, f1.id);
    EXPECT_EQ(st.s().now->cardID, f1.id);
    EXPECT_FALSE(st.removeCardEverywhere(f1.id));
}

// ---------------------------------------------------------------- rename and note

TEST_F(CardsTest, RenameCard)
{
    Store &st = setUp3();
    const AppState before = st.s();
    // A name that is blank after trimming changes nothing, rather than leaving a card without
    // text.
    st.renameCard(f1.id, u" \n"_s);
    EXPECT_EQ(st.s(), before);

    st.renameCard(f1.id, u" 새 보고서\n"_s);
    EXPECT_EQ(st.s().folders.value(u"일"_s).at(0).text, u"새 보고서"_s);
    EXPECT_EQ(st.s().now->title, u"새 보고서"_s);
    // The paused entry takes the new title along with the now item; the finished one keeps the
    // title it was done under.
    EXPECT_EQ(st.s().history.at(0).title, u"새 보고서"_s);
    EXPECT_EQ(st.s().history.at(1).title, u"보고서"_s);

    // Being in the trash does not stop a rename.
    st.renameCard(t.id, u"휴지통 속"_s);
    EXPECT_EQ(st.s().trash.at(0).text, u"휴지통 속"_s);
}

TEST_F(CardsTest, UpdateNote)
{
    Store &st = setUp3();
    QSignalSpy spy(&st, &Store::changed);
    st.updateNote(i.id, i.note); // unchanged, not the now card
    EXPECT_EQ(spy.count(), 0);

    // One call updates the card, the now item and the paused entry, yet sends a single changed
    // signal.
    st.updateNote(f1.id, u"같은 글"_s);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(st.s().folders.value(u"일"_s).at(0).note, u"같은 글"_s);
    EXPECT_EQ(st.s().now->context, u"같은 글"_s);
    EXPECT_EQ(st.s().history.at(0).context, u"같은 글"_s);
    EXPECT_EQ(st.s().history.at(1).context, QString());

    const AppState before = st.s();
    st.updateNote(QUuid::createUuid(), u"x"_s);
    EXPECT_EQ(st.s(), before);

    // Only the now item carries the id: its memo still changes.
    st.removeCardEverywhere(f1.id);
    st.updateNote(f1.id, u"카드 없이"_s);
    EXPECT_EQ(st.s().now->context, u"카드 없이"_s);
}

// ---------------------------------------------------------------- folders

struct NameCase
{
    // Becomes part of the test's name, where gtest allows letters, digits and underscores, so it
    // must stay plain and unique among the cases.
    const char *name;
    QString input;
    bool accepted;
};

// StoreTest is an ordinary fixture, so the parameter has to come from the second base class.
class AddFolderNames : public StoreTest, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(AddFolderNames, AreTrimmedOrRefused)
{
    const NameCase c = GetParam();
    Store &st = make();
    EXPECT_EQ(st.addFolder(c.input), c.accepted);
    if (c.accepted) {
        // An accepted name is stored trimmed and gets an entry in the order, the cards map and the
        // folder details; all three must agree.
        EXPECT_EQ(st.s().folderOrder.last(), c.input.trimmed());
        EXPECT_TRUE(st.s().folders.contains(c.input.trimmed()));
        EXPECT_TRUE(st.s().folderMeta.contains(c.input.trimmed()));
    } else {
        // The fresh state has no folders, so an empty order proves that nothing was added.
        EXPECT_TRUE(st.s().folderOrder.isEmpty());
    }
}

// Spaces and tabs around a name are trimmed away, but a line break or paragraph separator refuses
// it even at the very end, where plain trimming would have hidden it. The emoji is two symbols
// held together by an invisible joiner, which must survive the check.
INSTANTIATE_TEST_SUITE_P(Cases, AddFolderNames,
                         ::testing::Values(NameCase{"Padded", u"  일 \t"_s, true},
                                           NameCase{"Empty", u""_s, false},
                                           NameCase{"Spaces", u"   "_s, false},
                                           NameCase{"Inbox", u"모아둔 일"_s, false},
                                           NameCase{"FormerInbox", u"기본"_s, false},
                                           NameCase{"Trash", u"휴지통"_s, false},
                                           NameCase{"LineBreak", u"일\n"_s, false},
                                           NameCase{"InnerLineBreak", u"일\n둘"_s, false},
                                           NameCase{"Control", u"일\u0007"_s, false},
                                           NameCase{"InnerTab", u"일\t둘"_s, false},
                                           NameCase{"ParagraphSeparator", u"일\u2029"_s, false},
                                           NameCase{"Emoji", u"👩‍💻 작업"_s, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CardsTest, AddFolderTwiceAndOverStrayCards)
{
    Store &st = make();
    EXPECT_TRUE(st.addFolder(u"일"_s, u"  설명 \n"_s, true));
    // Trims to a name that exists, so it is refused, and the first folder's description stays.
    EXPECT_FALSE(st.addFolder(u" 일"_s));
    EXPECT_EQ(st.s().folderMeta.value(u"일"_s).desc, u"설명"_s);
    EXPECT_EQ(st.s().sharedFolders, QStringList{u"일"_s});

    AppState w = st.s();
    Card stray = card(u"남은 카드"_s);
    // Cards under a key that folderOrder does not list; adding the folder must take them in.
    w.folders.insert(u"둘"_s, {stray});
    st.setS(w);
    EXPECT_TRUE(st.addFolder(u"둘"_s));
    EXPECT_EQ(st.s().folders.value(u"둘"_s).size(), 1); // merged, not replaced
}

TEST_F(CardsTest, RenameFolderRefusals)
{
    AppState s = fresh();
    s.folderOrder = {u"A"_s, u"B"_s};
    s.folders.insert(u"A"_s, {});
    s.folders.insert(u"B"_s, {});
    Store &st = make(s);
    // The same name, a taken one, a blank one and the reserved ones are refused. The last
    // candidate would be free once trimmed, but its line break rules it out.
    for (const QString &to : {u"A"_s, u" A "_s, u"B"_s, u""_s, u"모아둔 일"_s, u"휴지통"_s, u"기본"_s, u"C\n"_s})
        EXPECT_FALSE(st.renameFolder(u"A"_s, to)) << to.toStdString();
    EXPECT_FALSE(st.renameFolder(u"없음"_s, u"C"_s));
    EXPECT_EQ(st.s().folderOrder, (QStringList{u"A"_s, u"B"_s}));
}

TEST_F(CardsTest, RenameFolderCarriesTheNameToPersonalItemsOnly)
{
    AppState s = fresh();
    Card a1 = card(u"a1"_s);
    Card a2 = card(u"a2"_s);
    // A stands second, so the check on the order below shows that the new name takes the old one's
    // place.
    s.folderOrder = {u"Z"_s, u"A"_s};
    s.folders.insert(u"Z"_s, {});
    s.folders.insert(u"A"_s, {a1, a2});
    s.folderMeta.insert(u"A"_s, FolderMeta{u"설명"_s, true});
    s.sharedFolders = {u"A"_s};
    s.now = NowItem{u"A"_s, a1.text, {}, Clock::now(), a1.id, {}, {}};
    HistoryItem personalDone = pausedOf(a2, u"A"_s, HistoryState::done);
    HistoryItem teamEntry = pausedOf(a2, u"A"_s);
    // Without a card id and with team ids, this entry belongs to a team folder that merely shares
    // the name A.
    teamEntry.cardID.reset();
    teamEntry.teamID = QUuid::createUuid();
    teamEntry.teamCardID = QUuid::createUuid();
    s.history = {personalDone, teamEntry};
    Store &st = make(s);
    AppState w = st.s();
    Card stray = card(u"stray"_s);
    // Cards already lying under the target name: the rename has to merge with them, and the
    // renamed folder's own cards come first.
    w.folders.insert(u"B"_s, {stray});
    st.setS(w);

    ASSERT_TRUE(st.renameFolder(u"A"_s, u"  B "_s));
    EXPECT_EQ(st.s().folderOrder, (QStringList{u"Z"_s, u"B"_s}));
    EXPECT_FALSE(st.s().folders.contains(u"A"_s));
    EXPECT_FALSE(st.s().folderMeta.contains(u"A"_s));
    const QList<Card> b = st.s().folders.value(u"B"_s);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b.at(0).id, a1.id);
    EXPECT_EQ(b.at(1).id, a2.id);
    EXPECT_EQ(b.at(2).id, stray.id); // nothing lost
    EXPECT_TRUE(st.s().folderMeta.value(u"B"_s).pinned);
    EXPECT_EQ(st.s().sharedFolders, QStringList{u"B"_s});
    EXPECT_EQ(st.s().now->folder, u"B"_s);
    // Finished entries follow a folder's rename, although filing a single card to another folder
    // leaves them alone.
    EXPECT_EQ(st.s().history.at(0).folder, u"B"_s);
    EXPECT_EQ(st.s().history.at(1).folder, u"A"_s); // a team entry of another place
}

TEST_F(CardsTest, RemoveFolder)
{
    AppState s = fresh();
    Card c1 = card(u"1"_s), c2 = card(u"2"_s), c3 = card(u"3"_s), old = card(u"old"_s);
    for (Card *c : {&c1, &c2, &c3})
        c->filedAt = Clock::now();
    s.inbox = {old};
    s.folderOrder = {u"F"_s, u"빈"_s};
    s.folders.insert(u"F"_s, {c1, c2, c3});
    s.folders.insert(u"빈"_s, {});
    s.sharedFolders = {u"F"_s};
    s.now = NowItem{u"F"_s, c1.text, {}, Clock::now(), c1.id, {}, {}};
    HistoryItem teamEntry = pausedOf(c2, u"F"_s);
    // The entry still has its personal cardID and no teamID; the team card id alone is enough for
    // removeFolder to leave it with its old folder name.
    teamEntry.teamCardID = QUuid::createUuid();
    s.history = {pausedOf(c3, u"F"_s, HistoryState::done), teamEntry};
    Store &st = make(s);

    // Reserved names are no folders to remove. The result is the number of cards moved, so 0 can
    // mean a refusal or, as with the last folder below, an empty folder that was removed.
    EXPECT_EQ(st.removeFolder(u"모아둔 일"_s), 0);
    EXPECT_EQ(st.removeFolder(u"휴지통"_s), 0);
    EXPECT_EQ(st.removeFolder(u"F"_s), 3);
    QStringList texts;
    for (const Card &c : st.s().inbox) {
        texts << c.text;
        EXPECT_FALSE(c.filedAt);
    }
    // The three cards go in front of the card already in the inbox and keep their own order.
    EXPECT_EQ(texts, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"old"_s}));
    EXPECT_EQ(st.s().now->folder, kInboxName);
    EXPECT_EQ(st.s().history.at(0).folder, kInboxName);
    EXPECT_EQ(st.s().history.at(1).folder, u"F"_s);
    EXPECT_TRUE(st.s().sharedFolders.isEmpty());
    EXPECT_EQ(st.removeFolder(u"빈"_s), 0);
    EXPECT_TRUE(st.s().folderOrder.isEmpty());
}

TEST_F(CardsTest, MoveFolder)
{
    AppState s = fresh();
    s.folderOrder = {u"A"_s, u"B"_s, u"C"_s, u"D"_s};
    Store &st = make(s);
    // The moved folder takes the target's position. Going down, A lands after C, at index 2; going
    // up, D below lands before B, at index 1.
    st.moveFolder(u"A"_s, u"C"_s);
    EXPECT_EQ(st.s().folderOrder, (QStringList{u"B"_s, u"C"_s, u"A"_s, u"D"_s}));
    AppState w = st.s();
    w.folderOrder = {u"A"_s, u"B"_s, u"C"_s, u"D"_s};
    st.setS(w);
    st.moveFolder(u"D"_s, u"B"_s);
    EXPECT_EQ(st.s().folderOrder, (QStringList{u"A"_s, u"D"_s, u"B"_s, u"C"_s}));
    QSignalSpy spy(&st, &Store::changed);
    // Moving a folder onto itself, or using an unknown name on either side, changes nothing and
    // sends no signal.
    st.moveFolder(u"A"_s, u"A"_s);
    st.moveFolder(u"X"_s, u"A"_s);
    st.moveFolder(u"A"_s, u"X"_s);
    EXPECT_EQ(spy.count(), 0);
}

// ---------------------------------------------------------------- suggestion

TEST_F(CardsTest, SuggestFolder)
{
    // Suggestions are tried in this order: a folder whose name occurs in the text wins, then the
    // one whose cards share the most words with it, and a tie goes to the earlier folder.
    AppState s = fresh();
    s.folderOrder = {u"디자인"_s, u"마케팅"_s, u"개발"_s, u"빈"_s};
    s.folders.insert(u"디자인"_s, {card(u"로고 시안"_s)});
    s.folders.insert(u"마케팅"_s, {card(u"광고 예산"_s), card(u"광고 문구"_s)});
    s.folders.insert(u"개발"_s, {card(u"서버 예산"_s), card(u"광고 서버"_s)});
    s.folders.insert(u"빈"_s, {});
    Store &st = make(s);
    // 디자인 stands earlier and shares the word 로고, but the folder name inside 마케팅자료 outweighs shared
    // words.
    EXPECT_EQ(st.suggestFolder(u"로고 마케팅자료 광고"_s), u"마케팅"_s); // name inside a word wins
    // 마케팅 scores 2 for its first card and 1 for its second; 개발 scores 1 for each of its two cards.
    // Every card counts, not just the best match.
    EXPECT_EQ(st.suggestFolder(u"광고 예산"_s), u"마케팅"_s); // 3 shared words against 2
    // 시안 gives 디자인 one point and 문구 gives 마케팅 one.
    EXPECT_EQ(st.suggestFolder(u"시안 문구"_s), u"디자인"_s); // a tie: the earlier folder
    EXPECT_EQ(st.suggestFolder(u"로고"_s), u"디자인"_s);
    // No folder name and no card word occurs in the text, so there is no suggestion rather than a
    // default folder.
    EXPECT_EQ(st.suggestFolder(u"다시 확인 a b"_s), std::nullopt);
    EXPECT_EQ(st.suggestFolder(QString()), std::nullopt);
    EXPECT_EQ(st.suggestFolder(u"DESIGN 개발팀"_s), u"개발"_s);
}
