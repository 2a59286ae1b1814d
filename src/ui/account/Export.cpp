/*
 * Copies the app's saved state to a place the user picks and reports the outcome as a toast.
 * exportState() drives the sequence: it waits for a save, asks ExportDialog for a path and passes
 * that path to exportTo(), which does the checking and writing. The same folder test serves twice,
 * once inside the dialog and once before writing. An empty path stands for a cancelled choice all
 * the way through and ends without a toast.
 */
#include "ui/account/Export.h"

#include "model/AppState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/account/AccountModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTranslator>

namespace varno::account {

namespace {

constexpr double kToastSeconds = 2.6;

// Symlinks are resolved, so two spellings of one folder compare equal. canonicalPath() is empty
// for a folder that does not exist; the cleaned absolute path then stands in, so a missing folder
// never turns into an empty string.
QString canonicalDir(const QString &path)
{
    const QFileInfo info(path);
    const QString dir = info.absoluteDir().canonicalPath();
    return dir.isEmpty() ? QDir::cleanPath(info.absolutePath()) : dir;
}

// The app folder holds the live state, the side file of a blocked run, the team snapshot and
// the avatar: an export over any of them would replace what the app still relies on.
bool ownFile(const Store &store, const QString &destination)
{
    // Folders are compared, not file names: any name directly beside the state file counts as the
    // app's own, even one that does not exist yet.
    return canonicalDir(destination) == canonicalDir(store.stateFilePath());
}

ExportResult finish(Store &store, ExportResult::Kind kind, const QString &message)
{
    store.showToast(message, kToastSeconds);
    return {kind, message};
}

} // namespace

// The reference leads to one hook for the whole process, so a function assigned through it stays
// in force for later choose() calls until it is cleared.
std::function<QString(const QString &)> &ExportDialog::nextPath()
{
    static std::function<QString(const QString &)> hook;
    return hook;
}

namespace {

// A destination the export refuses anyway goes straight back: Qt's own "replace it?" question
// would otherwise ask about a file that is never written.
class SaveDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    std::function<bool(const QString &)> refused;
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (refused && !files.isEmpty() && refused(files.constFirst())) {
            // QDialog::accept() closes the dialog as accepted without QFileDialog's own checks.
            // choose() then returns the path as usual, and exportTo() turns it down with the toast
            // that explains why.
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

QString ExportDialog::choose(QWidget *parent, const QString &proposedName, std::function<bool(const QString &)> refused)
{
    if (nextPath())
        return nextPath()(proposedName);
    SaveDialog dialog(parent);
    dialog.refused = std::move(refused);
    // The override of accept() can only come before the replace question in Qt's own dialog; a
    // platform dialog asks by itself.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("JSON (*.json)"));
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(proposedName);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

ExportResult exportTo(Store &store, const QString &destination)
{
    if (destination.isEmpty())
        return {ExportResult::Kind::cancelled, {}};
    // Repeated here because a path from the hook or from a direct caller has not passed the
    // dialog's test.
    if (ownFile(store, destination))
        return finish(store, ExportResult::Kind::refused,
                      QStringLiteral("앱이 쓰고 있는 폴더에는 내보낼 수 없어요. 다른 곳을 골라 주세요."));

    QByteArray bytes;
    if (store.savesBlocked()) {
        // The file on disk is the unreadable one; this run's work is what the user has.
        const Result<QByteArray> encoded = encodeState(store.s());
        if (!encoded)
            return finish(store, ExportResult::Kind::failed, QStringLiteral("내보내지 못했어요."));
        bytes = *encoded;
    } else {
        // The file is copied byte for byte, so the export holds what was last saved, not what is
        // in memory; exportState() saves first for that reason.
        QFile source(store.stateFilePath());
        if (!source.open(QIODevice::ReadOnly))
            return finish(store, ExportResult::Kind::failed, QStringLiteral("내보내지 못했어요."));
        bytes = source.readAll();
    }

    // Nothing replaces an existing destination until commit(). The conditions run in order, so a
    // failed open or a short write returns before it and the old file stays as it was.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return finish(store, ExportResult::Kind::failed,
                      QStringLiteral("내보내지 못했어요: ") + fileErrorWords(out.error(), destination));
    return finish(store, ExportResult::Kind::written, QStringLiteral("내보냈습니다."));
}

// The path is examined before the error code because the code alone seldom names the cause. Order
// matters: for /a/b/c.json a missing /a/b is reported first, then /a/b being a plain file, and
// only then permissions.
QString fileErrorWords(QFileDevice::FileError error, const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo dir(file.absolutePath());
    if (!dir.exists())
        return QStringLiteral("그 폴더가 없어요.");
    if (!dir.isDir())
        return QStringLiteral("그 경로는 폴더가 아니에요.");
    if (file.exists() && file.isDir())
        return QStringLiteral("같은 이름의 폴더가 있어요.");
    if (!dir.isWritable() || (file.exists() && !file.isWritable()) || error == QFileDevice::PermissionsError)
        return QStringLiteral("그 폴더에 쓸 권한이 없어요.");
    if (error == QFileDevice::ResourceError)
        return QStringLiteral("저장 공간이 부족해요.");
    return QStringLiteral("파일을 쓰지 못했어요.");
}

// Needs the application object to exist already. The translator is its child, since
// installTranslator() does not take ownership; one that failed to load is deleted at once.
bool installQtKorean()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    auto *qt = new QTranslator(app);
    if (!qt->load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

ExportResult exportState(Store &store, QWidget *parent)
{
    store.saveNowAndWait();
    const QString path = ExportDialog::choose(parent, exportName(Clock::now().toLocalTime()),
                                              [&store](const QString &p) { return ownFile(store, p); });
    return exportTo(store, path);
}

} // namespace varno::account
