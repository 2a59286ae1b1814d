// Personal cards: lookups in search order (inbox, listed folders, trash),
// filing, capture, import, review and edits that carry into the now item and
// the paused timeline entries.

#include "model/Korean.h"
#include "model/Text.h"
#include "store/Store.h"
#include "store/StoreText.h"

using namespace Qt::Literals::StringLiterals;
using storetext::kTrashName;
using storetext::listed;
using storetext::same;

namespace {

// The pointer leads into the list itself, so it must not be used after a setS that replaces the
// state it came from. Callers copy the card first.
const Card *firstIn(const QList<Card> &list, const QUuid &id)
{
    for (const Card &c : list)
        if (c.id == id)
            return &c;
    return nullptr;
}

// An index found in m_s also fits a fresh copy of m_s, which is how the edits below find their
// card in w.
qsizetype indexIn(const QList<Card> &list, const QUuid &id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).id == id)
            return i;
    return -1;
}

// Paused entries of a card follow it; finished ones are records of the past.
bool setPausedFolder(AppState &w, const QUuid &id, const QString &folder)
{
    // True when a paused entry of the card was found, even if it already named this folder.
    bool any = false;
    for (HistoryItem &h : w.history) {
        if (h.state == HistoryState::paused && h.cardID == id) {
            h.folder = folder;
            any = true;
        }
    }
    return any;
}

} // namespace

// Returns a copy, so it stays valid when the state is replaced. If an id occurs twice, the live
// card wins over the trashed one because the trash is searched last.
std::optional<Card> Store::card(const QUuid &id) const
{
    if (const Card *c = firstIn(m_s.inbox, id))
        return *c;
    for (const QString &name : m_s.folderOrder)
        if (const QList<Card> *cards = m_s.folders.find(name))
            if (const Card *c = firstIn(*cards, id))
                return *c;
    if (const Card *c = firstIn(m_s.trash, id))
        return *c;
    return std::nullopt;
}

// The trash name is returned only for a card that is in neither the inbox nor a listed folder.
std::optional<QString> Store::locate(const QUuid &id) const
{
    if (std::optional<QString> folder = folderOf(id))
        return folder;
    if (firstIn(m_s.trash, id))
        return kTrashName;
    return std::nullopt;
}

// Ignoring the trash is what lets restoreTrashed and discardTrashed ask whether a trashed id is
// also in use by a live card.
std::optional<QString> Store::folderOf(const QUuid &id) const
{
    if (firstIn(m_s.inbox, id))
        return kInboxName;
    for (const QString &name : m_s.folderOrder)
        if (const QList<Card> *cards = m_s.folders.find(name))
            if (firstIn(*cards, id))
                return name;
    return std::nullopt; // trashed or unknown
}

QList<Card> Store::cards(const QString &in) const
{
    if (same(in, kInboxName))
        return m_s.inbox;
    return m_s.folders.value(in);
}

// Counts by folderOrder, so cards stored under a key that is not listed there are left out, as are
// the trash and the inbox list.
qint64 Store::totalFiled() const
{
    qint64 n = 0;
    for (const QString &name : m_s.folderOrder)
        if (const QList<Card> *cards = m_s.folders.find(name))
            n += cards->size();
    return n;
}

// A card is stale when its last reading, or its creation if never read, lies before the local
// start of the day six days ago. On the 10th the cutoff is the start of the 4th: a card read late
// on the 3rd is stale, one read on the 4th is not.
QList<Store::StaleCard> Store::staleCards() const
{
    const QDateTime local = now().toLocalTime();
    const QDate cutDay = local.date().addDays(-6);
    const QDateTime cutoff = cutDay.isValid() ? cutDay.startOfDay().toUTC() : QDateTime();
    QList<StaleCard> out;
    if (!cutoff.isValid())
        return out; // nothing is stale
    for (const QString &name : m_s.folderOrder) {
        for (const Card &c : cards(name)) {
            const QDateTime ref = c.lastReadAt ? *c.lastReadAt : c.createdAt;
            if (ref < cutoff)
                out.append(StaleCard{c, name});
        }
    }
    return out;
}

// The same six-day rule as staleCards, but for a given moment and time zone. An invalid result
// means no cutoff could be worked out, and staleCount then reports 0.
QDateTime Store::staleCutoff(const QDateTime &now, const QTimeZone &tz)
{
    const QDate day = now.toTimeZone(tz).date().addDays(-6);
    return day.isValid() ? day.startOfDay(tz) : QDateTime();
}

// Unlike staleCards, this leaves out the card the now item refers to, so the two can differ by
// that card.
qint64 Store::staleCount(const QDateTime &now, const QTimeZone &tz) const
{
    const QDateTime cutoff = staleCutoff(now, tz);
    if (!cutoff.isValid())
        return 0;
    // As a flag and a plain id: the optimiser doubts an optional's id is set inside the loop.
    const bool hasRunning = m_s.now && m_s.now->cardID;
    const QUuid running = hasRunning ? *m_s.now->cardID : QUuid();
    qint64 n = 0;
    for (const QString &name : m_s.folderOrder) {
        const QList<Card> *list = same(name, kInboxName) ? &m_s.inbox : m_s.folders.find(name);
        if (!list)
            continue;
        for (const Card &c : *list) {
            if ((c.lastReadAt ? *c.lastReadAt : c.createdAt) < cutoff && (!hasRunning || c.id != running))
                ++n;
        }
    }
    return n;
}

// Takes out one card, the first found in the inbox, the listed folders and then the trash; a
// second card with the same id stays. The now item and the history are not touched, so callers
// such as file update those themselves. An unknown id leaves the state unset.
std::optional<Card> Store::removeCardEverywhere(const QUuid &id)
{
    AppState w = m_s;
    auto takeFrom = [&](QList<Card> &list) -> std::optional<Card> {
        const qsizetype i = indexIn(list, id);
        if (i < 0)
            return std::nullopt;
        return list.takeAt(i);
    };
    std::optional<Card> removed;
    if (indexIn(m_s.inbox, id) >= 0) {
        removed = takeFrom(w.inbox);
    } else {
        for (const QString &name : m_s.folderOrder) {
            const QList<Card> *cards = m_s.folders.find(name);
            if (cards && indexIn(*cards, id) >= 0) {
                removed = takeFrom(w.folders[name]);
                break;
            }
        }
        if (!removed && indexIn(m_s.trash, id) >= 0)
            removed = takeFrom(w.trash);
    }
    if (!removed)
        return std::nullopt;
    setS(std::move(w));
    return removed;
}

// Returns a copy of the card as stored, so the caller has its id for later edits; nullopt means
// the title was blank and nothing was added.
std::optional<Card> Store::addToInbox(const QString &text, bool atEnd)
{
    const QString t = storetext::titleText(text);
    if (t.isEmpty())
        return std::nullopt;
    Card c = newCard(t);
    AppState w = m_s;
    if (atEnd)
        w.inbox.append(c);
    else
        w.inbox.prepend(c);
    setS(std::move(w));
    return c;
}

// Blank words add no card at all. The note goes in through updateNote once the card exists, so the
// returned copy, made earlier, does not hold it.
std::optional<Card> Store::keepInInbox(const QString &title, const QString &words)
{
    if (words.trimmed().isEmpty())
        return std::nullopt;
    std::optional<Card> c = addToInbox(title);
    if (c)
        updateNote(c->id, words);
    return c;
}

// Returns the name of the place the card went to. A folder that is not listed is created only if
// create is set; if addFolder refuses the name, the second listed check fails and the card goes to
// the inbox. A blank text stores nothing but still returns the inbox name.
QString Store::capture(const QString &text, const QString &to, bool create)
{
    const QString t = storetext::titleText(text);
    const QString f = storetext::nameText(to);
    if (t.isEmpty())
        return kInboxName;
    if (!same(f, kInboxName)) {
        if (!listed(m_s.folderOrder, f) && create)
            addFolder(f, QString(), false);
        if (listed(m_s.folderOrder, f)) {
            Card c = newCard(t);
            c.filedAt = now();
            // Copied after addFolder, which replaces m_s; an earlier copy would lose the new
            // folder.
            AppState w = m_s;
            w.folders[f].prepend(c);
            setS(std::move(w));
            return f;
        }
    }
    addToInbox(t, false);
    return kInboxName;
}

// Takes the card out of its place, then puts it first in the new one. Each step copies m_s again
// because the step before has replaced it. An unknown id does nothing, and an unlisted folder name
// means the inbox.
void Store::file(const QUuid &id, const QString &to, bool quiet)
{
    std::optional<Card> taken = removeCardEverywhere(id);
    if (!taken)
        return;
    Card c = std::move(*taken);
    c.filedAt = now();

    if (same(to, kTrashName)) {
        {
            AppState w = m_s;
            w.trash.prepend(c);
            setS(std::move(w));
        }
        if (!quiet)
            showToast(u"버렸습니다."_s, 2.6);
        // A trashed card cannot stay the running one, so the now item is cleared. The return below
        // skips the paused entries, which keep the folder they had.
        if (m_s.now && m_s.now->cardID == id) {
            AppState w = m_s;
            w.now.reset();
            setS(std::move(w));
        }
        return;
    }

    QString target;
    // Inbox cards carry no filing time, so the one set above is cleared again.
    if (same(to, kInboxName) || !listed(m_s.folderOrder, to)) {
        c.filedAt.reset();
        AppState w = m_s;
        w.inbox.prepend(c);
        setS(std::move(w));
        // Told like any other place: a card brought back from the trash otherwise just vanishes
        // from the list it was in.
        if (!quiet)
            showToast(kInboxName + u"에 두었습니다."_s, 2.6);
        target = kInboxName;
    } else {
        AppState w = m_s;
        w.folders[to].prepend(c);
        setS(std::move(w));
        if (!quiet)
            showToast(Korean::shortened(to) + u"에 두었습니다."_s, 2.6);
        target = to;
    }

    // Uses target rather than to, since an unlisted name ended up in the inbox.
    if (m_s.now && m_s.now->cardID == id) {
        AppState w = m_s;
        w.now->folder = target;
        setS(std::move(w));
    }
    AppState w = m_s;
    setPausedFolder(w, id, target);
    setS(std::move(w));
}

// Checks the destination before taking any card, so an unlisted name moves nothing, where file
// would fall back to the inbox. Cards are appended, so ids a, b, c end up in that order at the end
// of the list. No toast is shown.
void Store::importCards(const QList<QUuid> &ids, const QString &to)
{
    const bool inboxMode = same(to, kInboxName);
    if (!inboxMode && !listed(m_s.folderOrder, to))
        return;
    for (const QUuid &id : ids) {
        std::optional<Card> taken = removeCardEverywhere(id);
        if (!taken)
            continue;
        Card c = std::move(*taken);
        {
            AppState w = m_s;
            if (inboxMode) {
                c.filedAt.reset();
                w.inbox.append(c);
            } else {
                c.filedAt = now();
                w.folders[to].append(c);
            }
            setS(std::move(w));
        }
        if (m_s.now && m_s.now->cardID == id) {
            AppState w = m_s;
            w.now->folder = to;
            setS(std::move(w));
        }
        // A paused entry follows its card here as it does when filing.
        AppState w = m_s;
        if (setPausedFolder(w, id, inboxMode ? kInboxName : to))
            setS(std::move(w));
    }
}

// Marks the card as read now, which moves it past the stale cutoff. Matches in the listed folders
// and the inbox are updated; the trash is left alone.
void Store::keep(const QUuid &id)
{
    const QStringList order = m_s.folderOrder; // each write below replaces m_s
    for (const QString &name : order) {
        const QList<Card> *cards = m_s.folders.find(name);
        if (!cards)
            continue;
        const qsizetype i = indexIn(*cards, id);
        if (i < 0)
            continue;
        AppState w = m_s;
        w.folders[name][i].lastReadAt = now();
        setS(std::move(w));
    }
    const qsizetype i = indexIn(m_s.inbox, id);
    if (i >= 0) {
        AppState w = m_s;
        w.inbox[i].lastReadAt = now();
        setS(std::move(w));
    }
}

// A card that came from a team goes back there as a team card; one without team details, or whose
// team is gone, is filed in the inbox.
void Store::restoreFromTrash(const QUuid &id)
{
    const Card *found = firstIn(m_s.trash, id);
    if (!found)
        return;
    // A copy, because found points into m_s, which the steps below replace.
    const Card c = *found;
    const std::optional<qsizetype> t = c.teamID ? ti(*c.teamID) : std::nullopt;
    if (!c.teamID || !c.teamFolder || !t) {
        file(id, kInboxName, false);
        return;
    }
    {
        AppState w = m_s;
        // Only the trash changes here, so the team index t found above still fits the next copy.
        w.trash.removeIf([&](const Card &x) { return x.id == id; });
        setS(std::move(w));
    }
    TeamCard tc;
    if (c.teamCard) {
        tc = *c.teamCard;
    } else {
        tc.id = QUuid::createUuid();
        tc.createdAt = now();
    }
    // Text and note come from the trashed card, so edits made while it lay in the trash survive;
    // the other fields stay as in the saved team card.
    tc.text = c.text;
    tc.note = c.note;

    AppState w = m_s;
    Team &team = w.teams[*t];
    // If the team already has a card with this id, the restored one gets a new id so that the two
    // stay distinct.
    for (const TeamFolder &f : team.folders)
        for (const TeamCard &x : f.cards)
            if (x.id == tc.id)
                tc.id = QUuid::createUuid();
    bool placed = false;
    for (TeamFolder &f : team.folders) {
        if (same(f.name, *c.teamFolder)) {
            f.cards.append(tc);
            placed = true;
            break;
        }
    }
    // The old folder may have been renamed or removed meanwhile; it is then added again at the end
    // under the remembered name.
    if (!placed)
        team.folders.append(TeamFolder{*c.teamFolder, {tc}});
    setS(std::move(w));
}

// Renames every match in the inbox, the listed folders and the trash, then the title held by the
// now item and by paused entries. Finished entries keep the title they had. A blank title changes
// nothing.
void Store::renameCard(const QUuid &id, const QString &text)
{
    const QString t = storetext::titleText(text);
    if (t.isEmpty())
        return;
    if (const qsizetype i = indexIn(m_s.inbox, id); i >= 0) {
        AppState w = m_s;
        w.inbox[i].text = t;
        setS(std::move(w));
    }
    const QStringList order = m_s.folderOrder; // each write below replaces m_s
    for (const QString &name : order) {
        const QList<Card> *cards = m_s.folders.find(name);
        const qsizetype i = cards ? indexIn(*cards, id) : -1;
        if (i < 0)
            continue;
        AppState w = m_s;
        w.folders[name][i].text = t;
        setS(std::move(w));
    }
    if (const qsizetype i = indexIn(m_s.trash, id); i >= 0) {
        AppState w = m_s;
        w.trash[i].text = t;
        setS(std::move(w));
    }
    if (m_s.now && m_s.now->cardID == id) {
        AppState w = m_s;
        w.now->title = t;
        setS(std::move(w));
    }
    AppState w = m_s;
    for (HistoryItem &h : w.history)
        if (h.state == HistoryState::paused && h.cardID == id)
            h.title = t;
    setS(std::move(w));
    saveWithin(m_options.editSaveDelay);
}

// Tries the edit on a copy and compares, so a note that ends up the same causes neither a setS nor
// a save.
void Store::updateNote(const QUuid &id, const QString &memo)
{
    AppState w = m_s;
    setNote(w, id, storetext::memoText(memo));
    if (!(w == m_s)) {
        setS(std::move(w));
        saveWithin(m_options.editSaveDelay);
    }
}

// Edits the given state and leaves setS to the caller. The now item and paused entries hold the
// note as their context, so they are updated along with the card. Only the first card found in
// search order gets the note.
void Store::setNote(AppState &state, const QUuid &id, const QString &memo)
{
    if (state.now && state.now->cardID == id && state.now->context != memo)
        state.now->context = memo;
    // Reads go through at() and only a differing entry is written through [], as non-const access
    // can detach a shared list and copy it.
    for (qsizetype i = 0; i < state.history.size(); ++i) {
        const HistoryItem &h = state.history.at(i);
        if (h.state == HistoryState::paused && h.cardID == id && h.context != memo)
            state.history[i].context = memo;
    }
    if (const qsizetype i = indexIn(state.inbox, id); i >= 0) {
        state.inbox[i].note = memo;
        return;
    }
    for (const QString &name : state.folderOrder) {
        const QList<Card> *cards = state.folders.find(name);
        const qsizetype i = cards ? indexIn(*cards, id) : -1;
        if (i >= 0) {
            state.folders[name][i].note = memo;
            return;
        }
    }
    if (const qsizetype i = indexIn(state.trash, id); i >= 0)
        state.trash[i].note = memo;
}

// If a live card has the same id, the trashed one first gets a new id. Without that,
// restoreFromTrash could reach file, whose removal searches the trash last and would move the live
// card instead.
void Store::restoreTrashed(const QUuid &id)
{
    const qsizetype i = indexIn(m_s.trash, id);
    if (i < 0)
        return;
    if (!folderOf(id)) {
        restoreFromTrash(id);
        return;
    }
    AppState w = m_s;
    const QUuid fresh = QUuid::createUuid();
    w.trash[i].id = fresh;
    setS(std::move(w));
    restoreFromTrash(fresh);
}

// With a live card under the same id, removeCardEverywhere would delete that one, so the trash
// entry is then removed by its index.
void Store::discardTrashed(const QUuid &id)
{
    const qsizetype i = indexIn(m_s.trash, id);
    if (i < 0)
        return;
    if (!folderOf(id)) {
        removeCardEverywhere(id);
        return;
    }
    AppState w = m_s;
    w.trash.removeAt(i);
    setS(std::move(w));
}

// Not quiet, so the toast is shown; filing to the trash also clears a now item that runs this
// card.
void Store::trash(const QUuid &id)
{
    file(id, kTrashName, false);
}
