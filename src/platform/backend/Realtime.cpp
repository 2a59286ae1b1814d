/*
 * Runs many realtime channels over one WebSocket that speaks the Phoenix protocol. A subscription
 * moves its channel to Joining, opens the socket if needed, fetches a token and pushes a join; the
 * reply comes back through onText(), which finds its handler by ref, and later changes are routed
 * by topic. When the socket drops, onDisconnected() tells the channels, which fail a first join or
 * wait as Errored, and onConnected() joins the waiting ones again. Signals and callbacks can
 * remove channels, so many loops run over a copy of the list and several steps recheck a QPointer.
 */
#include "platform/backend/Realtime.h"

#include "platform/backend/Guard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

namespace varno::backend {

using detail::guard;

namespace {

Error channelError(const QString &text)
{
    return Error::make(Error::Kind::Channel, text);
}

// Takes the first non-empty string among the three keys, in this order: {"reason": "", "message":
// "full"} gives "full". Without such a string the whole object is shown as compact JSON, and an
// empty object becomes "join refused".
QString replyReason(const QJsonObject &response)
{
    for (const char *k : {"reason", "message", "error"}) {
        const QJsonValue v = response.value(QLatin1String(k));
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return response.isEmpty() ? QStringLiteral("join refused")
                              : QString::fromUtf8(QJsonDocument(response).toJson(QJsonDocument::Compact));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Channel

Channel::Channel(Realtime &rt, QString name) : QObject(&rt), rt_(rt), name_(std::move(name))
{
    joinTimer_.setSingleShot(true);
    rejoinTimer_.setSingleShot(true);
    connect(&joinTimer_, &QTimer::timeout, this, [this] {
        // With its handler gone, a reply that arrives after the time-out is dropped in onText()
        // and cannot revive this attempt.
        rt_.replyHandlers_.remove(joinRef_);
        onJoinFailed(Error::make(Error::Kind::Timeout, QStringLiteral("joining ") + topic() + QStringLiteral(" timed out")));
    });
    connect(&rejoinTimer_, &QTimer::timeout, this, [this] {
        if (state_ != State::Errored)
            return;
        // Joining is set before the connection is checked because onConnected() sends the join for
        // channels in that state once the socket is up.
        setState(State::Joining);
        if (rt_.isConnected())
            sendJoin();
        else
            rt_.ensureConnected();
    });
}

// Filters and handlers grow in step, so one index addresses both; an empty handler still takes its
// slot. The same order is sent in the join and expected back in the reply, which is why listeners
// have to be in place before the join goes out.
int Channel::onPostgresChange(const ChangeFilter &filter, std::function<void(const ChangeEvent &)> handler)
{
    filters_.append(filter);
    handlers_.push_back(std::move(handler));
    return int(filters_.size()) - 1;
}

void Channel::subscribe(QObject *context, Callback<void> done)
{
    auto g = guard(context, std::move(done));
    // Closed is the state before the first join and again after a failed one, so a failed channel
    // can be subscribed again. A joined, waiting or ended one is refused, and its pending callback
    // stays untouched.
    if (state_ != State::Closed) {
        detail::later(this, g, Result<void>(Error::make(Error::Kind::Invalid,
                                                       QStringLiteral("channel ") + name_ + QStringLiteral(" is already subscribed or ended"))));
        return;
    }
    // Kept until the first join is settled. While it is set, a failure goes to this callback
    // instead of starting the rejoin back-off.
    subscribeDone_ = std::make_pair(g.context, std::make_pair(g.hadContext, g.done));
    rejoinAttempts_ = 0;
    setState(State::Joining);
    if (rt_.isConnected())
        sendJoin();
    else
        rt_.ensureConnected();
}

// Lists the listeners in index order, because onJoinReply() compares the server's bindings with
// them position by position.
QJsonObject Channel::joinPayload() const
{
    QJsonArray changes;
    for (const ChangeFilter &f : filters_) {
        QJsonObject o{{QStringLiteral("event"), f.event},
                      {QStringLiteral("schema"), f.schema},
                      {QStringLiteral("table"), f.table}};
        // The key is left out for an empty filter. A reply without it reads as an empty string, so
        // the comparison in onJoinReply() still matches.
        if (!f.filter.isEmpty())
            o.insert(QStringLiteral("filter"), f.filter);
        changes.append(o);
    }
    QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false}};
    return QJsonObject{{QStringLiteral("config"), config}};
}

// Starts one join attempt under a new ref. joinRef_ names the current attempt, and answers that
// carry an older ref are ignored.
void Channel::sendJoin()
{
    const QString ref = rt_.nextRef();
    joinRef_ = ref;
    // Started before the token is asked for, so the limit covers fetching the token as well as the
    // server's reply.
    joinTimer_.start(rt_.config_.joinTimeoutMs);
    if (!rt_.tokenSource_) {
        joinWithToken(rt_.accessToken_);
        return;
    }
    QPointer<Channel> self(this);
    rt_.tokenSource_(this, [self, ref](Result<QString> token) {
        // The token may come late. If the attempt with ref 7 timed out and a retry took ref 9, the
        // token meant for 7 is dropped here and the retry waits for its own.
        if (!self || self->joinRef_ != ref || self->state_ != State::Joining)
            return;
        if (!token) {
            self->joinTimer_.stop();
            self->onJoinFailed(token.error());
            return;
        }
        self->joinWithToken(token.value());
    });
}

void Channel::joinWithToken(const QString &token)
{
    if (!rt_.isConnected())
        return; // the socket dropped meanwhile; onSocketDown has dealt with this join
    QJsonObject payload = joinPayload();
    // Without a user token the project key is sent, so the join carries the key's rights.
    payload.insert(QStringLiteral("access_token"), token.isEmpty() ? rt_.config_.key : token);
    const QString ref = joinRef_;
    QPointer<Channel> self(this);
    // Registered before the push so the reply finds it. The QPointer covers a channel that is
    // deleted while the reply is on its way.
    rt_.replyHandlers_.insert(ref, [self](const phoenix::Message &m) {
        if (self)
            self->onJoinReply(m);
    });
    // A join carries its own ref twice, as message ref and as join ref. Later messages of the
    // channel take a new ref but keep this join ref.
    rt_.push({topic(), QString::fromLatin1(phoenix::kJoin), payload, ref, ref});
}

void Channel::onJoinReply(const phoenix::Message &m)
{
    // Drops replies to earlier attempts, and also the blank message that onDisconnected() hands to
    // handlers still waiting, since its ref is empty.
    if (m.ref != joinRef_ || state_ != State::Joining)
        return;
    joinTimer_.stop();
    const auto reply = phoenix::replyOf(m);
    if (!reply) {
        onJoinFailed(Error::make(Error::Kind::BadReply, QStringLiteral("malformed join reply")));
        return;
    }
    if (reply->status != u"ok") {
        onJoinFailed(channelError(replyReason(reply->response)));
        return;
    }
    // Match the server's bindings to ours; their ids route the change events.
    const QJsonArray server = reply->response.value(QStringLiteral("postgres_changes")).toArray();
    QList<qint64> ids;
    bool mismatch = false;
    // Compares by position, not by searching: listener 1 has to equal the server's entry 1 in
    // event, schema, table and filter. Entries beyond our own listeners are not looked at.
    for (qsizetype i = 0; i < filters_.size(); ++i) {
        const ChangeFilter &f = filters_.at(i);
        // A server list that is too short yields an empty object here, which has no numeric id and
        // so counts as a mismatch.
        const QJsonObject s = i < server.size() ? server.at(i).toObject() : QJsonObject();
        const bool same = s.value(QStringLiteral("event")).toString() == f.event &&
                          s.value(QStringLiteral("schema")).toString() == f.schema &&
                          s.value(QStringLiteral("table")).toString() == f.table &&
                          s.value(QStringLiteral("filter")).toString() == f.filter;
        const QJsonValue id = s.value(QStringLiteral("id"));
        if (!same || !id.isDouble()) {
            mismatch = true;
            break;
        }
        ids.append(qint64(id.toDouble()));
    }
    if (mismatch) {
        // The server has accepted this join, so it is told to leave before the attempt is failed
        // on our side. No handler is registered for the leave, and its reply is dropped.
        rt_.push({topic(), QString::fromLatin1(phoenix::kLeave), {}, rt_.nextRef(), joinRef_});
        onJoinFailed(channelError(QStringLiteral("mismatch between server and client bindings for postgres changes")));
        return;
    }
    // Same index as filters_: serverIds_[i] is the id the server puts on changes for listener i.
    serverIds_ = ids;
    const bool again = everJoined_;
    everJoined_ = true;
    // A successful join gives the next run of refusals the full list of delays again.
    rejoinAttempts_ = 0;
    setState(State::Joined);
    // False on the first join, which is reported through the subscribe callback instead.
    if (again) {
        QPointer<Channel> self(this);
        Q_EMIT rejoined();
        if (!self)
            return;
    }
    if (subscribeDone_) {
        auto [ctx, rest] = std::move(*subscribeDone_);
        // Emptied before the callback runs, so a callback that removes the channel does not make
        // finish() answer a second time.
        subscribeDone_.reset();
        detail::Guarded<void>{ctx, rest.first, rest.second}(Result<void>());
    }
}

// Common end of a failed attempt, whether by refusal, time-out, missing token or lost socket. A
// first join goes back to Closed without a retry; a channel that had joined before goes on to
// scheduleRejoin().
void Channel::onJoinFailed(const Error &why)
{
    joinTimer_.stop();
    if (subscribeDone_) {
        // The first join: its caller decides what to do (it usually removes the channel).
        setState(State::Closed);
        auto [ctx, rest] = std::move(*subscribeDone_);
        // Cleared before the call, so a new subscribe() made from within the callback keeps the
        // callback it stores.
        subscribeDone_.reset();
        detail::Guarded<void>{ctx, rest.first, rest.second}(Result<void>(why));
        return;
    }
    scheduleRejoin(why);
}

// Reports the error, then waits for the next delay or ends the channel. The count covers failures
// since the last successful join; a lost socket does not add to it, because onSocketDown() does
// not come through here for a channel that had joined.
void Channel::scheduleRejoin(const Error &why)
{
    if (state_ == State::Ended || state_ == State::Leaving || state_ == State::Closed)
        return;
    QPointer<Channel> self(this);
    Q_EMIT errorOccurred(why);
    if (!self)
        return;
    const auto &delays = rt_.config_.reconnectDelaysMs;
    // With delays of 1000 and 2000 ms the first failure waits 1000, the second 2000, and the third
    // ends the channel. An empty list ends it at the first failure.
    if (rejoinAttempts_ >= int(delays.size())) {
        finish(Error::make(why.kind, QStringLiteral("gave up rejoining ") + topic() + QStringLiteral(": ") + why.message,
                           why.httpStatus, why.code));
        return;
    }
    // Has to be Errored by the time the timer fires, since the timer's handler does nothing in
    // another state.
    setState(State::Errored);
    rejoinTimer_.start(delays.at(size_t(rejoinAttempts_++)));
}

// Handles what onText() routes by topic: changes, system notices and the server's error or close
// events. Replies do not come here, as they are matched by ref.
void Channel::onMessage(const phoenix::Message &m)
{
    const QString &ev = m.event;
    if (ev == QLatin1String(phoenix::kPostgresChanges)) {
        if (state_ != State::Joined)
            return;
        QJsonObject data = m.payload.value(QStringLiteral("data")).toObject();
        // Accepts both layouts: the change nested under "data", or its fields directly in the
        // payload.
        if (data.isEmpty() && m.payload.contains(QStringLiteral("type")))
            data = m.payload;
        ChangeEvent e;
        e.type = data.value(QStringLiteral("type")).toString();
        e.schema = data.value(QStringLiteral("schema")).toString();
        e.table = data.value(QStringLiteral("table")).toString();
        e.commitTimestamp = data.value(QStringLiteral("commit_timestamp")).toString();
        e.record = data.value(QStringLiteral("record")).toObject();
        e.oldRecord = data.value(QStringLiteral("old_record")).toObject();
        const QJsonValue idsValue = m.payload.value(QStringLiteral("ids"));
        QList<qint64> ids;
        for (const QJsonValue &v : idsValue.toArray())
            if (v.isDouble())
                ids.append(qint64(v.toDouble()));
        QPointer<Channel> self(this);
        // One change can reach several listeners. With serverIds_ {11, 12} and ids [12], listener
        // 0 is skipped and listener 1 is called. Without an ids array the table, schema and event
        // are compared, and "*" takes every event type.
        for (qsizetype i = 0; i < filters_.size(); ++i) {
            const ChangeFilter &f = filters_.at(i);
            bool hit;
            if (idsValue.isArray() && i < serverIds_.size())
                hit = ids.contains(serverIds_.at(i));
            else
                hit = f.table == e.table && f.schema == e.schema && (f.event == u"*" || f.event == e.type);
            if (!hit)
                continue;
            Q_EMIT change(int(i), e);
            // A slot may have deleted the channel, so no member is touched before this check.
            if (!self)
                return;
            if (size_t(i) < handlers_.size() && handlers_[size_t(i)])
                handlers_[size_t(i)](e);
            // A handler may also remove or end the channel; the remaining listeners then get
            // nothing.
            if (!self || state_ != State::Joined)
                return;
        }
        return;
    }
    if (ev == QLatin1String(phoenix::kSystem)) {
        // Reported without a change of state: the channel stays joined unless an error or close
        // event follows.
        if (m.payload.value(QStringLiteral("status")).toString() == u"error")
            Q_EMIT errorOccurred(channelError(m.payload.value(QStringLiteral("message")).toString()));
        return;
    }
    if (ev == QLatin1String(phoenix::kError) || ev == QLatin1String(phoenix::kClose)) {
        if (state_ == State::Leaving || state_ == State::Ended || state_ == State::Closed)
            return;
        const QString what = ev == QLatin1String(phoenix::kError) ? QStringLiteral("channel error on ")
                                                                   : QStringLiteral("channel closed by the server: ");
        // A reply to a join that the server has just torn down must not find its handler any more.
        rt_.replyHandlers_.remove(joinRef_);
        if (state_ == State::Joining)
            onJoinFailed(channelError(what + topic()));
        else
            scheduleRejoin(channelError(what + topic()));
        return;
    }
}

void Channel::onSocketDown(const Error &why)
{
    joinTimer_.stop();
    // Needed for the rejoin: onConnected() skips an Errored channel whose own timer is running, so
    // a timer left on would hold it back after the socket returns.
    rejoinTimer_.stop();
    if (state_ == State::Ended || state_ == State::Closed || state_ == State::Leaving)
        return;
    // A first join is not carried over to the next connection; its caller gets the socket's error
    // at once.
    if (subscribeDone_) {
        onJoinFailed(why);
        return;
    }
    // Joined before: rejoin when the socket is back (Realtime::onConnected). Reported once per
    // outage, not once per reconnection attempt.
    const bool first = state_ != State::Errored;
    setState(State::Errored);
    if (first)
        Q_EMIT errorOccurred(why);
}

void Channel::setState(State s)
{
    if (state_ == s)
        return;
    state_ = s;
    Q_EMIT stateChanged(s);
}

// Final state for a channel. Ended is set before the callback and the signal, so a call to
// finish() from within them returns at once. A subscribe still waiting is answered with the same
// error before ended() goes out.
void Channel::finish(const Error &why)
{
    if (state_ == State::Ended)
        return;
    joinTimer_.stop();
    rejoinTimer_.stop();
    rt_.replyHandlers_.remove(joinRef_);
    setState(State::Ended);
    if (subscribeDone_) {
        auto [ctx, rest] = std::move(*subscribeDone_);
        subscribeDone_.reset();
        detail::Guarded<void>{ctx, rest.first, rest.second}(Result<void>(why));
    }
    Q_EMIT ended(why);
}

// ---------------------------------------------------------------------------------------------
// Realtime

Realtime::Realtime(const Config &config, QObject *parent) : QObject(parent), config_(config)
{
    heartbeatTimer_.setInterval(config_.heartbeatMs);
    connect(&heartbeatTimer_, &QTimer::timeout, this, &Realtime::heartbeat);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &Realtime::ensureConnected);
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        if (channels_.isEmpty() && socket_)
            socket_->close();
    });
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        // abort() may already run onDisconnected() through the socket's signal, which clears
        // connecting_. The second check calls it directly when no signal came.
        if (connecting_ && socket_)
            socket_->abort();
        if (connecting_)
            onDisconnected();
    });
}

Realtime::~Realtime()
{
    if (socket_) {
        // Cut before the abort, which could otherwise call onDisconnected() on an object that is
        // being destroyed.
        disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
    }
    // The channels are children and are deleted by the QObject base, after the members of this
    // class are gone. Their listeners must not be called during that.
    for (Channel *c : std::as_const(channels_))
        disconnect(c, nullptr, nullptr, nullptr);
}

QUrl Realtime::socketUrl(const QUrl &projectUrl, const QString &key)
{
    QUrl u = projectUrl;
    u.setScheme(projectUrl.scheme() == u"http" ? QStringLiteral("ws") : QStringLiteral("wss"));
    // Keeps a path in the project URL: "/base" becomes "/base/realtime/v1/websocket". The encoded
    // form with TolerantMode keeps existing percent escapes as they are.
    u.setPath(projectUrl.path(QUrl::FullyEncoded) + QStringLiteral("/realtime/v1/websocket"), QUrl::TolerantMode);
    // The key is percent-encoded so that its characters cannot split the query: "a+b" is sent as
    // "a%2Bb".
    u.setQuery(QStringLiteral("apikey=") + QString::fromLatin1(QUrl::toPercentEncoding(key)) + QStringLiteral("&vsn=1.0.0"),
               QUrl::TolerantMode);
    return u;
}

Channel *Realtime::channel(const QString &name)
{
    auto *c = new Channel(*this, name);
    channels_.append(c);
    // An open socket that was counting down to its idle close is kept for the new channel.
    idleTimer_.stop();
    return c;
}

QList<Channel *> Realtime::channels() const
{
    return channels_;
}

void Realtime::forget(Channel *c)
{
    channels_.removeAll(c);
    checkIdle();
}

void Realtime::removeChannel(Channel *channel, QObject *context, std::function<void()> done)
{
    QPointer<QObject> ctx(context);
    // Tells "no context given", where done still runs, from "context destroyed since", where it
    // must not.
    const bool hadContext = context != nullptr;
    auto finishDone = [ctx, hadContext, done]() {
        if (hadContext && !ctx)
            return;
        if (done)
            done();
    };
    // Compares the pointer without following it, so a channel that was removed earlier can be
    // passed again; done still runs, from the event loop.
    if (!channel || !channels_.contains(channel)) {
        QMetaObject::invokeMethod(this, finishDone, Qt::QueuedConnection);
        return;
    }
    // A join still waiting for its answer is left too: the server may accept it after all.
    const bool wasJoined = connected_ && !channel->joinRef_.isEmpty() &&
                           (channel->state_ == Channel::State::Joined || channel->state_ == Channel::State::Joining);
    const QString topic = channel->topic();
    const QString joinRef = channel->joinRef_;
    // Sets the state to Ended, which is why the joined check, the topic and the join ref are taken
    // first.
    channel->finish(Error::make(Error::Kind::Aborted, QStringLiteral("channel removed")));
    forget(channel);
    channel->deleteLater();
    if (!wasJoined) {
        QMetaObject::invokeMethod(this, finishDone, Qt::QueuedConnection);
        return;
    }
    const QString ref = nextRef();
    // Three events can complete the leave: the server's reply, the time-out below, or
    // onDisconnected() running the waiting handlers. The shared flag lets the first one through,
    // for instance when the time-out fires after a drop.
    auto answered = std::make_shared<bool>(false);
    auto once = [answered, finishDone]() {
        if (*answered)
            return;
        *answered = true;
        finishDone();
    };
    replyHandlers_.insert(ref, [once](const phoenix::Message &) { once(); });
    QTimer::singleShot(config_.joinTimeoutMs, this, [this, ref, once] {
        replyHandlers_.remove(ref);
        once();
    });
    push({topic, QString::fromLatin1(phoenix::kLeave), {}, ref, joinRef});
}

void Realtime::setAccessToken(const QString &token)
{
    if (token == accessToken_)
        return;
    accessToken_ = token;
    // An empty token is stored for later joins but not pushed to channels that are already joined.
    if (token.isEmpty() || !connected_)
        return;
    for (Channel *c : std::as_const(channels_)) {
        if (c->state_ != Channel::State::Joined)
            continue;
        push({c->topic(), QString::fromLatin1(phoenix::kAccessToken),
              QJsonObject{{QStringLiteral("access_token"), token}}, nextRef(), c->joinRef_});
    }
}

void Realtime::disconnectAll(const Error &why)
{
    const auto all = channels_;
    // Cleared before the channels end and the socket closes, so onDisconnected() does not find
    // them and schedule a reconnect for them.
    channels_.clear();
    for (Channel *c : all) {
        c->finish(why);
        c->deleteLater();
    }
    reconnectTimer_.stop();
    reconnectAttempts_ = 0;
    if (socket_)
        socket_->close();
}

// One counter serves joins, leaves, token pushes and heartbeats, so a ref points to one request
// across all channels. The first is "1".
QString Realtime::nextRef()
{
    return QString::number(++ref_);
}

void Realtime::push(const phoenix::Message &m)
{
    // Messages are dropped while the socket is down, not queued. Joins are sent afresh by
    // onConnected().
    if (!connected_ || !socket_)
        return;
    socket_->sendTextMessage(QString::fromUtf8(phoenix::encode(m)));
}

void Realtime::ensureConnected()
{
    if (connected_ || connecting_)
        return;
    if (!config_.configured()) {
        const Error e = Error::make(Error::Kind::NotConfigured, QStringLiteral("backend not configured"));
        // Queued so that subscribe() returns before its callback reports the missing
        // configuration.
        QMetaObject::invokeMethod(this, [this, e] {
            for (Channel *c : channels_)
                c->onSocketDown(e);
        }, Qt::QueuedConnection);
        return;
    }
    if (!socket_) {
        socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        connect(socket_, &QWebSocket::connected, this, &Realtime::onConnected);
        connect(socket_, &QWebSocket::disconnected, this, &Realtime::onDisconnected);
        connect(socket_, &QWebSocket::textMessageReceived, this, &Realtime::onText);
        connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
            // Covers a connection attempt that fails without a disconnected signal. If both
            // signals come, the second call to onDisconnected() finds the flags clear and returns.
            if (connecting_ && socket_->state() == QAbstractSocket::UnconnectedState)
                onDisconnected();
        });
    }
    connecting_ = true;
    connectTimer_.start(config_.joinTimeoutMs);
    socket_->open(socketUrl(config_.url, config_.key));
}

void Realtime::onConnected()
{
    connectTimer_.stop();
    connecting_ = false;
    connected_ = true;
    reconnectAttempts_ = 0;
    pendingHeartbeat_.clear();
    heartbeatTimer_.start();
    Q_EMIT connectedChanged(true);
    const auto all = channels_;
    for (Channel *c : all) {
        // A slot or callback run earlier in this loop may have removed the channel.
        if (!channels_.contains(c))
            continue;
        // An Errored channel with a running timer was refused by the server and waits out its own
        // delay, so a reconnect does not cut that short.
        if (c->state_ == Channel::State::Joining || (c->state_ == Channel::State::Errored && !c->rejoinTimer_.isActive())) {
            c->setState(Channel::State::Joining);
            c->sendJoin();
        }
    }
    // If the last channel went while the socket was connecting, the idle countdown starts here.
    checkIdle();
}

void Realtime::onDisconnected()
{
    const bool wasUp = connected_ || connecting_;
    // The socket's signals, the connect time-out and the heartbeat can report the same drop; the
    // first call clears both flags and the rest stop here.
    if (!wasUp)
        return;
    const QString why = socket_ && !socket_->errorString().isEmpty() && socket_->error() != QAbstractSocket::UnknownSocketError
                            ? socket_->errorString()
                            : QStringLiteral("realtime connection closed");
    connectTimer_.stop();
    heartbeatTimer_.stop();
    pendingHeartbeat_.clear();
    connected_ = false;
    connecting_ = false;
    // Pending leaves count as done; pending joins are failed by their channels below.
    auto handlers = std::move(replyHandlers_);
    replyHandlers_.clear();
    Q_EMIT connectedChanged(false);
    const Error e = Error::make(Error::Kind::Network, why);
    const auto all = channels_;
    for (Channel *c : all)
        if (channels_.contains(c))
            c->onSocketDown(e);
    // A leave waiting for its answer is done now; join handlers see a foreign ref and ignore it.
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
        it.value()(phoenix::Message{});
    // Decided after the channels have reacted. A channel that was Joined is Errored by now and
    // asks for a reconnect, while one whose first join failed is Closed and does not.
    bool wanted = false;
    for (Channel *c : std::as_const(channels_))
        if (c->state_ == Channel::State::Errored || c->state_ == Channel::State::Joining)
            wanted = true;
    if (wanted)
        scheduleReconnect();
}

void Realtime::scheduleReconnect()
{
    // The socket keeps trying while channels want it (a laptop may sleep for hours); the last
    // delay repeats. Channels end only when the server itself keeps refusing them.
    const auto &delays = config_.reconnectDelaysMs;
    // With delays of 1000, 2000 and 5000 ms, attempts 0 to 3 wait 1000, 2000, 5000 and 5000. The
    // size check comes first because size() - 1 would wrap around on an empty list.
    const int delay = delays.empty() ? 5000 : delays.at(std::min<size_t>(size_t(reconnectAttempts_), delays.size() - 1));
    ++reconnectAttempts_;
    reconnectTimer_.start(delay);
}

void Realtime::onText(const QString &text)
{
    const auto m = phoenix::decode(text.toUtf8());
    if (!m) {
        qInfo().noquote() << QStringLiteral("[backend] realtime: unreadable message ignored: ") + text.left(200);
        return;
    }
    if (m->topic == QLatin1String(phoenix::kTopicPhoenix) && m->event == QLatin1String(phoenix::kReply)) {
        // An answer to an earlier heartbeat does not count for the current one.
        if (!m->ref.isEmpty() && m->ref == pendingHeartbeat_)
            pendingHeartbeat_.clear();
        return;
    }
    if (m->event == QLatin1String(phoenix::kReply) && !m->ref.isEmpty()) {
        // Taken out before it runs, so a handler is used once. An unknown ref, such as one that
        // timed out, gives an empty function and the reply is ignored.
        auto handler = replyHandlers_.take(m->ref);
        if (handler)
            handler(*m);
        return;
    }
    const auto all = channels_;
    for (Channel *c : all)
        if (channels_.contains(c) && c->topic() == m->topic)
            c->onMessage(*m);
}

// Each tick checks the previous heartbeat before it sends the next. With a 25 s interval, one sent
// at 25 s and still unanswered at 50 s drops the connection.
void Realtime::heartbeat()
{
    if (!connected_ || !socket_)
        return;
    if (!pendingHeartbeat_.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if TCP has not noticed.
        pendingHeartbeat_.clear();
        socket_->abort();
        // Returns at once if abort() has already led here through the disconnected signal.
        onDisconnected();
        return;
    }
    pendingHeartbeat_ = nextRef();
    push({QString::fromLatin1(phoenix::kTopicPhoenix), QString::fromLatin1(phoenix::kHeartbeat), {}, pendingHeartbeat_, {}});
}

void Realtime::checkIdle()
{
    // A socket that is still connecting counts too, so it does not stay open for channels that are
    // gone.
    if (channels_.isEmpty() && (connected_ || connecting_))
        idleTimer_.start(config_.idleDisconnectMs);
    else
        idleTimer_.stop();
}

} // namespace varno::backend
