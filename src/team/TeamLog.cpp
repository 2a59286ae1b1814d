/*
 * Logs a backend failure at info level, filling step and error in one pass, so a "%1" inside
 * either stays plain text.
 */
#include "team/TeamLog.h"

#include <QDebug>

namespace varno::team {

void logFailure(const QString &step, const QString &error)
{
    qInfo().noquote() << QStringLiteral("[team] %1 실패: %2").arg(step, error);
}

} // namespace varno::team
