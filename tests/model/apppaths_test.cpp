/*
 * Checks where the app keeps its data and how a folder under the former name is taken over. The
 * prepare() tests build a temporary parent folder, start a LogCapture and then compare both the
 * disk and the messages collected in g_log. The dir() tests steer the parent through an override
 * or the environment; because dir() remembers its answer for the whole process, they clear the
 * override again at the end.
 */
#include "model/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Global because a Qt message handler is a plain function and cannot carry an object of its own.
QStringList g_log;

void capture(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_log.append(msg);
}

// Starts with an empty log and puts the earlier handler back when the scope ends, also when an
// assertion leaves the test early. Create it after the setup and before the call under test.
struct LogCapture
{
    LogCapture()
    {
        g_log.clear();
        previous = qInstallMessageHandler(capture);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

// The folder must already exist. A failed open is recorded but ends only this helper; the calling
// test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(AppPathsPrepare, OnlyFormerFolderIsMoved)
{
    QTemporaryDir base;
    QDir().mkpath(base.path() + u"/Ormyn/team-photos"_s);
    writeFile(base.path() + u"/Ormyn/state.json"_s, "{}");
    LogCapture log;
    const QString dir = AppPaths::prepare(base.path());
    EXPECT_EQ(dir, base.path() + u"/varno"_s);
    EXPECT_TRUE(QFileInfo::exists(dir + u"/state.json"_s));
    EXPECT_TRUE(QFileInfo(dir + u"/team-photos"_s).isDir());
    EXPECT_FALSE(QFileInfo::exists(base.path() + u"/Ormyn"_s));
    // Comparing the whole list also proves that nothing else was logged.
    EXPECT_EQ(g_log, QStringList{u"[varno] 예전 폴더(Ormyn)를 varno 로 옮겼습니다."_s});
}

TEST(AppPathsPrepare, NothingMovesWhenTheNewFolderExistsOrNothingIsThere)
{
    const struct
    {
        const char *name;
        bool former;
        bool current;
    } cases[] = {{"both", true, true}, {"only new", false, true}, {"neither", false, false}};
    for (const auto &c : cases) {
        QTemporaryDir base;
        // The comma operator makes the folder first and then yields the file's path, all within
        // one argument.
        if (c.former)
            writeFile((QDir().mkpath(base.path() + u"/Ormyn"_s), base.path() + u"/Ormyn/state.json"_s), "old");
        if (c.current)
            QDir().mkpath(base.path() + u"/varno"_s);
        LogCapture log;
        const QString dir = AppPaths::prepare(base.path());
        EXPECT_TRUE(QFileInfo(dir).isDir()) << c.name;
        // With both folders present, nothing is merged: the old file stays where it was and does
        // not show up in the new folder.
        EXPECT_FALSE(QFileInfo::exists(dir + u"/state.json"_s)) << c.name;
        EXPECT_EQ(QFileInfo::exists(base.path() + u"/Ormyn/state.json"_s), c.former) << c.name;
        EXPECT_TRUE(g_log.isEmpty()) << c.name;
    }
}

// The move does not look at what kind of entry it finds, so the returned path can be a plain file.
TEST(AppPathsPrepare, AFileAtTheFormerPlaceIsMovedLikeAFolder)
{
    QTemporaryDir base;
    writeFile(base.path() + u"/Ormyn"_s, "a plain file");
    LogCapture log;
    const QString dir = AppPaths::prepare(base.path());
    EXPECT_TRUE(QFileInfo(dir).isFile());
    EXPECT_FALSE(QFileInfo::exists(base.path() + u"/Ormyn"_s));
    EXPECT_EQ(g_log.size(), 1);
}

TEST(AppPathsPrepare, FailedMoveIsLoggedAndLeavesTheFormerFolder)
{
    // Root may write regardless of the permission bits, so the move would succeed and there would
    // be no failure to observe.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    QTemporaryDir base;
    QDir().mkpath(base.path() + u"/parent/Ormyn"_s);
    writeFile(base.path() + u"/parent/Ormyn/state.json"_s, "{}");
    const QString parent = base.path() + u"/parent"_s;
    // Renaming an entry needs write permission on the folder that holds it. Read and search
    // permission stay, so the former folder can still be found.
    QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner);
    LogCapture log;
    const QString dir = AppPaths::prepare(parent);
    // Restored before the checks, so the temporary tree can be deleted even if an assertion ends
    // the test.
    QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(QFileInfo::exists(parent + u"/Ormyn/state.json"_s));
    ASSERT_EQ(g_log.size(), 1);
    EXPECT_TRUE(g_log.at(0).startsWith(u"[varno] 예전 폴더를 옮기지 못했습니다: "_s));
    // Longer than the fixed text, so a reason must follow it.
    EXPECT_GT(g_log.at(0).size(), QStringLiteral("[varno] 예전 폴더를 옮기지 못했습니다: ").size());
}

TEST(AppPathsDir, WorkedOutOnceAndKept)
{
    QTemporaryDir base;
    AppPaths::setParentForTesting(base.path() + u"/deep/share"_s);
    const QString dir = AppPaths::dir();
    EXPECT_EQ(dir, base.path() + u"/deep/share/varno"_s);
    EXPECT_TRUE(QFileInfo(dir).isDir()); // created with its parents
    // With the folder gone, the second call shows that the path comes from memory and the disk is
    // not touched again.
    QDir(dir).removeRecursively();
    EXPECT_EQ(AppPaths::dir(), dir);
    EXPECT_FALSE(QFileInfo::exists(dir)); // not re-created
    AppPaths::setParentForTesting(QString());
}

TEST(AppPathsDir, FollowsXdgDataHome)
{
    QTemporaryDir base;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", base.path().toLocal8Bit());
    // Makes dir() work out its path anew; otherwise a path remembered from an earlier test would
    // hide the changed variable.
    AppPaths::setParentForTesting(QString());
    EXPECT_EQ(AppPaths::dir(), base.path() + u"/varno"_s);
    qputenv("XDG_DATA_HOME", old);
    AppPaths::setParentForTesting(QString());
}
