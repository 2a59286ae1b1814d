/*
 * Draws small glyphs from outlines laid out on fixed design grids. The ticks are strokes turned
 * into fillable outlines by scaledStroke(), the play triangle is only shifted, and the cloud is
 * scaled point by point to its rectangle. The paint functions can be called with any painter, and
 * the widgets at the end call those same functions with the size and colour kept in GlyphView, so
 * both routes give the same picture.
 */
#include "ui/parts/Glyphs.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <cmath>

namespace varno::parts {

namespace glyph {

namespace {

// Strokes a design-box path with the design width that becomes `line` after the horizontal
// scale, then maps the box onto the frame (the vertical scale stretches the stroke too).
QPainterPath scaledStroke(const QPainterPath &design, QSizeF box, const QRectF &frame, qreal line)
{
    // An empty frame returns before the scales are used; a width of 0 would otherwise make the
    // stroke width below a division by zero.
    if (frame.width() <= 0 || frame.height() <= 0)
        return {};
    const qreal sx = frame.width() / box.width();
    const qreal sy = frame.height() / box.height();
    QPainterPathStroker s;
    // A box 9 × 7 mapped to a frame 18 × 7 has scales 2 and 1. For a line of 2 the design stroke
    // is 1 wide, which comes out 2 wide across and 1 high.
    s.setWidth(line / sx);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    const QPainterPath outline = s.createStroke(design);
    QTransform t;
    // QTransform applies the later call first, so points are scaled about the origin and then
    // moved to the frame. Swapping the two calls would scale the frame's position as well.
    t.translate(frame.x(), frame.y());
    t.scale(sx, sy);
    return t.map(outline);
}

// Saves and restores the painter, so a row that paints a glyph among other things keeps its own
// pen, brush and hints.
void fill(QPainter &p, const QPainterPath &path, const QColor &c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
    p.restore();
}

} // namespace

QPainterPath checkOutline(const QRectF &frame, qreal line)
{
    QPainterPath d;
    d.moveTo(1, 3.6);
    d.lineTo(3.4, 5.8);
    d.lineTo(8, 1.2);
    return scaledStroke(d, {9, 7}, frame, line);
}

QPainterPath doneOutline(const QRectF &frame, qreal line)
{
    QPainterPath d;
    d.moveTo(1, 4.6);
    d.lineTo(4, 7.5);
    d.lineTo(10, 1.2);
    return scaledStroke(d, {11, 9}, frame, line);
}

// The corners are rounded by curves whose control points lie near the sharp tips. There is no
// scaling; the offset is added to every point.
QPainterPath play(QPointF o)
{
    auto at = [o](qreal x, qreal y) { return o + QPointF(x, y); };
    QPainterPath p;
    p.moveTo(at(1, 1.2));
    p.lineTo(at(1, 8.8));
    p.quadTo(at(1, 9.6), at(1.9, 9.3));
    p.lineTo(at(7.9, 5.5));
    p.quadTo(at(8.3, 4.95), at(7.9, 4.4));
    p.lineTo(at(1.9, 0.7));
    p.quadTo(at(1, 0.4), at(1, 1.2));
    p.closeSubpath();
    return p;
}

// Coordinates are on a 15 × 10 grid stretched to the rectangle. The control point at −0.4 lies
// above the box but only pulls the curve, whose top stays at about 0.7.
QPainterPath cloud(const QRectF &r)
{
    const qreal ux = r.width() / 15, uy = r.height() / 10;
    auto at = [&](qreal a, qreal b) { return QPointF(r.x() + a * ux, r.y() + b * uy); };
    QPainterPath p;
    p.moveTo(at(4, 9));
    p.lineTo(at(11.6, 9));
    p.cubicTo(at(13.3, 9), at(14.6, 3.6), at(11.9, 3.2));
    p.cubicTo(at(11.2, 0.3), at(6.6, -0.4), at(4.6, 3));
    p.cubicTo(at(1.6, 3), at(0.9, 8.4), at(4, 9));
    p.closeSubpath();
    return p;
}

void paintCheck(QPainter &p, const QRectF &frame, const QColor &c, qreal line)
{
    fill(p, checkOutline(frame, line), c);
}

void paintDone(QPainter &p, const QRectF &frame, const QColor &c, qreal line)
{
    fill(p, doneOutline(frame, line), c);
}

void paintPlay(QPainter &p, QPointF topLeft, const QColor &c)
{
    fill(p, play(topLeft), c);
}

void paintCloud(QPainter &p, const QRectF &r, const QColor &c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The pen does not scale with the rectangle and adds 0.55 around the outline. At 15 × 10 the
    // flat base at 9 thus reaches 9.55, still inside the box.
    QPen pen(c, 1.1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(c);
    p.drawPath(cloud(r));
    p.restore();
}

} // namespace glyph

GlyphView::GlyphView(QSizeF size, QColor color, QWidget *parent) : QWidget(parent), m_size(size), m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside the constructor this call resolves to GlyphView's own sizeHint(), which needs m_size
    // to be set already.
    setFixedSize(sizeHint());
}

void GlyphView::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

// An invalid colour means none was set. The palette is looked up at each call, so DoneGlyph and
// PlayGlyph, which pass no colour, follow a palette change on their next paint.
QColor GlyphView::color() const
{
    return m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
}

// Rounds up, so a glyph 8.5 wide gets a widget 9 wide. The tick and cloud widgets still draw at
// the exact m_size from the top left corner.
QSize GlyphView::sizeHint() const
{
    return QSize(int(std::ceil(m_size.width())), int(std::ceil(m_size.height())));
}

CheckGlyph::CheckGlyph(QColor color, qreal width, qreal height, qreal line, QWidget *parent)
    : GlyphView({width, height}, color, parent), m_line(line)
{
}

void CheckGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    glyph::paintCheck(p, QRectF(QPointF(0, 0), m_size), color(), m_line);
}

DoneGlyph::DoneGlyph(qreal width, qreal height, qreal line, QWidget *parent)
    : GlyphView({width, height}, QColor(), parent), m_line(line)
{
}

void DoneGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    glyph::paintDone(p, QRectF(QPointF(0, 0), m_size), color(), m_line);
}

PlayGlyph::PlayGlyph(QWidget *parent) : GlyphView(glyph::playSize, QColor(), parent) {}

void PlayGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    glyph::paintPlay(p, {0, 0}, color());
}

CloudGlyph::CloudGlyph(QColor color, QSizeF size, QWidget *parent) : GlyphView(size, color, parent) {}

void CloudGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    glyph::paintCloud(p, QRectF(QPointF(0, 0), m_size), color());
}

} // namespace varno::parts
