/*
 * Turns zoom and pan gestures into the square of image pixels under the crop circle. The gesture
 * methods go through setZoom or clamp, which hold zoom and offset within limits derived from the
 * image size, and rect maps the result back to pixels.
 */
#include "ui/account/CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace varno::account {

CropGeometry::CropGeometry(QSizeF pixels) : px(pixels) {}

double CropGeometry::base() const
{
    const double shorter = std::min(px.width(), px.height());
    return shorter > 0 ? circle / shorter : 1;
}

QSizeF CropGeometry::shown() const
{
    return {px.width() * zoom * base(), px.height() * base() * zoom};
}

QSizeF CropGeometry::limit() const
{
    const QSizeF s = shown();
    return {std::max((s.width() - circle) / 2, 0.0), std::max((s.height() - circle) / 2, 0.0)};
}

QPointF CropGeometry::clamp(QPointF p) const
{
    const QSizeF l = limit();
    auto axis = [](double v, double lim) {
        if (!(v >= -lim)) // NaN too
            v = -lim;
        if (v > lim)
            v = lim;
        return v;
    };
    return {axis(p.x(), l.width()), axis(p.y(), l.height())};
}

void CropGeometry::setZoom(double z)
{
    zoom = std::isnan(z) ? 1 : std::clamp(z, 1.0, 4.0);
    offset = clamp(offset);
    dragStart = offset;
}

void CropGeometry::drag(QPointF translation)
{
    offset = clamp(dragStart + translation);
}

void CropGeometry::slide(double value)
{
    setZoom(value);
    zoomStart = zoom;
}

void CropGeometry::scroll(double delta)
{
    // A delta of 100 multiplies the zoom by 1.5, before the clamp.
    setZoom((delta / 200 + 1) * zoom);
    zoomStart = zoom;
}

QRectF CropGeometry::rect() const
{
    // A 440 by 880 image at zoom 1 has scale 0.5 and side 440; centred, the square starts at x 0,
    // y 220. Moving the image right moves the square left, hence the subtracted offset.
    const double s = base() * zoom;
    const double side = circle / s;
    auto axis = [side](double size, double off, double scale) {
        double v = size / 2 - off / scale - side / 2;
        if (!(v >= 0))
            v = 0;
        if (size - side < v)
            v = size - side;
        return v;
    };
    return {axis(px.width(), offset.x(), s), axis(px.height(), offset.y(), s), side, side};
}

} // namespace varno::account
