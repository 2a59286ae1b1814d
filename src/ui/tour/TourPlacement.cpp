#include "ui/tour/TourPlacement.h"

#include <algorithm>
#include <cmath>

namespace varno::tour::tourplace {

namespace {

// A rectangle in the upward frame: left, bottom, right, top.
struct Up {
    double left, bottom, right, top;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
    double midX() const { return (left + right) / 2; }
};

Up up(const QRectF &r, double flip)
{
    return {r.left(), flip - r.bottom(), r.right(), flip - r.top()};
}

QPointF down(double x, double yUp, double flip)
{
    return {x, flip - yUp};
}

Up itemOr(const std::optional<QRectF> &item, const Up &vf)
{
    if (item)
        return {item->left(), vf.top, item->right(), vf.top}; // only its x counts
    return {vf.right - 220, vf.top, vf.right - 220 + 60, vf.top + 22};
}

} // namespace

double nearest(double v)
{
    return std::round(v); // halves away from zero
}

int screenFor(const QList<Screen> &screens, int primary, const std::optional<QRectF> &item)
{
    if (screens.isEmpty())
        return -1;
    if (item) {
        const QPointF c = item->center();
        for (int i = 0; i < screens.size(); ++i)
            if (screens[i].frame.contains(c))
                return i;
    }
    return primary >= 0 && primary < screens.size() ? primary : 0;
}

QPointF centered(double width, double frac, const std::optional<QRectF> &window, const QRectF &visible, double flip)
{
    if (window) {
        const Up w = up(*window, flip);
        return down(nearest(w.midX() - width / 2), nearest(w.top - std::max(frac * w.height(), 60.0)), flip);
    }
    const Up vf = up(visible, flip);
    return down(nearest(vf.midX() - width / 2), nearest(vf.top - frac * vf.height()), flip);
}

QPointF underItem(double width, const std::optional<QRectF> &item, const QRectF &visible, double flip)
{
    const Up vf = up(visible, flip);
    const Up it = itemOr(item, vf);
    const double left = std::max(vf.left + 12, it.midX() - width / 2 - 30);
    return down(nearest(std::min(vf.right - width - 12, left)), vf.top - 17, flip);
}

QPointF mateOrigin(const std::optional<QRectF> &item, const QRectF &visible, double flip)
{
    const Up vf = up(visible, flip);
    const Up it = itemOr(item, vf);
    const double left = std::max(vf.left + 6, it.right - 320 + 20);
    return down(nearest(std::min(vf.right - 326, left)), vf.top - 6, flip);
}

QPointF besideMate(const std::optional<QRectF> &item, const QRectF &visible, double flip)
{
    const Up vf = up(visible, flip);
    const double x = std::max(vf.left + 12, mateOrigin(item, visible, flip).x() - 36 - 320);
    return down(x, vf.top - 33, flip);
}

QPointF toastOrigin(const QRectF &visible, double flip)
{
    const Up vf = up(visible, flip);
    return down(vf.right - 12 - 300, vf.top - 9, flip);
}

QRectF panelFrame(const QPointF &origin, const QSizeF &size)
{
    return {origin.x() - kMargin, origin.y() - kMargin, size.width(), size.height()};
}

QRectF dimRect(const Screen &screen)
{
    return {screen.frame.left(), screen.visible.top(), screen.frame.width(),
            screen.frame.bottom() - screen.visible.top()};
}

} // namespace varno::tour::tourplace
