#pragma once

// The three-way decisions of a card-sync pass, as pure functions over the
// snapshot (last agreed state), the local folders and the remote folders. All
// folder lists given here are in plain form (no doer, sync precision).

#include "team/TeamRows.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace varno::team {

inline const QString kDefaultFolder = QStringLiteral("기본");

// A card row the backend turned down on its own. It stays out of later pushes
// and of the pending count until the card is edited again (its row changes
// other than by position); `before` is the card as the backend last had it,
// none when it never had it.
struct RefusedCard {
    CardRow row;
    std::optional<TeamCard> before;
    bool operator==(const RefusedCard &) const = default;
};
using Refused = QHash<QUuid, RefusedCard>;
// The card's row is still the one turned down.
bool stillRefused(const Refused &refused, const CardRow &row);

// A card's text handed back to the person: it met a team-mate's newer one, or the team's text
// stayed over it.
struct KeptCardText {
    QUuid id;
    QString subject; // the card's title as the team now has it
    std::optional<QString> title;
    std::optional<QString> memo;
    bool trashed = false; // the team no longer has the card
    bool operator==(const KeptCardText &) const = default;
};

// What a push sends: rows to upsert and keys to soft-delete, in sending order.
struct PushPlan {
    QList<FolderRow> upsertFolders;
    QList<CardRow> upsertCards;
    QList<QUuid> removedCards;
    QStringList removedFolders;
    bool isEmpty() const
    {
        return upsertFolders.isEmpty() && upsertCards.isEmpty() && removedCards.isEmpty() && removedFolders.isEmpty();
    }
};
PushPlan diff(const QUuid &teamID, const QList<TeamFolder> &from, const QList<TeamFolder> &to,
              const Refused &refused = {});

// Card rows that differ between the snapshot and the local folders, refused ones left out.
int pendingChanges(const QUuid &teamID, const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local,
                   const Refused &refused = {});

// The remote folders with each refused card as the snapshot holds it, at its
// snapshot place: the backend lacks it (or has it older), and this machine's
// version must not be taken for deleted or overwritten.
QList<TeamFolder> keepRefused(const QList<TeamFolder> &remote, const QList<TeamFolder> &snapshot,
                              const Refused &refused);

// The snapshot as the backend really has it, for the file: refused cards back to
// their `before`, or gone. After a restart they are sent once more.
QList<TeamFolder> withoutRefused(const QList<TeamFolder> &snapshot, const Refused &refused);

// First sync on this machine: remote cards keep their version and place; local
// cards unknown remotely join the folder of the same name or a new one at the
// end; a brand-new empty team gets one folder "기본".
QList<TeamFolder> firstSyncMerge(const QList<TeamFolder> &local, const QList<TeamFolder> &remote);

// First sync with cards this machine already holds (its record of what was agreed lost or
// damaged): the backend's title and memo stay, and these are this machine's texts that differ
// from them, one entry per card, in the backend's order. Nobody can tell an unsent edit from an
// old copy here, so they are only handed back to the person. Cards the backend lacks are new and
// go up; they are not listed.
QList<KeptCardText> firstSyncReplaced(const QList<TeamFolder> &local, const QList<TeamFolder> &remote);

// `folders` without the cards of `ids`.
QList<TeamFolder> withoutCards(const QList<TeamFolder> &folders, const QSet<QUuid> &ids);

// The local edits since the snapshot replayed onto the remote folders, so that changes of others
// arrive while this machine's own edits stay unsent, by the rule of a settled conflict: of a card
// changed here only the columns changed here go on top of the team's card (texts changed on both
// merged; where both changed the same words the team's text stays and this machine's is in
// `kept`). A card keeps the team's place unless it was moved here, so no other card's place
// changes for it. A card the team trashed stays gone; the title or memo changed here is in `kept`,
// marked trashed.
struct Rebased {
    QList<TeamFolder> folders;
    QList<KeptCardText> kept;
};
Rebased rebase(const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local, const QList<TeamFolder> &remote);

// The end of a pass that has a snapshot.
struct SteadyDecision {
    bool syncAgain = false;                        // edited during the pass: run another pass now
    std::optional<QList<TeamFolder>> snapshot;     // the new snapshot, when it changes
    std::optional<QList<TeamFolder>> apply;        // folders to write into the store
    bool retry = false;                            // schedule the back-off retry
    bool resetRetry = false;                       // the back-off starts afresh
    QList<KeptCardText> kept;                      // the person's texts that gave way (see rebase)
};
SteadyDecision steadyState(const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local,
                           const QList<TeamFolder> &remote, bool pushFailed);

// A card edit sent as a conditional update that the backend did not take: a team-mate changed
// the same title or memo first, or the row is gone (trashed by the team, or out of this member's
// sight). What it was based on, and what was sent.
struct CardConflict {
    CardRow base;
    CardRow sent;
};
struct Settled {
    QList<TeamFolder> snapshot;
    QList<TeamFolder> local;
    QList<KeptCardText> kept;
};
// After the pull that follows such a push, the card here is rebased on the team's row column by
// column: what was not changed here since `base` takes the team's value, and only what was
// changed here stays pending, now against the team's version. Where a team-mate changed the title
// or memo that was also changed here, the two are merged (text::mergeText); where both changed the
// same words, the team-mate's stays (locally too) and this machine's text is handed back in `kept`.
// A card the team no longer has (a team-mate trashed it) stays gone, here too: nothing of it is
// sent again, and the title or memo changed here is handed back in `kept`, marked trashed.
Settled settleConflicts(const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local,
                        const QList<TeamFolder> &remote, const QList<CardConflict> &conflicts);
// `folders` with each card of `ids` as `from` holds it (in place; left as is when `from` lacks it).
QList<TeamFolder> withCardsOf(const QList<TeamFolder> &folders, const QList<TeamFolder> &from, const QSet<QUuid> &ids);

// Copies `folders` giving each card the doer that `current` holds for its id.
QList<TeamFolder> withDoers(const QList<TeamFolder> &folders, const QList<TeamFolder> &current);

} // namespace varno::team
