/*
 * Declares the adapter that lets team code talk to the platform client through the TeamBackend
 * interface alone. It owns the client together with a context object that asynchronous calls are
 * tied to. Results come back through the callbacks, except for the stored session and the channel
 * handle, which are returned directly.
 */
#pragma once

// TeamBackend over the platform backend client (auth, REST, realtime, storage).

#include "team/TeamBackend.h"

#include <memory>

namespace varno::backend {
// A forward declaration is enough here because the client is held by pointer; it keeps the
// client's headers away from users of this one.
class Backend;
}

namespace varno::team {

class ClientBackend final : public TeamBackend {
public:
    // Takes the client; its replies are dropped once this adapter is gone.
    explicit ClientBackend(std::unique_ptr<backend::Backend> client);
    // Defined in the source file, where backend::Backend is complete; the unique_ptr couldn't
    // delete it from here.
    ~ClientBackend() override;

    // Lends the client without giving up ownership: the reference is valid only while this adapter
    // lives.
    backend::Backend &backend() { return *client_; }

    void currentSession(std::function<void(Reply<AuthUser>)> done) override;
    // Returns nullopt when no session is stored.
    std::optional<AuthUser> storedSession() const override;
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
    // Unlike update(), also hands over the rows of the answer; they are empty when the Outcome
    // isn't a success.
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
    std::unique_ptr<backend::Backend> client_;
    // Receiver for the client's callbacks. Declared after client_, so that it would be destroyed
    // first even without the explicit reset in the destructor.
    std::unique_ptr<QObject> context_;
};

// The application's client: configuration from the build and the environment,
// the session kept in `sessionDir` and the system keyring.
std::unique_ptr<TeamBackend> makeClientBackend(const QString &sessionDir);

} // namespace varno::team
