#pragma once

// An in-memory backend for team sync tests: tables with filters, orders and
// upserts, the three team procedures, e-mail codes, realtime channels and a
// storage bucket. Several clients (one per simulated user) share one server.
// Replies always arrive later from the event loop, never inside the call.

#include "team/TeamBackend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace teamtest {

using namespace varno::team;

class FakeBackend;
class FakeChannel;

class FakeServer : public QObject {
    Q_OBJECT
public:
    QHash<QString, QList<QJsonObject>> tables;
    QHash<QString, QByteArray> objects; // "bucket/name"

    // Fault injection.
    bool offline = false;                 // every request fails as a lost connection
    QSet<QString> failWrites;             // tables whose writes fail
    QSet<QString> failReads;              // tables whose reads fail
    QString failWriteIf;                  // writes whose rows contain this text fail
    QString refuseRowIf;                  // upserts with a row containing this text fail a value check
    int refusals = 0;                     // upserts turned down by refuseRowIf
    bool failSubscribe = false;
    bool failUpload = false;
    QString sendError;                    // next sendCode fails with this text
    int latencyMs = 0;                    // delay of every reply

    // While held, replies wait until release(); holdUploads holds only uploads.
    bool held = false;
    bool holdUploads = false;
    void release();

    // Auth.
    QUuid userFor(const QString &email);
    QString lastCode(const QString &email) const { return codes_.value(email.toLower()); }

    // Every request as "op table" ("select team_cards", "upsert presence" ...).
    QStringList log;
    int count(const QString &entry) const { return int(log.count(entry)); }
    int writes() const;

    // Ends every live channel, as when the client gives a channel up.
    void endChannels();
    int liveChannels() const;

    // The next updated_at stamp, as the backend's triggers give every written row (microseconds
    // and a zone, as Postgres writes them).
    QString nextStamp();

    // Rows of one table that match a column value.
    QList<QJsonObject> rows(const QString &table, const QString &column, const QString &value) const;

private:
    friend class FakeBackend;
    friend class FakeChannel;
    void deliver(QObject *context, std::function<void()> reply);
    void changed(const QString &table, const QString &teamID);

    QHash<QString, QString> codes_;   // email -> code
    QHash<QString, QUuid> users_;     // email -> id
    int nextCode_ = 100000;
    qint64 joinCounter_ = 0;
    qint64 stamps_ = 0;
    QList<QPointer<QObject>> heldContexts_;
    QList<std::function<void()>> heldReplies_;
    QList<std::weak_ptr<FakeChannel>> channels_;
};

class FakeChannel : public TeamChannel, public std::enable_shared_from_this<FakeChannel> {
public:
    FakeChannel(FakeServer &server, QObject *context, QString name) : server_(server), context_(context), name_(std::move(name)) {}
    void onChange(const QString &table, const QString &filter, std::function<void()> event) override;
    void onClosed(std::function<void()> closed) override;
    void subscribe(std::function<void(Outcome)> done) override;
    void remove(std::function<void()> done) override;

    const QString &name() const { return name_; }
    bool live() const { return live_; }

private:
    friend class FakeServer;
    struct Listener {
        QString table;
        QString filter;
        std::function<void()> event;
    };
    FakeServer &server_;
    QPointer<QObject> context_;
    QString name_;
    QList<Listener> listeners_;
    std::function<void()> closed_;
    bool live_ = false;
};

class FakeBackend : public TeamBackend {
public:
    explicit FakeBackend(FakeServer &server);
    ~FakeBackend() override;

    // Signs this client in directly (tests that do not go through codes).
    void signInAs(const QString &email);
    bool signedIn() const { return session_.has_value(); }
    // The session ends as when its token expires and cannot be refreshed.
    void dropSession() { session_.reset(); }

    void currentSession(std::function<void(Reply<AuthUser>)> done) override;
    std::optional<AuthUser> storedSession() const override { return session_; }
    void sendCode(const QString &email, std::function<void(Outcome)> done) override;
    void verifyCode(const QString &email, const QString &code, std::function<void(Reply<AuthUser>)> done) override;
    void sessionFromUrl(const QUrl &url, std::function<void(Reply<AuthUser>)> done) override;
    void signOut(std::function<void(Outcome)> done) override;

    void select(const Query &query, std::function<void(Reply<QJsonArray>)> done) override;
    void upsert(const QString &table, const QJsonArray &rows, const QString &onConflict,
                std::function<void(Outcome)> done) override;
    void insertNew(const QString &table, const QJsonArray &rows, const QString &onConflict,
                   std::function<void(Outcome)> done) override;
    void update(const QString &table, const QJsonObject &values, const QList<Filter> &filters,
                std::function<void(Outcome)> done) override;
    void updateRows(const QString &table, const QJsonObject &values, const QList<Filter> &filters,
                    std::function<void(Outcome, QJsonArray)> done) override;
    void remove(const QString &table, const QList<Filter> &filters, std::function<void(Outcome)> done) override;
    void rpc(const QString &function, const QJsonObject &params, bool single,
             std::function<void(Reply<QJsonValue>)> done) override;

    std::shared_ptr<TeamChannel> channel(const QString &name) override;

    void upload(const QString &bucket, const QString &name, const QByteArray &bytes, const QString &contentType,
                const QString &cacheControl, bool upsert, std::function<void(Outcome)> done) override;
    void removeObjects(const QString &bucket, const QStringList &names, std::function<void(Outcome)> done) override;
    void download(const QString &bucket, const QString &name, std::function<void(Reply<QByteArray>)> done) override;

private:
    void reply(std::function<void()> r);
    // An upsert (`merge`), or an insert that leaves a taken key's row as it is.
    void write(const QString &table, const QJsonArray &rows, const QString &onConflict, bool merge,
               std::function<void(Outcome)> done);
    FakeServer &server_;
    std::unique_ptr<QObject> context_;
    std::optional<AuthUser> session_;
};

} // namespace teamtest
