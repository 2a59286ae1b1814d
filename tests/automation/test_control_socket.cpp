// Path rules, address form and line framing of the control socket.

#include "automation/ControlSocket.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace ControlSocket;

namespace {

// The two ends of a connected stream, so a test plays both sides without a listening socket. -1
// marks an end already closed: the destructor must not close it again, as its number may by then
// belong to another descriptor.
struct Pair
{
    int a = -1, b = -1;
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, &a), 0); }
    ~Pair()
    {
        if (a >= 0)
            ::close(a);
        if (b >= 0)
            ::close(b);
    }
    void closeB()
    {
        ::close(b);
        b = -1;
    }
    void send(const QByteArray &bytes) { ASSERT_EQ(writeAll(b, bytes, QDeadlineTimer(2000)), Io::Done); }
};

QString folderOfLength(const QString &base, qsizetype socketPathBytes)
{
    // base + "/" + padding, so that folder + "/control.sock" has the wanted length.
    const qsizetype fixed = base.toUtf8().size() + 1 + 1 + qsizetype(std::strlen(kFileName));
    // With base "/home/u" and 99 bytes wanted, fixed is 7 + 1 + 1 + 12 = 21, which leaves 78
    // letters of padding.
    return base + QLatin1Char('/') + QString(socketPathBytes - fixed, QLatin1Char('d'));
}

} // namespace

TEST(ControlSocketPath, HashAndBase36)
{
    EXPECT_EQ(hash("abc"), 193485963u);
    // The digits run from 0 to 9 and then a to z, so q counts 26: the last two digits, q3, add 26
    // * 36 + 3 = 939.
    EXPECT_EQ(base36(193485963u), QStringLiteral("3772q3"));
    EXPECT_EQ(base36(0), QStringLiteral("0"));
    EXPECT_EQ(base36(35), QStringLiteral("z"));
    EXPECT_EQ(base36(36), QStringLiteral("10"));
    // Wraps modulo 2^64 instead of failing.
    const QByteArray longBytes(500, '\xff');
    // 36^12 is below 2^64 and 36^13 above it, so 64 bits need at most 13 digits. That bounds the
    // length of the fallback name.
    EXPECT_LE(base36(hash(longBytes)).size(), 13);
}

TEST(ControlSocketPath, ShortFolderKeepsTheSocketInside)
{
    // 99 bytes is the longest path that stays in the folder; the next test takes one byte more.
    const QString dir = folderOfLength(QStringLiteral("/home/u"), 99);
    const QString p = pathFor(dir, QString());
    EXPECT_EQ(p.toUtf8().size(), 99);
    EXPECT_EQ(p, dir + QStringLiteral("/control.sock"));
}

TEST(ControlSocketPath, LongFolderFallsBackToAHashedName)
{
    const QString dir = folderOfLength(QStringLiteral("/home/u"), 100);
    const QByteArray full = (dir + QStringLiteral("/control.sock")).toUtf8();
    ASSERT_EQ(full.size(), 100);
    // The hash covers the whole path that was too long, socket name included, so the same folder
    // leads to the same fallback name each time.
    const QString name = QStringLiteral("varno-") + base36(hash(full)) + QStringLiteral(".sock");
    EXPECT_EQ(pathFor(dir, QString()), QStringLiteral("/tmp/") + name);
    // A private runtime folder is preferred over the shared /tmp.
    EXPECT_EQ(pathFor(dir, QStringLiteral("/run/user/1000")), QStringLiteral("/run/user/1000/") + name);
    // Unless even that would not fit in an address.
    const QString deepRuntime = QStringLiteral("/run/") + QString(100, QLatin1Char('r'));
    EXPECT_EQ(pathFor(dir, deepRuntime), QStringLiteral("/tmp/") + name);
}

TEST(ControlSocketPath, MultiByteFolderCountsBytesNotCharacters)
{
    // 30 Hangul syllables are 90 bytes: "/한…/control.sock" is over 99 bytes.
    const QString dir = QStringLiteral("/") + QString(30, QChar(0xD55C));
    // In characters the path is just 1 + 30 + 13 = 44 and would seem to fit; in UTF-8 it takes 104
    // bytes.
    EXPECT_TRUE(pathFor(dir, QString()).startsWith(QStringLiteral("/tmp/varno-")));
}

TEST(ControlSocketPath, RuntimeDirMustBePrivate)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv returns an empty value for an unset variable too, so this flag decides whether there
    // is anything to restore.
    const bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");

    ::chmod(QFile::encodeName(tmp.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path()));
    EXPECT_EQ(privateRuntimeDir(), tmp.path());

    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    // Group and others can now enter the folder, so it is refused. A variable that is set but
    // unsuitable yields nothing; the system folder comes into play when the variable is unset.
    EXPECT_EQ(privateRuntimeDir(), QString());
    qputenv("XDG_RUNTIME_DIR", "relative/dir");
    EXPECT_EQ(privateRuntimeDir(), QString());
    // Without a private one of its own, the system's folder for this user if
    // that one is private.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString system = QStringLiteral("/run/user/") + QString::number(::getuid());
    // The expected value depends on the machine, so the test works with or without such a folder.
    EXPECT_EQ(privateRuntimeDir(), isPrivateDir(system) ? system : QString());

    if (had)
        qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(ControlSocketAddress, CutsAt103BytesAndTerminates)
{
    sockaddr_un a {};
    address(QString(200, QLatin1Char('x')), a);
    EXPECT_EQ(a.sun_family, AF_UNIX);
    EXPECT_EQ(std::strlen(a.sun_path), 103u);

    // Reuses the struct still holding the x's, so this fails unless the shorter path is terminated
    // too.
    address(QStringLiteral("/tmp/varno-1.sock"), a);
    EXPECT_STREQ(a.sun_path, "/tmp/varno-1.sock");
}

// An empty string counts as valid, so an empty request has to be refused by another check.
TEST(ControlSocketUtf8, Validation)
{
    struct Case
    {
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"{\"a\":1}", true},
        {"\xed\x95\x9c", true},          // 한
        {"\xf0\x9f\x98\x80", true},      // an emoji
        {"\xff", false},
        {"\xc0\xaf", false},             // overlong
        {"\xed\xa0\x80", false},         // a surrogate
        {"\xf4\x90\x80\x80", false},     // past U+10FFFF
        {"\xed\x95", false},             // cut short
        {"a\x80", false},                // stray continuation
    };
    for (const Case &c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().constData();
}

struct FramingCase
{
    const char *name;
    QByteArray sent;
    bool closeAfter;
    QByteArray expectLine;
    Io expectStatus;
    friend void PrintTo(const FramingCase &c, std::ostream *os) { *os << c.name; }
};

class ControlSocketFraming : public ::testing::TestWithParam<FramingCase>
{
};

TEST_P(ControlSocketFraming, ReadsOneLine)
{
    const FramingCase &c = GetParam();
    Pair p;
    if (!c.sent.isEmpty())
        p.send(c.sent);
    // Closing does not discard what was sent: the reader still gets the buffered bytes and then
    // the end of input.
    if (c.closeAfter)
        p.closeB();
    const LineResult r = readLine(p.a, kLineLimit, QDeadlineTimer(300));
    EXPECT_EQ(r.status, c.expectStatus);
    EXPECT_EQ(r.line, c.expectLine);
}

// emptyLine and closedAtOnce give the same line and status, so Done with an empty line does not
// tell which happened. After a timeout the line holds the part that had arrived.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlSocketFraming,
    ::testing::Values(FramingCase {"line", "{\"cmd\":\"list\"}\n", false, "{\"cmd\":\"list\"}", Io::Done},
                      FramingCase {"twoLinesFirstWins", "{\"a\":1}\n{\"b\":2}\n", false, "{\"a\":1}", Io::Done},
                      FramingCase {"noNewlineUntilClose", "{\"a\":1}", true, "{\"a\":1}", Io::Done},
                      FramingCase {"emptyLine", "\n", false, "", Io::Done},
                      FramingCase {"closedAtOnce", "", true, "", Io::Done},
                      FramingCase {"stallsMidLine", "{\"cmd\":", false, "{\"cmd\":", Io::TimedOut},
                      FramingCase {"sendsNothing", "", false, "", Io::TimedOut}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ControlSocketFramingLimit, LongLineIsCutNearTheLimit)
{
    Pair p;
    const qsizetype limit = 200000;
    std::thread writer([&] {
        const QByteArray big(limit * 2, 'x');
        writeAll(p.b, big, QDeadlineTimer(5000));
    });
    const LineResult r = readLine(p.a, limit, QDeadlineTimer(5000));
    p.closeB(); // lets the writer finish
    writer.join();
    // Done also covers a line cut at the limit; a caller has to look at sawNewline or the length
    // to notice.
    EXPECT_EQ(r.status, Io::Done);
    EXPECT_FALSE(r.sawNewline);
    EXPECT_GE(r.line.size(), limit);
    EXPECT_LT(r.line.size(), limit + kReadChunk);
}

TEST(ControlSocketWrite, PeerGoneIsNotASignal)
{
    // Would end the process with SIGPIPE without MSG_NOSIGNAL.
    Pair p;
    ::close(p.a);
    p.a = -1;
    EXPECT_EQ(writeAll(p.b, QByteArray(100000, 'x'), QDeadlineTimer(1000)), Io::Closed);
}

TEST(ControlSocketWrite, PeerThatNeverReadsTimesOut)
{
    Pair p;
    // 8 MiB is far more than the socket buffer normally holds, so the write fills it and then
    // waits until the deadline.
    const Io r = writeAll(p.b, QByteArray(8 * 1024 * 1024, 'x'), QDeadlineTimer(200));
    EXPECT_EQ(r, Io::TimedOut);
}

TEST(ControlSocketWrite, WakeDescriptorInterrupts)
{
    Pair p;
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    // Written before the read starts, so the wake is already pending. The pair carries no data and
    // the read has no deadline, so nothing else would end the call.
    ASSERT_EQ(::write(wake[1], "x", 1), 1);
    EXPECT_EQ(readLine(p.a, kLineLimit, QDeadlineTimer(QDeadlineTimer::Forever), wake[0]).status, Io::Woken);
    ::close(wake[0]);
    ::close(wake[1]);
}

TEST(ControlSocketConnect, NothingListeningFails)
{
    QTemporaryDir tmp;
    EXPECT_EQ(connectTo(tmp.path() + QStringLiteral("/none.sock"), QDeadlineTimer(500)), -1);
    // connectTo has to leave errno as the failed connect set it. ENOENT means that the path does
    // not exist; a socket file with no listener would give ECONNREFUSED.
    EXPECT_EQ(errno, ENOENT);
}
