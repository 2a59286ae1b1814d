// Capture routing, team cards, team lookup and update, team queries, membership and invites.

#include "StoreFixture.h"

#include <QSignalSpy>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every call makes a new id, so two cards with the same text are still different cards. The
// creation time lies a minute before the test clock's present.
TeamCard tcard(const QString &text)
{
    TeamCard c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = Clock::now().addSecs(-60);
    return c;
}

// Left without folders by default, which is a case of its own for captures and for a joining demo
// mate.
Team team(const QString &name, QList<TeamFolder> folders = {})
{
    Team t;
    t.id = QUuid::createUuid();
    t.name = name;
    t.folders = std::move(folders);
    return t;
}

} // namespace

// Fixture for tests that start from one small team. The members are copies made before the store
// got the state, so they keep the original names and texts after an edit. Use them for ids, and
// read current values from the store.
class TeamTest : public StoreTest
{
protected:
    // One team with folders F1 [a, b] and F2 [], user "민수".
    Store &withTeam()
    {
        // The cards come first because the team takes copies of them; their ids must be set by
        // then for a.id and b.id to match what the store holds.
        a = tcard(u"a"_s);
        b = tcard(u"b"_s);
        t = team(u"우리 팀"_s, {TeamFolder{u"F1"_s, {a, b}}, TeamFolder{u"F2"_s, {}}});
        AppState s = fresh();
        s.teams = {t};
        return make(s);
    }
    // Set by withTeam(). A test that builds its own state must fill in what it uses.
    TeamCard a, b;
    Team t;
};

// ---------------------------------------------------------------- capture routing

TEST_F(TeamTest, CaptureV3ForMe)
{
    AppState s = fresh();
    // A personal folder is set up in two places: its name in folderOrder and its cards in folders.
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {});
    Store &st = make(s);
    QSignalSpy spy(&st, &Store::changed);
    // White space of any of these kinds counts as blank: the answer is nullopt and nothing is
    // published.
    EXPECT_EQ(st.captureV3(u" \n\t"_s, Store::CaptureTarget::me()), std::nullopt);
    EXPECT_EQ(spy.count(), 0);

    // The answer is the label to show, made of the target's name and the folder the text really
    // went to.
    EXPECT_EQ(st.captureV3(u"  생각\n"_s, Store::CaptureTarget::me()), u"내 작업 · 모아둔 일"_s);
    EXPECT_EQ(st.s().inbox.at(0).text, u"생각"_s);
    // A personal capture is recorded twice, as an inbox card and as a cloud item, both with the
    // trimmed text.
    EXPECT_EQ(st.s().cloudItems.at(0).text, u"생각"_s);
    // An unknown folder is not made for a personal capture; the text goes to the inbox and the
    // label says so.
    EXPECT_EQ(st.captureV3(u"x"_s, Store::CaptureTarget::me(), u"없는 폴더"_s), u"내 작업 · 모아둔 일"_s);
    EXPECT_EQ(st.captureV3(u"y"_s, Store::CaptureTarget::me(), u"일"_s), u"내 작업 · 일"_s);
    EXPECT_EQ(st.s().folders.value(u"일"_s).size(), 1);
}

// A team capture goes to the named folder if the team has it, otherwise to the team's first
// folder. A team without folders gets one named "기본".
TEST_F(TeamTest, CaptureV3ForATeam)
{
    Store &st = withTeam();
    const auto target = Store::CaptureTarget::team(t.id);
    EXPECT_EQ(st.captureV3(u"1"_s, target), u"우리 팀 · F1"_s);
    EXPECT_EQ(st.captureV3(u"2"_s, target, u"F2"_s), u"우리 팀 · F2"_s);
    EXPECT_EQ(st.captureV3(u"3"_s, target, u"F9"_s), u"우리 팀 · F1"_s);
    // F1 now holds a, b, "1" and "3": the capture without a folder and the one for the missing F9
    // both landed here, at the end.
    EXPECT_EQ(st.s().teams.at(0).folders.at(0).cards.last().text, u"3"_s);
    // Just "2", the capture that named F2.
    EXPECT_EQ(st.s().teams.at(0).folders.at(1).cards.size(), 1);

    Team empty = team(u"빈 팀"_s);
    AppState w = st.s();
    w.teams.append(empty);
    st.setS(w);
    EXPECT_EQ(st.captureV3(u"첫 카드"_s, Store::CaptureTarget::team(empty.id)), u"빈 팀 · 기본"_s);
    EXPECT_EQ(st.s().teams.at(1).folders.at(0).name, u"기본"_s);

    // Comparing whole states shows that an unknown team leaves no trace, not even a cloud item.
    const AppState before = st.s();
    EXPECT_EQ(st.captureV3(u"x"_s, Store::CaptureTarget::team(QUuid::createUuid())), std::nullopt);
    EXPECT_EQ(st.s(), before);
}

// Old cloud items are hidden when read but dropped only by a later capture, so a new day alone
// changes nothing in the state.
TEST_F(TeamTest, CloudItemsKeepOnlyToday)
{
    Store &st = make();
    st.captureV3(u"어제 1"_s, Store::CaptureTarget::me());
    st.captureV3(u"어제 2"_s, Store::CaptureTarget::me());
    m_clock.set(localNoon(2026, 3, 5));
    EXPECT_TRUE(st.todayCloud().isEmpty());
    // Both of yesterday's items are still stored, although todayCloud() no longer returns them.
    EXPECT_EQ(st.s().cloudItems.size(), 2);
    st.captureV3(u"오늘 1"_s, Store::CaptureTarget::me());
    // The capture removed the two old items and added its own: 2 becomes 1, not 3. The next
    // capture of the same day adds to it.
    ASSERT_EQ(st.s().cloudItems.size(), 1);
    st.captureV3(u"오늘 2"_s, Store::CaptureTarget::me());
    ASSERT_EQ(st.s().cloudItems.size(), 2);
    EXPECT_EQ(st.s().cloudItems.last().text, u"오늘 2"_s);
}

TEST_F(TeamTest, CaptureTargetNamesAndFolders)
{
    Store &st = withTeam();
    EXPECT_EQ(st.captureTargetName(Store::CaptureTarget::me()), u"내 작업"_s);
    EXPECT_EQ(st.captureTargetName(Store::CaptureTarget::team(t.id)), u"우리 팀"_s);
    // An unknown team still gets a general name to show, while its folder list below is empty.
    EXPECT_EQ(st.captureTargetName(Store::CaptureTarget::team(QUuid::createUuid())), u"팀"_s);
    EXPECT_EQ(st.captureFolders(Store::CaptureTarget::team(t.id)), (QStringList{u"F1"_s, u"F2"_s}));
    EXPECT_EQ(st.captureFolders(Store::CaptureTarget::me()), QStringList{kInboxName});
    EXPECT_TRUE(st.captureFolders(Store::CaptureTarget::team(QUuid::createUuid())).isEmpty());
}

// addTeamFolder trims the name it is given, while addTeamCard takes a folder name exactly as it
// stands. The same typed text can therefore mean different folders to the two calls.
TEST_F(TeamTest, AddTeamFolderAndCard)
{
    Store &st = withTeam();
    EXPECT_TRUE(st.addTeamFolder(t.id, u"  새 폴더 "_s));
    EXPECT_EQ(st.s().teams.at(0).folders.last().name, u"새 폴더"_s);
    // Compared after trimming, so this is the folder made above.
    EXPECT_FALSE(st.addTeamFolder(t.id, u"새 폴더"_s));
    EXPECT_TRUE(st.addTeamFolder(t.id, u"f1"_s)); // letter case makes another folder
    EXPECT_FALSE(st.addTeamFolder(t.id, u"   "_s));
    // A line break is refused even at the end, where trimming alone would have removed it.
    EXPECT_FALSE(st.addTeamFolder(t.id, u"줄\n"_s));
    EXPECT_FALSE(st.addTeamFolder(QUuid::createUuid(), u"x"_s));

    const std::optional<TeamCard> c = st.addTeamCard(t.id, u"F1 "_s, u" 할 일 "_s);
    ASSERT_TRUE(c);
    EXPECT_EQ(st.s().teams.at(0).folders.last().name, u"F1 "_s); // a separate folder, exact name
    EXPECT_EQ(c->text, u"할 일"_s);
    EXPECT_TRUE(c->note.isEmpty());
    // A new card belongs to nobody: all the optional fields about people and completion start
    // unset.
    EXPECT_FALSE(c->assignee || c->askFrom || c->askTo || c->doer || c->doneBy || c->doneAt);
    st.addTeamCard(t.id, u"F1"_s, u"끝에"_s);
    EXPECT_EQ(st.s().teams.at(0).folders.at(0).cards.last().text, u"끝에"_s);
    EXPECT_FALSE(st.addTeamCard(t.id, u"F1"_s, u"\n"_s));

    // A missing folder is only made under a name addTeamFolder would take.
    const AppState kept = st.s();
    // The last two names would be usable if trimmed or stripped, yet they are refused. The state
    // stays equal, so neither a folder nor a card is left behind.
    for (const QString &dirty : {u""_s, u"  "_s, u"줄\n바꿈"_s, u"탭\t"_s, u"벨\u0007"_s}) {
        EXPECT_FALSE(st.addTeamCard(t.id, dirty, u"할 일"_s)) << dirty.toStdString();
        EXPECT_EQ(st.s(), kept);
    }
}

// ---------------------------------------------------------------- team cards

TEST_F(TeamTest, AcceptAndAssign)
{
    Store &st = withTeam();
    st.acceptAsk(t.id, a.id);
    EXPECT_EQ(st.teamCard(t.id, a.id)->card.assignee, u"민수"_s);
    QSignalSpy spy(&st, &Store::changed);
    // The scheduler is checked too: a repeat must neither publish nor queue another save.
    st.acceptAsk(t.id, a.id); // already the assignee: nothing written
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(m_scheduler.pending(), 1); // only the earlier save
    st.assign(t.id, a.id, u" 지수 "_s);
    // assign() stores the name as given, with its spaces, unlike setUserName().
    EXPECT_EQ(st.teamCard(t.id, a.id)->card.assignee, u" 지수 "_s);
    // nullopt takes the assignee away.
    st.assign(t.id, a.id, std::nullopt);
    EXPECT_FALSE(st.teamCard(t.id, a.id)->card.assignee);

    AppState w = st.s();
    // Set through the state, because setUserName() would refuse a blank name.
    w.userName = u"  "_s;
    st.setS(w);
    st.acceptAsk(t.id, b.id);
    // The assignee is set but empty, which is not the same as unset: an empty optional would not
    // compare equal here.
    EXPECT_EQ(st.teamCard(t.id, b.id)->card.assignee, QString());
}

// A team card's title is copied into the now item and into history entries. A rename has to reach
// the now item and the paused entries, while a finished entry keeps the title it was finished
// under.
TEST_F(TeamTest, RenameTeamCardReachesNowAndPausedEntries)
{
    Store &st = withTeam();
    // Starting, setting aside and starting again leaves a paused entry at index 0 and a now item,
    // both for card a.
    st.startTeamCard(t.id, a.id);
    st.setAside();
    st.startTeamCard(t.id, a.id);
    AppState w = st.s();
    // A copy of the paused entry, so it points to the same card; apart from its own id, its state
    // is the one difference that can spare it from the rename.
    HistoryItem finished = w.history.at(0);
    finished.id = QUuid::createUuid();
    finished.state = HistoryState::done;
    w.history.append(finished);
    st.setS(w);

    const AppState before = st.s();
    st.renameTeamCard(t.id, a.id, u"\n\n"_s);
    EXPECT_EQ(st.s(), before);

    QSignalSpy spy(&st, &Store::changed);
    st.renameTeamCard(t.id, a.id, u" 새 이름 "_s);
    // Card, now item and history change in one publish, so no listener sees them disagree.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(st.teamCard(t.id, a.id)->card.text, u"새 이름"_s);
    EXPECT_EQ(st.s().now->title, u"새 이름"_s);
    EXPECT_EQ(st.s().history.at(0).title, u"새 이름"_s);
    EXPECT_EQ(st.s().history.at(1).title, u"a"_s);

    // A card gone from its team still renames what carries its id.
    st.renameTeamCard(QUuid::createUuid(), a.id, u"또 다른"_s);
    // The random team id matches no team, so the card's id alone must have led to the now item.
    EXPECT_EQ(st.s().now->title, u"또 다른"_s);
}

TEST_F(TeamTest, MoveTeamCard)
{
    Store &st = withTeam();
    st.startTeamCard(t.id, a.id);
    const AppState before = st.s();
    // A missing target folder is not created: the card stays where it is and the state is
    // unchanged.
    st.moveTeamCard(t.id, a.id, u"없는 폴더"_s);
    EXPECT_EQ(st.s(), before);

    QSignalSpy spy(&st, &Store::changed);
    st.moveTeamCard(t.id, a.id, u"F2"_s);
    EXPECT_EQ(spy.count(), 1); // one publish, whatever the number of folders
    EXPECT_EQ(st.s().teams.at(0).folders.at(1).cards.at(0).id, a.id);
    // Card b stays behind alone.
    EXPECT_EQ(st.s().teams.at(0).folders.at(0).cards.size(), 1);
    // The now item keeps a folder name of its own, which has to follow the card.
    EXPECT_EQ(st.s().now->folder, u"F2"_s);
}

// Trashing the card in hand ends the work on it and writes no history entry, unlike setting it
// aside.
TEST_F(TeamTest, TrashTeamCardEndsTheNowItemWithoutEntry)
{
    Store &st = withTeam();
    st.startTeamCard(t.id, a.id);
    // Read after the start and not taken from the member a, because the trashed copy must equal
    // the card as it stood when it was thrown away.
    const TeamCard asFound = st.teamCard(t.id, a.id)->card;
    QSignalSpy spy(&st, &Store::changed);
    st.trashTeamCard(t.id, a.id);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(st.s().now);
    EXPECT_TRUE(st.s().history.isEmpty());
    // The trash holds personal cards, so a team card is wrapped in one that remembers its team,
    // its folder and the whole team card.
    const Card trashed = st.s().trash.at(0);
    EXPECT_EQ(trashed.teamID, t.id);
    EXPECT_EQ(trashed.teamFolder, u"F1"_s);
    EXPECT_EQ(trashed.teamCard, asFound);
    EXPECT_EQ(st.toast(), u"버렸습니다."_s);
    // Moves the test clock past the toast's lifetime; no real time passes.
    m_scheduler.advance(2.6);
    EXPECT_TRUE(st.toast().isEmpty());
    EXPECT_FALSE(st.teamCard(t.id, a.id));
}

// The folder's name is repeated in the now item, the history and the trash. A rename has to reach
// all of them, but just for this team: a second team has a folder with the same name.
TEST_F(TeamTest, RenameTeamFolder)
{
    Store &st = withTeam();
    Team other = team(u"다른 팀"_s, {TeamFolder{u"F1"_s, {}}});
    AppState w = st.s();
    w.teams.append(other);
    HistoryItem mine;
    mine.id = QUuid::createUuid();
    mine.folder = u"F1"_s;
    mine.title = u"x"_s;
    mine.at = mine.endedAt = Clock::now();
    mine.teamID = t.id;
    mine.teamCardID = b.id;
    // Keeps the folder name and even the card id of the first entry, so the team id is what must
    // keep it out of the rename.
    HistoryItem theirs = mine;
    theirs.id = QUuid::createUuid();
    theirs.teamID = other.id;
    w.history = {mine, theirs};
    Card trashed = card(u"버린 팀 카드"_s);
    trashed.teamID = t.id;
    trashed.teamFolder = u"F1"_s;
    w.trash = {trashed};
    st.setS(w);
    // Started after setS() so that the now item carries the old folder name F1 too.
    st.startTeamCard(t.id, a.id);

    // Refused in turn: a name already taken, the name it already has, a blank one and one with a
    // NUL inside. The literal keeps its full length, so the part after the NUL reaches the check.
    EXPECT_FALSE(st.renameTeamFolder(t.id, u"F1"_s, u"F2"_s));
    EXPECT_FALSE(st.renameTeamFolder(t.id, u"F1"_s, u"F1"_s));
    EXPECT_FALSE(st.renameTeamFolder(t.id, u"F1"_s, u"  "_s));
    EXPECT_FALSE(st.renameTeamFolder(t.id, u"F1"_s, u"a\u0000b"_s));
    QSignalSpy spy(&st, &Store::changed);
    EXPECT_TRUE(st.renameTeamFolder(t.id, u"F1"_s, u"  출시 "_s));
    // Four places change together in a single publish.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(st.s().teams.at(0).folders.at(0).name, u"출시"_s);
    EXPECT_EQ(st.s().now->folder, u"출시"_s);
    EXPECT_EQ(st.s().history.at(0).folder, u"출시"_s);
    EXPECT_EQ(st.s().history.at(1).folder, u"F1"_s);
    EXPECT_EQ(st.s().trash.at(0).teamFolder, u"출시"_s);
    EXPECT_EQ(st.s().teams.at(1).folders.at(0).name, u"F1"_s);
}

// The moved folder takes the index the target had before the move. Going right it ends up after
// the target, going left before it.
TEST_F(TeamTest, MoveTeamFolder)
{
    AppState s = fresh();
    Team four = team(u"팀"_s, {TeamFolder{u"A"_s, {}}, TeamFolder{u"B"_s, {}}, TeamFolder{u"C"_s, {}},
                               TeamFolder{u"D"_s, {}}});
    s.teams = {four};
    Store &st = make(s);
    // Reads the store again on every call, so each check sees the current order.
    auto names = [&] {
        QStringList out;
        for (const TeamFolder &f : st.s().teams.at(0).folders)
            out << f.name;
        return out;
    };
    st.moveTeamFolder(four.id, u"A"_s, u"C"_s);
    // C was at index 2. Taking A out leaves B, C, D, and putting it back at 2 gives B, C, A, D.
    EXPECT_EQ(names(), (QStringList{u"B"_s, u"C"_s, u"A"_s, u"D"_s}));
    st.moveTeamFolder(four.id, u"D"_s, u"C"_s);
    // C is at index 1 now, so D goes in at 1 and pushes C and A to the right.
    EXPECT_EQ(names(), (QStringList{u"B"_s, u"D"_s, u"C"_s, u"A"_s}));
    // A folder moved onto itself, or onto a name that is not there, leaves the order alone.
    st.moveTeamFolder(four.id, u"A"_s, u"A"_s);
    st.moveTeamFolder(four.id, u"A"_s, u"Z"_s);
    EXPECT_EQ(names(), (QStringList{u"B"_s, u"D"_s, u"C"_s, u"A"_s}));
}

// Finishing a card that is not in hand adds a history entry beside the running work. Finishing the
// card in hand ends the now item as well.
TEST_F(TeamTest, FinishCard)
{
    AppState s = fresh();
    Card nowCard = card(u"지금"_s);
    Card other = card(u"다른"_s);
    other.note = u"메모"_s;
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {nowCard, other});
    // Linked to its card by the id; the now item ends below because the finished card has that id.
    s.now = NowItem{u"일"_s, nowCard.text, {}, Clock::now().addSecs(-60), nowCard.id, {}, {}};
    Store &st = make(s);
    st.finishCard(other.id);
    ASSERT_EQ(st.s().history.size(), 1);
    const HistoryItem h = st.s().history.at(0);
    EXPECT_EQ(h.folder, u"일"_s);
    EXPECT_EQ(h.context, u"메모"_s);
    EXPECT_EQ(h.state, HistoryState::done);
    // The entry for a card that was not in hand carries no card id, while the one for the now
    // item's card does.
    EXPECT_FALSE(h.cardID);
    // No work was timed on this card, so the entry starts and ends at the same moment.
    EXPECT_EQ(h.at, h.endedAt);
    EXPECT_TRUE(st.s().now);

    st.finishCard(nowCard.id);
    EXPECT_FALSE(st.s().now);
    EXPECT_EQ(st.s().history.last().cardID, nowCard.id);
    EXPECT_TRUE(st.s().folders.value(u"일"_s).isEmpty());
}

// ---------------------------------------------------------------- lookup and update

TEST_F(TeamTest, LookupTakesTheFirstTeamOnly)
{
    AppState s = fresh();
    Team first = team(u"첫째"_s, {TeamFolder{u"F"_s, {}}});
    // A copy with the same id, which makes the team lookup ambiguous on purpose.
    Team second = first;
    second.name = u"둘째"_s;
    TeamCard onlyInSecond = tcard(u"둘째에만"_s);
    second.folders[0].cards = {onlyInSecond};
    s.teams = {first, second};
    Store &st = make(s);
    EXPECT_EQ(st.team(first.id)->name, u"첫째"_s);
    EXPECT_FALSE(st.team(std::nullopt));
    // The search stops at the first team with the id, so a card that is only in the second is not
    // found.
    EXPECT_FALSE(st.teamCard(first.id, onlyInSecond.id));
    QSignalSpy spy(&st, &Store::changed);
    // An update follows the same lookup: the card is not reached, and nothing is published.
    st.updateTeamCard(first.id, onlyInSecond.id, [](TeamCard &c) { c.text = u"바뀜"_s; });
    EXPECT_EQ(spy.count(), 0);

    AppState copy = st.s();
    TeamCard inFirst = tcard(u"첫째 카드"_s);
    copy.teams[0].folders[0].cards = {inFirst};
    st.setS(copy);
    AppState working = st.s();
    // The static form edits the state it is handed and not the store. A caller can gather several
    // changes in a working copy and publish them once with setS().
    Store::setTeamCard(working, first.id, inFirst.id, [](TeamCard &c) { c.note = u"복사본만"_s; });
    EXPECT_EQ(working.teams.at(0).folders.at(0).cards.at(0).note, u"복사본만"_s);
    EXPECT_TRUE(st.s().teams.at(0).folders.at(0).cards.at(0).note.isEmpty());
}

TEST_F(TeamTest, MarkTeamCardDoneAgainTakesTheNewMoment)
{
    Store &st = withTeam();
    st.markTeamCardDone(t.id, a.id);
    const QDateTime first = *st.teamCard(t.id, a.id)->card.doneAt;
    // Moves the clock as well as the queue, which is why the new doneAt is exactly 30 seconds
    // later.
    m_scheduler.advance(30);
    st.markTeamCardDone(t.id, a.id);
    EXPECT_EQ(*st.teamCard(t.id, a.id)->card.doneAt, first.addSecs(30));

    AppState w = st.s();
    w.userName = u" \t"_s;
    st.setS(w);
    st.markTeamCardDone(t.id, b.id);
    // A blank user name gives a doneBy that is set but empty, so the card still counts as having
    // one.
    EXPECT_EQ(st.teamCard(t.id, b.id)->card.doneBy, QString());
}

// ---------------------------------------------------------------- queries

TEST_F(TeamTest, IsMe)
{
    AppState s = fresh();
    s.userName = u" 민수 "_s;
    Store &st = make(s);
    EXPECT_FALSE(st.isMe(std::nullopt));
    EXPECT_FALSE(st.isMe(u"민수 "_s));
    EXPECT_TRUE(st.isMe(u"민수"_s));
    EXPECT_TRUE(st.isMe(u"나"_s));
    AppState w = st.s();
    w.userName = u"   "_s;
    st.setS(w);
    // A blank user name trims to nothing and so matches an empty name, though not an unset one.
    EXPECT_TRUE(st.isMe(QString()));
}

// Walks one card through the states of an ask. It is pending while the user has not taken it, and
// planned once the user is the assignee. A doer, or the user's own running work, ends both.
TEST_F(TeamTest, PlannedAndPending)
{
    Store &st = withTeam();
    TeamCard c = tcard(u"c"_s);
    c.askTo = u"나"_s;
    EXPECT_TRUE(st.askPendingToMe(c));
    EXPECT_FALSE(st.plannedByMe(c));
    c.assignee = u"지수"_s;
    // Being assigned to someone else does not answer an ask made to the user.
    EXPECT_TRUE(st.askPendingToMe(c));
    c.assignee = u"민수"_s;
    EXPECT_FALSE(st.askPendingToMe(c));
    EXPECT_TRUE(st.plannedByMe(c));
    c.doneAt = Clock::now();
    EXPECT_TRUE(st.plannedByMe(c)); // done plays no part here
    EXPECT_FALSE(st.askPendingToMe(c));
    c.doneAt.reset();
    // Still assigned to the user, but with somebody at work on it, so it is no longer merely
    // planned.
    c.doer = u"지수"_s;
    EXPECT_FALSE(st.plannedByMe(c));
    EXPECT_FALSE(st.askPendingToMe(c));

    // The now item's card is taken.
    AppState w = st.s();
    w.teams[0].folders[0].cards[0].askTo = u"나"_s;
    w.teams[0].folders[0].cards[0].assignee = u"민수"_s;
    st.setS(w);
    // The ask is addressed to the user but already accepted through the assignee, so it is not
    // counted.
    EXPECT_EQ(st.teamAskCount(st.s().teams.at(0)), 0);
    st.startTeamCard(t.id, a.id);
    // Read again after the start, because the queries take the card by value and would judge an
    // older copy by its old fields.
    const TeamCard running = st.teamCard(t.id, a.id)->card;
    EXPECT_TRUE(st.iAmDoing(a.id));
    EXPECT_FALSE(st.plannedByMe(running));
    EXPECT_FALSE(st.askPendingToMe(running));
}

TEST_F(TeamTest, CountsAndDoneToday)
{
    AppState s = fresh();
    // Times are given in local time and stored in UTC, since "today" is a local day. The fixture's
    // clock stands on 4 March.
    auto at = [](int d, int h, int m) { return QDateTime(QDate(2026, 3, d), QTime(h, m)).toUTC(); };
    TeamCard y = tcard(u"어제"_s);
    // One minute before local midnight, the closest case that must be left out.
    y.doneAt = at(3, 23, 59);
    TeamCard early = tcard(u"이른"_s);
    early.doneAt = at(4, 9, 0);
    TeamCard late = tcard(u"늦은"_s);
    late.doneAt = at(4, 11, 0);
    TeamCard tie1 = tcard(u"같은1"_s);
    tie1.doneAt = at(4, 10, 0);
    TeamCard tie2 = tcard(u"같은2"_s);
    tie2.doneAt = at(4, 10, 0);
    TeamCard open = tcard(u"열린"_s);
    Team t1 = team(u"팀"_s, {TeamFolder{u"F1"_s, {y, early, tie1, open}}, TeamFolder{u"F2"_s, {tie2, late}}});
    s.teams = {t1};
    Store &st = make(s);
    // Of the six cards five are done, whatever the day, which leaves the one open card.
    EXPECT_EQ(Store::teamOpenCount(t1), 1);
    EXPECT_EQ(Store::teamOpenCount(team(u"빈"_s)), 0);
    EXPECT_EQ(Store::liveCards(TeamFolder{u"F2"_s, {tie2, late}}).size(), 0);
    QStringList got;
    for (const Store::TeamCardRef &r : st.teamDoneToday(t1))
        got << r.card.text + u'@' + r.folder;
    // Newest first: 11:00, the two at 10:00, then 9:00. Cards done at the same moment keep the
    // order of their folders, so F1 comes before F2.
    EXPECT_EQ(got, (QStringList{u"늦은@F2"_s, u"같은1@F1"_s, u"같은2@F2"_s, u"이른@F1"_s}));
}

// ---------------------------------------------------------------- membership and invites

TEST_F(TeamTest, HasTeamAndActiveTeam)
{
    AppState s = fresh();
    Store &st = make(s);
    EXPECT_FALSE(st.hasTeam());
    EXPECT_FALSE(st.activeTeam());
    AppState w = st.s();
    Team t1 = team(u"하나"_s), t2 = team(u"둘"_s);
    w.teams = {t1, t2};
    st.setS(w);
    // Having teams in the state is not enough; teamEnabled must be on as well.
    EXPECT_FALSE(st.hasTeam());
    w.teamEnabled = true;
    // An id that matches no team, as a stale one would, falls back to the first team.
    w.activeTeamID = QUuid::createUuid();
    st.setS(w);
    EXPECT_TRUE(st.hasTeam());
    EXPECT_EQ(st.activeTeam()->id, t1.id);
    w.activeTeamID = t2.id;
    st.setS(w);
    EXPECT_EQ(st.activeTeam()->id, t2.id);
}

// One invite lookup: the code as the team stores it, the text the user enters, and whether the two
// should match.
struct InviteCase
{
    // Becomes part of the test's name, so it must be unique and made of plain letters and digits.
    const char *name;
    QString stored;
    QString typed;
    bool found;
};

// Joins the store fixture with a parameter, so every case runs as its own test with its own setup.
class LookupInvite : public StoreTest, public ::testing::WithParamInterface<InviteCase>
{
};

TEST_P(LookupInvite, MatchesTheWholeCode)
{
    const InviteCase c = GetParam();
    AppState s = fresh();
    Team t = team(u"팀"_s);
    t.inviteCode = c.stored;
    s.teams = {t};
    Store &st = make(s);
    EXPECT_EQ(st.lookupInvite(c.typed).has_value(), c.found);
}

// A typed code must equal the whole stored code, or the last piece of a stored link, so "ab12"
// does not match "zzab12" in either form. Spaces and tabs around it are trimmed, a line break is
// not, and letter case counts. Three characters are too few even when they are equal; four are
// enough.
INSTANTIATE_TEST_SUITE_P(Cases, LookupInvite,
                         ::testing::Values(InviteCase{"Equal", u"ab12"_s, u"ab12"_s, true},
                                           InviteCase{"Padded", u"ab12"_s, u" \tab12 "_s, true},
                                           InviteCase{"LinkEnding", u"https://varno.app/j/ab12/"_s, u"ab12"_s, true},
                                           InviteCase{"TooShort", u"abc"_s, u" abc "_s, false},
                                           InviteCase{"MereSuffix", u"zzab12"_s, u"ab12"_s, false},
                                           InviteCase{"SuffixOfLinkPiece", u"https://x/j/zzab12/"_s, u"ab12"_s, false},
                                           InviteCase{"LineBreak", u"ab12"_s, u"ab12\n"_s, false},
                                           InviteCase{"Case", u"AB12"_s, u"ab12"_s, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Joining also selects the team and turns teams on. For a team that is already there, selecting is
// all that happens.
TEST_F(TeamTest, JoinTeam)
{
    Store &st = withTeam();
    // Same id as the stored team, with another name to show whether joining overwrites it.
    Team changed = t;
    changed.name = u"바뀐 이름"_s;
    Team other = team(u"새 팀"_s);
    st.joinTeam(other, {u"공유"_s, u"공유"_s});
    EXPECT_EQ(st.s().activeTeamID, other.id);
    EXPECT_TRUE(st.s().teamEnabled);
    // The folder was passed twice and is kept once.
    EXPECT_EQ(st.s().sharedFolders, QStringList{u"공유"_s});
    st.joinTeam(changed);
    EXPECT_EQ(st.s().teams.at(0).name, u"우리 팀"_s);
    EXPECT_EQ(st.s().teams.size(), 2);
    EXPECT_EQ(st.s().activeTeamID, t.id);
}

TEST_F(TeamTest, LeaveTeam)
{
    AppState s = fresh();
    Team t1 = team(u"하나"_s), t2 = team(u"둘"_s);
    s.teams = {t1, t2};
    s.activeTeamID = t1.id;
    s.sharedFolders = {u"공유"_s};
    Store &st = make(s);
    QList<Team> told;
    // Keeps copies, since the store's own team is gone once leaveTeam() returns.
    st.onLeaveTeam = [&](const Team &team) {
        told.append(team);
        EXPECT_TRUE(st.team(team.id)); // told before removal
    };
    st.leaveTeam(t2.id);
    // Leaving a team that is not the active one does not move the selection.
    EXPECT_EQ(st.s().activeTeamID, t1.id);
    st.leaveTeam(t1.id);
    // With the last team gone, the active id is unset and the shared folders are emptied.
    EXPECT_FALSE(st.s().activeTeamID);
    EXPECT_TRUE(st.s().sharedFolders.isEmpty());
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.at(0).id, t2.id);
    // An unknown team is not announced: the callback count stays at 2.
    st.leaveTeam(QUuid::createUuid());
    EXPECT_EQ(told.size(), 2);
}

// Leaving a team while at work on one of its cards sets that card aside: it does not stay my
// now item as if it were my own work.
TEST_F(TeamTest, LeavingTheTeamOfMyNowItemSetsItAside)
{
    Store &st = withTeam();
    st.startTeamCard(t.id, a.id);
    ASSERT_TRUE(st.s().now);
    st.leaveTeam(t.id);
    EXPECT_FALSE(st.s().now);
    // The work is kept as a paused entry, whereas trashing the team card in hand leaves none.
    ASSERT_FALSE(st.s().history.isEmpty());
    EXPECT_EQ(st.s().history.last().state, HistoryState::paused);
    EXPECT_EQ(st.s().history.last().title, u"a"_s);
}

TEST_F(TeamTest, UpdateTeamAndTours)
{
    Store &st = withTeam();
    // A blank name is ignored, and nullopt means that the description is not part of this edit.
    st.updateTeam(t.id, u"   "_s, std::nullopt);
    EXPECT_EQ(st.s().teams.at(0).name, u"우리 팀"_s);
    // An empty description is a real value and clears the text, in contrast to nullopt.
    st.updateTeam(t.id, u" 새 이름 "_s, u""_s);
    EXPECT_EQ(st.s().teams.at(0).name, u"새 이름"_s);
    EXPECT_EQ(st.s().teams.at(0).desc, QString());
    // A team name is cleaned as the user's name is: it is shown and sent to every member.
    struct Case {
        QString typed, stored;
    } names[] = {
        {u"שלום 팀 😀\u202E"_s, u"שלום 팀 😀"_s},
        {u"\u2066Team\u2069 rocket\n2"_s, u"Team rocket 2"_s},
        {u"\u1112\u1161\u11AB 팀"_s, u"한 팀"_s}, // decomposed Hangul, stored composed
        {u"\u202E\u202C"_s, u"한 팀"_s},             // nothing left: the name stays
    };
    // The rows run in order on one team, and the last depends on the one before it. Direction
    // marks are dropped, a line break becomes a space, and split Hangul is composed. A name made
    // of nothing but marks leaves "한 팀" in place.
    for (const Case &c : names) {
        st.updateTeam(t.id, c.typed, std::nullopt);
        EXPECT_EQ(st.s().teams.at(0).name, c.stored) << c.typed.toStdString();
    }
    // Joining is a second way for a name to come in, so it must clean the name as updateTeam()
    // does.
    Team dirty;
    dirty.id = QUuid::createUuid();
    dirty.name = u"Garden\u202E Club"_s;
    st.joinTeam(dirty);
    EXPECT_EQ(st.team(dirty.id)->name, u"Garden Club"_s);
    st.markTour(u"personal"_s);
    // Marking a tour again adds no second entry.
    st.markTour(u"personal"_s);
    EXPECT_EQ(st.s().tours, QStringList{u"personal"_s});
}

// An edit of a remote team's name or description stays marked unsent, with the text it was made
// over, until team sync settles it; a local team's never is, and typing back to that text leaves
// nothing to send.
TEST_F(TeamTest, RemoteTeamEditsAreMarkedUnsent)
{
    // Uses the fixture's member without withTeam(), because this team needs its own description
    // and the remote flag.
    t = team(u"우리 팀"_s);
    t.desc = u"처음 설명"_s;
    t.remote = true;
    Team local = team(u"혼자 팀"_s);
    AppState s = fresh();
    s.teams = {t, local};
    Store &st = make(s);
    // Returns a fresh copy of the team on each call, so a check never looks at a state from before
    // the last write. The id must be one the store knows, since the result is dereferenced
    // unchecked.
    const auto of = [&](const QUuid &id) { return *st.team(id); };

    st.updateTeam(t.id, u"새 이름"_s, u"새 설명"_s);
    // A second edit before any sync must keep the first base: descBase stays "처음 설명" and does not
    // become "새 설명". The name is not part of this edit, so its base stays too.
    st.updateTeam(t.id, std::nullopt, u"새 설명 더"_s);
    EXPECT_EQ(of(t.id).nameBase, std::optional<QString>(u"우리 팀"_s));
    EXPECT_EQ(of(t.id).descBase, std::optional<QString>(u"처음 설명"_s));
    st.updateTeam(t.id, std::nullopt, u"처음 설명"_s);
    // The two marks are independent: going back to the old description clears descBase and leaves
    // nameBase alone.
    EXPECT_FALSE(of(t.id).descBase);
    EXPECT_EQ(of(t.id).nameBase, std::optional<QString>(u"우리 팀"_s));

    // Settles both texts: the names and descriptions passed in replace the local ones, the unsent
    // name included, and both bases are cleared.
    st.syncTeamTexts(t.id, u"팀 이름"_s, u"팀 설명"_s, std::nullopt, std::nullopt);
    EXPECT_EQ(of(t.id).name, u"팀 이름"_s);
    EXPECT_EQ(of(t.id).desc, u"팀 설명"_s);
    EXPECT_FALSE(of(t.id).nameBase || of(t.id).descBase);

    // A name from the backend is cleaned, and a blank one never replaces the team's.
    st.syncTeamTexts(t.id, u"\u202E바뀐 이름"_s, u"팀 설명"_s, std::nullopt, std::nullopt);
    EXPECT_EQ(of(t.id).name, u"바뀐 이름"_s);
    // Nothing is left of this name after cleaning, so it counts as blank.
    st.syncTeamTexts(t.id, u"\u202E\u202C"_s, u"팀 설명"_s, std::nullopt, std::nullopt);
    EXPECT_EQ(of(t.id).name, u"바뀐 이름"_s);

    st.updateTeam(local.id, u"다른 이름"_s, u"설명"_s);
    EXPECT_FALSE(of(local.id).nameBase || of(local.id).descBase);
}

TEST_F(TeamTest, DemoTeam)
{
    Store &st = make();
    const Team demo = st.joinDemoTeam(u"demo1"_s, u"하린"_s, u"데모 팀"_s);
    EXPECT_EQ(st.s().teams.size(), 1);
    EXPECT_TRUE(st.s().teamEnabled);
    EXPECT_EQ(demo.members.at(0).name, u"하린"_s);
    EXPECT_EQ(demo.folders.at(0).cards.at(0).doer, u"하린"_s);
    EXPECT_EQ(demo.folders.at(1).name, u"리서치"_s);
    // The code alone decides: joining again with the same one returns the existing team and
    // ignores the new names.
    EXPECT_EQ(st.joinDemoTeam(u"demo1"_s, u"x"_s, u"y"_s).id, demo.id);
    EXPECT_EQ(st.s().teams.size(), 1);

    // Without folders, so that the joining mate has to bring the first one.
    Team bare = team(u"맨 팀"_s);
    bare.invited = {u"하린"_s};
    AppState w = st.s();
    w.teams.append(bare);
    st.setS(w);
    st.markInvited(bare.id, u"하린"_s);
    // The name was already on the list, so inviting it again does not add it twice.
    EXPECT_EQ(st.s().teams.at(1).invited.size(), 1);
    st.demoMateJoins(bare.id, u"하린"_s);
    const Team joined = st.s().teams.at(1);
    // Joining turns the invitation into a membership, and the mate starts out at work on the first
    // card.
    EXPECT_TRUE(joined.invited.isEmpty());
    EXPECT_EQ(joined.folders.at(0).name, u"9월 출시"_s);
    EXPECT_EQ(joined.folders.at(0).cards.at(0).doer, u"하린"_s);
    st.demoMateJoins(bare.id, u"하린"_s);
    // Compares the whole team, so a second join must add no member, folder or card.
    EXPECT_EQ(st.s().teams.at(1), joined);
    st.markInvited(bare.id, u"하린"_s); // now a member
    EXPECT_TRUE(st.s().teams.at(1).invited.isEmpty());
}

// What a team may see of the user's current work: the title if it is that team's card, a general
// phrase for anything else, and nothing when no work is in hand.
TEST_F(TeamTest, PublicNow)
{
    Store &st = withTeam();
    EXPECT_FALSE(st.publicNow(t.id));
    st.startTeamCard(t.id, a.id);
    EXPECT_EQ(st.publicNow(t.id), u"a"_s);
    // Another team learns that the user is busy, but not with what.
    EXPECT_EQ(st.publicNow(QUuid::createUuid()), u"개인 작업 중"_s);
    st.startNow(u"개인"_s, {}, {});
    EXPECT_EQ(st.publicNow(t.id), u"개인 작업 중"_s);
}

TEST_F(TeamTest, InviteLink)
{
    AppState s = fresh();
    s.userName = u" 민수 & 친구 "_s;
    // Spaces and the signs #, +, = and ? have a meaning in a link, as has the & in the user's
    // name. Each must be encoded to come back unchanged.
    Team plain = team(u"우리 팀 #1 +=?"_s);
    plain.inviteCode = u"ab12"_s;
    Team linked = plain;
    linked.inviteCode = u"https://varno.app/j/ab12/"_s;
    s.teams = {plain};
    Store &st = make(s);
    const QString link = st.inviteLink(plain);
    // A stored code and a stored link ending in the same code give one and the same invite link.
    EXPECT_EQ(link, st.inviteLink(linked));
    EXPECT_TRUE(link.startsWith(Store::kInviteSite + u"/j/ab12/?t="_s));
    EXPECT_FALSE(link.contains(u"우리"_s)); // percent-encoded
    // The query is taken in its encoded form, so an encoded & is not mistaken for a separator.
    // Exactly two items shows that the user's name was not split at its &.
    const QUrlQuery q(QUrl(link).query(QUrl::FullyEncoded));
    ASSERT_EQ(q.queryItems().size(), 2);
    EXPECT_EQ(q.queryItems().at(0).first, u"t"_s);
    EXPECT_EQ(q.queryItemValue(u"t"_s, QUrl::FullyDecoded), u"우리 팀 #1 +=?"_s);
    // The name arrives without the spaces around it, while those inside stay.
    EXPECT_EQ(q.queryItemValue(u"by"_s, QUrl::FullyDecoded), u"민수 & 친구"_s);
}
