/*
 * Splits a captured line into a title and an optional folder tag: parse takes the cut that
 * hashTail finds at the last "#", then decides whether the text after it names a folder.
 */
#include "model/TourParse.h"

#include "model/Text.h"

#include <algorithm>

namespace varno::TourParse {

std::optional<Tail> hashTail(const QString &text)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('#'));
    if (at < 0)
        return std::nullopt;
    // In "C# notes" the last "#" follows a letter, so there is no tail.
    if (at > 0 && !text.at(at - 1).isSpace())
        return std::nullopt;
    return Tail{text.left(at), text.mid(at + 1)};
}

Parsed parse(const QString &text, const QStringList &folders)
{
    const auto tail = hashTail(text);
    if (!tail)
        return {Text::trimSpaces(text), std::nullopt};
    const QString name = Text::trimSpaces(tail->after);
    std::optional<QString> folder;
    const bool spaced = std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSpace(); });
    if (folders.contains(name) || (!name.isEmpty() && !spaced))
        folder = name;
    return {Text::trimSpaces(tail->head), folder};
}

} // namespace varno::TourParse
