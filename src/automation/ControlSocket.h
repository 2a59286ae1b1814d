#pragma once

// The control socket as both ends see it: where it lives, its address, and the
// framed I/O (one line each way). Server and client work out the path the same
// way, so they meet only when they see the same application folder.
//
// All I/O is bounded by a deadline: a peer that stalls cannot hold the other
// end forever. Writes never raise SIGPIPE.

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct sockaddr_un;

namespace ControlSocket {

inline constexpr const char *kFileName = "control.sock";
inline constexpr qsizetype kLongestPlainPath = 99;   // bytes of UTF-8
inline constexpr qsizetype kAddressPathBytes = 103;  // then a NUL
inline constexpr int kBacklog = 8;
inline constexpr qsizetype kReadChunk = 65536;
inline constexpr qsizetype kLineLimit = 4 * 1024 * 1024;

// The socket path for the application folder (where the application binds).
QString path();
// Every path a client should try, path() first. Only a folder too long for a
// socket address has more than one: its hashed name in each private runtime
// folder and in /tmp, since a client started with a trimmed environment may
// not see the runtime folder the application saw.
QStringList candidates();
// The same for a given folder. `runtimeDir` is where the hashed fallback goes
// when it is a private folder of this user; else /tmp.
QString pathFor(const QString &appDir, const QString &runtimeDir);
// The first of $XDG_RUNTIME_DIR and /run/user/<uid> that is an absolute folder
// owned by this user with mode 0700; empty when neither is.
QString privateRuntimeDir();
// Whether `dir` is an absolute folder owned by this user with mode 0700.
bool isPrivateDir(const QString &dir);

// The reply text when the application is alive but did not take the request
// in time; nothing was run.
QString busyText();

// 64-bit hash, seed 5381, times 33 plus each byte, wrapping.
std::uint64_t hash(const QByteArray &bytes);
// Digits 0-9a-z, no leading zeros ("0" for 0).
QString base36(std::uint64_t value);

// A zeroed AF_UNIX address with at most the first 103 bytes of the path.
void address(const QString &path, sockaddr_un &out);

enum class Io {
    Done,     // all written, or a line (possibly cut at the limit) was read
    Closed,   // end of stream before anything (read) / peer gone (write)
    TimedOut, // the deadline passed
    Woken,    // the wake descriptor became readable (server shutting down)
    Failed,   // any other error
};

struct LineResult
{
    Io status = Io::Failed;
    QByteArray line;   // without its line feed; what arrived before a time-out or error too
    bool sawNewline = false;
};

// Writes every byte or stops at the first failure, the deadline or a wake.
Io writeAll(int fd, const QByteArray &data, QDeadlineTimer deadline, int wakeFd = -1);

// Reads up to the first line feed, the end of stream or `limit` bytes held,
// in 64 KiB chunks into one reused buffer. Done with an empty line means an
// empty line or an end of stream before any byte.
LineResult readLine(int fd, qsizetype limit, QDeadlineTimer deadline, int wakeFd = -1);

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(QByteArrayView bytes);

// The length of the well-formed UTF-8 sequence at p (lead byte 0x80 or more,
// `left` bytes readable), 0 when there is none: overlong forms, surrogates and
// values past U+10FFFF included.
inline int utf8SequenceLength(const unsigned char *p, qsizetype left)
{
    const unsigned c = p[0];
    int len;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (len > left)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Client side: a connected stream socket, or -1 (errno kept) when connecting
// failed. Blocks at most until the deadline (a full backlog: EAGAIN).
int connectTo(const QString &path, QDeadlineTimer deadline);
// Whether a failed connect's errno means nobody listens at the path (no
// socket, or a socket left behind): the application is not running.
bool nobodyListens(int error);

} // namespace ControlSocket
