/*
 * Runs a local HTTP and WebSocket server in front of a PostgreSQL cluster that it starts itself.
 * start() takes the folder lock, loads the keys, brings up the database and its schema, and opens
 * the port last. Bytes from a socket go through a per-connection parser to dispatch(), which
 * checks the API key and calls the auth, rest or storage handler, while WebSocket upgrades leave
 * this path and go to the realtime part. Requests share one database connection, and beginAs()
 * gives a transaction the caller's role and claims. A second connection only listens for change
 * notifications.
 */
#include "Server.h"

#include "Realtime.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <libpq-fe.h>

namespace devbackend {

struct Server::Conn {
    explicit Conn(HttpParser::Limits l) : parser(l) {}
    // Bytes received but not yet consumed by the parser. After a finished request it may already
    // hold the start of the next one.
    QByteArray buf;
    HttpParser parser;
    qsizetype drain = -1;   // >= 0: answer sent, dropping the rest of a refused body
    // Child of the socket, restarted whenever data arrives.
    QTimer* idle = nullptr;
    // Set once 100 Continue has been sent, so that a body arriving in many pieces triggers it only
    // once per request.
    bool continued = false;
};

namespace {

constexpr int kDrainDelayMs = 5;
constexpr int kIdleTimeoutMs = 120000;

QByteArray jsonBytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

HttpResponse jsonResponse(int status, const QJsonObject& o)
{
    HttpResponse r;
    r.status = status;
    r.body = jsonBytes(o);
    return r;
}

// Draws from the system's random source. bounded(62) yields 0 to 61, one index for each character
// of the alphabet.
QByteArray randomToken(int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out;
    out.reserve(length);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        out += alphabet[rng->bounded(62)];
    return out;
}

} // namespace

Server::Server(Config config, QObject* parent)
    : QObject(parent), config_(std::move(config)), cluster_(config_.dataDir)
{
}

Server::~Server() { stop(); }

void Server::log(const QString& line) const
{
    QTextStream err(stderr);
    err << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << " " << line << Qt::endl;
}

QString Server::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
// Asks the socket rather than the configuration, so with a configured port of 0 the result is the
// port the system picked.
quint16 Server::port() const { return tcp_.serverPort(); }

// A missing or unreadable file gives an empty object, which fails the length checks below and
// leads to new values.
bool Server::loadOrCreateSecrets(QString* error)
{
    // Kept in the data folder so that sessions survive a restart of the stand-in.
    QFile f(QDir(config_.dataDir).absoluteFilePath(QStringLiteral("secrets.json")));
    QJsonObject o;
    if (f.open(QIODevice::ReadOnly)) {
        o = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
    }
    QByteArray secret = o.value(QStringLiteral("jwt_secret")).toString().toUtf8();
    QByteArray key = o.value(QStringLiteral("publishable_key")).toString().toUtf8();
    // The key is 15 characters of prefix plus 31 random ones, 46 in all. If either value fails its
    // check both are replaced, and tokens signed with the old secret stop verifying.
    if (secret.size() < 32 || key.size() != 46) {
        secret = randomToken(48);
        key = "sb_publishable_" + randomToken(31);
        o = QJsonObject{{QStringLiteral("jwt_secret"), QString::fromUtf8(secret)},
                        {QStringLiteral("publishable_key"), QString::fromUtf8(key)}};
        // QSaveFile writes to a temporary file and renames it on commit(), so an interrupted write
        // leaves the previous file intact.
        QSaveFile out(f.fileName());
        if (!out.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1").arg(f.fileName());
            return false;
        }
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(QJsonDocument(o).toJson());
        if (!out.commit()) {
            *error = QStringLiteral("cannot write %1").arg(f.fileName());
            return false;
        }
    }
    jwt_ = std::make_unique<Jwt>(secret);
    publishableKey_ = key;
    return true;
}

// Runs a script of several statements and reports the first one that failed, prefixed with what.
// An empty result list also counts as failure, since no statement was answered.
bool Server::applySql(const QByteArray& sql, const QString& what, QString* error)
{
    const std::vector<PgResult> results = db_.execBatch(sql);
    for (const PgResult& r : results) {
        if (!r.ok()) {
            const PgError e = r.error();
            *error = QStringLiteral("%1: %2%3").arg(what, e.message, e.detail.isEmpty() ? QString() : QStringLiteral(" (") + e.detail + QLatin1Char(')'));
            return false;
        }
    }
    if (results.empty()) {
        *error = QStringLiteral("%1: no answer from the database").arg(what);
        return false;
    }
    return true;
}

bool Server::start(QString* error)
{
    if (!QDir().mkpath(config_.dataDir)) {
        *error = QStringLiteral("cannot create %1").arg(config_.dataDir);
        return false;
    }
    // One stand-in per data folder.
    lock_ = std::make_unique<QLockFile>(QDir(config_.dataDir).absoluteFilePath(QStringLiteral("devbackend.lock")));
    // Zero turns off staleness by age, so a holder that has been running for a long time keeps its
    // lock.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        *error = QStringLiteral("another stand-in is using %1").arg(config_.dataDir);
        lock_.reset();
        return false;
    }
    if (!loadOrCreateSecrets(error))
        return false;
    if (!cluster_.start(error))
        return false;
    // The listening connection is separate so that the socket notifier never competes with the
    // blocking queries on db_.
    if (!db_.open(cluster_.conninfo(), error) || !listen_.open(cluster_.conninfo(), error))
        return false;

    QFile support(QStringLiteral(":/devbackend/support.sql"));
    QFile schema(config_.schemaFile.isEmpty() ? QStringLiteral(":/devbackend/schema.sql") : config_.schemaFile);
    if (!support.open(QIODevice::ReadOnly) || !schema.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the built-in SQL or %1").arg(schema.fileName());
        return false;
    }
    // Both scripts run on every start, so they have to cope with a database that already contains
    // their objects. They come before the trigger block, which needs varno_dev.capture() to exist,
    // and that block also empties the change table of rows from an earlier run.
    if (!applySql(support.readAll(), QStringLiteral("support.sql"), error) || !applySql(schema.readAll(), QStringLiteral("schema.sql"), error))
        return false;
    // Every table in the realtime publication reports its row changes to us.
    if (!applySql(
            "do $$ declare r record; begin "
            "for r in select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime' loop "
            "  execute format('drop trigger if exists varno_dev_capture on %I.%I', r.schemaname, r.tablename); "
            "  execute format('create trigger varno_dev_capture after insert or update or delete on %I.%I "
            "                  for each row execute function varno_dev.capture()', r.schemaname, r.tablename); "
            "end loop; end $$; "
            "delete from varno_dev.changes;",
            QStringLiteral("realtime triggers"), error))
        return false;
    // Loaded only now, because the scripts above may have created or changed tables and functions.
    if (!schema_.load(db_, error))
        return false;
    if (!loadRoleSettings(error))
        return false;
    if (!listen_.run("listen varno_changes", error))
        return false;

    // Created before the notifier, whose handler calls into it.
    realtime_ = new Realtime(*this, this);
    notifier_ = new QSocketNotifier(listen_.socket(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        PGconn* c = listen_.handle();
        if (!PQconsumeInput(c)) {
            log(QStringLiteral("lost the notification connection: %1").arg(QString::fromUtf8(PQerrorMessage(c)).trimmed()));
            // A broken socket can stay readable, and the notifier would then fire without end.
            notifier_->setEnabled(false);
            return;
        }
        bool any = false;
        // One read can bring in several notifications, so the queue is emptied. Their content is
        // ignored: they only say that there are changes to fetch.
        while (PGnotify* n = PQnotifies(c)) {
            any = true;
            PQfreemem(n);
        }
        // Coalesce a burst of commits into one pass, so that each subscriber's visibility is
        // checked once for many rows.
        if (any && !drainScheduled_) {
            drainScheduled_ = true;
            QTimer::singleShot(kDrainDelayMs, this, [this] {
                // Cleared before the drain, so that a notification handled during it can schedule
                // another pass.
                drainScheduled_ = false;
                realtime_->drainChanges();
            });
        }
    });

    // Does not listen on a port of its own. It gets its sockets from upgrade(), so HTTP and
    // WebSocket share one port.
    ws_ = new QWebSocketServer(QStringLiteral("varno-devbackend"), QWebSocketServer::NonSecureMode, this);
    connect(ws_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* s = ws_->nextPendingConnection())
            realtime_->accept(s);
    });

    connect(&tcp_, &QTcpServer::newConnection, this, &Server::onNewConnection);
    // Opened last, when the schema, roles and realtime part are ready for the first request.
    if (!tcp_.listen(QHostAddress::LocalHost, config_.port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(config_.port).arg(tcp_.errorString());
        return false;
    }
    return true;
}

// Also works after a start() that failed halfway, as the members created late are checked for
// null. The order matters: clients go first, then the database connections, then the cluster, and
// the folder lock is released last so that no other process takes the folder while the cluster
// still runs.
void Server::stop()
{
    tcp_.close();
    for (auto it = conns_.begin(); it != conns_.end(); ++it) {
        // abort() emits disconnected at once, and dropConnection() would then remove entries from
        // conns_ in the middle of this loop.
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
    conns_.clear();
    if (realtime_)
        realtime_->closeAll();
    if (notifier_) {
        notifier_->setEnabled(false);
        // Removed before listen_ closes the socket it watches.
        delete notifier_;
        notifier_ = nullptr;
    }
    listen_.close();
    db_.close();
    cluster_.stop();
    lock_.reset();
}

void Server::onNewConnection()
{
    while (QTcpSocket* s = tcp_.nextPendingConnection()) {
        HttpParser::Limits limits;
        limits.maxBodyBytes = config_.maxBodyBytes;
        auto conn = std::make_shared<Conn>(limits);
        // Idle keep-alive connections are closed after a while, as proxies in front of the
        // hosted service do.
        conn->idle = new QTimer(s);
        conn->idle->setSingleShot(true);
        conn->idle->setInterval(kIdleTimeoutMs);
        connect(conn->idle, &QTimer::timeout, s, [s] { s->disconnectFromHost(); });
        conn->idle->start();
        conns_.insert(s, conn);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { dropConnection(s); });
    }
}

// Only the call that removes the entry schedules the deletion, so a repeated call does nothing.
// deleteLater() is needed because this runs inside a signal of the same socket.
void Server::dropConnection(QTcpSocket* s)
{
    if (conns_.remove(s))
        s->deleteLater();
}

void Server::onReadyRead(QTcpSocket* s)
{
    auto it = conns_.find(s);
    if (it == conns_.end())
        return;
    // This copy of the shared pointer keeps the connection state alive if the map entry goes away
    // while a request is being handled.
    std::shared_ptr<Conn> conn = it.value();
    if (conn->idle)
        conn->idle->start();
    if (conn->drain >= 0) {
        // Read what the client still sends so that it gets to see the error answer.
        const qsizetype before = conn->drain;
        conn->drain -= s->readAll().size();
        // The test on before makes the disconnect happen once. A drain of 0, as upgrade() sets it,
        // just discards input.
        if (conn->drain <= 0 && before > 0)
            s->disconnectFromHost();
        return;
    }
    // A WebSocket upgrade is handed over with its request still unread.
    if (conn->buf.isEmpty()) {
        // peek() leaves the bytes in the socket, because QWebSocketServer must read the handshake
        // itself. This is tried only with an empty buffer, that is, at the start of a request.
        const QByteArray peeked = s->peek(qMin<qint64>(s->bytesAvailable(), 65536));
        HttpRequest head;
        qsizetype headLen = 0;
        if (HttpParser::peekHead(peeked, &head, &headLen)) {
            if (head.header("upgrade").toLower() == "websocket") {
                upgrade(s, head);
                return;
            }
        } else if (!peeked.contains("\r\n\r\n") && peeked.size() < 65536
                   && (peeked.startsWith("GET ") || QByteArray("GET ").startsWith(peeked))) {
            return;   // wait for the rest of a head that may be an upgrade
        }
    }
    conn->buf += s->readAll();
    // One read may hold several pipelined requests, so they are answered in order until the buffer
    // is empty or incomplete.
    while (conns_.contains(s)) {
        HttpParser::State st = conn->parser.feed(conn->buf);
        if (st == HttpParser::State::Incomplete) {
            // Clients that ask before sending a body (curl does for larger ones) get the go-ahead.
            if (conn->parser.headComplete() && !conn->continued
                && conn->parser.pending().header("expect").toLower() == "100-continue") {
                conn->continued = true;
                s->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        conn->continued = false;
        if (st == HttpParser::State::Error) {
            HttpResponse r = jsonResponse(conn->parser.errorStatus(), {{QStringLiteral("message"), conn->parser.errorText()}});
            s->write(r.serialize(false));
            // What the client has still to send: with 10,000,000 bytes announced and 65,536 in the
            // buffer, 9,934,464 are left to drain.
            const qsizetype rest = conn->parser.announcedBodyBytes() - conn->buf.size();
            conn->buf.clear();
            // Only a refused body of known size up to 256 MiB is read to its end, and for 30
            // seconds at most. Other errors close the connection as soon as the answer is written.
            if (conn->parser.errorStatus() == 413 && rest > 0 && rest <= 256 * 1024 * 1024) {
                conn->drain = rest;
                QTimer::singleShot(30000, s, [s] { s->disconnectFromHost(); });
                return;
            }
            s->disconnectFromHost();
            return;
        }
        HttpRequest req = conn->parser.take();
        HttpResponse resp = dispatch(req, s);
        // The connection may have been dropped while the handler ran, and then s must not be
        // written to.
        if (!conns_.contains(s))
            return;
        if (req.method == "HEAD")
            resp.body.clear();
        s->write(resp.serialize(req.keepAlive));
        if (!req.keepAlive) {
            s->disconnectFromHost();
            return;
        }
        if (conn->buf.isEmpty())
            return;
    }
}

void Server::upgrade(QTcpSocket* s, const HttpRequest& head)
{
    HttpResponse err;
    // Each failing case leaves its answer in err and falls through to the code below the chain.
    // The branch for a bad key is empty because checkApiKey() has already filled err.
    if (head.path != QLatin1String("/realtime/v1/websocket") && head.path != QLatin1String("/realtime/v1/websocket/")) {
        err = jsonResponse(404, {{QStringLiteral("message"), QStringLiteral("no Route matched with those values")}});
    } else if (!checkApiKey(head, &err)) {
    } else {
        // The timer belongs to the socket and would otherwise close the WebSocket after two
        // minutes, since onReadyRead() no longer restarts it.
        if (auto it = conns_.find(s); it != conns_.end() && it.value()->idle)
            delete it.value()->idle;
        conns_.remove(s);
        // From here on the server's own handlers must not see this socket, or they would read the
        // handshake and delete the socket on disconnect.
        s->disconnect(this);
        realtime_->expectTransport(s);
        ws_->handleConnection(s);
        return;
    }
    s->readAll();
    s->write(err.serialize(false));
    // Deleted on disconnect, once the answer is out; anything more it sends is dropped.
    if (auto it = conns_.find(s); it != conns_.end())
        it.value()->drain = 0;
    s->disconnectFromHost();
}

// The header wins over the query parameter. The parameter is needed because browsers cannot set
// headers on a WebSocket request.
bool Server::checkApiKey(const HttpRequest& req, HttpResponse* err) const
{
    QByteArray key = req.header("apikey");
    if (key.isEmpty())
        key = req.queryValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty()) {
        *err = jsonResponse(401, {{QStringLiteral("message"), QStringLiteral("No API key found in request")},
                                  {QStringLiteral("hint"), QStringLiteral("No `apikey` request header or url param was found.")}});
        return false;
    }
    if (key != publishableKey_) {
        *err = jsonResponse(401, {{QStringLiteral("message"), QStringLiteral("Invalid API key")},
                                  {QStringLiteral("hint"), QStringLiteral("Double check your Supabase `anon` or `service_role` API key.")}});
        return false;
    }
    return true;
}

QByteArray Server::bearer(const HttpRequest& req) const
{
    const QByteArray h = req.header("authorization");
    // The scheme is matched without regard to case and needs something after it: "Bearer abc"
    // gives abc, while "Bearer " alone gives an empty result.
    if (h.size() > 7 && h.left(7).toLower() == "bearer ")
        return h.mid(7).trimmed();
    return {};
}

Caller Server::anonCaller() const
{
    Caller c;
    c.role = QStringLiteral("anon");
    c.claims = QJsonObject{{QStringLiteral("role"), QStringLiteral("anon")}};
    c.claimsJson = jsonBytes(c.claims);
    return c;
}

// Fills out completely only for Valid. For Expired just exp is set, and for other results out
// stays as it was.
Jwt::Check Server::callerFromToken(const QByteArray& token, Caller* out) const
{
    QJsonObject claims;
    const Jwt::Check check = jwt_->verify(token, &claims, QDateTime::currentSecsSinceEpoch());
    if (check == Jwt::Check::Expired)
        out->exp = qint64(claims.value(QStringLiteral("exp")).toDouble());  // for "expired N seconds ago"
    if (check != Jwt::Check::Valid)
        return check;
    const QString role = claims.value(QStringLiteral("role")).toString();
    // The role ends up in set_config('role', ...), so a correctly signed token with a role outside
    // these three is rejected like one with a bad signature.
    if (role != QLatin1String("authenticated") && role != QLatin1String("anon") && role != QLatin1String("service_role"))
        return Jwt::Check::BadSignature;
    out->role = role;
    out->claims = claims;
    out->claimsJson = jsonBytes(claims);
    out->userId = claims.value(QStringLiteral("sub")).toString();
    out->sessionId = claims.value(QStringLiteral("session_id")).toString();
    out->exp = qint64(claims.value(QStringLiteral("exp")).toDouble());
    return Jwt::Check::Valid;
}

// The API roles' own settings (`alter role authenticated set ...`), applied to each request as
// the hosted service applies them when it takes on a role: SET ROLE alone would not.
bool Server::loadRoleSettings(QString* error)
{
    roleSettings_.clear();
    // Settings are stored as name=value and split at the first equals sign, so a value may contain
    // more of them: statement_timeout=8s gives statement_timeout and 8s. Entries for all databases
    // have setdatabase 0 and sort first, so one for this database is applied later and wins.
    PgResult r = db_.exec("select r.rolname, split_part(s, '=', 1), substr(s, strpos(s, '=') + 1) "
                          "from pg_db_role_setting d join pg_roles r on r.oid = d.setrole, unnest(d.setconfig) s "
                          "where r.rolname in ('anon', 'authenticated', 'service_role') "
                          "  and d.setdatabase in (0, (select oid from pg_database where datname = current_database())) "
                          "order by d.setdatabase");
    if (!r.ok()) {
        *error = QStringLiteral("cannot read the roles' settings: %1").arg(r.error().message);
        return false;
    }
    // Each piece begins with a comma, so that beginAs() can append the whole string to its select
    // list. A role without settings adds nothing.
    for (int i = 0; i < r.rows(); ++i)
        roleSettings_[r.text(i, 0)] += ", set_config(" + db_.literal(r.text(i, 1).toUtf8()) + ", " + db_.literal(r.text(i, 2).toUtf8()) + ", true)";
    return true;
}

// On success the transaction is left open, and the caller has to end it with commit() or
// rollback(). On failure it is already rolled back. The true passed to set_config limits each
// setting to the transaction, so nothing carries over to the next request on the shared
// connection.
bool Server::beginAs(const Caller& c, PgError* err)
{
    // One round trip: open the transaction and take on the caller's role, its settings and claims.
    const QByteArray role = db_.literal(c.role.toUtf8());
    const std::vector<PgResult> rs = db_.execBatch(
        "begin; select set_config('role', " + role + ", true), set_config('request.jwt.claims', " + db_.literal(c.claimsJson)
        + ", true), set_config('request.jwt.claim.sub', " + db_.literal(c.userId.toUtf8()) + ", true), set_config('request.jwt.claim.role', "
        + role + ", true)" + roleSettings_.value(c.role));
    for (const PgResult& r : rs) {
        if (!r.ok()) {
            *err = r.error();
            rollback();
            return false;
        }
    }
    // Two statements were sent, begin and select, so any other number of results means the
    // connection failed partway. 08006 is the SQLSTATE for a connection failure.
    if (rs.size() != 2) {
        err->sqlstate = QStringLiteral("08006");
        err->message = QStringLiteral("no answer from the database");
        rollback();
        return false;
    }
    return true;
}

void Server::rollback() { db_.exec("rollback"); }

// A commit can fail by itself, for instance when a deferred constraint is checked only then.
bool Server::commit(PgError* err)
{
    PgResult r = db_.exec("commit");
    if (!r.ok()) {
        *err = r.error();
        rollback();
        return false;
    }
    return true;
}

HttpResponse Server::dispatch(const HttpRequest& req, QTcpSocket* s)
{
    // A lost connection is reopened on the next request, so a database restart costs at most some
    // failed requests. If reopening fails the client gets a 503.
    if (!db_.isOpen() || PQstatus(db_.handle()) != CONNECTION_OK) {
        db_.close();
        QString error;
        if (!db_.open(cluster_.conninfo(), &error))
            return jsonResponse(503, {{QStringLiteral("message"), QStringLiteral("database unavailable: ") + error}});
    }
    // Every request starts outside any transaction, whatever an earlier one left behind.
    if (PQtransactionStatus(db_.handle()) != PQTRANS_IDLE)
        db_.exec("rollback");
    const QString& p = req.path;
    if (config_.verbose)
        log(QStringLiteral("%1 %2").arg(QString::fromLatin1(req.method), QString::fromUtf8(req.target.left(200))));
    if (p == QLatin1String("/__dev/mailbox"))
        return devMailbox(req, s);
    // Refuses a parent segment in the middle or at the end of the path, while a name such as a..b
    // passes.
    if (p.contains(QLatin1String("/../")) || p.endsWith(QLatin1String("/..")))
        return jsonResponse(400, {{QStringLiteral("message"), QStringLiteral("invalid path")}});
    struct Route { QLatin1String prefix; HttpResponse (Server::*fn)(const HttpRequest&, const QString&); };
    static const Route routes[] = {
        {QLatin1String("/auth/v1/"), &Server::auth},
        {QLatin1String("/rest/v1/"), &Server::rest},
        {QLatin1String("/storage/v1/"), &Server::storage},
    };
    for (const Route& r : routes) {
        if (p.startsWith(r.prefix)) {
            HttpResponse err;
            if (!checkApiKey(req, &err))
                return err;
            // The handler gets the path without its prefix, so /rest/v1/items arrives in rest() as
            // items.
            return (this->*r.fn)(req, p.mid(r.prefix.size()));
        }
    }
    // Real upgrades were taken out in onReadyRead(), so only plain requests to this path get here.
    if (p.startsWith(QLatin1String("/realtime/v1/websocket")))
        return jsonResponse(400, {{QStringLiteral("message"), QStringLiteral("expected a WebSocket upgrade")}});
    return jsonResponse(404, {{QStringLiteral("message"), QStringLiteral("no Route matched with those values")}});
}

// dispatch() calls this before the API key check, so no key is needed, only a loopback address.
HttpResponse Server::devMailbox(const HttpRequest& req, QTcpSocket* s)
{
    if (!s->peerAddress().isLoopback())
        return jsonResponse(403, {{QStringLiteral("message"), QStringLiteral("the mailbox answers loopback callers only")}});
    const QString email = req.queryValue(QStringLiteral("email")).trimmed().toLower();
    QJsonArray out;
    for (auto it = mailbox_.cbegin(); it != mailbox_.cend(); ++it) {
        // The query is trimmed and lowercased, so only mailbox keys stored in that form match.
        // Without an email, the messages of all mailboxes are listed.
        if (!email.isEmpty() && it.key() != email)
            continue;
        for (const MailMessage& m : it.value())
            out.append(QJsonObject{{QStringLiteral("email"), m.email},
                                   {QStringLiteral("code"), m.code},
                                   {QStringLiteral("sent_at"), m.sentAt.toString(Qt::ISODateWithMs)}});
    }
    HttpResponse r;
    r.body = QJsonDocument(out).toJson(QJsonDocument::Compact);
    return r;
}

} // namespace devbackend
