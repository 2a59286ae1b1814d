// The now item and the timeline: start, finish, set aside, resume, redo, mark
// done, and the cached day views of the timeline.

#include "model/Text.h"
#include "store/Store.h"
#include "store/StoreText.h"
#include "store/SaveScope.h"
#include "store/UndoMerge.h"

#include <algorithm>

using storetext::kTrashName;
using storetext::listed;
using storetext::same;

namespace {

// startNow reads this dash like an empty folder name and uses the inbox instead.
const QString kNoFolder = QStringLiteral("—");

} // namespace

// Appends a snapshot of the item, ended now, and leaves m_s.now for the caller to clear or
// replace. The new entry must go last, because setAside then links a card to history.last().
void Store::pushHistory(const NowItem &item, HistoryState state)
{
    HistoryItem h;
    h.id = QUuid::createUuid();
    h.folder = item.folder;
    h.title = item.title;
    h.at = item.at;
    h.endedAt = now();
    h.state = state;
    h.context = item.context;
    h.cardID = item.cardID;
    h.teamID = item.teamID;
    h.teamCardID = item.teamCardID;
    AppState w = m_s;
    w.history.append(std::move(h));
    setS(std::move(w));
}

// Gives a start time at least one second after the latest end among today's entries, so a new item
// never starts before the one just closed. With a last end of 10:00:05.000 and a clock at
// 10:00:05.200 it returns 10:00:06.000; at 10:00:09.000 the clock time stands.
QDateTime Store::stampAfter() const
{
    const QDateTime t = now();
    const QList<HistoryItem> &today = historyViews().today;
    if (today.isEmpty())
        return t;
    QDateTime latest = today.first().endedAt;
    for (const HistoryItem &h : today)
        if (h.endedAt > latest)
            latest = h.endedAt;
    const QDateTime candidate = latest.addMSecs(1000);
    return candidate >= t ? candidate : t;
}

void Store::startNow(const QString &givenTitle, const QString &folder, const QString &givenContext,
                     std::optional<QUuid> cardID, bool removeFromInbox, std::optional<QUuid> teamID,
                     std::optional<QUuid> teamCardID)
{
    SaveScope durable(*this);
    const QString title = Text::dropControls(givenTitle);
    const QString context = storetext::memoText(givenContext);
    UndoScope scope(*this);
    if (m_s.now) {
        const NowItem p = *m_s.now;
        // Only the same item started again is a repeat: another card that happens
        // to carry the same title is a new stretch of work.
        const bool repeat = same(p.title, title) && p.teamCardID == teamCardID && p.cardID == cardID;
        if (!repeat) {
            pushHistory(p, HistoryState::paused);
            // A card in the trash counts as found here, as locate can answer kTrashName.
            const bool hasCard = p.cardID && locate(*p.cardID);
            if (!hasCard && !p.isTeam() && same(p.folderLabel(), kInboxName)) {
                const bool titled = std::any_of(m_s.inbox.cbegin(), m_s.inbox.cend(),
                                                [&](const Card &c) { return same(c.text, p.title); });
                if (!titled) {
                    // The displaced item had no card to return to, so one is made in the inbox.
                    // Its id is not written to the paused entry; asideCard finds it later by its
                    // title.
                    Card c = newCard(p.title);
                    c.note = p.context;
                    AppState w = m_s;
                    w.inbox.prepend(c);
                    setS(std::move(w));
                }
            }
        }
    }
    // Only a card that lies in the inbox is removed; one filed in a folder stays where it is.
    if (removeFromInbox && cardID
        && std::any_of(m_s.inbox.cbegin(), m_s.inbox.cend(), [&](const Card &c) { return c.id == *cardID; }))
        removeCardEverywhere(*cardID);

    const QString place = (!folder.isEmpty() && folder != kNoFolder) ? folder : kInboxName;
    {
        AppState w = m_s;
        // stampAfter runs after the previous item went into the history, so the new start falls
        // after that entry's end.
        w.now = NowItem{place, title, context, stampAfter(), cardID, teamID, teamCardID};
        setS(std::move(w));
    }
    setLastActiveAt(now());
    {
        AppState w = m_s;
        w.myStatus.reset();
        setS(std::move(w));
    }
    {
        AppState w = m_s;
        w.resting.reset();
        setS(std::move(w));
    }
    if (onStartNow)
        onStartNow();
}

void Store::startTeamCard(const QUuid &teamID, const QUuid &cardID)
{
    SaveScope durable(*this);
    UndoScope scope(*this);
    const std::optional<TeamCardRef> ref = teamCard(teamID, cardID);
    // A card that is gone or already done starts nothing, which is why redo clears the done fields
    // before calling this.
    if (!ref || ref->card.isDone())
        return;
    const QString me = ownName();
    updateTeamCard(teamID, cardID, [&](TeamCard &c) {
        c.assignee = me;
        c.assigneeID = m_myUserID;
    });
    // Passes no plain cardID: the item is tied to its team card by the two team ids alone.
    startNow(ref->card.text, ref->folder, ref->card.note, std::nullopt, false, teamID, cardID);
}

void Store::startCard(const Card &card, const QString &fallback)
{
    startNow(card.text, folderOf(card.id).value_or(fallback), card.note, card.id, false);
}

void Store::finishNow()
{
    SaveScope durable(*this);
    UndoScope scope(*this);
    if (!m_s.now)
        return;
    // A copy, since the steps below change the state the item lives in.
    const NowItem p = *m_s.now;
    pushHistory(p, HistoryState::done);
    if (p.teamID && p.teamCardID)
        markTeamCardDone(*p.teamID, *p.teamCardID);
    else if (p.cardID)
        removeCardEverywhere(*p.cardID);
    // Copied only now, after the card was marked or removed; a copy taken earlier would bring that
    // card back when published.
    AppState w = m_s;
    w.now.reset();
    setS(std::move(w));
}

void Store::setAside()
{
    SaveScope durable(*this);
    if (!m_s.now)
        return;
    const NowItem p = *m_s.now;
    pushHistory(p, HistoryState::paused);
    if (!p.isTeam()) {
        // The memo may have been edited while the item ran, so it goes back to the card's note. A
        // card that landed in the trash meanwhile is filed again under the item's folder, as the
        // work is still open.
        if (p.cardID && card(*p.cardID)) {
            updateNote(*p.cardID, p.context);
            if (locate(*p.cardID) == kTrashName)
                file(*p.cardID, p.folderLabel(), true);
        } else {
            Card c = newCard(p.title);
            c.note = p.context;
            const QString label = p.folderLabel();
            {
                AppState w = m_s;
                // A folder that is no longer listed falls back to the inbox, so the card does not
                // land under a name no screen order contains.
                if (same(label, kInboxName) || !listed(w.folderOrder, label)) {
                    w.inbox.prepend(c);
                } else {
                    c.filedAt = now();
                    w.folders[label].prepend(c);
                }
                setS(std::move(w));
            }
            AppState w = m_s;
            // The last entry is the one pushHistory appended above. Giving it the new card's id
            // lets asideCard find the card directly, even in a folder, where its title search does
            // not look.
            w.history.last().cardID = c.id;
            setS(std::move(w));
        }
    }
    AppState w = m_s;
    w.now.reset();
    setS(std::move(w));
}

// Finds the plain card behind an entry. The id is tried first, for an entry in any state; failing
// that, a paused entry is matched by title, in the inbox only. Team entries give nothing, as their
// callers handle team cards separately.
std::optional<Card> Store::asideCard(const HistoryItem &entry) const
{
    if (entry.teamCardID)
        return std::nullopt;
    if (entry.cardID)
        if (std::optional<Card> c = card(*entry.cardID))
            return c;
    if (entry.state != HistoryState::paused)
        return std::nullopt;
    for (const Card &c : m_s.inbox)
        if (same(c.text, entry.title))
            return c;
    return std::nullopt;
}

void Store::resume(const HistoryItem &given)
{
    SaveScope durable(*this);
    // A copy: callers may hand in an entry of the history this changes.
    const HistoryItem entry = given;
    // The current item is set aside first, so it gets its own paused entry before m_s.now is
    // overwritten below.
    if (m_s.now)
        setAside();
    std::optional<QUuid> cardID = entry.cardID;
    if (!cardID)
        if (std::optional<Card> c = asideCard(entry))
            cardID = c->id;
    // Work that is resumed needs its card back, so a trashed one is filed again under the entry's
    // folder.
    if (cardID && std::any_of(m_s.trash.cbegin(), m_s.trash.cend(), [&](const Card &c) { return c.id == *cardID; }))
        file(*cardID, entry.folderName(), true);
    {
        AppState w = m_s;
        // The entry turns back into the now item, so it must leave the timeline or the work would
        // show twice. Going before stampAfter, its own end time does not push the new start later.
        w.history.removeIf([&](const HistoryItem &h) { return h.id == entry.id; });
        setS(std::move(w));
    }
    {
        AppState w = m_s;
        w.now = NowItem{entry.folder, entry.title, entry.context, stampAfter(),
                        entry.teamCardID ? std::nullopt : cardID, entry.teamID, entry.teamCardID};
        setS(std::move(w));
    }
    AppState w = m_s;
    w.myStatus.reset();
    setS(std::move(w));
}

void Store::redo(const HistoryItem &given)
{
    SaveScope durable(*this);
    // A copy: callers may hand in an entry of the history this changes.
    const HistoryItem entry = given;
    // A team card that still exists is reopened and started again. In other cases, including a
    // team card that is gone, a new plain card is made from the entry; the entry itself stays in
    // the history.
    if (entry.teamID && entry.teamCardID && teamCard(*entry.teamID, *entry.teamCardID)) {
        updateTeamCard(*entry.teamID, *entry.teamCardID, [](TeamCard &c) {
            c.doneAt.reset();
            c.doneBy.reset();
            c.doneByID.reset();
        });
        startTeamCard(*entry.teamID, *entry.teamCardID);
        return;
    }
    Card c = newCard(entry.title);
    c.note = entry.context;
    const QString name = entry.folderName();
    {
        AppState w = m_s;
        if (same(name, kInboxName) || !listed(w.folderOrder, name)) {
            w.inbox.prepend(c);
        } else {
            c.filedAt = now();
            w.folders[name].prepend(c);
        }
        setS(std::move(w));
    }
    // Passes false for removeFromInbox, so the card just added is kept while the work runs.
    startNow(entry.title, name, entry.context, c.id, false);
}

// Closes an entry and its card, and returns the entry as stored afterwards. If the entry is not in
// the history, the given one comes back unchanged and no card is touched.
HistoryItem Store::markDone(const HistoryItem &given)
{
    SaveScope durable(*this);
    // A copy: callers may hand in an entry of the history this changes.
    const HistoryItem entry = given;
    UndoScope scope(*this);
    auto indexOf = [&]() -> qsizetype {
        for (qsizetype i = 0; i < m_s.history.size(); ++i)
            if (m_s.history.at(i).id == entry.id)
                return i;
        return -1;
    };
    if (indexOf() < 0)
        return entry;
    if (entry.teamID && entry.teamCardID)
        markTeamCardDone(*entry.teamID, *entry.teamCardID);
    else if (std::optional<Card> c = asideCard(entry))
        removeCardEverywhere(c->id);
    // Looked up again, because closing the card may have changed the history and moved the entry.
    const qsizetype i = indexOf();
    if (i < 0)
        return entry;
    AppState w = m_s;
    w.history[i].state = HistoryState::done;
    setS(std::move(w));
    return m_s.history.at(i);
}

const Store::HistoryViews &Store::historyViews() const
{
    const storetext::DayRange today = storetext::DayRange::of(now());
    // The day is part of the check because the same history splits differently after midnight.
    if (m_historyCache && m_historyCache->dayStart == today.start && sameValue(m_historyCache->source, m_s.history))
        return m_historyCache->views;

    HistoryViews v;
    const storetext::DayRange yesterday = storetext::DayRange::of(now(), -1);
    for (const HistoryItem &h : m_s.history) {
        // An entry belongs to the day it ended: work begun at 23:50 and ended at 00:10 counts for
        // the later day. Entries older than yesterday are in neither list.
        if (today.contains(h.endedAt))
            v.today.append(h);
        else if (yesterday.contains(h.endedAt))
            v.yesterday.append(h);
    }
    const auto byEnd = [](const HistoryItem &a, const HistoryItem &b) { return a.endedAt < b.endedAt; };
    std::stable_sort(v.today.begin(), v.today.end(), byEnd);
    std::stable_sort(v.yesterday.begin(), v.yesterday.end(), byEnd);
    // The returned reference points into this cache and holds only until the next rebuild, so
    // callers should not keep it across history changes.
    m_historyCache = HistoryCache{m_s.history, today.start, std::move(v)};
    return m_historyCache->views;
}

const QList<HistoryItem> &Store::doneHistory() const
{
    // No day is compared here, unlike in historyViews, since the done list does not depend on the
    // date. It runs newest first, the reverse of the day views.
    if (m_doneCache && sameValue(m_doneCache->source, m_s.history))
        return m_doneCache->done;
    QList<HistoryItem> done;
    for (const HistoryItem &h : m_s.history) {
        if (h.state == HistoryState::done)
            done.append(h);
    }
    std::stable_sort(done.begin(), done.end(),
                     [](const HistoryItem &a, const HistoryItem &b) { return a.endedAt > b.endedAt; });
    m_doneCache = DoneCache{m_s.history, std::move(done)};
    return m_doneCache->done;
}

qint64 Store::doneToday() const
{
    const QList<HistoryItem> &today = historyViews().today;
    return std::count_if(today.cbegin(), today.cend(),
                         [](const HistoryItem &h) { return h.state == HistoryState::done; });
}
