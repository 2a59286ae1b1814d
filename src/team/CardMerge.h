#pragma once

// The three-way decisions of a card-sync pass, as pure functions over the
// snapshot (last agreed state), the local folders and the remote folders. All
// folder lists given here are in plain form (no doer, sync precision).

#include "team/TeamRows.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace varno::team {

inline const QString kDefaultFolder = QStringLiteral("기본");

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
PushPlan diff(const QUuid &teamID, const QList<TeamFolder> &from, const QList<TeamFolder> &to);

// Card rows that differ between the snapshot and the local folders.
int pendingChanges(const QUuid &teamID, const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local);

// First sync on this machine: remote cards keep their version and place; local
// cards unknown remotely join the folder of the same name or a new one at the
// end; a brand-new empty team gets one folder "기본".
QList<TeamFolder> firstSyncMerge(const QList<TeamFolder> &local, const QList<TeamFolder> &remote);

// The local edits since the snapshot replayed onto the remote folders, so that
// changes of others arrive while this machine's own edits stay unsent.
QList<TeamFolder> rebase(const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local,
                         const QList<TeamFolder> &remote);

// The end of a pass that has a snapshot.
struct SteadyDecision {
    bool syncAgain = false;                        // edited during the pass: run another pass now
    std::optional<QList<TeamFolder>> snapshot;     // the new snapshot, when it changes
    std::optional<QList<TeamFolder>> apply;        // folders to write into the store
    bool retry = false;                            // schedule the back-off retry
    bool resetRetry = false;                       // the back-off starts afresh
};
SteadyDecision steadyState(const QList<TeamFolder> &snapshot, const QList<TeamFolder> &local,
                           const QList<TeamFolder> &remote, bool pushFailed);

// Copies `folders` giving each card the doer that `current` holds for its id.
QList<TeamFolder> withDoers(const QList<TeamFolder> &folders, const QList<TeamFolder> &current);

} // namespace varno::team
