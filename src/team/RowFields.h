/*
 * Reads typed values out of one JSON object, checking the type and form of each field as it goes.
 * The plain readers demand a value, while the opt ones take a missing or null field as a valid
 * "none". UUIDs and dates share one path: the string is read first, then handed to a parser, and
 * failures end in fail(), which writes the message.
 */
#pragma once

// Field readers for one JSON row of a backend reply. Each returns false and
// sets the error (when one is asked for) to "key: why" on a bad value.

#include "model/Uuid.h"
#include "team/TeamRows.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cmath>
#include <optional>

namespace varno::team::detail {

struct RowFields {
    QJsonObject o;
    // Not owned and may be null. A later failure overwrites an earlier message, so callers wanting
    // the first one must stop there.
    QString *error = nullptr;

    // A key that isn't in the object reads as undefined, so it is treated the same as an explicit
    // null.
    static bool absent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

    // Returns false in every case, so a reader can report and leave in one statement.
    bool fail(const QString &key, const QString &why)
    {
        if (error)
            *error = key + QStringLiteral(": ") + why;
        return false;
    }
    // On failure `out` keeps its old value. An empty string counts as present and is accepted.
    bool string(const QString &key, QString &out)
    {
        const QJsonValue v = o.value(key);
        if (!v.isString())
            return fail(key, absent(v) ? QStringLiteral("missing") : QStringLiteral("expected a string"));
        out = v.toString();
        return true;
    }
    bool optString(const QString &key, std::optional<QString> &out)
    {
        const QJsonValue v = o.value(key);
        if (absent(v)) {
            // Cleared, not left alone, so a value from an earlier row can't linger in a reused
            // variable.
            out.reset();
            return true;
        }
        if (!v.isString())
            return fail(key, QStringLiteral("expected a string"));
        out = v.toString();
        return true;
    }
    bool integer(const QString &key, qint64 &out)
    {
        const QJsonValue v = o.value(key);
        if (!v.isDouble())
            return fail(key, absent(v) ? QStringLiteral("missing") : QStringLiteral("expected a number"));
        // 3.0 gives 3, while 3.5 fails the trunc test. The upper bound is exclusive because 2^63
        // is one more than qint64 holds; -2^63 still fits. Writing the range test as a negation
        // also turns NaN away.
        const double d = v.toDouble();
        // Range first: converting a double outside qint64 is undefined.
        if (!(d >= -0x1p63 && d < 0x1p63) || d != std::trunc(d))
            return fail(key, QStringLiteral("expected a whole number"));
        out = qint64(d);
        return true;
    }
    bool uuid(const QString &key, QUuid &out) { return parsed(key, out, &Uuid::parse, QStringLiteral("not a UUID")); }
    bool date(const QString &key, QDateTime &out)
    {
        return parsed(key, out, &readBackendDate, QStringLiteral("not a date"));
    }
    bool optUuid(const QString &key, std::optional<QUuid> &out)
    {
        return optParsed(key, out, &Uuid::parse, QStringLiteral("not a UUID"));
    }
    bool optDate(const QString &key, std::optional<QDateTime> &out)
    {
        return optParsed(key, out, &readBackendDate, QStringLiteral("not a date"));
    }

private:
    // A string field that must parse (`parse` gives nullopt when it does not).
    template <class T, class Parse>
    bool parsed(const QString &key, T &out, Parse parse, const QString &why)
    {
        QString s;
        if (!string(key, s))
            return false;
        // Reached only with a real string, so a missing field is reported as "missing" and `why`
        // is kept for text that doesn't parse.
        const auto value = parse(s);
        if (!value)
            return fail(key, why);
        out = *value;
        return true;
    }
    template <class T, class Parse>
    bool optParsed(const QString &key, std::optional<T> &out, Parse parse, const QString &why)
    {
        // Absence has to be settled before parsed() runs, which would report it as an error.
        if (absent(o.value(key))) {
            out.reset();
            return true;
        }
        // Parsed into a local first, so a bad value leaves `out` untouched.
        T value;
        if (!parsed(key, value, parse, why))
            return false;
        out = value;
        return true;
    }
};

} // namespace varno::team::detail
