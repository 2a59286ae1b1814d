// The MCP mode as a process: standard streams, exit status, broken pipes.

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct McpRun
{
    // The raw status from waitpid, to be read with the W macros. -1 stays when no process was
    // started, and WIFEXITED(-1) is false, so the callers' ASSERT catches it.
    int status = -1;
    QByteArray out;
};

// Runs "<exe> --mcp" with the given input; `readOutput` false closes our end of
// its standard output before it writes anything.
McpRun runMcp(const QByteArray &input, bool readOutput, const QString &dataHome)
{
    const char *exe = std::getenv("VARNO_MCP_EXE");
    McpRun r;
    int in[2], out[2];
    if (!exe || ::pipe(in) != 0 || ::pipe(out) != 0) {
        ADD_FAILURE() << "no executable named (" << (exe ? exe : "null") << "), or no pipe: " << std::strerror(errno);
        return r;
    }
    // Children must be ours to wait for, whatever disposition we inherited.
    std::signal(SIGCHLD, SIG_DFL);
    const pid_t pid = ::fork();
    // Between fork and exec the child connects the pipes to its standard streams. If exec fails,
    // it leaves with 127 through _exit, without running the test program's exit handlers.
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        ::setenv("XDG_DATA_HOME", dataHome.toLocal8Bit().constData(), 1);
        ::execl(exe, exe, "--mcp", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Done before any input is sent, so the first answer is certain to meet a pipe without a
    // reader.
    if (!readOutput)
        ::close(out[0]);
    // If the child is already gone, the write below then fails instead of ending the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // All input goes in before any output is read, so with readOutput true it must be small enough
    // that neither pipe fills up.
    [[maybe_unused]] const ssize_t w = ::write(in[1], input.constData(), size_t(input.size()));
    ::close(in[1]);
    if (readOutput) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out[0], buf, sizeof buf)) > 0)
            r.out.append(buf, n);
        ::close(out[0]);
    }
    // A signal can interrupt the wait, in which case it is repeated.
    while (::waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
    }
    return r;
}

} // namespace

// Four lines go in and two come out: the batch and the notification get no answer. The bytes are
// compared, so key order and line ends count too.
TEST(McpProcess, AnswersLineByLineAndEndsWithItsInput)
{
    QTemporaryDir home;
    const McpRun r = runMcp("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"
                         "[]\n"
                         "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                         "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n",
                         true, home.path());
    ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.out, QByteArray("{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
                                "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n"));
}

// Two hundred tool lists are requested and none is read. The server has to end with status 0, not
// by SIGPIPE.
TEST(McpProcess, ReaderThatGoesAwayIsNoCrash)
{
    QTemporaryDir home;
    QByteArray input;
    for (int i = 0; i < 200; ++i)
        input += "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(i) + ",\"method\":\"tools/list\"}\n";
    const McpRun r = runMcp(input, false, home.path());
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << (WIFSIGNALED(r.status) ? WTERMSIG(r.status) : 0);
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
}
