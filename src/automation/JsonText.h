#pragma once

// Fast JSON text for the bridge's large replies (a list of thousands of cards
// passes through twice per tool call). Compact output is byte for byte what
// QJsonDocument writes; the indented form uses two spaces a level. Object keys
// come in QJsonObject order, which is sorted. Strings are written as UTF-8 with
// only the escapes JSON requires.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>

#include <algorithm>
#include <cstring>

namespace JsonText {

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
        if (m_len + n > m_target.size()) {
            // Reserved room first (no copy), then doubling.
            const qsizetype want = m_len + n + 256;
            m_target.resize(want <= m_target.capacity() ? m_target.capacity() : std::max(m_target.size() * 2, want));
        }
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

// The most bytes the literal of a string of `units` UTF-16 units takes.
constexpr qsizetype stringRoom(qsizetype units)
{
    return units * 6 + 2;
}
// Writes the literal of `s` at `w`, which has stringRoom(s.size()) bytes of
// room, as appendString() would; returns the end.
char *putString(char *w, QStringView s);

QByteArray compact(const QJsonObject &o);
QByteArray indented(const QJsonObject &o);

void appendValue(QByteArray &out, const QJsonValue &v, int indent = -1);
// A JSON string literal, quotes included, from UTF-16 (lone surrogates become U+FFFD).
void appendString(QByteArray &out, QStringView s);
// The same from text that is already well-formed UTF-8; with `asciiOnly` every
// character past ASCII is written as a \u escape (a surrogate pair past U+FFFF).
void appendUtf8String(QByteArray &out, QByteArrayView utf8, bool asciiOnly = false);
// Valid JSON text with every character past ASCII inside its strings written
// as \u escapes: the same value, cheaper for many readers to decode.
QByteArray asciiOnly(QByteArray json);

// Re-indents compact JSON text of one object the way indented() writes it,
// leaving out the top-level member named `skipKey` (its raw value goes to
// `skipped`, empty when there is none). The text is checked as it goes.
// Gives false, and the caller falls back to parsing, when the text is not a
// JSON object, holds invalid UTF-8, or has keys that are not plain ASCII in
// strictly ascending order (the order indented() would give).
bool reindentObject(QByteArrayView compactJson, QByteArrayView skipKey, QByteArray &pretty, QByteArray &skipped);
// The same in one pass, the re-indented text appended to `out` as a JSON
// string literal with only ASCII in it: what appendUtf8String(out, pretty,
// true) appends after reindentObject(). On false `out` is left as it was.
bool appendReindentedLiteral(QByteArray &out, QByteArrayView compactJson, QByteArrayView skipKey, QByteArray &skipped);

} // namespace JsonText
