/*
 * Signs in and out at the auth service over HTTP and keeps the access token fresh, with the
 * session itself held in SessionStore. sendOtp begins a sign-in, which verifyOtp finishes with a
 * code or sessionFromUrl with a link; both save the session, then call setSession to signal it and
 * time the next refresh. Callers wanting a token go through session(), which answers from the
 * store or queues them until the one refresh in flight reaches finishRefresh. generation_ goes up
 * at sign-in and sign-out, so a refresh answer meant for an earlier session is dropped.
 */
#include "platform/backend/Auth.h"

#include "platform/backend/Guard.h"
#include "platform/backend/Http.h"
#include "platform/backend/SessionStore.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace varno::backend {

using detail::guard;
using detail::later;

namespace {

// The pause before another try when a refresh failed but the tokens were kept; finishRefresh uses
// it.
constexpr int kRetryAfterFailureMs = 10000;

// The URL-safe alphabet without padding, as PKCE wants it: 48 bytes give 64 characters, a 32-byte
// SHA-256 digest gives 43.
QByteArray base64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A blank body counts as an empty object, not as an error, so what is missing from it is for the
// caller's own parsing to find. Anything else that is not a JSON object is BadReply, with the HTTP
// status kept.
Result<QJsonObject> jsonObject(const HttpReply &r)
{
    if (r.body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return Error::make(Error::Kind::BadReply, QStringLiteral("auth reply is not a JSON object"), r.status);
    return doc.object();
}

// The kind matters more than the text: bearer() falls back to the key on NoSession, and
// finishRefresh plans no retry for it.
Error noSession()
{
    return Error::make(Error::Kind::NoSession, QStringLiteral("Auth session missing!"));
}

// True only when the auth service says this refresh token (or its session) is dead for good.
// Rate limits, time-outs, server faults and anything unrecognised are passing trouble: the
// session is kept and the refresh is tried again later, as when offline.
bool refreshTokenRefused(const Error &e)
{
    // The status is checked before any wording, so a 429 or a 500 keeps the session even if its
    // text matches one below.
    if (e.kind != Error::Kind::Http || (e.httpStatus != 400 && e.httpStatus != 401 && e.httpStatus != 403))
        return false;
    static const char *const codes[] = {"invalid_grant", "refresh_token_not_found", "refresh_token_already_used",
                                        "session_not_found", "session_expired"};
    for (const char *c : codes)
        if (e.code == QLatin1String(c))
            return true;
    // For replies whose code is not in the list above: a part of the message is enough, in any
    // letter case.
    static const char *const texts[] = {"Invalid Refresh Token", "Token has expired or is invalid",
                                        "Session not found", "session_id claim in JWT does not exist"};
    for (const char *t : texts)
        if (e.message.contains(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

// Safe to build before the store has loaded: the timer is then set, and the session announced, on
// loadedChanged. With a loaded store no signal is sent, and a listener reads storedSession()
// instead.
Auth::Auth(const Config &config, Http &http, SessionStore &store, QObject *parent)
    : QObject(parent), config_(config), http_(http), store_(store)
{
    // Fires once per refresh; finishRefresh sets it again, for the next due time or for a retry.
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        if (!refreshing_)
            runRefresh();
    });
    if (store_.loaded()) {
        scheduleRefresh();
    } else {
        connect(&store_, &SessionStore::loadedChanged, this, [this] {
            Q_EMIT sessionChanged();
            const auto &s = store_.cached();
            Q_EMIT accessTokenChanged(s ? s->accessToken : QString());
            scheduleRefresh();
        });
    }
}

Auth::~Auth() = default;

// The running timer was computed from the former clock, so it is worked out again.
void Auth::setClock(std::function<QDateTime()> now)
{
    clock_ = std::move(now);
    scheduleRefresh();
}

QDateTime Auth::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

// Appended to the path of the configured URL, not put in its place: a base path of /x and "/otp"
// give /x/auth/v1/otp.
QUrl Auth::endpoint(const QString &path) const
{
    QUrl u = config_.url;
    u.setPath(u.path() + QStringLiteral("/auth/v1") + path);
    return u;
}

// The cached session as it stands, perhaps past its expiry; currentSession is the one that
// refreshes.
std::optional<Session> Auth::storedSession() const
{
    return store_.cached();
}

// With an empty bearer the project key stands in for it, as for the requests made before anyone is
// signed in.
static QList<QPair<QByteArray, QByteArray>> authHeaders(const Config &c, const QString &bearer)
{
    return {{"apikey", c.key.toUtf8()},
            {"Authorization", "Bearer " + (bearer.isEmpty() ? c.key : bearer).toUtf8()},
            {"Content-Type", "application/json;charset=UTF-8"},
            {"Accept", "application/json"},
            {"X-Client-Info", "varno/" VARNO_VERSION}};
}

void Auth::sendOtp(const QString &email, QObject *context, Callback<void> done)
{
    auto g = guard(context, std::move(done));
    if (!config_.configured())
        return later(this, g, Result<void>(Error::make(Error::Kind::NotConfigured, QStringLiteral("backend not configured"))));

    // PKCE: a link in the mail can be exchanged for a session by this copy only.
    QByteArray raw(48, Qt::Uninitialized);
    // Filled as 32-bit words, 48 / 4 = 12 of them, so the size has to stay a multiple of 4 or the
    // last bytes stay uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    const QByteArray verifier = base64url(raw);
    // Stored before the request goes out: sessionFromUrl needs this same verifier when the link
    // comes back, while the server is sent only its hash.
    store_.setCodeVerifier(QString::fromLatin1(verifier));
    // Hashed over the base64url text, not over the raw bytes, since that text is what
    // sessionFromUrl later sends for the server to compare.
    const QByteArray challenge = base64url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));

    QJsonObject body{{QStringLiteral("email"), email},
                     {QStringLiteral("create_user"), true},
                     {QStringLiteral("code_challenge"), QString::fromLatin1(challenge)},
                     {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    HttpRequest req{"POST", endpoint(QStringLiteral("/otp")), authHeaders(config_, {}),
                    QJsonDocument(body).toJson(QJsonDocument::Compact)};
    http_.send(req, this, [g](Result<HttpReply> r) {
        if (!r)
            return g(r.error());
        g(Result<void>());
    });
}

// A good reply has one of two shapes: tokens, which sign the user in, or a user alone, which is
// passed on with no session and leaves the store as it was.
void Auth::verifyOtp(const QString &email, const QString &code, QObject *context, Callback<VerifyAnswer> done)
{
    auto g = guard(context, std::move(done));
    if (!config_.configured())
        return later(this, g, Result<VerifyAnswer>(Error::make(Error::Kind::NotConfigured, QStringLiteral("backend not configured"))));
    QJsonObject body{{QStringLiteral("type"), QStringLiteral("email")},
                     {QStringLiteral("email"), email},
                     {QStringLiteral("token"), code}};
    HttpRequest req{"POST", endpoint(QStringLiteral("/verify")), authHeaders(config_, {}),
                    QJsonDocument(body).toJson(QJsonDocument::Compact)};
    http_.send(req, this, [this, g](Result<HttpReply> r) {
        if (!r)
            return g(r.error());
        const auto obj = jsonObject(r.value());
        if (!obj)
            return g(obj.error());
        const QJsonObject &o = obj.value();
        if (o.contains(QStringLiteral("access_token"))) {
            auto s = Session::fromTokenReply(o, now());
            if (!s)
                return g(s.error());
            // Makes a refresh still in flight for the former session stale, so that its answer
            // cannot overwrite the one saved here.
            ++generation_;
            store_.save(s.value());
            setSession(s.value());
            return g(VerifyAnswer{s.value(), s.value().user});
        }
        // The user may sit under "user" or be the whole reply.
        const auto user = userFromJson(o.contains(QStringLiteral("user")) ? o.value(QStringLiteral("user")).toObject() : o);
        if (!user)
            return g(Error::make(Error::Kind::BadReply, QStringLiteral("verify reply has neither a session nor a user"),
                                 r.value().status));
        g(VerifyAnswer{std::nullopt, *user});
    });
}

// Reads the callback link in a fixed order: an error first, then a PKCE code to exchange, then
// tokens carried in the link itself. The first one found decides.
void Auth::sessionFromUrl(const QUrl &url, QObject *context, Callback<Session> done)
{
    auto g = guard(context, std::move(done));
    if (!config_.configured())
        return later(this, g, Result<Session>(Error::make(Error::Kind::NotConfigured, QStringLiteral("backend not configured"))));
    QUrlQuery params(url.query(QUrl::FullyEncoded));
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    // Parameters may come in the query or after the #. The query wins on a shared name:
    // ?code=a#code=b reads as a.
    for (const auto &[k, v] : fragment.queryItems(QUrl::FullyDecoded))
        if (!params.hasQueryItem(k))
            params.addQueryItem(k, v);
    auto item = [&params](const char *key) { return params.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };

    // The description is preferred as text and error_code as code, each falling back to the plain
    // error. The status is 0, as no HTTP reply is involved.
    if (!item("error_description").isEmpty() || !item("error").isEmpty()) {
        const QString text = item("error_description").isEmpty() ? item("error") : item("error_description");
        const QString code = item("error_code").isEmpty() ? item("error") : item("error_code");
        return later(this, g, Result<Session>(Error::make(Error::Kind::Http, text, 0, code)));
    }

    if (!item("code").isEmpty()) {
        const QString verifier = store_.codeVerifier();
        if (verifier.isEmpty())
            return later(this, g, Result<Session>(Error::make(Error::Kind::Invalid, QStringLiteral("no code verifier stored for this sign-in link"))));
        QJsonObject body{{QStringLiteral("auth_code"), item("code")}, {QStringLiteral("code_verifier"), verifier}};
        QUrl u = endpoint(QStringLiteral("/token"));
        u.setQuery(QStringLiteral("grant_type=pkce"));
        HttpRequest req{"POST", u, authHeaders(config_, {}), QJsonDocument(body).toJson(QJsonDocument::Compact)};
        http_.send(req, this, [this, g](Result<HttpReply> r) {
            if (!r)
                return g(r.error());
            const auto obj = jsonObject(r.value());
            if (!obj)
                return g(obj.error());
            auto s = Session::fromTokenReply(obj.value(), now());
            if (!s)
                return g(s.error());
            ++generation_;
            // Dropped only once the exchange has given a session; after a failed one the verifier
            // is still there for another try.
            store_.setCodeVerifier({});
            store_.save(s.value());
            setSession(s.value());
            g(s.value());
        });
        return;
    }

    const QString access = item("access_token");
    const QString refresh = item("refresh_token");
    if (access.isEmpty() || refresh.isEmpty())
        return later(this, g, Result<Session>(Error::make(Error::Kind::Invalid, QStringLiteral("no session in the callback URL"))));
    // Built in the shape of a token reply, so that Session::fromTokenReply can read it like the
    // others once the user is added.
    QJsonObject partial{{QStringLiteral("access_token"), access}, {QStringLiteral("refresh_token"), refresh},
                        {QStringLiteral("token_type"), item("token_type")}};
    // The link carries numbers as text and the token reply has them as JSON numbers, so "3600"
    // becomes 3600. An absent one is left out rather than set to 0.
    if (!item("expires_at").isEmpty())
        partial.insert(QStringLiteral("expires_at"), item("expires_at").toDouble());
    if (!item("expires_in").isEmpty())
        partial.insert(QStringLiteral("expires_in"), item("expires_in").toDouble());
    // Asked with the link's own access token: the reply supplies the user the link lacks, and
    // nothing is saved if the server turns the token down.
    HttpRequest req{"GET", endpoint(QStringLiteral("/user")), authHeaders(config_, access), {}};
    http_.send(req, this, [this, g, partial](Result<HttpReply> r) mutable {
        if (!r)
            return g(r.error());
        const auto obj = jsonObject(r.value());
        if (!obj)
            return g(obj.error());
        partial.insert(QStringLiteral("user"), obj.value());
        auto s = Session::fromTokenReply(partial, now());
        if (!s)
            return g(s.error());
        ++generation_;
        store_.save(s.value());
        setSession(s.value());
        g(s.value());
    });
}

// True once the time left is down to the margin, past expiry included, or when the expiry is
// unknown.
bool Auth::needsRefresh(const Session &s) const
{
    if (!s.expiresAt.isValid())
        return true;
    qint64 margin = config_.refreshMarginMs;
    // At most a quarter of the token's life, or a short-lived token would count as due from the
    // start. With a margin of 60000 ms, a 60 s token gets 60 * 1000 / 4 = 15000 ms.
    if (s.lifetimeSecs > 0)
        margin = std::min<qint64>(margin, s.lifetimeSecs * 1000 / 4);
    return now().msecsTo(s.expiresAt) <= margin;
}

void Auth::currentSession(QObject *context, Callback<Session> done)
{
    session(context, std::move(done), false);
}

// Refreshes even a token with time left, or joins the refresh already running.
void Auth::refreshSession(QObject *context, Callback<Session> done)
{
    session(context, std::move(done), true);
}

// The common path of currentSession and refreshSession. It waits for the store to load, and its
// direct answers go through later().
void Auth::session(QObject *context, Callback<Session> done, bool forceRefresh)
{
    auto g = guard(context, std::move(done));
    store_.whenLoaded(this, [this, g, forceRefresh] {
        const auto &s = store_.cached();
        if (!s || !s->hasTokens())
            return later(this, g, Result<Session>(noSession()));
        // While a refresh runs, even a token with time left is not handed out: the caller waits
        // for the outcome.
        if (!forceRefresh && !needsRefresh(*s) && !refreshing_)
            return later(this, g, Result<Session>(*s));
        // Queued before runRefresh, whose outcome goes to those in the list. The guard is stored
        // in parts, and finishRefresh puts it together again.
        refreshWaiters_.push_back({g.context, {g.hadContext, g.done}});
        if (!refreshing_)
            runRefresh();
    });
}

// Gives the project key when nobody is signed in, so a missing session is no error here; a failed
// refresh with no usable token left is.
void Auth::bearer(QObject *context, Callback<QString> done)
{
    auto g = guard(context, std::move(done));
    store_.whenLoaded(this, [this, g] {
        const auto &s = store_.cached();
        if (!s || !s->hasTokens())
            return later(this, g, Result<QString>(config_.key));
        currentSession(this, [this, g](Result<Session> r) {
            if (r)
                return g(r.value().accessToken);
            if (r.error().kind == Error::Kind::NoSession)
                return g(config_.key); // signed out meanwhile: ask as nobody
            g(r.error());
        });
    });
}

// One at a time: the timer and session() both check refreshing_ before calling. Every way out goes
// through finishRefresh, or the waiters would never be answered and refreshing_ would stay set.
void Auth::runRefresh()
{
    const auto &s = store_.cached();
    if (!s || !s->hasTokens()) {
        finishRefresh(noSession());
        return;
    }
    refreshing_ = true;
    refreshTimer_.stop();
    // Kept to compare with generation_ when the reply comes.
    const quint64 gen = generation_;
    QUrl u = endpoint(QStringLiteral("/token"));
    u.setQuery(QStringLiteral("grant_type=refresh_token"));
    QJsonObject body{{QStringLiteral("refresh_token"), s->refreshToken}};
    HttpRequest req{"POST", u, authHeaders(config_, {}), QJsonDocument(body).toJson(QJsonDocument::Compact)};
    http_.send(req, this, [this, gen](Result<HttpReply> r) {
        // Checked before success or failure: saving would bring back a session the user had left,
        // and a refusal would clear the new one.
        if (gen != generation_) {
            // Signed in or out meanwhile: this answer belongs to a session that is gone.
            const auto &cur = store_.cached();
            if (cur && cur->hasTokens())
                finishRefresh(*cur);
            else
                finishRefresh(noSession());
            return;
        }
        if (!r) {
            const Error &e = r.error();
            if (refreshTokenRefused(e)) {
                // The refresh token is refused (revoked, already used, session ended): signed out.
                ++generation_;
                // Emptied before finishRefresh runs, which then finds no tokens to fall back on
                // and starts no retry.
                store_.clear();
                setSession(std::nullopt);
            }
            finishRefresh(e);
            return;
        }
        const auto obj = jsonObject(r.value());
        if (!obj)
            return finishRefresh(obj.error());
        auto s = Session::fromTokenReply(obj.value(), now());
        if (!s)
            return finishRefresh(s.error());
        store_.save(s.value());
        // refreshing_ is still set here, so the scheduleRefresh inside does nothing; finishRefresh
        // sets the timer afterwards.
        setSession(s.value());
        finishRefresh(s.value());
    });
}

// Ends a refresh: sets the timer for the next one, then answers everyone who waited with the same
// outcome.
void Auth::finishRefresh(const Result<Session> &result)
{
    // Lowered first, as scheduleRefresh returns early while it is set.
    refreshing_ = false;
    // Taken out before any callback runs: one that asks for a session again joins a new list, not
    // the one being walked.
    auto waiters = std::move(refreshWaiters_);
    refreshWaiters_.clear();
    Result<Session> outcome = result;
    if (!result.ok() && result.error().kind != Error::Kind::NoSession) {
        // A refresh that failed for want of a connection leaves a token that may still be good.
        const auto &cur = store_.cached();
        // With 40 s left on the token, a failed refresh still answers the waiters with that token
        // and no error. This holds for refreshSession too, so its success does not prove the token
        // is new.
        if (cur && cur->hasTokens() && cur->expiresAt.isValid() && now() < cur->expiresAt)
            outcome = *cur;
        if (cur && cur->hasTokens() && !refreshTimer_.isActive())
            refreshTimer_.start(kRetryAfterFailureMs);
    } else {
        scheduleRefresh();
    }
    for (auto &[ctx, rest] : waiters) {
        detail::Guarded<Session> g{ctx, rest.first, rest.second};
        g(outcome);
    }
}

// Signals and timing only. The store must be saved or cleared before the call, since
// scheduleRefresh reads the session from there and not from the argument.
void Auth::setSession(const std::optional<Session> &session)
{
    Q_EMIT sessionChanged();
    Q_EMIT accessTokenChanged(session ? session->accessToken : QString());
    scheduleRefresh();
}

void Auth::scheduleRefresh()
{
    const auto &s = store_.cached();
    if (!s || !s->hasTokens()) {
        refreshTimer_.stop();
        return;
    }
    // finishRefresh calls again when the refresh ends, also for a session that was signed in
    // meanwhile.
    if (refreshing_)
        return;
    // The same margin as in needsRefresh; change both together, so the timer and the callers agree
    // on when a token is due.
    qint64 margin = config_.refreshMarginMs;
    if (s->lifetimeSecs > 0)
        margin = std::min<qint64>(margin, s->lifetimeSecs * 1000 / 4);
    // An hour's token with a margin of 60000 ms is due in 3600000 - 60000 = 3540000 ms; an unknown
    // expiry is due at once.
    const qint64 due = s->expiresAt.isValid() ? now().msecsTo(s->expiresAt) - margin : 0;
    // An overdue refresh runs at once rather than with a negative delay. The upper bound of a day,
    // 86400000 ms, fits an int, and a token that lives longer is refreshed when it is reached.
    refreshTimer_.start(int(std::clamp<qint64>(due, 0, 24LL * 3600 * 1000)));
}

// Ends signed out locally whatever the server says; an error passed to done concerns only the
// refresh or the server's side.
void Auth::signOut(QObject *context, Callback<void> done)
{
    auto g = guard(context, std::move(done));
    store_.whenLoaded(this, [this, g] {
        const auto &s = store_.cached();
        if (!s || !s->hasTokens()) {
            ++generation_;
            store_.clear();
            setSession(std::nullopt);
            return later(this, g, Result<void>());
        }
        // A fresh token, so the server accepts the global sign-out; then forget locally in any case.
        currentSession(this, [this, g](Result<Session> r) {
            const QString token = r ? r.value().accessToken : QString();
            // Forgotten before the logout request is sent, so a failure there cannot leave the
            // user signed in here. The token was copied above for that request.
            ++generation_;
            store_.clear();
            setSession(std::nullopt);
            // Without a token there is nothing to send: the refresh error, if there was one, is
            // what the caller gets.
            if (token.isEmpty())
                return g(r.ok() ? Result<void>() : Result<void>(r.error()));
            QUrl u = endpoint(QStringLiteral("/logout"));
            u.setQuery(QStringLiteral("scope=global"));
            HttpRequest req{"POST", u, authHeaders(config_, token), {}};
            http_.send(req, this, [g](Result<HttpReply> rr) {
                if (!rr)
                    return g(rr.error());
                g(Result<void>());
            });
        });
    });
}

} // namespace varno::backend
