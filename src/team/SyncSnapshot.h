#pragma once

// The synced snapshot file team-sync.json: each team's folders as last agreed
// with the backend, keyed by the team's upper-case UUID, dates as seconds since
// 2001-01-01.

#include "model/TeamRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace varno {
class SerialQueue;
}

namespace varno::team {

using Snapshots = QHash<QUuid, QList<TeamFolder>>;

// The file's bytes; empty when the folders cannot be written (an invalid date).
QByteArray encodeSnapshots(const Snapshots &snapshots);
// Any fault (malformed JSON, one bad folder or card) gives an empty map; keys
// that are no UUID are skipped.
Snapshots decodeSnapshots(const QByteArray &bytes);
// Reads the file; missing or unreadable gives an empty map.
Snapshots loadSnapshots(const QString &path);

// The teams whose leave has not reached the backend yet (team-leaving.json):
// a JSON array of upper-case team ids. Anything unreadable gives an empty set.
QByteArray encodeLeaving(const QSet<QUuid> &teams);
QSet<QUuid> loadLeaving(const QString &path);

// A remote team's name and description as the backend last had them (team-info.json): what a
// member changed here since then is theirs to send, at the next start if a quit came first.
struct SyncedInfo {
    QString name;
    QString desc;
    bool operator==(const SyncedInfo &) const = default;
};
using SyncedInfos = QHash<QUuid, SyncedInfo>;
// What team-info.json told. A team whose entry cannot be read is `unsure`: what this machine holds
// for it may be an edit that never went out, so it is never taken for agreed. `unreadable`: the
// file itself could not be read (damaged, not JSON). Team sync takes every remote team the file
// does not name, the file missing included, as unsure.
struct SyncedInfosRead {
    SyncedInfos infos;
    QSet<QUuid> unsure;
    bool unreadable = false;
};
// Keyed by upper-case team id; an unsure team is written as an entry without a name, so it stays
// unsure across a restart. Empty bytes for no teams.
QByteArray encodeSyncedInfos(const SyncedInfos &infos, const QSet<QUuid> &unsure = {});
SyncedInfosRead decodeSyncedInfos(const QByteArray &bytes);
SyncedInfosRead loadSyncedInfos(const QString &path);

// Writes the file off the main thread, on the serial queue
// "varno.team-sync.save", each job with its own copy; the last job queued wins.
// Every member may be called from any thread.
class SnapshotWriter {
public:
    explicit SnapshotWriter(QString path);
    ~SnapshotWriter(); // drains

    void write(Snapshots snapshots);
    // For Store::saveNow: queues `snapshots` once that state write was tried, so
    // the file is never ahead of state.json. After a failed state write the copy
    // is dropped (the older pair on disk is safe) and behind() turns true until
    // a later one is written. The callback may outlive this writer.
    std::function<void(bool written)> afterState(Snapshots snapshots);
    bool behind() const;
    // Replaces another small file on the same queue; empty bytes remove it.
    void writeFile(QString path, QByteArray bytes);
    // Blocks until every snapshot handed to a state save has been passed on or
    // dropped, and every queued write has finished.
    void drain();
    const QString &path() const;

private:
    struct Shared;
    struct Handoff;
    std::shared_ptr<Shared> shared_;
};

} // namespace varno::team
