// The MCP server: JSON-RPC handling, the line loop, and forwarding to the
// control socket with launch and retries, against a fake control listener.

#include "SocketTestKit.h"
#include "automation/MCPServer.h"
#include "model/AppPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testkit::FakeControl;

namespace {

// Anything but a JSON object, broken text included, becomes an empty object.
QJsonObject parse(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

QJsonObject msg(const char *json)
{
    return parse(QByteArray(json));
}

// Runs the loop over the given input and gives the lines written.
QList<QByteArray> runLoop(const QByteArray &input)
{
    // The stream reads straight from the caller's bytes, so input must outlive it. Mode "r" never
    // writes, which is why the const_cast is harmless.
    std::FILE *in = ::fmemopen(const_cast<char *>(input.constData()), static_cast<size_t>(input.size()), "r");
    char *outBuf = nullptr;
    size_t outSize = 0;
    // outBuf and outSize are reliable only after a flush or close, so the stream is closed before
    // they are read.
    std::FILE *out = ::open_memstream(&outBuf, &outSize);
    MCPServer::run(in, out);
    std::fclose(in);
    std::fclose(out);
    QByteArray all(outBuf, static_cast<qsizetype>(outSize));
    // open_memstream leaves the buffer to its caller; QByteArray has made its own copy by now.
    std::free(outBuf);
    QList<QByteArray> lines = all.split('\n');
    // Output ending in a line feed splits into one empty piece too many: "a\nb\n" gives "a", "b"
    // and "". Only that last piece goes, so blank lines in between would still be counted.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Points the server's shared configuration at a temporary socket path, short waits and a launcher
// that merely counts. Nothing listens on the path until a test puts something there.
class McpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/control.sock");
        MCPServer::Config &c = MCPServer::config();
        // config() returns a reference to state shared by the whole process, so the copy must be
        // taken before the first change.
        saved = c;
        c.socketPath = path;
        c.retryDelayMs = 10;
        // Five tries 10 ms apart keep a test that finds no application to about 50 ms.
        c.retries = 5;
        c.connectMs = 1000;
        c.exchangeMs = 1000;
        // Starts nothing. Tests that need an application to appear put their own launcher here and
        // must count in it themselves.
        c.launch = [this] { ++launches; };
        diag = std::tmpfile();
        c.diagnostics = diag;
    }
    void TearDown() override
    {
        // Restored before the file is closed and the fixture goes away, since the configuration
        // still holds diag and a launcher that uses this object.
        MCPServer::config() = saved;
        std::fclose(diag);
    }
    // Flushes and reads from the beginning, so each call returns everything written so far, not
    // just what is new.
    QByteArray diagnostics()
    {
        std::fflush(diag);
        std::rewind(diag);
        QByteArray all;
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, diag)) > 0)
            all.append(buf, static_cast<qsizetype>(n));
        return all;
    }
    // Calls handle() directly, without the line loop. No reply becomes an empty object, for which
    // textOf() is empty and isError() false.
    QJsonObject callTool(const QJsonObject &params)
    {
        const auto reply = MCPServer::handle(QJsonObject {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                          {QStringLiteral("id"), 7},
                                                          {QStringLiteral("method"), QStringLiteral("tools/call")},
                                                          {QStringLiteral("params"), params}});
        return reply ? *reply : QJsonObject();
    }
    static QString textOf(const QJsonObject &rpc)
    {
        return rpc.value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("content"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("text"))
            .toString();
    }
    // A missing flag counts as no error, so a protocol error reads as false as well. Checking the
    // text along with it tells the two apart.
    static bool isError(const QJsonObject &rpc)
    {
        return rpc.value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool();
    }

    QTemporaryDir dir;
    QString path;
    MCPServer::Config saved;
    int launches = 0;
    std::FILE *diag = nullptr;
};

} // namespace

// A message without an id is a notification and gets no reply, even for an unknown method, whereas
// an id of null is still answered. Names of the wrong type are reported as empty.
TEST(McpHandle, Protocol)
{
    struct Case
    {
        const char *name;
        const char *in;
        const char *expected; // null: no reply
    } cases[] = {
        {"notificationGetsNothing", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", nullptr},
        {"unknownNotificationGetsNothing", R"({"jsonrpc":"2.0","method":"nope"})", nullptr},
        {"ping", R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
        {"nullId", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {"noMethod", R"({"jsonrpc":"2.0","id":3})",
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"모르는 메서드: "}})"},
        {"unknownMethod", R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"모르는 메서드: resources/list"}})"},
        {"methodNotText", R"({"jsonrpc":"2.0","id":3,"method":5})",
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"모르는 메서드: "}})"},
        {"unknownTool", R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"rm_rf"}})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"모르는 도구: rm_rf"}})"},
        {"toolNameNotText", R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":1}})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"모르는 도구: "}})"},
    };
    for (const Case &c : cases) {
        const auto reply = MCPServer::handle(msg(c.in));
        // A null expectation means silence, so there is no reply to compare.
        if (!c.expected) {
            EXPECT_FALSE(reply.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(reply.has_value()) << c.name;
        // Objects are compared by value, so the order of keys in the table does not matter.
        EXPECT_EQ(*reply, msg(c.expected)) << c.name << ": " << QJsonDocument(*reply).toJson().constData();
    }
}

// A version given as text comes back unchanged, even one the server cannot know.
TEST(McpHandle, InitializeEchoesTheClientVersion)
{
    const auto withVersion = MCPServer::handle(
        msg(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})"));
    ASSERT_TRUE(withVersion);
    const QJsonObject result = withVersion->value(QStringLiteral("result")).toObject();
    EXPECT_EQ(result.value(QStringLiteral("protocolVersion")).toString(), QStringLiteral("2099-01-01"));
    EXPECT_EQ(result.value(QStringLiteral("capabilities")).toObject(),
              QJsonObject({{QStringLiteral("tools"), QJsonObject()}}));
    EXPECT_EQ(result.value(QStringLiteral("serverInfo")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("varno"));
    EXPECT_FALSE(result.value(QStringLiteral("serverInfo")).toObject().value(QStringLiteral("version")).toString().isEmpty());
    EXPECT_TRUE(result.value(QStringLiteral("instructions")).toString().startsWith(QStringLiteral("varno — ")));

    // A missing version, one that is not text, and params that are not an object all lead to the
    // same default.
    for (const char *in : {R"({"jsonrpc":"2.0","id":1,"method":"initialize"})",
                           R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":7}})",
                           R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":[]})"}) {
        const auto r = MCPServer::handle(msg(in));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->value(QStringLiteral("result")).toObject().value(QStringLiteral("protocolVersion")).toString(),
                  QStringLiteral("2025-06-18"))
            << in;
    }
}

TEST(McpHandle, ToolsListHasTheSixToolsInOrderWithTheirSchemas)
{
    // The params are not an object here; the list must come back all the same.
    const auto r = MCPServer::handle(msg(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":5})"));
    ASSERT_TRUE(r);
    const QJsonArray tools = r->value(QStringLiteral("result")).toObject().value(QStringLiteral("tools")).toArray();
    // The order is part of the check: other tests pick a tool by its index, such as 5 for
    // varno_add.
    const QStringList names {QStringLiteral("varno_list"),   QStringLiteral("varno_start"),
                             QStringLiteral("varno_note"),   QStringLiteral("varno_finish"),
                             QStringLiteral("varno_set_aside"), QStringLiteral("varno_add")};
    // Runs parallel to names: entry i lists the arguments tool i cannot do without.
    const QList<QStringList> required {{}, {QStringLiteral("id")}, {QStringLiteral("text")}, {}, {}, {QStringLiteral("text")}};
    // Has to hold before the loop, which uses one index for all three lists.
    ASSERT_EQ(tools.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject t = tools.at(i).toObject();
        // keys() returns them sorted, so this fixes the exact set of fields, not the order in
        // which they are written.
        EXPECT_EQ(t.keys(), QStringList({QStringLiteral("description"), QStringLiteral("inputSchema"), QStringLiteral("name")}));
        EXPECT_EQ(t.value(QStringLiteral("name")).toString(), names.at(i));
        const QJsonObject s = t.value(QStringLiteral("inputSchema")).toObject();
        EXPECT_EQ(s.value(QStringLiteral("type")).toString(), QStringLiteral("object"));
        EXPECT_TRUE(s.value(QStringLiteral("properties")).isObject());
        // A schema without "required" also reads as an empty list, so the {} entries accept both
        // forms.
        EXPECT_EQ(s.value(QStringLiteral("required")).toVariant().toStringList(), required.at(i)) << i;
    }
    EXPECT_EQ(tools.at(2).toObject().value(QStringLiteral("description")).toString(),
              QStringLiteral("메모를 쓴다(마크다운: `- [ ] ` 체크, `- ` 목록, `# ` 제목). id를 빼면 지금 하는 일의 메모. "
                             "팀 카드 메모는 팀이 함께 본다."));
    const QJsonObject addText = tools.at(5)
                                    .toObject()
                                    .value(QStringLiteral("inputSchema"))
                                    .toObject()
                                    .value(QStringLiteral("properties"))
                                    .toObject()
                                    .value(QStringLiteral("text"))
                                    .toObject();
    EXPECT_EQ(addText, QJsonObject({{QStringLiteral("type"), QStringLiteral("string")}}));
    // The id argument must be the shared definition, so that its description cannot drift apart
    // between tools.
    EXPECT_EQ(tools.at(1).toObject().value(QStringLiteral("inputSchema")).toObject().value(QStringLiteral("properties"))
                  .toObject().value(QStringLiteral("id")).toObject(),
              MCPServer::idProp());
}

// Nine lines go in and just the two pings with an id are answered. Bad input must neither end the
// loop nor produce an error reply.
TEST(McpLoop, BadLinesGetNoOutputAndGoodOnesAreAnswered)
{
    QByteArray input;
    input += "\n";                                                        // blank
    input += "   \n";                                                     // spaces only: not JSON
    input += "not json\n";
    input += R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])" "\n";        // a batch
    input += "{\"jsonrpc\":\"2.0\",\"id\":\"\xff\",\"method\":\"ping\"}\n"; // invalid UTF-8
    input += R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
    input += R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\r\n";        // CRLF is one line ending
    input += "\"just a string\"\n";
    input += R"({"jsonrpc":"2.0","id":2,"method":"ping"})";               // last line without a line feed
    const QList<QByteArray> lines = runLoop(input);
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(parse(lines.at(0)), msg(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
    EXPECT_EQ(parse(lines.at(1)), msg(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
}

// Five MiB in a single line: a reader with a fixed buffer would cut it into pieces that do not
// parse, and the id would never come back.
TEST(McpLoop, HugeLineIsReadWhole)
{
    QByteArray input = R"({"jsonrpc":"2.0","id":"x","method":"ping","params":{"pad":")";
    input += QByteArray(5 * 1024 * 1024, 'p');
    input += "\"}}\n";
    const QList<QByteArray> lines = runLoop(input);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(parse(lines.at(0)).value(QStringLiteral("id")).toString(), QStringLiteral("x"));
}

// The tool name alone decides the command. Other arguments, nested ones included, go through
// unchanged.
TEST_F(McpTest, ToolCallForwardsTheArgumentsWithTheMappedCommand)
{
    FakeControl fake(path, [](const QByteArray &) {
        // The keys are deliberately out of order, so the sorted text checked below has to be the
        // server's doing.
        return QByteArray(R"({"ok":true,"finished":"보고서","zeta":1,"alpha":[1]})" "\n");
    });
    ASSERT_TRUE(fake.ok());
    // The arguments carry a "cmd" of their own. It must lose to the one that belongs to the tool,
    // so "add" arrives as "finish".
    const QJsonObject rpc = callTool(
        msg(R"({"name":"varno_finish","arguments":{"cmd":"add","id":"x","extra":{"k":true}}})"));
    ASSERT_EQ(fake.requests().size(), 1u);
    const QJsonObject sent = parse(fake.requests().at(0));
    EXPECT_EQ(sent, msg(R"({"cmd":"finish","id":"x","extra":{"k":true}})"));
    EXPECT_FALSE(isError(rpc));
    // Pretty-printed, keys sorted, without "ok".
    const QString text = textOf(rpc);
    EXPECT_TRUE(text.contains(QLatin1Char('\n')));
    // Compares positions in the text, as parsing would lose the order of the keys.
    EXPECT_LT(text.indexOf(QStringLiteral("alpha")), text.indexOf(QStringLiteral("finished")));
    EXPECT_LT(text.indexOf(QStringLiteral("finished")), text.indexOf(QStringLiteral("zeta")));
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object(),
              msg(R"({"finished":"보고서","zeta":1,"alpha":[1]})"));
    EXPECT_EQ(launches, 0);
}

// Success requires "ok" to be the boolean true; the number 1 is a failure. A failure passes on its
// "error" text, or a general sentence when that is not text.
TEST_F(McpTest, ToolResults)
{
    struct Case
    {
        const char *name;
        QByteArray reply;
        bool isError;
        QString text;
    } cases[] = {
        {"failureText", R"({"ok":false,"error":"카드를 찾지 못했어요 — varno_list의 id를 쓰세요"})" "\n", true,
         QStringLiteral("카드를 찾지 못했어요 — varno_list의 id를 쓰세요")},
        {"failureWithoutText", R"({"ok":false,"error":5})" "\n", true, QStringLiteral("실패했어요")},
        {"okNotBoolean", R"({"ok":1,"now":null})" "\n", true, QStringLiteral("실패했어요")},
        {"okAlone", R"({"ok":true})" "\n", false, QStringLiteral("{\n}")},
        // Sorted replies (what our server writes) take the one-pass path.
        {"sortedFailure", R"({"error":"카드를 찾지 못했어요","ok":false})" "\n", true, QStringLiteral("카드를 찾지 못했어요")},
        {"sortedOkNumber", R"({"now":null,"ok":1})" "\n", true, QStringLiteral("실패했어요")},
        {"sortedSuccess", R"({"added":"내 작업 · 모아둔 일","ok":true})" "\n", false,
         QStringLiteral("{\n  \"added\": \"내 작업 · 모아둔 일\"\n}")},
    };
    for (const Case &c : cases) {
        // A fresh listener for each case; the previous one is destroyed at the end of its turn,
        // before the path is used again.
        FakeControl fake(path, [&](const QByteArray &) { return c.reply; });
        const QJsonObject rpc = callTool(msg(R"({"name":"varno_list"})"));
        EXPECT_EQ(isError(rpc), c.isError) << c.name;
        // The layout of an empty object is left open, so this case is compared by value and its
        // text in the table is not used. Building a std::string makes the comparison one of
        // characters, not of pointers.
        if (c.name == std::string("okAlone"))
            EXPECT_EQ(QJsonDocument::fromJson(textOf(rpc).toUtf8()).object(), QJsonObject()) << c.name;
        else
            EXPECT_EQ(textOf(rpc), c.text) << c.name;
    }
    EXPECT_EQ(launches, 0);
}

// The first connect finds nothing, the launcher then brings up a listener, and a retry delivers
// the request to it.
TEST_F(McpTest, UnreachableAppIsLaunchedOnceThenRetried)
{
    // Lives outside the launcher, which returns before the retry connects; a listener local to it
    // would be gone by then.
    std::unique_ptr<FakeControl> fake;
    MCPServer::config().launch = [&] {
        ++launches;
        fake = std::make_unique<FakeControl>(path, [](const QByteArray &) {
            return QByteArray(R"({"ok":true,"added":"내 작업 · 모아둔 일"})" "\n");
        });
    };
    const QJsonObject rpc = callTool(msg(R"({"name":"varno_add","arguments":{"text":"a"}})"));
    EXPECT_FALSE(isError(rpc));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(diagnostics(), QByteArray("[varno-mcp] 앱에 닿지 않아 켭니다\n"));
    // One connection in total: the request is delivered once, although connecting was tried more
    // than once.
    EXPECT_EQ(fake->connections(), 1);
}

// Nothing ever appears on the path. The launch and its notice happen once, not once for each of
// the five retries.
TEST_F(McpTest, GivesUpAfterTheRetries)
{
    const QJsonObject rpc = callTool(msg(R"({"name":"varno_list"})"));
    EXPECT_TRUE(isError(rpc));
    EXPECT_EQ(textOf(rpc), QStringLiteral("varno 앱에 닿지 못했어요. 앱을 켜 주세요."));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(diagnostics().count('\n'), 1);
}

TEST_F(McpTest, LeftoversOfAnAppThatIsNotRunningLeadToALaunch)
{
    // A socket file left behind and a plain file in its place both refuse the
    // connection: nobody listens, so the app is started.
    struct Case
    {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"staleSocket",
         [&] {
             // Bound but never listening: closing the descriptor leaves the file in place, and
             // connecting to it is refused.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr {};
             ControlSocket::address(path, addr);
             ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
             ::close(fd);
         }},
        {"plainFile", [&] { QFile f(path); (void)f.open(QIODevice::WriteOnly); }},
    };
    for (const Case &c : cases) {
        // The counter belongs to the fixture and would otherwise carry over from the case before.
        launches = 0;
        // bind() fails on a path that exists, so the previous case's leftover has to go first.
        QFile::remove(path);
        c.make();
        // Makes sure the leftover is really there; otherwise the case would just repeat the one
        // with no file at all.
        ASSERT_TRUE(QFileInfo::exists(path)) << c.name;
        const QJsonObject rpc = callTool(msg(R"({"name":"varno_list"})"));
        EXPECT_EQ(textOf(rpc), MCPServer::unreachableText()) << c.name;
        EXPECT_EQ(launches, 1) << c.name;
    }
}

TEST_F(McpTest, BusyAppIsToldAboutAndNotLaunchedAgain)
{
    // An app whose control thread does not accept in time is running: a second
    // copy would only bring its window forward, and the call waits no longer.
    MCPServer::config().connectMs = 200;
    // A listener whose queue is full: connecting neither succeeds nor is refused, it waits until
    // connectMs runs out.
    testkit::FullBacklog busy(path);
    // With room left in the queue the connect would succeed, and the test would check something
    // else.
    ASSERT_TRUE(busy.full());
    const QJsonObject rpc = callTool(msg(R"({"name":"varno_add","arguments":{"text":"a"}})"));
    EXPECT_TRUE(isError(rpc));
    // The text differs from the one for an unreachable app, since telling the user to start it
    // would be wrong here.
    EXPECT_EQ(textOf(rpc), ControlSocket::busyText());
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(diagnostics().isEmpty());
}

TEST_F(McpTest, RetriesAfterALaunchEndWithinTheirTimeEvenWhenConnectsBlock)
{
    // Each blocked connect may wait a minute; the retries as a whole are given
    // 5 × 10 ms, so the call ends long before ctest's time limit.
    MCPServer::config().connectMs = 60000;
    std::unique_ptr<testkit::FullBacklog> busy;
    // Nothing exists at first, so the launch happens; the listener it leaves behind then makes the
    // retries block.
    MCPServer::config().launch = [&] {
        ++launches;
        busy = std::make_unique<testkit::FullBacklog>(path);
    };
    const QJsonObject rpc = callTool(msg(R"({"name":"varno_list"})"));
    // Without a full queue the retries would not block, and ending in time would prove nothing.
    ASSERT_TRUE(busy && busy->full());
    // The last state met decides the answer: after the launch the app is there but busy, not
    // unreachable.
    EXPECT_EQ(textOf(rpc), ControlSocket::busyText());
    EXPECT_EQ(launches, 1);
}

TEST_F(McpTest, SocketOfAnotherUserIsNotSpokenTo)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give the socket to another user";
    // This listener would answer with success, so the failure checked below can only come from the
    // owner.
    FakeControl other(path, [](const QByteArray &) { return QByteArray(R"({"ok":true})" "\n"); });
    ASSERT_TRUE(other.ok());
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    const QJsonObject rpc = callTool(msg(R"({"name":"varno_list"})"));
    // Zero connections means the owner is checked before connecting, so no part of the request
    // reaches the other user.
    EXPECT_EQ(other.connections(), 0);
    EXPECT_EQ(textOf(rpc), MCPServer::unreachableText());
}

TEST_F(McpTest, RequestThatReachedTheAppIsNeverSentTwice)
{
    // Each listener receives the request and fails to answer in its own way;
    // none of them may lead to a second delivery or a launch.
    struct Case
    {
        const char *name;
        // Returns an optional: no value makes the listener close without answering, which an empty
        // line would not express.
        testkit::FakeControl::Reply reply;
    } cases[] = {
        {"closesWithoutReply", [](const QByteArray &) { return std::optional<QByteArray>(); }},
        {"repliesNotJson", [](const QByteArray &) { return std::optional<QByteArray>("oops\n"); }},
        {"repliesArray", [](const QByteArray &) { return std::optional<QByteArray>("[]\n"); }},
        {"repliesEmptyLine", [](const QByteArray &) { return std::optional<QByteArray>("\n"); }},
    };
    for (const Case &c : cases) {
        FakeControl fake(path, c.reply);
        // Appending to a note shows why this matters: a second delivery would add the line twice.
        const QJsonObject rpc = callTool(msg(R"({"name":"varno_note","arguments":{"text":"한 줄","append":true}})"));
        EXPECT_TRUE(isError(rpc)) << c.name;
        EXPECT_EQ(textOf(rpc), MCPServer::noAnswerText()) << c.name;
        // Counted per case, as each has its own listener; launches is checked once after the loop
        // because it must stay 0 throughout.
        EXPECT_EQ(fake.connections(), 1) << c.name;
    }
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(diagnostics().isEmpty());
}

TEST_F(McpTest, AppThatHangsTimesOutWithoutRetry)
{
    // Must stay well below the 800 ms the listener sleeps, or its answer would arrive in time.
    MCPServer::config().exchangeMs = 300;
    FakeControl fake(path, [](const QByteArray &) {
        QThread::msleep(800);
        return std::optional<QByteArray>(R"({"ok":true})" "\n");
    });
    // Without the time-out the late reply would have come through as a success.
    const QJsonObject rpc = callTool(msg(R"({"name":"varno_set_aside"})"));
    // The request was sent, so the outcome is unknown: the text says no answer came, not that the
    // app is out of reach.
    EXPECT_EQ(textOf(rpc), MCPServer::noAnswerText());
    EXPECT_EQ(launches, 0);
}

TEST(McpSocketPath, LongFolderMeetsTheServerInThePrivateRuntimeFolder)
{
    // A folder too deep for a socket address: server and client both fall back
    // to the hashed name in the private runtime folder, and still meet.
    QTemporaryDir base, runtime;
    ASSERT_TRUE(base.isValid() && runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // A Unix socket address on Linux holds 108 bytes, so a folder name of 120 letters is too long
    // whatever the temporary folder is called.
    const QString parent = base.path() + QLatin1Char('/') + QString(120, QLatin1Char('p'));
    // Process-wide, like the environment variable, so both are put back at the end for the tests
    // that follow.
    AppPaths::setParentForTesting(parent);

    const QString path = ControlSocket::path();
    EXPECT_TRUE(path.startsWith(runtime.path() + QStringLiteral("/varno-"))) << path.toStdString();
    {
        // Listens on the path the server side works out. The client below gets no path and has to
        // arrive at the same one.
        FakeControl fake(path, [](const QByteArray &) { return QByteArray(R"({"now":null,"ok":true})" "\n"); });
        ASSERT_TRUE(fake.ok());
        MCPServer::Config saved = MCPServer::config();
        MCPServer::config().socketPath.clear(); // the path worked out as the app does
        MCPServer::config().launch = [] { ADD_FAILURE() << "no launch expected"; };
        // Asks below the tool layer, where the outcome can be checked directly instead of through
        // its text.
        const MCPServer::Asked a = MCPServer::ask(QJsonObject {{QStringLiteral("cmd"), QStringLiteral("aside")}});
        MCPServer::config() = saved;
        EXPECT_EQ(a.outcome, MCPServer::AskOutcome::Answered);
    }
    AppPaths::setParentForTesting(QString());
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

TEST(McpSocketPath, ClientWithTheRuntimeFolderStillFindsAnAppThatHadNone)
{
    // The app was started without XDG_RUNTIME_DIR (by an assistant's trimmed
    // environment, say) and bound the /tmp name; a client that has the runtime
    // folder tries that folder first, then the /tmp name, before any launch.
    QTemporaryDir base, runtime;
    ASSERT_TRUE(base.isValid() && runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QString parent = base.path() + QLatin1Char('/') + QString(120, QLatin1Char('q'));
    AppPaths::setParentForTesting(parent);

    const QString appDir = AppPaths::dir();
    // An empty runtime folder gives the name an application started without one would have bound.
    const QString tmpPath = ControlSocket::pathFor(appDir, QString());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QStringList paths = ControlSocket::candidates();
    // Two at least, so that first and last below are different entries.
    ASSERT_GE(paths.size(), 2);
    // The client's first choice has to be the path a server in the same environment would bind.
    EXPECT_EQ(paths.first(), ControlSocket::path());
    EXPECT_TRUE(paths.first().startsWith(runtime.path())) << paths.first().toStdString();
    EXPECT_EQ(paths.last(), tmpPath);
    {
        // Listens on the last candidate alone, so the client has to move on after finding nothing
        // at the first.
        FakeControl app(tmpPath, [](const QByteArray &) { return QByteArray(R"({"now":null,"ok":true})" "\n"); });
        ASSERT_TRUE(app.ok());
        MCPServer::Config saved = MCPServer::config();
        MCPServer::config().socketPath.clear();
        const MCPServer::Asked a = MCPServer::ask(QJsonObject {{QStringLiteral("cmd"), QStringLiteral("aside")}});
        MCPServer::config() = saved;
        EXPECT_EQ(a.outcome, MCPServer::AskOutcome::Answered);
        // Shows that the listener itself was reached, and just once.
        EXPECT_EQ(app.connections(), 1);
    }
    AppPaths::setParentForTesting(QString());
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

// Compares the whole description, so a change to the shortcut or the wording has to be made here
// too. Index 5 is varno_add, as the order test above fixes.
TEST(McpTools, AddNamesTheCaptureKeyInThisDesktopsWords)
{
    const QString add = MCPServer::tools().at(5).toObject().value(QStringLiteral("description")).toString();
    EXPECT_EQ(add, QStringLiteral("할 일을 담는다(Alt+Space 담아두기와 같다). team을 주면 그 팀의 폴더에."));
}
