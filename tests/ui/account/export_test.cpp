/*
 * Exports the app's state to a file and checks what the person is told, what lands on disk and
 * what must stay untouched. Each test builds a store over a temporary folder, saves it once and
 * exports into a second one. exportState takes its destination from the ExportDialog::nextPath
 * hook in place of a real dialog, while exportTo is handed the path directly. The result kind, the
 * toast and the bytes on disk are then compared. The last test covers a run that may not write its
 * own state file, and one test looks at Qt's translated dialogs.
 */
#include "ui/account/Export.h"

#include "model/AppState.h"
#include "store/Store.h"
#include "ui/support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varno::account;

namespace {

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads the same as an empty one, so a test comparing two reads
    // must also show that one of them holds something.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT leaves only this helper, not the test that called it; the test runs on with a
    // recorded failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Fixture {
    QTemporaryDir app, out;
    std::unique_ptr<Store> store;
    // unreadable: state.json cannot be opened at launch, so this run saves nothing over it.
    explicit Fixture(bool unreadable = false)
    {
        // A folder standing where state.json belongs makes the open fail. It has to exist before
        // the Store below is built, since the store reads its file then.
        if (unreadable)
            QDir().mkpath(app.path() + "/state.json/x");
        Store::Options o;
        o.folder = app.path();
        o.saveDelay = 0.01;
        store = std::make_unique<Store>(o);
        AppState s = store->s();
        s.userName = QStringLiteral("내보내는 사람");
        store->setS(s);
        // Puts the name on disk at once instead of after the save delay, so the tests have a state
        // file to compare with.
        store->saveNowAndWait();
    }
};

} // namespace

TEST(Export, WritesACopyAndSaysSo)
{
    Fixture f;
    const QString dest = f.out.path() + "/varno-3월 5일 목.json";
    ExportDialog::nextPath() = [&](const QString &proposed) {
        EXPECT_TRUE(proposed.startsWith("varno-") && proposed.endsWith(".json"));
        return dest;
    };
    const ExportResult r = exportState(*f.store, nullptr);
    // The hook outlives this test and its lambda refers to the local dest, so it is cleared as
    // soon as the export returns.
    ExportDialog::nextPath() = {};
    EXPECT_EQ(r.kind, ExportResult::Kind::written);
    EXPECT_EQ(f.store->toast(), u"내보냈습니다."_qs);
    EXPECT_EQ(readAll(dest), readAll(f.store->stateFilePath()));
    EXPECT_TRUE(readAll(dest).contains("내보내는 사람"));
    // Nothing left beside the destination but the file itself.
    EXPECT_EQ(QDir(f.out.path()).entryList(QDir::Files).size(), 1);
}

TEST(Export, CancelTouchesNothing)
{
    Fixture f;
    ExportDialog::nextPath() = [](const QString &) { return QString(); };
    const ExportResult r = exportState(*f.store, nullptr);
    ExportDialog::nextPath() = {};
    EXPECT_EQ(r.kind, ExportResult::Kind::cancelled);
    EXPECT_TRUE(f.store->toast().isEmpty());
    EXPECT_TRUE(QDir(f.out.path()).entryList(QDir::Files).isEmpty());
}

TEST(Export, RefusesTheLiveStateFileAndItsNeighbours)
{
    Fixture f;
    const QByteArray before = readAll(f.store->stateFilePath());
    ASSERT_FALSE(before.isEmpty());
    // The third path names the same file as the first through "/./", so comparing the spelled
    // paths alone would let it through.
    for (const QString &dest : {f.store->stateFilePath(), f.app.path() + "/team-sync.json",
                                f.app.path() + "/./state.json"}) {
        const ExportResult r = exportTo(*f.store, dest);
        EXPECT_EQ(r.kind, ExportResult::Kind::refused) << dest.toStdString();
        EXPECT_NE(f.store->toast(), u"내보냈습니다."_qs);
    }
    EXPECT_EQ(readAll(f.store->stateFilePath()), before);
}

TEST(Export, FailureIsReportedAndTheOldFileKept)
{
    Fixture f;
    // A destination whose folder does not exist cannot be written.
    const ExportResult missing = exportTo(*f.store, f.out.path() + "/no/such/folder/x.json");
    EXPECT_EQ(missing.kind, ExportResult::Kind::failed);
    EXPECT_EQ(f.store->toast(), u"내보내지 못했어요: 그 폴더가 없어요."_qs); // never the system's English

    // A destination that cannot be replaced (a folder of that name): what is there survives.
    const QString taken = f.out.path() + "/taken.json";
    QDir().mkpath(taken);
    // The file inside shows that the folder was neither removed nor swapped for the export.
    writeFile(taken + "/inside", "earlier");
    EXPECT_EQ(exportTo(*f.store, taken).kind, ExportResult::Kind::failed);
    EXPECT_EQ(f.store->toast(), u"내보내지 못했어요: 같은 이름의 폴더가 있어요."_qs);
    EXPECT_EQ(readAll(taken + "/inside"), QByteArray("earlier"));

    // A file in place of the folder.
    writeFile(f.out.path() + "/plain", "x");
    EXPECT_EQ(fileErrorWords(QFileDevice::OpenError, f.out.path() + "/plain/x.json"), u"그 경로는 폴더가 아니에요."_qs);
    EXPECT_EQ(fileErrorWords(QFileDevice::ResourceError, f.out.path() + "/x.json"), u"저장 공간이 부족해요."_qs);
}

// Qt's own dialogs speak Korean once its translations are installed (Debian ships them).
TEST(Export, QtsOwnDialogsSpeakKorean)
{
    ASSERT_TRUE(installQtKorean()) << "qtbase_ko.qm is missing (package qt6-translations-l10n)";
    for (const char *english : {"Save As", "&Save", "Look in:"}) {
        // translate() hands back the source text when it finds no translation, so a result that
        // differs from the English proves one is loaded.
        const QString said = QCoreApplication::translate("QFileDialog", english);
        EXPECT_NE(said, QString::fromLatin1(english)) << english;
    }
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_qs);
}

TEST(Export, WithSavesBlockedExportsThisRunsState)
{
    Fixture f(true);
    ASSERT_TRUE(f.store->savesBlocked());
    const QString dest = f.out.path() + "/out.json";
    const ExportResult r = exportTo(*f.store, dest);
    EXPECT_EQ(r.kind, ExportResult::Kind::written);
    EXPECT_TRUE(readAll(dest).contains("내보내는 사람"));
    // The folder that blocked the launch is still in place: exporting did not clear the way for a
    // save.
    EXPECT_TRUE(QFileInfo(f.app.path() + "/state.json/x").isDir());
}
