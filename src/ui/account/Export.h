#pragma once
// Export of the saved state: a copy of state.json under a name the user confirms.

#include <QFileDevice>
#include <QString>

#include <functional>

class QWidget;
class Store;

namespace varno::account {

// The save dialog. Tests set `nextPath` to answer it without a window: the returned path is
// taken as the user's choice (empty: cancelled).
struct ExportDialog {
    static std::function<QString(const QString &proposed)> &nextPath();
    // `refused`: destinations the export turns down itself, returned without Qt's replace question.
    static QString choose(QWidget *parent, const QString &proposedName,
                          std::function<bool(const QString &)> refused = {});
};

struct ExportResult {
    enum class Kind { written, cancelled, refused, failed };
    Kind kind = Kind::cancelled;
    QString message; // the toast shown, empty when none
};

// Writes this run's state to `destination`: never over the live state file or the app's own
// files, through a temporary file beside the destination renamed over it.
ExportResult exportTo(Store &store, const QString &destination);

// Saves, asks for the destination and exports; shows the outcome as a toast.
ExportResult exportState(Store &store, QWidget *parent);

// Why a file could not be written to `path`, in Korean words (the system's own message is
// English): a missing folder, no permission, a full disk, or a plain failure.
QString fileErrorWords(QFileDevice::FileError error, const QString &path);

// Installs Qt's own Korean translations (qtbase_ko.qm, from the system's Qt), so the standard
// dialogs the app opens (save, open, their prompts and buttons) speak Korean. False when the
// file is not there.
bool installQtKorean();

} // namespace varno::account
