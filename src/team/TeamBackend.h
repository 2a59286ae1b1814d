#pragma once

// What team sync needs from the hosted backend, as one small interface with
// callbacks. The real adapter sits over the platform backend client; tests use
// an in-memory stand-in. Every callback is delivered later on the main thread,
// never from inside the call that started the request.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace varno::team {

// Outcome of a request that gives nothing back; `error` holds the client's
// description text of the failure (the sign-in messages read its words).
// `refused`: the backend turned the data itself down (one of its checks on a
// value), so sending the same rows again fails again; never set for offline,
// time-outs, sign-in or rate limits, or server faults.
struct Outcome {
    bool ok = true;
    QString error;
    bool refused = false;
    static Outcome success() { return {}; }
    static Outcome failure(QString text) { return {false, std::move(text), false}; }
    static Outcome refusal(QString text) { return {false, std::move(text), true}; }
};

template <class T>
struct Reply {
    bool ok = true;
    QString error;
    T value{};
    static Reply success(T v) { return {true, {}, std::move(v)}; }
    static Reply failure(QString text) { return {false, std::move(text), T{}}; }
};

struct AuthUser {
    QUuid id;
    QString email; // empty when the account has none
};

// One filter of a table request.
struct Filter {
    enum class Op { Eq, IsNull, In };
    Op op = Op::Eq;
    QString column;
    QString value;       // Eq
    QStringList values;  // In
    static Filter eq(QString c, QString v) { return {Op::Eq, std::move(c), std::move(v), {}}; }
    static Filter isNull(QString c) { return {Op::IsNull, std::move(c), {}, {}}; }
    static Filter in(QString c, QStringList vs) { return {Op::In, std::move(c), {}, std::move(vs)}; }
};

struct Order {
    QString column;
    bool ascending = true;
    bool nullsFirst = false;
};

struct Query {
    QString table;
    QString columns;
    QList<Filter> filters;
    QList<Order> order;
};

// A realtime channel: listeners are registered before subscribe().
class TeamChannel {
public:
    virtual ~TeamChannel() = default;
    // `event` runs once per change of `table` matching `filter` (schema "public").
    virtual void onChange(const QString &table, const QString &filter, std::function<void()> event) = 0;
    // Runs once when the channel's streams end without being removed by us.
    virtual void onClosed(std::function<void()> closed) = 0;
    // Runs each time the channel joined again after its connection dropped and came back.
    virtual void onRejoined(std::function<void()> rejoined) { (void)rejoined; }
    // Runs once each time the joined channel's connection drops (it then rejoins by itself).
    virtual void onDropped(std::function<void()> dropped) { (void)dropped; }
    virtual void subscribe(std::function<void(Outcome)> done) = 0;
    // Unsubscribes and drops the channel from the client.
    virtual void remove(std::function<void()> done) = 0;
};

class TeamBackend {
public:
    virtual ~TeamBackend() = default;

    // Authentication.
    virtual void currentSession(std::function<void(Reply<AuthUser>)> done) = 0;
    virtual std::optional<AuthUser> storedSession() const = 0;
    virtual void sendCode(const QString &email, std::function<void(Outcome)> done) = 0;
    virtual void verifyCode(const QString &email, const QString &code, std::function<void(Reply<AuthUser>)> done) = 0;
    virtual void sessionFromUrl(const QUrl &url, std::function<void(Reply<AuthUser>)> done) = 0;
    virtual void signOut(std::function<void(Outcome)> done) = 0;

    // Tables and procedures.
    virtual void select(const Query &query, std::function<void(Reply<QJsonArray>)> done) = 0;
    virtual void upsert(const QString &table, const QJsonArray &rows, const QString &onConflict,
                        std::function<void(Outcome)> done) = 0;
    // Inserts only: a row whose `onConflict` key is taken (trashed included) stays as it is.
    virtual void insertNew(const QString &table, const QJsonArray &rows, const QString &onConflict,
                           std::function<void(Outcome)> done) = 0;
    virtual void update(const QString &table, const QJsonObject &values, const QList<Filter> &filters,
                        std::function<void(Outcome)> done) = 0;
    // An update that answers with the rows it changed: with a filter on a column's old value it
    // is a conditional update, and an empty answer says the row no longer held that value.
    virtual void updateRows(const QString &table, const QJsonObject &values, const QList<Filter> &filters,
                            std::function<void(Outcome, QJsonArray rows)> done) = 0;
    virtual void remove(const QString &table, const QList<Filter> &filters, std::function<void(Outcome)> done) = 0;
    // `single` asks for one JSON object as the reply.
    virtual void rpc(const QString &function, const QJsonObject &params, bool single,
                     std::function<void(Reply<QJsonValue>)> done) = 0;

    // Realtime.
    virtual std::shared_ptr<TeamChannel> channel(const QString &name) = 0;

    // Storage.
    virtual void upload(const QString &bucket, const QString &name, const QByteArray &bytes,
                        const QString &contentType, const QString &cacheControl, bool upsert,
                        std::function<void(Outcome)> done) = 0;
    virtual void removeObjects(const QString &bucket, const QStringList &names, std::function<void(Outcome)> done) = 0;
    virtual void download(const QString &bucket, const QString &name, std::function<void(Reply<QByteArray>)> done) = 0;
};

} // namespace varno::team
