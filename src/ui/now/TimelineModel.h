#pragma once
// The timeline as one plain value: what the pane hands down, what the store holds and what the
// clock says, built once per refresh by a pure function. The timeline's widgets and row painters
// read only this value; what they are pressed for goes back to the pane, which asks its intents.
#include "ui/now/NowModel.h"

#include <optional>
#include <vector>

namespace varno::now {

// What the pane hands down on every refresh.
struct TimelineState {
    bool finishing = false;
    qreal finishT = 0; // the finish morph, 0..1
    bool pickRoom = false;
    bool pickOpen = false;
    bool yesterdayOpen = false;
    std::optional<QUuid> undoID; // the entry offering undo, while the store's token still matches
    qreal titleSize = 34;
    qreal panelPad = 0; // the open panel's width, 0 when closed
    bool operator==(const TimelineState &) const = default;
};

// One row of the past list: yesterday's divider and entries, a gap, the "오늘" divider and
// today's entries.
struct PastRow {
    enum class Kind { yesterdayDivider, gap, todayDivider, entry } kind = Kind::entry;
    HistoryItem item;   // entries only
    bool faded = false; // yesterday's entries, at 55 %
    bool undo = false;  // shows "되돌리기"
    // Stable across refreshes: an entry's id, else the kind.
    QString key() const;
    static QString entryKey(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }
    bool operator==(const PastRow &) const = default;
};

// The one slot under the rows: the what-next prompt, the empty day, or the "남은 작업들" link.
struct TimelineSlot {
    enum class Kind { none, askNext, empty, rest } kind = Kind::none;
    AskNext ask;                        // askNext
    QString weekday, date;              // empty: the day's heading
    std::optional<HistoryItem> resume;  // empty: yesterday's set-aside entry it offers
    QString emptyText;                  // empty: the line when there is nothing to resume
    bool operator==(const TimelineSlot &) const = default;
};
// "askNext", "empty", "rest", or empty for none.
QString slotName(TimelineSlot::Kind kind);

struct TimelineValue {
    TimelineState state;
    Yesterday yesterday;
    std::vector<PastRow> past;
    std::optional<NowItem> now;
    std::optional<QString> nowTeam; // the now item's team chip
    TimelineSlot slot;
    QString clock; // "HH:mm" at `now`, the slot's clock
    bool operator==(const TimelineValue &) const = default;
};

// The timeline at `now` (the injected clock's time; the store splits today from yesterday by its
// own clock, which is the same one unless a test gives the store another).
TimelineValue timelineValue(const Store &store, const TimelineState &state, const QDateTime &now);

} // namespace varno::now
