#include "team/CardMerge.h"

#include "model/TextMerge.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>
#include <vector>

namespace varno::team {

bool stillRefused(const Refused &refused, const CardRow &row)
{
    const auto it = refused.constFind(row.id);
    if (it == refused.constEnd())
        return false;
    // A move within its folder is no edit: the value the backend refuses is unchanged.
    CardRow same = row;
    same.position = it->row.position;
    return same == it->row;
}

PushPlan diff(const QUuid &teamID, const QList<TeamFolder> &from, const QList<TeamFolder> &to,
              const Refused &refused)
{
    const Rows oldRows = rows(teamID, from);
    const Rows newRows = rows(teamID, to);
    PushPlan plan;

    QHash<QString, const FolderRow *> oldFolders;
    oldFolders.reserve(oldRows.folders.size());
    for (const FolderRow &r : oldRows.folders)
        oldFolders.insert(r.name, &r); // names are unique within rows()
    QHash<QUuid, const CardRow *> oldCards;
    oldCards.reserve(oldRows.cards.size());
    for (const CardRow &r : oldRows.cards)
        oldCards.insert(r.id, &r);

    QSet<QString> newNames;
    for (const FolderRow &r : newRows.folders) {
        newNames.insert(r.name);
        const auto it = oldFolders.constFind(r.name);
        if (it == oldFolders.constEnd() || !(**it == r))
            plan.upsertFolders.append(r);
    }
    QSet<QUuid> newIds;
    newIds.reserve(newRows.cards.size());
    for (const CardRow &r : newRows.cards) {
        newIds.insert(r.id);
        const auto it = oldCards.constFind(r.id);
        if ((it == oldCards.constEnd() || !(**it == r)) && !stillRefused(refused, r))
            plan.upsertCards.append(r);
    }
    for (const CardRow &r : oldRows.cards)
        if (!newIds.contains(r.id))
            plan.removedCards.append(r.id);
    for (const FolderRow &r : oldRows.folders)
        if (!newNames.contains(r.name))
            plan.removedFolders.append(r.name);
    return plan;
}

int pendingChanges(const QUuid &teamID, const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local,
                   const Refused &refused)
{
    const QList<CardRow> oldCards = rows(teamID, snapshot).cards;
    const QList<CardRow> newCards = rows(teamID, local).cards;
    QHash<QUuid, const CardRow *> old;
    old.reserve(oldCards.size());
    for (const CardRow &r : oldCards)
        old.insert(r.id, &r);
    int count = 0;
    QSet<QUuid> seen;
    seen.reserve(newCards.size());
    for (const CardRow &r : newCards) {
        seen.insert(r.id);
        const auto it = old.constFind(r.id);
        if ((it == old.constEnd() || !(**it == r)) && !stillRefused(refused, r))
            ++count;
    }
    for (const CardRow &r : oldCards)
        if (!seen.contains(r.id))
            ++count;
    return count;
}

QList<TeamFolder> firstSyncMerge(const QList<TeamFolder> &local, const QList<TeamFolder> &remote)
{
    QSet<QUuid> known;
    for (const TeamFolder &f : remote)
        for (const TeamCard &c : f.cards)
            known.insert(c.id);
    const bool remoteEmpty = remote.isEmpty();
    QList<TeamFolder> merged = remote;
    for (const TeamFolder &lf : local) {
        QList<TeamCard> extra;
        for (const TeamCard &c : lf.cards)
            if (!known.contains(c.id))
                extra.append(c);
        qsizetype at = -1;
        for (qsizetype i = 0; i < merged.size(); ++i) {
            if (merged.at(i).name == lf.name) {
                at = i;
                break;
            }
        }
        if (at >= 0)
            merged[at].cards.append(extra);
        else if (!extra.isEmpty() || remoteEmpty)
            merged.append(TeamFolder{lf.name, extra});
    }
    if (merged.isEmpty())
        merged.append(TeamFolder{kDefaultFolder, {}});
    return merged;
}

QList<KeptCardText> firstSyncReplaced(const QList<TeamFolder> &local, const QList<TeamFolder> &remote)
{
    QHash<QUuid, const TeamCard *> here;
    for (const TeamFolder &f : local)
        for (const TeamCard &c : f.cards)
            if (!here.contains(c.id))
                here.insert(c.id, &c);
    QList<KeptCardText> out;
    QSet<QUuid> seen;
    for (const TeamFolder &f : remote)
        for (const TeamCard &r : f.cards) {
            const auto it = here.constFind(r.id);
            if (it == here.cend() || seen.contains(r.id))
                continue;
            seen.insert(r.id);
            const TeamCard &mine = **it;
            KeptCardText kept{r.id, r.text, std::nullopt, std::nullopt, false};
            if (mine.text != r.text)
                kept.title = mine.text;
            // An empty memo here has nothing to hand back.
            if (mine.note != r.note && !mine.note.isEmpty())
                kept.memo = mine.note;
            if (kept.title || kept.memo)
                out.append(kept);
        }
    return out;
}

namespace {

struct Place {
    QString folder;
    qsizetype index = 0;
    const TeamCard *card = nullptr;
};

QHash<QUuid, Place> places(const QList<TeamFolder> &folders)
{
    QHash<QUuid, Place> out;
    for (const TeamFolder &f : folders)
        for (qsizetype i = 0; i < f.cards.size(); ++i)
            if (!out.contains(f.cards.at(i).id))
                out.insert(f.cards.at(i).id, Place{f.name, i, &f.cards.at(i)});
    return out;
}

QStringList names(const QList<TeamFolder> &folders)
{
    QStringList out;
    for (const TeamFolder &f : folders)
        out.append(f.name);
    return out;
}

qsizetype folderIndex(const QList<TeamFolder> &folders, const QString &name)
{
    for (qsizetype i = 0; i < folders.size(); ++i)
        if (folders.at(i).name == name)
            return i;
    return -1;
}

void removeCard(QList<TeamFolder> &folders, const QUuid &id)
{
    for (TeamFolder &f : folders)
        f.cards.removeIf([&](const TeamCard &c) { return c.id == id; });
}

// A card of this machine's rebased on the team's, column by column against `base`, the version
// both started from: what was changed here stays, everything else takes the team's value. A title
// or memo changed on both sides goes through the one merge; where both changed the same words the
// team's text stays and this machine's goes to `keep` (without `keep`, this machine's stays).
// Done (when, by whom), the assignee and a request each change as one.
TeamCard rebaseCard(const TeamCard &base, const TeamCard &here, const TeamCard &theirs,
                    std::optional<QString> *keepTitle = nullptr, std::optional<QString> *keepMemo = nullptr)
{
    // Compared as the rows hold them: a text or name past what a row takes is the same text.
    const TeamCard was = teamCard(cardRow({}, {}, 0, base));
    const TeamCard mine = teamCard(cardRow({}, {}, 0, here));
    TeamCard out = theirs;
    const auto text = [](const QString &was, const QString &mine, const QString &here, const QString &theirs,
                         std::optional<QString> *keep, bool oneLine) -> QString {
        if (mine == was || here == theirs)
            return theirs;
        if (theirs == was)
            return here;
        const text::TextMerge merged = text::mergeText(was, here, theirs, oneLine);
        if (!merged.clash)
            return merged.text;
        if (!keep)
            return here;
        *keep = here;
        return theirs;
    };
    out.text = text(was.text, mine.text, here.text, theirs.text, keepTitle, true);
    out.note = text(was.note, mine.note, here.note, theirs.note, keepMemo, false);
    if (mine.createdAt != was.createdAt)
        out.createdAt = here.createdAt;
    if (std::tie(mine.assignee, mine.assigneeID) != std::tie(was.assignee, was.assigneeID)) {
        out.assignee = here.assignee;
        out.assigneeID = here.assigneeID;
    }
    if (std::tie(mine.askFrom, mine.askFromID, mine.askTo, mine.askToID)
        != std::tie(was.askFrom, was.askFromID, was.askTo, was.askToID)) {
        out.askFrom = here.askFrom;
        out.askFromID = here.askFromID;
        out.askTo = here.askTo;
        out.askToID = here.askToID;
    }
    if (std::tie(mine.doneAt, mine.doneBy, mine.doneByID) != std::tie(was.doneAt, was.doneBy, was.doneByID)) {
        out.doneAt = here.doneAt;
        out.doneBy = here.doneBy;
        out.doneByID = here.doneByID;
    }
    out.doer = here.doer;
    return out;
}

} // namespace

QList<TeamFolder> withoutCards(const QList<TeamFolder> &folders, const QSet<QUuid> &ids)
{
    QList<TeamFolder> out = folders;
    if (!ids.isEmpty())
        for (TeamFolder &f : out)
            f.cards.removeIf([&](const TeamCard &c) { return ids.contains(c.id); });
    return out;
}

namespace {

// The cards of `local` placed here since the snapshot: put in another folder, or moved among the
// cards of their folder. Of the cards a folder held in the snapshot and still holds, those in the
// longest run kept in order stayed; the others moved (a card moving up or down leaves the rest in
// order). Cards that others shift by taking theirs out or putting new ones in did not move.
QSet<QUuid> movedHere(const QHash<QUuid, Place> &before, const QList<TeamFolder> &local)
{
    QSet<QUuid> moved;
    for (const TeamFolder &f : local) {
        std::vector<qsizetype> was; // the snapshot index of each card still in this folder
        std::vector<qsizetype> at;  // its index here
        for (qsizetype i = 0; i < f.cards.size(); ++i) {
            const auto it = before.constFind(f.cards.at(i).id);
            if (it == before.cend())
                continue;
            if (it->folder != f.name) {
                moved.insert(f.cards.at(i).id);
                continue;
            }
            was.push_back(it->index);
            at.push_back(i);
        }
        // The longest increasing run of snapshot indices (patience sorting).
        std::vector<size_t> tails, prev(was.size(), size_t(-1));
        for (size_t k = 0; k < was.size(); ++k) {
            const auto pos = std::lower_bound(tails.begin(), tails.end(), k,
                                              [&](size_t t, size_t v) { return was[t] < was[v]; });
            if (pos != tails.begin())
                prev[k] = *(pos - 1);
            if (pos == tails.end())
                tails.push_back(k);
            else
                *pos = k;
        }
        std::vector<char> stayed(was.size(), 0);
        for (size_t k = tails.empty() ? size_t(-1) : tails.back(); k != size_t(-1); k = prev[k])
            stayed[k] = 1;
        for (size_t k = 0; k < was.size(); ++k)
            if (!stayed[k])
                moved.insert(f.cards.at(at[k]).id);
    }
    return moved;
}

} // namespace

Rebased rebase(const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local, const QList<TeamFolder> &remote)
{
    const QHash<QUuid, Place> before = places(snapshot);
    const QHash<QUuid, Place> now = places(local);
    Rebased r{remote, {}};
    QList<TeamFolder> &out = r.folders;

    // Cards removed here since the snapshot.
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!now.contains(it.key()))
            removeCard(out, it.key());

    // Folders removed here, unless others have put cards in them meanwhile.
    const QStringList beforeNames = names(snapshot);
    const QStringList nowNames = names(local);
    for (const QString &name : beforeNames) {
        if (nowNames.contains(name))
            continue;
        const qsizetype i = folderIndex(out, name);
        if (i >= 0 && out.at(i).cards.isEmpty())
            out.removeAt(i);
    }
    // Folders added here. One this copy only still holds, which the team has since deleted, stays
    // deleted: put back here it would go up as a new folder.
    for (qsizetype li = 0; li < local.size(); ++li) {
        const QString &name = local.at(li).name;
        if (!beforeNames.contains(name) && folderIndex(out, name) < 0)
            out.insert(qMin(li, out.size()), TeamFolder{name, {}});
    }
    const QHash<QUuid, Place> there = places(remote);
    const QSet<QUuid> moved = movedHere(before, local);
    // Column by column, as a settled conflict: of a card changed here only the columns changed
    // here go on top of the team's card, which keeps its place unless it was moved here. A card
    // new here or moved here goes after the card it follows here. A card the team trashed stays
    // gone, its words handed back.
    for (const TeamFolder &lf : local) {
        for (qsizetype ci = 0; ci < lf.cards.size(); ++ci) {
            const TeamCard &here = lf.cards.at(ci);
            const auto was = before.constFind(here.id);
            const bool isNew = was == before.constEnd();
            const bool changed = !isNew && !(*was->card == here);
            const bool placed = isNew || moved.contains(here.id);
            if (!changed && !placed)
                continue;
            const auto theirs = there.constFind(here.id);
            if (!isNew && theirs == there.constEnd()) {
                KeptCardText kept{here.id, was->card->text, std::nullopt, std::nullopt, true};
                if (here.text != was->card->text)
                    kept.title = here.text;
                if (here.note != was->card->note)
                    kept.memo = here.note;
                if (kept.title || kept.memo)
                    r.kept.append(kept);
                continue;
            }
            KeptCardText kept{here.id, isNew ? here.text : theirs->card->text, std::nullopt, std::nullopt, false};
            const TeamCard card = isNew || !changed ? (isNew ? here : *theirs->card)
                                                    : rebaseCard(*was->card, here, *theirs->card, &kept.title, &kept.memo);
            if (kept.title || kept.memo)
                r.kept.append(kept);
            if (!placed) {
                for (TeamFolder &f : out)
                    for (TeamCard &c : f.cards)
                        if (c.id == card.id)
                            c = card;
                continue;
            }
            removeCard(out, card.id);
            qsizetype fi = folderIndex(out, lf.name);
            if (fi < 0) {
                // Moved here into a folder the team deleted: the move keeps its place.
                out.insert(qMin(folderIndex(local, lf.name), out.size()), TeamFolder{lf.name, {}});
                fi = folderIndex(out, lf.name);
            }
            QList<TeamCard> &cards = out[fi].cards;
            qsizetype at = 0;
            for (qsizetype k = ci - 1; k >= 0; --k) {
                const QUuid &after = lf.cards.at(k).id;
                const auto found = std::find_if(cards.cbegin(), cards.cend(), [&](const TeamCard &c) { return c.id == after; });
                if (found != cards.cend()) {
                    at = found - cards.cbegin() + 1;
                    break;
                }
            }
            cards.insert(at, card);
        }
    }
    // A local reordering of folders wins over the remote order.
    if (beforeNames != nowNames) {
        QList<TeamFolder> ordered;
        for (const QString &name : nowNames) {
            const qsizetype i = folderIndex(out, name);
            if (i >= 0)
                ordered.append(out.takeAt(i));
        }
        ordered.append(out);
        out = ordered;
    }
    return r;
}

QList<TeamFolder> keepRefused(const QList<TeamFolder> &remote, const QList<TeamFolder> &snapshot,
                              const Refused &refused)
{
    if (refused.isEmpty())
        return remote;
    QList<TeamFolder> out = remote;
    for (const TeamFolder &f : snapshot) {
        for (qsizetype i = 0; i < f.cards.size(); ++i) {
            const TeamCard &card = f.cards.at(i);
            if (!refused.contains(card.id))
                continue;
            removeCard(out, card.id);
            qsizetype fi = folderIndex(out, f.name);
            if (fi < 0) {
                out.append(TeamFolder{f.name, {}});
                fi = out.size() - 1;
            }
            out[fi].cards.insert(qMin(i, out.at(fi).cards.size()), card);
        }
    }
    return out;
}

QList<TeamFolder> withoutRefused(const QList<TeamFolder> &snapshot, const Refused &refused)
{
    if (refused.isEmpty())
        return snapshot;
    QList<TeamFolder> out = snapshot;
    for (TeamFolder &f : out) {
        for (qsizetype i = f.cards.size() - 1; i >= 0; --i) {
            const auto it = refused.constFind(f.cards.at(i).id);
            if (it == refused.constEnd())
                continue;
            if (it->before)
                f.cards[i] = *it->before;
            else
                f.cards.removeAt(i);
        }
    }
    return out;
}

SteadyDecision steadyState(const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local,
                           const QList<TeamFolder> &remote, bool pushFailed)
{
    SteadyDecision d;
    if (!(snapshot == local)) {
        if (!pushFailed) {
            d.syncAgain = true;
            return d;
        }
        // The push failed: take in what others changed and keep our edits
        // pending on top of it, then try again after the back-off.
        d.snapshot = remote;
        Rebased merged = rebase(snapshot, local, remote);
        if (!(merged.folders == local))
            d.apply = std::move(merged.folders);
        d.kept = std::move(merged.kept);
        d.retry = true;
        return d;
    }
    d.snapshot = remote;
    if (!(local == remote))
        d.apply = remote;
    if (pushFailed)
        d.retry = true;
    else
        d.resetRetry = true;
    return d;
}

QList<TeamFolder> withCardsOf(const QList<TeamFolder> &folders, const QList<TeamFolder> &from, const QSet<QUuid> &ids)
{
    if (ids.isEmpty())
        return folders;
    QHash<QUuid, TeamCard> was;
    for (const TeamFolder &f : from)
        for (const TeamCard &c : f.cards)
            if (ids.contains(c.id))
                was.insert(c.id, c);
    QList<TeamFolder> out = folders;
    for (TeamFolder &f : out)
        for (TeamCard &c : f.cards)
            if (const auto it = was.constFind(c.id); it != was.cend())
                c = *it;
    return out;
}

Settled settleConflicts(const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local,
                        const QList<TeamFolder> &remote, const QList<CardConflict> &conflicts)
{
    Settled out{snapshot, local, {}};
    QHash<QUuid, TeamCard> there;
    for (const TeamFolder &f : remote)
        for (const TeamCard &c : f.cards)
            there.insert(c.id, c);
    for (const CardConflict &conflict : conflicts) {
        const QUuid id = conflict.sent.id;
        const auto r = there.constFind(id);
        if (r == there.cend()) {
            // Sending the card again would bring back what the team threw away.
            KeptCardText kept{id, conflict.base.text, std::nullopt, std::nullopt, true};
            for (const TeamFolder &f : out.local)
                for (const TeamCard &c : f.cards) {
                    if (c.id != id)
                        continue;
                    if (c.text != conflict.base.text)
                        kept.title = c.text;
                    if (c.note != conflict.base.note)
                        kept.memo = c.note;
                }
            removeCard(out.snapshot, id);
            removeCard(out.local, id);
            if (kept.title || kept.memo)
                out.kept.append(kept);
            continue;
        }
        for (TeamFolder &f : out.snapshot)
            for (TeamCard &c : f.cards)
                if (c.id == id)
                    c = *r;
        // Rebased on the team's row: only what was changed here stays pending, the texts merged
        // as an open editor merges them; where both changed the same words, the team's text
        // stays and this machine's goes back to the person. The card keeps its place here: the
        // agreed copy holds it there too, so a move of the team's comes in with the next pull.
        KeptCardText kept{id, r->text, std::nullopt, std::nullopt, false};
        const TeamCard base = teamCard(conflict.base);
        for (TeamFolder &f : out.local)
            for (TeamCard &c : f.cards)
                if (c.id == id)
                    c = rebaseCard(base, c, *r, &kept.title, &kept.memo);
        if (kept.title || kept.memo)
            out.kept.append(kept);
    }
    return out;
}

QList<TeamFolder> withDoers(const QList<TeamFolder> &folders, const QList<TeamFolder> &current)
{
    QHash<QUuid, QString> doers;
    for (const TeamFolder &f : current)
        for (const TeamCard &c : f.cards)
            if (c.doer && !doers.contains(c.id))
                doers.insert(c.id, *c.doer);
    QList<TeamFolder> out = folders;
    if (doers.isEmpty())
        return out;
    for (TeamFolder &f : out)
        for (TeamCard &c : f.cards) {
            const auto it = doers.constFind(c.id);
            if (it != doers.constEnd())
                c.doer = *it;
        }
    return out;
}

} // namespace varno::team
