// The state read ahead while the process starts: the store takes it once, for its own file only,
// and a file that cannot be read is handled as if the store had read it itself.
#include "store/StatePreload.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varno;

namespace {

void writeState(const QString &folder, const QString &userName)
{
    AppState s;
    s.userName = userName;
    QFile f(folder + QStringLiteral("/state.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeState(s).value());
}

QString userOfStoreIn(const QString &folder)
{
    StoreOptions o;
    o.folder = folder;
    Store store(o);
    return store.s().userName;
}

TEST(StatePreload, TheStoreTakesTheReadOnceAndOnlyForItsOwnFile)
{
    QTemporaryDir dir, other;
    writeState(dir.path(), QStringLiteral("읽어 둔 이름"));
    writeState(other.path(), QStringLiteral("다른 폴더"));
    {
        StatePreload preload(dir.path() + QStringLiteral("/state.json"));
        // Another folder's store reads its own file and leaves the preload alone.
        EXPECT_EQ(userOfStoreIn(other.path()), QStringLiteral("다른 폴더"));
        EXPECT_FALSE(StatePreload::take(QStringLiteral("/nowhere/state.json")).has_value());
        EXPECT_EQ(userOfStoreIn(dir.path()), QStringLiteral("읽어 둔 이름"));
        // Taken once: a change made since reaches the next store, which reads the file.
        writeState(dir.path(), QStringLiteral("바뀐 이름"));
        EXPECT_EQ(userOfStoreIn(dir.path()), QStringLiteral("바뀐 이름"));
    }
    // Once the preload has ended, nothing is left to take.
    EXPECT_FALSE(StatePreload::take(dir.path() + QStringLiteral("/state.json")).has_value());
}

TEST(StatePreload, AnUnreadableFileIsKeptAsTheStoreWouldKeepIt)
{
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("state.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    StatePreload preload(dir.filePath(QStringLiteral("state.json")));
    const Store::Loaded loaded = Store::load(dir.filePath(QStringLiteral("state.json")));
    EXPECT_TRUE(loaded.note.has_value());
    EXPECT_FALSE(loaded.blockSaves);
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("state-*.json")}, QDir::Files);
    EXPECT_EQ(kept.size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("state.json"))));
}

TEST(StatePreload, AMissingFileGivesAFreshState)
{
    QTemporaryDir dir;
    StatePreload preload(dir.filePath(QStringLiteral("state.json")));
    const Store::Loaded loaded = Store::load(dir.filePath(QStringLiteral("state.json")));
    EXPECT_FALSE(loaded.note.has_value());
    EXPECT_FALSE(loaded.blockSaves);
    EXPECT_TRUE(loaded.state.userName.isEmpty());
}

// A preload may hold its decoding until the toolkit has started. Whatever comes first (the
// release, the store taking it, or the preload ending untaken) lets it go: none of them waits
// on a decoding that nothing would start.
TEST(StatePreload, AHeldDecodingIsLetGoByWhicheverComesFirst)
{
    enum class Then { Release, Take, End, HeldTwice };
    for (const Then then : {Then::Release, Then::Take, Then::End, Then::HeldTwice}) {
        SCOPED_TRACE(int(then));
        QTemporaryDir dir;
        writeState(dir.path(), QStringLiteral("붙잡아 둔 이름"));
        const QString file = dir.filePath(QStringLiteral("state.json"));
        {
            StatePreload preload(file, StatePreload::Decoding::WhenReleased);
            if (then == Then::HeldTwice) {
                // The first preload stands; the second neither starts nor holds anything.
                StatePreload again(file, StatePreload::Decoding::WhenReleased);
            }
            if (then == Then::Release)
                StatePreload::releaseDecoding();
            if (then != Then::End) {
                EXPECT_EQ(userOfStoreIn(dir.path()), QStringLiteral("붙잡아 둔 이름"));
            }
        }
        // Nothing is left held for the next preload.
        StatePreload next(file, StatePreload::Decoding::WhenReleased);
        EXPECT_EQ(userOfStoreIn(dir.path()), QStringLiteral("붙잡아 둔 이름"));
    }
}

} // namespace
