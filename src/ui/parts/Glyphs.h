#pragma once
// Small drawn glyphs that screens embed: the tick of check boxes, the tick of finish buttons,
// the play triangle of start buttons and the cloud of the thoughts count. Each is a painter
// function (for painted rows and buttons) and a widget that takes no clicks.
#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace varno::parts {

namespace glyph {
// The filled outline of the tick (design box 9 × 7) stroked `line` wide horizontally and mapped
// onto `frame`; the stroke scales with the frame's vertical stretch like the drawing does.
QPainterPath checkOutline(const QRectF &frame, qreal line);
// The finish tick (design box 11 × 9), likewise.
QPainterPath doneOutline(const QRectF &frame, qreal line);
// The play triangle with softened corners, 9 × 10, its box at `topLeft`.
QPainterPath play(QPointF topLeft = {});
// The cloud outline for any rectangle (drawn 15 × 10 in the status pill, 14 × 10 in its popover).
QPainterPath cloud(const QRectF &r);

void paintCheck(QPainter &p, const QRectF &frame, const QColor &c, qreal line);
void paintDone(QPainter &p, const QRectF &frame, const QColor &c, qreal line);
void paintPlay(QPainter &p, QPointF topLeft, const QColor &c);
// Filled and outlined (1.1 wide, round joins) in one colour.
void paintCloud(QPainter &p, const QRectF &r, const QColor &c);

inline constexpr QSizeF playSize{9, 10};
} // namespace glyph

// A glyph widget draws in its colour, or in its palette's text colour when none is set, so a
// parent can recolour it like a foreground style.
class GlyphView : public QWidget
{
    Q_OBJECT
public:
    void setColor(const QColor &c);
    QColor color() const;
    QSize sizeHint() const override;

protected:
    GlyphView(QSizeF size, QColor color, QWidget *parent);
    QSizeF m_size;
    QColor m_color;
};

class CheckGlyph : public GlyphView
{
    Q_OBJECT
public:
    CheckGlyph(QColor color, qreal width, qreal height, qreal line, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_line;
};

class DoneGlyph : public GlyphView
{
    Q_OBJECT
public:
    DoneGlyph(qreal width, qreal height, qreal line, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_line;
};

class PlayGlyph : public GlyphView
{
    Q_OBJECT
public:
    explicit PlayGlyph(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

class CloudGlyph : public GlyphView
{
    Q_OBJECT
public:
    CloudGlyph(QColor color, QSizeF size = {15, 10}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace varno::parts
