// The realtime WebSocket: Phoenix channels carrying postgres_changes, as the hosted service
// speaks them to its JavaScript client (serializer 1.0.0 objects, 2.0.0 arrays).
#pragma once

#include "Server.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractSocket;
class QTimer;
class QWebSocket;

namespace devbackend {

struct RealtimeBinding {
    qint64 id = 0;
    QString event;     // *, INSERT, UPDATE, DELETE
    QString schema;
    QString table;
    QString filterColumn;
    QString filterOp;
    QString filterValue;
    QJsonObject echo;  // the binding as the client sent it, returned with its id
};

struct RealtimeChannel {
    QString topic;
    QString joinRef;
    QList<RealtimeBinding> bindings;
    Caller caller;
};

class Realtime : public QObject {
    Q_OBJECT
public:
    Realtime(Server& server, QObject* parent);
    // The TCP connection about to become a WebSocket, so that all its traffic keeps it alive.
    void expectTransport(QAbstractSocket* tcp);
    void accept(QWebSocket* socket);
    void drainChanges();
    void closeAll();

    // Filter grammar of postgres_changes: "column=op.value" (eq, neq, lt, lte, gt, gte, in).
    static bool parseFilter(const QString& filter, RealtimeBinding* b, QString* error);
    static bool matches(const RealtimeBinding& b, const QString& op, const QJsonObject& row);

private:
    struct Client {
        QPointer<QWebSocket> socket;
        bool arrays = false;   // vsn 2.0.0
        QHash<QString, RealtimeChannel> channels;
        QTimer* idle = nullptr;     // restarted by anything the peer sends
        QTimer* expiry = nullptr;   // due when the earliest channel token runs out
    };

    void onMessage(Client* c, const QString& text);
    void send(Client* c, const QString& joinRef, const QString& ref, const QString& topic, const QString& event, const QJsonValue& payload);
    void reply(Client* c, const QString& joinRef, const QString& ref, const QString& topic, const QString& status, const QJsonObject& response);
    void join(Client* c, const QString& joinRef, const QString& ref, const QString& topic, const QJsonObject& payload);
    bool callerFor(const QJsonValue& token, Caller* out, QString* reason) const;
    QHash<QString, RealtimeChannel>::iterator closeChannel(Client* c, QHash<QString, RealtimeChannel>::iterator it, const QString& message);
    void expireTokens(Client* c);
    void armExpiry(Client* c);
    bool canSelect(const QString& role, const QString& schema, const QString& table);

    Server& server_;
    QHash<QWebSocket*, Client*> clients_;
    QHash<quint16, QPointer<QAbstractSocket>> transports_;   // by peer port, until accepted
    qint64 nextBindingId_;
    QHash<QString, bool> selectable_;   // "role|schema.table" -> may select
};

} // namespace devbackend
