// The real executable on both ends: the application serving its control
// socket (offscreen, private session bus, temporary folders) and `varno --mcp`
// driven over its standard streams; what the tools did must be in state.json
// once the application has quit.

#include "automation/ControlSocket.h"
#include "model/AppState.h"
#include "platform/PrivateBus.h"
#include "platform/RuntimeBus.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// `varno --mcp` as an assistant runs it: one JSON-RPC line each way.
class McpClient
{
public:
    // Gives false when the process has not started within five seconds. The environment has to be
    // set first, since QProcess hands it over at start.
    bool start(const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(VARNO_EXE), {QStringLiteral("--mcp")});
        return m_process.waitForStarted(5000);
    }
    // A test that stops at a failed ASSERT never reaches finish(), so a server that is still
    // running is killed here.
    ~McpClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // Takes the next line of output as the answer without comparing ids, so requests go strictly
    // one at a time. An empty object stands for no answer or one that is not a JSON object.
    QJsonObject request(const QString &method, const QJsonObject &params = {})
    {
        const QJsonObject message {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                   {QStringLiteral("id"), ++m_id},
                                   {QStringLiteral("method"), method},
                                   {QStringLiteral("params"), params}};
        // Compact output holds no raw line feed, because one inside a string is written as an
        // escape. The added '\n' is therefore the only one and ends the message.
        m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        while (!m_process.canReadLine()) {
            // The 30 seconds start again with each chunk that arrives. The wait also fails when
            // the process ends, so a dead server does not hold the test for the full time.
            if (!m_process.waitForReadyRead(30000))
                return {};
        }
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }

    // A tool's result: {"isError", "text"}, with the text parsed when it is JSON.
    struct Result
    {
        // Failure is the default, so a result that was never filled in cannot pass for a success.
        bool isError = true;
        QString text;
        QJsonObject json;
    };
    // Flattens a tools/call reply for the tests. A JSON-RPC error or a timed-out request has no
    // "result", and comes out as isError true with an empty text.
    Result tool(const QString &name, const QJsonObject &arguments = {})
    {
        const QJsonObject reply =
            request(QStringLiteral("tools/call"), {{QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}});
        const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
        Result r;
        r.isError = result.value(QStringLiteral("isError")).toBool(true);
        r.text = result.value(QStringLiteral("content")).toArray().at(0).toObject().value(QStringLiteral("text")).toString();
        // Plain sentences, such as the failure texts, do not parse and leave json empty; tests
        // read text for those.
        r.json = QJsonDocument::fromJson(r.text.toUtf8()).object();
        return r;
    }

    // Ends standard input; the server must then exit by itself.
    int finish()
    {
        // Closing the write channel lets pending data go out first, then the server sees end of
        // file.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            return -1;
        // Three outcomes stay apart: -1 for still running after ten seconds, -2 for ended by a
        // crash or signal, otherwise the exit code.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    // Reading takes the bytes out of the buffer, so a second call gives only what came later. Call
    // it after finish() to have the complete text.
    QByteArray diagnostics() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    int m_id = 0;
};

// Holds what one run needs: a bus, a temporary home, the seeded application folder and the
// processes to clean up. A failed ASSERT in SetUp skips the test body, but TearDown still runs, so
// the members start in a state it can handle.
class McpAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.ok());
        ASSERT_TRUE(home.isValid());
        // The launched application is a grandchild that its parent leaves
        // behind: become its reaper so we can wait for it.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        env = isolatedAppEnvironment(bus.address(), home.path());
        env.remove(QStringLiteral("VARNO_STATE_DIR"));
        // The tests look for the socket and state.json in this folder, so it must be the one the
        // application works out from env.
        ASSERT_TRUE(seed(home.filePath(QStringLiteral("data/varno"))));
    }
    // An onboarded state in `dir`, which becomes the application folder.
    bool seed(const QString &dir)
    {
        // socketPath() and savedState() build on appDir, so seeding a second folder moves both of
        // them there.
        appDir = dir;
        AppState s;
        s.onboarded = true;
        QFile f(appDir + QStringLiteral("/state.json"));
        // The folder must exist before the file can be opened, hence the order of the chain. The
        // file is closed on return, which puts its contents on disk before a test starts the
        // application.
        return QDir().mkpath(appDir) && f.open(QIODevice::WriteOnly) && f.write(encodeState(s).value()) > 0;
    }
    void TearDown() override
    {
        // Reached with the application still running only when a test stopped early; the normal
        // path has already ended it with SIGTERM.
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(3000);
        }
        // Tests set launchedPid back to 0 once the process is reaped. Without that, this could
        // signal an unrelated process that was given the same pid.
        if (launchedPid > 0) {
            ::kill(launchedPid, SIGKILL);
            ::waitpid(launchedPid, nullptr, 0);
        }
    }

    QString socketPath() const { return appDir + QStringLiteral("/control.sock"); }

    // The pid of whoever serves the control socket, once it does; 0 if nobody
    // does within the wait.
    pid_t servingPid(int waitMs)
    {
        // Only the pauses count towards waitMs: 5000 allows 100 tries, and time spent connecting
        // or reading comes on top.
        for (int waited = 0; waited < waitMs; waited += 50) {
            const int fd = ControlSocket::connectTo(socketPath(), QDeadlineTimer(1000));
            if (fd >= 0) {
                // The kernel fills in the peer's credentials, so the pid does not depend on
                // anything the application says about itself.
                ucred cred {};
                socklen_t len = sizeof cred;
                const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
                // A request that is no command at all: the reply tells the thread is serving.
                ControlSocket::writeAll(fd, "{}\n", QDeadlineTimer(3000));
                const auto in = ControlSocket::readLine(fd, ControlSocket::kLineLimit, QDeadlineTimer(10000));
                ::close(fd);
                // A connect can succeed from the listen queue before the application accepts it,
                // so the pid counts only after a complete reply line.
                if (known && in.sawNewline)
                    return cred.pid;
            }
            QThread::msleep(50);
        }
        return 0;
    }

    // Waits for a process that is not our QProcess child (the launched copy).
    static bool waitForExit(pid_t pid, int &status)
    {
        for (int waited = 0; waited < 15000; waited += 50) {
            // WNOHANG makes waitpid return 0 while the process runs. When it returns the pid, the
            // process is reaped and status is filled in.
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid)
                return true;
            // waitpid fails when the process is not our child. Signal 0 delivers nothing and just
            // tests whether the pid exists; status keeps the caller's value in this case.
            if (r < 0 && ::kill(pid, 0) != 0)
                return true; // not ours to reap, and gone
            QThread::msleep(50);
        }
        return false;
    }

    // Read this after the application has quit, when its last changes are in the file. A file that
    // cannot be opened or decoded gives a default AppState, not a failure, so tests also look for
    // something they put in themselves.
    AppState savedState()
    {
        QFile f(appDir + QStringLiteral("/state.json"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // This Result is a template taking the value type, unrelated to the struct nested in
        // McpClient.
        Result<AppState> r = decodeState(f.readAll());
        return r ? r.value() : AppState();
    }

    // Members are destroyed in reverse order: the process object goes first, then the temporary
    // folder, then the bus it was using.
    PrivateBus bus;
    QTemporaryDir home;
    QString appDir;
    QProcessEnvironment env;
    QProcess app;
    // The copy started by `--mcp` that still has to be ended; 0 means there is none.
    pid_t launchedPid = 0;
};

const QString kCard = QStringLiteral("분기 보고서 쓰기");
// Two lines and check marks on purpose: the line feed has to survive a protocol that sends one
// message per line.
const QString kNote = QStringLiteral("- [x] 초안\n- [ ] 표 정리");

} // namespace

// Takes one card through add, list, start, note and finish, then quits the application and checks
// the file it leaves. The steps depend on each other, so those whose result the next one needs use
// ASSERT.
TEST_F(McpAppTest, ToolsRunAgainstTheRunningAppAndLastPastItsQuit)
{
    app.setProcessEnvironment(env);
    // Sends the application's error output to the test's own, where it shows up beside a failure.
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VARNO_EXE), {QStringLiteral("--signout")});
    ASSERT_TRUE(app.waitForStarted(5000));
    // Comparing pids proves that the process started here is the one serving. Waiting for it also
    // matters for the later check that `--mcp` launched nothing.
    ASSERT_EQ(servingPid(20000), pid_t(app.processId())) << "the app does not serve its control socket";

    McpClient mcp;
    ASSERT_TRUE(mcp.start(env));
    ASSERT_EQ(mcp.request(QStringLiteral("initialize"), {{QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18")}})
                  .value(QStringLiteral("result"))
                  .toObject()
                  .value(QStringLiteral("serverInfo"))
                  .toObject()
                  .value(QStringLiteral("name"))
                  .toString(),
              QStringLiteral("varno"));

    const auto added = mcp.tool(QStringLiteral("varno_add"), {{QStringLiteral("text"), kCard}});
    ASSERT_FALSE(added.isError) << added.text.toStdString();
    EXPECT_EQ(added.json.value(QStringLiteral("added")).toString(), QStringLiteral("내 작업 · 모아둔 일"));

    const auto listed = mcp.tool(QStringLiteral("varno_list"));
    ASSERT_FALSE(listed.isError) << listed.text.toStdString();
    QString id;
    // Cards are started by id, and the id is taken from the list by matching the text that was
    // just added.
    for (const QJsonValue &c : listed.json.value(QStringLiteral("myCards")).toArray()) {
        if (c.toObject().value(QStringLiteral("text")).toString() == kCard)
            id = c.toObject().value(QStringLiteral("id")).toString();
    }
    ASSERT_FALSE(id.isEmpty()) << listed.text.toStdString();

    const auto started = mcp.tool(QStringLiteral("varno_start"), {{QStringLiteral("id"), id}});
    ASSERT_FALSE(started.isError) << started.text.toStdString();
    EXPECT_EQ(started.json.value(QStringLiteral("now")).toObject().value(QStringLiteral("title")).toString(), kCard);

    const auto noted = mcp.tool(QStringLiteral("varno_note"), {{QStringLiteral("text"), kNote}});
    ASSERT_FALSE(noted.isError) << noted.text.toStdString();
    EXPECT_EQ(noted.json.value(QStringLiteral("note")).toString(), kNote);

    const auto finished = mcp.tool(QStringLiteral("varno_finish"));
    ASSERT_FALSE(finished.isError) << finished.text.toStdString();
    EXPECT_EQ(finished.json.value(QStringLiteral("finished")).toString(), kCard);

    // A failure comes back as a failed tool, and the app stays as it was.
    const auto again = mcp.tool(QStringLiteral("varno_finish"));
    // The finish above left nothing current, so the same call now has to fail with the sentence
    // meant for the user.
    EXPECT_TRUE(again.isError);
    EXPECT_EQ(again.text, QStringLiteral("지금 하는 일이 없어요"));

    EXPECT_EQ(mcp.finish(), 0);
    // Launching the application writes a notice to standard error, so empty diagnostics show that
    // the running copy was used.
    EXPECT_TRUE(mcp.diagnostics().isEmpty()) << "no launch expected";

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitCode(), 0);
    // A clean quit also takes the socket file away.
    EXPECT_FALSE(QFile::exists(socketPath()));

    const AppState s = savedState();
    EXPECT_FALSE(s.now.has_value());
    for (const Card &c : s.inbox)
        EXPECT_NE(c.text, kCard) << "the finished card is still filed";
    bool done = false;
    for (const HistoryItem &h : s.history) {
        // Text and state must both match; the note written while the card was current is expected
        // as the entry's context.
        if (h.title == kCard && h.state == HistoryState::done) {
            done = true;
            EXPECT_EQ(h.context, kNote);
        }
    }
    EXPECT_TRUE(done) << "no finished entry in the timeline";
}

// No application is started here, so the first tool call has to bring it up and still deliver the
// card.
TEST_F(McpAppTest, McpStartsTheAppWhenNothingListens)
{
    McpClient mcp;
    ASSERT_TRUE(mcp.start(env));
    const auto added = mcp.tool(QStringLiteral("varno_add"), {{QStringLiteral("text"), kCard}});
    ASSERT_FALSE(added.isError) << added.text.toStdString();
    EXPECT_EQ(mcp.finish(), 0);
    // The exact comparison also shows that the notice is written once.
    EXPECT_EQ(mcp.diagnostics(), QByteArray("[varno-mcp] 앱에 닿지 않아 켭니다\n"));

    // The launched copy keeps running on its own after `--mcp` has gone.
    launchedPid = servingPid(5000);
    ASSERT_GT(launchedPid, 0);
    ::kill(launchedPid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(waitForExit(launchedPid, status));
    // Reaped, so TearDown must not signal this pid again.
    launchedPid = 0;
    EXPECT_FALSE(QFile::exists(socketPath()));

    bool filed = false;
    // The loop binds to a member of the returned state, which keeps the whole temporary alive
    // until the loop ends.
    for (const Card &c : savedState().inbox)
        filed = filed || c.text == kCard;
    EXPECT_TRUE(filed);
}

TEST_F(McpAppTest, McpStartsTheAppFromAnAssistantsTrimmedEnvironment)
{
    // The desktop: an X server, and a session bus in the runtime folder whose
    // service manager knows the display.
    QProcess xvfb;
    // With -displayfd 1, Xvfb picks a free display number itself and writes it to standard output,
    // so parallel runs do not collide.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1280x800x24")});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    while (!xvfb.canReadLine())
        ASSERT_TRUE(xvfb.waitForReadyRead(10000)) << "Xvfb gave no display";
    // Xvfb writes just the number and a line feed: "99\n" becomes ":99".
    const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine()).trimmed();
    RuntimeBus session;
    ASSERT_TRUE(session.ok());
    // Only the service manager is told the display. The client's environment below has no DISPLAY,
    // so finding it in the launched process shows that it did not come from the client.
    ASSERT_TRUE(session.startManager({QStringLiteral("DISPLAY=") + display, QStringLiteral("XDG_SESSION_TYPE=x11")}));

    // What an assistant's stdio transport passes on, and the runtime folder.
    QProcessEnvironment trimmed;
    // A variable missing from env gets "x", so each of the five names is set whatever the test
    // machine has.
    for (const char *key : {"LOGNAME", "PATH", "SHELL", "TERM", "USER"})
        trimmed.insert(QString::fromLatin1(key), env.value(QString::fromLatin1(key), QStringLiteral("x")));
    trimmed.insert(QStringLiteral("HOME"), home.path());
    trimmed.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.dir());
    // Without XDG_DATA_HOME the data folder falls back to .local/share under HOME, so the state is
    // seeded again there and appDir follows.
    ASSERT_TRUE(seed(home.filePath(QStringLiteral(".local/share/varno"))));

    McpClient mcp;
    ASSERT_TRUE(mcp.start(trimmed));
    const auto added = mcp.tool(QStringLiteral("varno_add"), {{QStringLiteral("text"), kCard}});
    ASSERT_FALSE(added.isError) << added.text.toStdString();
    EXPECT_EQ(mcp.finish(), 0);

    launchedPid = servingPid(5000);
    ASSERT_GT(launchedPid, 0);
    QFile environ(QStringLiteral("/proc/%1/environ").arg(launchedPid));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    // /proc gives the environment the process was started with, as NUL-separated NAME=value
    // entries. Whole entries are compared, so a value that merely begins the same does not match.
    const QList<QByteArray> launchedEnv = environ.readAll().split('\0');
    EXPECT_TRUE(launchedEnv.contains("DISPLAY=" + display.toLatin1()));
    EXPECT_TRUE(launchedEnv.contains("DBUS_SESSION_BUS_ADDRESS=" + session.address().toLocal8Bit()));
    EXPECT_TRUE(launchedEnv.contains("XDG_SESSION_TYPE=x11"));
    EXPECT_TRUE(launchedEnv.contains("HOME=" + QFile::encodeName(home.path())));
    ::kill(launchedPid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(waitForExit(launchedPid, status));
    launchedPid = 0;

    bool filed = false;
    for (const Card &c : savedState().inbox)
        filed = filed || c.text == kCard;
    EXPECT_TRUE(filed);
    // The display goes last, after the application that draws on it has ended.
    xvfb.terminate();
    xvfb.waitForFinished(3000);
}
