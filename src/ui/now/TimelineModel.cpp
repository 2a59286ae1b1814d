/*
 * Builds the timeline's value from the store, the pane's state and a given time, without touching
 * a widget. Past rows are pushed in display order, so their order in the vector is their order on
 * screen. The bottom slot is chosen last, from the now item, today's entries and whether the rest
 * link is due.
 */
#include "ui/now/TimelineModel.h"

#include "model/Dates.h"

namespace varno::now {

QString PastRow::key() const
{
    switch (kind) {
    case Kind::yesterdayDivider: return QStringLiteral("yesterday");
    case Kind::gap: return QStringLiteral("gap");
    case Kind::todayDivider: return QStringLiteral("today");
    case Kind::entry: break;
    }
    // Divider and gap keys can be fixed words because timelineValue() pushes at most one of each;
    // entries need their id.
    return entryKey(item.id);
}

QString slotName(TimelineSlot::Kind kind)
{
    switch (kind) {
    case TimelineSlot::Kind::askNext: return QStringLiteral("askNext");
    case TimelineSlot::Kind::empty: return QStringLiteral("empty");
    case TimelineSlot::Kind::rest: return QStringLiteral("rest");
    case TimelineSlot::Kind::none: break;
    }
    return QString();
}

TimelineValue timelineValue(const Store &store, const TimelineState &state, const QDateTime &now)
{
    TimelineValue v;
    v.state = state;
    const AppState &s = store.s();
    const Store::HistoryViews &h = store.historyViews();
    v.yesterday = yesterday(h, state.yesterdayOpen);
    auto entry = [&](const HistoryItem &e, bool faded) {
        PastRow r;
        r.item = e;
        r.faded = faded;
        r.undo = state.undoID && *state.undoID == e.id;
        v.past.push_back(std::move(r));
    };
    if (v.yesterday.shown) {
        v.past.push_back({PastRow::Kind::yesterdayDivider, {}, false, false});
        for (const HistoryItem &e : v.yesterday.rows)
            entry(e, true);
        v.past.push_back({PastRow::Kind::gap, {}, false, false});
    }
    // Pushed even when today has no entries, so the past list is never empty.
    v.past.push_back({PastRow::Kind::todayDivider, {}, false, false});
    for (const HistoryItem &e : h.today)
        entry(e, false);

    if (s.now) {
        v.now = *s.now;
        v.nowTeam = scopeTeam(store, *s.now);
    }
    v.clock = Dates::string(now, QStringLiteral("HH:mm"), false);

    TimelineSlot &slot = v.slot;
    // Without a now item, a single entry today is enough for the prompt, and none gives the empty
    // day. The rest link is considered only while there is a now item.
    if (!s.now && !h.today.isEmpty()) {
        slot.kind = TimelineSlot::Kind::askNext;
        slot.ask = askNext(h.today);
    } else if (!s.now) {
        slot.kind = TimelineSlot::Kind::empty;
        // The heading shows today's date and weekday: a new day changes it, activity or not.
        slot.weekday = Dates::string(now, QStringLiteral("EEEE"), true);
        slot.date = Dates::string(now, QStringLiteral("M월 d일"), true);
        slot.resume = resumeEntry(h.yesterday);
        if (!slot.resume)
            slot.emptyText = emptyDayText(s, store.totalFiled());
    } else if (restVisible(s, store.totalFiled(), state.finishing)) {
        slot.kind = TimelineSlot::Kind::rest;
    }
    return v;
}

} // namespace varno::now
