/*
 * Answers a client's HTTP requests and Phoenix socket messages from inside the test process. The
 * HTTP side parses a request, records it, asks the test's handler for a response and closes the
 * connection. The Phoenix side records JSON text frames and replies by event name, steered by its
 * public flags. An upgrade request arriving on the HTTP port can be passed to the Phoenix side, so
 * one port serves both. Everything runs from Qt signals, so the event loop must turn for anything
 * to be answered.
 */
#include "FakeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace fake {

QJsonObject Request::json() const
{
    // A body that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

QString Request::queryItem(const QString &key) const
{
    // Pairs are split before decoding, so an encoded separator stays in its value: "q=a%26b&n=2"
    // gives "a&b" for q. The first match wins; a missing key and an empty value both give an empty
    // string.
    for (const QByteArray &pair : rawQuery.split('&')) {
        const int eq = pair.indexOf('=');
        const QByteArray k = QByteArray::fromPercentEncoding(pair.left(eq));
        if (QString::fromUtf8(k) == key)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return {};
}

HttpServer::HttpServer(QObject *parent) : QObject(parent)
{
    // Port 0 lets the system pick a free one, which url() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &HttpServer::onConnection);
}

QUrl HttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

void HttpServer::onConnection()
{
    while (QTcpSocket *s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            // Peeking leaves the bytes in the socket: an incomplete request is parsed again from
            // its start when more arrives, and a WebSocket handshake is still unread when it is
            // handed over.
            const QByteArray buffer = s->peek(s->bytesAvailable());
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            if (websocket && buffer.left(end).toLower().contains("upgrade: websocket")) {
                // Stops this handler from reading what now belongs to the WebSocket server.
                disconnect(s, nullptr, this, nullptr);
                websocket->adopt(s);
                return;
            }
            Request r;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.target = first.value(1);
            const int q = r.target.indexOf('?');
            // The query is cut off before decoding, so "/a%3Fb?x=1" gives the path "/a?b" and the
            // query "x=1".
            r.path = QByteArray::fromPercentEncoding(q < 0 ? r.target : r.target.left(q));
            r.rawQuery = q < 0 ? QByteArray() : r.target.mid(q + 1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                // Trimming also drops the '\r' left by splitting at '\n'. Lines without a name
                // before the colon are skipped.
                if (colon > 0)
                    r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const int length = r.headers.value("content-length", "0").toInt();
            // The 4 is the blank line's "\r\n\r\n": headers ending at 100 with a body of 20 need
            // 124 bytes. Until then nothing is consumed or recorded.
            if (buffer.size() < end + 4 + length)
                return;
            s->read(end + 4 + length);
            r.body = buffer.mid(end + 4, length);
            // Recorded before the handler runs, so a request that is left hanging is listed too.
            // Without a handler the answer is an empty 200.
            requests.append(r);
            const Response resp = handler_ ? handler_(r) : Response{};
            if (resp.hang)
                return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + " X\r\n";
            if (!resp.contentType.isEmpty())
                out += "Content-Type: " + resp.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += resp.body;
            s->write(out);
            // Closes only after the pending bytes are written; the disconnected signal then
            // deletes the socket.
            s->disconnectFromHost();
        });
    }
}

PhoenixServer::PhoenixServer(QObject *parent)
    : QObject(parent), server_(QStringLiteral("fake"), QWebSocketServer::NonSecureMode)
{
    server_.listen(QHostAddress::LocalHost, 0);
    // Kept because a closed server no longer reports its port, and listenAgain() needs the same
    // one.
    port_ = server_.serverPort();
    connect(&server_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *ws = server_.nextPendingConnection()) {
            clients_.append(ws);
            connectUrls.append(ws->requestUrl());
            connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString &t) { onText(ws, t); });
            connect(ws, &QWebSocket::disconnected, this, [this, ws] {
                clients_.removeAll(ws);
                // Deleted later, as this runs inside the socket's own signal.
                ws->deleteLater();
            });
        }
    });
}

PhoenixServer::~PhoenixServer()
{
    for (QWebSocket *ws : clients_) {
        // abort() can emit disconnected, and that handler would change clients_ during this loop.
        disconnect(ws, nullptr, this, nullptr);
        ws->abort();
    }
}

QUrl PhoenixServer::projectUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

void PhoenixServer::send(const QJsonObject &message)
{
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    for (QWebSocket *ws : clients_)
        ws->sendTextMessage(text);
}

void PhoenixServer::dropClients()
{
    // A copy, since each abort() may remove its socket from clients_ through the disconnected
    // handler.
    const auto all = clients_;
    for (QWebSocket *ws : all)
        ws->abort();
}

void PhoenixServer::adopt(QTcpSocket *socket)
{
    server_.handleConnection(socket);
}

void PhoenixServer::stopListening()
{
    // Refuses new connections only; clients already connected stay until dropClients().
    server_.close();
}

bool PhoenixServer::listenAgain()
{
    // Uses the first port again, so a URL taken from projectUrl() earlier still leads here.
    return server_.listen(QHostAddress::LocalHost, port_);
}

QList<QJsonObject> PhoenixServer::receivedEvents(const QString &event) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &o : received)
        if (o.value(QStringLiteral("event")).toString() == event)
            out.append(o);
    return out;
}

void PhoenixServer::onText(QWebSocket *ws, const QString &text)
{
    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
    // Recorded before any answer is chosen, so events that get no reply can still be found by
    // receivedEvents().
    received.append(m);
    const QString event = m.value(QStringLiteral("event")).toString();
    // Sends back the request's topic, ref and join_ref, by which a Phoenix client matches a reply
    // to what it sent.
    auto reply = [&](const QString &status, const QJsonObject &response) {
        QJsonObject r{{QStringLiteral("topic"), m.value(QStringLiteral("topic"))},
                      {QStringLiteral("event"), QStringLiteral("phx_reply")},
                      {QStringLiteral("payload"), QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}},
                      {QStringLiteral("ref"), m.value(QStringLiteral("ref"))},
                      {QStringLiteral("join_ref"), m.value(QStringLiteral("join_ref"))}};
        ws->sendTextMessage(QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact)));
    };
    if (event == u"heartbeat") {
        if (answerHeartbeats)
            reply(QStringLiteral("ok"), {});
    } else if (event == u"phx_join") {
        ++joins;
        // The settings have an order: a refusal wins over autoJoin being off, and that wins over
        // joinResponse. The join is counted in each case.
        if (!refuseJoinWith.isEmpty()) {
            reply(QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), refuseJoinWith}});
            return;
        }
        if (!autoJoin)
            return;
        if (joinResponse) {
            reply(QStringLiteral("ok"), *joinResponse);
            return;
        }
        QJsonArray changes;
        int id = 1;
        const QJsonArray asked = m.value(QStringLiteral("payload")).toObject().value(QStringLiteral("config")).toObject()
                                     .value(QStringLiteral("postgres_changes")).toArray();
        // Echoes every change asked for with an id added, in the order asked: two entries come
        // back with ids 1 and 2.
        for (const QJsonValue &v : asked) {
            QJsonObject o = v.toObject();
            o.insert(QStringLiteral("id"), id++);
            changes.append(o);
        }
        reply(QStringLiteral("ok"), QJsonObject{{QStringLiteral("postgres_changes"), changes}});
    } else if (event == u"phx_leave" || event == u"access_token") {
        reply(QStringLiteral("ok"), {});
    }
}

} // namespace fake
