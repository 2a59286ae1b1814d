#pragma once
// The answer to a D-Bus call, waited for at most until a deadline. A blocking call waits for
// good when the bus goes away while it is out (as at logout); this wait ends at its deadline
// whatever the bus does. For the few places that cannot go on without an answer.
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <optional>

namespace varno::platform {

// The reply (or error) of `call`; none when it did not come within `waitMs`.
std::optional<QDBusMessage> answerWithin(const QDBusPendingCall &call, int waitMs);

} // namespace varno::platform
