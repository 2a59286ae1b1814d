#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace varno::backend::phoenix {

// One message of the Phoenix channel protocol, serializer version 1.0.0: a JSON object
// {"topic", "event", "payload", "ref", "join_ref"}. Empty refs are written as null.
struct Message {
    QString topic;
    QString event;
    QJsonObject payload;
    QString ref;
    QString joinRef;
    friend bool operator==(const Message &, const Message &) = default;
};

QByteArray encode(const Message &m);
// None for anything that is not such an object (not JSON, no topic or event, a payload that is
// not an object). Numeric refs are read as their decimal text.
std::optional<Message> decode(const QByteArray &text);

// Reply of the server to a push: "phx_reply" with {"status": "ok"|"error"|..., "response": {...}}.
struct Reply {
    QString status;
    QJsonObject response;
};
std::optional<Reply> replyOf(const Message &m);

inline constexpr const char *kTopicPhoenix = "phoenix";
inline constexpr const char *kJoin = "phx_join";
inline constexpr const char *kLeave = "phx_leave";
inline constexpr const char *kReply = "phx_reply";
inline constexpr const char *kError = "phx_error";
inline constexpr const char *kClose = "phx_close";
inline constexpr const char *kHeartbeat = "heartbeat";
inline constexpr const char *kAccessToken = "access_token";
inline constexpr const char *kPostgresChanges = "postgres_changes";
inline constexpr const char *kSystem = "system";

} // namespace varno::backend::phoenix
