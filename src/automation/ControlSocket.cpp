#include "automation/ControlSocket.h"

#include "model/AppPaths.h"
#include "platform/Launcher.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ControlSocket {

std::uint64_t hash(const QByteArray &bytes)
{
    std::uint64_t h = 5381;
    for (const char c : bytes)
        h = h * 33 + static_cast<unsigned char>(c);
    return h;
}

QString base36(std::uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (value == 0)
        return QStringLiteral("0");
    char buf[16];
    int n = 0;
    while (value > 0) {
        buf[n++] = digits[value % 36];
        value /= 36;
    }
    QString out;
    out.reserve(n);
    while (n > 0)
        out.append(QLatin1Char(buf[--n]));
    return out;
}

bool isPrivateDir(const QString &dir)
{
    if (!dir.startsWith(QLatin1Char('/')))
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 0777) == 0700;
}

namespace {

// Private runtime folders in order of preference: the session's, then the
// system's usual one for this user, which a client started without
// XDG_RUNTIME_DIR can still find.
QStringList runtimeDirs()
{
    QStringList dirs;
    const QString env = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateDir(env))
        dirs.append(env);
    const QString system = varno::platform::userRuntimeDir();
    if (!dirs.contains(system) && isPrivateDir(system))
        dirs.append(system);
    return dirs;
}

bool plainPathFits(const QString &dir)
{
    return (dir + QLatin1Char('/') + QLatin1String(kFileName)).toUtf8().size() <= kLongestPlainPath;
}

} // namespace

QString privateRuntimeDir()
{
    return runtimeDirs().value(0);
}

QString pathFor(const QString &appDir, const QString &runtimeDir)
{
    const QString plain = appDir + QLatin1Char('/') + QLatin1String(kFileName);
    const QByteArray utf8 = plain.toUtf8();
    if (utf8.size() <= kLongestPlainPath)
        return plain;
    // Too long for a socket address: a short name that still depends on the folder.
    // In a private runtime folder nobody else can take the name first.
    const QString name = QStringLiteral("varno-") + base36(hash(utf8)) + QStringLiteral(".sock");
    if (!runtimeDir.isEmpty()) {
        const QString inRuntime = runtimeDir + QLatin1Char('/') + name;
        if (inRuntime.toUtf8().size() <= kLongestPlainPath)
            return inRuntime;
    }
    return QStringLiteral("/tmp/") + name;
}

QString path()
{
    const QString dir = AppPaths::dir();
    // The runtime folder is looked at only when the plain path is too long.
    return pathFor(dir, plainPathFits(dir) ? QString() : privateRuntimeDir());
}

QStringList candidates()
{
    const QString dir = AppPaths::dir();
    if (plainPathFits(dir))
        return {pathFor(dir, QString())};
    QStringList all;
    for (const QString &runtime : runtimeDirs())
        all.append(pathFor(dir, runtime));
    all.append(pathFor(dir, QString()));
    all.removeDuplicates();
    return all;
}

QString busyText()
{
    return QStringLiteral("varno 앱이 바빠서 요청을 받지 못했어요. 잠시 뒤 다시 해 주세요.");
}

void address(const QString &path, sockaddr_un &out)
{
    std::memset(&out, 0, sizeof out);
    out.sun_family = AF_UNIX;
    const QByteArray utf8 = path.toUtf8();
    const qsizetype n = std::min<qsizetype>(utf8.size(), kAddressPathBytes);
    static_assert(sizeof(out.sun_path) > kAddressPathBytes);
    std::memcpy(out.sun_path, utf8.constData(), static_cast<size_t>(n));
    out.sun_path[n] = '\0';
}

namespace {

// Waits until fd is ready for `events`, the wake fd fires or the deadline passes.
Io waitFor(int fd, short events, QDeadlineTimer deadline, int wakeFd)
{
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const nfds_t n = wakeFd >= 0 ? 2 : 1;
        const qint64 left = deadline.remainingTime(); // -1 = forever
        const int timeout = left < 0 ? -1 : static_cast<int>(std::min<qint64>(left, 1 << 30));
        const int r = ::poll(fds, n, timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return Io::Failed;
        }
        if (r == 0)
            return Io::TimedOut;
        if (n == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            return Io::Woken;
        if (fds[0].revents)
            return Io::Done; // ready, or an error the next call will report
    }
}

} // namespace

Io writeAll(int fd, const QByteArray &data, QDeadlineTimer deadline, int wakeFd)
{
    qsizetype offset = 0;
    while (offset < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + offset, static_cast<size_t>(data.size() - offset),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            offset += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Io w = waitFor(fd, POLLOUT, deadline, wakeFd);
            if (w != Io::Done)
                return w;
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
            return Io::Closed;
        return Io::Failed;
    }
    return Io::Done;
}

LineResult readLine(int fd, qsizetype limit, QDeadlineTimer deadline, int wakeFd)
{
    LineResult r;
    while (r.line.size() < limit) {
        const Io w = waitFor(fd, POLLIN, deadline, wakeFd);
        if (w != Io::Done) {
            r.status = w;
            return r;
        }
        // Straight into the line, with room that doubles: a long reply comes in a
        // few large reads rather than many chunks copied over.
        const qsizetype before = r.line.size();
        if (r.line.capacity() - before < kReadChunk)
            r.line.reserve(std::max(before * 2, before + kReadChunk));
        const qsizetype room = r.line.capacity() - before;
        r.line.resize(before + room);
        const ssize_t n = ::recv(fd, r.line.data() + before, static_cast<size_t>(room), MSG_DONTWAIT);
        const int error = errno;
        r.line.truncate(before + std::max<ssize_t>(n, 0));
        if (n < 0 && (error == EINTR || error == EAGAIN || error == EWOULDBLOCK))
            continue;
        if (n <= 0)
            break; // end of stream or a read error: what came is the line
        // Only the new chunk can hold the first line feed.
        const qsizetype nl = r.line.indexOf('\n', before);
        if (nl >= 0) {
            r.line.truncate(nl);
            r.sawNewline = true;
            break;
        }
    }
    r.status = Io::Done;
    return r;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int len = utf8SequenceLength(p + i, n - i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

int connectTo(const QString &path, QDeadlineTimer deadline)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A connect to a listener whose backlog is full blocks; bound it.
    const qint64 left = deadline.remainingTime();
    if (left >= 0) {
        timeval tv {};
        tv.tv_sec = static_cast<time_t>(left / 1000);
        tv.tv_usec = static_cast<suseconds_t>((left % 1000) * 1000);
        if (tv.tv_sec == 0 && tv.tv_usec == 0)
            tv.tv_usec = 1000;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    sockaddr_un addr {};
    address(path, addr);
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR && !deadline.hasExpired());
    if (r != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool nobodyListens(int error)
{
    return error == ENOENT || error == ECONNREFUSED;
}

} // namespace ControlSocket
