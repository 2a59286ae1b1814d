#pragma once

// Strict JSON reading and compact JSON writing for the persisted records.
//
// Reading: each value must have exactly its JSON type (a number is no text, a
// text is no boolean); a 64-bit integer must be a whole number in range; a UUID
// is 36 hexadecimal characters with hyphens; a date is read in the form the
// reader was set up with. The first failure ends reading and names where it
// happened ("inbox[3].createdAt: ...").
//
// Writing: keys in the order they are handed over, no spaces, no null. A value
// that has no JSON form (NaN, an invalid date) makes the whole writing fail.

#include "model/FolderMap.h"
#include "model/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

enum class DateForm {
    Rfc3339,          // state.json: "2026-03-03T05:05:00Z", UTC, whole seconds
    ReferenceSeconds, // team-sync.json: seconds since 2001-01-01T00:00:00Z as a number
};

// ---------------------------------------------------------------- reading

class JsonIn
{
public:
    explicit JsonIn(DateForm form = DateForm::Rfc3339) : m_form(form) {}
    DateForm form() const { return m_form; }

    // Records the failure; always returns false so readers can `return in.fail(...)`.
    bool fail(QString message);
    // Prefix the failure with where it happened, while unwinding. Return false.
    bool at(QLatin1StringView key);
    bool at(const QString &key);
    bool at(qsizetype index);

    bool failed() const { return !m_message.isEmpty(); }
    // "path: message", or the message alone at the top level.
    QString error() const;

private:
    DateForm m_form;
    QString m_message;
    QStringList m_path;
};

// Scalars. Each returns false (after in.fail) on a wrong type or form.
bool readValue(const QJsonValue &v, QString &out, JsonIn &in);
bool readValue(const QJsonValue &v, bool &out, JsonIn &in);
bool readValue(const QJsonValue &v, qint64 &out, JsonIn &in);
bool readValue(const QJsonValue &v, double &out, JsonIn &in);
bool readValue(const QJsonValue &v, QUuid &out, JsonIn &in);
bool readValue(const QJsonValue &v, QDateTime &out, JsonIn &in);
bool readValue(const QJsonValue &v, QStringList &out, JsonIn &in);

// The same scalars read in place from an object's or array's storage, without
// copying the value out first.
bool readValue(QJsonValueConstRef v, QString &out, JsonIn &in);
bool readValue(QJsonValueConstRef v, bool &out, JsonIn &in);
bool readValue(QJsonValueConstRef v, qint64 &out, JsonIn &in);
bool readValue(QJsonValueConstRef v, double &out, JsonIn &in);
bool readValue(QJsonValueConstRef v, QUuid &out, JsonIn &in);
bool readValue(QJsonValueConstRef v, QDateTime &out, JsonIn &in);

// Anything else (records, lists, maps) is read from a copy of the value.
template <typename T>
bool readValue(QJsonValueConstRef v, T &out, JsonIn &in)
{
    return readValue(QJsonValue(v), out, in);
}

// The name of the JSON type, for messages.
QString jsonTypeName(QJsonValue::Type t);
inline QString jsonTypeName(const QJsonValue &v) { return jsonTypeName(v.type()); }

template <typename T>
bool readValue(const QJsonValue &v, QList<T> &out, JsonIn &in)
{
    if (!v.isArray())
        return in.fail(QStringLiteral("expected an array, found ") + jsonTypeName(v));
    const QJsonArray a = v.toArray();
    out.clear();
    out.reserve(a.size());
    qsizetype i = 0;
    for (QJsonValueConstRef e : a) {
        T item;
        if (!readValue(e, item, in))
            return in.at(i);
        out.append(std::move(item));
        ++i;
    }
    return true;
}

// Two keys of one object that are canonically equivalent (composed and decomposed
// spellings) name one folder. Lists under them are joined in the order the keys are
// read, so no card is lost; any other value must be the same under both keys.
template <typename T>
bool joinSameFolder(QList<T> &into, QList<T> &&more, JsonIn &)
{
    into.append(std::move(more));
    return true;
}

template <typename V>
bool joinSameFolder(V &into, V &&more, JsonIn &in)
{
    if (sameValue(into, more))
        return true;
    return in.fail(QStringLiteral("another key names the same folder with a different value"));
}

template <typename V>
bool readValue(const QJsonValue &v, FolderMap<V> &out, JsonIn &in)
{
    if (!v.isObject())
        return in.fail(QStringLiteral("expected an object, found ") + jsonTypeName(v));
    const QJsonObject o = v.toObject();
    out.clear();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        V item;
        if (!readValue(it.value(), item, in))
            return in.at(it.key());
        if (V *same = out.find(it.key())) {
            if (!joinSameFolder(*same, std::move(item), in))
                return in.at(it.key());
            continue;
        }
        out.insert(it.key(), std::move(item));
    }
    return true;
}

// Looks keys up in one object. `required`: missing or null fails; `optional`:
// missing or null gives no value; `lenient`: missing or null keeps `out` as is.
class JsonFields
{
public:
    JsonFields(const QJsonObject &o, JsonIn &in) : m_o(o), m_in(in) {}

    template <typename T>
    bool required(QLatin1StringView key, T &out)
    {
        const auto it = m_o.constFind(key);
        if (it == m_o.constEnd() || it.value().isNull()) {
            m_in.fail(it != m_o.constEnd() ? QStringLiteral("required, found null")
                                           : QStringLiteral("required, missing"));
            return m_in.at(key);
        }
        if (!readValue(it.value(), out, m_in))
            return m_in.at(key);
        return true;
    }

    template <typename T>
    bool optional(QLatin1StringView key, std::optional<T> &out)
    {
        const auto it = m_o.constFind(key);
        if (it == m_o.constEnd() || it.value().isNull()) {
            out.reset();
            return true;
        }
        T item;
        if (!readValue(it.value(), item, m_in))
            return m_in.at(key);
        out = std::move(item);
        return true;
    }

    template <typename T>
    bool lenient(QLatin1StringView key, T &out)
    {
        const auto it = m_o.constFind(key);
        if (it == m_o.constEnd() || it.value().isNull())
            return true;
        if (!readValue(it.value(), out, m_in))
            return m_in.at(key);
        return true;
    }

    JsonIn &in() { return m_in; }

private:
    const QJsonObject &m_o;
    JsonIn &m_in;
};

// Fails unless v is an object.
bool expectObject(const QJsonValue &v, JsonIn &in);

// ---------------------------------------------------------------- writing

class JsonOut
{
public:
    explicit JsonOut(DateForm form = DateForm::Rfc3339);
    DateForm form() const { return m_form; }
    void reserve(qsizetype bytes) { m_buf.reserve(bytes); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(QLatin1StringView k);
    void key(const QString &k);

    void value(const QString &s);
    void value(bool b);
    void value(qint64 n);
    void value(double d);   // NaN and infinities fail the writing
    void value(const QUuid &id);     // upper case
    void value(const QDateTime &t);  // in form(); an invalid date fails the writing

    // Marks the writing as failed; the first reason is kept.
    void fail(QString message);
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    const QByteArray &bytes() const { return m_buf; }
    QByteArray takeBytes() { return std::move(m_buf); }

private:
    void separate();
    void string(QStringView s);
    void number(qint64 n);

    DateForm m_form;
    QByteArray m_buf;
    QString m_error;
    bool m_needComma = false;
};

inline void writeValue(JsonOut &out, const QString &v) { out.value(v); }
inline void writeValue(JsonOut &out, bool v) { out.value(v); }
inline void writeValue(JsonOut &out, qint64 v) { out.value(v); }
inline void writeValue(JsonOut &out, double v) { out.value(v); }
inline void writeValue(JsonOut &out, const QUuid &v) { out.value(v); }
inline void writeValue(JsonOut &out, const QDateTime &v) { out.value(v); }
void writeValue(JsonOut &out, const QStringList &v);

template <typename T>
void writeValue(JsonOut &out, const QList<T> &list)
{
    out.beginArray();
    for (const T &item : list)
        writeValue(out, item);
    out.endArray();
}

template <typename V>
void writeValue(JsonOut &out, const FolderMap<V> &map)
{
    out.beginObject();
    for (const auto &e : map) {
        out.key(e.first);
        writeValue(out, e.second);
    }
    out.endObject();
}

// A field that always has a value.
template <typename T>
void writeField(JsonOut &out, QLatin1StringView key, const T &v)
{
    out.key(key);
    writeValue(out, v);
}

// An optional field: written only when it holds a value, never as null.
template <typename T>
void writeField(JsonOut &out, QLatin1StringView key, const std::optional<T> &v)
{
    if (!v)
        return;
    out.key(key);
    writeValue(out, *v);
}

// ---------------------------------------------------------------- entry points

// Parses bytes into a JSON document; invalid JSON, truncated text or invalid
// UTF-8 fails with the parser's reason and the byte offset.
Result<QJsonDocument> parseJson(const QByteArray &bytes);

// Reads a record (or list of records) of type T from a JSON value.
template <typename T>
Result<T> decodeJson(const QJsonValue &v, DateForm form = DateForm::Rfc3339)
{
    JsonIn in(form);
    T out;
    if (!readValue(v, out, in))
        return Result<T>::failure(in.error());
    return out;
}

// Writes a record (or list of records) of type T as compact JSON text.
// `expectedSize`, the size of the last writing say, saves the buffer's growing on the way.
template <typename T>
Result<QByteArray> encodeJson(const T &value, DateForm form = DateForm::Rfc3339, qsizetype expectedSize = 0)
{
    JsonOut out(form);
    out.reserve(expectedSize);
    writeValue(out, value);
    if (!out.ok())
        return Result<QByteArray>::failure(out.error());
    return out.takeBytes();
}

// The same, as a QJsonValue (through the text; for callers that build documents).
template <typename T>
Result<QJsonValue> toJsonValue(const T &value, DateForm form = DateForm::Rfc3339)
{
    Result<QByteArray> bytes = encodeJson(value, form);
    if (!bytes)
        return Result<QJsonValue>::failure(bytes.error());
    // Wrap so scalars and arrays parse as a document too.
    Result<QJsonDocument> doc = parseJson(QByteArray("[") + *bytes + QByteArray("]"));
    if (!doc)
        return Result<QJsonValue>::failure(doc.error());
    return doc->array().at(0);
}
