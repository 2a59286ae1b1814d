/*
 * Works out where the tour's cards, their windows and the dim go, as pure functions that keep no
 * state. The card rules turn Qt rectangles into the upward frame, measure down from a top edge or
 * in from the sides, and turn the result back into a Qt point. clearOf, panelFrame, cardWindow and
 * dimRect have no rule stated upwards and stay in Qt coordinates throughout. A caller needs the
 * same flip for each rectangle of one call, or the heights no longer agree.
 */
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

// Qt's larger bottom becomes the smaller y: with flip 1080, a rectangle from y 32 to 1080 gets top
// 1048 and bottom 0, so height() stays positive.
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
        // QRectF::contains counts the edges, so a centre on the border of two screens goes to the
        // earlier one in the list.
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
        // The drop from the window's top is at least 60: at frac 0.2 a window 600 high gives 120,
        // one 200 high gives 60 instead of 40. Rounding comes before the flip because halves
        // differ: with flip 1080, 700.5 up becomes 701 and so 379 down, while rounding 379.5 down
        // would give 380.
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
    // The right limit is applied last, so it wins over the left one when the area is too narrow
    // for both. For a width of 300 on 0 to 1920 with no item, the left is 1730 - 150 - 30 = 1550,
    // under the limit of 1608.
    return down(nearest(std::min(vf.right - width - 12, left)), vf.top - 17, flip);
}

QPointF mateOrigin(const std::optional<QRectF> &item, const QRectF &visible, double flip)
{
    const Up vf = up(visible, flip);
    const Up it = itemOr(item, vf);
    // Takes the card as 320 wide and lets it reach 20 past the item's right edge; the 326 below is
    // that width plus a 6 gap.
    const double left = std::max(vf.left + 6, it.right - 320 + 20);
    return down(nearest(std::min(vf.right - 326, left)), vf.top - 6, flip);
}

QPointF besideMate(const std::optional<QRectF> &item, const QRectF &visible, double flip)
{
    const Up vf = up(visible, flip);
    // Starts from the mate card's final, already clamped x and leaves 36 between the two: a mate
    // card at 1460 puts this one at 1104.
    const double x = std::max(vf.left + 12, mateOrigin(item, visible, flip).x() - 36 - 320);
    return down(x, vf.top - 33, flip);
}

QPointF toastOrigin(const QRectF &visible, double flip)
{
    const Up vf = up(visible, flip);
    return down(vf.right - 12 - 300, vf.top - 9, flip);
}

QPointF clearOf(const QRectF &card, const std::vector<QRectF> &avoid, const QRectF &bounds, double gap)
{
    const auto clear = [&](const QRectF &r) {
        // Only the card is grown by the gap. QRectF::intersects does not count touching edges, so
        // a spot exactly `gap` away passes, which the candidates below rely on.
        const QRectF grown = r.adjusted(-gap, -gap, gap, gap);
        return std::none_of(avoid.begin(), avoid.end(), [&](const QRectF &a) { return grown.intersects(a); });
    };
    // A card that is already clear stays put even if it reaches outside `bounds`; the bounds limit
    // only the alternatives.
    if (clear(card))
        return card.topLeft();
    const double w = card.width(), h = card.height();
    // The places worth trying: as placed, against the edges of the usable area, and just
    // beside each control on each side; every pairing of such an x and such a y.
    std::vector<double> xs{card.left(), bounds.left(), bounds.right() - w};
    std::vector<double> ys{card.top(), bounds.top(), bounds.bottom() - h};
    for (const QRectF &a : avoid) {
        xs.push_back(a.left() - gap - w);
        xs.push_back(a.right() + gap);
        ys.push_back(a.top() - gap - h);
        ys.push_back(a.bottom() + gap);
    }
    // Half a pixel of slack keeps fractional positions at an edge. When the card is wider or
    // higher than the bounds by more than that slack allows, no candidate is left and the card
    // stays as placed.
    const auto inside = [&](double v, double lo, double hi) { return v >= lo - 0.5 && v <= hi + 0.5; };
    xs.erase(std::remove_if(xs.begin(), xs.end(), [&](double x) { return !inside(x, bounds.left(), bounds.right() - w); }),
             xs.end());
    ys.erase(std::remove_if(ys.begin(), ys.end(), [&](double y) { return !inside(y, bounds.top(), bounds.bottom() - h); }),
             ys.end());
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    struct Spot {
        double cost;
        QPointF at;
    };
    std::vector<Spot> spots;
    spots.reserve(xs.size() * ys.size());
    for (const double x : xs)
        for (const double y : ys) {
            // Squared distance is enough for ranking. A 50 by 50 card at (100, 100) over a control
            // at (130, 110) sized 40 by 20, gap 8, can move left to x 72 (cost 784) or down to y
            // 138 (cost 1444), so left is tried first.
            const double dx = x - card.left(), dy = y - card.top();
            spots.push_back({dx * dx + dy * dy, QPointF(x, y)});
        }
    std::sort(spots.begin(), spots.end(), [](const Spot &a, const Spot &b) { return a.cost < b.cost; });
    for (const Spot &s : spots)
        if (clear(QRectF(s.at, card.size())))
            return s.at;
    return card.topLeft();
}

QRectF panelFrame(const QPointF &origin, const QSizeF &size)
{
    // `size` already includes both margins, so only the origin moves: a 300 wide card at x 500
    // comes with width 492 and its window starts at 404.
    return {origin.x() - kMargin, origin.y() - kMargin, size.width(), size.height()};
}

QRect cardWindow(const QRect &card, int margin, const QRect &bounds)
{
    const QRect grown = card.adjusted(-margin, -margin, margin, margin);
    if (bounds.isEmpty())
        return grown;
    // Each side keeps its room up to the edge of the free area, and at least reaches the card.
    const int left = std::max(grown.left(), std::min(bounds.left(), card.left()));
    // With a margin of 96 and bounds starting at 32, a card at y 40 gets a window top of 32,
    // leaving 8 of room. A card at y 20 gets 20: the inner min keeps the window from cutting into
    // a card that lies outside the bounds.
    const int top = std::max(grown.top(), std::min(bounds.top(), card.top()));
    const int right = std::min(grown.right(), std::max(bounds.right(), card.right()));
    const int bottom = std::min(grown.bottom(), std::max(bounds.bottom(), card.bottom()));
    // QRect's right() and bottom() are the last pixels inside, and this constructor takes the same
    // inclusive corners, so no one-pixel correction is needed.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRectF dimRect(const Screen &screen)
{
    return {screen.frame.left(), screen.visible.top(), screen.frame.width(),
            screen.frame.bottom() - screen.visible.top()};
}

} // namespace varno::tour::tourplace
