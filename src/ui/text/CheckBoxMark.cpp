/*
 * Measures and paints checkboxes sized from the text beside them, and draws one-line memo previews
 * as a checkbox item, a bullet item or plain text. The CheckBox functions hold the shared
 * geometry: the mark widget and the preview line both paint through them, so box, baseline and
 * text stay aligned. The static NotePreviewLine::paint does all the line drawing and keeps no
 * state, which lets it serve callers that have no widget.
 */
#include "ui/text/CheckBoxMark.h"
#include "ui/kit/PlainText.h"

#include "ui/text/NoteEditor.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace varno::text {

namespace CheckBox {

qreal side(qreal s)
{
    // Rounds to a whole number, so sizeHint's cast to int loses nothing: 14.5 gives 12.47 and then
    // 12, 16 gives 13.76 and then 14.
    return std::floor(s * 0.86 + 0.5);
}

qreal baselineFromTop(qreal s)
{
    // Puts the middle of the box at half the capital height above the baseline, so it lines up
    // with the letters rather than with the line box.
    return side(s) / 2 + QFontMetricsF(Brand::nsFont(s, 400)).capHeight() / 2;
}

qreal gap(qreal s)
{
    return 3 + QFontMetricsF(Brand::nsFont(s, 400)).horizontalAdvance(QLatin1Char(' ')) - 0.008 * s;
}

std::optional<Split> split(const QString &line)
{
    qsizetype i = 0;
    // Only plain spaces count as indent; they are dropped from the returned text too.
    while (i < line.size() && line[i] == u' ')
        ++i;
    const QString rest = line.mid(i);
    const auto box = NoteSyntax::checkbox(rest);
    if (!box)
        return std::nullopt;
    return Split{*box, NoteSyntax::stripLineMarker(rest)};
}

void paint(QPainter &p, QPointF topLeft, qreal fontSize, bool checked)
{
    const qreal s = side(fontSize);
    const QRectF sq(topLeft, QSizeF(s, s));
    // The corner radius and the tick are fractions of the side, so they scale with the box; the
    // pen widths stay fixed.
    const qreal radius = s * 4.5 / 16;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (checked) {
        QPainterPath path;
        path.addRoundedRect(sq, radius, radius);
        p.fillPath(path, T::accent());
        QPen pen(T::window(), 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath tick;
        tick.moveTo(sq.topLeft() + QPointF(0.25 * s, 0.51 * s));
        tick.lineTo(sq.topLeft() + QPointF(0.42 * s, 0.72 * s));
        tick.lineTo(sq.topLeft() + QPointF(0.76 * s, 0.31 * s));
        p.drawPath(tick);
    } else {
        // An inner stroke: the outline lies inside the box edge.
        QPainterPath path;
        // The inset 0.65 is half the 1.3 pen, and the radius shrinks by the same amount to keep
        // the corners parallel to the box edge.
        path.addRoundedRect(sq.adjusted(0.65, 0.65, -0.65, -0.65), radius - 0.65, radius - 0.65);
        p.setPen(QPen(T::alpha(T::ink(), 0.32), 1.3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPath(path);
    }
    p.restore();
}

} // namespace CheckBox

CheckBoxMark::CheckBoxMark(bool checked, qreal fontSize, QWidget *parent)
    : QWidget(parent), m_checked(checked), m_size(fontSize)
{
    setFixedSize(sizeHint());
}

QSize CheckBoxMark::sizeHint() const
{
    const int s = int(CheckBox::side(m_size));
    return {s, s};
}

void CheckBoxMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    CheckBox::paint(p, QPointF(0, 0), m_size, m_checked);
}

NotePreviewLine::NotePreviewLine(const QString &line, qreal size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_line(line), m_size(size), m_color(color)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NotePreviewLine::setLine(const QString &line)
{
    if (line == m_line)
        return;
    m_line = line;
    update();
}

void NotePreviewLine::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

QSize NotePreviewLine::sizeHint() const
{
    const QFontMetricsF fm(Brand::nsFont(m_size, 400));
    // The width is measured on the raw line, marker included, with 30 added; the height is rounded
    // up so that a fractional font height still fits.
    return QSize(int(fm.horizontalAdvance(m_line)) + 30, int(std::ceil(fm.height())));
}

void NotePreviewLine::paint(QPainter &p, const QRectF &r, const QString &line, qreal size, const QColor &color)
{
    const QFont font = Brand::nsFont(size, 400);
    const QFontMetricsF fm(font);
    const qreal baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    auto drawText = [&](qreal x, const QString &t, const QColor &c, bool strike) {
        // Elides to the room left of the right edge, which is clamped at zero when the text would
        // start beyond it.
        const QString shown = kit::PlainText::elide(t, QFontMetricsF(font), qMax<qreal>(0, r.right() - x));
        QFont f = font;
        f.setStrikeOut(strike);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QPointF(x, baseline), shown);
    };
    if (const auto box = CheckBox::split(line)) {
        // Works back from the text baseline to the top of the box, so both sit right whatever the
        // height of the rectangle.
        const qreal top = baseline - CheckBox::baselineFromTop(size);
        CheckBox::paint(p, QPointF(r.left(), top), size, box->checked);
        const qreal x = r.left() + CheckBox::side(size) + CheckBox::gap(size);
        // A checked item ignores the caller's colour: it is dimmed and struck through.
        drawText(x, box->rest, box->checked ? T::dim3() : color, box->checked);
    } else if (line.startsWith(QStringLiteral("· "))) {
        // Bullet measures are set for size 14.5 and scale from there: at 14.5 the dot is 5 wide,
        // starts at 5.5 and the text at 25; at 29 each doubles.
        const qreal u = size / 14.5;
        const qreal d = 5 * u;
        const qreal mid = baseline - fm.xHeight() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(T::dim1());
        p.drawEllipse(QRectF(r.left() + 5.5 * u, mid - d / 2, d, d));
        // Skips the two marker characters, the dot and its space, since the ellipse stands in for
        // them.
        drawText(r.left() + 25 * u, line.mid(2), color, false);
    } else {
        drawText(r.left(), line, color, false);
    }
    p.restore();
}

void NotePreviewLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_line, m_size, m_color);
}

} // namespace varno::text
