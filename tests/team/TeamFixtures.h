/*
 * Builds the ids, times, cards and folders the team tests share. The same number gives the same
 * value, and card(n) takes id, default text and creation time from n, so higher numbers are also
 * later cards.
 */
#pragma once

#include "model/TeamRecords.h"

#include <QDateTime>
#include <QUuid>

#include <initializer_list>

namespace teamtest {

// Card ids that read well in failures: id(1) = 00000000-0000-0000-0000-000000000001.
inline QUuid id(int n)
{
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline QDateTime at(qint64 secs, int ms = 0)
{
    // at(1, 589) is 1589 ms past the base.
    return QDateTime::fromMSecsSinceEpoch((1767225600 + secs) * 1000 + ms, Qt::UTC);
}

inline TeamCard card(int n, const QString &text = QString())
{
    TeamCard c;
    c.id = id(n);
    c.text = text.isEmpty() ? QStringLiteral("card %1").arg(n) : text;
    c.createdAt = at(n);
    return c;
}

inline TeamFolder folder(const QString &name, std::initializer_list<TeamCard> cards = {})
{
    return TeamFolder{name, QList<TeamCard>(cards)};
}

} // namespace teamtest
