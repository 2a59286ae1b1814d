#include "model/Uuid.h"

namespace {
bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

std::optional<QUuid> Uuid::parse(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != u'-' : !isHex(c))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString Uuid::text(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString Uuid::lowerText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}
