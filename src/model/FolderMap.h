#pragma once

#include "model/Equal.h"
#include "model/Text.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// A map keyed by folder name. Keys match by canonical equivalence, so a key
// stored in decomposed Hangul is found with the composed spelling and the
// reverse; the stored spelling is kept. Entries keep the order in which they
// were added (reading a file adds them in the order the JSON reader hands them
// over, which is sorted by key, not the file's order). Two maps are equal
// when they hold the same keys with equal values, in whatever order.
template <typename V>
class FolderMap
{
public:
    using Entry = std::pair<QString, V>;
    using const_iterator = typename QList<Entry>::const_iterator;

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    bool contains(const QString &key) const { return indexOf(key) >= 0; }

    const V *find(const QString &key) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? nullptr : &m_entries.at(i).second;
    }
    V *find(const QString &key)
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? nullptr : &m_entries[i].second;
    }

    V value(const QString &key, const V &fallback = V()) const
    {
        const V *v = find(key);
        return v ? *v : fallback;
    }

    // The value under an equivalent key; a missing key is added at the end with an empty value.
    V &operator[](const QString &key)
    {
        qsizetype i = indexOf(key);
        if (i < 0) {
            i = m_entries.size();
            m_entries.append(Entry(key, V()));
            m_index.insert(Text::nfc(key), i);
        }
        return m_entries[i].second;
    }

    // Replaces the value of an equivalent key (keeping its spelling) or adds the pair at the end.
    void insert(const QString &key, V value) { (*this)[key] = std::move(value); }

    bool remove(const QString &key)
    {
        const qsizetype i = indexOf(key);
        if (i < 0)
            return false;
        m_entries.removeAt(i);
        reindex();
        return true;
    }

    // Moves the value to a new key, keeping its position; refused when the new key is taken
    // by another entry or the old one is missing.
    bool rename(const QString &from, const QString &to)
    {
        const qsizetype i = indexOf(from);
        if (i < 0)
            return false;
        const qsizetype j = indexOf(to);
        if (j >= 0 && j != i)
            return false;
        m_entries[i].first = to;
        reindex();
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    QStringList keys() const
    {
        QStringList out;
        out.reserve(m_entries.size());
        for (const Entry &e : m_entries)
            out.append(e.first);
        return out;
    }

    const QList<Entry> &entries() const { return m_entries; }
    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }

    bool operator==(const FolderMap &other) const
    {
        if (size() != other.size())
            return false;
        for (const Entry &e : m_entries) {
            const V *v = other.find(e.first);
            if (!v || !sameValue(e.second, *v))
                return false;
        }
        return true;
    }

private:
    qsizetype indexOf(const QString &key) const { return m_index.value(Text::nfc(key), -1); }
    void reindex()
    {
        m_index.clear();
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_index.insert(Text::nfc(m_entries.at(i).first), i);
    }

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index; // composed key -> position
};
