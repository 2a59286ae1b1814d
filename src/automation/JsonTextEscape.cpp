// The escaper: string literals from UTF-16 or UTF-8, and JSON text made ASCII only.
#include "automation/JsonText.h"
#include "automation/JsonTextDetail.h"

namespace JsonText {

using namespace detail;

char *putString(char *w, QStringView s)
{
    return stringAt(w, s);
}

void appendString(QByteArray &out, QStringView s)
{
    Writer w(out);
    w.advance(stringAt(w.room(stringRoom(s.size())), s));
}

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
    // Eight bytes at a time: a reply is usually all ASCII already.
    while (first + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + first, 8);
        if (word & 0x8080808080808080ULL)
            break;
        first += 8;
    }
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

} // namespace JsonText
