// The writer: QJsonValue to compact or indented JSON text.
#include "automation/JsonText.h"
#include "automation/JsonTextDetail.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <cstdio>

namespace JsonText {

namespace {

using namespace detail;

// Reserves the worst case up front, so stringAt() can write without bounds checks; advance() then
// counts only the bytes really written.
void writeString(Writer &out, QStringView s)
{
    out.advance(stringAt(out.room(stringRoom(s.size())), s));
}

void writeNumber(Writer &out, double d)
{
    // JSON has no NaN or infinity, so both become null.
    if (!std::isfinite(d)) {
        out.put("null", 4);
        return;
    }
    // Whole numbers as integers, like QJsonDocument.
    if (std::abs(d) < 9007199254740992.0 && d == std::floor(d)) {
        // Below 2^53 the cast is exact, and sixteen digits, a sign and the NUL fit the buffer.
        // Negative zero comes out as 0.
        char buf[24];
        const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
        out.put(buf, n);
        return;
    }
    // Fractions and whole numbers from 2^53 up: the shortest digits that read back as the same
    // double, so 0.1 stays 0.1.
    out.put(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
}

// `indent` is the level of the line the value starts on; any negative value means compact.
void writeValue(Writer &out, const QJsonValue &v, int indent)
{
    const bool pretty = indent >= 0;
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.put("null", 4);
        return;
    case QJsonValue::Bool:
        out.put(v.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double:
        writeNumber(out, v.toDouble());
        return;
    case QJsonValue::String:
        writeString(out, v.toString());
        return;
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        out.put('[');
        bool first = true;
        for (const QJsonValue &e : a) {
            if (!first)
                out.put(',');
            first = false;
            if (pretty)
                newline(out, indent + 1);
            // Compact mode must hand down -1 itself: -1 + 1 would be 0 and switch indentation on
            // for nested values.
            writeValue(out, e, pretty ? indent + 1 : -1);
        }
        if (pretty && !a.isEmpty())
            newline(out, indent);
        out.put(']');
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        out.put('{');
        bool first = true;
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            if (!first)
                out.put(',');
            first = false;
            if (pretty)
                newline(out, indent + 1);
            writeString(out, it.key());
            if (pretty)
                out.put(": ", 2);
            else
                out.put(':');
            writeValue(out, it.value(), pretty ? indent + 1 : -1);
        }
        // An empty object stays {} on one line; otherwise the closing brace returns to the
        // object's own level.
        if (pretty && !o.isEmpty())
            newline(out, indent);
        out.put('}');
        return;
    }
    }
}

} // namespace

void appendValue(QByteArray &out, const QJsonValue &v, int indent)
{
    // The target has its final size only once the Writer is destroyed, here on return.
    Writer w(out);
    writeValue(w, v, indent);
}

QByteArray compact(const QJsonObject &o)
{
    QByteArray out;
    appendValue(out, o, -1);
    return out;
}

QByteArray indented(const QJsonObject &o)
{
    QByteArray out;
    // Starting at level 0 puts members two spaces in and the last brace at column 0.
    appendValue(out, o, 0);
    return out;
}

} // namespace JsonText
