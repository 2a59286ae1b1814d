#pragma once

#include <QString>

namespace varno::team {

// One system-log line "[team] <step> 실패: <error>" for a backend failure.
void logFailure(const QString &step, const QString &error);

} // namespace varno::team
