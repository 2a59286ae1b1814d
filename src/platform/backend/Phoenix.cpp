#include "platform/backend/Phoenix.h"

#include <QJsonDocument>

#include <cmath>

namespace varno::backend::phoenix {

namespace {

QJsonValue refValue(const QString &ref)
{
    return ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref);
}

std::optional<QString> readRef(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QString();
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        // Range first: converting a huge or non-finite double to an integer is undefined.
        const double d = v.toDouble();
        if (d >= 0 && d < 9007199254740992.0 && d == std::trunc(d))
            return QString::number(qint64(d));
    }
    return std::nullopt;
}

} // namespace

QByteArray encode(const Message &m)
{
    QJsonObject o;
    o.insert(QStringLiteral("topic"), m.topic);
    o.insert(QStringLiteral("event"), m.event);
    o.insert(QStringLiteral("payload"), m.payload);
    o.insert(QStringLiteral("ref"), refValue(m.ref));
    o.insert(QStringLiteral("join_ref"), refValue(m.joinRef));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Message> decode(const QByteArray &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue topic = o.value(QStringLiteral("topic"));
    const QJsonValue event = o.value(QStringLiteral("event"));
    if (!topic.isString() || !event.isString())
        return std::nullopt;
    const QJsonValue payload = o.value(QStringLiteral("payload"));
    if (!payload.isObject() && !payload.isNull() && !payload.isUndefined())
        return std::nullopt;
    const auto ref = readRef(o.value(QStringLiteral("ref")));
    const auto joinRef = readRef(o.value(QStringLiteral("join_ref")));
    if (!ref || !joinRef)
        return std::nullopt;
    Message m;
    m.topic = topic.toString();
    m.event = event.toString();
    m.payload = payload.toObject();
    m.ref = *ref;
    m.joinRef = *joinRef;
    return m;
}

std::optional<Reply> replyOf(const Message &m)
{
    if (m.event != QLatin1String(kReply))
        return std::nullopt;
    const QJsonValue status = m.payload.value(QStringLiteral("status"));
    if (!status.isString())
        return std::nullopt;
    Reply r;
    r.status = status.toString();
    const QJsonValue response = m.payload.value(QStringLiteral("response"));
    r.response = response.toObject();
    return r;
}

} // namespace varno::backend::phoenix
