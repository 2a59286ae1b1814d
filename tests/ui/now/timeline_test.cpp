// The timeline's value from the store, the pane's state and the clock: rows, the undo row, the
// now item and the bottom slot, across a day and over midnight.
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/now/TimelineModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varno::now;

namespace {

// Noon on a fixed local day, so "today" and "yesterday" do not depend on when the test runs.
const QDateTime kNoon(QDate(2026, 3, 10), QTime(12, 0));

struct Past {
    const char *title;
    int minutesAgo;
    HistoryState state;
};

class TimelineWorld
{
public:
    explicit TimelineWorld(const QDateTime &at) : clock(at.toUTC())
    {
        StoreOptions o;
        o.folder = dir.path();
        o.clock = &clock;
        store = std::make_unique<Store>(o);
    }
    void setPast(const std::vector<Past> &past, bool inbox)
    {
        AppState s = store->s();
        s.onboarded = true;
        for (const Past &p : past) {
            HistoryItem h;
            h.id = QUuid::createUuid();
            h.title = QString::fromUtf8(p.title);
            h.state = p.state;
            h.endedAt = clock.currentTime().addSecs(-60 * p.minutesAgo);
            h.at = h.endedAt.addSecs(-600);
            s.history.append(h);
        }
        if (inbox) {
            Card c;
            c.id = QUuid::createUuid();
            c.text = QStringLiteral("우유 사기");
            c.createdAt = clock.currentTime();
            s.inbox = {c};
        }
        store->setS(s);
    }
    std::optional<QUuid> idOf(const char *title) const
    {
        for (const HistoryItem &h : store->s().history)
            if (h.title == QString::fromUtf8(title))
                return h.id;
        return std::nullopt;
    }
    TimelineValue value(const TimelineState &st) const { return timelineValue(*store, st, clock.currentTime()); }

    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<Store> store;
};

// The rows in one line: Y yesterday's divider, _ the gap, T "오늘", an entry by its title with
// ~ when faded and * when it offers undo.
QString rowsOf(const TimelineValue &v)
{
    QStringList out;
    for (const PastRow &r : v.past) {
        switch (r.kind) {
        case PastRow::Kind::yesterdayDivider: out << QStringLiteral("Y"); break;
        case PastRow::Kind::gap: out << QStringLiteral("_"); break;
        case PastRow::Kind::todayDivider: out << QStringLiteral("T"); break;
        case PastRow::Kind::entry:
            out << (r.faded ? QStringLiteral("~") : QString()) + r.item.title + (r.undo ? QStringLiteral("*") : QString());
            break;
        }
    }
    return out.join(u' ');
}

TEST(TimelineValue, RowsNowItemAndSlotByCase)
{
    struct Case {
        const char *name;
        std::vector<Past> past;
        bool inbox = false;
        const char *running = nullptr; // a now item started with this title
        const char *undo = nullptr;    // the entry offered undo
        bool finishing = false;
        bool yesterdayOpen = false;
        const char *rows;
        TimelineSlot::Kind slot;
        const char *slotText = ""; // askNext's headline, the empty day's line, or a resumed title
    };
    const int day = 24 * 60;
    const Case cases[] = {
        {"empty day with nothing anywhere", {}, false, nullptr, nullptr, false, false, "T", TimelineSlot::Kind::empty,
         "떠오르는 생각도, 폴더도 비어 있어요."},
        {"empty day with an inbox", {}, true, nullptr, nullptr, false, false, "T", TimelineSlot::Kind::empty,
         "아직 시작한 일이 없습니다."},
        {"today's rows in order, then what next",
         {{"점심", 30, HistoryState::done}, {"아침", 180, HistoryState::paused}}, false, nullptr, nullptr, false, false,
         "T 아침 점심", TimelineSlot::Kind::askNext, "하나 끝냈어요."},
        {"the undo row", {{"아침", 180, HistoryState::done}, {"점심", 30, HistoryState::done}}, false, nullptr, "점심",
         false, false, "T 아침 점심*", TimelineSlot::Kind::askNext, "하나 끝냈어요."},
        {"a running item with cards left shows the rest link", {{"아침", 180, HistoryState::paused}}, true, "보고서",
         nullptr, false, false, "T 아침", TimelineSlot::Kind::rest},
        {"no rest link while finishing", {}, true, "보고서", nullptr, true, false, "T", TimelineSlot::Kind::none},
        {"no rest link with nothing left", {}, false, "보고서", nullptr, false, false, "T", TimelineSlot::Kind::none},
        {"yesterday peeks its last entry and the empty day offers it",
         {{"어제 일", day, HistoryState::paused}, {"그제 일", 2 * day, HistoryState::paused}}, false, nullptr, nullptr,
         false, false, "Y ~어제 일 _ T", TimelineSlot::Kind::empty, "어제 일"},
        {"yesterday folds away once something is done today",
         {{"어제 일", day, HistoryState::done}, {"아침", 60, HistoryState::done}}, false, nullptr, nullptr, false, false,
         "Y _ T 아침", TimelineSlot::Kind::askNext, "하나 끝냈어요."},
        {"yesterday open",
         {{"어제 하나", day + 60, HistoryState::done}, {"어제 둘", day, HistoryState::done}, {"아침", 60, HistoryState::done}},
         false, nullptr, nullptr, false, true, "Y ~어제 하나 ~어제 둘 _ T 아침", TimelineSlot::Kind::askNext,
         "하나 끝냈어요."},
    };
    for (const Case &c : cases) {
        TimelineWorld w(kNoon);
        w.setPast(c.past, c.inbox);
        if (c.running)
            w.store->startNow(QString::fromUtf8(c.running), QString(), QString());
        TimelineState st;
        st.finishing = c.finishing;
        st.yesterdayOpen = c.yesterdayOpen;
        if (c.undo)
            st.undoID = w.idOf(c.undo);
        const TimelineValue v = w.value(st);
        EXPECT_EQ(rowsOf(v), QString::fromUtf8(c.rows)) << c.name;
        EXPECT_EQ(v.slot.kind, c.slot) << c.name;
        EXPECT_EQ(bool(v.now), bool(c.running)) << c.name;
        if (c.running) {
            EXPECT_EQ(v.now->title, QString::fromUtf8(c.running)) << c.name;
        }
        const QString slotText = v.slot.kind == TimelineSlot::Kind::askNext ? v.slot.ask.headline
            : v.slot.resume                                                 ? v.slot.resume->title
                                                                            : v.slot.emptyText;
        EXPECT_EQ(slotText, QString::fromUtf8(c.slotText)) << c.name;
        EXPECT_EQ(v.clock, QStringLiteral("12:00")) << c.name;
        // Built twice from the same inputs, the value is the same: the pane may compare it.
        EXPECT_EQ(v, w.value(st)) << c.name;
    }
}

// Over midnight, today's entries become yesterday's and the empty day's heading moves on to the
// new date, with no store write in between.
TEST(TimelineValue, MidnightMovesTodayToYesterday)
{
    TimelineWorld w(QDateTime(QDate(2026, 3, 10), QTime(23, 58)));
    w.setPast({{"밤 작업", 10, HistoryState::paused}}, true);
    const TimelineValue before = w.value({});
    EXPECT_EQ(rowsOf(before), QStringLiteral("T 밤 작업"));
    EXPECT_EQ(before.slot.kind, TimelineSlot::Kind::askNext);
    EXPECT_EQ(before.clock, QStringLiteral("23:58"));

    w.clock.advanceSecs(3 * 60);
    const TimelineValue after = w.value({});
    EXPECT_EQ(rowsOf(after), QStringLiteral("Y ~밤 작업 _ T"));
    EXPECT_EQ(after.yesterday.date, QStringLiteral("3월 10일"));
    ASSERT_EQ(after.slot.kind, TimelineSlot::Kind::empty);
    EXPECT_EQ(after.slot.date, QStringLiteral("3월 11일"));
    ASSERT_TRUE(after.slot.resume);
    EXPECT_EQ(after.slot.resume->title, QStringLiteral("밤 작업"));
    EXPECT_EQ(after.clock, QStringLiteral("00:01"));
    EXPECT_NE(before, after);
}

} // namespace
