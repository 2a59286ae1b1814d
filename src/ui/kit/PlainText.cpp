#include "ui/kit/PlainText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace varno::kit::PlainText {

namespace {

bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isLineBreak(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

QString flatten(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const auto points = text.toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (isBidiControl(c))
            continue;
        if (c == '\r' && i + 1 < points.size() && points[i + 1] == '\n')
            continue; // CR LF is one break
        if (isLineBreak(c) || QChar::category(c) == QChar::Other_Control) {
            out += QLatin1Char(' ');
            continue;
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

namespace {

// `before + kept + "…" + after` for the most graphemes of `flat` kept that fits `width`. The kept
// text and the "…" are measured together: shaped as one line they need not be as wide as the two
// apart (the "…" can come from the face of the glyph before it). Empty when not even none kept
// fits.
QString cutToFit(const QString &before, const QString &flat, const QString &after, const QFontMetricsF &metrics,
                 qreal width)
{
    const QString ellipsis = QStringLiteral("…");
    QList<qsizetype> ends; // ends of each grapheme
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, flat);
    for (qsizetype p = graphemes.toNextBoundary(); p > 0; p = graphemes.toNextBoundary())
        ends << p;
    auto shown = [&](qsizetype kept) {
        QString s = kept > 0 ? flat.left(ends[kept - 1]) : QString();
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return before + s + ellipsis;
    };
    const qreal room = width - (after.isEmpty() ? 0 : metrics.horizontalAdvance(after));
    if (metrics.horizontalAdvance(shown(0)) > room)
        return QString();
    // The longest prefix of whole graphemes that fits.
    qsizetype lo = 0, hi = ends.size(); // answer: count of graphemes kept, in [lo, hi)
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(shown(mid)) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    return shown(lo) + after;
}

} // namespace

QString elide(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    const QString flat = flatten(text);
    if (metrics.horizontalAdvance(flat) <= width)
        return flat;
    return cutToFit(QString(), flat, QString(), metrics, width);
}

QString elideName(const NamedLine &line, const QFontMetricsF &metrics, qreal width)
{
    const QString before = flatten(line.head), flat = flatten(line.name), after = flatten(line.tail);
    const QString whole = before + flat + after;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const QString cut = cutToFit(before, flat, after, metrics, width);
    return cut.isEmpty() ? elide(whole, metrics, width) : cut;
}

QString elideKeeping(const QString &text, const QString &tail, const QFontMetricsF &metrics, qreal width)
{
    if (tail.isEmpty() || !text.endsWith(tail))
        return elide(text, metrics, width);
    return elideName({QString(), text.chopped(tail.size()), tail}, metrics, width);
}

void paint(QPainter *painter, const QRectF &rect, const QString &text, Qt::Alignment align)
{
    const QString shown = elide(text, QFontMetricsF(painter->font()), rect.width());
    painter->drawText(rect, int(align) | Qt::TextSingleLine, shown);
}

} // namespace varno::kit::PlainText
