#pragma once

// Tiny HTTP and Phoenix-WebSocket servers for the client's tests: they record what the client
// sends and answer as each test says. One request per connection keeps the HTTP side simple.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <optional>

namespace fake {

struct Request {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray path;   // decoded path
    QByteArray rawQuery;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QJsonObject json() const;
    QString queryItem(const QString &key) const; // decoded, '+' kept as '+'
};

struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool hang = false; // never answer (for time-outs)
};

class PhoenixServer;

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Response(const Request &)>;
    explicit HttpServer(QObject *parent = nullptr);
    QUrl url() const;
    void setHandler(Handler h) { handler_ = std::move(h); }
    QList<Request> requests;
    PhoenixServer *websocket = nullptr; // WebSocket upgrades on this port go there

private:
    void onConnection();
    QTcpServer server_;
    Handler handler_;
};

// A Phoenix socket that records frames and lets the test answer.
class PhoenixServer : public QObject {
    Q_OBJECT
public:
    explicit PhoenixServer(QObject *parent = nullptr);
    ~PhoenixServer() override;
    QUrl projectUrl() const; // http://127.0.0.1:<port>; the socket path is ignored
    QList<QJsonObject> received;
    QList<QUrl> connectUrls;
    bool autoJoin = true;          // answer joins with ok and ids 1..n
    bool answerHeartbeats = true;  // answer heartbeats
    QString refuseJoinWith;        // non-empty: answer joins with this error reason
    std::optional<QJsonObject> joinResponse; // set: answer joins "ok" with exactly this
    int joins = 0;

    void send(const QJsonObject &message); // to every connected client
    void dropClients();                    // abort every connection
    void adopt(QTcpSocket *socket); // a connection whose handshake is still unread
    void stopListening();
    bool listenAgain();
    int clientCount() const { return int(clients_.size()); }
    QList<QJsonObject> receivedEvents(const QString &event) const;

private:
    void onText(QWebSocket *ws, const QString &text);
    QWebSocketServer server_;
    QList<QWebSocket *> clients_;
    quint16 port_ = 0;
};

} // namespace fake
