/*
 * Turns snapshots, leaving teams and synced names into JSON bytes and back, and writes files one
 * after another on a serial queue. SnapshotWriter keeps its state in a Shared object owned by
 * shared_ptr, because callbacks from afterState() may still hold it after the writer is gone. A
 * snapshot given to afterState() waits in a Handoff until the state save reports back, then is
 * queued or dropped. drain() therefore waits for the handoffs first and for the queue second.
 */
#include "team/SyncSnapshot.h"

#include "model/Json.h"
#include "model/Uuid.h"
#include "store/FileOps.h"
#include "store/SerialQueue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <mutex>

namespace varno::team {

QByteArray encodeSnapshots(const Snapshots &snapshots)
{
    JsonOut out(DateForm::ReferenceSeconds);
    out.beginObject();
    for (auto it = snapshots.constBegin(); it != snapshots.constEnd(); ++it) {
        out.key(Uuid::text(it.key()));
        writeValue(out, it.value());
    }
    out.endObject();
    // One value that cannot be written empties the whole result, so no partial document comes out;
    // the queued job in Shared::write takes empty bytes as a reason to leave the file alone.
    if (!out.ok())
        return {};
    return out.takeBytes();
}

Snapshots decodeSnapshots(const QByteArray &bytes)
{
    const Result<QJsonDocument> doc = parseJson(bytes);
    if (!doc || !doc->isObject())
        return {};
    const QJsonObject o = doc->object();
    Snapshots out;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        // The folders are decoded before the key is looked at, so bad folders empty the map even
        // under a key that is no UUID.
        Result<QList<TeamFolder>> folders = decodeJson<QList<TeamFolder>>(it.value(), DateForm::ReferenceSeconds);
        if (!folders)
            return {};
        const auto id = Uuid::parse(it.key());
        // A hand-edited file may name one team twice in different letter case:
        // the upper-case (written) form wins.
        if (id && (!out.contains(*id) || it.key() == Uuid::text(*id)))
            out.insert(*id, std::move(*folders));
    }
    return out;
}

Snapshots loadSnapshots(const QString &path)
{
    QByteArray bytes;
    if (fileops::readWhole(path, &bytes) != fileops::ReadStatus::Ok)
        return {};
    return decodeSnapshots(bytes);
}

QByteArray encodeLeaving(const QSet<QUuid> &teams)
{
    // Passed to SnapshotWriter::writeFile, empty bytes remove the file instead of leaving an empty
    // array behind.
    if (teams.isEmpty())
        return {};
    QStringList ids;
    for (const QUuid &id : teams)
        ids.append(Uuid::text(id));
    // A QSet has no fixed iteration order; sorting gives the same bytes for the same teams.
    ids.sort();
    return QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
}

QSet<QUuid> loadLeaving(const QString &path)
{
    QByteArray bytes;
    if (fileops::readWhole(path, &bytes) != fileops::ReadStatus::Ok)
        return {};
    const Result<QJsonDocument> doc = parseJson(bytes);
    if (!doc || !doc->isArray())
        return {};
    QSet<QUuid> out;
    // An entry that does not parse as an id is skipped and the others still count, unlike
    // decodeSnapshots, where one bad value drops everything.
    for (const QJsonValue &v : doc->array())
        if (const auto id = Uuid::parse(v.toString()))
            out.insert(*id);
    return out;
}

QByteArray encodeSyncedInfos(const SyncedInfos &infos, const QSet<QUuid> &unsure)
{
    if (infos.isEmpty() && unsure.isEmpty())
        return {};
    QJsonObject o;
    // decodeSyncedInfos does not read the "unsure" key: the missing name and desc are what make
    // the team unsure again.
    for (const QUuid &id : unsure)
        o.insert(Uuid::text(id), QJsonObject{{QStringLiteral("unsure"), true}});
    // A team in both arguments is written as unsure only. Inserting its info here would replace
    // the marker, since a JSON object holds one value per key.
    for (auto it = infos.constBegin(); it != infos.constEnd(); ++it)
        if (!unsure.contains(it.key()))
            o.insert(Uuid::text(it.key()),
                     QJsonObject{{QStringLiteral("name"), it->name}, {QStringLiteral("desc"), it->desc}});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

SyncedInfosRead decodeSyncedInfos(const QByteArray &bytes)
{
    SyncedInfosRead out;
    const Result<QJsonDocument> doc = parseJson(bytes);
    if (!doc || !doc->isObject()) {
        out.unreadable = true;
        return out;
    }
    const QJsonObject o = doc->object();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const auto id = Uuid::parse(it.key());
        if (!id) {
            // Whose entry this was is lost with its key.
            out.unreadable = true;
            continue;
        }
        const QJsonValue name = it->toObject().value(QStringLiteral("name"));
        const QJsonValue desc = it->toObject().value(QStringLiteral("desc"));
        // Two keys may parse to the same team, and one bad entry makes it unsure in either order:
        // after a good entry the bad one removes the info, and after a bad one the contains() test
        // keeps the good one out.
        if (it->isObject() && name.isString() && desc.isString() && !out.unsure.contains(*id))
            out.infos.insert(*id, SyncedInfo{name.toString(), desc.toString()});
        else {
            out.infos.remove(*id);
            out.unsure.insert(*id);
        }
    }
    return out;
}

SyncedInfosRead loadSyncedInfos(const QString &path)
{
    QByteArray bytes;
    switch (fileops::readWhole(path, &bytes)) {
    case fileops::ReadStatus::Ok:
        return decodeSyncedInfos(bytes);
    // A missing file is no damage, so `unreadable` stays false; other read failures set it.
    case fileops::ReadStatus::Missing:
        return {};
    default:
        return SyncedInfosRead{{}, {}, true};
    }
}

// The queue and the handoff count, shared with callbacks that a state save runs later.
struct SnapshotWriter::Shared {
    explicit Shared(QString p) : path(std::move(p)), queue("varno.team-sync.save") {}

    void write(Snapshots snapshots)
    {
        // The job owns copies of the path and the snapshots and does not capture `this`, so later
        // changes by the caller cannot reach it.
        queue.async([path = path, snapshots = std::move(snapshots)] {
            const QByteArray bytes = encodeSnapshots(snapshots);
            if (bytes.isEmpty())
                return; // nothing to write; the snapshots in memory stay
            fileops::atomicWrite(path, bytes);
        });
    }

    const QString path;
    SerialQueue queue;
    // Guards `pending` and `behind`; drain() sleeps on `idle` with it.
    mutable std::mutex lock;
    std::condition_variable idle;
    int pending = 0;     // handed to a state save, not yet passed on
    bool behind = false; // the last handoff was dropped
};

// One snapshot waiting for its state write. Settles exactly once: when run, or
// when the store drops the callback unrun (then the snapshot counts as dropped).
struct SnapshotWriter::Handoff {
    Handoff(std::shared_ptr<Shared> s, Snapshots snaps) : shared(std::move(s)), snapshots(std::move(snaps)) {}
    // Runs when the last copy of the callback is destroyed. Without this settle, an unrun callback
    // would leave `pending` above zero and drain() would wait forever.
    ~Handoff()
    {
        if (!settled)
            settle(false);
    }

    void settle(bool written)
    {
        settled = true;
        // Queued before the count drops, so drain() never misses it.
        if (written)
            shared->write(std::move(snapshots));
        std::lock_guard guard(shared->lock);
        // Tells about the latest handoff to settle only: a dropped one sets it, the next written
        // one clears it. A direct write() does not touch it.
        shared->behind = !written;
        --shared->pending;
        shared->idle.notify_all();
    }

    std::shared_ptr<Shared> shared;
    Snapshots snapshots;
    bool settled = false;
};

SnapshotWriter::SnapshotWriter(QString path) : shared_(std::make_shared<Shared>(std::move(path))) {}

SnapshotWriter::~SnapshotWriter()
{
    // Blocks as long as a callback from afterState() is still held somewhere without having run.
    drain();
}

void SnapshotWriter::write(Snapshots snapshots)
{
    shared_->write(std::move(snapshots));
}

std::function<void(bool)> SnapshotWriter::afterState(Snapshots snapshots)
{
    {
        // Counted before the callback is handed out, so a drain() on another thread already waits
        // for it.
        std::lock_guard guard(shared_->lock);
        ++shared_->pending;
    }
    // std::function needs a copyable callable, so the Handoff sits behind a shared_ptr. All copies
    // of the callback share one `settled` flag, and a second call does nothing.
    auto handoff = std::make_shared<Handoff>(shared_, std::move(snapshots));
    return [handoff](bool written) {
        if (!handoff->settled)
            handoff->settle(written);
    };
}

bool SnapshotWriter::behind() const
{
    std::lock_guard guard(shared_->lock);
    return shared_->behind;
}

void SnapshotWriter::writeFile(QString path, QByteArray bytes)
{
    shared_->queue.async([path = std::move(path), bytes = std::move(bytes)] {
        if (bytes.isEmpty())
            QFile::remove(path);
        else
            fileops::atomicWrite(path, bytes);
    });
}

const QString &SnapshotWriter::path() const
{
    return shared_->path;
}

void SnapshotWriter::drain()
{
    {
        // Handoffs come first because settling one may queue a write; draining the queue before
        // that would miss it.
        std::unique_lock guard(shared_->lock);
        shared_->idle.wait(guard, [this] { return shared_->pending == 0; });
    }
    shared_->queue.drain();
}

} // namespace varno::team
