#pragma once

#include "platform/backend/Config.h"
#include "platform/backend/Phoenix.h"
#include "platform/backend/Result.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QWebSocket;

namespace varno::backend {

class Realtime;

// What a postgres-change listener asks for.
struct ChangeFilter {
    QString event = QStringLiteral("*"); // "*", "INSERT", "UPDATE" or "DELETE"
    QString schema = QStringLiteral("public");
    QString table;
    QString filter; // e.g. "team_id=eq.<uuid>"; empty for every row
};

// One change as the server reports it.
struct ChangeEvent {
    QString type; // "INSERT", "UPDATE", "DELETE"
    QString schema;
    QString table;
    QString commitTimestamp;
    QJsonObject record;    // new row (empty for DELETE)
    QJsonObject oldRecord; // old row or its key (empty for INSERT)
};

// One realtime channel ("realtime:<name>" on the wire) with its postgres-change listeners.
// Made by Realtime::channel(), owned by Realtime.
class Channel : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Joining, Joined, Errored, Leaving, Ended };

    QString name() const { return name_; }
    QString topic() const { return QStringLiteral("realtime:") + name_; }
    State state() const { return state_; }

    // Register before subscribe(). Returns the listener's index (0, 1, ... in order).
    int onPostgresChange(const ChangeFilter &filter, std::function<void(const ChangeEvent &)> handler = {});
    const QList<ChangeFilter> &listeners() const { return filters_; }

    // Joins the channel (connecting the socket when needed). `done` is called once: ok when the
    // server accepted the join with every listener, else the refusal, a time-out or the socket's
    // failure. After a success the channel rejoins by itself after a dropped connection (the
    // socket reconnects with back-off for as long as it takes); if the server keeps refusing
    // the rejoin, the channel ends (see ended()).
    void subscribe(QObject *context, Callback<void> done);

Q_SIGNALS:
    // A change for listener `listener` (also given to its handler).
    void change(int listener, const varno::backend::ChangeEvent &event);
    // An error the channel met while it keeps going (lost connection, server error event,
    // refused rejoin).
    void errorOccurred(const varno::backend::Error &error);
    // Joined again after a drop: changes made meanwhile were not delivered, so a caller that
    // mirrors the data reads it afresh.
    void rejoined();
    // The channel is finished: removed (Aborted), refused on rejoin too often, or the session
    // ended (NoSession). Nothing more arrives; subscribe a new channel to go on.
    void ended(const varno::backend::Error &why);
    void stateChanged(varno::backend::Channel::State state);

private:
    friend class Realtime;
    Channel(Realtime &rt, QString name);

    void sendJoin();
    void joinWithToken(const QString &token);
    void onJoinReply(const phoenix::Message &m);
    void scheduleRejoin(const Error &why);
    void onMessage(const phoenix::Message &m);
    void onSocketDown(const Error &why);
    void onJoinFailed(const Error &why);
    void setState(State s);
    void finish(const Error &why);
    QJsonObject joinPayload() const;

    Realtime &rt_;
    QString name_;
    State state_ = State::Closed;
    QList<ChangeFilter> filters_;
    std::vector<std::function<void(const ChangeEvent &)>> handlers_;
    QList<qint64> serverIds_; // per listener, from the join reply
    QString joinRef_;
    QTimer joinTimer_;
    QTimer rejoinTimer_;
    int rejoinAttempts_ = 0;
    bool everJoined_ = false;
    std::optional<std::pair<QPointer<QObject>, std::pair<bool, Callback<void>>>> subscribeDone_;
};

// The realtime socket (/realtime/v1/websocket, Phoenix protocol vsn 1.0.0): one WebSocket for
// all channels, opened on the first subscription, a heartbeat every 25 s (a missed answer
// closes and reconnects), reconnection with back-off (the last delay repeats), closed 50 s
// after the last channel went.
// The access token is sent with every join and pushed to joined channels when it changes.
class Realtime : public QObject {
    Q_OBJECT
public:
    Realtime(const Config &config, QObject *parent = nullptr);
    ~Realtime() override;

    // A new channel, not joined yet. Owned here until removeChannel().
    Channel *channel(const QString &name);
    // Leaves the channel, ends it (ended() with Aborted) and deletes it later. `done` runs once
    // the server confirmed the leave, or at once when the socket is down.
    void removeChannel(Channel *channel, QObject *context, std::function<void()> done = {});
    QList<Channel *> channels() const;

    // The token sent with joins; a change is pushed to every joined channel. Empty: the project
    // key is used. Backend wires this to Auth::accessTokenChanged.
    void setAccessToken(const QString &token);
    QString accessToken() const { return accessToken_; }

    // Where join tokens come from (Backend wires Auth::bearer): asked before every join so an
    // expired token is refreshed first. Without one, the last setAccessToken() value is used.
    void setTokenSource(std::function<void(QObject *, Callback<QString>)> source) { tokenSource_ = std::move(source); }

    bool isConnected() const { return connected_; }
    // Drops the connection and ends every channel (sign-out).
    void disconnectAll(const Error &why);

    // Pure: the socket URL for a project URL and key (wss for https, ws for http).
    static QUrl socketUrl(const QUrl &projectUrl, const QString &key);

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    friend class Channel;
    void ensureConnected();
    void push(const phoenix::Message &m);
    QString nextRef();
    void onConnected();
    void onDisconnected();
    void onText(const QString &text);
    void heartbeat();
    void scheduleReconnect();
    void checkIdle();
    void forget(Channel *c);

    Config config_;
    QWebSocket *socket_ = nullptr;
    QList<Channel *> channels_;
    QString accessToken_;
    bool connected_ = false;
    bool connecting_ = false;
    quint64 ref_ = 0;
    QString pendingHeartbeat_;
    QTimer heartbeatTimer_;
    QTimer reconnectTimer_;
    QTimer idleTimer_;
    int reconnectAttempts_ = 0;
    QHash<QString, std::function<void(const phoenix::Message &)>> replyHandlers_; // by ref
    std::function<void(QObject *, Callback<QString>)> tokenSource_;
    QTimer connectTimer_;
};

} // namespace varno::backend
