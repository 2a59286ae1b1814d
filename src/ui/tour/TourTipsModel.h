#pragma once
// What the in-app tips show and where, as plain values: which tip (or the closing pill), its
// texts, the ring around the pointed control and the card's place beside it. The tip layer
// widget only applies these.

#include "ui/tour/Tour.h"

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace varno::tour::tourtips {

// The ring a pointed control wears: its corner radius and how far it reaches outside the
// control on each side.
struct Ring {
    qreal radius = 0;
    QMarginsF grow;
    bool operator==(const Ring &) const = default;
};
Ring ringFor(Tour::Target target);
// The ring's own outline around the control's rectangle.
QRectF ringRect(Tour::Target target, const QRectF &control);

// "‘보고서 정리’를 눌러보세요." for the current item's title; `fallback` without one.
QString titleTip(const std::optional<QString> &nowTitle, const QString &fallback);

struct Input {
    bool active = false;
    TourStep step = TourStep::welcome;
    TourMode mode = TourMode::personal;
    int tip = 0;
    Tour::Progress progress;
    std::optional<QString> nowTitle; // the now item's title, none without one
};
Input inputOf(const Tour &tour, const std::optional<QString> &nowTitle);

struct View {
    enum class Kind { none, card, pill, closing };
    Kind kind = Kind::none;
    std::optional<Tour::Target> target; // the control it points at; none for the closing pill
    int identity = 0;                   // a new index is a new card, with its own entrance
    QString title;
    QString body;
    std::optional<QString> btn;
    qreal width = 0;
    bool fit = false;
    Tour::Progress progress; // the card's dots
    bool operator==(const View &) const = default;
};
View view(const Input &in);

// Top-left corner of the card or pill for `target` inside a layer of `layer` size, beside the
// control at `anchor` (layer coordinates, y downwards).
QPointF placeFor(Tour::Target target, const QRectF &anchor, const QSizeF &layer);
// The closing pill: centred, 28 above the bottom edge.
QPointF placeClosing(const QSizeF &pill, const QSizeF &layer);

} // namespace varno::tour::tourtips
