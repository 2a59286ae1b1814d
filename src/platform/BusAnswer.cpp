#include "platform/BusAnswer.h"

#include <QDeadlineTimer>
#include <QThread>

namespace varno::platform {

std::optional<QDBusMessage> answerWithin(const QDBusPendingCall &call, int waitMs)
{
    // The reply is filed by the bus's own thread: no event loop is needed to see it arrive.
    QDeadlineTimer deadline(waitMs);
    while (!call.isFinished()) {
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(2);
    }
    return call.reply();
}

} // namespace varno::platform
