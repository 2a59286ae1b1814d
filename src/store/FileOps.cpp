/*
 * Writes, renames and reads whole files through direct system calls, reporting failures as the
 * system's error text. Both writers first put the bytes in a flushed temporary file beside the
 * target; atomicWrite then renames it over the target, while writeNewFile looks for a name not yet
 * taken. That search and moveToFreeName share one rename that refuses existing names, with counter
 * names tried in turn. After a successful rename the folder is flushed too. No state is kept
 * between calls.
 */
#include "store/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varno::fileops {

namespace {

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Takes the error number as an argument so that callers can save errno before cleanup calls change
// it.
Result failure(int err)
{
    return Result{false, errnoText(err)};
}

// A write may take only part of the data: if 60 of 100 bytes go out, the next round starts at byte
// 60 with 40 left. An interrupted call is repeated. On false, errno still holds the reason.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// A rename is an entry in the folder, so the folder needs its own flush to survive a crash. This
// is best effort: failures here are not reported.
void syncFolder(const QByteArray &dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray folderOf(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).absolutePath());
}

// Creates a fresh file with the bytes on disk (not yet under its final name).
Result writeTemp(const QString &target, const QByteArray &bytes, QByteArray *tmpName)
{
    // Same folder as the target, because rename cannot cross file systems. For /d/a.json the
    // pattern is /d/.a.json.tmp-XXXXXX, and mkostemp replaces the X's in place, so tmpl then holds
    // the real name.
    QByteArray tmpl = QFile::encodeName(QFileInfo(target).absolutePath() + QStringLiteral("/.")
                                        + QFileInfo(target).fileName()
                                        + QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    // The replacement keeps the mode of the file it replaces.
    struct stat old {};
    ::fchmod(fd, ::stat(QFile::encodeName(target).constData(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    // The bytes must be flushed before any rename, or after a crash the final name could lead to
    // incomplete data.
    if (!writeAll(fd, bytes.constData(), bytes.size()) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.constData());
        return failure(err);
    }
    // close can still report a write error, so the file counts as written only after it succeeds.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return failure(err);
    }
    *tmpName = tmpl;
    return Result{true, {}};
}

int renameNoReplaceRaw(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // Only these codes lead to the fallback; others, such as EEXIST for a taken name, go straight
    // to the caller.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    // The file system lacks renameat2 flags: a hard link fails on an existing
    // name just the same, then the old name goes.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// With base a and ext .txt, n = 1 gives a.txt and n = 2 gives a-2.txt.
QString counterName(const QString &base, const QString &ext, int n)
{
    return n <= 1 ? base + ext : base + QLatin1Char('-') + QString::number(n) + ext;
}

constexpr int kMaxCounter = 1000;

} // namespace

Result atomicWrite(const QString &path, const QByteArray &bytes)
{
    QByteArray tmp;
    Result r = writeTemp(path, bytes, &tmp);
    if (!r.ok)
        return r;
    // The name switches in one step, so a reader finds either the old file or the complete new
    // one.
    if (::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        return failure(err);
    }
    syncFolder(folderOf(path));
    return Result{true, {}};
}

Result renameNoReplace(const QString &from, const QString &to)
{
    const int err = renameNoReplaceRaw(QFile::encodeName(from), QFile::encodeName(to));
    if (err != 0)
        return failure(err);
    syncFolder(folderOf(to));
    return Result{true, {}};
}

QString writeNewFile(const QString &dir, const QString &base, const QString &ext,
                     const QByteArray &bytes, QString *error)
{
    const QString target = dir + QLatin1Char('/') + base + ext;
    QByteArray tmp;
    Result r = writeTemp(target, bytes, &tmp);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return {};
    }
    for (int n = 1; n <= kMaxCounter; ++n) {
        const QString name = counterName(base, ext, n);
        // The rename itself tests whether the name is free. A separate check beforehand would
        // leave a gap in which another process could take it. The bytes are written once, and each
        // try only renames.
        const int err = renameNoReplaceRaw(tmp, QFile::encodeName(dir + QLatin1Char('/') + name));
        if (err == 0) {
            syncFolder(QFile::encodeName(dir));
            return name;
        }
        if (err != EEXIST) {
            if (error)
                *error = errnoText(err);
            break;
        }
    }
    ::unlink(tmp.constData());
    return {};
}

QString moveToFreeName(const QString &from, const QString &dir, const QString &base,
                       const QString &ext, QString *error)
{
    const QByteArray src = QFile::encodeName(from);
    for (int n = 1; n <= kMaxCounter; ++n) {
        const QString name = counterName(base, ext, n);
        const int err = renameNoReplaceRaw(src, QFile::encodeName(dir + QLatin1Char('/') + name));
        if (err == 0) {
            syncFolder(QFile::encodeName(dir));
            return name;
        }
        // Only a taken name is worth another try; any other error would come back for the next
        // name too, so it ends the search.
        if (err != EEXIST) {
            if (error)
                *error = errnoText(err);
            return {};
        }
    }
    // Reached only when every counter name up to the bound was taken.
    if (error)
        *error = errnoText(EEXIST);
    return {};
}

// Missing is kept apart from Failed so that a caller can tell an absent file from an unreadable
// one. out is assigned only on Ok.
ReadStatus readWhole(const QString &path, QByteArray *out, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (error)
            *error = errnoText(err);
        return err == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    }
    // Straight into a buffer of the file's size: a large state is read without copies.
    QByteArray data;
    struct stat st {};
    // The extra byte leaves room for the read that reports the end: a 100-byte file gets 101
    // bytes, the first read can fill 100 and the next returns 0 without the buffer doubling. An
    // unknown or zero size starts at 65536.
    data.resize(::fstat(fd, &st) == 0 && st.st_size > 0 ? qsizetype(st.st_size) + 1 : 65536);
    // A large buffer's pages are made in one call rather than one fault at a time as the read
    // fills them: on a virtual machine each fault is costly, and a large state is megabytes.
    if (data.size() >= (1 << 20)) {
        // Start is rounded up and end down, so only whole pages inside the buffer are named. With
        // 4096-byte pages, a buffer at 5000 starts at 8192.
        const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(data.data()) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(data.data()) + uintptr_t(data.size())) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
        if (end > begin)
            (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE); // a hint: older kernels refuse it
#endif
    }
    qsizetype size = 0;
    for (;;) {
        // Reached when the file holds more than its reported size, for example because it grew
        // while being read.
        if (size == data.size())
            data.resize(data.size() * 2);
        const ssize_t n = ::read(fd, data.data() + size, size_t(data.size() - size));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            if (error)
                *error = errnoText(err);
            return ReadStatus::Failed;
        }
        size += n;
    }
    data.truncate(size);
    ::close(fd);
    *out = std::move(data);
    return ReadStatus::Ok;
}

} // namespace varno::fileops
