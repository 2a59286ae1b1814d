#pragma once

// `varno --mcp`: a Model Context Protocol server on standard input and output
// (JSON-RPC 2.0, one message per line). Every tool call becomes one control
// command sent to the running application over the control socket; when
// nothing listens there, the application is started in the background and the
// call is tried again for a while.
//
//   int main(int argc, char **argv) {
//       if (wantsMcp(argc, argv)) return runMcpServer(argc, argv);
//       ...
//   }
//
// Single-threaded, no QCoreApplication, no display: it only needs the
// application folder to find the socket.

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <functional>
#include <optional>

// True when the arguments hold "--mcp" at any position.
bool wantsMcp(int argc, char **argv);
// Serves MCP until standard input ends; returns the process exit status (0).
int runMcpServer(int argc, char **argv);

namespace MCPServer {

inline constexpr const char *kDefaultProtocolVersion = "2025-06-18";

struct Config
{
    // Empty: ControlSocket::candidates().
    QString socketPath;
    int connectMs = 5000;   // a connect that blocks on a full backlog
    int exchangeMs = 15000; // request written and reply read
    // After a launch: up to `retries` tries `retryDelayMs` apart, all of them
    // (connects included) within retries × retryDelayMs.
    int retries = 40;
    int retryDelayMs = 250;
    // Starts the application and returns once the starter has finished.
    // Default: our own executable, detached, without arguments.
    std::function<void()> launch;
    // Where the one diagnostic line goes; default stderr.
    std::FILE *diagnostics = nullptr;
};

// The process-wide settings (tests replace the launcher and the path).
Config &config();

// The loop: reads `in` line by line until it ends, writes replies to `out`.
void run(std::FILE *in, std::FILE *out);

// One message in; the reply as compact JSON text, or nothing for notifications.
std::optional<QByteArray> reply(const QJsonObject &message);
// The same reply as an object.
std::optional<QJsonObject> handle(const QJsonObject &message);

// One tool call forwarded, with launch and retries; never nothing.
QJsonObject call(const QJsonObject &request);

enum class AskOutcome {
    Answered,    // a JSON object came back
    Unreachable, // no socket, or nobody listens on it: the application is not running
    Busy,        // a listener that did not take the connection in time: nothing was sent
    Failed,      // connecting failed otherwise (permissions, say): launching would not help
    NoAnswer,    // connected, but no usable reply: the request may have been run
};
struct Asked
{
    AskOutcome outcome = AskOutcome::Unreachable;
    QJsonObject reply; // the answer (or the failure), unless it came by the fast path
    // Fast path for sorted compact replies (what our server writes): the reply
    // line, its re-indented text without "ok" as an ASCII JSON string literal,
    // and the raw value of "ok".
    bool fast = false;
    QByteArray line;
    QByteArray literal;
    QByteArray ok;

    QJsonObject object() const;
};
// One control exchange; the connect gives up at `connectBy` (default: the
// configured connect time-out).
Asked ask(const QJsonObject &request);
Asked ask(const QJsonObject &request, QDeadlineTimer connectBy);

// The tool list of "tools/list", the tool-to-command map and the schema helper.
const QJsonArray &tools();
std::optional<QString> commandFor(const QString &tool);
QJsonObject schema(const QJsonObject &properties, const QJsonArray &required);
QJsonObject idProp();
QString instructions();
// "dev" when the build carries no version.
QString version();

// Texts of failed calls that never reached a reply.
QString unreachableText();
QString noAnswerText();

} // namespace MCPServer
