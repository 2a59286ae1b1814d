// The re-indenter: compact JSON text of one object checked and re-indented in one pass, the
// way indented() writes it, without parsing it into values first.
//
// Could the tool text be written indented in the first place? Not by the application: its
// replies cross the control socket as one line each, which other peers of the socket read too,
// so they stay compact; the MCP side, which owns the tool text, turns one into the other here.
#include "automation/JsonText.h"
#include "automation/JsonTextDetail.h"

#include "automation/ControlSocket.h"

#include <algorithm>
#include <cctype>

namespace JsonText {

namespace {

using namespace detail;

// A one-pass checker and re-indenter for compact JSON text.
class Reindenter
{
public:
    // `quoted`: the output is the text as a string literal (ASCII only), and
    // the input's UTF-8 is checked on the way rather than beforehand.
    Reindenter(QByteArrayView in, QByteArray &out, bool quoted)
        : m_p(in.data()), m_end(in.data() + in.size()), m_out(out), m_quoted(quoted)
    {
    }

    bool topObject(QByteArrayView skipKey, QByteArray &skipped)
    {
        Writer w(m_out);
        m_w = &w;
        skipSpace();
        if (!ok() || *m_p != '{')
            return false;
        if (m_quoted)
            w.put('"');
        if (!object(0, skipKey, &skipped))
            return false;
        if (m_quoted)
            w.put('"');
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
            if (m_end - m_p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, m_p, 8);
                if (allPlain(word)) {
                    m_p += 8;
                    continue;
                }
            }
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
            if (m_quoted && write)
                return quotedString();
            if (!string(nullptr))
                return false;
            if (m_quoted && !ControlSocket::isValidUtf8(QByteArrayView(start, m_p - start)))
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

    // Strictly before, byte by byte: keys are short, a library call costs more.
    static bool ascending(QByteArrayView a, QByteArrayView b)
    {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            const auto x = static_cast<unsigned char>(a[i]);
            const auto y = static_cast<unsigned char>(b[i]);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }

    void lineBreak(int level)
    {
        if (!m_quoted) {
            newline(*m_w, level);
            return;
        }
        const qsizetype n = qsizetype(level) * 2;
        char *w = m_w->room(n + 2);
        *w++ = '\\';
        *w++ = 'n';
        std::memset(w, ' ', static_cast<size_t>(n));
        m_w->advance(w + n);
    }

    // A string token as it goes into the literal: its quotes and backslashes
    // escaped, characters past ASCII as \u escapes. Checks what string() checks
    // and the UTF-8 as well. Works in chunks of input with room made for the
    // worst case (three output bytes for one input byte), so the inner loop
    // only writes.
    bool quotedString()
    {
        constexpr qsizetype kChunk = 512;
        const auto *p = reinterpret_cast<const unsigned char *>(m_p) + 1; // past the opening quote
        const auto *end = reinterpret_cast<const unsigned char *>(m_end);
        char *w = m_w->room(2);
        *w++ = '\\';
        *w++ = '"';
        m_w->advance(w);
        while (p < end) {
            // Slack for a sequence that starts before `stop` and ends after it.
            w = m_w->room(kChunk * 3 + 32);
            const unsigned char *stop = end - p > kChunk ? p + kChunk : end;
            while (p < stop) {
                // Eight plain bytes at once where they are (dates, ids, ASCII text).
                if (stop - p >= 8) {
                    std::uint64_t word;
                    std::memcpy(&word, p, 8);
                    if (allPlain(word)) {
                        std::memcpy(w, p, 8);
                        w += 8;
                        p += 8;
                        continue;
                    }
                }
                const unsigned c = *p;
                if (kPlain.plain[c]) {
                    *w++ = char(c);
                    ++p;
                    continue;
                }
                if (c == '"') {
                    *w++ = '\\';
                    *w++ = '"';
                    m_w->advance(w);
                    m_p = reinterpret_cast<const char *>(p + 1);
                    return true;
                }
                if (c < 0x20)
                    return false;
                if (c == '\\') {
                    if (end - p < 2)
                        return false;
                    const unsigned e = p[1];
                    *w++ = '\\';
                    *w++ = '\\';
                    switch (e) {
                    case '"':
                        *w++ = '\\';
                        *w++ = '"';
                        break;
                    case '\\':
                        *w++ = '\\';
                        *w++ = '\\';
                        break;
                    case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                        *w++ = char(e);
                        break;
                    case 'u':
                        if (end - p < 6)
                            return false;
                        *w++ = 'u';
                        for (int k = 2; k < 6; ++k) {
                            if (!std::isxdigit(p[k]))
                                return false;
                            *w++ = char(p[k]);
                        }
                        p += 4;
                        break;
                    default:
                        return false;
                    }
                    p += 2;
                    continue;
                }
                // Past ASCII: a well-formed UTF-8 sequence, or the text is refused.
                // Three bytes (Korean, most of the time) decoded right here.
                if ((c & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
                    const unsigned cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
                    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                        return false;
                    w = unicodeEscape(w, cp);
                    p += 3;
                    continue;
                }
                const int len = ControlSocket::utf8SequenceLength(p, end - p);
                if (len == 0)
                    return false;
                escapeSequence(p, len, w);
                p += len;
            }
            m_w->advance(w);
        }
        return false;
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
            if (!previous.isNull() && !ascending(previous, key))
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
                lineBreak(level + 1);
                if (m_quoted) {
                    // \"key\": in one go; the key is plain ASCII.
                    const qsizetype n = keyEnd - keyStart - 2;
                    char *w = m_w->room(n + 6);
                    *w++ = '\\';
                    *w++ = '"';
                    std::memcpy(w, keyStart + 1, size_t(n));
                    w += n;
                    std::memcpy(w, "\\\": ", 4);
                    m_w->advance(w + 4);
                } else {
                    m_w->put(keyStart, keyEnd - keyStart);
                    m_w->put(": ", 2);
                }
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
            lineBreak(level);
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
            lineBreak(level + 1);
            if (!value(level + 1, true))
                return false;
            bool more = false;
            if (!afterItem(']', more))
                return false;
            if (!more)
                break;
        }
        lineBreak(level);
        m_w->put(']');
        return true;
    }

    const char *m_p;
    const char *m_end;
    QByteArray &m_out;
    const bool m_quoted;
    Writer *m_w = nullptr;
};

} // namespace

bool reindentObject(QByteArrayView compactJson, QByteArrayView skipKey, QByteArray &pretty, QByteArray &skipped)
{
    pretty.clear();
    skipped.clear();
    if (!ControlSocket::isValidUtf8(compactJson))
        return false;
    Reindenter r(compactJson, pretty, false);
    if (!r.topObject(skipKey, skipped)) {
        pretty.clear();
        skipped.clear();
        return false;
    }
    return true;
}

bool appendReindentedLiteral(QByteArray &out, QByteArrayView compactJson, QByteArrayView skipKey, QByteArray &skipped)
{
    skipped.clear();
    const qsizetype before = out.size();
    // Enough for a typical reply in one allocation: indentation and escapes of
    // Korean text add up to about two thirds.
    out.reserve(before + compactJson.size() * 2 + 64);
    Reindenter r(compactJson, out, true);
    if (!r.topObject(skipKey, skipped)) {
        out.truncate(before);
        skipped.clear();
        return false;
    }
    return true;
}

} // namespace JsonText
