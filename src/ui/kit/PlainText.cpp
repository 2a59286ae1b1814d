#include "ui/kit/PlainText.h"

#include "model/Korean.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <functional>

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

QString forMarkupHost(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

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

// The largest count in [0, most] that `fits` (true for 0, and for every count below one that
// fits). Each try costs what its count's text does, so the counts grow from small ones: a name far
// longer than its room is measured only about as far as the room reaches, never whole at each step.
qsizetype longestFitting(qsizetype most, const std::function<bool(qsizetype)> &fits)
{
    qsizetype lo = 0, hi = most; // the answer, in [lo, hi]
    for (qsizetype step = 16; step < hi; step *= 2) {
        if (!fits(step)) {
            hi = step - 1;
            break;
        }
        lo = step;
    }
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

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
    const qsizetype lo = longestFitting(ends.size(), [&](qsizetype kept) {
        return metrics.horizontalAdvance(shown(kept)) <= room;
    });
    return shown(lo) + after;
}

} // namespace

Sentence sentence(const NamedLine &line)
{
    return {{line.head, false}, {line.name, true}, {line.tail, false}};
}

QString wholeText(const Sentence &s)
{
    QString out;
    for (const Piece &p : s)
        out += p.text;
    return out;
}

namespace {

// The words of `s` with each name cut to at most `kept` graphemes, or none when `kept` is
// negative. Names are always flattened; the words only on one line.
class NameCutter
{
public:
    NameCutter(const Sentence &s, bool oneLine)
    {
        for (const Piece &p : s) {
            Part part{p.name || oneLine ? flatten(p.text) : p.text, p.name, {}};
            if (p.name) {
                QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, part.text);
                for (qsizetype e = graphemes.toNextBoundary(); e > 0; e = graphemes.toNextBoundary())
                    part.ends << e;
                longest = std::max(longest, part.ends.size());
            }
            parts << part;
        }
    }
    QString text(qsizetype kept) const
    {
        QString out;
        for (const Part &p : parts) {
            if (!p.name || kept < 0 || p.ends.size() <= kept) {
                out += p.text;
                continue;
            }
            QString s = kept > 0 ? p.text.left(p.ends[kept - 1]) : QString();
            while (s.endsWith(QLatin1Char(' ')))
                s.chop(1);
            out += s + QStringLiteral("…");
        }
        return out;
    }
    // The sentence with the most of each name that `fits`; empty when not even bare "…" fit.
    QString fit(const std::function<bool(const QString &)> &fits) const
    {
        const QString whole = text(-1);
        if (fits(whole))
            return whole;
        if (!fits(text(0)))
            return QString();
        return text(longestFitting(longest - 1, [&](qsizetype kept) { return fits(text(kept)); }));
    }

private:
    struct Part {
        QString text;
        bool name;
        QList<qsizetype> ends; // of each grapheme of a name
    };
    QList<Part> parts;
    qsizetype longest = 0;
};

QString fitLine(const Sentence &s, const QFontMetricsF &metrics, qreal width)
{
    const NameCutter cutter(s, true);
    const QString fitted = cutter.fit([&](const QString &t) { return metrics.horizontalAdvance(t) <= width; });
    return fitted.isEmpty() ? elide(cutter.text(-1), metrics, width) : fitted;
}

} // namespace

QString fitNames(const Sentence &s, const QFont &font, qreal width, int lines)
{
    if (lines <= 1)
        return fitLine(s, QFontMetricsF(font), width);
    const NameCutter cutter(s, false);
    const QString fitted = cutter.fit([&](const QString &t) { return lineCount(t, font, width) <= lines; });
    return fitted.isEmpty() ? cutter.text(0) : fitted;
}

QString shortName(const QString &name, int graphemes)
{
    return Korean::shortened(flatten(name), graphemes);
}

int lineCount(const QString &text, const QFont &font, qreal width)
{
    QString laid = text;
    laid.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : laid)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QChar::LineSeparator;
    QTextLayout layout(laid, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    int n = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        ++n;
    }
    layout.endLayout();
    return n;
}

QString elide(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    const QString flat = flatten(text);
    if (metrics.horizontalAdvance(flat) <= width)
        return flat;
    return cutToFit(QString(), flat, QString(), metrics, width);
}

QString elideName(const NamedLine &line, const QFontMetricsF &metrics, qreal width)
{
    return fitLine(sentence(line), metrics, width);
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
