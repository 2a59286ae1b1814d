/*
 * Tests the JSON forms of the synced card snapshots and team infos, and the writer that puts
 * snapshots on disk. The writer tests read the file back after drain() or the writer's
 * destruction, since until then it may hold an older state. A snapshot handed over through
 * afterState() may reach the disk once its callback gets true, which keeps it from running ahead
 * of the state file. Damaged snapshots read as none at all, while team infos are judged entry by
 * entry.
 */
#include "team/SyncSnapshot.h"

#include "TeamFixtures.h"
#include "model/Uuid.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace varno::team;
using namespace teamtest;

TEST(SyncSnapshot, RoundTripKeepsFractionsAndWritesUpperCaseIds)
{
    TeamCard c = card(1);
    // The milliseconds matter: a format with whole seconds would pass 589 ms and 1 ms back as 0,
    // and the comparison at the end would fail.
    c.createdAt = at(1, 589);
    c.doneAt = at(2, 1);
    c.assignee = "하나";
    // The second team has no folders, and team 900 has a folder without cards. Both must come back
    // as empty entries, not vanish.
    const Snapshots in{{id(900), {folder("A", {c}), folder("B")}}, {id(901), {}}};
    const QByteArray bytes = encodeSnapshots(in);
    EXPECT_TRUE(bytes.contains(::Uuid::text(id(900)).toUtf8()));
    EXPECT_FALSE(bytes.contains("doer"));
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    // Dates are seconds since 2001-01-01, fraction included.
    const double created = o.value(::Uuid::text(id(900))).toArray()[0].toObject()["cards"].toArray()[0].toObject()["createdAt"].toDouble();
    // 1767225600, the base of at(), less the 978307200 s between 1970 and 2001 gives 788918400;
    // at(1, 589) adds 1.589.
    EXPECT_DOUBLE_EQ(created, 788918400.0 + 1.589);
    EXPECT_EQ(decodeSnapshots(bytes), in);
}

// One card without its date or one folder without its cards empties the whole result, not just
// that entry. A key that is no id is skipped, and an id in lower case is accepted although writing
// uses upper case.
TEST(SyncSnapshot, ReadingIsAllOrNothingButSkipsForeignKeys)
{
    const QString team = ::Uuid::text(id(900));
    // The card id goes into this text first. The two-argument arg() calls below then replace both
    // places in one pass, so nothing inside the inserted text is taken for a placeholder.
    const QString folderJson = R"([{"name":"A","cards":[{"id":"%1","text":"t","note":"","createdAt":1.5}]}])";
    struct Case {
        const char *name;
        QByteArray bytes;
        int teams;
    } cases[] = {
        {"valid", QStringLiteral("{\"%1\":%2}").arg(team, folderJson.arg(::Uuid::text(id(1)))).toUtf8(), 1},
        {"foreign key skipped",
         QStringLiteral("{\"notes\":[],\"%1\":%2}").arg(team, folderJson.arg(::Uuid::text(id(1)))).toUtf8(), 1},
        {"lower-case key", QStringLiteral("{\"%1\":[]}").arg(team.toLower()).toUtf8(), 1},
        {"card without createdAt",
         QStringLiteral("{\"%1\":[{\"name\":\"A\",\"cards\":[{\"id\":\"%2\",\"text\":\"t\",\"note\":\"\"}]}]}")
             .arg(team, ::Uuid::text(id(1)))
             .toUtf8(),
         0},
        {"folder without cards", QStringLiteral("{\"%1\":[{\"name\":\"A\"}]}").arg(team).toUtf8(), 0},
        {"not json", "{", 0},
        {"an array", "[]", 0},
        {"empty object", "{}", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeSnapshots(c.bytes).size(), c.teams) << c.name;
}

TEST(SyncSnapshot, WriterReplacesTheFileWithTheLastState)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("team-sync.json");
    EXPECT_TRUE(loadSnapshots(path).isEmpty());
    {
        SnapshotWriter writer(path);
        for (int i = 0; i < 20; ++i)
            writer.write(Snapshots{{id(900), {folder(QStringLiteral("F%1").arg(i))}}});
        // An empty state in the middle tells replacing from merging: if writes were merged, team
        // 900 would still be in the file and the size below would be 2.
        writer.write({});
        writer.write(Snapshots{{id(901), {folder("last")}}});
    } // drains
    const Snapshots read = loadSnapshots(path);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.value(id(901))[0].name, "last");
}

TEST(SyncSnapshot, AHandoffIsWrittenOnlyAfterASuccessfulStateWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("team-sync.json");
    const Snapshots first{{id(900), {folder("first")}}};
    const Snapshots second{{id(900), {folder("second")}}};
    SnapshotWriter writer(path);

    // The state write failed: the older file stays, and the writer knows it is behind.
    writer.write(first);
    // Calling the returned function with false plays the part of a state write that failed.
    writer.afterState(second)(false);
    writer.drain();
    EXPECT_EQ(loadSnapshots(path), first);
    EXPECT_TRUE(writer.behind());

    // A callback the store drops without running counts as a failed write and never holds drain().
    writer.afterState(second);
    writer.drain();
    EXPECT_TRUE(writer.behind());

    writer.afterState(second)(true);
    writer.drain();
    EXPECT_EQ(loadSnapshots(path), second);
    EXPECT_FALSE(writer.behind());
}

TEST(SyncSnapshot, TheWriterWaitsForHandoffsStillBehindAStateWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("team-sync.json");
    const Snapshots last{{id(901), {folder("last")}}};
    // Declared outside the block because the writer has to be destroyed while this thread is still
    // waiting to run its callback.
    std::thread stateSaver;
    {
        SnapshotWriter writer(path);
        // The state save thread runs the callback after the writer began to go away.
        stateSaver = std::thread([callback = writer.afterState(last)] {
            // The pause lets the block below end first, so the callback meets a writer whose
            // destructor is already running.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            callback(true);
        });
    } // waits for the handoff, then drains
    // Read before the join: the file must be complete because the destructor waited, not because
    // the thread has ended.
    EXPECT_EQ(loadSnapshots(path), last);
    stateSaver.join();
}

// team-info.json: an entry that cannot be read leaves its team unsure (never agreed), a file that
// cannot be read leaves every team unsure, and an unsure team stays so across a write.
TEST(SyncSnapshot, TeamInfoThatCannotBeReadIsNeverTakenForAgreed)
{
    const QString a = ::Uuid::text(id(900));
    const QString b = ::Uuid::text(id(901));
    struct Case {
        const char *name;
        QByteArray bytes;
        int agreed;
        // Teams whose entry was found but could not be read in full; they must not be counted in
        // `agreed` as well.
        QSet<QUuid> unsure;
        bool unreadable;
    } cases[] = {
        {"whole", QStringLiteral(R"({"%1":{"name":"팀","desc":""}})").arg(a).toUtf8(), 1, {}, false},
        {"one entry without its description",
         QStringLiteral(R"({"%1":{"name":"팀","desc":""},"%2":{"name":"팀"}})").arg(a, b).toUtf8(), 1, {id(901)}, false},
        {"one entry not an object", QStringLiteral(R"({"%1":"팀"})").arg(a).toUtf8(), 0, {id(900)}, false},
        {"a key that names no team", QStringLiteral(R"({"%1":{"name":"팀","desc":""},"x":{}})").arg(a).toUtf8(), 1, {}, true},
        {"cut short", QStringLiteral(R"({"%1":{"name":"팀)").arg(a).toUtf8(), 0, {}, true},
        {"an array", "[]", 0, {}, true},
        {"empty", "", 0, {}, true},
    };
    for (const Case &c : cases) {
        const SyncedInfosRead read = decodeSyncedInfos(c.bytes);
        EXPECT_EQ(read.infos.size(), c.agreed) << c.name;
        EXPECT_EQ(read.unsure, c.unsure) << c.name;
        EXPECT_EQ(read.unreadable, c.unreadable) << c.name;
    }

    // Writing carries the unsure id along, and reading it back must not turn it into an agreed
    // info.
    const SyncedInfosRead again = decodeSyncedInfos(encodeSyncedInfos({{id(900), {"팀", "설명"}}}, {id(901)}));
    EXPECT_EQ(again.infos, (SyncedInfos{{id(900), {"팀", "설명"}}}));
    EXPECT_EQ(again.unsure, QSet<QUuid>{id(901)});
    EXPECT_FALSE(again.unreadable);

    // No file is no damage: teams made before the file existed count as agreed.
    QTemporaryDir dir;
    // A missing file differs from an empty one: the "empty" row above counts as unreadable, this
    // does not.
    const SyncedInfosRead none = loadSyncedInfos(dir.path() + "/team-info.json");
    EXPECT_FALSE(none.unreadable);
    EXPECT_TRUE(none.infos.isEmpty() && none.unsure.isEmpty());
}
