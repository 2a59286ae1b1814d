#include "team/SyncSnapshot.h"

#include "model/Json.h"
#include "model/Uuid.h"
#include "store/FileOps.h"
#include "store/SerialQueue.h"

#include <QFile>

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
    if (teams.isEmpty())
        return {};
    QStringList ids;
    for (const QUuid &id : teams)
        ids.append(Uuid::text(id));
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
    for (const QJsonValue &v : doc->array())
        if (const auto id = Uuid::parse(v.toString()))
            out.insert(*id);
    return out;
}

SnapshotWriter::SnapshotWriter(QString path)
    : path_(std::move(path)), queue_(std::make_unique<SerialQueue>("varno.team-sync.save"))
{
}

SnapshotWriter::~SnapshotWriter()
{
    drain();
}

void SnapshotWriter::write(Snapshots snapshots)
{
    queue_->async([path = path_, snapshots = std::move(snapshots)] {
        const QByteArray bytes = encodeSnapshots(snapshots);
        if (bytes.isEmpty())
            return; // nothing to write; the snapshots in memory stay
        fileops::atomicWrite(path, bytes);
    });
}

void SnapshotWriter::writeFile(QString path, QByteArray bytes)
{
    queue_->async([path = std::move(path), bytes = std::move(bytes)] {
        if (bytes.isEmpty())
            QFile::remove(path);
        else
            fileops::atomicWrite(path, bytes);
    });
}

void SnapshotWriter::drain()
{
    queue_->drain();
}

} // namespace varno::team
