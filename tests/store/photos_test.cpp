// The own photo, team members' photos and the bounded picture loader.

#include "StoreFixture.h"

#include "model/Uuid.h"

#include <QBuffer>
#include <QImageReader>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// Encodes in memory through a QBuffer. PNG is lossless, so exact colours can be compared after
// decoding.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

// RGB32 has no alpha channel, so one found in a stored picture was added by the store.
QImage solid(int w, int h, QColor c)
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(c);
    return i;
}

// The checksum PNG uses for its chunks, computed bit by bit. The term 0u - (crc & 1u) is all ones
// when the low bit is set and zero otherwise, so the polynomial is mixed in only for a set bit.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real PNG whose header claims a size far too large to decode.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    QByteArray bytes = png(solid(2, 2, Qt::red));
    // PNG numbers are big-endian: 200000 is 0x00030D40 and is written as 00 03 0D 40.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    // Eight signature bytes and a four-byte length put the chunk type at 12, so width is at 16,
    // height at 20 and the checksum at 29.
    put32(16, w);
    put32(20, h);
    // The checksum covers type and data. Left as it was, the file could be refused as damaged and
    // the size limit would go untested.
    put32(29, crc32(bytes.mid(12, 17))); // "IHDR" + 13 bytes of data
    return bytes;
}

// Photos are looked up by user id, so a member without one cannot have a picture.
TeamMember member(const QString &name, std::optional<QUuid> userID)
{
    TeamMember m;
    m.id = QUuid::createUuid();
    m.name = name;
    m.userID = userID;
    return m;
}

} // namespace

class PhotosTest : public StoreTest
{
protected:
    // The store writes the id in lower case; on a case-sensitive file system another spelling
    // would miss the file.
    QString photoPath(const QUuid &id) const
    {
        return folder() + u"/team-photos/"_s + Uuid::lowerText(id) + u".png"_s;
    }
};

TEST_F(PhotosTest, MemberPhotoIsStoredAsGivenAndWithdrawnByBadBytes)
{
    Store &st = make();
    const QUuid id = QUuid::createUuid();
    const QByteArray bytes = png(solid(8, 8, Qt::green));
    QSignalSpy spy(&st, &Store::memberPhotosChanged);
    st.setMemberPhoto(id, bytes);
    EXPECT_EQ(spy.count(), 1);
    QFile f(photoPath(id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    f.close();
    EXPECT_EQ(st.memberPhotos().value(id).size(), QSize(8, 8));

    // Bytes that cannot be decoded withdraw the earlier photo, from memory and from disk, and that
    // counts as a change.
    st.setMemberPhoto(id, QByteArray("not an image"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(QFile::exists(photoPath(id)));
    EXPECT_FALSE(st.memberPhotos().contains(id));

    st.setMemberPhoto(QUuid::createUuid(), std::nullopt); // no entry: nothing published
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(PhotosTest, MemberPhotoDecodingIsBounded)
{
    Store &st = make();
    const QUuid huge = QUuid::createUuid();
    // At four bytes a pixel this would need 160 GB, so it has to be refused by the header, before
    // decoding.
    st.setMemberPhoto(huge, pngClaiming(200000, 200000));
    EXPECT_FALSE(st.memberPhotos().contains(huge));
    EXPECT_FALSE(QFile::exists(photoPath(huge)));

    const QUuid big = QUuid::createUuid();
    st.setMemberPhoto(big, png(solid(3000, 1500, Qt::blue)));
    // The longer side is cut to 1024 and the shape is kept: 1500 * 1024 / 3000 = 512.
    EXPECT_EQ(st.memberPhotos().value(big).size(), QSize(1024, 512));

    const QUuid heavy = QUuid::createUuid();
    // A small valid picture followed by 9 MiB of zeros, so it is the byte count that gets it
    // refused and not its dimensions.
    st.setMemberPhoto(heavy, png(solid(8, 8, Qt::blue)) + QByteArray(9 << 20, '\0'));
    EXPECT_FALSE(st.memberPhotos().contains(heavy));
}

TEST_F(PhotosTest, LoadMemberPhotosSkipsWhatIsNotAPhoto)
{
    EXPECT_TRUE(Store::loadMemberPhotos(folder()).isEmpty()); // no folder yet
    QDir(folder()).mkpath(u"team-photos"_s);
    const QUuid good = QUuid::createUuid();
    const QUuid upper = QUuid::createUuid();
    const QUuid junk = QUuid::createUuid();
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(folder() + u"/team-photos/"_s + name);
        // ASSERT_TRUE leaves only this lambda, not the test, and works here because the lambda
        // returns nothing.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(Uuid::text(good) + u".png"_s, png(solid(4, 4, Qt::red))); // upper-case id is fine
    // The id is valid but the extension is in capitals, which is enough to skip the file.
    write(Uuid::lowerText(upper) + u".PNG"_s, png(solid(4, 4, Qt::red)));
    write(u"누군가.png"_s, png(solid(4, 4, Qt::red)));
    write(Uuid::lowerText(junk) + u".png"_s, "junk");
    const QHash<QUuid, QImage> photos = Store::loadMemberPhotos(folder());
    EXPECT_EQ(photos.keys(), QList<QUuid>{good});
    EXPECT_EQ(make().memberPhotos().keys(), QList<QUuid>{good});
}

TEST_F(PhotosTest, PhotoOfAName)
{
    AppState s = fresh();
    const QUuid withPhoto = QUuid::createUuid();
    Team first;
    first.id = QUuid::createUuid();
    first.name = u"첫째"_s;
    first.members = {member(u"지수"_s, QUuid::createUuid()), member(u"하린"_s, std::nullopt)};
    Team second = first;
    second.id = QUuid::createUuid();
    // The same name as in the first team but another user id, and only this one gets a photo.
    second.members = {member(u"지수"_s, withPhoto)};
    s.teams = {first, second};
    s.userName = u" 민수 "_s;
    Store &st = make(s);
    st.setMemberPhoto(withPhoto, png(solid(4, 4, Qt::green)));
    st.setMemberPhoto(QUuid::createUuid(), png(solid(4, 4, Qt::green)));

    EXPECT_TRUE(st.photo(std::nullopt, std::nullopt).isNull());
    EXPECT_TRUE(st.photo(u"하린"_s, std::nullopt).isNull()); // no user id
    EXPECT_FALSE(st.photo(u"지수"_s, std::nullopt).isNull()); // the second team's member
    EXPECT_TRUE(st.photo(u"지수"_s, first.id).isNull());       // only that team
    // A known team limits the search to its members, while an unknown team id does not limit it at
    // all.
    EXPECT_FALSE(st.photo(u"지수"_s, QUuid::createUuid()).isNull());

    st.savePhoto(solid(64, 64, Qt::red), QRectF(0, 0, 64, 64));
    // The user's own trimmed name gives the own photo, even when a team without such a member is
    // named.
    EXPECT_EQ(st.photo(u"민수"_s, first.id).size(), QSize(256, 256));
    EXPECT_EQ(st.photo(u"나"_s, std::nullopt).size(), QSize(256, 256));
}

TEST_F(PhotosTest, SavePhotoCutsTheCentreOfAWideCrop)
{
    Store &st = make();
    int changedCalls = 0;
    st.onPhotoChanged = [&] { ++changedCalls; };
    QImage image(300, 100, QImage::Format_RGB32);
    // Three bands of 100 columns. The centre square of the 300 x 100 crop covers columns 100 to
    // 199, which is exactly the green one.
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 100; ++y)
            image.setPixelColor(x, y, x < 100 ? Qt::red : x < 200 ? Qt::green : Qt::blue);
    st.savePhoto(image, QRectF(0, 0, 300, 100));
    EXPECT_EQ(changedCalls, 1);
    QImage stored(folder() + u"/avatar.png"_s);
    ASSERT_EQ(stored.size(), QSize(256, 256));
    EXPECT_TRUE(stored.hasAlphaChannel()); // 8-bit RGBA
    // Opposite corners must be pure green; a shifted cut would bring red or blue into one of them.
    EXPECT_EQ(stored.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(stored.pixelColor(255, 255), QColor(Qt::green));
    EXPECT_EQ(st.myPhoto().size(), QSize(256, 256));
}

TEST_F(PhotosTest, SquareCutOfAnOddDifferenceStaysSquare)
{
    // 101 x 100 with a red last column: a whole-pixel centred cut leaves it out.
    QImage image = solid(101, 100, Qt::green);
    for (int y = 0; y < 100; ++y)
        image.setPixelColor(100, y, Qt::red);
    // Half the difference is 0.5 pixel. Cutting at column 0 keeps columns 0 to 99; cutting at 0.5
    // would blend red into the last column.
    const std::optional<QByteArray> bytes = Store::squarePNG(image, 100);
    ASSERT_TRUE(bytes);
    QImage out;
    ASSERT_TRUE(out.loadFromData(*bytes, "PNG"));
    ASSERT_EQ(out.size(), QSize(100, 100));
    for (int y = 0; y < 100; ++y)
        ASSERT_EQ(out.pixelColor(99, y), QColor(Qt::green)) << y;
    EXPECT_FALSE(Store::squarePNG(QImage(), 256));
    // A side below one pixel gives no picture, just like an empty image.
    EXPECT_FALSE(Store::squarePNG(image, 0.5));
}

TEST_F(PhotosTest, AFailedSaveKeepsTheOldPhotoAndTellsTheUser)
{
    Store &st = make();
    st.savePhoto(solid(32, 32, Qt::red), QRectF(0, 0, 32, 32));
    const QImage before = st.myPhoto();
    int changedCalls = 0;
    // Attached after the first, successful save, so the count covers only the two failures.
    st.onPhotoChanged = [&] { ++changedCalls; };

    st.savePhoto(solid(32, 32, Qt::blue), QRectF(100, 100, 10, 10)); // nothing of it inside
    EXPECT_EQ(st.toast(), u"사진을 저장하지 못했어요."_s);

    // avatar.png cannot be replaced: a folder stands in its place.
    QFile::remove(folder() + u"/avatar.png"_s);
    // The inner folder keeps avatar.png from being empty, so it cannot simply be replaced by a
    // file.
    QDir(folder()).mkpath(u"avatar.png/x"_s);
    // Clear the first message, otherwise the next check would pass on the old toast.
    st.showToast(QString(), 1);
    st.savePhoto(solid(32, 32, Qt::blue), QRectF(0, 0, 32, 32));
    EXPECT_EQ(st.toast(), u"사진을 저장하지 못했어요."_s);
    EXPECT_EQ(st.myPhoto(), before);
    EXPECT_EQ(changedCalls, 0);
}

TEST_F(PhotosTest, RemovePhotoAlwaysClearsAndTells)
{
    Store &st = make();
    int changedCalls = 0;
    st.onPhotoChanged = [&] { ++changedCalls; };
    QSignalSpy spy(&st, &Store::myPhotoChanged);
    // There is no photo yet, and the callback and the signal still have to come.
    st.removePhoto();
    EXPECT_TRUE(st.myPhoto().isNull());
    EXPECT_EQ(changedCalls, 1);
    EXPECT_EQ(spy.count(), 1);

    st.savePhoto(solid(16, 16, Qt::red), QRectF(0, 0, 16, 16));
    // The first store must be gone before the next one opens the same folder, so that the photo
    // can only come from disk.
    m_store.reset();
    EXPECT_FALSE(make().myPhoto().isNull()); // read back at start
    store().removePhoto();
    EXPECT_FALSE(QFile::exists(folder() + u"/avatar.png"_s));
}

// Answers with a preset path instead of showing a dialog. The path is public so that a test can
// change the answer between two picks.
class FixedPicker : public PhotoPicker
{
public:
    explicit FixedPicker(QString path) : m_path(std::move(path)) {}
    QString chooseImageFile() override { return m_path; }
    QString m_path;
};

TEST_F(PhotosTest, PickPhotoIsBoundedAndUpright)
{
    Store &st = make();
    EXPECT_FALSE(st.pickPhoto()); // no picker

    const QString big = folder() + u"/big.png"_s;
    ASSERT_TRUE(solid(4000, 3000, Qt::gray).save(big));
    FixedPicker picker(big);
    // The store gets a pointer, so later changes to m_path apply to the next pick without setting
    // the picker again.
    st.photoPicker = &picker;
    std::optional<QImage> picked = st.pickPhoto();
    ASSERT_TRUE(picked);
    // Bounded to 2048 on the longer side: 3000 * 2048 / 4000 = 1536.
    EXPECT_EQ(picked->size(), QSize(2048, 1536));

    picker.m_path.clear(); // cancelled
    EXPECT_FALSE(st.pickPhoto());
    picker.m_path = folder() + u"/none.png"_s;
    EXPECT_FALSE(st.pickPhoto());

    // A camera picture stored sideways with an orientation tag (EXIF 6: turn 90° clockwise).
    const QString rotated = folder() + u"/rotated.jpg"_s;
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(solid(40, 20, Qt::white).save(&b, "JPEG"));
    }
    const QByteArray exif = QByteArray::fromHex("FFE10022" "457869660000" "4D4D002A00000008"
                                                "0001" "011200030000000100060000" "00000000");
    // A JPEG opens with a two-byte start marker; the tag segment goes right behind it, before the
    // rest of the picture data.
    jpeg.insert(2, exif);
    {
        QFile f(rotated);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
    }
    QImageReader raw(rotated);
    // With the automatic turn off, this shows that the stored pixels are still 40 x 20, so the 20
    // x 40 below comes from pickPhoto applying the tag.
    raw.setAutoTransform(false);
    ASSERT_EQ(raw.read().size(), QSize(40, 20));
    picker.m_path = rotated;
    picked = st.pickPhoto();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->size(), QSize(20, 40));
}
