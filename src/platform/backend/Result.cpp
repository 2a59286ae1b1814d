/*
 * Builds the one-line error text in a fixed order: message or status, code, offline prefix; status
 * 500 with code P0001 gives "HTTP 500 (P0001)".
 */
#include "platform/backend/Result.h"

namespace varno::backend {

QString Error::description() const
{
    QString text = message.isEmpty() && httpStatus ? QStringLiteral("HTTP %1").arg(httpStatus) : message;
    if (!code.isEmpty() && !text.contains(code))
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + u'(' + code + u')';
    if (isOffline() && !text.startsWith(u"offline"))
        text = QStringLiteral("offline: ") + text;
    return text;
}

} // namespace varno::backend
