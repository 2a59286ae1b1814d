/*
 * Serves database changes to WebSocket clients that speak the Phoenix channel protocol. accept
 * sets up a Client per socket, onMessage decodes its messages, and join turns postgres_changes
 * requests into bindings held by a channel, keyed by topic. drainChanges empties the change table,
 * matches the rows against the bindings, asks the database under each subscriber's role and claims
 * which rows it can see, and sends only those. Each channel keeps the caller from its token; one
 * timer per socket, set by armExpiry from the earliest expiry, ends channels whose token has run
 * out.
 */
#include "Realtime.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <limits>

namespace devbackend {

namespace {

constexpr int kMaxChannelsPerSocket = 100;
constexpr qsizetype kMaxBindingsPerChannel = 100;
// The hosted service re-checks a channel's token at least this often, whatever its exp.
constexpr qint64 kMaxExpiryWaitMs = 3600 * 1000;

QString cellText(const QJsonValue& v, bool* isNull)
{
    *isNull = v.isNull() || v.isUndefined();
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

// Returns a negative, zero or positive order. Two values that both parse as numbers compare
// numerically, so 9 comes before 10 and 1.0 equals 1; in text order 10 would come first.
int compareCells(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA);
    const double db = b.toDouble(&okB);
    if (okA && okB)
        return da < db ? -1 : (da > db ? 1 : 0);
    // UUIDs compare without regard to letter case.
    if (a.size() == 36 && b.size() == 36 && !QUuid::fromString(a).isNull() && !QUuid::fromString(b).isNull())
        return QUuid::fromString(a) == QUuid::fromString(b) ? 0 : QString::compare(a, b, Qt::CaseInsensitive);
    return QString::compare(a, b);
}

// One row taken from the change table. drainChanges refers to a change by its index in the list,
// so the list must keep its order for the whole drain.
struct Change {
    QString schema;
    QString table;
    QString op;
    QJsonObject record;
    QJsonObject oldRecord;
    QString committedAt;
};

} // namespace

// Binding ids start at a random value from 10000000 to 89999999 and count up from there. The
// counter is shared by all sockets, so bindings of different clients do not get the same id.
Realtime::Realtime(Server& server, QObject* parent)
    : QObject(parent), server_(server), nextBindingId_(10000000 + QRandomGenerator::global()->bounded(80000000))
{
}

// Splits a filter at its first '=' and the first '.' after that: price=gte.1.5 gives column price,
// operator gte and value 1.5. An empty filter succeeds and leaves filterColumn alone, and matches
// reads an empty column as no filter. b may be partly filled when this returns false.
bool Realtime::parseFilter(const QString& filter, RealtimeBinding* b, QString* error)
{
    if (filter.isEmpty())
        return true;
    const qsizetype eq = filter.indexOf(QLatin1Char('='));
    const qsizetype dot = filter.indexOf(QLatin1Char('.'), eq + 1);
    if (eq <= 0 || dot < 0) {
        *error = QStringLiteral("Error parsing `filter` params: ") + filter;
        return false;
    }
    b->filterColumn = filter.left(eq);
    b->filterOp = filter.mid(eq + 1, dot - eq - 1);
    b->filterValue = filter.mid(dot + 1);
    static const QStringList ops = {QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("lt"), QStringLiteral("lte"),
                                    QStringLiteral("gt"), QStringLiteral("gte"), QStringLiteral("in")};
    if (!ops.contains(b->filterOp)) {
        *error = QStringLiteral("Error parsing `filter` params: unknown operator ") + b->filterOp;
        return false;
    }
    return true;
}

// Tests the event and then the filter. Schema and table are not looked at here; drainChanges
// compares them before it calls this.
bool Realtime::matches(const RealtimeBinding& b, const QString& op, const QJsonObject& row)
{
    if (b.event != QLatin1String("*") && b.event.compare(op, Qt::CaseInsensitive) != 0)
        return false;
    if (b.filterColumn.isEmpty())
        return true;
    bool isNull = false;
    const QString v = cellText(row.value(b.filterColumn), &isNull);
    // As in SQL, a null satisfies no operator, not even neq. A column that is missing from the row
    // counts as null.
    if (isNull)
        return false;
    if (b.filterOp == QLatin1String("in")) {
        // The parentheses are optional and items are trimmed, so (1, 2) and 1,2 both give the
        // items 1 and 2.
        QString list = b.filterValue;
        if (list.startsWith(QLatin1Char('(')) && list.endsWith(QLatin1Char(')')))
            list = list.mid(1, list.size() - 2);
        for (const QString& item : list.split(QLatin1Char(',')))
            if (compareCells(v, item.trimmed()) == 0)
                return true;
        return false;
    }
    const int c = compareCells(v, b.filterValue);
    if (b.filterOp == QLatin1String("eq"))
        return c == 0;
    if (b.filterOp == QLatin1String("neq"))
        return c != 0;
    if (b.filterOp == QLatin1String("lt"))
        return c < 0;
    if (b.filterOp == QLatin1String("lte"))
        return c <= 0;
    if (b.filterOp == QLatin1String("gt"))
        return c > 0;
    // Only gte is left at this point, because parseFilter refuses operators outside its list.
    return c >= 0;
}

// Keeps the TCP socket under its peer port until accept collects it for the WebSocket with the
// same peer port, so this has to run before accept. Entries whose socket has been destroyed are
// dropped on the way, which keeps abandoned handshakes from piling up.
void Realtime::expectTransport(QAbstractSocket* tcp)
{
    transports_.removeIf([](const auto& it) { return it.value().isNull(); });
    transports_.insert(tcp->peerPort(), tcp);
}

// Takes over an upgraded socket. The Client lives in clients_ until the disconnected handler or
// closeAll deletes it, while both timers are children of the socket and are destroyed with it.
void Realtime::accept(QWebSocket* socket)
{
    const QUrlQuery q(socket->requestUrl());
    auto* c = new Client;
    c->socket = socket;
    // This picks the framing of outgoing messages only; onMessage accepts either form from any
    // client.
    c->arrays = q.queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
    socket->setMaxAllowedIncomingFrameSize(1024 * 1024);
    socket->setMaxAllowedIncomingMessageSize(1024 * 1024);
    socket->setParent(this);
    clients_.insert(socket, c);
    // Like the hosted socket layer, a peer that sends nothing (not even a heartbeat) for the
    // idle time is closed.
    c->idle = new QTimer(socket);
    c->idle->setSingleShot(true);
    // The product is formed in 64 bits and capped at 2147483647 ms, about 24.8 days, so that a
    // large setting cannot overflow the int interval.
    c->idle->setInterval(int(std::min<qint64>(qint64(server_.config().realtimeIdleSecs) * 1000, std::numeric_limits<int>::max())));
    connect(c->idle, &QTimer::timeout, socket, [socket] { socket->close(QWebSocketProtocol::CloseCodeNormal); });
    c->idle->start();
    // Any bytes count, ping frames included.
    if (QPointer<QAbstractSocket> tcp = transports_.take(socket->peerPort()))
        connect(tcp, &QIODevice::readyRead, c->idle, qOverload<>(&QTimer::start));
    c->expiry = new QTimer(socket);
    c->expiry->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which is three minutes on a wait of an
    // hour.
    c->expiry->setTimerType(Qt::PreciseTimer);
    // The client is looked up again by its socket, so a timeout does nothing once the client has
    // left clients_.
    connect(c->expiry, &QTimer::timeout, this, [this, socket] {
        if (Client* live = clients_.value(socket))
            expireTokens(live);
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, c](const QString& text) {
        c->idle->start();
        onMessage(c, text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [c](const QByteArray&) {
        c->idle->start();
        if (c->socket)
            c->socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("binary frames are not supported"));
    });
    // A peer that never answers our close frame is cut off after a grace period.
    connect(socket, &QWebSocket::aboutToClose, socket, [socket] {
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
    });
    // take removes the client from the map before it is deleted, so a later lookup by this socket
    // returns null. The socket is still emitting its own signal here, hence deleteLater instead of
    // delete.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (Client* gone = clients_.take(socket)) {
            gone->idle->stop();
            gone->expiry->stop();
            delete gone;
        }
        socket->deleteLater();
    });
}

// Drops the clients without a closing handshake. Handlers that belong to this object are
// disconnected before abort, because abort can emit disconnected, and that handler would take the
// entry out of clients_ and delete the client in the middle of this loop.
void Realtime::closeAll()
{
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        it.value()->idle->stop();
        it.value()->expiry->stop();
        if (it.value()->socket) {
            it.value()->socket->disconnect(this);
            it.value()->socket->abort();
        }
        delete it.value();
    }
    clients_.clear();
}

// Frames a message in the client's form: an array of join_ref, ref, topic, event and payload, or
// an object with those names. An empty ref goes out as null. An empty join_ref is null in the
// array but left out of the object.
void Realtime::send(Client* c, const QString& joinRef, const QString& ref, const QString& topic, const QString& event, const QJsonValue& payload)
{
    if (!c->socket)
        return;
    QByteArray text;
    if (c->arrays) {
        const QJsonArray a{joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef), ref.isEmpty() ? QJsonValue() : QJsonValue(ref), topic, event, payload};
        text = QJsonDocument(a).toJson(QJsonDocument::Compact);
    } else {
        QJsonObject o{{QStringLiteral("topic"), topic}, {QStringLiteral("event"), event}, {QStringLiteral("payload"), payload},
                      {QStringLiteral("ref"), ref.isEmpty() ? QJsonValue() : QJsonValue(ref)}};
        if (!joinRef.isEmpty())
            o.insert(QStringLiteral("join_ref"), joinRef);
        text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    c->socket->sendTextMessage(QString::fromUtf8(text));
}

// The ref passed in is the one from the client's request; the client uses it to pair the answer
// with what it asked.
void Realtime::reply(Client* c, const QString& joinRef, const QString& ref, const QString& topic, const QString& status, const QJsonObject& response)
{
    send(c, joinRef, ref, topic, QStringLiteral("phx_reply"),
         QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}});
}

// Turns a token into the caller a channel acts as. A missing, non-string or empty token and the
// publishable key all give the anonymous caller, so a join without a token passes this check. The
// expiry text reads out->exp, so callerFromToken has to fill it for expired tokens as well.
bool Realtime::callerFor(const QJsonValue& token, Caller* out, QString* reason) const
{
    const QByteArray t = token.toString().toUtf8();
    if (t.isEmpty() || t == server_.publishableKey()) {
        *out = server_.anonCaller();
        return true;
    }
    switch (server_.callerFromToken(t, out)) {
    case Jwt::Check::Valid:
        return true;
    case Jwt::Check::Expired:
        *reason = QStringLiteral("Token has expired %1 seconds ago").arg(QDateTime::currentSecsSinceEpoch() - out->exp);
        return false;
    default:
        *reason = QStringLiteral("Invalid JWT Token");
        return false;
    }
}

// Reads either framing and leaves topic and event empty for input it cannot use. The one check
// after decoding therefore covers bad JSON, an array of the wrong length and missing fields alike.
void Realtime::onMessage(Client* c, const QString& text)
{
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &perr);
    QString joinRef, ref, topic, event;
    QJsonObject payload;
    if (perr.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject o = doc.object();
        topic = o.value(QStringLiteral("topic")).toString();
        event = o.value(QStringLiteral("event")).toString();
        payload = o.value(QStringLiteral("payload")).toObject();
        ref = o.value(QStringLiteral("ref")).toString();
        joinRef = o.value(QStringLiteral("join_ref")).toString();
    } else if (perr.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 5) {
        const QJsonArray a = doc.array();
        joinRef = a[0].toString();
        ref = a[1].toString();
        topic = a[2].toString();
        event = a[3].toString();
        payload = a[4].toObject();
    }
    if (topic.isEmpty() || event.isEmpty()) {
        // Phoenix drops a socket that sends what its serializer cannot read.
        if (c->socket)
            c->socket->close(QWebSocketProtocol::CloseCodeWrongDatatype, QStringLiteral("malformed message"));
        return;
    }
    // This topic belongs to the socket and not to a channel, so it is handled before the channel
    // lookup, which would answer "unmatched topic". Events other than heartbeat get no answer.
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("heartbeat"))
            reply(c, QString(), ref, topic, QStringLiteral("ok"), {});
        return;
    }
    if (event == QLatin1String("phx_join")) {
        // A join without a join_ref uses its own ref instead, so that later messages for the
        // channel have one to carry.
        join(c, joinRef.isEmpty() ? ref : joinRef, ref, topic, payload);
        return;
    }
    auto it = c->channels.find(topic);
    if (it == c->channels.end()) {
        reply(c, joinRef, ref, topic, QStringLiteral("error"), {{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    if (event == QLatin1String("phx_leave")) {
        // Copied first, because erase destroys the channel. The client then gets the reply to its
        // leave before the phx_close that carries the join's ref.
        const QString jr = it->joinRef;
        c->channels.erase(it);
        reply(c, jr, ref, topic, QStringLiteral("ok"), {});
        send(c, jr, jr, topic, QStringLiteral("phx_close"), QJsonObject());
        // The channel that left may have had the earliest expiry, so the timer is worked out
        // again.
        armExpiry(c);
        return;
    }
    if (event == QLatin1String("access_token")) {
        // The hosted service ignores a missing token and a publishable key here: the channel
        // keeps the token it has, and with it that token's expiry.
        const QJsonValue token = payload.value(QStringLiteral("access_token"));
        if (!token.isString() || token.toString().startsWith(QLatin1String("sb_")))
            return;
        Caller caller;
        QString reason;
        if (!callerFor(token, &caller, &reason)) {
            // Only this channel ends; the socket and its other channels stay open. The expiry
            // timer is left as it was: if it fires with nothing due, expireTokens just sets it
            // again.
            closeChannel(c, it, reason);
            return;
        }
        // drainChanges reads the caller from the channel on each run, so the next drain already
        // checks visibility with the new token's claims.
        it->caller = caller;
        armExpiry(c);
        return;
    }
    // Broadcast and presence are not used; acknowledge so that clients do not time out.
    if (!ref.isEmpty())
        reply(c, joinRef, ref, topic, QStringLiteral("ok"), {});
}

// Builds the channel in a local variable and stores it only once every part has been accepted, so
// a refused join leaves an earlier channel on the same topic as it was. A join that succeeds on a
// topic already held replaces that channel's bindings and caller.
void Realtime::join(Client* c, const QString& joinRef, const QString& ref, const QString& topic, const QJsonObject& payload)
{
    // Only sends the error reply; it does not leave join, so each use is followed by a return.
    auto fail = [&](const QString& reason) {
        reply(c, joinRef, ref, topic, QStringLiteral("error"), {{QStringLiteral("reason"), reason}});
    };
    // The prefix is 9 characters long, so a size of 9 or less leaves no name after it. The mid(9)
    // calls that strip the prefix rely on this check.
    if (!topic.startsWith(QLatin1String("realtime:")) || topic.size() <= 9 || topic.size() > 300) {
        fail(QStringLiteral("Topic must start with realtime:"));
        return;
    }
    // Bounds like the hosted service's per-connection limits, so one socket cannot hog memory.
    if (!c->channels.contains(topic) && c->channels.size() >= kMaxChannelsPerSocket) {
        fail(QStringLiteral("too_many_channels: Too many channels"));
        return;
    }
    RealtimeChannel ch;
    ch.topic = topic;
    ch.joinRef = joinRef;
    QString reason;
    if (!callerFor(payload.value(QStringLiteral("access_token")), &ch.caller, &reason)) {
        // The hosted join answer carries the log code in front of an expiry.
        fail(reason.startsWith(QLatin1String("Token has expired")) ? QStringLiteral("InvalidJWTToken: ") + reason : reason);
        return;
    }
    const QJsonObject config = payload.value(QStringLiteral("config")).toObject();
    const QJsonArray wanted = config.value(QStringLiteral("postgres_changes")).toArray();
    if (wanted.size() > kMaxBindingsPerChannel) {
        fail(QStringLiteral("Unable to subscribe to changes with given parameters: too many postgres_changes"));
        return;
    }
    QJsonArray answer;
    for (const QJsonValue& v : wanted) {
        const QJsonObject o = v.toObject();
        RealtimeBinding b;
        // An entry that names no event listens to all of them, and one that names no schema means
        // public. A missing table stays empty, which drainChanges treats like "*": any table of
        // the schema.
        b.event = o.value(QStringLiteral("event")).toString(QStringLiteral("*"));
        b.schema = o.value(QStringLiteral("schema")).toString(QStringLiteral("public"));
        b.table = o.value(QStringLiteral("table")).toString();
        static const QStringList events = {QStringLiteral("*"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
        // Case is ignored here and again in matches, so insert and INSERT behave the same although
        // the text is stored as sent.
        if (!events.contains(b.event.toUpper())) {
            fail(QStringLiteral("Unable to subscribe to changes with given parameters: unknown event ") + b.event);
            return;
        }
        if (!b.table.isEmpty() && b.table != QLatin1String("*") && !server_.schema().table(b.schema, b.table)) {
            fail(QStringLiteral("Unable to subscribe to changes with given parameters: no table %1.%2").arg(b.schema, b.table));
            return;
        }
        if (!parseFilter(o.value(QStringLiteral("filter")).toString(), &b, &reason)) {
            fail(reason);
            return;
        }
        b.id = nextBindingId_++;
        b.echo = o;
        // The answer repeats the client's own entries in the order asked, each with its id added,
        // so that the client can tie the ids in later messages to its subscriptions. JSON numbers
        // are doubles, which hold integers of this size exactly.
        QJsonObject e = o;
        e.insert(QStringLiteral("id"), double(b.id));
        answer.append(e);
        ch.bindings.append(b);
    }
    c->channels.insert(topic, ch);
    armExpiry(c);
    reply(c, joinRef, ref, topic, QStringLiteral("ok"), {{QStringLiteral("postgres_changes"), answer}});
    // Sent after the join reply, so the client already knows the channel is joined when this
    // arrives. A channel without bindings gets the reply alone.
    if (!ch.bindings.isEmpty())
        send(c, joinRef, QString(), topic, QStringLiteral("system"),
             QJsonObject{{QStringLiteral("channel"), topic.mid(9)}, {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
                         {QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")}, {QStringLiteral("status"), QStringLiteral("ok")}});
}

// The hosted service stops a channel with a "system" error naming the cause, and the socket
// layer then closes it (phx_close, ref and join_ref both the join's).
QHash<QString, RealtimeChannel>::iterator Realtime::closeChannel(Client* c, QHash<QString, RealtimeChannel>::iterator it, const QString& message)
{
    // topic and joinRef are copied because erase destroys the channel they live in. The iterator
    // after the erased entry goes back to the caller, so that expireTokens can keep walking the
    // hash.
    const QString topic = it->topic, jr = it->joinRef;
    auto next = c->channels.erase(it);
    send(c, jr, QString(), topic, QStringLiteral("system"),
         QJsonObject{{QStringLiteral("extension"), QStringLiteral("system")}, {QStringLiteral("status"), QStringLiteral("error")},
                     {QStringLiteral("message"), message}, {QStringLiteral("channel"), topic.mid(9)}});
    send(c, jr, jr, topic, QStringLiteral("phx_close"), QJsonObject());
    return next;
}

// Runs from the expiry timer and again at the start of a drain. An exp equal to the current second
// counts as expired, the same boundary that Jwt::verify uses, and an exp of 0 or less means that
// the channel does not expire.
void Realtime::expireTokens(Client* c)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (auto it = c->channels.begin(); it != c->channels.end();) {
        if (it->caller.exp > 0 && it->caller.exp <= now)
            it = closeChannel(c, it, QStringLiteral("Token has expired %1 seconds ago").arg(now - it->caller.exp));
        else
            ++it;
    }
    armExpiry(c);
}

// Due at the earliest exp of the socket's channels, checked on its own rather than when a change
// happens to arrive.
void Realtime::armExpiry(Client* c)
{
    // 0 stands for "no expiry found", so channels without an exp are skipped and the timer stops
    // if none is left.
    qint64 earliest = 0;
    for (const RealtimeChannel& ch : std::as_const(c->channels))
        if (ch.caller.exp > 0 && (earliest == 0 || ch.caller.exp < earliest))
            earliest = ch.caller.exp;
    if (earliest == 0) {
        c->expiry->stop();
        return;
    }
    // With exp 1000 and the clock at 998500 ms the wait is 1500 ms. An exp in the past is clamped
    // to 0 and fires on the next pass of the event loop. Two hours are cut to one; the timer then
    // finds nothing due and is set again for the rest.
    const qint64 wait = earliest * 1000 - QDateTime::currentMSecsSinceEpoch();
    c->expiry->start(int(std::clamp<qint64>(wait, 0, kMaxExpiryWaitMs)));
}

// Asks whether the role holds SELECT on the table and keeps the answer in selectable_, so that a
// drain does not query once per delivery. The names go through ident because has_table_privilege
// parses its argument as an SQL name and would fold unquoted capitals to lower case.
bool Realtime::canSelect(const QString& role, const QString& schema, const QString& table)
{
    const QString key = role + QLatin1Char('|') + schema + QLatin1Char('.') + table;
    auto it = selectable_.constFind(key);
    if (it != selectable_.cend())
        return it.value();
    PgResult r = server_.db().exec("select has_table_privilege($1, $2, 'SELECT')",
                                   {role.toUtf8(), (PgConn::ident(schema) + '.' + PgConn::ident(table))});
    const bool ok = r.ok() && r.rows() == 1 && r.text(0, 0) == QLatin1String("t");
    selectable_.insert(key, ok);
    return ok;
}

// Reads and deletes the pending changes in one statement, so the same change is not picked up by a
// second drain. Three passes follow: collect the deliveries that the bindings ask for, find out
// per identity which rows are visible, and send what is left.
void Realtime::drainChanges()
{
    PgConn& db = server_.db();
    PgResult r = db.exec(
        "with d as (delete from varno_dev.changes returning *) "
        "select schema_name, table_name, op, record::text, old_record::text, "
        "to_char(committed_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') from d order by id");
    if (!r.ok()) {
        server_.log(QStringLiteral("realtime: cannot read changes: ") + r.error().message);
        return;
    }
    // With no clients the rows are gone all the same, so the table does not fill up and a later
    // subscriber is not sent old changes.
    if (r.rows() == 0 || clients_.isEmpty())
        return;
    QList<Change> changes;
    for (int i = 0; i < r.rows(); ++i) {
        Change ch;
        ch.schema = r.text(i, 0);
        ch.table = r.text(i, 1);
        ch.op = r.text(i, 2);
        ch.record = QJsonDocument::fromJson(r.raw(i, 3)).object();
        ch.oldRecord = QJsonDocument::fromJson(r.raw(i, 4)).object();
        ch.committedAt = r.text(i, 5);
        changes.append(ch);
    }

    // A token may run out in the moment before its timer fires: nothing reaches it after exp.
    for (Client* c : std::as_const(clients_))
        expireTokens(c);

    // Who would get what, before asking the database who may see it.
    struct Delivery {
        // Borrowed from clients_, so no client may be deleted between collecting the deliveries
        // and sending them.
        Client* client;
        QString topic;
        // Index into changes. The visibility queries carry the same number and return it for rows
        // that can be seen.
        int change;
        QJsonArray ids;
        QString identity;
        QString filterColumn;
    };
    QList<Delivery> deliveries;
    QHash<QString, Caller> identities;
    for (int i = 0; i < changes.size(); ++i) {
        const Change& ch = changes[i];
        // A deleted row has its values only in the old record, so filters are tested against that.
        const QJsonObject& row = ch.op == QLatin1String("DELETE") ? ch.oldRecord : ch.record;
        for (Client* c : std::as_const(clients_)) {
            for (const RealtimeChannel& chan : std::as_const(c->channels)) {
                QJsonArray ids;
                QString filterColumn;
                for (const RealtimeBinding& b : chan.bindings) {
                    if (b.schema != ch.schema || (b.table != ch.table && b.table != QLatin1String("*") && !b.table.isEmpty()))
                        continue;
                    if (!matches(b, ch.op, row))
                        continue;
                    ids.append(double(b.id));
                    // The first filter column among the matching bindings. Only the check for
                    // deleted rows uses it.
                    if (filterColumn.isEmpty())
                        filterColumn = b.filterColumn;
                }
                if (ids.isEmpty())
                    continue;
                // Channels whose claims are the same text share one identity, and so share one
                // visibility batch even across sockets.
                const QString identity = QString::fromUtf8(chan.caller.claimsJson);
                identities.insert(identity, chan.caller);
                deliveries.append({c, chan.topic, i, ids, identity, filterColumn});
            }
        }
    }
    if (deliveries.isEmpty())
        return;

    // One round trip per subscriber identity: which of these rows does it see? A role without
    // the right to read a table sees none of its rows; asking would only abort the batch.
    QSet<QPair<QString, int>> visible;
    for (auto it = identities.cbegin(); it != identities.cend(); ++it) {
        const Caller& caller = it.value();
        // The last argument of set_config makes each setting local to the transaction, so the role
        // and claims apply to the queries that follow and vanish at the rollback. The connection
        // then has its own role back for other work.
        QByteArray sql = "begin; select set_config('role', " + db.literal(caller.role.toUtf8()) + ", true), set_config('request.jwt.claims', "
                         + db.literal(caller.claimsJson) + ", true), set_config('request.jwt.claim.sub', " + db.literal(caller.userId.toUtf8()) + ", true);";
        int queries = 0;
        // Group this identity's changes by table for one query each.
        QMap<QString, QList<int>> byTable;
        QMap<int, QString> deleteColumn;
        for (const Delivery& d : std::as_const(deliveries)) {
            if (d.identity != it.key())
                continue;
            const Change& ch = changes[d.change];
            if (!canSelect(caller.role, ch.schema, ch.table))
                continue;
            if (ch.op == QLatin1String("DELETE")) {
                deleteColumn.insert(d.change, d.filterColumn);
            } else {
                QList<int>& l = byTable[ch.schema + QLatin1Char('.') + ch.table];
                // Several channels of one identity may want the same change; the database is asked
                // about it once.
                if (!l.contains(d.change))
                    l.append(d.change);
            }
        }
        for (auto t = byTable.cbegin(); t != byTable.cend(); ++t) {
            const Change& first = changes[t.value().first()];
            const TableInfo* info = server_.schema().table(first.schema, first.table);
            // Without a primary key the row cannot be found again in its table, so its inserts and
            // updates are not delivered.
            if (!info || info->primaryKey.isEmpty())
                continue;
            const QByteArray rel = PgConn::ident(first.schema) + '.' + PgConn::ident(first.table);
            QList<QByteArray> pkT, pkX;
            for (const QString& k : info->primaryKey) {
                pkT.append("t." + PgConn::ident(k));
                pkX.append("x." + PgConn::ident(k));
            }
            QList<QByteArray> values;
            for (int idx : t.value())
                values.append('(' + QByteArray::number(idx) + ", " + db.literal(QJsonDocument(changes[idx].record).toJson(QJsonDocument::Compact)) + "::jsonb)");
            // Each candidate is a pair of index and JSON record. If changes 0 and 3 hit this
            // table, v has two rows, and the query returns 0, 3, both or neither, depending on
            // which keys the role can select at this moment. jsonb_populate_record gives the
            // values the table's own column types, so keys compare as they do in the table. A row
            // removed since the change is not found and is not reported.
            sql += "select v.i from (values " + values.join(", ") + ") v(i, r) cross join lateral jsonb_populate_record(null::" + rel
                   + ", v.r) x where exists (select 1 from " + rel + " t where (" + pkT.join(", ") + ") = (" + pkX.join(", ") + "));";
            ++queries;
        }
        for (auto d = deleteColumn.cbegin(); d != deleteColumn.cend(); ++d) {
            // A deleted row cannot be read back; ask whether the subscriber sees the rows
            // that share its filter value (the team, for every table here).
            const Change& ch = changes[d.key()];
            // Without a filter column there is nothing to look for among the remaining rows, so
            // the delete is not delivered to this subscriber.
            if (d.value().isEmpty())
                continue;
            bool isNull = false;
            const QString v = cellText(ch.oldRecord.value(d.value()), &isNull);
            if (isNull)
                continue;
            const QByteArray rel = PgConn::ident(ch.schema) + '.' + PgConn::ident(ch.table);
            // The column is cast to text because cellText yields text. If no row that the role can
            // see shares the value, the delete is not delivered.
            sql += "select " + QByteArray::number(d.key()) + " where exists (select 1 from " + rel + " t where t." + PgConn::ident(d.value())
                   + "::text = " + db.literal(v.toUtf8()) + ");";
            ++queries;
        }
        // Nothing was asked for this identity, so an empty transaction is spared and its
        // deliveries stay invisible.
        if (queries == 0)
            continue;
        sql += "rollback;";
        const std::vector<PgResult> results = db.execBatch(sql);
        bool failedBatch = false;
        for (const PgResult& res : results) {
            if (!res.ok()) {
                server_.log(QStringLiteral("realtime: visibility check failed: ") + res.error().message);
                failedBatch = true;
                break;
            }
            // begin and rollback return no columns and the settings query returns three, so a
            // result with one column is a visibility answer. Its first column is the change index.
            if (res.columns() == 1 && res.rows() > 0 && res.columnName(0) != QLatin1String("set_config"))
                for (int row = 0; row < res.rows(); ++row)
                    visible.insert({it.key(), res.text(row, 0).toInt()});
        }
        // An error makes the server skip the rest of the batch, its own rollback included. The
        // aborted transaction has to be ended here, or the connection would refuse the next
        // statements.
        if (failedBatch)
            db.exec("rollback");
    }

    // Deliveries were collected in change order, so a client receives its messages in the order of
    // the change ids. Bindings of one channel that match the same change share one message, which
    // lists them in ids.
    for (const Delivery& d : std::as_const(deliveries)) {
        if (!visible.contains({d.identity, d.change}) || !d.client->socket)
            continue;
        auto chan = d.client->channels.constFind(d.topic);
        if (chan == d.client->channels.cend())
            continue;
        const Change& ch = changes[d.change];
        const TableInfo* info = server_.schema().table(ch.schema, ch.table);
        QJsonArray columns;
        QJsonObject oldKeys;
        // If the schema does not know the table, the message still goes out, with empty columns
        // and no old keys.
        if (info) {
            for (const ColumnInfo& col : info->columns)
                columns.append(QJsonObject{{QStringLiteral("name"), col.name}, {QStringLiteral("type"), col.typeName}});
            // Under row-level security the old row carries its key columns only.
            for (const QString& k : info->primaryKey)
                if (ch.oldRecord.contains(k))
                    oldKeys.insert(k, ch.oldRecord.value(k));
        }
        QJsonObject data{{QStringLiteral("schema"), ch.schema}, {QStringLiteral("table"), ch.table},
                         {QStringLiteral("commit_timestamp"), ch.committedAt}, {QStringLiteral("type"), ch.op},
                         {QStringLiteral("columns"), columns}, {QStringLiteral("errors"), QJsonValue()}};
        // An INSERT carries record, a DELETE carries old_record, and an UPDATE carries both.
        if (ch.op != QLatin1String("DELETE"))
            data.insert(QStringLiteral("record"), ch.record);
        if (ch.op != QLatin1String("INSERT"))
            data.insert(QStringLiteral("old_record"), oldKeys);
        send(d.client, chan->joinRef, QString(), d.topic, QStringLiteral("postgres_changes"),
             QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("ids"), d.ids}});
    }
}

} // namespace devbackend
