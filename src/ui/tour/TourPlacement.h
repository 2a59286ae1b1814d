#pragma once
// Where the tour's cards go. The rules are stated with y growing upwards from the bottom of the
// primary screen; Qt's screens have y growing downwards. Each helper takes Qt rectangles, works in
// the upward frame (flip = the primary screen's height) and hands back Qt points, so rounding of
// halves away from zero happens where the rules put it.

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

namespace varno::tour::tourplace {

inline constexpr double kMargin = 96; // transparent margin around every card

// The whole number nearest to v, halves away from zero.
double nearest(double v);

struct Screen {
    QRectF frame;   // Qt coordinates
    QRectF visible; // without panels and docks
};

// The screen whose frame holds the item's centre; else the primary; else the first. -1: none.
int screenFor(const QList<Screen> &screens, int primary, const std::optional<QRectF> &item);

// `flip` is the primary screen's height: y-up = flip − y-down.
QPointF centered(double width, double frac, const std::optional<QRectF> &window, const QRectF &visible, double flip);
QPointF underItem(double width, const std::optional<QRectF> &item, const QRectF &visible, double flip);
QPointF mateOrigin(const std::optional<QRectF> &item, const QRectF &visible, double flip);
QPointF besideMate(const std::optional<QRectF> &item, const QRectF &visible, double flip);
QPointF toastOrigin(const QRectF &visible, double flip);

// Where a card goes so that it covers none of `avoid` (the window's controls): `card` as the
// rules place it when that covers none; otherwise the nearest place, within `bounds` (the
// screen's usable area), that keeps `gap` clear of every one of them, beside the window where
// it has room. When no place is clear, `card` as placed. All in Qt coordinates.
QPointF clearOf(const QRectF &card, const std::vector<QRectF> &avoid, const QRectF &bounds, double gap = 8);

// The window of a card whose top-left is `origin` and whose size with margins is `size`.
QRectF panelFrame(const QPointF &origin, const QSizeF &size);
// The window of a card whose top-left is `card.topLeft()`, with `margin` of transparent room for
// its shadow on every side, cut where that room would pass the edge of `bounds` (the area the
// desktop leaves free: below GNOME's top bar, beside a panel). A window manager would push such a
// window back inside, carrying the card away from where it was placed and from where the app
// reports it. The card itself is never cut or moved; the card sits at
// `card.topLeft() - frame.topLeft()` inside the window. An empty `bounds`: nothing is cut.
QRect cardWindow(const QRect &card, int margin, const QRect &bounds);
// The dim: the whole screen below the top of its visible area.
QRectF dimRect(const Screen &screen);

} // namespace varno::tour::tourplace
