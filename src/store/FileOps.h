#pragma once

#include <QByteArray>
#include <QString>

// Small POSIX file helpers for the store: durable atomic replacement and a
// rename that never replaces an existing file.
namespace varno::fileops {

struct Result {
    bool ok = false;
    QString error; // what the system reported; empty on success
};

// Writes bytes to a temporary file in the target's folder, flushes it to disk,
// renames it over the target and flushes the folder. The previous file stays
// intact when anything fails.
Result atomicWrite(const QString &path, const QByteArray &bytes);

// Renames from -> to, failing with EEXIST instead of replacing an existing file.
Result renameNoReplace(const QString &from, const QString &to);

// Places bytes under a new name that must not exist yet; returns the name used.
// base + ext is tried first, then base + "-2" + ext, "-3" ... (up to a bound).
// Empty when no name could be taken.
QString writeNewFile(const QString &dir, const QString &base, const QString &ext,
                     const QByteArray &bytes, QString *error = nullptr);

// Moves from to dir/base+ext, or the first free counter name as above.
// Returns the file name (without folder) or empty with the last error.
QString moveToFreeName(const QString &from, const QString &dir, const QString &base,
                       const QString &ext, QString *error = nullptr);

enum class ReadStatus { Ok, Missing, Failed };
ReadStatus readWhole(const QString &path, QByteArray *out, QString *error = nullptr);

} // namespace varno::fileops
