#pragma once

#include "platform/backend/Result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace varno::backend {

struct User {
    QUuid id;
    QString email; // empty when the account has none
    friend bool operator==(const User &, const User &) = default;
};

struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    QDateTime expiresAt; // UTC
    qint64 lifetimeSecs = 0; // the token's lifetime as granted ("expires_in"); 0 when unknown
    User user;

    // A session read at start from a keyring-backed file knows its user before its tokens:
    // the keyring answers asynchronously. Such a session is not usable for requests yet.
    bool hasTokens() const { return !accessToken.isEmpty() && !refreshToken.isEmpty(); }

    friend bool operator==(const Session &, const Session &) = default;

    // The token endpoint's answer: access_token, refresh_token, expires_at or expires_in, user.
    // `now` anchors expires_in. Missing tokens or a user without a valid id fail with BadReply.
    static Result<Session> fromTokenReply(const QJsonObject &reply, const QDateTime &now);

    // Our own stored form (snake_case like the server's), read back by fromStored().
    QJsonObject toStored() const;
    static std::optional<Session> fromStored(const QJsonObject &o);
};

// A GoTrue user object ({"id": ..., "email": ...}); none when the id is missing or invalid.
std::optional<User> userFromJson(const QJsonObject &o);

// What verifying a code gives: a session, or (for flows that sign nobody in) only a user.
struct VerifyAnswer {
    std::optional<Session> session;
    User user; // the session's user when there is a session
};

} // namespace varno::backend
