/*
 * Converts between QUuid and its 36-character text, looking each digit up in a table and
 * collecting sixteen bytes in RFC 4122 order.
 */
#include "model/Uuid.h"

#include <array>

namespace {
// A table rather than range tests: random hex digits defeat branch prediction.
constexpr std::array<signed char, 128> kHex = [] {
    std::array<signed char, 128> t{};
    for (int c = 0; c < 128; ++c)
        t[c] = -1;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i)
        t['a' + i] = t['A' + i] = static_cast<signed char>(10 + i);
    return t;
}();

int hexValue(char16_t c)
{
    // The bound keeps characters past ASCII from indexing outside the table.
    return c < 128 ? kHex[c] : -1;
}
} // namespace

std::optional<QUuid> Uuid::parse(QStringView text)
{
    // Read in place: every id of a large state passes through here.
    if (text.size() != 36)
        return std::nullopt;
    uchar bytes[16];
    int n = 0;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
            continue;
        }
        const int hi = hexValue(c);
        // The extra increment takes the pair's second digit. Each group has an even length, so a
        // pair never straddles a dash.
        const int lo = hexValue(text[++i].unicode());
        // -1 has all bits set, so one bad digit makes the OR negative: "fg" gives 15 | -1 = -1.
        if ((hi | lo) < 0)
            return std::nullopt;
        bytes[n++] = uchar(hi << 4 | lo);
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes), 16));
}

QString Uuid::text(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString Uuid::lowerText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}
