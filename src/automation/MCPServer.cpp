#include "automation/MCPServer.h"

#include "automation/ControlSocket.h"
#include "automation/JsonText.h"
#include "platform/Launcher.h"
#include "platform/PlatformWords.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool wantsMcp(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--mcp") == 0)
            return true;
    }
    return false;
}

int runMcpServer(int, char **)
{
    // A closed stdout or a control socket that vanishes mid-write must not end us.
    std::signal(SIGPIPE, SIG_IGN);
    // A long list is a few hundred KiB: a larger pipe (or socket pair, as many
    // clients use) takes it in one write instead of several hand-overs to the
    // reader. Neither, or not allowed: no matter.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    const int sendBuffer = 1 << 20;
    ::setsockopt(STDOUT_FILENO, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // Every list call allocates and frees a few buffers of hundreds of KiB: keep
    // them in the heap instead of mapping fresh pages and faulting them in each time.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    MCPServer::run(stdin, stdout);
    return 0;
}

namespace MCPServer {

namespace {

Asked outcome(AskOutcome o, QJsonObject reply = {})
{
    Asked a;
    a.outcome = o;
    a.reply = std::move(reply);
    return a;
}

Asked forward(const QJsonObject &request);

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

QJsonObject prop(const char *type, const char *description = nullptr)
{
    QJsonObject o {{QStringLiteral("type"), str(type)}};
    if (description)
        o.insert(QStringLiteral("description"), str(description));
    return o;
}

QJsonObject tool(const char *name, const QString &description, const QJsonObject &properties,
                 const QJsonArray &required)
{
    return QJsonObject {{QStringLiteral("name"), str(name)},
                        {QStringLiteral("description"), description},
                        {QStringLiteral("inputSchema"), schema(properties, required)}};
}

QJsonObject failure(const QString &text)
{
    return QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
}

QJsonObject rpcResult(const QJsonValue &id, const QJsonValue &result)
{
    return QJsonObject {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("result"), result}};
}

QJsonObject rpcError(const QJsonValue &id, int code, const QString &message)
{
    return QJsonObject {
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("error"), QJsonObject {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QString ownExecutable()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return QString::fromLocal8Bit(buf, n);
}

// Our environment as it is (bytes untouched), plus what it lacks of the
// user's desktop session: assistants start us with a trimmed one.
std::vector<QByteArray> launchEnvironment()
{
    std::vector<QByteArray> out;
    for (char **e = environ; e && *e; ++e)
        out.emplace_back(*e);
    const QProcessEnvironment added =
        varno::platform::desktopSessionAdditions(QProcessEnvironment::systemEnvironment());
    for (const QString &entry : added.toStringList())
        out.push_back(entry.toLocal8Bit());
    return out;
}

// Starts our own executable without arguments, detached from us: its own
// session, no share of our standard streams (the assistant waits for those to
// close). Returns once the intermediate child has exited.
void launchSelf()
{
    const QByteArray exe = ownExecutable().toLocal8Bit();
    if (exe.isEmpty())
        return;
    // Built before the fork: the child only makes async-signal-safe calls.
    std::vector<QByteArray> environment = launchEnvironment();
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2)
                ::close(null);
        }
        ::close_range(3, ~0U, 0);
        std::signal(SIGPIPE, SIG_DFL);
        char *argv[] = {const_cast<char *>(exe.constData()), nullptr};
        ::execve(exe.constData(), argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

std::FILE *diagnostics()
{
    return config().diagnostics ? config().diagnostics : stderr;
}

// The result of one tool call as JSON text, appended to `out`. Built as bytes:
// the text of a long list is large, and a QJsonObject holding it would cost
// more than the call.
void appendToolCallResult(QByteArray &out, const QJsonObject &params, const QString &command)
{
    const QJsonValue argsValue = params.value(QStringLiteral("arguments"));
    QJsonObject request = argsValue.isObject() ? argsValue.toObject() : QJsonObject();
    request.insert(QStringLiteral("cmd"), command);

    const Asked answer = forward(request);
    static constexpr char head[] = "{\"content\":[{\"text\":";
    static constexpr char tail[] = ",\"type\":\"text\"}],\"isError\":";
    if (answer.fast && answer.ok == "true") {
        // The text is already a literal: the common case, a large list, is copied once.
        out.reserve(out.size() + answer.literal.size() + 64);
        out.append(head).append(answer.literal).append(tail).append("false}");
        return;
    }
    QByteArray text;
    bool success = false;
    {
        QJsonObject reply = answer.object();
        const QJsonValue ok = reply.value(QStringLiteral("ok"));
        success = ok.isBool() && ok.toBool();
        if (success) {
            reply.remove(QStringLiteral("ok"));
            // QJsonObject keeps its keys sorted, so this is the sorted pretty form.
            text = JsonText::indented(reply);
        } else {
            const QJsonValue error = reply.value(QStringLiteral("error"));
            text = (error.isString() ? error.toString() : QStringLiteral("실패했어요")).toUtf8();
        }
    }
    out.reserve(out.size() + text.size() + text.size() / 8 + 64);
    out.append(head);
    JsonText::appendUtf8String(out, text, true);
    out.append(tail);
    out.append(success ? "false}" : "true}");
}

QByteArray toolCallReply(const QJsonValue &id, const QJsonObject &params, const QString &command)
{
    QByteArray out("{\"id\":");
    JsonText::appendValue(out, id);
    out.append(",\"jsonrpc\":\"2.0\",\"result\":");
    appendToolCallResult(out, params, command);
    // Room for the closing brace and the line feed the loop adds: no copy at the end.
    out.reserve(out.size() + 2);
    out.append('}');
    return out;
}

} // namespace

Config &config()
{
    static Config c;
    return c;
}

QString version()
{
#ifdef VARNO_VERSION
    const QString v = QStringLiteral(VARNO_VERSION);
    if (!v.isEmpty())
        return v;
#endif
    return QStringLiteral("dev");
}

QString instructions()
{
    return str("varno — 지금 하는 일 하나를 고르고 끝내는 Mac 앱. 카드를 시작(varno_start) → 한 일을 메모(varno_note) → "
               "끝내기(varno_finish) 순서로 쓰면 앱의 타임라인과 팀 화면에 그대로 남는다. id는 varno_list에서 받는다.");
}

QString unreachableText()
{
    return str("varno 앱에 닿지 못했어요. 앱을 켜 주세요.");
}

QString noAnswerText()
{
    return str("varno 앱이 답하지 않았어요. 요청이 이미 처리됐을 수 있으니 varno_list로 확인해 주세요.");
}

QJsonObject schema(const QJsonObject &properties, const QJsonArray &required)
{
    return QJsonObject {{QStringLiteral("type"), QStringLiteral("object")},
                        {QStringLiteral("properties"), properties},
                        {QStringLiteral("required"), required}};
}

QJsonObject idProp()
{
    return prop("string", "카드 id (varno_list의 id — 내 카드든 팀 카드든)");
}

const QJsonArray &tools()
{
    static const QJsonArray list = [] {
        const QString id = QStringLiteral("id");
        const QString text = QStringLiteral("text");
        QJsonArray a;
        a.append(tool("varno_list",
                      "지금 하는 일, 내 할 일 카드(폴더별), 팀별 팀 카드(폴더 · 담당 · 하는 사람)를 보여준다. 다른 도구에 쓸 "
                      "id가 여기 있다.",
                      QJsonObject {{QStringLiteral("includeDone"), prop("boolean", "끝난 팀 카드도 포함 (기본 false)")}},
                      QJsonArray {}));
        a.append(tool("varno_start",
                      "카드를 지금 하는 일로 시작한다. 하던 일이 있으면 그 일은 타임라인에 '중단'으로 남는다. 팀 카드면 담당이 "
                      "나로 바뀌고 팀원 화면에 '하는 중'이 뜬다.",
                      QJsonObject {{id, idProp()}}, QJsonArray {id}));
        a.append(tool("varno_note",
                      "메모를 쓴다(마크다운: `- [ ] ` 체크, `- ` 목록, `# ` 제목). id를 빼면 지금 하는 일의 메모. 팀 카드 메모는 "
                      "팀이 함께 본다.",
                      QJsonObject {{id, idProp()},
                                   {text, prop("string", "메모 내용")},
                                   {QStringLiteral("append"),
                                    prop("boolean", "true면 기존 메모 뒤에 붙인다 (기본 false = 바꾸기)")}},
                      QJsonArray {text}));
        a.append(tool("varno_finish",
                      "끝냈어요 — id를 빼거나 지금 하는 일의 id면 지금 하는 일을 끝낸다(타임라인에 '끝냄'). 다른 카드 id면 그 "
                      "카드를 끝낸 것으로.",
                      QJsonObject {{id, idProp()}}, QJsonArray {}));
        a.append(tool("varno_set_aside", "나중에 하기 — 지금 하는 일을 내려놓는다. 카드는 할 일에 남고 타임라인에 '중단'.",
                      QJsonObject {}, QJsonArray {}));
        // The capture hot key in this desktop's words.
        a.append(tool("varno_add",
                      str("할 일을 담는다(") + varno::platform::words::shortcut(QStringLiteral("⌥Space"))
                          + str(" 담아두기와 같다). team을 주면 그 팀의 폴더에."),
                      QJsonObject {{text, prop("string")},
                                   {QStringLiteral("folder"), prop("string", "폴더 이름 (없으면 모아둔 일 / 팀의 첫 폴더)")},
                                   {QStringLiteral("team"), prop("string", "팀 이름이나 id (없으면 내 작업)")}},
                      QJsonArray {text}));
        return a;
    }();
    return list;
}

std::optional<QString> commandFor(const QString &tool)
{
    static const std::pair<const char *, const char *> table[] = {
        {"varno_list", "list"},   {"varno_start", "start"},      {"varno_note", "note"},
        {"varno_finish", "finish"}, {"varno_set_aside", "aside"}, {"varno_add", "add"},
    };
    for (const auto &[name, cmd] : table) {
        if (tool == QLatin1String(name))
            return QString::fromLatin1(cmd);
    }
    return std::nullopt;
}

namespace {

// Connects to the first path that takes the connection. A path where nobody
// listens, or a socket another user made (the shared /tmp), passes on to the
// next; any other failure ends the search.
int connectAny(const QStringList &paths, QDeadlineTimer connectBy, AskOutcome &failure)
{
    failure = AskOutcome::Unreachable;
    for (const QString &path : paths) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid != ::getuid())
            continue;
        const int fd = ControlSocket::connectTo(path, connectBy);
        if (fd >= 0)
            return fd;
        const int error = errno;
        if (ControlSocket::nobodyListens(error))
            continue;
        failure = (error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT || error == EINTR)
            ? AskOutcome::Busy
            : AskOutcome::Failed;
        return -1;
    }
    return -1;
}

} // namespace

Asked ask(const QJsonObject &request)
{
    return ask(request, QDeadlineTimer(config().connectMs));
}

Asked ask(const QJsonObject &request, QDeadlineTimer connectBy)
{
    const Config &c = config();
    const QStringList paths = c.socketPath.isEmpty() ? ControlSocket::candidates() : QStringList {c.socketPath};
    AskOutcome failure = AskOutcome::Unreachable;
    const int fd = connectAny(paths, connectBy, failure);
    if (fd < 0)
        return outcome(failure);

    // From here on the application may have the request: never report "unreachable".
    Asked result = outcome(AskOutcome::NoAnswer);
    const QDeadlineTimer deadline(c.exchangeMs);
    QByteArray bytes = JsonText::compact(request);
    bytes.append('\n');
    if (ControlSocket::writeAll(fd, bytes, deadline) == ControlSocket::Io::Done) {
        const ControlSocket::LineResult in = ControlSocket::readLine(fd, ControlSocket::kLineLimit, deadline);
        if (in.status == ControlSocket::Io::Done && !in.line.isEmpty() && in.line.size() <= ControlSocket::kLineLimit) {
            // One pass checks the reply and gives the tool text; parsing is the fallback.
            Asked fast = outcome(AskOutcome::Answered);
            if (JsonText::appendReindentedLiteral(fast.literal, in.line, "ok", fast.ok)) {
                fast.fast = true;
                fast.line = in.line;
                result = std::move(fast);
            } else {
                QJsonParseError err {};
                const QJsonDocument doc = QJsonDocument::fromJson(in.line, &err);
                if (err.error == QJsonParseError::NoError && doc.isObject())
                    result = outcome(AskOutcome::Answered, doc.object());
            }
        }
    }
    ::close(fd);
    return result;
}

QJsonObject Asked::object() const
{
    return fast ? QJsonDocument::fromJson(line).object() : reply;
}

namespace {

Asked failed(const QString &text)
{
    return outcome(AskOutcome::Answered, failure(text));
}

// The failed reply for an exchange that gave no answer; nothing for an answer
// and for an application that is not running (launch it, or keep trying).
std::optional<Asked> unanswered(AskOutcome o)
{
    switch (o) {
    case AskOutcome::Answered:
    case AskOutcome::Unreachable:
        return std::nullopt;
    case AskOutcome::Busy:
        return failed(ControlSocket::busyText());
    case AskOutcome::Failed:
        return failed(unreachableText());
    case AskOutcome::NoAnswer:
        break;
    }
    return failed(noAnswerText());
}

// The forwarding with launch and retries; the outcome is always Answered.
Asked forward(const QJsonObject &request)
{
    Asked a = ask(request);
    if (a.outcome == AskOutcome::Answered)
        return a;
    // Only an application that is not running is launched: a busy one would
    // merely be brought forward by a second copy.
    if (a.outcome != AskOutcome::Unreachable)
        return *unanswered(a.outcome);

    std::fputs("[varno-mcp] 앱에 닿지 않아 켭니다\n", diagnostics());
    std::fflush(diagnostics());
    const Config &c = config();
    if (c.launch)
        c.launch();
    else
        launchSelf();
    // Only a failed connect is retried: once connected, the request may have run.
    // Every try, connects included, fits in the time the retries are given.
    const QDeadlineTimer budget(qint64(c.retries) * c.retryDelayMs);
    AskOutcome last = AskOutcome::Unreachable;
    for (int i = 0; i < c.retries && !budget.hasExpired(); ++i) {
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(c.retryDelayMs, budget.remainingTime())));
        QDeadlineTimer connectBy(c.connectMs);
        if (budget.deadline() < connectBy.deadline())
            connectBy = budget;
        a = ask(request, connectBy);
        if (a.outcome == AskOutcome::Answered)
            return a;
        if (a.outcome == AskOutcome::NoAnswer)
            return *unanswered(a.outcome);
        last = a.outcome; // a starting application may be busy or not yet listening
    }
    if (std::optional<Asked> u = unanswered(last))
        return *u;
    return failed(unreachableText());
}

} // namespace

QJsonObject call(const QJsonObject &request)
{
    return forward(request).object();
}

std::optional<QByteArray> reply(const QJsonObject &message)
{
    if (!message.contains(QStringLiteral("id")))
        return std::nullopt; // a notification
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonValue methodValue = message.value(QStringLiteral("method"));
    const QString method = methodValue.isString() ? methodValue.toString() : QString();
    const QJsonValue paramsValue = message.value(QStringLiteral("params"));
    const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();

    if (method == QLatin1String("initialize")) {
        const QJsonValue proposed = params.value(QStringLiteral("protocolVersion"));
        return JsonText::compact(rpcResult(
            id, QJsonObject {{QStringLiteral("protocolVersion"),
                              proposed.isString() ? proposed.toString() : QString::fromLatin1(kDefaultProtocolVersion)},
                             {QStringLiteral("capabilities"), QJsonObject {{QStringLiteral("tools"), QJsonObject {}}}},
                             {QStringLiteral("serverInfo"),
                              QJsonObject {{QStringLiteral("name"), QStringLiteral("varno")},
                                           {QStringLiteral("version"), version()}}},
                             {QStringLiteral("instructions"), instructions()}}));
    }
    if (method == QLatin1String("ping"))
        return JsonText::compact(rpcResult(id, QJsonObject {}));
    if (method == QLatin1String("tools/list"))
        return JsonText::compact(rpcResult(id, QJsonObject {{QStringLiteral("tools"), tools()}}));
    if (method == QLatin1String("tools/call")) {
        const QJsonValue nameValue = params.value(QStringLiteral("name"));
        const QString name = nameValue.isString() ? nameValue.toString() : QString();
        const std::optional<QString> command = commandFor(name);
        if (!command)
            return JsonText::compact(rpcError(id, -32602, QStringLiteral("모르는 도구: ") + name));
        return toolCallReply(id, params, *command);
    }
    return JsonText::compact(rpcError(id, -32601, QStringLiteral("모르는 메서드: ") + method));
}

std::optional<QJsonObject> handle(const QJsonObject &message)
{
    const std::optional<QByteArray> bytes = reply(message);
    if (!bytes)
        return std::nullopt;
    return QJsonDocument::fromJson(*bytes).object();
}

namespace {

// One reply in one write where the stream has a descriptor: through stdio a
// long line goes out in pieces, and the client wakes up for each of them.
void writeLine(std::FILE *out, const QByteArray &line)
{
    const int fd = ::fileno(out);
    if (fd < 0) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), out);
        std::fflush(out);
        return;
    }
    std::fflush(out);
    qsizetype offset = 0;
    while (offset < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + offset, static_cast<size_t>(line.size() - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the reader is gone: the next read of stdin ends the loop
        offset += n;
    }
}

} // namespace

void run(std::FILE *in, std::FILE *out)
{
    std::setvbuf(out, nullptr, _IOLBF, 0);
    char *buf = nullptr;
    size_t cap = 0;
    for (;;) {
        const ssize_t n = ::getline(&buf, &cap, in);
        if (n < 0)
            break;
        QByteArray line(buf, n);
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || !ControlSocket::isValidUtf8(line))
            continue;
        QJsonParseError err {};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            continue;
        std::optional<QByteArray> bytes = reply(doc.object());
        if (!bytes || bytes->isEmpty())
            continue;
        // ASCII only: a reader decodes that faster than Korean text in UTF-8.
        bytes = JsonText::asciiOnly(std::move(*bytes));
        bytes->append('\n');
        writeLine(out, *bytes);
    }
    std::free(buf);
}

} // namespace MCPServer
