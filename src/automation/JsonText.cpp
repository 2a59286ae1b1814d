#include "automation/JsonText.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace JsonText {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Appends into a byte array through a raw pointer: room is made in large
// steps and the size is fixed once at the end.
class Writer
{
public:
    explicit Writer(QByteArray &target) : m_target(target), m_len(target.size()) {}
    ~Writer() { m_target.truncate(m_len); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Room for n more bytes; write through the pointer, then advance().
    char *room(qsizetype n)
    {
        if (m_len + n > m_target.size())
            m_target.resize(std::max(m_target.size() * 2, m_len + n + 256));
        return m_target.data() + m_len;
    }
    void advance(char *end) { m_len = end - m_target.constData(); }
    void put(char c)
    {
        *room(1) = c;
        ++m_len;
    }
    void put(const char *s, qsizetype n)
    {
        std::memcpy(room(n), s, static_cast<size_t>(n));
        m_len += n;
    }
    void put(const char *s) { put(s, qsizetype(std::strlen(s))); }
    void put(const QByteArray &b) { put(b.constData(), b.size()); }

private:
    QByteArray &m_target;
    qsizetype m_len;
};

// Escapes an ASCII character that JSON requires escaped; returns the new end.
inline char *escape(char *w, unsigned c)
{
    *w++ = '\\';
    switch (c) {
    case '"': *w++ = '"'; break;
    case '\\': *w++ = '\\'; break;
    case '\b': *w++ = 'b'; break;
    case '\f': *w++ = 'f'; break;
    case '\n': *w++ = 'n'; break;
    case '\r': *w++ = 'r'; break;
    case '\t': *w++ = 't'; break;
    default:
        *w++ = 'u';
        *w++ = '0';
        *w++ = '0';
        *w++ = kHex[(c >> 4) & 0xF];
        *w++ = kHex[c & 0xF];
    }
    return w;
}

inline bool plain(unsigned c)
{
    return c >= 0x20 && c != '"' && c != '\\';
}

void writeString(Writer &out, QStringView s)
{
    // At most six bytes per UTF-16 unit (\u00XX; three for other BMP characters).
    const qsizetype n = s.size();
    char *w = out.room(n * 6 + 2);
    const char16_t *p = s.utf16();
    *w++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (plain(c))
                *w++ = static_cast<char>(c);
            else
                w = escape(w, c);
            continue;
        }
        char32_t cp = c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            *w++ = char(0xC0 | (cp >> 6));
            *w++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *w++ = char(0xE0 | (cp >> 12));
            *w++ = char(0x80 | ((cp >> 6) & 0x3F));
            *w++ = char(0x80 | (cp & 0x3F));
        } else {
            *w++ = char(0xF0 | (cp >> 18));
            *w++ = char(0x80 | ((cp >> 12) & 0x3F));
            *w++ = char(0x80 | ((cp >> 6) & 0x3F));
            *w++ = char(0x80 | (cp & 0x3F));
        }
    }
    *w++ = '"';
    out.advance(w);
}

void newline(Writer &out, int indent)
{
    const qsizetype n = qsizetype(indent) * 2;
    char *w = out.room(n + 1);
    *w++ = '\n';
    std::memset(w, ' ', static_cast<size_t>(n));
    out.advance(w + n);
}

void writeNumber(Writer &out, double d)
{
    if (!std::isfinite(d)) {
        out.put("null", 4);
        return;
    }
    // Whole numbers as integers, like QJsonDocument.
    if (std::abs(d) < 9007199254740992.0 && d == std::floor(d)) {
        char buf[24];
        const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
        out.put(buf, n);
        return;
    }
    out.put(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
}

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
        if (pretty && !o.isEmpty())
            newline(out, indent);
        out.put('}');
        return;
    }
    }
}

} // namespace

void appendString(QByteArray &out, QStringView s)
{
    Writer w(out);
    writeString(w, s);
}

void appendUtf8String(QByteArray &out, QByteArrayView utf8)
{
    Writer writer(out);
    const qsizetype n = utf8.size();
    char *w = writer.room(n * 6 + 2);
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    *w++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned c = p[i];
        if (plain(c))
            *w++ = static_cast<char>(c);
        else
            w = escape(w, c);
    }
    *w++ = '"';
    writer.advance(w);
}

void appendValue(QByteArray &out, const QJsonValue &v, int indent)
{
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
    appendValue(out, o, 0);
    return out;
}

} // namespace JsonText
