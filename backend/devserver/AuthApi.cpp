// /auth/v1: e-mail one-time codes, sessions with rotating refresh tokens, logout, user.
// Error bodies follow the hosted auth service: {"code": status, "error_code": ..., "msg": ...}.
#include "Server.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace devbackend {

namespace {

// Builds the refusal that the handlers below return. The status goes out twice, as the HTTP status
// and as the JSON "code" field, so both come from the one argument and cannot differ.
HttpResponse authError(int status, const QString& code, const QString& msg)
{
    HttpResponse r;
    r.status = status;
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), status},
                                       {QStringLiteral("error_code"), code},
                                       {QStringLiteral("msg"), msg}})
                 .toJson(QJsonDocument::Compact);
    return r;
}

// The stored form of a one-time code: lowercase hex SHA-256 over "email:code". Binding the address
// in means the same six digits give a different hash for another user. authOtp and authVerify must
// normalise the address alike (trimmed, lower case) before calling, or a right code would not
// match.
QByteArray hashCode(const QString& email, const QString& code)
{
    return QCryptographicHash::hash((email + QLatin1Char(':') + code).toUtf8(), QCryptographicHash::Sha256).toHex();
}

bool validEmail(const QString& e)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return e.size() <= 255 && re.match(e).hasMatch();
}

// Makes refresh tokens from letters and digits, so the result needs no escaping in a URL or in
// JSON. It draws from the operating system's generator rather than a seeded one, since knowing the
// token is what lets a client renew its session.
QByteArray randomUrlSafe(int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out;
    auto* rng = QRandomGenerator::system();
    // bounded(62) yields 0 to 61, which covers the 62 characters and leaves out the string's
    // terminating zero. Change the number together with the alphabet.
    for (int i = 0; i < length; ++i)
        out += alphabet[rng->bounded(62)];
    return out;
}

// Compared with failed_attempts in authVerify: counts 0 to 4 still allow a try, and from 5 on even
// the right code is refused until authOtp stores a new one and resets the count.
constexpr int kMaxCodeGuesses = 5;

// SQL template that renders a timestamp as ISO 8601 in UTC with microseconds. The escaped double
// quotes make to_char copy T and Z literally instead of reading them as format patterns.
const char* kIsoUtc = "to_char(%1 at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')";

// Puts a column name into the template as plain SQL text without quoting, so pass fixed names from
// the code, as userJson does, and not request data.
QByteArray isoCol(const char* col) { return QString::fromLatin1(kIsoUtc).arg(QLatin1String(col)).toLatin1(); }

} // namespace

// Routes by sub-path and method. The body is parsed before routing, so a malformed POST is
// answered with 400 even when its path is unknown. An empty body leaves an empty object, which
// lets logout be posted without one and leaves missing fields to each handler's own checks.
HttpResponse Server::auth(const HttpRequest& req, const QString& sub)
{
    QJsonObject body;
    if (req.method == "POST" || req.method == "PUT") {
        if (!req.body.trimmed().isEmpty()) {
            QJsonParseError perr;
            QJsonDocument d = QJsonDocument::fromJson(req.body, &perr);
            if (perr.error != QJsonParseError::NoError || !d.isObject())
                return authError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON: ") + perr.errorString());
            body = d.object();
        }
    }
    if (sub == QLatin1String("otp") && req.method == "POST")
        return authOtp(body);
    if (sub == QLatin1String("verify") && req.method == "POST")
        return authVerify(body);
    if (sub == QLatin1String("token") && req.method == "POST")
        return authToken(req, body);
    if (sub == QLatin1String("logout") && req.method == "POST")
        return authLogout(req);
    if (sub == QLatin1String("user") && req.method == "GET")
        return authUser(req);
    // These two answer to any method and touch neither the database nor the caller's token.
    if (sub == QLatin1String("health") || sub == QLatin1String("settings")) {
        HttpResponse r;
        r.body = sub == QLatin1String("health")
                     ? QByteArray(R"({"version":"varno-devbackend","name":"GoTrue","description":"local stand-in"})")
                     : QByteArray(R"({"external":{"email":true,"phone":false},"disable_signup":false,"mailer_autoconfirm":false,"phone_autoconfirm":false})");
        return r;
    }
    return authError(404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
}

// Finds or creates the user, enforces the waiting time, then stores a hashed code and delivers the
// plain one to the in-memory mailbox and the log. The user row must come first because the code
// row carries its id.
HttpResponse Server::authOtp(const QJsonObject& body)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    if (email.isEmpty())
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Only an email address or phone number should be provided"));
    if (!validEmail(email))
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"));
    // A create_user that is missing or not a boolean counts as true.
    const bool create = body.value(QStringLiteral("create_user")).toBool(true);

    PgResult u = db_.exec("select id from auth.users where email = $1", {email.toUtf8()});
    if (!u.ok())
        return authError(500, QStringLiteral("unexpected_failure"), u.error().message);
    QString userId;
    if (u.rows() == 0) {
        if (!create)
            return authError(422, QStringLiteral("otp_disabled"), QStringLiteral("Signups not allowed for otp"));
        // If another request inserted the same address after the select above, the conflict branch
        // rewrites email with the same value. That update changes nothing, but it makes "returning
        // id" yield the existing row, which "do nothing" would not.
        PgResult ins = db_.exec("insert into auth.users (email, raw_user_meta_data) values ($1, jsonb_build_object('email', $1::text, 'email_verified', false)) "
                                "on conflict (email) do update set email = excluded.email returning id",
                                {email.toUtf8()});
        if (!ins.ok())
            return authError(500, QStringLiteral("unexpected_failure"), ins.error().message);
        userId = ins.text(0, 0);
    } else {
        userId = u.text(0, 0);
    }

    // The age is computed by the database from its own clock, the same one that wrote created_at.
    // There is a row only while a code is outstanding: authVerify deletes it on success, so a new
    // code can be requested right after a sign-in.
    PgResult last = db_.exec("select extract(epoch from (now() - created_at))::float8 from auth.one_time_tokens where email = $1", {email.toUtf8()});
    if (last.ok() && last.rows() == 1) {
        const double age = last.text(0, 0).toDouble();
        if (age < config_.otpIntervalSecs) {
            // With an interval of 60 and an age of 12.3 the client is told 47 seconds. At age 59.5
            // the cast gives 0, and qMax raises it to 1 so that the message never says zero.
            const int wait = qMax(1, int(config_.otpIntervalSecs - age));
            return authError(429, QStringLiteral("over_email_send_rate_limit"),
                             QStringLiteral("For security purposes, you can only request this after %1 seconds.").arg(wait));
        }
    }
    // Draws 0 to 999999 and pads to six digits, so 42 becomes "000042". The code has to stay a
    // string from here on, because its leading zeros are part of the hash.
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // Each address has one code row. A new request overwrites it, which makes the earlier code
    // useless, restarts its lifetime and clears the count of wrong guesses.
    PgResult put = db_.exec("insert into auth.one_time_tokens (email, user_id, token_hash, created_at) values ($1, $2, $3, now()) "
                            "on conflict (email) do update set user_id = excluded.user_id, token_hash = excluded.token_hash, created_at = now(), "
                            "failed_attempts = 0",
                            {email.toUtf8(), userId.toUtf8(), hashCode(email, code)});
    if (!put.ok())
        return authError(500, QStringLiteral("unexpected_failure"), put.error().message);
    // The plain code goes to the mailbox and the log; the database holds just its hash. Both steps
    // come after the insert succeeded, so no code is announced that could not be verified.
    MailMessage m{email, code, QDateTime::currentDateTimeUtc()};
    mailbox_[email].append(m);
    log(QStringLiteral("mail to %1: your sign-in code is %2").arg(email, code));
    HttpResponse r;
    r.body = "{}";
    return r;
}

// Exchanges an emailed code for a session: check the code row, delete it, mark the user confirmed,
// create the session row, then let issueSession build the tokens.
HttpResponse Server::authVerify(const QJsonObject& body)
{
    const QString type = body.value(QStringLiteral("type")).toString();
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString token = body.value(QStringLiteral("token")).toString().trimmed();
    if (type.isEmpty())
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires a verification type"));
    // The three types are accepted as synonyms. From here on the type plays no part, since a
    // single code row per address serves them all.
    if (type != QLatin1String("email") && type != QLatin1String("magiclink") && type != QLatin1String("signup"))
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires a valid verification type"));
    if (email.isEmpty() || token.isEmpty())
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Only an email address or phone number should be provided on verify"));

    PgResult t = db_.exec("select user_id, token_hash, extract(epoch from (now() - created_at))::float8, failed_attempts "
                          "from auth.one_time_tokens where email = $1",
                          {email.toUtf8()});
    if (!t.ok())
        return authError(500, QStringLiteral("unexpected_failure"), t.error().message);
    // Six digits are guessable with unlimited tries: a code takes a few wrong guesses, then
    // only a new code helps.
    const bool right = t.rows() == 1 && t.text(0, 3).toInt() < kMaxCodeGuesses && t.raw(0, 1) == hashCode(email, token);
    // fresh implies right, so the branch below covers wrong and expired codes together, and right
    // then selects the message. A code exactly otpExpSecs old still counts as fresh.
    const bool fresh = right && t.text(0, 2).toDouble() <= config_.otpExpSecs;
    if (!fresh) {
        // Counts every refusal, including a right code that has expired. For an address without a
        // code row the update matches nothing.
        db_.exec("update auth.one_time_tokens set failed_attempts = failed_attempts + 1 where email = $1", {email.toUtf8()});
        // The right code past its lifetime is named as expired, so the app need not guess the
        // lifetime; every other refusal keeps the hosted service's words.
        return authError(403, QStringLiteral("otp_expired"),
                         right ? QStringLiteral("Token has expired") : QStringLiteral("Token has expired or is invalid"));
    }
    const QString userId = t.text(0, 0);
    // One code, one sign-in.
    db_.exec("delete from auth.one_time_tokens where email = $1", {email.toUtf8()});
    // coalesce keeps the time of the first confirmation, while last_sign_in_at moves with each
    // sign-in. The || operator merges the jsonb objects with the right side winning, so
    // email_verified turns true and other metadata keys stay.
    db_.exec("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), last_sign_in_at = now(), updated_at = now(), "
             "raw_user_meta_data = raw_user_meta_data || jsonb_build_object('email_verified', true) where id = $1",
             {userId.toUtf8()});
    PgResult s = db_.exec("insert into auth.sessions (user_id) values ($1) returning id", {userId.toUtf8()});
    if (!s.ok())
        return authError(500, QStringLiteral("unexpected_failure"), s.error().message);
    // The empty parent marks the first refresh token of a session; issueSession stores it as NULL.
    return issueSession(userId, s.text(0, 0), QByteArray());
}

// Shared last step of authVerify and authToken: it settles the refresh token, signs a new access
// token and returns both with the user. With reuse empty it creates and stores a fresh refresh
// token whose parent is the one just spent. With reuse set it hands out that already stored token
// and inserts nothing.
HttpResponse Server::issueSession(const QString& userId, const QString& sessionId, const QByteArray& parentToken, const QByteArray& reuse)
{
    const QByteArray refresh = reuse.isEmpty() ? randomUrlSafe(40) : reuse;
    if (reuse.isEmpty()) {
        // The parent link is what authToken follows to find a token's successor when a spent token
        // returns within the reuse window. An empty optional is sent as NULL.
        PgResult r = db_.exec("insert into auth.refresh_tokens (token, user_id, session_id, parent) values ($1, $2, $3, $4)",
                              {refresh, userId.toUtf8(), sessionId.toUtf8(),
                               parentToken.isEmpty() ? std::optional<QByteArray>() : std::optional<QByteArray>(parentToken)});
        if (!r.ok())
            return authError(500, QStringLiteral("unexpected_failure"), r.error().message);
    }
    db_.exec("update auth.sessions set updated_at = now() where id = $1", {sessionId.toUtf8()});
    // Read after the caller's updates, so the claims and the response already show the new
    // confirmation and sign-in times.
    const QJsonObject user = userJson(userId);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // One reading of the clock feeds iat, exp and expires_at, so they agree exactly: a lifetime of
    // 3600 puts exp 3600 seconds after iat. The session_id claim below is what authUser and
    // authLogout use to find the session row again.
    const qint64 exp = now + config_.jwtExpSecs;
    QJsonObject claims{
        {QStringLiteral("iss"), url() + QStringLiteral("/auth/v1")},
        {QStringLiteral("sub"), userId},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("exp"), exp},
        {QStringLiteral("iat"), now},
        {QStringLiteral("email"), user.value(QStringLiteral("email"))},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"), user.value(QStringLiteral("app_metadata"))},
        {QStringLiteral("user_metadata"), user.value(QStringLiteral("user_metadata"))},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("otp")}, {QStringLiteral("timestamp"), now}}}},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("is_anonymous"), false},
    };
    QJsonObject out{
        {QStringLiteral("access_token"), QString::fromLatin1(jwt_->sign(claims))},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), config_.jwtExpSecs},
        {QStringLiteral("expires_at"), exp},
        {QStringLiteral("refresh_token"), QString::fromLatin1(refresh)},
        {QStringLiteral("user"), user},
    };
    HttpResponse resp;
    resp.body = QJsonDocument(out).toJson(QJsonDocument::Compact);
    return resp;
}

// Builds the user object for the sign-in response, the token claims and authUser. It returns an
// empty object when the query fails or the id matches no row, and authUser relies on that to
// report a missing user.
QJsonObject Server::userJson(const QString& userId)
{
    // Values are read by position below: 0 id, 1 email, 2 confirmed, 3 last sign-in, 4 created, 5
    // updated, 6 app metadata, 7 user metadata. Adding a column in the middle means renumbering
    // the reads.
    const QByteArray sql = "select id, email, " + isoCol("email_confirmed_at") + ", " + isoCol("last_sign_in_at") + ", " + isoCol("created_at") + ", "
                           + isoCol("updated_at") + ", raw_app_meta_data::text, raw_user_meta_data::text from auth.users where id = $1";
    PgResult u = db_.exec(sql, {userId.toUtf8()});
    if (!u.ok() || u.rows() != 1)
        return {};
    // A NULL timestamp, such as the confirmation time of a user who has not verified yet, becomes
    // JSON null rather than an empty string.
    auto ts = [&](int c) { return u.isNull(0, c) ? QJsonValue() : QJsonValue(u.text(0, c)); };
    // Starts from the stored metadata and overlays sub, email and phone_verified, so the row's own
    // values win over stored keys of the same name. The merged object is not written back.
    QJsonObject meta = QJsonDocument::fromJson(u.raw(0, 7)).object();
    meta.insert(QStringLiteral("sub"), userId);
    meta.insert(QStringLiteral("email"), u.text(0, 1));
    meta.insert(QStringLiteral("phone_verified"), false);
    // No identity table is read here: the single e-mail identity is derived from the user row,
    // with the user's id serving for all its id fields.
    const QJsonObject identity{
        {QStringLiteral("identity_id"), userId},
        {QStringLiteral("id"), userId},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("identity_data"), QJsonObject{{QStringLiteral("email"), u.text(0, 1)}, {QStringLiteral("sub"), userId}}},
        {QStringLiteral("provider"), QStringLiteral("email")},
        {QStringLiteral("email"), u.text(0, 1)},
        {QStringLiteral("created_at"), ts(4)},
        {QStringLiteral("updated_at"), ts(5)},
        {QStringLiteral("last_sign_in_at"), ts(3)},
    };
    return QJsonObject{
        {QStringLiteral("id"), userId},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), u.text(0, 1)},
        {QStringLiteral("email_confirmed_at"), ts(2)},
        {QStringLiteral("confirmed_at"), ts(2)},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("last_sign_in_at"), ts(3)},
        {QStringLiteral("app_metadata"), QJsonDocument::fromJson(u.raw(0, 6)).object()},
        {QStringLiteral("user_metadata"), meta},
        {QStringLiteral("identities"), QJsonArray{identity}},
        {QStringLiteral("created_at"), ts(4)},
        {QStringLiteral("updated_at"), ts(5)},
        {QStringLiteral("is_anonymous"), false},
    };
}

// Rotates a refresh token. A live token is revoked and replaced by a child. A spent one is
// tolerated for refreshReuseSecs, and after that its return ends the session.
HttpResponse Server::authToken(const HttpRequest& req, const QJsonObject& body)
{
    const QString grant = req.queryValue(QStringLiteral("grant_type"));
    if (grant != QLatin1String("refresh_token"))
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"));
    const QByteArray token = body.value(QStringLiteral("refresh_token")).toString().toUtf8();
    if (token.isEmpty())
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Refresh token is required"));
    // The fourth column says whether the token was revoked within the reuse window. With a window
    // of 10, a token revoked 4 seconds ago gives true and one revoked 30 seconds ago false.
    // coalesce turns the NULL of a token without a revocation time into false.
    PgResult t = db_.exec("select user_id, session_id, revoked, coalesce(revoked_at > now() - make_interval(secs => $2::int), false) "
                          "from auth.refresh_tokens where token = $1",
                          {token, QByteArray::number(config_.refreshReuseSecs)});
    if (!t.ok())
        return authError(500, QStringLiteral("unexpected_failure"), t.error().message);
    if (t.rows() != 1)
        return authError(400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    const QString userId = t.text(0, 0);
    const QString sessionId = t.text(0, 1);
    // Booleans arrive in PostgreSQL's text form, "t" or "f".
    if (t.text(0, 2) == QLatin1String("t")) {
        if (t.text(0, 3) == QLatin1String("t")) {
            // Used moments ago, as by a client that quit before it stored the answer: like the
            // hosted service, hand out the token that answer held if it is still the live one.
            PgResult child = db_.exec("select token from auth.refresh_tokens where parent = $1 and not revoked order by id desc limit 1", {token});
            // The child is passed as reuse, so a client retrying several times gets the same
            // refresh token each time instead of starting a new branch per retry.
            if (child.ok() && child.rows() == 1)
                return issueSession(userId, sessionId, token, child.raw(0, 0));
            // No live child is left, for instance because it has itself been rotated since. A new
            // token is issued with the same parent.
            return issueSession(userId, sessionId, token);
        }
        // A used token coming back later means it leaked: end the whole session.
        db_.exec("delete from auth.sessions where id = $1", {sessionId.toUtf8()});
        return authError(400, QStringLiteral("refresh_token_already_used"), QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    // Revoking comes before issuing: if this update fails the client gets an error and its old
    // token is still live. If issuing fails afterwards, the reuse window lets the client try again
    // with the old token.
    PgResult rev = db_.exec("update auth.refresh_tokens set revoked = true, revoked_at = now() where token = $1 and not revoked", {token});
    if (!rev.ok())
        return authError(500, QStringLiteral("unexpected_failure"), rev.error().message);
    return issueSession(userId, sessionId, token);
}

// Deletes session rows chosen by scope: all of the user's, the one named in the token, or all but
// that one.
HttpResponse Server::authLogout(const HttpRequest& req)
{
    Caller c;
    const QByteArray tok = bearer(req);
    // The publishable key can arrive as a bearer token too, but it names no user, so it is treated
    // like a missing token.
    if (tok.isEmpty() || tok == publishableKey_)
        return authError(401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a valid Bearer token"));
    const Jwt::Check check = callerFromToken(tok, &c);
    if (check != Jwt::Check::Valid)
        return authError(403, QStringLiteral("bad_jwt"), check == Jwt::Check::Expired
                                                             ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired")
                                                             : QStringLiteral("invalid JWT: unable to parse or verify signature, signature is invalid"));
    // A missing or empty scope means global, so a plain logout ends the user's sessions on every
    // device.
    const QString scope = req.queryValue(QStringLiteral("scope")).isEmpty() ? QStringLiteral("global") : req.queryValue(QStringLiteral("scope"));
    if (scope == QLatin1String("global"))
        db_.exec("delete from auth.sessions where user_id = $1", {c.userId.toUtf8()});
    else if (scope == QLatin1String("local"))
        db_.exec("delete from auth.sessions where id = $1", {c.sessionId.toUtf8()});
    else if (scope == QLatin1String("others"))
        db_.exec("delete from auth.sessions where user_id = $1 and id <> $2", {c.userId.toUtf8(), c.sessionId.toUtf8()});
    else
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope"));
    HttpResponse r;
    r.status = 204;
    return r;
}

// Returns the current user after three checks in turn: the token itself, its session row, then the
// user row.
HttpResponse Server::authUser(const HttpRequest& req)
{
    Caller c;
    const QByteArray tok = bearer(req);
    if (tok.isEmpty() || tok == publishableKey_)
        return authError(401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a valid Bearer token"));
    const Jwt::Check check = callerFromToken(tok, &c);
    if (check != Jwt::Check::Valid || c.role != QLatin1String("authenticated"))
        return authError(403, QStringLiteral("bad_jwt"), check == Jwt::Check::Expired
                                                             ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired")
                                                             : QStringLiteral("invalid JWT: unable to parse or verify signature, signature is invalid"));
    // A signed token stays valid until its exp whatever happens to the session. Looking up the row
    // makes a logout take effect here at once.
    PgResult s = db_.exec("select 1 from auth.sessions where id = $1", {c.sessionId.toUtf8()});
    if (!s.ok() || s.rows() != 1)
        return authError(403, QStringLiteral("session_not_found"), QStringLiteral("Session from session_id claim in JWT does not exist"));
    const QJsonObject u = userJson(c.userId);
    if (u.isEmpty())
        return authError(403, QStringLiteral("user_not_found"), QStringLiteral("User from sub claim in JWT does not exist"));
    HttpResponse r;
    r.body = QJsonDocument(u).toJson(QJsonDocument::Compact);
    return r;
}

} // namespace devbackend
