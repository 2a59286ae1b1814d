// The control server: one request line per connection, run on the main thread,
// bad input answered with the default reply, stalled or flooding clients
// unable to stop it, and a socket file that only its owner removes.

#include "SocketTestKit.h"
#include "automation/ControlServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testkit::exchange;
using testkit::offMain;

namespace {

const QJsonObject kUnreadable {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("요청을 읽지 못했어요")}};

// The test body runs on the main thread, and the handler needs that same thread to answer. A
// client waiting for its reply directly in the body would hold up the very call it waits for, so
// the exchanges go through offMain or a thread of their own.
class ControlServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/control.sock");
        // Echoes the request under "got", so a client can check what the server parsed. The
        // counters need no lock, because the handler and the test body share the main thread.
        server.setHandler([this](const QJsonObject &request) {
            ++calls;
            // One call on a wrong thread keeps the flag false, whatever later calls do. It starts
            // true, so it proves nothing unless calls is above zero.
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            seen.append(request);
            return QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("got"), request}};
        });
    }

    bool startServer(ControlServer::Timeouts t = {})
    {
        server.setTimeouts(t);
        return server.listen(path);
    }

    // Declared before server and therefore destroyed after it: the folder still exists while the
    // server is torn down.
    QTemporaryDir dir;
    QString path;
    ControlServer server;
    int calls = 0;
    bool onMainThread = true;
    QJsonArray seen;
};

struct BadInput
{
    const char *name;
    QByteArray bytes;
    // Ends the client's sending side after the bytes. This lets the server tell a finished request
    // without a line feed from one that has merely paused.
    bool endWrite;
    friend void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }
};

class ControlServerBadInput : public ControlServerTest, public ::testing::WithParamInterface<BadInput>
{
};

} // namespace

TEST_F(ControlServerTest, RunsTheRequestOnTheMainThreadAndReplies)
{
    ASSERT_TRUE(startServer());
    const auto r = offMain([&] { return exchange(path, "{\"cmd\":\"list\",\"n\":1}\n"); });
    ASSERT_EQ(r.status, ControlSocket::Io::Done);
    EXPECT_EQ(r.object().value(QStringLiteral("got")).toObject().value(QStringLiteral("cmd")).toString(),
              QStringLiteral("list"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMainThread);
    // Compact, one line.
    EXPECT_FALSE(r.line.contains(' '));
}

TEST_F(ControlServerTest, EmptyObjectReachesTheHandler)
{
    ASSERT_TRUE(startServer());
    const auto r = offMain([&] { return exchange(path, "{}\n"); });
    // A missing "got" would also read as an empty object, so this count is what proves that the
    // handler ran.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.object().value(QStringLiteral("got")).toObject(), QJsonObject());
}

// End of input stands in for the line feed here. The wholeButStalled row below sends a complete
// object with neither and must be refused.
TEST_F(ControlServerTest, RequestWithoutNewlineIsServedWhenTheClientEndsItsSide)
{
    ASSERT_TRUE(startServer());
    const auto r = offMain([&] { return exchange(path, "{\"cmd\":\"x\"}", true); });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(r.object().value(QStringLiteral("ok")).toBool());
}

TEST_F(ControlServerTest, OnlyTheFirstOfTwoLinesIsServed)
{
    ASSERT_TRUE(startServer());
    const auto r = offMain([&] { return exchange(path, "{\"a\":1}\n{\"b\":2}\n"); });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.at(0).toObject(), QJsonObject({{QStringLiteral("a"), 1}}));
}

TEST_P(ControlServerBadInput, GetsTheDefaultReplyAndRunsNothing)
{
    // Low limits keep the two stalled rows short; the other rows are settled by a line feed or the
    // end of input.
    ASSERT_TRUE(startServer({300, 1000}));
    const BadInput &c = GetParam();
    const auto r = offMain([&] { return exchange(path, c.bytes, c.endWrite); });
    EXPECT_EQ(r.status, ControlSocket::Io::Done);
    EXPECT_EQ(r.object(), kUnreadable);
    EXPECT_EQ(calls, 0);
}

// The array row wraps a valid request, which shows that the top level itself must be an object.
// The row names become part of the test names, where GoogleTest accepts just letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlServerBadInput,
    ::testing::Values(BadInput {"emptyLine", "\n", false}, BadInput {"nothingThenEnd", "", true},
                      BadInput {"array", "[{\"cmd\":\"list\"}]\n", false}, BadInput {"notJson", "cmd=list\n", false},
                      BadInput {"string", "\"list\"\n", false}, BadInput {"number", "42\n", false},
                      BadInput {"trailingGarbage", "{\"cmd\":\"list\"} x\n", false},
                      BadInput {"invalidUtf8", "{\"cmd\":\"add\",\"text\":\"\xff\xfe\"}\n", false},
                      BadInput {"stallsMidLine", "{\"cmd\":\"li", false},
                      // A whole object that never gets its line feed nor an end: not run.
                      BadInput {"wholeButStalled", "{\"cmd\":\"list\"}", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ControlServerTest, LineOverFourMiBGetsTheDefaultReply)
{
    ASSERT_TRUE(startServer({3000, 3000}));
    QByteArray big = "{\"cmd\":\"add\",\"text\":\"";
    // The line is well-formed JSON, so its length is the ground for refusing it: 21 bytes before
    // the text, kLineLimit + 10 in it and 2 after it make kLineLimit + 33, not counting the line
    // feed.
    big.append(QByteArray(ControlSocket::kLineLimit + 10, 'x'));
    big.append("\"}\n");
    const auto r = offMain([&] { return exchange(path, big); });
    EXPECT_EQ(r.object(), kUnreadable);
    EXPECT_EQ(calls, 0);
}

TEST_F(ControlServerTest, ClientThatClosesAtOnceDoesNotStopTheServer)
{
    ASSERT_TRUE(startServer());
    offMain([&] {
        const int fd = ControlSocket::connectTo(path, QDeadlineTimer(1000));
        ::close(fd);
        return 0;
    });
    // The first connection sent no request and must add nothing to calls, so the count below
    // belongs to this one alone.
    const auto r = offMain([&] { return exchange(path, "{\"cmd\":\"list\"}\n"); });
    EXPECT_TRUE(r.object().value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(calls, 1);
}

TEST_F(ControlServerTest, SilentClientDoesNotBlockTheNextOne)
{
    ASSERT_TRUE(startServer({300, 300}));
    const auto r = offMain([&] {
        // Opened first and closed after the second reply has arrived, so the second client is
        // answered only if this one cannot hold the server. The 300 ms limits lie well under the
        // 5000 ms the second client waits.
        const int silent = ControlSocket::connectTo(path, QDeadlineTimer(1000));
        const auto reply = exchange(path, "{\"cmd\":\"list\"}\n", false, 5000);
        ::close(silent);
        return reply;
    });
    EXPECT_TRUE(r.object().value(QStringLiteral("ok")).toBool());
}

TEST_F(ControlServerTest, ClientThatNeverReadsItsReplyDoesNotBlockTheNextOne)
{
    // A reply bigger than the socket buffer, to a client that does not read.
    server.setHandler([](const QJsonObject &) {
        return QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("pad"), QString(2'000'000, QLatin1Char('p'))}};
    });
    ASSERT_TRUE(startServer({300, 300}));
    const auto r = offMain([&] {
        const int greedy = ControlSocket::connectTo(path, QDeadlineTimer(1000));
        // Sends a full request and then leaves the reply unread. The server's write stalls once
        // the buffer is full, and a 300 ms limit has to end it.
        ControlSocket::writeAll(greedy, "{}\n", QDeadlineTimer(1000));
        const auto reply = exchange(path, "{}\n", false, 5000);
        ::close(greedy);
        return reply;
    });
    EXPECT_EQ(r.status, ControlSocket::Io::Done);
    EXPECT_EQ(r.object().value(QStringLiteral("pad")).toString().size(), 2'000'000);
}

TEST_F(ControlServerTest, HundredConcurrentClientsAreAllServed)
{
    ASSERT_TRUE(startServer());
    const int n = 100;
    const int served = offMain([&] {
        std::vector<std::future<bool>> all;
        for (int i = 0; i < n; ++i) {
            // Each client sends its own number, so a reply handed to the wrong connection is
            // noticed. i is captured by value because the loop goes on changing it.
            all.push_back(std::async(std::launch::async, [&, i] {
                const QByteArray req = "{\"cmd\":\"list\",\"i\":" + QByteArray::number(i) + "}\n";
                // The handler calls share one main thread and run one after another, hence a
                // generous 20 seconds for the last in line.
                const auto r = exchange(path, req, false, 20000);
                return r.object().value(QStringLiteral("got")).toObject().value(QStringLiteral("i")).toInt() == i;
            }));
        }
        int ok = 0;
        for (auto &f : all)
            ok += f.get() ? 1 : 0;
        return ok;
    });
    EXPECT_EQ(served, n);
    EXPECT_EQ(calls, n);
}

TEST_F(ControlServerTest, SocketIsOwnerOnlyAndTheThreadIsNamed)
{
    ASSERT_TRUE(startServer());
    offMain([&] { return exchange(path, "{}\n"); }); // the thread is up and running
    struct stat st {};
    // lstat does not follow a symbolic link, so the checks below concern the entry at the path
    // itself.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    bool named = false;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Linux lists each thread of the process as a folder here, with its name and a line feed in
    // comm. It keeps 15 characters of a name, and this one has 13.
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "varno.control")
            named = true;
    }
    EXPECT_TRUE(named);
}

TEST_F(ControlServerTest, StopRemovesItsOwnSocketOnly)
{
    ASSERT_TRUE(startServer());
    // Another copy starts later and takes the path over.
    ControlServer other([](const QJsonObject &) { return QJsonObject {{QStringLiteral("ok"), true}}; });
    ASSERT_TRUE(other.listen(path));
    // The path now belongs to the other server, so stopping this one must not simply remove
    // whatever file has that name.
    server.stop();
    EXPECT_TRUE(QFile::exists(path)) << "the other copy's socket was removed";
    const auto r = offMain([&] { return exchange(path, "{}\n"); });
    EXPECT_TRUE(r.object().value(QStringLiteral("ok")).toBool());
    other.stop();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ControlServerTest, StopAfterAFailedStartLeavesThePathAlone)
{
    ASSERT_TRUE(QDir().mkpath(path)); // a directory stands where the socket should go
    QStringList log;
    // Qt takes a plain function pointer as its message handler, so the lambda cannot capture log
    // and reaches it through this static pointer.
    static QStringList *sink = nullptr;
    sink = &log;
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
        sink->append(msg);
    });
    const bool started = startServer();
    // Put back before the checks, so that no later message is written to the local log.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(started);
    EXPECT_EQ(server.fd(), -1);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.at(0).startsWith(QStringLiteral("[control] bind 실패: "))) << log.at(0).toStdString();
    bool isNumber = false;
    log.at(0).mid(QStringLiteral("[control] bind 실패: ").size()).toInt(&isNumber);
    EXPECT_TRUE(isNumber);
    server.stop();
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(ControlServerTest, StartReplacesAStaleFile)
{
    // bind fails on a path that already exists, so listen has to clear a leftover file first. The
    // directory in the test above, in contrast, must stay.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(startServer());
    const auto r = offMain([&] { return exchange(path, "{}\n"); });
    EXPECT_TRUE(r.object().value(QStringLiteral("ok")).toBool());
}

TEST_F(ControlServerTest, StopWakesAStalledConnectionAndAPendingHandlerCall)
{
    ASSERT_TRUE(startServer({60000, 60000}));
    // One client stalls mid-line; stop must not wait out the minute.
    const int stalled = ControlSocket::connectTo(path, QDeadlineTimer(1000));
    ASSERT_GE(stalled, 0);
    ControlSocket::writeAll(stalled, "{\"cmd\":", QDeadlineTimer(1000));
    // Gives the server time to start reading, so that stop meets a read in progress.
    QThread::msleep(50);
    QElapsedTimer t;
    t.start();
    server.stop();
    EXPECT_LT(t.elapsed(), 20000); // far below the minute the read would otherwise wait
    ::close(stalled);
}

TEST_F(ControlServerTest, StopWhileTheThreadWaitsForTheMainThread)
{
    ASSERT_TRUE(startServer());
    // The request reaches the accept thread, which queues the call to us; we do
    // not process events until stop(), which must neither deadlock nor run it.
    auto client = std::async(std::launch::async, [&] { return exchange(path, "{\"cmd\":\"list\"}\n", false, 3000); });
    // Time for the request to be read and queued. Sleeping handles no events, so the queued call
    // is still pending when stop begins.
    QThread::msleep(200);
    server.stop();
    // Closed without a reply: the request was neither run nor unreadable.
    EXPECT_EQ(client.get().line, QByteArray());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ControlServerTest, RequestTheMainThreadDoesNotTakeInTimeIsNeverRun)
{
    ControlServer::Timeouts t;
    t.handoffMs = 200;
    ASSERT_TRUE(startServer(t));
    // The main thread is stuck (it waits here without handling events) while a
    // client asks: the client hears that the app is busy instead of waiting on.
    auto client = std::async(std::launch::async, [&] { return exchange(path, "{\"cmd\":\"add\"}\n", false, 10000); });
    // Blocks the main thread until the client has its answer, so that answer must come from the
    // server's own thread. It is due after about 200 ms, far within the client's 10 seconds.
    const auto r = client.get();
    EXPECT_EQ(r.object(), QJsonObject({{QStringLiteral("ok"), false}, {QStringLiteral("error"), ControlSocket::busyText()}}));
    // The call queued to the main thread arrives late and must not run.
    QCoreApplication::sendPostedEvents(&server, QEvent::MetaCall);
    EXPECT_EQ(calls, 0);
    // Free again, the main thread serves the next request.
    const auto next = offMain([&] { return exchange(path, "{\"cmd\":\"list\"}\n"); });
    EXPECT_TRUE(next.object().value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(calls, 1);
}
