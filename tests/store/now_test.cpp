// The now item and the timeline, one-level undo, memo edits, renames and pick candidates.

#include "StoreFixture.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// The arguments are local wall time and the result is UTC: local(4, 0, 10) is ten past midnight on
// 4 March wherever the test runs, whichever UTC day that moment falls on.
QDateTime local(int d, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, d), QTime(h, m, s, ms)).toUTC();
}

// The start is set ten minutes before the given end. No card or team link is set, so a test that
// needs one adds it itself; without it the store has to find the card by other means, such as the
// title.
HistoryItem entry(const QString &title, HistoryState state, const QDateTime &ended, const QString &folder = kInboxName)
{
    HistoryItem h;
    h.id = QUuid::createUuid();
    h.folder = folder;
    h.title = title;
    h.at = ended.addSecs(-600);
    h.endedAt = ended;
    h.state = state;
    return h;
}

// One folder with one card and no members. Tests that need a neighbour card append it to
// folders[0] before handing the team to the store.
Team teamWith(const QString &folder, const TeamCard &c)
{
    Team t;
    t.id = QUuid::createUuid();
    t.name = u"팀A"_s;
    t.folders = {TeamFolder{folder, {c}}};
    return t;
}

// The card is open, since doneAt is left alone. Its note matters later: starting the card is
// expected to carry it into the now item as the context.
TeamCard teamCard(const QString &text)
{
    TeamCard c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.note = u"팀 메모"_s;
    c.createdAt = Clock::now().addSecs(-60);
    return c;
}

} // namespace

// ---------------------------------------------------------------- start

TEST_F(StoreTest, StartingTheSameItemAgainMakesNoEntryButANewStart)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    s.inbox = {a};
    // The last three values are the personal card id, the team id and the team card id; a personal
    // item leaves the last two empty. The start lies 100 seconds back, so a restart that kept the
    // old start would fail the check on at.
    s.now = NowItem{kInboxName, u"A"_s, {}, Clock::now().addSecs(-100), a.id, {}, {}};
    Store &st = make(s);
    // Title, folder and card id all match the running item, which makes this a restart and not a
    // switch.
    st.startNow(u"A"_s, kInboxName, {}, a.id);
    EXPECT_TRUE(st.s().history.isEmpty());
    EXPECT_EQ(st.s().now->at, Clock::now());
}

TEST_F(StoreTest, AnotherCardWithTheSameTitleIsANewStretchOfWork)
{
    AppState s = fresh();
    Card a = card(u"같은 제목"_s);
    Card b = card(u"같은 제목"_s);
    s.inbox = {a, b};
    s.now = NowItem{kInboxName, a.text, {}, Clock::now().addSecs(-100), a.id, {}, {}};
    Store &st = make(s);
    // Title and folder equal those of the running item and only the card id differs. Comparing
    // titles alone would take this for a restart and lose the stretch spent on the first card.
    st.startNow(b.text, kInboxName, {}, b.id);
    ASSERT_EQ(st.s().history.size(), 1);
    EXPECT_EQ(st.s().history.at(0).cardID, a.id);
    EXPECT_EQ(st.s().history.at(0).state, HistoryState::paused);
    EXPECT_EQ(st.s().now->cardID, b.id);
}

TEST_F(StoreTest, StartClearsStatusAndRestAndStampsActivity)
{
    AppState s = fresh();
    s.myStatus = u"회의 중"_s;
    s.resting = true;
    Store &st = make(s);
    int called = 0;
    st.onStartNow = [&] { ++called; };
    m_scheduler.advance(5);
    // A lone dash given as the folder has to come out as kInboxName in the now item.
    st.startNow(u"B"_s, u"—"_s, u"메모"_s);
    EXPECT_EQ(st.s().now->folder, kInboxName);
    EXPECT_FALSE(st.s().myStatus);
    EXPECT_FALSE(st.s().resting);
    EXPECT_EQ(st.lastActiveAt(), Clock::now());
    EXPECT_EQ(called, 1);
}

// One way of leaving a running item that has no card: where the item lives, whether the inbox
// already holds a card with its title, and how many inbox cards there must be once another item
// has started.
struct LeaveCase
{
    const char *name;
    QString folder;
    bool inboxHasTitle;
    // Two cases expect 1 for different reasons: in one the card is made on leaving, in the other
    // the existing card must not be doubled.
    int cardsInInboxAfter;
};

// StoreTest supplies the store and its helpers, WithParamInterface supplies GetParam, so each case
// runs against a fixture of its own.
class StartLeavesPrevious : public StoreTest, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(StartLeavesPrevious, CardLessItem)
{
    const LeaveCase c = GetParam();
    AppState s = fresh();
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {});
    if (c.inboxHasTitle)
        s.inbox = {card(u"A"_s)};
    s.now = NowItem{c.folder, u"A"_s, u"a 메모"_s, Clock::now().addSecs(-60), {}, {}, {}};
    // healNowCard would link a card; start from the state as it stands.
    Store &st = make(s);
    // Work on a copy of the loaded state, take out by hand what loading may have linked or filed,
    // and put the copy back in one piece with setS.
    AppState w = st.s();
    w.now->cardID.reset();
    if (!c.inboxHasTitle)
        w.inbox.clear();
    // Inserting under an existing key replaces its value, so a card filed in this folder during
    // loading is dropped here.
    w.folders.insert(u"일"_s, {});
    st.setS(w);

    st.startNow(u"B"_s, {}, {});
    ASSERT_EQ(st.s().history.size(), 1);
    EXPECT_EQ(st.s().history.at(0).state, HistoryState::paused);
    // An item of a named folder leaves just its paused entry, so the inbox count stays 0; an inbox
    // item ends with exactly one card whether or not one was there before.
    EXPECT_EQ(st.s().inbox.size(), c.cardsInInboxAfter);
    if (c.cardsInInboxAfter == 1) {
        EXPECT_EQ(st.s().inbox.at(0).text, u"A"_s);
    }
}

// The lambda turns the case name into the test's suffix. GoogleTest needs these suffixes to be
// unique and made of letters, digits and underscores, so keep to that when adding a case.
INSTANTIATE_TEST_SUITE_P(Cases, StartLeavesPrevious,
                         ::testing::Values(LeaveCase{"InboxItemBecomesCard", kInboxName, false, 1},
                                           LeaveCase{"InboxAlreadyHasTitle", kInboxName, true, 1},
                                           LeaveCase{"NamedFolderOnlyEntry", u"일"_s, false, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreTest, StartTeamCardAssignsTheUserAndStartsIt)
{
    AppState s = fresh();
    // The spaces around the name are deliberate: the assignee checked below is the trimmed 민수.
    s.userName = u"  민수 "_s;
    TeamCard open = teamCard(u"배포"_s);
    // Someone else is assigned at first, so the check below shows that starting a card takes it
    // over.
    open.assignee = u"지수"_s;
    TeamCard done = teamCard(u"끝난 일"_s);
    done.doneAt = Clock::now();
    Team t = teamWith(u"출시"_s, open);
    t.folders[0].cards.append(done);
    s.teams = {t};
    Store &st = make(s);

    // A finished team card cannot be started; the call must leave the now item empty.
    st.startTeamCard(t.id, done.id);
    EXPECT_FALSE(st.s().now);

    st.startTeamCard(t.id, open.id);
    EXPECT_EQ(st.teamCard(t.id, open.id)->card.assignee, u"민수"_s);
    ASSERT_TRUE(st.s().now);
    EXPECT_EQ(st.s().now->title, u"배포"_s);
    EXPECT_EQ(st.s().now->folder, u"출시"_s);
    EXPECT_EQ(st.s().now->context, u"팀 메모"_s);
    EXPECT_EQ(st.s().now->teamCardID, open.id);
    // Team work is linked through teamCardID alone. The personal card id stays empty, so later
    // steps do not look for a personal card.
    EXPECT_FALSE(st.s().now->cardID);

    AppState blank = st.s();
    // A name of spaces trims to nothing. The card still carries 민수 from the first start, so an
    // empty assignee afterwards proves that it was overwritten.
    blank.userName = u"   "_s;
    // Clear the running item too, otherwise the next call would be a restart of the same team
    // card.
    blank.now.reset();
    st.setS(blank);
    st.startTeamCard(t.id, open.id);
    EXPECT_EQ(st.teamCard(t.id, open.id)->card.assignee, QString());
}

TEST_F(StoreTest, StampAfterKeepsOneSecondPastTodaysLatestEnd)
{
    // The clock stands 300 ms past the full second. With no history the stamp is the clock itself,
    // milliseconds included.
    m_clock.set(local(4, 10, 0, 0, 300));
    AppState s = fresh();
    Store &st = make(s);
    EXPECT_EQ(st.stampAfter(), Clock::now());
    AppState w = st.s();
    w.history = {entry(u"x"_s, HistoryState::done, local(4, 10, 0, 0, 0))};
    st.setS(w);
    // The entry ended at 10:00:00.000 and the clock reads 10:00:00.300. The stamp is the end plus
    // one second, 10:00:01.000, which lies 700 ms ahead of the clock; returning the later of clock
    // and end would break the one-second gap.
    EXPECT_EQ(st.stampAfter(), local(4, 10, 0, 1, 0));
}

// ---------------------------------------------------------------- finish, set aside, resume, redo, mark done

TEST_F(StoreTest, FinishNowRemovesThePersonalCardOrMarksTheTeamCard)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    s.inbox = {a};
    TeamCard tc = teamCard(u"팀 일"_s);
    // Set so that the check below can show finishing clears it.
    tc.doer = u"누군가"_s;
    Team t = teamWith(u"출시"_s, tc);
    s.teams = {t};
    s.now = NowItem{kInboxName, u"A"_s, {}, Clock::now().addSecs(-60), a.id, {}, {}};
    Store &st = make(s);
    st.finishNow();
    EXPECT_TRUE(st.s().inbox.isEmpty());
    EXPECT_EQ(st.s().history.at(0).state, HistoryState::done);

    // The first finish left no running item, so this start pauses nothing and the second finish
    // concerns the team card alone.
    st.startTeamCard(t.id, tc.id);
    st.finishNow();
    const TeamCard after = st.teamCard(t.id, tc.id)->card;
    EXPECT_EQ(after.doneBy, u"민수"_s);
    EXPECT_EQ(after.doneAt, Clock::now());
    EXPECT_FALSE(after.doer);
    EXPECT_FALSE(st.s().now);
}

TEST_F(StoreTest, SetAsideBringsATrashedCardBackQuietly)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {});
    // The card lies only in the trash while the now item still points at it by id. Setting the
    // item aside must move it to the item's folder, not leave a copy in both places.
    s.trash = {a};
    s.now = NowItem{u"일"_s, u"A"_s, u"새 메모"_s, Clock::now().addSecs(-60), a.id, {}, {}};
    Store &st = make(s);
    st.setAside();
    EXPECT_TRUE(st.s().trash.isEmpty());
    ASSERT_EQ(st.s().folders.value(u"일"_s).size(), 1);
    // The context of the now item wins over the note the card had when it was trashed.
    EXPECT_EQ(st.s().folders.value(u"일"_s).at(0).note, u"새 메모"_s);
    EXPECT_TRUE(st.toast().isEmpty());
    EXPECT_FALSE(st.s().now);
    EXPECT_EQ(st.s().history.at(0).state, HistoryState::paused);
}

TEST_F(StoreTest, SetAsideOfACardLessItemOfAGoneFolderLandsInTheInbox)
{
    AppState s = fresh();
    Store &st = make(s);
    // The item goes in after make, so that it reaches setAside still without a card and with a
    // folder name the store does not have.
    AppState w = st.s();
    w.now = NowItem{u"없어진 폴더"_s, u"A"_s, u"m"_s, Clock::now().addSecs(-60), {}, {}, {}};
    st.setS(w);
    st.setAside();
    ASSERT_EQ(st.s().inbox.size(), 1);
    // filedAt belongs to cards put into a named folder; falling back to the inbox must not set it.
    EXPECT_FALSE(st.s().inbox.at(0).filedAt);
    // The new entry has to name the card just made, since resume takes the card id from the entry.
    EXPECT_EQ(st.s().history.at(0).cardID, st.s().inbox.at(0).id);
}

TEST_F(StoreTest, ResumeSetsTheRunningItemAsideAndStartsAfterIt)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    Card b = card(u"B"_s);
    s.inbox = {a, b};
    HistoryItem paused = entry(u"B"_s, HistoryState::paused, Clock::now().addSecs(-30));
    paused.cardID = b.id;
    s.history = {paused};
    s.now = NowItem{kInboxName, u"A"_s, {}, Clock::now().addSecs(-20), a.id, {}, {}};
    Store &st = make(s);
    st.resume(paused);
    // Still one entry, but another one: the paused B entry is used up by the resume and the paused
    // A entry has taken its place.
    ASSERT_EQ(st.s().history.size(), 1);
    EXPECT_EQ(st.s().history.at(0).title, u"A"_s);
    EXPECT_EQ(st.s().now->title, u"B"_s);
    EXPECT_EQ(st.s().now->cardID, b.id);
    // Same rule as stampAfter: the resumed item starts one second after the end of the item set
    // aside, so the two stretches do not touch on the timeline.
    EXPECT_EQ(st.s().now->at, st.s().history.at(0).endedAt.addSecs(1));
}

TEST_F(StoreTest, ResumeOfATeamEntryCarriesNoCardID)
{
    AppState s = fresh();
    HistoryItem h = entry(u"팀 일"_s, HistoryState::paused, Clock::now().addSecs(-30), u"출시"_s);
    h.teamID = QUuid::createUuid();
    h.teamCardID = QUuid::createUuid();
    // An entry with both kinds of link. The team link wins and the personal id must not reach the
    // now item.
    h.cardID = QUuid::createUuid();
    s.history = {h};
    Store &st = make(s);
    st.resume(h);
    EXPECT_FALSE(st.s().now->cardID);
    EXPECT_EQ(st.s().now->teamCardID, h.teamCardID);
    EXPECT_TRUE(st.s().history.isEmpty());
}

TEST_F(StoreTest, MarkDone)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    s.inbox = {a};
    HistoryItem h = entry(u"A"_s, HistoryState::paused, Clock::now().addSecs(-30));
    s.history = {h};
    Store &st = make(s);

    // This entry is not in the history. It comes back unchanged and the whole state stays equal,
    // so an outdated entry does no harm.
    HistoryItem stranger = entry(u"Z"_s, HistoryState::paused, Clock::now());
    const AppState before = st.s();
    EXPECT_EQ(st.markDone(stranger), stranger);
    EXPECT_EQ(st.s(), before);

    const HistoryItem result = st.markDone(h);
    EXPECT_EQ(result.state, HistoryState::done);
    // Marking done changes the state but keeps the old end; the pause between then and now is not
    // counted as work.
    EXPECT_EQ(result.endedAt, h.endedAt);
    EXPECT_TRUE(st.s().inbox.isEmpty()); // found by title through asideCard
}

TEST_F(StoreTest, RedoOfAPersonalEntryFilesANewCardAndStartsIt)
{
    AppState s = fresh();
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {});
    HistoryItem inFolder = entry(u"A"_s, HistoryState::done, Clock::now().addSecs(-30), u"일"_s);
    // This folder does not exist in the state, so the redo below has to fall back to the inbox.
    HistoryItem gone = entry(u"B"_s, HistoryState::done, Clock::now().addSecs(-20), u"사라진"_s);
    s.history = {inFolder, gone};
    Store &st = make(s);
    st.redo(inFolder);
    ASSERT_EQ(st.s().folders.value(u"일"_s).size(), 1);
    EXPECT_TRUE(st.s().folders.value(u"일"_s).at(0).filedAt);
    EXPECT_EQ(st.s().now->cardID, st.s().folders.value(u"일"_s).at(0).id);
    // Unlike resume, redo keeps the old entry: the finished stretch stays on record and the new
    // one is added to it.
    EXPECT_EQ(st.s().history.at(0).id, inFolder.id);

    st.redo(gone);
    // A has been running since the first redo and already has its card in 일, so leaving it adds
    // nothing to the inbox and the first card there is B's.
    EXPECT_EQ(st.s().inbox.at(0).text, u"B"_s);
    EXPECT_FALSE(st.s().inbox.at(0).filedAt);
}

TEST_F(StoreTest, RedoReopensAndStartsAnExistingTeamCard)
{
    AppState s = fresh();
    TeamCard tc = teamCard(u"팀 일"_s);
    tc.doneAt = Clock::now().addSecs(-10);
    tc.doneBy = u"민수"_s;
    Team t = teamWith(u"출시"_s, tc);
    s.teams = {t};
    HistoryItem h = entry(u"팀 일"_s, HistoryState::done, Clock::now().addSecs(-10), u"출시"_s);
    h.teamID = t.id;
    h.teamCardID = tc.id;
    s.history = {h};
    Store &st = make(s);
    // startTeamCard does nothing with a finished card, so the redo has to take back doneAt and
    // doneBy for the start to work.
    st.redo(h);
    const TeamCard after = st.teamCard(t.id, tc.id)->card;
    EXPECT_FALSE(after.doneAt);
    EXPECT_FALSE(after.doneBy);
    EXPECT_EQ(st.s().now->teamCardID, tc.id);
}

// ---------------------------------------------------------------- views

TEST_F(StoreTest, HistoryViewsSplitByTheDayOfTheEnd)
{
    // Twenty past midnight, so that a stretch can cross the day boundary and still lie in the
    // past.
    m_clock.set(local(4, 0, 20));
    AppState s = fresh();
    HistoryItem overnight = entry(u"밤샘"_s, HistoryState::done, local(4, 0, 10));
    // It runs from 23:50 on the 3rd to 00:10 on the 4th. The end decides, so it belongs to today
    // and to doneToday.
    overnight.at = local(3, 23, 50);
    HistoryItem yesterday = entry(u"어제"_s, HistoryState::paused, local(3, 22, 0));
    // Too old for either view, yet it must appear in the finished list. It stands before the two
    // newer entries in the history, so the list has to be sorted and not just filtered.
    HistoryItem old = entry(u"옛날"_s, HistoryState::done, local(1, 9, 0));
    // Both ties end at the same moment. The finished list keeps them in history order, which needs
    // a stable sort.
    HistoryItem tie1 = entry(u"동시1"_s, HistoryState::done, local(2, 9, 0));
    HistoryItem tie2 = entry(u"동시2"_s, HistoryState::done, local(2, 9, 0));
    s.history = {overnight, yesterday, old, tie1, tie2};
    Store &st = make(s);
    const Store::HistoryViews v = st.historyViews();
    ASSERT_EQ(v.today.size(), 1);
    EXPECT_EQ(v.today.at(0).title, u"밤샘"_s);
    ASSERT_EQ(v.yesterday.size(), 1);
    EXPECT_EQ(v.yesterday.at(0).title, u"어제"_s);
    QStringList done;
    for (const HistoryItem &h : st.doneHistory())
        done << h.title;
    // Newest end first: the 4th, the two of the 2nd, then the 1st. The paused entry of the 3rd is
    // left out.
    EXPECT_EQ(done, (QStringList{u"밤샘"_s, u"동시1"_s, u"동시2"_s, u"옛날"_s}));
    EXPECT_EQ(st.doneToday(), 1);

    // The next day the same history gives other views.
    m_clock.set(local(5, 9, 0));
    // With the clock on the 5th, the overnight entry moves to yesterday and the one from the 3rd
    // drops out of both views, although the history did not change.
    EXPECT_TRUE(st.historyViews().today.isEmpty());
    EXPECT_EQ(st.historyViews().yesterday.size(), 1);

    // A finish since is in the finished list the next time it is asked for.
    st.startNow(u"새 일"_s, {}, {});
    st.finishNow();
    // The list was already asked for above when it held four entries, so a cached copy that missed
    // the finish would fail here.
    ASSERT_EQ(st.doneHistory().size(), 5);
    EXPECT_EQ(st.doneHistory().first().title, u"새 일"_s);
}

// ---------------------------------------------------------------- undo

TEST_F(StoreTest, UndoOfAFinishKeepsLaterCapturesMemosAndSettings)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    Card other = card(u"다른 카드"_s);
    s.folderOrder = {u"일"_s};
    // The finished card is second in its folder, so putting it back at the front would be noticed.
    s.folders.insert(u"일"_s, {other, a});
    s.now = NowItem{u"일"_s, u"A"_s, u"a 메모"_s, Clock::now().addSecs(-60), a.id, {}, {}};
    Store &st = make(s);

    // The snapshot comes before the action it covers; what happens from here on is either part of
    // the finish or has to survive the undo.
    st.takeUndoSnapshot();
    const qint64 token = st.undoToken();
    st.finishNow();
    st.captureV3(u"단축키로 적은 생각"_s, Store::CaptureTarget::me());
    st.updateNote(other.id, u"다른 카드에 쓴 메모"_s);
    AppState settings = st.s();
    settings.watcherEnabled = false;
    st.setS(settings);

    // Putting the whole snapshot back would lose the capture, the memo and the setting made since.
    // The undo may take back only what the finish itself changed.
    st.undoLast();
    const AppState &after = st.s();
    ASSERT_TRUE(after.now);
    EXPECT_EQ(after.now->cardID, a.id);
    EXPECT_TRUE(after.history.isEmpty());
    const QList<Card> folder = after.folders.value(u"일"_s);
    ASSERT_EQ(folder.size(), 2);
    EXPECT_EQ(folder.at(1).id, a.id); // back in its place
    EXPECT_EQ(folder.at(0).note, u"다른 카드에 쓴 메모"_s);
    ASSERT_EQ(after.inbox.size(), 1);
    EXPECT_EQ(after.inbox.at(0).text, u"단축키로 적은 생각"_s);
    // The capture made a cloud item besides the inbox card, and that has to survive as well.
    EXPECT_EQ(after.cloudItems.size(), 1);
    EXPECT_FALSE(after.watcherEnabled);
    EXPECT_NE(st.undoToken(), token); // the offer is gone

    const AppState once = st.s();
    // Undo has one level: the first call used up the snapshot, so a second one must leave the
    // state as it is.
    st.undoLast();
    EXPECT_EQ(st.s(), once);
}

TEST_F(StoreTest, UndoOfATeamFinishKeepsWhatSyncBroughtLater)
{
    AppState s = fresh();
    TeamCard tc = teamCard(u"팀 일"_s);
    TeamCard other = teamCard(u"다른 팀 일"_s);
    Team t = teamWith(u"출시"_s, tc);
    t.folders[0].cards.append(other);
    s.teams = {t};
    s.now = NowItem{u"출시"_s, tc.text, {}, Clock::now().addSecs(-60), {}, t.id, tc.id};
    Store &st = make(s);

    st.takeUndoSnapshot();
    st.finishNow();
    // Team sync writes data of the same team afterwards.
    AppState synced = st.s();
    // This edit hits the very card that was finished. The undo has to clear its done marks alone,
    // because restoring the old card would bring back the old note.
    synced.teams[0].folders[0].cards[0].note = u"원격에서 바뀐 메모"_s;
    // Finished by someone else in the meantime, so this card must stay finished.
    synced.teams[0].folders[0].cards[1].doneAt = Clock::now();
    synced.teams[0].members = {TeamMember{QUuid::createUuid(), {}, u"지수"_s, {}, {}, {}, {}, {}}};
    st.setS(synced);

    st.undoLast();
    const TeamCard back = st.teamCard(t.id, tc.id)->card;
    EXPECT_FALSE(back.doneAt);
    EXPECT_FALSE(back.doneBy);
    EXPECT_EQ(back.note, u"원격에서 바뀐 메모"_s);
    EXPECT_TRUE(st.teamCard(t.id, other.id)->card.doneAt);
    EXPECT_EQ(st.s().teams.at(0).members.size(), 1);
    EXPECT_EQ(st.s().now->teamCardID, tc.id);
}

TEST_F(StoreTest, UndoOfAPickPutsThePreviousItemBack)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    Card b = card(u"B"_s);
    s.inbox = {a, b};
    s.now = NowItem{kInboxName, u"A"_s, {}, Clock::now().addSecs(-60), a.id, {}, {}};
    Store &st = make(s);
    st.takeUndoSnapshot();
    st.startNow(u"B"_s, kInboxName, {}, b.id);
    st.updateNowContext(u"B에 쓰기 시작"_s);
    // The pick paused A and started B; both steps go back. The memo typed into B since then is
    // user text, so it stays on B's card.
    st.undoLast();
    EXPECT_EQ(st.s().now->cardID, a.id);
    EXPECT_TRUE(st.s().history.isEmpty());
    ASSERT_EQ(st.s().inbox.size(), 2);
    EXPECT_EQ(st.s().inbox.at(1).note, u"B에 쓰기 시작"_s); // the memo reached B's card
}

TEST_F(StoreTest, UndoKeepsAnItemStartedAfterTheFinish)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    s.inbox = {a};
    s.now = NowItem{kInboxName, u"A"_s, {}, Clock::now().addSecs(-60), a.id, {}, {}};
    Store &st = make(s);
    st.takeUndoSnapshot();
    st.finishNow();
    m_scheduler.advance(3);
    // Started outside joinUndo, so C is not part of what the snapshot covers.
    st.startNow(u"C"_s, {}, {});
    st.undoLast();
    // The finish is taken back without stopping C: A returns as a card and not as the running
    // item.
    EXPECT_EQ(st.s().now->title, u"C"_s);
    EXPECT_EQ(st.s().inbox.at(0).id, a.id); // A's card is back
    // Only a finished entry is ruled out here; the test does not require the history to be empty.
    EXPECT_TRUE(std::none_of(st.s().history.cbegin(), st.s().history.cend(),
                             [](const HistoryItem &h) { return h.state == HistoryState::done; }));
}

// Choosing the next card right after a finish joins the finish's undo; what
// happened between the two (or after) is not part of either.
TEST_F(StoreTest, UndoOfAFinishWithAJoinedPickKeepsEverythingInBetween)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    Card b = card(u"B"_s);
    Card other = card(u"다른 카드"_s);
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {other, a, b});
    TeamCard tc = teamCard(u"팀 일"_s);
    TeamCard tc2 = teamCard(u"다른 팀 일"_s);
    Team t = teamWith(u"출시"_s, tc);
    t.folders[0].cards.append(tc2);
    s.teams = {t};
    s.now = NowItem{u"일"_s, u"A"_s, u"a 메모"_s, Clock::now().addSecs(-60), a.id, {}, {}};
    Store &st = make(s);

    st.takeUndoSnapshot();
    const qint64 token = st.undoToken();
    st.finishNow();
    m_scheduler.advance(2);
    st.captureV3(u"단축키로 적은 생각"_s, Store::CaptureTarget::me());
    st.updateNote(other.id, u"사이에 쓴 메모"_s);
    AppState synced = st.s();
    synced.teams[0].folders[0].cards[0].note = u"원격에서 바뀐 메모"_s;
    synced.teams[0].folders[0].cards[1].doneAt = Clock::now();
    st.setS(synced);

    // joinUndo runs the pick and adds it to the open snapshot. The token must not change, because
    // an undo offer already shown has to stay valid for both steps together.
    st.joinUndo([&] { st.startNow(u"B"_s, u"일"_s, {}, b.id); });
    EXPECT_EQ(st.undoToken(), token);
    ASSERT_TRUE(st.hasUndoSnapshot());
    ASSERT_EQ(st.s().now->cardID, b.id);
    st.updateNowContext(u"B에 쓰기 시작"_s);

    // One call takes back two separate steps, the finish and the pick, while the changes made
    // between them and after them stay.
    st.undoLast();
    const AppState &after = st.s();
    ASSERT_TRUE(after.now);
    EXPECT_EQ(after.now->cardID, a.id); // the finish and the pick are undone
    EXPECT_EQ(after.now->context, u"a 메모"_s);
    EXPECT_TRUE(after.history.isEmpty());
    // The folder has its old order again, other, A, B, with both later memos in place.
    const QList<Card> folder = after.folders.value(u"일"_s);
    ASSERT_EQ(folder.size(), 3);
    EXPECT_EQ(folder.at(0).note, u"사이에 쓴 메모"_s);
    EXPECT_EQ(folder.at(1).id, a.id);
    EXPECT_EQ(folder.at(2).id, b.id);
    EXPECT_EQ(folder.at(2).note, u"B에 쓰기 시작"_s);
    ASSERT_EQ(after.inbox.size(), 1);
    EXPECT_EQ(after.inbox.at(0).text, u"단축키로 적은 생각"_s);
    EXPECT_EQ(after.cloudItems.size(), 1);
    EXPECT_EQ(st.teamCard(t.id, tc.id)->card.note, u"원격에서 바뀐 메모"_s);
    EXPECT_TRUE(st.teamCard(t.id, tc2.id)->card.doneAt);
    EXPECT_FALSE(st.hasUndoSnapshot());
    EXPECT_GT(st.undoToken(), token);

    // Without an open snapshot the follow-up just runs.
    st.joinUndo([&] { st.startNow(u"B"_s, u"일"_s, {}, b.id); });
    EXPECT_EQ(st.s().now->cardID, b.id);
    EXPECT_FALSE(st.hasUndoSnapshot());
}

TEST_F(StoreTest, UndoOfAPickRemovesTheCardMadeForACardLessItem)
{
    Store &st = make();
    // Added through the store rather than built by hand; the copy keeps the id, which is needed
    // after the list has changed.
    Card b = *st.addToInbox(u"B"_s);
    AppState w = st.s();
    w.now = NowItem{kInboxName, u"카드 없는 A"_s, u"메모"_s, Clock::now().addSecs(-60), {}, {}, {}};
    st.setS(w);
    st.takeUndoSnapshot();
    st.startNow(u"B"_s, kInboxName, {}, b.id);
    ASSERT_EQ(st.s().inbox.size(), 2); // A became a card
    st.undoLast();
    EXPECT_EQ(st.s().now->title, u"카드 없는 A"_s);
    // The undo removes the card made for A, since A had none before, and A runs on as an item
    // without a card.
    ASSERT_EQ(st.s().inbox.size(), 1);
    EXPECT_EQ(st.s().inbox.at(0).id, b.id);
}

TEST_F(StoreTest, UndoOfFinishCardAndOfMarkDone)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    Card p = card(u"P"_s);
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {a, p});
    HistoryItem paused = entry(u"P"_s, HistoryState::paused, Clock::now().addSecs(-30), u"일"_s);
    paused.cardID = p.id;
    s.history = {paused};
    Store &st = make(s);
    // Taken after make, because loading may adjust the given state. Nothing happens between action
    // and undo here, so the states must match as a whole, card order included.
    const AppState before = st.s();

    st.takeUndoSnapshot();
    st.finishCard(a.id);
    st.undoLast();
    EXPECT_EQ(st.s(), before);

    st.takeUndoSnapshot();
    // Marking done also takes the card away, so the undo has to restore both the entry's state and
    // the card's place in the folder.
    st.markDone(paused);
    EXPECT_EQ(st.s().history.at(0).state, HistoryState::done);
    st.undoLast();
    EXPECT_EQ(st.s(), before);
}

TEST_F(StoreTest, UndoTokenRules)
{
    Store &st = make();
    const qint64 t0 = st.undoToken();
    st.dropUndoSnapshot(); // nothing to drop
    EXPECT_EQ(st.undoToken(), t0);
    st.takeUndoSnapshot();
    EXPECT_EQ(st.undoToken(), t0 + 1);
    // A second snapshot replaces the first and moves the token again, which invalidates an offer
    // made for the first one.
    st.takeUndoSnapshot();
    EXPECT_EQ(st.undoToken(), t0 + 2);
    st.dropUndoSnapshot();
    EXPECT_EQ(st.undoToken(), t0 + 3); // a stale offer disappears
    // The spy is attached only now, so it counts nothing but the undo without a snapshot, which
    // must not announce a change.
    QSignalSpy spy(&st, &Store::changed);
    st.undoLast();
    EXPECT_EQ(spy.count(), 0);
}

// ---------------------------------------------------------------- memo edits and renames

TEST_F(StoreTest, UpdateNowContextWritesOnlyOnChangeAndReachesTheCard)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    a.note = u"m"_s;
    s.inbox = {a};
    s.now = NowItem{kInboxName, u"A"_s, u"m"_s, Clock::now(), a.id, {}, {}};
    Store &st = make(s);
    QSignalSpy spy(&st, &Store::changed);
    // The same memo again: no write and no signal.
    st.updateNowContext(u"m"_s);
    EXPECT_EQ(spy.count(), 0);
    st.updateNowContext(u"m2"_s);
    // Item and card both change, yet observers hear of it once.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(st.s().inbox.at(0).note, u"m2"_s);
    EXPECT_EQ(st.s().now->context, u"m2"_s);
}

TEST_F(StoreTest, UpdateHistoryContextReachesCardsAndTeamCards)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    s.inbox = {a};
    HistoryItem finished = entry(u"A"_s, HistoryState::done, Clock::now().addSecs(-60));
    finished.cardID = a.id;
    TeamCard tc = teamCard(u"팀 일"_s);
    Team t = teamWith(u"출시"_s, tc);
    s.teams = {t};
    HistoryItem pausedTeam = entry(u"팀 일"_s, HistoryState::paused, Clock::now().addSecs(-30), u"출시"_s);
    pausedTeam.teamID = t.id;
    pausedTeam.teamCardID = tc.id;
    s.history = {finished, pausedTeam};
    Store &st = make(s);
    // The entry is finished and its card still exists, so the memo follows cardID to the card. A
    // rename of a finished entry does not do this.
    st.updateHistoryContext(finished.id, u"끝난 뒤 메모"_s);
    EXPECT_EQ(st.s().inbox.at(0).note, u"끝난 뒤 메모"_s);
    st.updateHistoryContext(pausedTeam.id, u"팀 메모 2"_s);
    EXPECT_EQ(st.teamCard(t.id, tc.id)->card.note, u"팀 메모 2"_s);
}

TEST_F(StoreTest, RenameNowAndHistory)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    Card b = card(u"B"_s);
    s.inbox = {a, b};
    s.now = NowItem{kInboxName, u"A"_s, {}, Clock::now(), a.id, {}, {}};
    HistoryItem finished = entry(u"B"_s, HistoryState::done, Clock::now().addSecs(-60));
    finished.cardID = b.id;
    s.history = {finished};
    Store &st = make(s);

    st.renameNow(u"  새 제목 \n"_s);
    EXPECT_EQ(st.s().now->title, u"새 제목"_s);
    EXPECT_EQ(st.s().inbox.at(0).text, u"새 제목"_s);
    const AppState before = st.s();
    // A title that is blank after trimming is ignored and the old one stays.
    st.renameNow(u"   "_s);
    EXPECT_EQ(st.s(), before);

    st.renameHistory(finished.id, u"다른 이름"_s);
    EXPECT_EQ(st.s().history.at(0).title, u"다른 이름"_s);
    EXPECT_EQ(st.s().inbox.at(1).text, u"B"_s); // a finished entry's card is left alone
}

TEST_F(StoreTest, RecentCandidates)
{
    AppState s = fresh();
    // The three inbox cards, f1 and f2 all count from this one moment, so their order below is
    // purely the tie rule: inbox first, then folders, each in list order.
    const QDateTime t = Clock::now().addSecs(-100);
    QList<Card> inbox;
    for (const QString &name : {u"i1"_s, u"i2"_s, u"i3"_s}) {
        Card c = card(name);
        c.createdAt = t;
        inbox << c;
    }
    Card f1 = card(u"f1"_s);
    f1.createdAt = t.addSecs(-50);
    // The filing time counts before the creation time. Sorted by creation, f1 would be 50 seconds
    // older and come after f2.
    f1.filedAt = t;
    Card f2 = card(u"f2"_s);
    f2.createdAt = t;
    // The newest card of all, so it would lead the list if it were not skipped.
    Card newest = card(u"지금 것"_s);
    newest.createdAt = t.addSecs(50);
    inbox << newest;
    s.inbox = inbox;
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {f1, f2});
    Store &st = make(s);
    // A card titled like the now item is skipped even when it is another card.
    AppState w = st.s();
    w.now = NowItem{kInboxName, u"지금 것"_s, {}, Clock::now(), QUuid::createUuid(), {}, {}};
    st.setS(w);

    QStringList got;
    for (const Store::Candidate &c : st.recentCandidates(5))
        got << c.card.text;
    EXPECT_EQ(got, (QStringList{u"i1"_s, u"i2"_s, u"i3"_s, u"f1"_s, u"f2"_s}));
    EXPECT_EQ(st.recentCandidates(5).at(3).folder, u"일"_s);
    // Zero and negative limits give an empty list.
    EXPECT_TRUE(st.recentCandidates(0).isEmpty());
    EXPECT_TRUE(st.recentCandidates(-3).isEmpty());
    EXPECT_EQ(st.recentCandidates(2).size(), 2);
}
