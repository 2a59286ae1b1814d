#pragma once
// Rules drawn half a point thin: at a device pixel ratio of 1 a half-pixel fill draws nothing,
// so the rule takes one whole device pixel, the one its middle falls in.
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>

#include <cmath>

namespace varno::parts {

inline QRectF hairlineRect(const QRectF &r, qreal dpr)
{
    const qreal px = 1.0 / (dpr > 0 ? dpr : 1.0);
    const auto snap = [px](qreal middle) { return std::floor(middle / px) * px; };
    QRectF out = r;
    if (r.height() <= r.width() && r.height() <= px) {
        out.setTop(snap(r.center().y()));
        out.setHeight(px);
    } else if (r.width() < r.height() && r.width() <= px) {
        out.setLeft(snap(r.center().x()));
        out.setWidth(px);
    }
    return out;
}

// Fills the thin rectangle `r` (a rule across or down) on whole device pixels.
inline void fillHairline(QPainter &p, const QRectF &r, const QColor &c)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.fillRect(hairlineRect(r, dpr), c);
}

} // namespace varno::parts
