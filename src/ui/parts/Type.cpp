/*
 * Works out line heights, baselines and caption fonts by arithmetic on the text size, taking the
 * monospaced face and the natural line height from Brand.
 */
#include "ui/parts/Type.h"

#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QLabel>

namespace varno::parts {

qreal LineBox::height(qreal natural, int lines) const
{
    if (lines < 1)
        lines = 1;
    // Spacing falls only between lines: cssLine(10) with a natural height of 12 gives 14.8 for one
    // line and 29.6 for two.
    return above + natural * lines + spacing * (lines - 1) + below;
}

qreal LineBox::firstBaseline(const QFont &font, qreal natural) const
{
    // Glyphs sit centred in their natural line, as the editors place them.
    const QFontMetricsF fm(font);
    return above + (natural - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
}

LineBox cssLine(qreal size)
{
    return {0.28 * size, 0.115 * size, 0.165 * size};
}

LineBox cssLine(qreal factor, qreal size)
{
    const qreal extra = (factor - 1) * size;
    // Under 1 only the ends tighten: factor 0.9 at size 20 gives spacing 0 and -1 above and below.
    return {qMax<qreal>(0, extra), extra / 2, extra / 2};
}

qreal naturalLine(qreal size)
{
    return Brand::lineBox(size);
}

QFont monoFont(qreal size, QFont::Weight weight)
{
    return Brand::monoFont(size, weight);
}

QFont microFont(qreal size)
{
    QFont f = monoFont(size);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.14 * size);
    return f;
}

QString flatLine(QString s)
{
    // Swaps character for character, so the length stays the same and a CR LF pair becomes two
    // spaces.
    for (QChar &c : s) {
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
            c = u' ';
    }
    return s;
}

void microLabel(QLabel *label, const QColor &color, qreal size)
{
    label->setTextFormat(Qt::PlainText);
    label->setFont(microFont(size));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace varno::parts
