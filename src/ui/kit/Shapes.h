#pragma once
// Shapes shared by every painted control: continuous-corner rounded rectangles, capsules,
// hairlines and soft shadows painted from a cache (never a QGraphicsEffect, so a widget's
// fade and its shadow do not compete for the one effect slot).
#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace varno::kit::Shapes {

// A rounded rectangle whose corners ease into the edges (curvature continuous), like the
// "continuous" corner style; falls back to circular corners when the rectangle is too small.
QPainterPath continuousRect(const QRectF &r, qreal radius);
// A stadium: radius half the shorter side.
QPainterPath capsule(const QRectF &r);
// The same path inset so that a stroke of `width` lies inside the original edge.
QPainterPath insetStrokePath(const QRectF &r, qreal radius, qreal width, bool continuous = true);

// A line one device pixel thick.
void hairline(QPainter &p, QPointF a, QPointF b, const QColor &c);

struct Shadow {
    QColor color{20, 19, 15, 36};
    qreal blur = 12;       // blur radius in points
    QPointF offset{0, 8};
};

// Paints the soft shadow of a rounded rectangle. The blurred image is cached per size,
// radius, blur, colour and scale; the cache is bounded.
void paintShadow(QPainter &p, const QRectF &shape, qreal radius, const Shadow &s);
// How far a shadow reaches outside its shape (for widget margins).
qreal shadowReach(const Shadow &s);
// The cached image itself (exposed for tests).
QPixmap shadowPixmap(QSizeF shape, qreal radius, qreal blur, const QColor &c, qreal dpr);
int shadowCacheSize();

} // namespace varno::kit::Shapes
