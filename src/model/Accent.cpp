/*
 * Keeps the accent colour in one process-wide atomic, fed only by text that parses. A reader on
 * another thread gets the old or the new value, never a mix.
 */
#include "model/Accent.h"

#include "model/Text.h"

#include <atomic>

namespace {
std::atomic<quint32> g_accent{kDefaultAccentValue};
}

std::optional<quint32> parseAccent(QStringView text)
{
    const QString trimmed = Text::trimSpaces(text);
    QStringView rest(trimmed);
    if (rest.startsWith(u'#'))
        rest = rest.mid(1);
    // Only this order passes: "#+ff" reads as 255, while "+#ff" fails at the "#".
    if (rest.startsWith(u'+'))
        rest = rest.mid(1);
    if (rest.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar ch : rest) {
        const char16_t c = ch.unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + quint64(d);
        // Tested after each digit, so value stays far below the 64-bit limit and cannot wrap;
        // "100000000" is refused at its ninth digit.
        if (value > 0xffffffffULL)
            return std::nullopt;
    }
    return quint32(value);
}

void setAccent(QStringView text)
{
    if (const auto v = parseAccent(text))
        g_accent.store(*v, std::memory_order_relaxed);
}

quint32 accentValue()
{
    return g_accent.load(std::memory_order_relaxed);
}
