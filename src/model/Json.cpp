/*
 * Converts parsed JSON values into typed values and typed values back into JSON text. On reading,
 * the readValue overloads forward to one template per scalar, which records a failure in JsonIn,
 * and the callers add path segments as they return false. On writing, JsonOut appends to one byte
 * buffer, and a comma flag shared by its methods decides where separators go, so calls must come
 * in document order with begin and end matched. A value that cannot be written still leaves some
 * text in the buffer, so ok() must be checked before the bytes are used.
 */
#include "model/Json.h"

#include "model/Dates.h"
#include "model/Uuid.h"

#include <QJsonParseError>

#include <charconv>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- reading

bool JsonIn::fail(QString message)
{
    // The first message stays, so a later failure cannot hide the cause. An empty message would
    // count as no failure, because failed() tests this text.
    if (m_message.isEmpty())
        m_message = std::move(message);
    return false;
}

bool JsonIn::at(QLatin1StringView key)
{
    // Segments go in front because the innermost level returns first: for inbox[3].createdAt the
    // calls arrive as createdAt, 3, inbox.
    m_path.prepend(QString(key));
    return false;
}

bool JsonIn::at(const QString &key)
{
    // Folder names may hold anything; quote them so the path stays readable.
    m_path.prepend(QStringLiteral("[\"") + key + QStringLiteral("\"]"));
    return false;
}

bool JsonIn::at(qsizetype index)
{
    m_path.prepend(u'[' + QString::number(index) + u']');
    return false;
}

QString JsonIn::error() const
{
    if (m_path.isEmpty())
        return m_message;
    QString path;
    for (const QString &seg : m_path) {
        // Bracketed segments attach directly and plain keys get a dot: inbox, [3], createdAt joins
        // to inbox[3].createdAt.
        if (!path.isEmpty() && !seg.startsWith(u'['))
            path += u'.';
        path += seg;
    }
    return path + QStringLiteral(": ") + m_message;
}

QString jsonTypeName(QJsonValue::Type t)
{
    switch (t) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

namespace {
bool wrongType(QJsonValue::Type t, const char *expected, JsonIn &in)
{
    return in.fail(QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), jsonTypeName(t)));
}

// J is a QJsonValue or a QJsonValueConstRef; both read the same way.
template <typename J>
bool readString(const J &v, QString &out, JsonIn &in)
{
    if (!v.isString())
        return wrongType(v.type(), "a string", in);
    out = v.toString();
    return true;
}

template <typename J>
bool readBool(const J &v, bool &out, JsonIn &in)
{
    if (!v.isBool())
        return wrongType(v.type(), "a boolean", in);
    out = v.toBool();
    return true;
}

template <typename J>
bool readInteger(const J &v, qint64 &out, JsonIn &in)
{
    if (!v.isDouble())
        return wrongType(v.type(), "a whole number", in);
    // Integers in range arrive as integers; a fraction or a value beyond 64 bits does not fit.
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong) {
        out = var.toLongLong();
        return true;
    }
    // A number held as a double still passes when it is whole: 3.0 gives 3, while 2.5 fails.
    const double d = v.toDouble();
    // The bounds are -2^63 and 2^63, both exact as doubles. The upper one is excluded because the
    // largest qint64 is 2^63 - 1; casting a double outside this range would be undefined
    // behaviour.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return in.fail(QStringLiteral("expected a whole number, found ") + QString::number(d, 'g', 17));
    out = qint64(d);
    return true;
}

template <typename J>
bool readDouble(const J &v, double &out, JsonIn &in)
{
    if (!v.isDouble())
        return wrongType(v.type(), "a number", in);
    out = v.toDouble();
    return true;
}

template <typename J>
bool readUuid(const J &v, QUuid &out, JsonIn &in)
{
    if (!v.isString())
        return wrongType(v.type(), "a UUID string", in);
    const QString s = v.toString();
    const auto id = Uuid::parse(s);
    // The message quotes at most 60 characters, so a long text cannot swell it.
    if (!id)
        return in.fail(QStringLiteral("not a UUID: \"") + s.left(60) + u'"');
    out = *id;
    return true;
}

template <typename J>
bool readDate(const J &v, QDateTime &out, JsonIn &in)
{
    // The form fixes the JSON type: text is refused where seconds are expected and a number where
    // text is, with no fallback to the other form.
    if (in.form() == DateForm::ReferenceSeconds) {
        if (!v.isDouble())
            return wrongType(v.type(), "a number of seconds", in);
        // The range is judged on the converted date, so on failure out has already been
        // overwritten with an invalid one.
        out = Dates::fromReferenceSeconds(v.toDouble());
        if (!out.isValid())
            return in.fail(QStringLiteral("date out of range"));
        return true;
    }
    if (!v.isString())
        return wrongType(v.type(), "a date string", in);
    const QString s = v.toString();
    const auto t = Dates::fromRfc3339(s);
    if (!t)
        return in.fail(QStringLiteral("not a date of the form 2026-03-03T05:05:00Z: \"") + s.left(60) + u'"');
    out = *t;
    return true;
}
} // namespace

bool readValue(const QJsonValue &v, QString &out, JsonIn &in) { return readString(v, out, in); }
bool readValue(const QJsonValue &v, bool &out, JsonIn &in) { return readBool(v, out, in); }
bool readValue(const QJsonValue &v, qint64 &out, JsonIn &in) { return readInteger(v, out, in); }
bool readValue(const QJsonValue &v, double &out, JsonIn &in) { return readDouble(v, out, in); }
bool readValue(const QJsonValue &v, QUuid &out, JsonIn &in) { return readUuid(v, out, in); }
bool readValue(const QJsonValue &v, QDateTime &out, JsonIn &in) { return readDate(v, out, in); }
// These non-template overloads win over the header's generic QJsonValueConstRef template, which
// would copy the value first.
bool readValue(QJsonValueConstRef v, QString &out, JsonIn &in) { return readString(v, out, in); }
bool readValue(QJsonValueConstRef v, bool &out, JsonIn &in) { return readBool(v, out, in); }
bool readValue(QJsonValueConstRef v, qint64 &out, JsonIn &in) { return readInteger(v, out, in); }
bool readValue(QJsonValueConstRef v, double &out, JsonIn &in) { return readDouble(v, out, in); }
bool readValue(QJsonValueConstRef v, QUuid &out, JsonIn &in) { return readUuid(v, out, in); }
bool readValue(QJsonValueConstRef v, QDateTime &out, JsonIn &in) { return readDate(v, out, in); }

bool readValue(const QJsonValue &v, QStringList &out, JsonIn &in)
{
    // The explicit template argument selects the QList template; a plain call could resolve to
    // this same function and recurse without end.
    return readValue<QString>(v, static_cast<QList<QString> &>(out), in);
}

bool expectObject(const QJsonValue &v, JsonIn &in)
{
    if (!v.isObject())
        return wrongType(v.type(), "an object", in);
    return true;
}

Result<QJsonDocument> parseJson(const QByteArray &bytes)
{
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        return Result<QJsonDocument>::failure(
            QStringLiteral("not valid JSON at byte %1: %2").arg(err.offset).arg(err.errorString()));
    return doc;
}

// ---------------------------------------------------------------- writing

JsonOut::JsonOut(DateForm form) : m_form(form)
{
    // A starting size that spares short texts from regrowing the buffer; reserve() can ask for
    // more.
    m_buf.reserve(4096);
}

// The flag is set after a value or a closing bracket and cleared after an opening bracket or a
// key. In {"a":1,"b":[2,3]} the commas thus come before b and before 3. No stack of levels is
// needed, because closing a container sets the flag whatever was inside.
void JsonOut::separate()
{
    if (m_needComma)
        m_buf.append(',');
}

void JsonOut::beginObject()
{
    separate();
    m_buf.append('{');
    m_needComma = false;
}

void JsonOut::endObject()
{
    m_buf.append('}');
    // The closed container is itself a finished value of its parent, so whatever follows needs a
    // comma, even if the container was empty.
    m_needComma = true;
}

void JsonOut::beginArray()
{
    separate();
    m_buf.append('[');
    m_needComma = false;
}

void JsonOut::endArray()
{
    m_buf.append(']');
    m_needComma = true;
}

void JsonOut::key(QLatin1StringView k)
{
    separate();
    m_buf.append('"');
    m_buf.append(k.data(), k.size()); // our own keys need no escaping
    m_buf.append("\":", 2);
    m_needComma = false;
}

void JsonOut::key(const QString &k)
{
    separate();
    // Unlike the Latin-1 overload, this one escapes the key, since a folder name may hold quotes
    // or control characters.
    string(k);
    m_buf.append(':');
    m_needComma = false;
}

// Writes the quoted text by alternating between plain ASCII runs, single escaped characters and
// non-ASCII runs. Separators are left to the caller, which lets keys and values share it.
void JsonOut::string(QStringView s)
{
    static const char hex[] = "0123456789abcdef";
    m_buf.append('"');
    const char16_t *p = s.utf16();
    const char16_t *end = p + s.size();
    while (p < end) {
        // Copy runs of plain ASCII at once.
        const char16_t *run = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != u'"' && *p != u'\\')
            ++p;
        if (p > run) {
            const qsizetype n = p - run;
            const qsizetype old = m_buf.size();
            m_buf.resize(old + n);
            // Take the pointer only after resizing, as growing may move the buffer.
            char *dst = m_buf.data() + old;
            for (qsizetype i = 0; i < n; ++i)
                dst[i] = char(run[i]);
        }
        if (p >= end)
            break;
        const char16_t c = *p;
        if (c < 0x80) {
            switch (c) {
            case u'"': m_buf.append("\\\"", 2); break;
            case u'\\': m_buf.append("\\\\", 2); break;
            case u'\b': m_buf.append("\\b", 2); break;
            case u'\f': m_buf.append("\\f", 2); break;
            case u'\n': m_buf.append("\\n", 2); break;
            case u'\r': m_buf.append("\\r", 2); break;
            case u'\t': m_buf.append("\\t", 2); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xf], hex[c & 0xf]};
                m_buf.append(esc, 6);
            }
            }
            ++p;
            continue;
        }
        // Non-ASCII run, encoded here in place. A lone surrogate has no UTF-8 form; it is written
        // escaped so nothing is lost.
        const char16_t *runEnd = p;
        while (runEnd < end && *runEnd >= 0x80)
            ++runEnd;
        const qsizetype old = m_buf.size();
        // Six bytes per unit covers every branch below: an escape takes 6, a surrogate pair 4 for
        // two units, anything else 2 or 3. The writes through dst therefore need no bounds checks.
        m_buf.resize(old + 6 * (runEnd - p)); // the most a run can take: all of it escaped
        char *dst = m_buf.data() + old;
        while (p < runEnd) {
            const char16_t c = *p++;
            if (c < 0x800) {
                *dst++ = char(0xc0 | (c >> 6));
                *dst++ = char(0x80 | (c & 0x3f));
            } else if (QChar::isHighSurrogate(c) && p < runEnd && QChar::isLowSurrogate(*p)) {
                // The low half is consumed here as well. D83D DE00 joins to U+1F600 and is written
                // as F0 9F 98 80. The run cannot split a pair, since both halves are above 0x80.
                const char32_t u = QChar::surrogateToUcs4(c, *p++);
                *dst++ = char(0xf0 | (u >> 18));
                *dst++ = char(0x80 | ((u >> 12) & 0x3f));
                *dst++ = char(0x80 | ((u >> 6) & 0x3f));
                *dst++ = char(0x80 | (u & 0x3f));
            } else if (QChar::isSurrogate(c) || c == 0xFEFF) {
                // Escaped too: U+FEFF, which decoders drop at the start of a text as a byte
                // order mark.
                const char esc[6] = {'\\', 'u', hex[c >> 12], hex[(c >> 8) & 0xf], hex[(c >> 4) & 0xf],
                                     hex[c & 0xf]};
                std::memcpy(dst, esc, 6);
                dst += 6;
            } else {
                *dst++ = char(0xe0 | (c >> 12));
                *dst++ = char(0x80 | ((c >> 6) & 0x3f));
                *dst++ = char(0x80 | (c & 0x3f));
            }
        }
        // Cut off the unused part of the worst-case size; otherwise stray bytes would stay in the
        // text.
        m_buf.truncate(dst - m_buf.constData());
    }
    m_buf.append('"');
}

void JsonOut::value(const QString &s)
{
    separate();
    string(s);
    m_needComma = true;
}

void JsonOut::value(bool b)
{
    separate();
    if (b)
        m_buf.append("true", 4);
    else
        m_buf.append("false", 5);
    m_needComma = true;
}

void JsonOut::number(qint64 n)
{
    // The longest qint64, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code needs no check.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    m_buf.append(buf, r.ptr - buf);
}

void JsonOut::value(qint64 n)
{
    separate();
    number(n);
    m_needComma = true;
}

void JsonOut::value(double d)
{
    separate();
    if (!std::isfinite(d)) {
        fail(QStringLiteral("a number that is not finite has no JSON form"));
        // The 0 keeps the text well formed while the recorded error marks the writing as failed.
        m_buf.append('0');
    } else if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        // Whole numbers of this size fit qint64 exactly and come out as plain digits: 1e6 gives
        // 1000000 and not 1e+06. Negative zero is written as 0.
        number(qint64(d));
    } else {
        // The fewest digits that still read back as the same double.
        m_buf.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
    }
    m_needComma = true;
}

void JsonOut::value(const QUuid &id)
{
    separate();
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper case
    static const char hex[] = "0123456789ABCDEF";
    // 36 characters of UUID and two quotes.
    char buf[38];
    char *p = buf;
    *p++ = '"';
    // Writes the highest digit first and pads with zeros: 0x2F with 4 digits gives 002F.
    const auto put = [&p](quint64 v, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            *p++ = hex[(v >> (4 * i)) & 0xf];
    };
    put(id.data1, 8);
    *p++ = '-';
    put(id.data2, 4);
    *p++ = '-';
    put(id.data3, 4);
    *p++ = '-';
    // The fourth group is the first two bytes of data4 joined, high byte first: A4 and 56 give
    // A456. The other six bytes form the last group.
    put(quint64(id.data4[0]) << 8 | id.data4[1], 4);
    *p++ = '-';
    for (int i = 2; i < 8; ++i)
        put(id.data4[i], 2);
    *p++ = '"';
    m_buf.append(buf, p - buf);
    m_needComma = true;
}

void JsonOut::value(const QDateTime &t)
{
    if (m_form == DateForm::ReferenceSeconds) {
        if (!t.isValid()) {
            fail(QStringLiteral("an invalid date has no JSON form"));
            separate();
            m_buf.append('0');
            m_needComma = true;
            return;
        }
        // The number overload writes the separator and sets the comma flag itself; doing either
        // here would double the comma.
        value(Dates::toReferenceSeconds(t));
        return;
    }
    char buf[22];
    // On success the 22 bytes are a quote, 20 characters such as 2026-03-03T05:05:00Z, and a
    // quote. On failure n stays 2, so the closing quote lands right after the opening one and an
    // empty string is written.
    qsizetype n = 2;
    buf[0] = '"';
    if (Dates::writeRfc3339(t, buf + 1))
        n = 22;
    else
        fail(QStringLiteral("a date that is invalid or out of range has no JSON form"));
    buf[n - 1] = '"';
    separate();
    m_buf.append(buf, n);
    m_needComma = true;
}

void JsonOut::fail(QString message)
{
    if (m_error.isEmpty())
        m_error = std::move(message);
}

// An empty list is written as [], not left out.
void writeValue(JsonOut &out, const QStringList &v)
{
    out.beginArray();
    for (const QString &s : v)
        out.value(s);
    out.endArray();
}
