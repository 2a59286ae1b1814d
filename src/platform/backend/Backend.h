#pragma once

// The hosted-backend client: auth (e-mail one-time codes, sessions), REST tables and
// procedures, realtime postgres-change channels and storage, over QNetworkAccessManager and
// QWebSocket, speaking the hosted service's public wire protocols.
//
// API style: asynchronous with callbacks. Every call takes a context QObject and a callback;
// the callback runs exactly once on the main thread with a Result<T> (a value or an Error
// that keeps the server's message text), never inside the call that started it, unless the
// context object (or the Backend) was destroyed first, in which case the late reply is
// dropped. Callbacks were chosen over coroutines so callers need
// no coroutine library and the lifetime rule is the one Qt code already follows (a context
// object, as with QTimer::singleShot). Every request has a time-out; a malformed reply is an
// Error (BadReply), never a crash. Nothing here blocks the main thread: the session stored at
// start is read synchronously from a small file, the keyring answers in the background.
//
// Configuration (Config::fromBuildAndEnvironment): project URL and publishable key compiled in
// from the CMake cache variables VARNO_BACKEND_URL / VARNO_BACKEND_KEY (empty by default: teams
// unavailable), each overridable by the environment variable of the same name. The session
// key depends on VARNO_STATE_DIR (see storageKeyFor). The application builds its client as
//   Backend(Config::forApplication(), Keyring::system())
// and checks configured() before offering teams.
//
// Realtime channels rejoin by themselves after a dropped connection and say so (rejoined());
// they end (ended()) when removed, signed out, or refused by the server on rejoin, and then a
// caller subscribes a new channel.

#include "platform/backend/Auth.h"
#include "platform/backend/Config.h"
#include "platform/backend/Query.h"
#include "platform/backend/Realtime.h"
#include "platform/backend/Rest.h"
#include "platform/backend/Result.h"
#include "platform/backend/Session.h"
#include "platform/backend/SessionStore.h"
#include "platform/backend/Storage.h"

#include <QObject>

#include <memory>

namespace varno::backend {

class Http;

class Backend : public QObject {
    Q_OBJECT
public:
    // `keyring` may be null: the session then lives in the file alone. The application passes
    // Keyring::system(). The stored session is read here, synchronously.
    explicit Backend(Config config, std::unique_ptr<Keyring> keyring, QObject *parent = nullptr);
    ~Backend() override;

    const Config &config() const { return config_; }
    bool configured() const { return config_.configured(); }

    Auth &auth() { return *auth_; }
    Rest &rest() { return *rest_; }
    Realtime &realtime() { return *realtime_; }
    Storage &storage() { return *storage_; }
    SessionStore &sessionStore() { return *store_; }

private:
    Config config_;
    Http *http_;
    SessionStore *store_;
    Auth *auth_;
    Rest *rest_;
    Realtime *realtime_;
    Storage *storage_;
};

} // namespace varno::backend
