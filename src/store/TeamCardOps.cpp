// Team cards worked on locally: assign, accept, rename, move, trash; team
// folders renamed and reordered; finishing a personal card by id.

#include "model/Text.h"
#include "store/Store.h"
#include "store/StoreText.h"
#include "store/SaveScope.h"
#include "store/UndoMerge.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using storetext::same;

namespace {

// Position of the first folder whose name is canonically equivalent, or -1. Callers look it up in
// m_s and then use it on a fresh copy, where the folder order is still the same.
qsizetype folderIndex(const Team &team, const QString &name)
{
    for (qsizetype i = 0; i < team.folders.size(); ++i)
        if (same(team.folders.at(i).name, name))
            return i;
    return -1;
}

} // namespace

// askTo stays set on the card. The ask stops pending because askPendingToMe then finds the
// assignee to be me.
void Store::acceptAsk(const QUuid &teamID, const QUuid &cardID)
{
    const QString me = ownName();
    updateTeamCard(teamID, cardID, [&](TeamCard &c) {
        c.assignee = me;
        c.assigneeID = m_myUserID;
    });
}

void Store::assign(const QUuid &teamID, const QUuid &cardID, const std::optional<QString> &name,
                   const std::optional<QUuid> &userID)
{
    updateTeamCard(teamID, cardID, [&](TeamCard &c) {
        c.assignee = name;
        // An id without a name is dropped: isMe compares ids first, so a leftover id would still
        // tie an unassigned card to that person.
        c.assigneeID = name ? userID : std::nullopt;
    });
}

namespace {

// Takes the card out of the folders that hold it; the others keep sharing their lists.
void dropTeamCard(Team &team, const QUuid &cardID)
{
    for (qsizetype f = 0; f < team.folders.size(); ++f) {
        const QList<TeamCard> &cards = std::as_const(team).folders.at(f).cards;
        // The search runs on the const list because the non-const folders[f] detaches the shared
        // data; it is reached only for a folder that holds the card.
        if (std::any_of(cards.begin(), cards.end(), [&](const TeamCard &c) { return c.id == cardID; }))
            team.folders[f].cards.removeIf([&](const TeamCard &c) { return c.id == cardID; });
    }
}

} // namespace

// Each operation below builds the whole new state and publishes it once: every publish
// redraws the team screens and wakes the sync.
void Store::renameTeamCard(const QUuid &teamID, const QUuid &cardID, const QString &text)
{
    const QString t = storetext::titleText(text);
    // A text that comes out empty in title form leaves the old one in place.
    if (t.isEmpty())
        return;
    AppState w = m_s;
    setTeamCard(w, teamID, cardID, [&](TeamCard &c) { c.text = t; });
    if (w.now && w.now->teamCardID == cardID)
        w.now->title = t;
    // Paused entries take the new title along with the card; entries in any other state keep the
    // title they were recorded with.
    for (qsizetype i = 0; i < w.history.size(); ++i) {
        const HistoryItem &h = w.history.at(i);
        if (h.teamCardID == cardID && h.state == HistoryState::paused)
            w.history[i].title = t;
    }
    setS(std::move(w));
}

void Store::moveTeamCard(const QUuid &teamID, const QUuid &cardID, const QString &folder)
{
    const std::optional<qsizetype> t = ti(teamID);
    if (!t)
        return;
    // Looked up before the copy is changed, since dropTeamCard removes the card that is appended
    // again below.
    const std::optional<TeamCardRef> ref = teamCard(teamID, cardID);
    if (!ref)
        return;
    const qsizetype target = folderIndex(m_s.teams.at(*t), folder);
    if (target < 0)
        return;
    AppState w = m_s;
    // The stored spelling, not the caller's: folder may be an equivalent but differently composed
    // string.
    const QString targetName = w.teams.at(*t).folders.at(target).name;
    // Drop first, then append. The other way round would remove the card just added. The target
    // index stays valid because only cards are removed, not folders. A card moved to the folder it
    // is already in goes to the end: A, B, C becomes B, C, A when A is moved.
    dropTeamCard(w.teams[*t], cardID);
    w.teams[*t].folders[target].cards.append(ref->card);
    if (w.now && w.now->teamCardID == cardID)
        w.now->folder = targetName;
    setS(std::move(w));
}

void Store::trashTeamCard(const QUuid &teamID, const QUuid &cardID)
{
    const std::optional<qsizetype> t = ti(teamID);
    if (!t)
        return;
    const std::optional<TeamCardRef> ref = teamCard(teamID, cardID);
    if (!ref)
        return;
    AppState w = m_s;
    dropTeamCard(w.teams[*t], cardID);
    // The trash holds personal cards, so the team card is wrapped in a new one. The team id,
    // folder name and whole team card go with it, which keeps its origin and the fields a personal
    // card is not given here.
    Card c = newCard(ref->card.text);
    c.filedAt = c.createdAt;
    c.note = ref->card.note;
    c.teamID = teamID;
    c.teamFolder = ref->folder;
    c.teamCard = ref->card;
    w.trash.prepend(c);
    // The now item is cleared without a history entry being added here.
    if (w.now && w.now->teamCardID == cardID)
        w.now.reset();
    setS(std::move(w));
    showToast(u"버렸습니다."_s, 2.6);
}

bool Store::renameTeamFolder(const QUuid &teamID, const QString &from, const QString &to)
{
    const QString n = storetext::nameText(to);
    // nameText leaves line breaks and controls in a name, so they have to be refused here.
    if (n.isEmpty() || !storetext::isCleanName(n))
        return false;
    const std::optional<qsizetype> t = ti(teamID);
    if (!t)
        return false;
    // Any equivalent name in the team blocks the rename, the folder's own current name included.
    // The comparison is case-sensitive, so "Work" to "work" goes through.
    if (folderIndex(m_s.teams.at(*t), n) >= 0)
        return false;
    const qsizetype f = folderIndex(m_s.teams.at(*t), from);
    if (f < 0)
        return false;
    AppState w = m_s;
    w.teams[*t].folders[f].name = n;
    // The now item, history and trash refer to a team folder by its name, not by an id. All of
    // them change in the same publish as the folder, or they would point at a name that no longer
    // exists. The team id is checked too, as another team may have a folder of the same name.
    if (w.now && w.now->teamID == teamID && same(w.now->folder, from))
        w.now->folder = n;
    for (qsizetype i = 0; i < w.history.size(); ++i) {
        const HistoryItem &h = w.history.at(i);
        if (h.teamID == teamID && same(h.folder, from))
            w.history[i].folder = n;
    }
    for (qsizetype i = 0; i < w.trash.size(); ++i) {
        const Card &c = w.trash.at(i);
        if (c.teamID == teamID && c.teamFolder && same(*c.teamFolder, from))
            w.trash[i].teamFolder = n;
    }
    setS(std::move(w));
    return true;
}

void Store::moveTeamFolder(const QUuid &teamID, const QString &name, const QString &before)
{
    const std::optional<qsizetype> t = ti(teamID);
    if (!t)
        return;
    const qsizetype i = folderIndex(m_s.teams.at(*t), name);
    const qsizetype j = folderIndex(m_s.teams.at(*t), before);
    if (i < 0 || j < 0 || i == j)
        return;
    AppState w = m_s;
    w.teams[*t].folders.move(i, j);
    setS(std::move(w));
}

void Store::finishCard(const QUuid &id)
{
    // Both scopes are opened before the branch so that they cover finishNow as well as the steps
    // below. Locals are destroyed in reverse order, so the undo scope ends before the save scope.
    SaveScope durable(*this);
    UndoScope scope(*this);
    if (m_s.now && m_s.now->cardID == id) {
        finishNow();
        return;
    }
    // The folder and the card are read before removeCardEverywhere runs, because the history entry
    // is built from them. If either is missing, nothing is recorded or removed.
    const std::optional<QString> folder = folderOf(id);
    if (!folder)
        return;
    const std::optional<Card> c = card(id);
    if (!c)
        return;
    HistoryItem h;
    h.id = QUuid::createUuid();
    h.folder = *folder;
    h.title = c->text;
    h.at = now();
    // The same instant as the start: a card finished without being the now item gets an entry of
    // zero length.
    h.endedAt = h.at;
    h.state = HistoryState::done;
    h.context = c->note;
    {
        // The copy lives in its own block and is published before the removal, which is a separate
        // step on the store's state.
        AppState w = m_s;
        w.history.append(h);
        setS(std::move(w));
    }
    removeCardEverywhere(id);
}

void Store::setTeamCardNote(const QUuid &teamID, const QUuid &cardID, const QString &given)
{
    // Kept in the form every memo is: what the editor holds and what the team receives agree.
    const QString note = storetext::memoText(given);
    AppState w = m_s;
    setTeamCard(w, teamID, cardID, [&](TeamCard &c) { c.note = note; });
    // Whether the card is the now item is read at the write: the now item may have changed since
    // the memo was opened, and another item's memo must not take this text.
    if (w.now && w.now->teamCardID == cardID)
        w.now->context = note;
    // A memo that comes out the same as the stored one is not published.
    if (!(w == m_s))
        setS(std::move(w));
}

bool Store::removeEmptyTeamFolder(const QUuid &teamID, const QString &name)
{
    const std::optional<qsizetype> t = ti(teamID);
    if (!t)
        return false;
    const QList<TeamFolder> &folders = m_s.teams.at(*t).folders;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (folders.at(i).name != name)
            continue;
        // A folder that still holds cards, finished ones included, is refused.
        if (!folders.at(i).cards.isEmpty())
            return false;
        AppState w = m_s;
        w.teams[*t].folders.removeAt(i);
        // folders refers into m_s, which this publish replaces, so the loop must not go on after
        // it.
        setS(std::move(w));
        return true;
    }
    return false;
}
