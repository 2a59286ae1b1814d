/*
 * Turns TeamBackend calls into calls on the platform client's auth, REST, realtime and storage
 * parts, and turns the answers back into Outcome and Reply values. Asynchronous requests are tied
 * to context_, and destroying that object is what keeps late answers from reaching callers.
 * Answers without a value go through outcome(), which tells data the backend turned down from
 * other failures; answers with one go through reply(), which makes no such distinction. Realtime
 * channels are handed out as ClientChannel handles that share the client's realtime part and the
 * same context, and give the channel up when removed or dropped.
 */
#include "team/ClientBackend.h"

#include "platform/backend/Backend.h"

#include <QPointer>

namespace varno::team {

namespace {

using backend::Error;

// A 4xx answer carrying a data error of the database (class 22: bad value,
// class 23: a check or key), or a body too large. A 400 without such a code
// (an unknown column after a schema change, a proxy) is not taken for one:
// holding rows back for it could let a sign-out drop edits that would land later.
bool refusesData(const Error &e)
{
    // Only an HTTP answer in the 4xx range can be a refusal, so a network error or a 5xx stays an
    // ordinary failure whatever code it carries.
    if (e.kind != Error::Kind::Http || e.httpStatus < 400 || e.httpStatus >= 500)
        return false;
    // The status is looked at before the database code: a 401 or 429 concerns access or timing,
    // not the rows, and stays a failure even with a class 23 code. A 413 needs no code at all.
    switch (e.httpStatus) {
    case 401: case 403: case 404: case 405: case 408: case 429:
        return false;
    case 413:
        return true;
    default:
        // The length test keeps out longer codes that merely begin with the same digits. A 409
        // with "23505" is a refusal, a 400 with "42703" is not.
        return e.code.size() == 5 && (e.code.startsWith(QLatin1String("22")) || e.code.startsWith(QLatin1String("23")));
    }
}

// Maps a value-less answer to success, refusal or failure. Callers may hold refused rows back, so
// a doubtful error has to end up as a failure.
Outcome outcome(const backend::Result<void> &r)
{
    if (r.ok())
        return Outcome::success();
    return refusesData(r.error()) ? Outcome::refusal(r.error().description()) : Outcome::failure(r.error().description());
}

// Converts a client result into a Reply; `take` runs only on success, so it can rely on a value
// being there. Callers spell out both template arguments because they can't be deduced from a
// lambda passed for a std::function.
template <class T, class U>
Reply<T> reply(const backend::Result<U> &r, const std::function<T(const U &)> &take)
{
    if (!r.ok())
        return Reply<T>::failure(r.error().description());
    return Reply<T>::success(take(r.value()));
}

AuthUser toUser(const backend::User &u)
{
    return AuthUser{u.id, u.email};
}

// Builds the query shared by select, update, updateRows and remove. Conditions are added in list
// order, and an empty list adds none. A new Filter::Op needs its own case here, or its condition
// would be left out and the query would no longer be narrowed by it.
backend::Query toQuery(const QString &table, const QList<Filter> &filters)
{
    backend::Query q(table);
    for (const Filter &f : filters) {
        switch (f.op) {
        case Filter::Op::Eq:
            q.eq(f.column, f.value);
            break;
        case Filter::Op::IsNull:
            q.isNull(f.column);
            break;
        case Filter::Op::In:
            q.in(f.column, f.values);
            break;
        }
    }
    return q;
}

// A realtime channel of the client; its end is reported unless we removed it.
class ClientChannel final : public TeamChannel {
public:
    ClientChannel(backend::Realtime &rt, backend::Channel *channel, QObject *context)
        : rt_(rt), channel_(channel), context_(context)
    {
    }
    // The recorded connections are cut before the channel is given up, so that its end can't be
    // reported into an object that is being destroyed.
    ~ClientChannel() override
    {
        QObject::disconnect(ended_);
        for (const QMetaObject::Connection &c : rejoins_)
            QObject::disconnect(c);
        // Dropped without remove(): leave it on the server too.
        if (channel_ && !removed_)
            rt_.removeChannel(channel_, context_);
    }

    // Each call registers its own event for rejoins too: with three tables watched, one rejoin
    // runs three events, so callers should expect bursts and events without a row change behind
    // them.
    void onChange(const QString &table, const QString &filter, std::function<void()> event) override
    {
        if (!channel_)
            return;
        backend::ChangeFilter f;
        f.table = table;
        f.filter = filter;
        channel_->onPostgresChange(f, [event](const backend::ChangeEvent &) { event(); });
        // What changed while the socket was away never arrives as events: a rejoin counts as a
        // change of every kind, so the caller catches up.
        rejoins_ << QObject::connect(channel_, &backend::Channel::rejoined, context_, [event] { event(); });
    }

    void onClosed(std::function<void()> closed) override
    {
        if (!channel_)
            return;
        // The flag is tested when the signal arrives, not when connecting, because remove() may
        // have been called in between.
        ended_ = QObject::connect(channel_, &backend::Channel::ended, context_, [this, closed](const backend::Error &) {
            if (!removed_ && closed)
                closed();
        });
    }

    void onRejoined(std::function<void()> rejoined) override
    {
        if (!channel_)
            return;
        QObject::connect(channel_, &backend::Channel::rejoined, context_, [this, rejoined] {
            if (!removed_ && rejoined)
                rejoined();
        });
    }

    void onDropped(std::function<void()> dropped) override
    {
        if (!channel_)
            return;
        // Of the state changes only Errored is passed on. The connection is kept in rejoins_ with
        // those of onChange, so remove() and the destructor cut it as well.
        rejoins_ << QObject::connect(channel_, &backend::Channel::stateChanged, context_,
                                     [this, dropped](backend::Channel::State s) {
                                         if (!removed_ && dropped && s == backend::Channel::State::Errored)
                                             dropped();
                                     });
    }

    void subscribe(std::function<void(Outcome)> done) override
    {
        // With no channel left, `done` is called at once, before subscribe() returns.
        if (!channel_) {
            done(Outcome::failure(QStringLiteral("channel gone")));
            return;
        }
        channel_->subscribe(context_, [done](backend::Result<void> r) { done(outcome(r)); });
    }

    void remove(std::function<void()> done) override
    {
        // Set before the channel is touched, so handlers that run from here on see the removal as
        // our own and stay quiet.
        removed_ = true;
        QObject::disconnect(ended_);
        for (const QMetaObject::Connection &c : rejoins_)
            QObject::disconnect(c);
        // A second call, or one after the channel object has been deleted elsewhere, has nothing
        // to take down but still completes, synchronously.
        if (!channel_) {
            if (done)
                done();
            return;
        }
        backend::Channel *c = channel_;
        // Cleared before the request goes out: the destructor then doesn't ask for the removal
        // again, and later calls on this handle find no channel.
        channel_ = nullptr;
        rt_.removeChannel(c, context_, [done] {
            if (done)
                done();
        });
    }

private:
    // Used only while channel_ is non-null.
    backend::Realtime &rt_;
    // Becomes null by itself when the channel object is deleted, which is why the methods test it
    // first.
    QPointer<backend::Channel> channel_;
    QPointer<QObject> context_;
    bool removed_ = false;
    // Kept apart from rejoins_, since it carries the end of the channel.
    QMetaObject::Connection ended_;
    QList<QMetaObject::Connection> rejoins_;
};

} // namespace

// context_ is a bare QObject without a parent; it serves only as the receiver whose lifetime
// bounds the callbacks.
ClientBackend::ClientBackend(std::unique_ptr<backend::Backend> client)
    : client_(std::move(client)), context_(std::make_unique<QObject>())
{
}

// The context goes while the client still exists, so nothing the client does during its own
// destruction can call back through it.
ClientBackend::~ClientBackend()
{
    context_.reset(); // late replies are dropped
}

void ClientBackend::currentSession(std::function<void(Reply<AuthUser>)> done)
{
    client_->auth().currentSession(context_.get(), [done](backend::Result<backend::Session> r) {
        done(reply<AuthUser, backend::Session>(r, [](const backend::Session &s) { return toUser(s.user); }));
    });
}

std::optional<AuthUser> ClientBackend::storedSession() const
{
    // Read directly from the auth part, with no callback, so the caller has its answer on return.
    const std::optional<backend::Session> s = client_->auth().storedSession();
    if (!s)
        return std::nullopt;
    return toUser(s->user);
}

void ClientBackend::sendCode(const QString &email, std::function<void(Outcome)> done)
{
    client_->auth().sendOtp(email, context_.get(), [done](backend::Result<void> r) { done(outcome(r)); });
}

void ClientBackend::verifyCode(const QString &email, const QString &code, std::function<void(Reply<AuthUser>)> done)
{
    client_->auth().verifyOtp(email, code, context_.get(), [done](backend::Result<backend::VerifyAnswer> r) {
        done(reply<AuthUser, backend::VerifyAnswer>(r, [](const backend::VerifyAnswer &a) {
            // The session's user is preferred; an answer without a session falls back on the user
            // it carries itself.
            return toUser(a.session ? a.session->user : a.user);
        }));
    });
}

void ClientBackend::sessionFromUrl(const QUrl &url, std::function<void(Reply<AuthUser>)> done)
{
    client_->auth().sessionFromUrl(url, context_.get(), [done](backend::Result<backend::Session> r) {
        done(reply<AuthUser, backend::Session>(r, [](const backend::Session &s) { return toUser(s.user); }));
    });
}

void ClientBackend::signOut(std::function<void(Outcome)> done)
{
    client_->auth().signOut(context_.get(), [done](backend::Result<void> r) { done(outcome(r)); });
}

void ClientBackend::select(const Query &query, std::function<void(Reply<QJsonArray>)> done)
{
    backend::Query q = toQuery(query.table, query.filters);
    q.select(query.columns);
    // Sort terms are added in the caller's order, since an earlier term outranks a later one.
    for (const Order &o : query.order)
        q.order(o.column, o.ascending, o.nullsFirst);
    client_->rest().select(q, context_.get(), [done](backend::Result<QJsonArray> r) {
        done(reply<QJsonArray, QJsonArray>(r, [](const QJsonArray &a) { return a; }));
    });
}

void ClientBackend::upsert(const QString &table, const QJsonArray &rows, const QString &onConflict,
                           std::function<void(Outcome)> done)
{
    client_->rest().upsert(table, rows, onConflict, context_.get(), [done](backend::Result<void> r) { done(outcome(r)); });
}

void ClientBackend::insertNew(const QString &table, const QJsonArray &rows, const QString &onConflict,
                              std::function<void(Outcome)> done)
{
    client_->rest().insertNew(table, rows, onConflict, context_.get(),
                              [done](backend::Result<void> r) { done(outcome(r)); });
}

void ClientBackend::update(const QString &table, const QJsonObject &values, const QList<Filter> &filters,
                           std::function<void(Outcome)> done)
{
    client_->rest().update(toQuery(table, filters), values, context_.get(),
                           [done](backend::Result<void> r) { done(outcome(r)); });
}

void ClientBackend::updateRows(const QString &table, const QJsonObject &values, const QList<Filter> &filters,
                               std::function<void(Outcome, QJsonArray)> done)
{
    // Repeats the refusal test of outcome(), which takes only value-less results. On an error the
    // rows are an empty array, so callers must read the Outcome first: an empty array alone
    // doesn't say that the call failed.
    client_->rest().updateRows(toQuery(table, filters), values, context_.get(), [done](backend::Result<QJsonArray> r) {
        if (!r.ok())
            return done(refusesData(r.error()) ? Outcome::refusal(r.error().description())
                                               : Outcome::failure(r.error().description()),
                        {});
        done(Outcome::success(), r.value());
    });
}

void ClientBackend::remove(const QString &table, const QList<Filter> &filters, std::function<void(Outcome)> done)
{
    client_->rest().remove(toQuery(table, filters), context_.get(), [done](backend::Result<void> r) { done(outcome(r)); });
}

void ClientBackend::rpc(const QString &function, const QJsonObject &params, bool single,
                        std::function<void(Reply<QJsonValue>)> done)
{
    // `single` asks for the answer as one object; otherwise its shape is left open and the caller
    // has to check the QJsonValue it gets.
    client_->rest().rpc(function, params, single ? backend::Rest::Reply::SingleObject : backend::Rest::Reply::Any,
                        context_.get(), [done](backend::Result<QJsonValue> r) {
                            done(reply<QJsonValue, QJsonValue>(r, [](const QJsonValue &v) { return v; }));
                        });
}

std::shared_ptr<TeamChannel> ClientBackend::channel(const QString &name)
{
    // The handle is shared: the channel is given up when the last owner lets go, so whoever wants
    // events must keep the pointer.
    return std::make_shared<ClientChannel>(client_->realtime(), client_->realtime().channel(name), context_.get());
}

void ClientBackend::upload(const QString &bucket, const QString &name, const QByteArray &bytes,
                           const QString &contentType, const QString &cacheControl, bool upsert,
                           std::function<void(Outcome)> done)
{
    backend::UploadOptions o;
    o.contentType = contentType;
    o.cacheControl = cacheControl;
    o.upsert = upsert;
    // An upload answered with 413 arrives as a refusal, not a failure, by way of outcome().
    client_->storage().upload(bucket, name, bytes, o, context_.get(), [done](backend::Result<void> r) { done(outcome(r)); });
}

void ClientBackend::removeObjects(const QString &bucket, const QStringList &names, std::function<void(Outcome)> done)
{
    client_->storage().remove(bucket, names, context_.get(), [done](backend::Result<void> r) { done(outcome(r)); });
}

void ClientBackend::download(const QString &bucket, const QString &name, std::function<void(Reply<QByteArray>)> done)
{
    client_->storage().download(bucket, name, context_.get(), [done](backend::Result<QByteArray> r) {
        done(reply<QByteArray, QByteArray>(r, [](const QByteArray &b) { return b; }));
    });
}

std::unique_ptr<TeamBackend> makeClientBackend(const QString &sessionDir)
{
    // The new client is owned by the adapter alone and lives exactly as long as it does.
    return std::make_unique<ClientBackend>(std::make_unique<backend::Backend>(
        backend::Config::fromBuildAndEnvironment(sessionDir), backend::Keyring::system()));
}

} // namespace varno::team
