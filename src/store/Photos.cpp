// The user's own photo (avatar.png, 256 x 256) and team members' photos
// (team-photos/<user id>.png, bytes as downloaded). Every decode is bounded.

#include "model/Uuid.h"
#include "store/FileOps.h"
#include "store/Store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kPickedMaxSide = 2048;
constexpr int kMemberMaxSide = 1024;          // avatars never show larger
constexpr qsizetype kMemberMaxBytes = 8 << 20; // a photo from the backend, not a camera raw
// The limit itself passes: 10,000 x 10,000 is accepted, 20,000 x 6,000 is refused.
constexpr qint64 kMaxDeclaredPixels = 100'000'000;

const QString kTeamPhotos = u"team-photos"_s;

// Reads at most maxSide on the longer side, upright. Refuses what is not an
// image and images whose declared size is absurd.
std::optional<QImage> readBounded(QImageReader &reader, int maxSide)
{
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    // Some formats tell no size before decoding; those skip both checks here and are only shrunk
    // after the read.
    if (declared.isValid()) {
        // Widened before multiplying, because two large sides would overflow an int.
        if (qint64(declared.width()) * declared.height() > kMaxDeclaredPixels)
            return std::nullopt;
        // Asks the decoder for the smaller size up front, sparing a full-size image: 4000 x 3000
        // with a maxSide of 2048 is read as 2048 x 1536.
        if (std::max(declared.width(), declared.height()) > maxSide)
            reader.setScaledSize(declared.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches images whose size was unknown beforehand and still came out too large.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> decodeMemberBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMemberMaxBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader only points at the buffer, so the buffer has to outlive it.
    QImageReader reader(&buffer);
    return readBounded(reader, kMemberMaxSide);
}

std::optional<QImage> decodeMemberFile(const QString &path)
{
    QFile file(path);
    // The size is checked before readAll, so an oversized file is not pulled into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMemberMaxBytes)
        return std::nullopt;
    return decodeMemberBytes(file.readAll());
}

} // namespace

std::optional<QImage> Store::loadPictureFile(const QString &path)
{
    QImageReader reader(path);
    return readBounded(reader, kPickedMaxSide);
}

QHash<QUuid, QImage> Store::loadMemberPhotos(const QString &appFolder)
{
    QHash<QUuid, QImage> out;
    const QDir dir(appFolder + u'/' + kTeamPhotos);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QFileInfo &info : entries) {
        if (info.suffix() != u"png"_s)
            continue;
        // The base name must parse as a user id, matching the path setMemberPhoto writes; other
        // files are skipped, as are photos that fail to decode.
        const std::optional<QUuid> id = Uuid::parse(info.completeBaseName());
        if (!id)
            continue;
        if (std::optional<QImage> image = decodeMemberFile(info.filePath()))
            out.insert(*id, *image);
    }
    return out;
}

void Store::setMemberPhoto(const QUuid &userID, const std::optional<QByteArray> &bytes)
{
    const QString folder = m_folder + u'/' + kTeamPhotos;
    const QString path = folder + u'/' + Uuid::lowerText(userID) + u".png"_s;
    // Decoded before anything is written, so bytes that are no usable image do not reach the disk.
    // They count as a withdrawal, just like no bytes.
    const std::optional<QImage> image = bytes ? decodeMemberBytes(*bytes) : std::nullopt;
    if (image) {
        QDir().mkpath(folder);
        varno::fileops::atomicWrite(path, *bytes); // a failure only costs the photo at the next start
        m_memberPhotos.insert(userID, *image);
        Q_EMIT memberPhotosChanged();
        return;
    }
    // Nothing usable: the photo was withdrawn.
    QFile::remove(path);
    // Signals only when a photo was actually held, so repeated withdrawals stay silent.
    if (m_memberPhotos.remove(userID) > 0)
        Q_EMIT memberPhotosChanged();
}

QImage Store::photo(const std::optional<QString> &name, const std::optional<QUuid> &teamID,
                    const std::optional<QUuid> &userID) const
{
    if (!name)
        return QImage();
    // With both ids known they alone decide, and the name is not consulted even if no photo is
    // held; the result is then a null image. Names serve only when an id is missing.
    if (userID && m_myUserID) {
        if (*userID == *m_myUserID)
            return m_myPhoto;
        return m_memberPhotos.value(*userID);
    }
    if (isMe(name))
        return m_myPhoto;
    QList<Team> teams;
    // The search stays within the given team if it is found, otherwise it covers all teams in
    // order.
    if (std::optional<Team> t = team(teamID))
        teams.append(*t);
    else
        teams = m_s.teams;
    for (const Team &t : teams) {
        for (const TeamMember &m : t.members) {
            if (m.name != *name)
                continue;
            // A member without an id or a held photo does not end the search; the next team may
            // have one under the same name.
            if (m.userID) {
                const auto it = m_memberPhotos.constFind(*m.userID);
                if (it != m_memberPhotos.constEnd())
                    return *it;
            }
            break; // only the first member of that name in each team
        }
    }
    return QImage();
}

std::optional<QByteArray> Store::squarePNG(const QImage &image, double side)
{
    const int w = image.width();
    const int h = image.height();
    const int m = std::min(w, h);
    // Truncated, so a side of 0.5 becomes 0 and is refused below.
    const int px = static_cast<int>(side);
    if (m <= 0 || px <= 0)
        return std::nullopt;
    // Whole-pixel origin: the cut stays exactly square for any difference of sides.
    const QImage cut = image.copy(QRect((w - m) / 2, (h - m) / 2, m, m));
    if (cut.isNull())
        return std::nullopt;
    // Premultiplied alpha keeps the colour of transparent pixels from bleeding into the edges when
    // smoothing averages neighbours.
    const QImage scaled = cut.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (scaled.isNull() || !scaled.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

void Store::savePhoto(const QImage &image, const QRectF &crop)
{
    const auto fail = [this] { showToast(u"사진을 저장하지 못했어요."_s, 2.6); };
    if (image.isNull())
        return fail();
    // Grows the crop outward to whole pixels, then clips it to the image: a crop from 10.4 to
    // 110.4 covers pixels 10 to 110. One wholly outside ends up empty and fails.
    const QRect cut = crop.toAlignedRect().intersected(image.rect());
    if (cut.isEmpty())
        return fail();
    const std::optional<QByteArray> png = squarePNG(image.copy(cut), 256);
    if (!png)
        return fail();
    // Written before the photo in memory changes, so a failed write leaves the current photo in
    // place.
    if (!varno::fileops::atomicWrite(m_folder + u"/avatar.png"_s, *png).ok)
        return fail();
    // Read back from the encoded bytes, so the photo shown is the same 256-pixel one a later start
    // would load.
    QImage stored;
    stored.loadFromData(*png, "PNG");
    setMyPhoto(stored);
    if (onPhotoChanged)
        onPhotoChanged();
}

void Store::removePhoto()
{
    QFile::remove(m_folder + u"/avatar.png"_s);
    setMyPhoto(QImage());
    if (onPhotoChanged)
        onPhotoChanged();
}

// Gives nothing when there is no picker, no file was chosen or the file cannot be decoded. The
// picture is only returned here; savePhoto is what stores it.
std::optional<QImage> Store::pickPhoto()
{
    if (!photoPicker)
        return std::nullopt;
    const QString path = photoPicker->chooseImageFile();
    if (path.isEmpty())
        return std::nullopt;
    return loadPictureFile(path);
}

void Store::setMyPhoto(const QImage &image)
{
    m_myPhoto = image;
    Q_EMIT myPhotoChanged();
}
