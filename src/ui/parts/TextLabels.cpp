/*
 * Paints plain text in two kinds of label, one that wraps and one that keeps to a single line.
 * Both hold the whole text for the screen reader and the size hint, and work out what is shown
 * from the width at hand. Text given as a Sentence goes through fitNames(), which shortens it at
 * its names; a plain setText() drops that sentence again. The wrapping label measures and paints
 * through the same layOut(), so the height it asks for matches the lines it draws.
 */
#include "ui/parts/TextLabels.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/PlainText.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace varno::parts {

// The spacing is in pixels, not a percentage of the letter width; a negative one tightens.
QFont tracked(QFont f, qreal spacing)
{
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

QString flattened(const QString &s)
{
    return kit::PlainText::flatten(s);
}

namespace {
// Line breaks of the text as the layout's own line separators.
QString laidText(QString s)
{
    // The pair has to go first, or "\r\n" would turn into two separators and leave an empty line
    // between.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : s)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QChar::LineSeparator;
    return s;
}

struct Laid {
    qreal height = 0;
    qreal widest = 0;
};

// Stacks the lines from the top and returns the height without the room below, which
// heightForWidth() adds. With 2 above, a spacing of 4 and a line height of 20, three lines start
// at 2, 26 and 50, and the height is 70.
Laid layOut(QTextLayout &layout, qreal width, const WrapLook &look)
{
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    Laid r;
    qreal y = look.box.above;
    bool first = true;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (!first)
            y += look.box.spacing;
        first = false;
        // A label not yet given any width still lays out with at least one pixel. The line's
        // height and natural width are read only after this call, which is what fills the line.
        line.setLineWidth(qMax<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += look.lineHeight.value_or(line.height());
        r.widest = qMax(r.widest, line.naturalTextWidth());
    }
    layout.endLayout();
    r.height = y;
    return r;
}
} // namespace

WrapText::WrapText(QString text, QFont font, QColor color, QWidget *parent)
    : WrapText(std::move(text), std::move(font), color, WrapLook(), parent)
{
}

WrapText::WrapText(QString text, QFont font, QColor color, const WrapLook &look, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_font(std::move(font)), m_color(color), m_look(look)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // The function reads m_text each time it is asked, so it needs no renewal when the text
    // changes.
    kit::setAccessibleText(this, [this] { return m_text; });
    setAccessibleName(m_text);
}

void WrapText::setText(const QString &t)
{
    // The same string still counts as a change while a sentence is held, since its shown form may
    // be cut and the plain text is not.
    if (t == m_text && !m_sentence)
        return;
    m_text = t;
    m_sentence.reset();
    m_shownAt.reset();
    setAccessibleName(t);
    updateGeometry();
    update();
}

void WrapText::setText(const kit::PlainText::Sentence &s, int maxLines)
{
    if (s == m_sentence && maxLines == m_maxLines)
        return;
    m_sentence = s;
    m_maxLines = maxLines;
    m_text = kit::PlainText::wholeText(s);
    m_shownAt.reset();
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

// Keeps the fitted text for one width, as measuring and painting often ask for the same one. The
// text, the line limit and the font all shape the result, so their setters clear it. Plain text is
// returned whole and left to the wrapping.
QString WrapText::shown(int w) const
{
    if (!m_sentence)
        return m_text;
    if (!m_shownAt || m_shownAt->first != w)
        m_shownAt = std::make_pair(w, kit::PlainText::fitNames(*m_sentence, m_font, w, m_maxLines));
    return m_shownAt->second;
}

void WrapText::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void WrapText::setFont(const QFont &f)
{
    if (f == m_font)
        return;
    m_font = f;
    m_shownAt.reset();
    updateGeometry();
    update();
}

void WrapText::setStrike(std::optional<QColor> c)
{
    if (c == m_strike)
        return;
    m_strike = c;
    update();
}

void WrapText::setLineBox(qreal spacing, qreal above, qreal below)
{
    m_look.box = {spacing, above, below};
    updateGeometry();
}

// An empty text is measured as one blank, so the label keeps the height of a line.
int WrapText::heightForWidth(int w) const
{
    const QString text = shown(w);
    QTextLayout layout(text.isEmpty() ? QStringLiteral(" ") : laidText(text), m_font);
    const Laid l = layOut(layout, w, m_look);
    return int(std::ceil(l.height + m_look.box.below));
}

qreal WrapText::usedWidth(int w) const
{
    QTextLayout layout(laidText(shown(w)), m_font);
    return layOut(layout, w, m_look).widest;
}

QSize WrapText::sizeHint() const
{
    int w = m_look.hintWidth;
    // The whole text is measured as one line and rounded up with a pixel to spare: 120.4 asks for
    // 122, while 450 stays at a hintWidth of 300.
    if (m_look.hintFitsText)
        w = std::min(int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text))) + 1, w);
    return QSize(w, heightForWidth(w));
}

// Narrow and one line high, so a layout may squeeze the label far below its hint and let the text
// wrap.
QSize WrapText::minimumSizeHint() const
{
    return QSize(20, QFontMetrics(m_font).height());
}

void WrapText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QTextLayout layout(laidText(shown(width())), m_font);
    layOut(layout, width(), m_look);
    p.setPen(m_color);
    layout.draw(&p, QPointF(0, 0));
    if (m_strike) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Three tenths of the ascent above the baseline: with an ascent of 10, the strike is 7
            // below the line's top. Each line is struck over its own text width only.
            const qreal y = line.y() + line.ascent() - line.ascent() * 0.3;
            p.fillRect(QRectF(0, y, line.naturalTextWidth(), 1), *m_strike);
        }
    }
}

OneLine::OneLine(QString text, QFont font, QColor color, QWidget *parent)
    : OneLine(std::move(text), std::move(font), color, LineLook(), parent)
{
}

OneLine::OneLine(QString text, QFont font, QColor color, const LineLook &look, QWidget *parent)
    : QWidget(parent), m_text(flattened(text)), m_font(std::move(font)), m_color(color), m_look(look)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    kit::setAccessibleText(this, [this] { return m_text; });
    setAccessibleName(m_text);
}

// Compared after flattening, so a text that differs only in what flattening removes causes no new
// layout.
void OneLine::setText(const QString &t)
{
    const QString f = flattened(t);
    if (f == m_text && !m_named)
        return;
    m_text = f;
    m_named.reset();
    setAccessibleName(f);
    updateGeometry();
    update();
}

void OneLine::setText(const kit::PlainText::NamedLine &line)
{
    setText(kit::PlainText::sentence(line));
}

void OneLine::setText(const kit::PlainText::Sentence &s)
{
    kit::PlainText::Sentence flat;
    // Each piece is flattened by itself so that it keeps its name mark, which fitNames() needs to
    // tell names from words.
    for (const kit::PlainText::Piece &p : s)
        flat << kit::PlainText::Piece{flattened(p.text), p.name};
    if (flat == m_named)
        return;
    m_named = flat;
    m_text = kit::PlainText::wholeText(flat);
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void OneLine::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void OneLine::setStrike(std::optional<QColor> c)
{
    m_strike = c;
    update();
}

void OneLine::setAlignment(Qt::Alignment a)
{
    m_align = a;
    update();
}

// Cut to the contents rectangle, so margins set on the label take room from the text.
QString OneLine::shownText() const
{
    if (m_named)
        return kit::PlainText::fitNames(*m_named, m_font, contentsRect().width());
    return kit::PlainText::elide(m_text, QFontMetricsF(m_font), contentsRect().width());
}

// Asks for room for the whole text, not the cut one, so the label can grow back. A text 50.3 wide
// needs 51 plus the trailing 1, so 52 before margins.
QSize OneLine::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    const QMargins m = contentsMargins();
    const qreal h = m_look.place == LineLook::Place::LineBox ? m_look.box.height(m_look.natural) : fm.height();
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + m_look.trailing + m.left() + m.right(),
                 int(std::ceil(h)) + m.top() + m.bottom());
}

QSize OneLine::minimumSizeHint() const
{
    return QSize(m_look.minWidth, sizeHint().height());
}

void OneLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF fm(m_font);
    const QRect box = contentsRect();
    const QString s = shownText();
    p.setFont(m_font);
    p.setPen(m_color);
    const qreal w = fm.horizontalAdvance(s);
    // QRect::right() is the last pixel inside, so the edge is one further: in a box from 0 to 99,
    // a text 30 wide starts at 70.
    const qreal x = (m_align & Qt::AlignRight)     ? box.right() + 1 - w
                    : (m_align & Qt::AlignHCenter) ? box.left() + (box.width() - w) / 2
                                                   : box.left();
    qreal base = 0;
    switch (m_look.place) {
    case LineLook::Place::TextCentre:
        // As the painter places text in a box: the laid line's own height, fallback faces included.
        p.drawText(QRectF(box), int(m_align | Qt::AlignVCenter) | Qt::TextSingleLine, s);
        // The painter has already placed the text here; this baseline only serves the strike
        // below.
        base = box.top() + (box.height() - fm.height()) / 2 + fm.ascent();
        break;
    case LineLook::Place::LineBox:
        base = box.top() + m_look.box.firstBaseline(m_font, m_look.natural);
        p.drawText(QPointF(x, base), s);
        break;
    case LineLook::Place::FontCentre:
        base = box.top() + (box.height() - fm.height()) / 2 + fm.ascent();
        p.drawText(QPointF(x, base), s);
        break;
    }
    if (m_strike)
        p.fillRect(QRectF(x, base - fm.ascent() * 0.3, w, 1), *m_strike);
}

} // namespace varno::parts
