#pragma once

#include "platform/backend/Config.h"
#include "platform/backend/Result.h"
#include "platform/backend/Session.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace varno::backend {

class Http;
class SessionStore;

// E-mail one-time-code sign-in against the auth service (/auth/v1).
//
// The session is kept by a SessionStore and refreshed automatically shortly before its access
// token expires (refresh tokens rotate: each refresh stores the new pair before anything else
// uses it). Only one refresh runs at a time; callers that need a token meanwhile wait for it.
class Auth : public QObject {
    Q_OBJECT
public:
    Auth(const Config &config, Http &http, SessionStore &store, QObject *parent = nullptr);
    ~Auth() override;

    // POST /otp: mails a one-time code to `email`, creating the user when unknown; no redirect.
    void sendOtp(const QString &email, QObject *context, Callback<void> done);
    // POST /verify with type "email": a session (stored, then reported), or a user alone.
    void verifyOtp(const QString &email, const QString &code, QObject *context, Callback<VerifyAnswer> done);
    // A session from the callback URL: "?code=..." is exchanged with the stored PKCE verifier;
    // tokens in the fragment are taken as they are; "error_description" fails with that text.
    void sessionFromUrl(const QUrl &url, QObject *context, Callback<Session> done);

    // The current session, refreshed first when it expires within the refresh margin.
    // Fails with NoSession when nobody is signed in; waits for the keyring at start.
    void currentSession(QObject *context, Callback<Session> done);
    // Refresh now, whatever the expiry. A refresh token the server refuses (4xx) signs out.
    void refreshSession(QObject *context, Callback<Session> done);

    // The stored session, synchronously and without network. Right after start, while the
    // keyring answers, it carries the user but no tokens (Session::hasTokens() is false).
    std::optional<Session> storedSession() const;

    // POST /logout?scope=global (ends every session of the user), then forgets the local
    // session whatever the server said. `done` gets the server's outcome.
    void signOut(QObject *context, Callback<void> done);

    // The bearer token for requests: the access token (refreshed when needed) when signed in,
    // the project key when nobody is. Fails only when a needed refresh could not be done.
    void bearer(QObject *context, Callback<QString> done);

    // Tests: the wall clock used for expiry decisions.
    void setClock(std::function<QDateTime()> now);

Q_SIGNALS:
    // Any change of the stored session: sign-in, refresh, sign-out.
    void sessionChanged();
    // The access token changed (refresh or sign-in); empty after sign-out.
    void accessTokenChanged(const QString &accessToken);

private:
    void setSession(const std::optional<Session> &session);
    void scheduleRefresh();
    // The session now (refreshing it when due or when forced).
    void session(QObject *context, Callback<Session> done, bool forceRefresh);
    void runRefresh();
    void finishRefresh(const Result<Session> &result);
    bool needsRefresh(const Session &s) const;
    QDateTime now() const;
    QUrl endpoint(const QString &path) const;

    Config config_;
    Http &http_;
    SessionStore &store_;
    std::function<QDateTime()> clock_;
    QTimer refreshTimer_;
    bool refreshing_ = false;
    std::vector<std::pair<QPointer<QObject>, std::pair<bool, Callback<Session>>>> refreshWaiters_;
    quint64 generation_ = 0; // bumped by sign-in/out so a stale refresh cannot resurrect a session
};

} // namespace varno::backend
