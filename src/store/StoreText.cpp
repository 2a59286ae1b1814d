/*
 * Brings raw text into the forms the store keeps; nameText only trims and composes a name that
 * isCleanName rejects, so a caller still has to run isCleanName on what nameText returns.
 */
#include "store/StoreText.h"

namespace storetext {

bool isCleanName(const QString &name)
{
    for (const char32_t c : QStringView(name).toUcs4()) {
        if (Text::isSpaceOrNewline(c) && !Text::isSpace(c))
            return false; // a line break
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

QString titleText(const QString &raw)
{
    return Text::titleForm(raw);
}

QString memoText(const QString &raw)
{
    return Text::memoForm(raw);
}

QString nameText(const QString &raw)
{
    const QString n = Text::trimSpaces(raw);
    // Dropping controls can bare spaces at either end, hence the second trim.
    return composedName(isCleanName(n) ? Text::trimSpaces(Text::dropControls(n)) : n);
}

QString inviteCodePiece(const QString &inviteCode)
{
    const QStringList pieces = inviteCode.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? inviteCode : pieces.last();
}

} // namespace storetext
