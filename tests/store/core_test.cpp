// Publication, saving, loading with recovery, migrations and repairs, toasts.

#include "StoreFixture.h"

#include "model/Accent.h"
#include "store/FileOps.h"

#include <QDirIterator>
#include <QSignalSpy>

#include <csignal>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Collects log lines of the current test.
struct LogCapture
{
    // Clears what an earlier capture left, and does so under the lock before the new handler goes
    // in, so the lines of one test never satisfy the checks of the next.
    LogCapture()
    {
        std::lock_guard g(lock);
        lines.clear();
        previous = qInstallMessageHandler(&LogCapture::handler);
    }
    // Puts the previous handler back. The collected lines are static and stay until the next
    // capture starts; a second capture opened inside a first would empty the lines of both.
    ~LogCapture() { qInstallMessageHandler(previous); }
    // Static because Qt takes a plain function pointer with no object attached, which is also why
    // the lines and their lock are static. Nothing is passed on to the previous handler, so
    // messages stay off the console during a capture.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        std::lock_guard g(lock);
        lines.append(msg);
    }
    bool contains(const QString &part) const
    {
        std::lock_guard g(lock);
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.contains(part); });
    }
    // Qt calls the handler on whichever thread logs, and saves run off the main thread, so each
    // access to the lines takes this lock.
    static inline std::mutex lock;
    static inline QStringList lines;
    QtMessageHandler previous = nullptr;
};

// Hidden files are listed too, since a save's temporary file starts with a dot and would otherwise
// go unseen. Sorting by name gives a fixed order to compare against.
QStringList filesIn(const QString &dir)
{
    QStringList out = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    return out;
}

} // namespace

// ---------------------------------------------------------------- publication

TEST_F(StoreTest, EveryAssignmentPublishesAndReArmsTheSaveWithoutComparing)
{
    Store &st = make();
    QSignalSpy spy(&st, &Store::changed);
    const AppState same = st.s();
    st.setS(same);
    st.setS(same);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(m_scheduler.pending(), 1); // one debounced save, re-armed
}

// Two assignments: the first sets a valid colour, the second a text that is no colour. The accent
// must still be 0x123456 after the second, so bad input neither clears it nor resets it to a
// default.
TEST_F(StoreTest, AssigningAppliesTheAccentAndIgnoresAMalformedOne)
{
    Store &st = make();
    AppState w = st.s();
    w.accent = u"#123456"_s;
    st.setS(w);
    EXPECT_EQ(accentValue(), 0x123456u);
    w.accent = u"not a colour"_s;
    st.setS(w);
    EXPECT_EQ(accentValue(), 0x123456u);
}

TEST_F(StoreTest, OperationsPublishTheirIntermediateWrites)
{
    AppState s = fresh();
    Card a = card(u"A"_s);
    s.inbox = {a};
    // The now item carries the card's id, which gives finishNow a card to remove and so a second
    // write to observe.
    s.now = NowItem{kInboxName, u"A"_s, {}, Clock::now(), a.id, {}, {}};
    Store &st = make(s);

    QSignalSpy spy(&st, &Store::changed);
    QList<std::optional<NowItem>> seenNow;
    QList<qsizetype> seenHistory;
    // The slot runs inside each emission, so it sees the state as it stands between the writes of
    // one operation. Reading the state after finishNow returns would show only the last one.
    QObject::connect(&st, &Store::changed, [&] {
        seenNow.append(st.s().now);
        seenHistory.append(st.s().history.size());
    });
    st.finishNow();
    // The done entry, the card's removal, then the now item cleared.
    ASSERT_EQ(spy.count(), 3);
    // At the first signal the history already has its entry while the now item is still set.
    // Listeners must cope with this in-between state, as an operation is not published as one
    // change.
    EXPECT_TRUE(seenNow[0].has_value());
    EXPECT_EQ(seenHistory[0], 1);
    EXPECT_TRUE(seenNow[1].has_value());
    EXPECT_FALSE(seenNow[2].has_value());

    spy.clear();
    st.startNow(u"B"_s, {}, {});
    // Now item, myStatus, resting: three writes even when the last two change nothing.
    EXPECT_EQ(spy.count(), 3);
}

// ---------------------------------------------------------------- saving

TEST_F(StoreTest, ABurstOfChangesGivesOneWriteOneSecondAfterTheLast)
{
    Store &st = make();
    for (int i = 0; i < 10; ++i) {
        AppState w = st.s();
        w.userEmail = QString::number(i);
        st.setS(w);
        m_scheduler.advance(0.05);
    }
    m_scheduler.advance(0.999);
    EXPECT_EQ(st.completedWrites(), 0u);
    m_scheduler.advance(0.001);
    // The write itself happens off the main thread, so moving the scheduler on is not enough; the
    // test has to wait for the write to finish before reading the file.
    ASSERT_TRUE(waitWrites(1));
    EXPECT_EQ(m_scheduler.pending(), 0);
    // The loop ends with i = 9, so the single write must carry the tenth change and not the state
    // that first armed the save.
    EXPECT_EQ(readBack().userEmail, u"9"_s);
    EXPECT_EQ(st.completedWrites(), 1u);
}

// What the screen shows as settled at once (a start, a finish, a set-aside, an undo) is handed
// to the save worker before the operation returns; memo and title edits wait a quarter of a
// second, and steady typing does not push that save back.
TEST_F(StoreTest, NowChangesSaveAtOnceAndEditsWithinAQuarterSecond)
{
    Store &st = make();
    st.startNow(u"보고서"_s, {}, {});
    ASSERT_TRUE(waitWrites(1)); // no time has passed
    ASSERT_TRUE(readBack().now.has_value());
    EXPECT_EQ(st.completedWrites(), 1u); // the operation's several assignments, one write

    // The snapshot has to be taken before finishNow, since undoLast below goes back to it and
    // brings the now item back.
    st.takeUndoSnapshot();
    st.finishNow();
    ASSERT_TRUE(waitWrites(2));
    EXPECT_FALSE(readBack().now.has_value());
    ASSERT_EQ(readBack().history.size(), 1);
    EXPECT_EQ(readBack().history.at(0).state, HistoryState::done);
    st.undoLast();
    ASSERT_TRUE(waitWrites(3));
    EXPECT_TRUE(readBack().now.has_value());

    // Typing a memo, one key every 0.1 s for a second: saved every quarter second, not once
    // after the typing stops.
    for (int i = 1; i <= 10; ++i) {
        // The keys fall at 0, 0.1, ... 0.9 s. The first arms a save for 0.25 s, the key at 0.3 s
        // arms one for 0.55 s and the key at 0.6 s one for 0.85 s. That makes three saves on top
        // of the three above, hence six. The key at 0.9 s arms the seventh for 1.15 s.
        st.updateNowContext(QString(i, u'가'));
        m_scheduler.advance(0.1);
    }
    ASSERT_TRUE(waitWrites(6));
    // The save at 0.85 s follows the key at 0.8 s, so it holds nine characters; the check leaves
    // one to spare.
    EXPECT_GE(readBack().now->context.size(), 8);
    m_scheduler.advance(0.25);
    ASSERT_TRUE(waitWrites(7));
    EXPECT_EQ(readBack().now->context, QString(10, u'가'));
    m_scheduler.advance(3); // the undo's toast goes
    EXPECT_EQ(m_scheduler.pending(), 0);
}

// Stamps such as the last activity change often and are not worth a write each, so they arm one
// slow save. Later stamps must not push it back, or steady activity would keep it from ever
// running.
TEST_F(StoreTest, QuietSaveIsArmedOnceAndCarriesTheLiveStamps)
{
    Store &st = make();
    st.saveNowAndWait();
    // Counts are taken relative to this point, after a forced save, so writes from the setup do
    // not disturb the checks.
    const quint64 base = st.completedWrites();

    st.setLastActiveAt(Clock::now());
    m_scheduler.advance(60);
    st.setReminderActive(42);                 // no second quiet save
    st.setReminderFor(Clock::now().addSecs(-5));
    EXPECT_EQ(m_scheduler.pending(), 1);
    // 60 + 59.9 s is 119.9 s after the first stamp. Had either setter at 60 s re-armed the save,
    // it would be due at 180 s and the write expected below would not come.
    m_scheduler.advance(59.9);
    EXPECT_EQ(st.completedWrites(), base);
    m_scheduler.advance(0.1);                 // 120 s after the first stamp
    ASSERT_TRUE(waitWrites(base + 1));
    // All three stamps are in the file though two were set after the save was armed: the save
    // reads the values when it runs, not when it is armed.
    const AppState back = readBack();
    EXPECT_EQ(back.reminderActive, 42);
    EXPECT_EQ(back.lastActiveAt, st.lastActiveAt());
    EXPECT_EQ(back.reminderFor, st.reminderFor());
}

// An ordinary save already writes the live stamps, so the quiet save waiting behind it has nothing
// left to do and must go.
TEST_F(StoreTest, ADebouncedSaveTakesTheStampsAlongAndCancelsTheQuietOne)
{
    Store &st = make();
    st.saveNowAndWait();
    const quint64 base = st.completedWrites();
    st.setLastActiveAt(Clock::now());
    m_scheduler.advance(30);
    // Armed at 30 s, this save runs at 31 s, well before the quiet one due at 120 s.
    st.setS(st.s());
    m_scheduler.advance(1.0);
    ASSERT_TRUE(waitWrites(base + 1));
    EXPECT_EQ(m_scheduler.pending(), 0);
    EXPECT_EQ(readBack().lastActiveAt, st.lastActiveAt());
    // Moves to 231 s, past the time the quiet save was due. An unchanged count shows that it was
    // cancelled and not merely late.
    m_scheduler.advance(200);
    EXPECT_EQ(st.completedWrites(), base + 1);
}

TEST_F(StoreTest, SaveNowAndWaitReturnsWithEverythingOnDisk)
{
    Store &st = make();
    for (int i = 0; i < 50; ++i) {
        AppState w = st.s();
        w.userEmail = QString::number(i);
        st.setS(w);
        st.saveNow();
    }
    st.saveNowAndWait();
    // Fifty saveNow calls and the final wait make 51. Requests that pile up are still each
    // counted, and the wait covers those queued before it.
    EXPECT_GE(st.completedWrites(), 51u);
    EXPECT_EQ(readBack().userEmail, u"49"_s);
}

// The callbacks hold references to locals of this test, so the saveNowAndWait after the loop is
// needed for more than the checks: it keeps those locals alive until the last callback has run.
TEST_F(StoreTest, AfterWriteRunsOffTheMainThreadOnceItsStateIsOnDiskInSaveOrder)
{
    Store &st = make();
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    std::mutex lock;
    QStringList seen; // what state.json held when each callback ran
    bool offMain = true;
    for (int i = 0; i < 20; ++i) {
        AppState w = st.s();
        w.userEmail = QString::number(i);
        st.setS(w);
        st.saveNow([&, i](bool written) {
            // Reading the file inside the callback checks the order too. It finds i only if the
            // callback runs after its own write and before the next save replaces the file.
            const QString onDisk = readBack().userEmail;
            std::lock_guard g(lock);
            offMain = offMain && QThread::currentThreadId() != mainThread;
            // A failed save leaves a text that can't match any expected number, so it shows up in
            // the comparison with its index.
            seen << (written ? onDisk : u"failed %1"_s.arg(i));
        });
    }
    st.saveNowAndWait();
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected << QString::number(i);
    std::lock_guard g(lock);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(offMain);
}

TEST_F(StoreTest, WrittenDatesDropFractionsOfASecond)
{
    Store &st = make();
    AppState w = st.s();
    w.inbox = {card(u"x"_s)};
    // The value ends in 123 ms. The file keeps whole seconds, so it comes back as 1772600000000
    // and a date read back may differ from the live one.
    w.inbox[0].createdAt = QDateTime::fromMSecsSinceEpoch(1772600000123, Qt::UTC);
    st.setS(w);
    st.saveNowAndWait();
    EXPECT_EQ(readBack().inbox.at(0).createdAt, QDateTime::fromMSecsSinceEpoch(1772600000000, Qt::UTC));
    QFile f(statePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The JSON is written compactly on one line; dates are UTC in ISO form with a trailing Z.
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_TRUE(text.contains("\"createdAt\":\"2026-03-04T04:53:20Z\""));
}

// Two kinds of failure go through the same checks: a state that can't be encoded, which never
// reaches the disk, and a write that the system refuses. Either way the callback hears false, the
// failure is logged and the old file stays as it was.
TEST_F(StoreTest, AFailedSaveIsLoggedAndLeavesThePreviousFileIntact)
{
    Store &st = make();
    st.saveNowAndWait();
    const auto bytes = [this] {
        QFile f(statePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    // The size limit set further down is 64 bytes. A state file no larger than that would fit
    // under it, and the write would not fail.
    ASSERT_GT(before.size(), 64);
    // What a save's afterWrite was told; written only by the save thread before the wait ends.
    std::optional<bool> told;
    const Store::AfterSave tell = [&told](bool written) { told = written; };
    const auto failsAndKeeps = [&](const char *why, const std::function<void()> &save) {
        SCOPED_TRACE(why);
        // A fresh capture for each call, so the log line of the first failure can't pass for that
        // of the second.
        LogCapture log;
        told.reset();
        save();
        EXPECT_EQ(told, std::optional<bool>(false));
        EXPECT_TRUE(log.contains(u"[varno] state.json 을 저장하지 못했습니다"_s));
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(filesIn(folder()), QStringList{u"state.json"_s}); // no temporary file left
    };

    AppState w = st.s();
    const double width = w.nowDetailWidth;
    w.nowDetailWidth = std::numeric_limits<double>::quiet_NaN(); // has no JSON form
    st.setS(w);
    failsAndKeeps("encoding", [&] { st.saveNowAndWait(tell); });

    // The disk refuses the bytes (full disk, quota): writes past a small file
    // size limit fail with EFBIG, which root cannot bypass.
    w.nowDetailWidth = width;
    // With the width put back, the state would equal the one on disk and the save could skip the
    // write. The new name gives it something to write and so a chance to fail.
    w.userName = u"바뀐 이름"_s;
    st.setS(w);
    failsAndKeeps("writing", [&] {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Exceeding the file size limit raises SIGXFSZ, which ends the process by default.
        // Ignoring it turns the excess into a write error, so it must be ignored before the limit
        // drops.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards. The limit holds for the whole process and therefore reaches the
        // save thread.
        small.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        st.saveNowAndWait(tell);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldSignal);
    });

    // With room again the next save goes through.
    told.reset();
    // Nothing has changed since the refused write, yet the name must reach the file. A failed save
    // must not be remembered as the state on disk, or this one would be skipped as having nothing
    // new.
    st.saveNowAndWait(tell);
    EXPECT_EQ(told, std::optional<bool>(true));
    EXPECT_EQ(readBack().userName, u"바뀐 이름"_s);
}

// A save with nothing new leaves the file alone (the quit saves once for the team and once for
// itself), yet counts as on disk; a file removed or replaced from outside is written again, and
// a text that changed only its spelling (composed to decomposed) is a change.
TEST_F(StoreTest, ASaveWithNothingNewWritesOnlyWhatTheFileLacks)
{
    Store &st = make();
    AppState w = st.s();
    w.inbox = {card(u"한글"_s)};
    st.setS(w);
    st.saveNowAndWait();
    // A real save puts a new file in place of the old, so a changed inode tells a write from a
    // skipped one. A missing file gives 0, which no written file matches.
    const auto inode = [this] {
        struct stat info{};
        return ::stat(QFile::encodeName(statePath()).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const auto bytes = [this] {
        QFile f(statePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The cases run in order on one store, each starting from the state and file the previous one
    // left.
    const struct {
        const char *cause;
        std::function<void()> before;
        bool writes;
    } cases[] = {
        {"nothing new", [] {}, false},
        {"the same again, in a list of its own",
         [&] {
             AppState a = st.s();
             // Equal content in a separately built list: the comparison must go by value, since
             // lists that don't share their data may still be the same.
             a.inbox = QList<Card>{st.s().inbox.at(0)};
             st.setS(a);
         },
         false},
        {"state.json removed", [&] { QFile::remove(statePath()); }, true},
        {"state.json replaced",
         [&] {
             QFile f(statePath());
             // Truncating in place keeps the inode, so the store has to notice this change by
             // something other than the inode alone.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("{}");
         },
         true},
        {"a title spelled decomposed",
         [&] {
             AppState d = st.s();
             d.inbox[0].text = d.inbox[0].text.normalized(QString::NormalizationForm_D);
             st.setS(d);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cause);
        // Must run before the inode and the count are read, so that both describe the file as the
        // save will find it.
        c.before();
        const ino_t was = inode();
        const quint64 writes = st.completedWrites();
        std::optional<bool> told;
        st.saveNowAndWait([&told](bool written) { told = written; });
        EXPECT_EQ(told, std::optional<bool>(true));
        // A skipped write still counts as completed and still reports true, so callers waiting on
        // a save need not know whether bytes were written.
        EXPECT_EQ(st.completedWrites(), writes + 1);
        EXPECT_EQ(inode() != was, c.writes);
        const Result<AppState> back = decodeState(bytes());
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->inbox.at(0).text, st.s().inbox.at(0).text);
    }
    // Looks at the raw bytes of the file, so the check holds even if reading were to change how
    // the text is composed.
    EXPECT_EQ(bytes().count(u"한글"_s.normalized(QString::NormalizationForm_D).toUtf8()), 1);
}

// ---------------------------------------------------------------- loading

TEST_F(StoreTest, FirstStartWritesTheDefaultsAboutOneSecondLater)
{
    Store &st = make(std::nullopt);
    EXPECT_EQ(st.s().version, 4);
    EXPECT_EQ(st.s().userName, u"계정 이름"_s);
    // Building the store writes nothing by itself; the defaults go through the ordinary delayed
    // save.
    EXPECT_FALSE(QFile::exists(statePath()));
    m_scheduler.advance(1.0);
    ASSERT_TRUE(waitWrites(1));
    EXPECT_EQ(readBack().version, 4);
}

// A stored name is cleaned as a typed one is; one with nothing left is replaced as a missing one is.
TEST_F(StoreTest, AStoredUserNameIsCleanedAndAnEmptyOneReplaced)
{
    const struct {
        QString stored, read;
    } cases[] = {
        {u"민지"_s, u"민지"_s},
        {u"  민지 \t"_s, u"민지"_s},
        {u"\u202e민지\u202c"_s, u"민지"_s},
        {u"김\n민\u0007지"_s, u"김 민지"_s},
        {u"\u1100\u1161"_s, u"가"_s}, // decomposed Hangul, composed
        {u"  "_s, u"계정 이름"_s},
        {u"\u2066\u0001"_s, u"계정 이름"_s},
        {QString(), u"계정 이름"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        AppState s = fresh();
        s.userName = c.stored;
        EXPECT_EQ(make(s).s().userName, c.read);
    }
}

// The broken file is moved, not copied or deleted, so its bytes survive and its name is free for a
// new state.json. That is why saving stays allowed here, unlike for a file that can't be opened.
TEST_F(StoreTest, UndecodableFileMovesToARecoveryNameAndANewOneIsWritten)
{
    writeBytes("{not json");
    LogCapture log;
    // The name holds the clock's time in whole seconds, so it is built from the same clock the
    // store reads.
    const QString expected = u"state-복구용-"_s + QString::number(Clock::now().toSecsSinceEpoch()) + u".json"_s;
    Store &st = make(std::nullopt);
    EXPECT_FALSE(st.savesBlocked());
    EXPECT_TRUE(QFile::exists(folder() + u'/' + expected));
    EXPECT_TRUE(log.contains(u"[varno] state.json 을 읽지 못해 "_s + expected + u" 로 옮겨 두었습니다."_s));

    m_scheduler.advance(0); // the load note comes after construction
    EXPECT_EQ(st.toast(), u"이전 기록을 읽지 못했습니다. 원본은 "_s + expected + u" 로 남겨 두었습니다."_s);
    m_scheduler.advance(1.0);
    ASSERT_TRUE(waitWrites(1));
    EXPECT_TRUE(QFile::exists(statePath()));
    m_scheduler.advance(9.0);
    EXPECT_TRUE(st.toast().isEmpty());
}

TEST_F(StoreTest, ARecoveryCopyNeverReplacesAnEarlierOne)
{
    // Two broken files within the same second.
    writeBytes("broken one");
    make(std::nullopt);
    // The first store has to be gone before the second broken file is laid down, so that the file
    // meets a fresh start.
    m_store.reset();
    writeBytes("broken two");
    make(std::nullopt);
    // Both moves fall in the same second and want the same name. The second gets "-2" before the
    // extension.
    const QString base = u"state-복구용-"_s + QString::number(Clock::now().toSecsSinceEpoch());
    QFile first(folder() + u'/' + base + u".json"_s);
    QFile second(folder() + u'/' + base + u"-2.json"_s);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "broken one");
    EXPECT_EQ(second.readAll(), "broken two");
}

// Nothing is known about the content of a file that can't be opened, so the store neither moves
// nor replaces it. It blocks saves to state.json and keeps the run in a side file instead.
TEST_F(StoreTest, UnreadableFileIsNeverTouchedAndTheRunIsKeptBesideIt)
{
    // A folder where state.json should be: it exists but cannot be read as a file.
    ASSERT_TRUE(QDir(folder()).mkdir(u"state.json"_s));
    // A file inside the folder shows later that the folder was neither emptied nor replaced.
    QFile marker(statePath() + u"/keep"_s);
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    LogCapture log;
    Store &st = make(std::nullopt);
    EXPECT_TRUE(st.savesBlocked());
    EXPECT_TRUE(log.contains(u"[varno] state.json 을 열지 못했습니다. 이번 실행에서는 저장하지 않습니다."_s));
    m_scheduler.advance(0);
    EXPECT_EQ(st.toast(), u"이전 기록을 열지 못했습니다. 원본을 지키기 위해 이번 실행에서는 저장하지 않습니다."_s);

    st.captureV3(u"이번 실행에서 적은 것"_s, Store::CaptureTarget::me());
    st.saveNowAndWait();
    // A second capture after a first save: the side file must be updated with it, and so holds two
    // cards at the end.
    st.captureV3(u"하나 더"_s, Store::CaptureTarget::me());
    // The side file is where this run's state is kept: it counts as written.
    bool written = false;
    st.saveNowAndWait([&written](bool w) { written = w; });
    EXPECT_TRUE(written);

    EXPECT_TRUE(QFileInfo(statePath()).isDir());
    EXPECT_TRUE(QFile::exists(statePath() + u"/keep"_s));
    const QString side = st.sideFilePath();
    ASSERT_FALSE(side.isEmpty());
    EXPECT_TRUE(QFileInfo(side).fileName().startsWith(u"state-이번실행-"_s));
    QFile f(side);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Result<AppState> kept = decodeState(f.readAll());
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->inbox.size(), 2);
}

TEST_F(StoreTest, LeftoverTemporaryFilesOfAnInterruptedSaveAreCleared)
{
    writeState(fresh());
    QFile stale(folder() + u"/.state.json.tmp-abc123"_s);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("half");
    stale.close();
    // The leftover is gone as soon as the store is built, without any time passing on the
    // scheduler.
    make(std::nullopt);
    EXPECT_FALSE(QFile::exists(stale.fileName()));
}

// ---------------------------------------------------------------- migrations and repairs

TEST_F(StoreTest, VersionTwoMemosAreConvertedAndTheVersionBecomesFour)
{
    AppState s = fresh();
    s.version = 2;
    Card c = card(u"x"_s);
    c.note = u"☐ 우유 사기\n☑ 빵"_s;
    s.inbox = {c};
    Card f = card(u"y"_s);
    f.note = u"• 점"_s;
    // The folder must be listed in the order, or its card would count as stray and be moved to the
    // inbox before the note is checked.
    s.folderOrder = {u"일"_s};
    s.folders.insert(u"일"_s, {f});
    Store &st = make(s);
    EXPECT_EQ(st.s().version, 4);
    EXPECT_EQ(st.s().inbox.at(0).note, u"- [ ] 우유 사기\n- [x] 빵"_s);
    EXPECT_EQ(st.s().folders.value(u"일"_s).at(0).note, u"- 점"_s);
}

// An item is personal when it has no team ids. The copy in the history differs from the personal
// one in its id and teamCardID, so only that field can explain why its folder name stays.
TEST_F(StoreTest, VersionThreeRenamesFormerInboxOnPersonalItemsOnly)
{
    AppState s = fresh();
    s.version = 3;
    s.now = NowItem{kFormerInboxName, u"t"_s, {}, Clock::now(), {}, {}, {}};
    HistoryItem personal{QUuid::createUuid(), kFormerInboxName, u"p"_s, Clock::now(), Clock::now(),
                         HistoryState::paused, {}, {}, {}, {}};
    HistoryItem team = personal;
    team.id = QUuid::createUuid();
    team.teamCardID = QUuid::createUuid();
    s.history = {personal, team};
    // A folder of the user's own may bear the former inbox name. The migration changes items that
    // refer to the inbox, not the list of folders.
    s.folderOrder = {kFormerInboxName};
    s.folders.insert(kFormerInboxName, {});
    Store &st = make(s);
    EXPECT_EQ(st.s().version, 4);
    EXPECT_EQ(st.s().now->folder, kInboxName);
    EXPECT_EQ(st.s().history.at(0).folder, kInboxName);
    EXPECT_EQ(st.s().history.at(1).folder, kFormerInboxName);
    EXPECT_EQ(st.s().folderOrder, QStringList{kFormerInboxName});

    AppState teamNow = fresh();
    teamNow.version = 3;
    teamNow.now = NowItem{kFormerInboxName, u"t"_s, {}, Clock::now(), {}, QUuid::createUuid(), QUuid::createUuid()};
    EXPECT_EQ(make(teamNow).s().now->folder, kFormerInboxName);
}

TEST_F(StoreTest, ALaterVersionIsUsedUnchanged)
{
    AppState s = fresh();
    // Higher than 4, where the migrations end. The store must not lower it, as that would mark a
    // newer file as an older one.
    s.version = 7;
    s.now = NowItem{kFormerInboxName, u"t"_s, {}, Clock::now(), {}, QUuid::createUuid(), QUuid::createUuid()};
    Store &st = make(s);
    EXPECT_EQ(st.s().version, 7);
}

TEST_F(StoreTest, StrayFolderCardsMoveToTheEndOfTheInbox)
{
    AppState s = fresh();
    Card in = card(u"in"_s);
    Card stray = card(u"stray"_s);
    stray.filedAt = Clock::now();
    s.inbox = {in};
    // Put in the folder map but not in folderOrder, which is what makes the card stray.
    s.folders.insert(u"잃어버린"_s, {stray});
    Store &st = make(s);
    ASSERT_EQ(st.s().inbox.size(), 2);
    EXPECT_EQ(st.s().inbox.at(1).id, stray.id);
    // An inbox card has no filing date, so moving the card out of its folder must clear it as
    // well.
    EXPECT_FALSE(st.s().inbox.at(1).filedAt);
    EXPECT_FALSE(st.s().folders.contains(u"잃어버린"_s));
}

// One starting situation for a now item without a card id, and where its card is expected
// afterwards. The name also becomes part of the test's name, so it may hold only letters, digits
// and underscores.
struct HealCase
{
    const char *name;
    bool listedFolder;   // the now item's folder is in folderOrder
    bool titledInFolder; // a card of the title exists in that folder
    bool titledInInbox;  // ... and in the inbox
    const char *expectPlace; // "inbox", "folder", or "existing-inbox"/"existing-folder"
};

class HealNowCard : public StoreTest, public ::testing::WithParamInterface<HealCase>
{
};

// A now item without a card id must end up with one. A card of the same title is linked if there
// is one; otherwise a card is made in the item's folder if that is listed, else in the inbox.
TEST_P(HealNowCard, LinksOrMakesTheCard)
{
    const HealCase c = GetParam();
    AppState s = fresh();
    const QString folderName = u"일"_s;
    if (c.listedFolder)
        s.folderOrder = {folderName};
    s.folders.insert(folderName, {});
    Card inFolder = card(u"제목"_s);
    Card inInbox = card(u"제목"_s);
    if (c.titledInFolder)
        s.folders[folderName].append(inFolder);
    if (c.titledInInbox)
        s.inbox.append(inInbox);
    // The card id is left empty on purpose; the title is then all that can lead to an existing
    // card.
    s.now = NowItem{folderName, u"제목"_s, u"메모"_s, Clock::now(), {}, {}, {}};
    if (!c.listedFolder)
        s.folders.remove(folderName);
    Store &st = make(s);
    const NowItem now = *st.s().now;
    ASSERT_TRUE(now.cardID);
    // Made a std::string so that the comparisons below look at the text; two const char pointers
    // would compare by address.
    const std::string place = c.expectPlace;
    if (place == "existing-inbox") {
        EXPECT_EQ(*now.cardID, inInbox.id);
    } else if (place == "existing-folder") {
        EXPECT_EQ(*now.cardID, inFolder.id);
    } else if (place == "folder") {
        // The new card takes its note from the now item's context and gets a filing date, as a
        // card in a folder has one. A card made in the inbox has none.
        const Card made = st.s().folders.value(folderName).at(0);
        EXPECT_EQ(made.id, *now.cardID);
        EXPECT_TRUE(made.filedAt);
        EXPECT_EQ(made.note, u"메모"_s);
    } else {
        const Card made = st.s().inbox.at(0);
        EXPECT_EQ(made.id, *now.cardID);
        EXPECT_FALSE(made.filedAt);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HealNowCard,
                         ::testing::Values(HealCase{"FolderCard", true, true, false, "existing-folder"},
                                           HealCase{"InboxWins", true, true, true, "existing-inbox"},
                                           HealCase{"NewInListedFolder", true, false, false, "folder"},
                                           HealCase{"NewInInboxForUnlisted", false, false, false, "inbox"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The id points to a card that still exists, though only in the trash. That counts as linked: no
// second card is made, and the different title does not matter.
TEST_F(StoreTest, ANowCardOnlyInTheTrashIsLeftAlone)
{
    AppState s = fresh();
    Card t = card(u"버린 것"_s);
    s.trash = {t};
    s.now = NowItem{kInboxName, u"다른 제목"_s, {}, Clock::now(), t.id, {}, {}};
    Store &st = make(s);
    EXPECT_EQ(st.s().now->cardID, t.id);
    EXPECT_TRUE(st.s().inbox.isEmpty());
}

// ---------------------------------------------------------------- toast

TEST_F(StoreTest, ANewerToastRestartsTheTimer)
{
    Store &st = make();
    QSignalSpy spy(&st, &Store::toastChanged);
    st.showToast(u"하나"_s, 2.6);
    m_scheduler.advance(0.5);
    st.showToast(u"둘"_s, 2.6);
    // The first toast would end at 2.6 s, the second, shown at 0.5 s, ends at 3.1 s. At 2.7 s the
    // second must still be there; the next 0.4 s bring its end.
    m_scheduler.advance(2.2); // the first timer would have fired here
    EXPECT_EQ(st.toast(), u"둘"_s);
    m_scheduler.advance(0.4);
    EXPECT_TRUE(st.toast().isEmpty());
    // Two texts shown and one clearing. The replaced toast is not cleared in between.
    EXPECT_EQ(spy.count(), 3);
}

// Whole files of any size come back byte for byte, including sizes around the buffer's first
// guess and an empty file.
TEST(FileOpsRead, ReadsWholeFilesOfEverySize)
{
    QTemporaryDir dir;
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(65535), qsizetype(65536), qsizetype(65537),
                                 qsizetype(3 << 20)}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The pattern repeats every 23 bytes, which does not divide 65536, so a block read twice
        // or put in the wrong place would not match.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 23);
        const QString path = dir.filePath(QString::number(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), size);
        f.close();
        // Starts out filled, so the empty file also shows that the read replaces the buffer's
        // content instead of leaving or extending it.
        QByteArray read("stale");
        QString error;
        ASSERT_EQ(varno::fileops::readWhole(path, &read, &error), varno::fileops::ReadStatus::Ok) << error.toStdString();
        EXPECT_EQ(read.size(), size);
        // Compared as a plain bool, so a mismatch reports the size and does not print megabytes of
        // content.
        EXPECT_TRUE(read == bytes) << size;
    }
    QByteArray none;
    // A missing file has a status of its own, apart from a failed read, and the error text may be
    // null when the caller does not want it.
    EXPECT_EQ(varno::fileops::readWhole(dir.filePath(u"missing"_s), &none, nullptr), varno::fileops::ReadStatus::Missing);
}
