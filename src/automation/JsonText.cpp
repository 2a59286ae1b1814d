#include "automation/JsonText.h"

#include "automation/ControlSocket.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cctype>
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

// Bytes that go out as they are in a string (ASCII, not a quote, backslash or control).
struct PlainTable
{
    bool plain[256] = {};
    constexpr PlainTable()
    {
        for (unsigned c = 0x20; c < 0x80; ++c)
            plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainTable kPlain;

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

namespace {

// Writes \uXXXX for one UTF-16 unit.
inline char *unicodeEscape(char *w, unsigned unit)
{
    *w++ = '\\';
    *w++ = 'u';
    *w++ = kHex[(unit >> 12) & 0xF];
    *w++ = kHex[(unit >> 8) & 0xF];
    *w++ = kHex[(unit >> 4) & 0xF];
    *w++ = kHex[unit & 0xF];
    return w;
}

// Decodes the well-formed UTF-8 sequence at p (lead byte >= 0x80) and writes
// its escape; returns the number of bytes consumed.
inline int escapeSequence(const unsigned char *p, qsizetype left, char *&w)
{
    const unsigned c = p[0];
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (len > left)
        len = int(left);
    char32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (int k = 1; k < len; ++k)
        cp = (cp << 6) | (p[k] & 0x3F);
    if (cp >= 0x10000) {
        cp -= 0x10000;
        w = unicodeEscape(w, 0xD800 + (cp >> 10));
        w = unicodeEscape(w, 0xDC00 + (cp & 0x3FF));
    } else {
        w = unicodeEscape(w, cp);
    }
    return len;
}

} // namespace

void appendUtf8String(QByteArray &out, QByteArrayView utf8, bool asciiOnly)
{
    Writer writer(out);
    const qsizetype n = utf8.size();
    // Worst case: six bytes per byte (a control character), or twelve per four-byte sequence.
    char *w = writer.room(n * 6 + 2);
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    *w++ = '"';
    for (qsizetype i = 0; i < n;) {
        // Copy a run of plain bytes at once.
        qsizetype j = i;
        while (j < n && kPlain.plain[p[j]])
            ++j;
        if (j > i) {
            std::memcpy(w, p + i, size_t(j - i));
            w += j - i;
            i = j;
            if (i >= n)
                break;
        }
        const unsigned c = p[i];
        if (c >= 0x80) {
            if (asciiOnly) {
                i += escapeSequence(p + i, n - i, w);
                continue;
            }
            *w++ = static_cast<char>(c);
        } else {
            w = escape(w, c);
        }
        ++i;
    }
    *w++ = '"';
    writer.advance(w);
}

QByteArray asciiOnly(QByteArray json)
{
    const auto *p = reinterpret_cast<const unsigned char *>(json.constData());
    const qsizetype n = json.size();
    qsizetype first = 0;
    while (first < n && p[first] < 0x80)
        ++first;
    if (first == n)
        return json; // nothing to do, the usual case
    QByteArray out;
    {
        Writer writer(out); // sets the final size when it goes
        char *w = writer.room(n * 6);
        std::memcpy(w, json.constData(), size_t(first));
        w += first;
        for (qsizetype i = first; i < n;) {
            if (p[i] < 0x80) {
                *w++ = static_cast<char>(p[i++]);
                continue;
            }
            i += escapeSequence(p + i, n - i, w);
        }
        writer.advance(w);
    }
    return out;
}

void appendValue(QByteArray &out, const QJsonValue &v, int indent)
{
    Writer w(out);
    writeValue(w, v, indent);
}

namespace {

// A one-pass checker and re-indenter for compact JSON text.
class Reindenter
{
public:
    Reindenter(QByteArrayView in, QByteArray &out) : m_p(in.data()), m_end(in.data() + in.size()), m_out(out) {}

    bool topObject(QByteArrayView skipKey, QByteArray &skipped)
    {
        Writer w(m_out);
        m_w = &w;
        skipSpace();
        if (!ok() || *m_p != '{')
            return false;
        if (!object(0, skipKey, &skipped))
            return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    bool ok() const { return m_p < m_end; }
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool expect(char c)
    {
        skipSpace();
        if (!ok() || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // A string token; its raw bytes (quotes included) in [begin, m_p).
    bool string(bool *plainAscii)
    {
        if (!ok() || *m_p != '"')
            return false;
        ++m_p;
        bool ascii = true;
        while (ok()) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                if (plainAscii)
                    *plainAscii = ascii;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80)
                ascii = false;
            if (c == '\\') {
                ascii = false;
                ++m_p;
                if (!ok())
                    return false;
                switch (*m_p) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    break;
                case 'u':
                    for (int k = 0; k < 4; ++k) {
                        ++m_p;
                        if (!ok() || !std::isxdigit(static_cast<unsigned char>(*m_p)))
                            return false;
                    }
                    break;
                default:
                    return false;
                }
            }
            ++m_p;
        }
        return false;
    }

    bool digits()
    {
        const char *start = m_p;
        while (ok() && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool number()
    {
        if (ok() && *m_p == '-')
            ++m_p;
        if (ok() && *m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        if (ok() && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
        }
        if (ok() && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (ok() && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        return true;
    }

    bool literal(const char *word)
    {
        const qsizetype n = qsizetype(std::strlen(word));
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }

    // One value, written to the output when `write`.
    bool value(int level, bool write)
    {
        if (level > 512)
            return false;
        skipSpace();
        if (!ok())
            return false;
        const char *start = m_p;
        switch (*m_p) {
        case '{':
            return write ? object(level, {}, nullptr) : skipContainer(level);
        case '[':
            return write ? array(level) : skipContainer(level);
        case '"':
            if (!string(nullptr))
                return false;
            break;
        case 't':
            if (!literal("true"))
                return false;
            break;
        case 'f':
            if (!literal("false"))
                return false;
            break;
        case 'n':
            if (!literal("null"))
                return false;
            break;
        default:
            if (!number())
                return false;
        }
        if (write)
            m_w->put(start, m_p - start);
        return true;
    }

    bool skipContainer(int level)
    {
        // Checked like any other value, written nowhere.
        Writer *saved = m_w;
        QByteArray scratch;
        Writer w(scratch);
        m_w = &w;
        const bool r = *m_p == '{' ? object(level, {}, nullptr) : array(level);
        m_w = saved;
        return r;
    }

    // Steps over an opening bracket, writing it; true when the container is empty
    // (the closing bracket is then read and written too).
    bool opensEmpty(char open, char close)
    {
        ++m_p;
        m_w->put(open);
        skipSpace();
        if (ok() && *m_p == close) {
            ++m_p;
            m_w->put(close);
            return true;
        }
        return false;
    }

    // After one item: a ',' means more follow, `close` ends the container,
    // anything else is malformed.
    bool afterItem(char close, bool &more)
    {
        skipSpace();
        if (!ok())
            return false;
        more = *m_p == ',';
        if (!more && *m_p != close)
            return false;
        ++m_p;
        return true;
    }

    bool object(int level, QByteArrayView skipKey, QByteArray *skipped)
    {
        if (opensEmpty('{', '}'))
            return true;
        QByteArrayView previous;
        bool wroteAny = false;
        for (;;) {
            skipSpace();
            const char *keyStart = m_p;
            bool plainKey = false;
            if (!string(&plainKey) || !plainKey)
                return false;
            const char *keyEnd = m_p;
            const QByteArrayView key(keyStart + 1, keyEnd - keyStart - 2);
            if (!previous.isNull() && !(previous.compare(key) < 0))
                return false;
            previous = key;
            if (!expect(':'))
                return false;
            if (skipped && key == skipKey) {
                skipSpace();
                const char *valueStart = m_p;
                if (!value(level + 1, false))
                    return false;
                *skipped = QByteArray(valueStart, m_p - valueStart);
            } else {
                if (wroteAny)
                    m_w->put(',');
                wroteAny = true;
                newline(*m_w, level + 1);
                m_w->put(keyStart, keyEnd - keyStart);
                m_w->put(": ", 2);
                skipSpace();
                if (!value(level + 1, true))
                    return false;
            }
            bool more = false;
            if (!afterItem('}', more))
                return false;
            if (!more)
                break;
        }
        if (wroteAny)
            newline(*m_w, level);
        m_w->put('}');
        return true;
    }

    bool array(int level)
    {
        if (opensEmpty('[', ']'))
            return true;
        for (bool first = true;; first = false) {
            if (!first)
                m_w->put(',');
            newline(*m_w, level + 1);
            if (!value(level + 1, true))
                return false;
            bool more = false;
            if (!afterItem(']', more))
                return false;
            if (!more)
                break;
        }
        newline(*m_w, level);
        m_w->put(']');
        return true;
    }

    const char *m_p;
    const char *m_end;
    QByteArray &m_out;
    Writer *m_w = nullptr;
};

} // namespace

bool reindentObject(QByteArrayView compactJson, QByteArrayView skipKey, QByteArray &pretty, QByteArray &skipped)
{
    pretty.clear();
    skipped.clear();
    if (!ControlSocket::isValidUtf8(compactJson))
        return false;
    Reindenter r(compactJson, pretty);
    if (!r.topObject(skipKey, skipped)) {
        pretty.clear();
        skipped.clear();
        return false;
    }
    return true;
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
