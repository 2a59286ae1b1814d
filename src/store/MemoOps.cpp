// Memo edits and renames of the now item and timeline entries (with the card
// behind them), and the cards offered as the next item.

#include "model/Text.h"
#include "store/Store.h"
#include "store/StoreText.h"

#include <algorithm>

using storetext::same;

namespace {

// Scans from the front and gives -1 when no entry has the id. The index holds only until the
// history next changes, so callers look it up again after steps that may do that.
qsizetype entryIndex(const QList<HistoryItem> &history, const QUuid &id)
{
    for (qsizetype i = 0; i < history.size(); ++i)
        if (history.at(i).id == id)
            return i;
    return -1;
}

} // namespace

void Store::noteAssistantText(const QString &memo)
{
    constexpr qsizetype kKept = 8;
    // Removing an equal text first moves a repeated memo to the newest end, so the list keeps
    // distinct texts and the trim below drops the one noted longest ago.
    m_assistantTexts.removeAll(memo);
    m_assistantTexts.append(memo);
    while (m_assistantTexts.size() > kKept)
        m_assistantTexts.removeFirst();
}

void Store::updateNowContext(const QString &given)
{
    const QString memo = storetext::memoText(given);
    AppState w = m_s;
    // The item's memo and its card's note change in the same copy, so one setS publishes both. A
    // team card takes precedence over a plain card, and with no now item the copy stays equal to
    // m_s and nothing is saved.
    if (w.now) {
        w.now->context = memo;
        if (w.now->teamID && w.now->teamCardID)
            setTeamCard(w, *w.now->teamID, *w.now->teamCardID, [&](TeamCard &c) { c.note = memo; });
        else if (w.now->cardID)
            setNote(w, *w.now->cardID, memo);
    }
    // Called on every keystroke: an unchanged text publishes nothing.
    if (!(w == m_s)) {
        setS(std::move(w));
        saveWithin(m_options.editSaveDelay);
    }
}

void Store::updateHistoryContext(const QUuid &entryID, const QString &given)
{
    const QString memo = storetext::memoText(given);
    const qsizetype i = entryIndex(m_s.history, entryID);
    if (i < 0)
        return;
    {
        AppState w = m_s;
        w.history[i].context = memo;
        setS(std::move(w));
        saveWithin(m_options.editSaveDelay);
    }
    // Taken by value, so the entry stays usable whatever the card updates below do to m_s.
    const HistoryItem entry = m_s.history.at(i);
    if (entry.state == HistoryState::paused && entry.teamID && entry.teamCardID) {
        updateTeamCard(*entry.teamID, *entry.teamCardID, [&](TeamCard &c) { c.note = memo; });
        return;
    }
    // A done entry reaches this too: its note is updated if its cardID still finds a card, while
    // the search by title is for paused entries only.
    if (std::optional<Card> c = asideCard(entry))
        updateNote(c->id, memo);
}

void Store::renameNow(const QString &title)
{
    const QString t = storetext::titleText(title);
    if (t.isEmpty() || !m_s.now)
        return;
    const NowItem n = *m_s.now;
    if (n.teamCardID && n.teamID)
        renameTeamCard(*n.teamID, *n.teamCardID, t);
    else if (n.cardID)
        renameCard(*n.cardID, t);
    // Checked again because the card rename ran in between. The state is copied only after that
    // rename, since an earlier copy would write the old card text back.
    if (!m_s.now)
        return;
    AppState w = m_s;
    w.now->title = t;
    setS(std::move(w));
    saveWithin(m_options.editSaveDelay);
}

void Store::renameHistory(const QUuid &entryID, const QString &title)
{
    const QString t = storetext::titleText(title);
    if (t.isEmpty())
        return;
    qsizetype i = entryIndex(m_s.history, entryID);
    if (i < 0)
        return;
    const HistoryItem entry = m_s.history.at(i);
    // Only a paused entry passes its new title on to the card; a done one changes just its own
    // record.
    if (entry.state == HistoryState::paused) {
        if (entry.teamCardID && entry.teamID)
            renameTeamCard(*entry.teamID, *entry.teamCardID, t);
        else if (entry.cardID)
            renameCard(*entry.cardID, t);
    }
    i = entryIndex(m_s.history, entryID);
    if (i < 0)
        return;
    AppState w = m_s;
    w.history[i].title = t;
    setS(std::move(w));
    saveWithin(m_options.editSaveDelay);
}

QList<Store::Candidate> Store::recentCandidates(qint64 limit) const
{
    QList<Candidate> all;
    for (const Card &c : m_s.inbox)
        all.append(Candidate{c, kInboxName});
    for (const QString &name : m_s.folderOrder)
        for (const Card &c : cards(name))
            all.append(Candidate{c, name});
    if (m_s.now) {
        const QString title = m_s.now->title;
        // Matching goes by text, not id, so any card titled like the now item is left out.
        all.removeIf([&](const Candidate &x) { return same(x.card.text, title); });
    }
    const auto key = [](const Candidate &x) { return x.card.filedAt ? *x.card.filedAt : x.card.createdAt; };
    // Newest first by filing time, or creation time if never filed; on a tie, inbox cards stay
    // ahead of folder cards.
    std::stable_sort(all.begin(), all.end(), [&](const Candidate &a, const Candidate &b) { return key(a) > key(b); });
    // A limit of -1 gives 0 cards, and a limit of 10 with 4 cards gives 4.
    const qsizetype n = static_cast<qsizetype>(std::clamp<qint64>(limit, 0, all.size()));
    return all.mid(0, n);
}
