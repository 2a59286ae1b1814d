/*
 * Reduces pasted text to a comparable code by cutting it down in steps, then filtering what is
 * left; two texts are compared through the same reduction. For example, "x/join/AB-12c/?r=1"
 * becomes "ab12c".
 */
#include "ui/parts/InviteCode.h"

#include "model/Text.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace varno::parts {

namespace {

bool letterOrNumber(char32_t c)
{
    // The numeric type also admits characters such as "½", which are not alphabetic.
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)
        || u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

std::optional<QString> inviteCode(const QString &text)
{
    QString t = Text::trimSpacesAndNewlines(text);
    if (const qsizetype q = t.indexOf(QLatin1Char('?')); q >= 0)
        t.truncate(q);
    // Skipping empty parts makes a trailing slash harmless.
    const QStringList pieces = t.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        t = pieces.constLast();

    // Whole user-perceived characters are kept or dropped by their first scalar.
    QString kept;
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    qsizetype start = 0;
    while (start < t.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = t.size();
        const QStringView cluster = QStringView(t).mid(start, end - start);
        const char32_t first = cluster.toUcs4().value(0);
        if (letterOrNumber(first)) {
            kept += cluster;
            ++count;
        }
        start = end;
    }
    // The count is of whole characters, not of UTF-16 units, so a surrogate pair counts once.
    if (count < 4)
        return std::nullopt;
    return kept.toLower();
}

bool sameInvite(const QString &a, const QString &b)
{
    const auto x = inviteCode(a);
    // Without the first test, two unreadable texts would compare equal as two empty optionals.
    return x && x == inviteCode(b);
}

} // namespace varno::parts
