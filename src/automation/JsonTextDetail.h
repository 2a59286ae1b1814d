#pragma once
// The building blocks the JSON writer, escaper and re-indenter share: escapes, the tables of
// bytes that go out as they are, and indentation. Internal to JsonText*.cpp.
#include "automation/JsonText.h"

#include <cstdint>
#include <cstring>

namespace JsonText::detail {

constexpr char kHex[] = "0123456789abcdef";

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

// Whether all eight bytes are plain: none past ASCII, below 0x20, a quote or
// a backslash.
inline bool allPlain(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // Bytes below n, exact when no byte has its high bit set (checked alongside).
    auto below = [](std::uint64_t v, unsigned n) { return (v - ones * n) & ~v & highs; };
    auto equal = [&below](std::uint64_t v, unsigned c) { return below(v ^ (ones * c), 1); };
    return ((word & highs) | below(word, 0x20) | equal(word, '"') | equal(word, '\\')) == 0;
}

// At most six bytes per UTF-16 unit (\u00XX; three for other BMP characters).
inline char *stringAt(char *w, QStringView s)
{
    const qsizetype n = s.size();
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
    return w;
}

// Two hex digits for every byte value.
struct HexPairs
{
    char pair[256][2] = {};
    constexpr HexPairs()
    {
        for (unsigned b = 0; b < 256; ++b) {
            pair[b][0] = kHex[b >> 4];
            pair[b][1] = kHex[b & 0xF];
        }
    }
};
constexpr HexPairs kHexPairs;

// Writes \uXXXX for one UTF-16 unit.
inline char *unicodeEscape(char *w, unsigned unit)
{
    *w++ = '\\';
    *w++ = 'u';
    std::memcpy(w, kHexPairs.pair[(unit >> 8) & 0xFF], 2);
    std::memcpy(w + 2, kHexPairs.pair[unit & 0xFF], 2);
    return w + 4;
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

inline void newline(Writer &out, int indent)
{
    const qsizetype n = qsizetype(indent) * 2;
    char *w = out.room(n + 1);
    *w++ = '\n';
    std::memset(w, ' ', static_cast<size_t>(n));
    out.advance(w + n);
}

} // namespace JsonText::detail
