// The active-time counter and the absence memo, with a fake clock and a fake
// idle source, as scenario tables.
#include "app/ElapsedReminder.h"
#include "app/AppFakes.h"
#include "store/Store.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// Drives ElapsedReminder::step() by hand over a Store, with the time, the idle seconds and the
// scheduler supplied by the fixture, and checks the seconds counted, what the store keeps of them
// and the reminders fired. A test starts an item, spends one tick on letting the reminder take it
// up, then feeds ticks whose gaps and idle values make the scenario. The tables that run the
// reminder call SetUp() again for each case, which renews the store and the reminder but lets the
// clock run on. AbsenceMemo is driven directly, with moments passed in.
class ReminderTest : public ::testing::Test {
protected:
    ReminderTest() : scopedClock(clock), scheduler(clock) {}

    // Each store made here uses the same folder, so a second one reads the state the first has
    // saved; the relaunch test relies on that.
    std::unique_ptr<Store> makeStore()
    {
        Store::Options o;
        o.folder = dir.path();
        o.clock = &clock;
        o.scheduler = &scheduler;
        return std::make_unique<Store>(o);
    }
    void SetUp() override
    {
        reminds.clear();
        // Each case starts afresh: the store before writes what it holds as it goes, which the
        // next case must not read.
        reminder.reset();
        // Goes after the reminder, which was built on *store, and before the file is removed, so
        // that anything the old store wrote up to its end is removed too.
        store.reset();
        QFile::remove(dir.filePath(QStringLiteral("state.json")));
        store = makeStore();
        reminder = std::make_unique<ElapsedReminder>(*store, &idle, &absence, false);
        reminder->onRemind = [this](const NowItem &item, int minutes) { reminds.append({item.title, minutes}); };
    }
    void start(const QString &title) { store->startNow(title, QStringLiteral("모아둔 일"), QString()); }
    // One tick `gap` seconds after the previous moment, with the user idle for `idleFor`.
    void tick(double gap, std::optional<double> idleFor = 0.0)
    {
        // The clock and the idle value are both set before step(), which reads them as one moment.
        // A negative gap sets the clock back; an empty idleFor means the source gives no answer.
        clock.advanceMSecs(qint64(gap * 1000));
        idle.seconds = idleFor;
        reminder->step();
    }
    void setState(const std::function<void(AppState &)> &f)
    {
        AppState s = store->s();
        f(s);
        store->setS(s);
    }

    QTemporaryDir dir;
    // Declared before scopedClock and scheduler, which are constructed from it, so it exists
    // before them and outlives them.
    FakeClock clock;
    ScopedClock scopedClock;
    ManualScheduler scheduler;
    FakeIdle idle;
    AbsenceMemo absence;
    std::unique_ptr<Store> store;
    std::unique_ptr<ElapsedReminder> reminder;
    QList<std::pair<QString, int>> reminds;
};

struct CountCase {
    const char *name;
    // (seconds since the previous tick, idle seconds at the tick) after the first, resuming tick
    std::vector<std::pair<double, std::optional<double>>> ticks;
    double active;
};

TEST_F(ReminderTest, CountingScenarios)
{
    // With 30 s gaps, an idle time of 179 s still counts and 180 s does not. After idling, only
    // the last gap is added: 200, 200, 1 gives 30. A gap of 3600 s is cut to 180. A gap of -3600 s
    // adds 0, and the next 30 s count in full, so the reminder measures from the set-back time.
    const CountCase cases[] = {
        {"three active ticks", {{30, 0}, {30, 5}, {30, 179}}, 90},
        {"idle at the limit adds nothing", {{30, 180}, {30, 500}}, 0},
        {"return after idling adds only the last span", {{30, 200}, {30, 200}, {30, 1}}, 30},
        {"a long sleep adds at most 180 s", {{3600, 0}}, 180},
        {"a clock set back adds nothing", {{-3600, 0}, {30, 0}}, 30},
        {"a clock set back by seconds adds nothing", {{-5, 0}}, 0},
        {"no idle source counts as present", {{30, std::nullopt}, {30, std::nullopt}}, 60},
    };
    for (const CountCase &c : cases) {
        SetUp();
        start(QStringLiteral("a"));
        tick(30); // the first tick takes the item up without counting
        EXPECT_EQ(reminder->activeSeconds(), 0) << c.name;
        for (const auto &[gap, idleFor] : c.ticks)
            tick(gap, idleFor);
        EXPECT_DOUBLE_EQ(reminder->activeSeconds(), c.active) << c.name;
        // The count reaches the store on the tick itself, together with the item's start time as
        // its key; a relaunch resumes from this pair.
        EXPECT_DOUBLE_EQ(store->reminderActive(), c.active) << c.name;
        EXPECT_EQ(store->reminderFor(), store->s().now->at) << c.name;
    }
}

// At start the person counts only once the idle source says they are there: a source still asked
// (the bus at launch), or one that has seen no input since the start (a compositor's idle
// notifications), counts nothing, and a start long after the last input counts nothing either.
// Only a desktop that can never tell counts all the time.
TEST_F(ReminderTest, AStartCountsOnlyOnceThePersonIsSeen)
{
    using varno::platform::IdleKind;
    struct Case {
        const char *name;
        IdleKind source;
        std::vector<std::optional<double>> idleAtTicks; // 30 s apart, after the resuming tick
        double active;
    };
    // Traced for the missed answer: idle 2 counts 30 s, the empty answer keeps "there" and counts
    // 30 more, 500 means away and adds nothing, and the last empty answer keeps "away", which
    // leaves 60.
    const Case cases[] = {
        {"started long after the last input", IdleKind::x11, {400, 430, 460}, 0},
        {"the bus has not answered yet, then says away", IdleKind::probing, {std::nullopt, 400}, 0},
        {"the bus has not answered yet, then says there", IdleKind::probing, {std::nullopt, std::nullopt, 3}, 30},
        {"no input since the start, then the first", IdleKind::wayland, {std::nullopt, std::nullopt, 0, 1}, 60},
        {"an answer missed later keeps the last one", IdleKind::gnome, {2, std::nullopt, 500, std::nullopt}, 60},
        {"a desktop that can never tell counts all", IdleKind::none, {std::nullopt, std::nullopt}, 60},
    };
    for (const Case &c : cases) {
        SetUp();
        // SetUp() does not touch idle, so each case sets its own source, and does so before the
        // first step.
        idle.source = c.source;
        start(QStringLiteral("a"));
        tick(30, std::nullopt);
        // Taken after startNow() and the resuming tick, so only the ticks of the case can move it.
        const QDateTime stamped = store->lastActiveAt();
        for (const std::optional<double> &at : c.idleAtTicks)
            tick(30, at);
        EXPECT_DOUBLE_EQ(reminder->activeSeconds(), c.active) << c.name;
        if (c.active == 0) {
            EXPECT_EQ(store->lastActiveAt(), stamped) << c.name << ": nobody there, nothing stamped";
        }
    }
    idle.source = IdleKind::none;
}

TEST_F(ReminderTest, ActivityStampOnlyWhileActive)
{
    start(QStringLiteral("a"));
    tick(30);
    const QDateTime before = store->lastActiveAt();
    tick(30, 400);
    EXPECT_EQ(store->lastActiveAt(), before);
    tick(30, 2);
    // An active tick stamps the exact time of the fake clock, while the tick at 400 s idle left
    // the stamp alone.
    EXPECT_EQ(store->lastActiveAt(), clock.currentTime());
}

TEST_F(ReminderTest, NoItemAndNothingPersistedChangesNothing)
{
    tick(30);
    tick(30);
    EXPECT_FALSE(reminder->startedAt());
    EXPECT_FALSE(store->reminderFor());
    EXPECT_EQ(store->reminderActive(), 0);
}

TEST_F(ReminderTest, FinishingDropsTheCount)
{
    start(QStringLiteral("a"));
    tick(30);
    tick(30);
    store->finishNow();
    // It takes another step after finishNow() for the reminder to find no current item and clear
    // its own count and the stored key.
    tick(30);
    EXPECT_EQ(reminder->activeSeconds(), 0);
    EXPECT_FALSE(reminder->startedAt());
    EXPECT_FALSE(store->reminderFor());
}

TEST_F(ReminderTest, AnotherItemRestartsOnTheNextTick)
{
    start(QStringLiteral("a"));
    tick(30);
    tick(30);
    // These are set to values other than their defaults, so the checks below can tell that taking
    // up b resets them.
    reminder->keepStreak = 2;
    reminder->muteCurrentToday();
    reminder->backoffOffered = true;
    // Gives b a start time different from a's.
    clock.advanceSecs(5);
    start(QStringLiteral("b"));
    // 30 s have passed since the last tick (5 + 25), yet none of them go to b, because this tick
    // only takes it up.
    tick(25);
    EXPECT_EQ(reminder->activeSeconds(), 0);
    EXPECT_EQ(reminder->startedAt(), store->s().now->at);
    EXPECT_EQ(reminder->keepStreak, 0);
    EXPECT_FALSE(reminder->mutedTitle);
    EXPECT_FALSE(reminder->backoffOffered);
    tick(30);
    EXPECT_EQ(reminder->activeSeconds(), 30);
}

TEST_F(ReminderTest, RelaunchResumesThePersistedCountOnlyForTheSameStart)
{
    start(QStringLiteral("a"));
    tick(30);
    tick(30);
    tick(30);
    ASSERT_EQ(store->reminderActive(), 60);
    // The next store reads from the folder, so the count must be on disk before it is made.
    store->saveNowAndWait();

    // Same item after a restart: the count goes on from 60.
    auto again = makeStore();
    ElapsedReminder second(*again, &idle, nullptr, false);
    clock.advanceSecs(30);
    // The 30 s before this first step are not counted: the step only resumes the stored 60, and
    // the next one adds 30.
    second.step();
    EXPECT_EQ(second.activeSeconds(), 60);
    clock.advanceSecs(30);
    second.step();
    EXPECT_EQ(second.activeSeconds(), 90);

    // A different start time: from 0.
    again->setReminderFor(clock.currentTime().addSecs(-99999));
    // The stored key no longer equals the item's start time, so the stored 90 s are not taken
    // over.
    ElapsedReminder third(*again, &idle, nullptr, false);
    third.step();
    EXPECT_EQ(third.activeSeconds(), 0);
}

struct TriggerCase {
    const char *name;
    // In minutes; empty means the default of 60.
    std::optional<qint64> remindAfter;
    bool watcher;
    std::optional<bool> resting;
    bool muted;
    int ticks; // counting ticks of 30 s
    int expectedReminds;
};

TEST_F(ReminderTest, TriggerScenarios)
{
    // At 30 s a tick, 120 ticks make 3600 s and fire, while 119 make 3570 and do not. Fifteen
    // minutes are 900 s, or 30 ticks; 90 ticks cover that interval three times and still fire
    // once.
    const TriggerCase cases[] = {
        {"default interval: 3600 s", std::nullopt, true, std::nullopt, false, 120, 1},
        {"just under the default", std::nullopt, true, std::nullopt, false, 119, 0},
        {"fifteen minutes", 15, true, std::nullopt, false, 30, 1},
        {"once per item", 15, true, std::nullopt, false, 90, 1},
        {"watcher off", 15, false, std::nullopt, false, 40, 0},
        {"resting", 15, true, true, false, 40, 0},
        {"resting absent or false counts as working", 15, true, false, false, 30, 1},
        {"muted item", 15, true, std::nullopt, true, 40, 0},
    };
    for (const TriggerCase &c : cases) {
        SetUp();
        start(QStringLiteral("a"));
        setState([&](AppState &s) {
            s.remindAfterMinutes = c.remindAfter;
            s.watcherEnabled = c.watcher;
            s.resting = c.resting;
        });
        tick(30);
        // Muting follows the resuming tick because taking up another item clears the mute.
        if (c.muted)
            reminder->muteCurrentToday();
        for (int i = 0; i < c.ticks; ++i)
            tick(30);
        EXPECT_EQ(reminds.size(), c.expectedReminds) << c.name;
        // Suppression does not stop counting.
        EXPECT_EQ(reminder->activeSeconds(), c.ticks * 30.0) << c.name;
    }
}

TEST_F(ReminderTest, SuppressedCountFiresOnceSuppressionEnds)
{
    start(QStringLiteral("a"));
    setState([](AppState &s) { s.remindAfterMinutes = 15; s.watcherEnabled = false; });
    tick(30);
    // 31 ticks make 930 s, past the 900 s limit, with nothing fired while the watcher is off.
    for (int i = 0; i < 31; ++i)
        tick(30);
    EXPECT_TRUE(reminds.isEmpty());
    setState([](AppState &s) { s.watcherEnabled = true; });
    tick(30, 999); // even an idle tick checks the trigger
    ASSERT_EQ(reminds.size(), 1);
    EXPECT_EQ(reminds.first().second, 15);
}

TEST_F(ReminderTest, RenamedMutedItemIsNoLongerMuted)
{
    start(QStringLiteral("a"));
    setState([](AppState &s) { s.remindAfterMinutes = 15; });
    tick(30);
    reminder->muteCurrentToday();
    for (int i = 0; i < 31; ++i)
        tick(30);
    EXPECT_TRUE(reminds.isEmpty());
    // The mute is held by title, so the new title no longer matches it. The count goes on through
    // the rename, and the next tick fires at 960 s.
    store->renameNow(QStringLiteral("a2"));
    tick(30);
    EXPECT_EQ(reminds.size(), 1);
}

TEST_F(ReminderTest, RemindGetsWholeMinutes)
{
    start(QStringLiteral("a"));
    tick(30);
    // 3659 s counted: 20 ticks of 180 s, then 59 s.
    setState([](AppState &s) { s.watcherEnabled = false; });
    // 180 s is the most one tick can add, so each gap counts in full and the sum is 3600. The
    // watcher is off meanwhile, or the reminder would fire at that point, before the odd 59 s.
    for (int i = 0; i < 20; ++i)
        tick(180);
    setState([](AppState &s) { s.watcherEnabled = true; });
    tick(59);
    ASSERT_EQ(reminds.size(), 1);
    // 3659 s are 60.98 minutes, and the part minute is dropped.
    EXPECT_EQ(reminds.first().second, 60);
}

TEST(ReminderLabel, Table)
{
    // A part that is zero is left out, as in 60 and 120, except that 0 itself still gives minutes.
    const std::pair<int, const char16_t *> cases[] = {
        {15, u"15분"}, {45, u"45분"}, {60, u"1시간"}, {90, u"1시간 30분"}, {120, u"2시간"}, {0, u"0분"},
    };
    for (const auto &[minutes, text] : cases)
        EXPECT_EQ(ElapsedReminder::label(minutes), QString::fromUtf16(text)) << minutes;
    EXPECT_EQ(ElapsedReminder::choices(), (QList<int>{15, 30, 60}));
}

TEST_F(ReminderTest, AbsenceMemoScenarios)
{
    struct Case {
        const char *name;
        qint64 away;     // seconds between the previous stamp and the stamp that ends the absence
        qint64 askAfter; // seconds from that stamp to the wake or unlock
        bool expected;
    };
    // Both limits include their end: 14400 s away is enough and 14399 is not; asking 600 s after
    // the return still gets the answer and 601 does not.
    const Case cases[] = {
        {"four hours, unlock right after", 14400, 5, true},
        {"five hours, unlock 10 min later", 18000, 600, true},
        {"five hours, unlock much later", 18000, 601, false},
        {"just under four hours", 14399, 5, false},
    };
    for (const Case &c : cases) {
        AbsenceMemo memo;
        const QDateTime start = clock.currentTime();
        store->setLastActiveAt(start);
        const QDateTime back = start.addSecs(c.away);
        // stamp() compares the store's previous stamp with the new moment before replacing it, so
        // the old stamp must be set first; it is what takeRecent() returns as the start of the
        // absence.
        memo.stamp(*store, back);
        EXPECT_EQ(store->lastActiveAt(), back) << c.name;
        const std::optional<QDateTime> from = memo.takeRecent(back.addSecs(c.askAfter));
        EXPECT_EQ(from.has_value(), c.expected) << c.name;
        if (from) {
            EXPECT_EQ(*from, start) << c.name;
        }
        // The first call used up the absence, so the same question at the same moment now gets
        // nothing.
        EXPECT_FALSE(memo.takeRecent(back.addSecs(c.askAfter))) << c.name << ": consumed";
    }
}

} // namespace
