#pragma once

#include "model/FolderMap.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <tuple>

// Equality as a file would hold the records: texts code unit by code unit (a composed and a
// decomposed spelling differ), folder maps in their order, dates by instant. Records compare
// through their fields(). Stricter than sameValue, so "exactly equal" means "encodes the same".
namespace exact {

// Every overload is declared before any is defined, so a nested type finds its own.
template <typename T>
bool same(const T &a, const T &b);
inline bool same(const QString &a, const QString &b);
template <typename T>
bool same(const std::optional<T> &a, const std::optional<T> &b);
template <typename T>
bool same(const QList<T> &a, const QList<T> &b);
template <typename V>
bool same(const FolderMap<V> &a, const FolderMap<V> &b);

inline bool same(const QString &a, const QString &b) { return a == b; }

template <typename T>
bool same(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a.has_value() || exact::same(*a, *b);
}

template <typename T>
bool same(const QList<T> &a, const QList<T> &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!exact::same(a.at(i), b.at(i)))
            return false;
    return true;
}

template <typename V>
bool same(const FolderMap<V> &a, const FolderMap<V> &b)
{
    const auto &x = a.entries();
    const auto &y = b.entries();
    if (x.size() != y.size())
        return false;
    if (x.constData() == y.constData())
        return true;
    for (qsizetype i = 0; i < x.size(); ++i)
        if (!same(x.at(i).first, y.at(i).first) || !exact::same(x.at(i).second, y.at(i).second))
            return false;
    return true;
}

template <typename... A>
bool sameTuple(const std::tuple<A...> &a, const std::tuple<A...> &b)
{
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (exact::same(std::get<I>(a), std::get<I>(b)) && ...);
    }(std::index_sequence_for<A...>{});
}

template <typename T>
bool same(const T &a, const T &b)
{
    if constexpr (requires { a.fields(); })
        return &a == &b || sameTuple(a.fields(), b.fields());
    else
        return a == b;
}

} // namespace exact
