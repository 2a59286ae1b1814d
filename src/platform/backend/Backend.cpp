#include "platform/backend/Backend.h"

#include "platform/backend/Http.h"

namespace varno::backend {

Backend::Backend(Config config, std::unique_ptr<Keyring> keyring, QObject *parent)
    : QObject(parent), config_(std::move(config))
{
    http_ = new Http(config_.requestTimeoutMs, this);
    store_ = new SessionStore(config_.sessionDir, config_.effectiveStorageKey(), std::move(keyring), this);
    auth_ = new Auth(config_, *http_, *store_, this);
    rest_ = new Rest(config_, *http_, *auth_, this);
    realtime_ = new Realtime(config_, this);
    storage_ = new Storage(config_, *http_, *auth_, this);

    realtime_->setTokenSource([this](QObject *context, Callback<QString> done) { auth_->bearer(context, std::move(done)); });
    if (const auto &s = store_->cached(); s && s->hasTokens())
        realtime_->setAccessToken(s->accessToken);
    connect(auth_, &Auth::accessTokenChanged, this, [this](const QString &token) {
        const bool lost = token.isEmpty() && !realtime_->accessToken().isEmpty();
        realtime_->setAccessToken(token);
        if (lost)
            realtime_->disconnectAll(Error::make(Error::Kind::NoSession, QStringLiteral("signed out")));
    });
}

Backend::~Backend()
{
    // Realtime first: its channels must not call into Auth while the rest goes.
    delete realtime_;
    realtime_ = nullptr;
}

} // namespace varno::backend
