/*
 * Overload resolution picks the comparison for a field. sameFields walks two tuples and calls
 * sameValue on each pair, the optional and list overloads recurse into what they hold, and a type
 * with no overload of its own falls back to its operator==.
 */
#pragma once

#include "model/Text.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <tuple>

// Field-by-field equality of the persisted records: texts by canonical
// equivalence, dates by exact instant, optionals and lists structurally.
inline bool sameValue(const QString &a, const QString &b) { return Text::equivalent(a, b); }
inline bool sameValue(const QDateTime &a, const QDateTime &b) { return a == b; }
inline bool sameValue(const QUuid &a, const QUuid &b) { return a == b; }
inline bool sameValue(bool a, bool b) { return a == b; }
inline bool sameValue(qint64 a, qint64 b) { return a == b; }
inline bool sameValue(double a, double b) { return a == b; }

template <typename T>
bool sameValue(const T &a, const T &b)
{
    return a == b;
}

template <typename T>
bool sameValue(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both hold a value or both are empty by now, so testing a alone covers both dereferences.
    return !a.has_value() || sameValue(*a, *b);
}

template <typename T>
bool sameValue(const QList<T> &a, const QList<T> &b)
{
    if (a.size() != b.size())
        return false;
    // Copies that still share one buffer need no walk. A shared list holding NaN therefore equals
    // itself, though the loop would say it differs.
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameValue(a.at(i), b.at(i)))
            return false;
    return true;
}

// Compares two std::tie() tuples in order; the first difference ends it.
template <typename... A>
bool sameFields(const std::tuple<A...> &a, const std::tuple<A...> &b)
{
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (sameValue(std::get<I>(a), std::get<I>(b)) && ...);
    }(std::index_sequence_for<A...>{});
}
