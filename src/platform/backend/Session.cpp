/*
 * Converts a session between JSON and the Session struct. A token reply is read strictly: both
 * tokens, an expiry and a user with a valid id must be there, or the call fails with BadReply.
 * Stored data is read more leniently and needs just the user, since its tokens may be kept
 * elsewhere. toStored() writes the same field names that fromStored() looks up, so the two must
 * change together.
 */
#include "platform/backend/Session.h"

#include <QJsonValue>

namespace varno::backend {

namespace {

// A missing key and a value of another type both give an empty string, so callers need just one
// isEmpty() test.
QString str(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

std::optional<User> userFromJson(const QJsonObject &o)
{
    // Malformed or missing text parses to a null UUID, so this one test covers both.
    const QUuid id = QUuid::fromString(str(o, "id"));
    if (id.isNull())
        return std::nullopt;
    User u;
    u.id = id;
    u.email = str(o, "email");
    return u;
}

Result<Session> Session::fromTokenReply(const QJsonObject &reply, const QDateTime &now)
{
    Session s;
    s.accessToken = str(reply, "access_token");
    s.refreshToken = str(reply, "refresh_token");
    if (s.accessToken.isEmpty() || s.refreshToken.isEmpty())
        return Error::make(Error::Kind::BadReply, QStringLiteral("auth reply without tokens"));
    const QString type = str(reply, "token_type");
    if (!type.isEmpty())
        s.tokenType = type;
    const QJsonValue at = reply.value(QStringLiteral("expires_at"));
    const QJsonValue in = reply.value(QStringLiteral("expires_in"));
    if (in.isDouble() && in.toDouble() > 0)
        s.lifetimeSecs = qint64(in.toDouble());
    // An absolute expires_at wins over expires_in. With expires_in alone, 3600 and a `now` of
    // 12:00:00 UTC give 13:00:00 UTC. The lifetime is kept in either case.
    if (at.isDouble() && at.toDouble() > 0)
        s.expiresAt = QDateTime::fromSecsSinceEpoch(qint64(at.toDouble()), Qt::UTC);
    else if (s.lifetimeSecs > 0)
        s.expiresAt = now.toUTC().addSecs(s.lifetimeSecs);
    else
        return Error::make(Error::Kind::BadReply, QStringLiteral("auth reply without expiry"));
    const auto user = userFromJson(reply.value(QStringLiteral("user")).toObject());
    if (!user)
        return Error::make(Error::Kind::BadReply, QStringLiteral("auth reply without a valid user"));
    s.user = *user;
    return s;
}

QJsonObject Session::toStored() const
{
    QJsonObject user;
    user.insert(QStringLiteral("id"), this->user.id.toString(QUuid::WithoutBraces));
    user.insert(QStringLiteral("email"), this->user.email);
    QJsonObject o;
    // Unset fields are left out, and fromStored() then leaves the matching members at their
    // defaults.
    if (!accessToken.isEmpty())
        o.insert(QStringLiteral("access_token"), accessToken);
    if (!refreshToken.isEmpty())
        o.insert(QStringLiteral("refresh_token"), refreshToken);
    o.insert(QStringLiteral("token_type"), tokenType);
    if (expiresAt.isValid())
        o.insert(QStringLiteral("expires_at"), double(expiresAt.toSecsSinceEpoch()));
    if (lifetimeSecs > 0)
        o.insert(QStringLiteral("expires_in"), double(lifetimeSecs));
    o.insert(QStringLiteral("user"), user);
    return o;
}

std::optional<Session> Session::fromStored(const QJsonObject &o)
{
    const auto user = userFromJson(o.value(QStringLiteral("user")).toObject());
    if (!user)
        return std::nullopt;
    Session s;
    s.user = *user;
    s.accessToken = str(o, "access_token");
    s.refreshToken = str(o, "refresh_token");
    const QString type = str(o, "token_type");
    if (!type.isEmpty())
        s.tokenType = type;
    const QJsonValue at = o.value(QStringLiteral("expires_at"));
    // Unlike in fromTokenReply(), a missing expiry is accepted here and expiresAt stays invalid.
    if (at.isDouble())
        s.expiresAt = QDateTime::fromSecsSinceEpoch(qint64(at.toDouble()), Qt::UTC);
    const QJsonValue in = o.value(QStringLiteral("expires_in"));
    if (in.isDouble() && in.toDouble() > 0)
        s.lifetimeSecs = qint64(in.toDouble());
    // Half a token pair is no session: both or neither.
    if (s.accessToken.isEmpty() != s.refreshToken.isEmpty()) {
        s.accessToken.clear();
        s.refreshToken.clear();
    }
    return s;
}

} // namespace varno::backend
