#pragma once
// The row of one personal card in the works list: a status dot, the title, the lead of its memo
// and, at the right, "지금 하는 중" or how long ago the card was written or read. Rows are
// painted by the list (no widget per card); this file gives the pure texts, the heights and
// the painter.
#include "model/Records.h"

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QTimeZone>

class QPainter;

namespace varno {
class UIState;
}

namespace varno::parts::WorkRow {

// Whole calendar days in `tz` from the day of `since` to the day of `now`; 0 when negative.
qint64 days(const QDateTime &since, const QDateTime &now, const QTimeZone &tz);
// "방금 다시 읽음", "방금", "오늘", "어제" or "<n>일 전" (n ≥ 2). The hour rules come before the
// calendar: a card written at 23:50 reads "방금" at 00:30.
QString ageText(const Card &card, const QDateTime &now, const QTimeZone &tz = QTimeZone::systemTimeZone());
// The card's reference date is a week old or more (its age text turns to the accent).
bool stale(const Card &card, const QDateTime &now, const QTimeZone &tz = QTimeZone::systemTimeZone());

// What one row shows. Colours are resolved at paint time, so the accent follows a change.
struct Value {
    QString title;    // the card's text on one line
    QString lead;     // the memo's first non-empty block with its marker; empty: no memo line
    QString trailing; // "지금 하는 중" or the age text
    bool accentTrailing = false;
    bool isNow = false;
    QColor trailingColor() const;
    bool operator==(const Value &) const = default;
};
Value value(const Card &card, bool isNow, const QDateTime &now, const QTimeZone &tz = QTimeZone::systemTimeZone());

// Row heights, known without laying out any text.
qreal height(bool hasLead);
inline qreal height(const Value &v)
{
    return height(!v.lead.isEmpty());
}
// The same from the card alone (its memo decides), without building the row's texts.
qreal height(const Card &card);

// How a row is painted right now: its value and its animated states (0..1).
struct Paint {
    const Value *value = nullptr;
    qreal hover = 0; // the wash behind the row
    qreal now = 0;   // the filled accent dot
};
// Paints a row into `row`, the rectangle of its hover wash (texts sit 8 in from its sides).
void paint(QPainter &p, const QRectF &row, const Paint &ctx);
// Where the title is drawn inside a row of that rectangle (for an editor placed over it).
QRectF titleRect(const QRectF &row, const Value &v);

// What a screen reader says for the row: title, memo lead and the trailing label.
QString accessibleText(const Value &v);

// The row's click: opens the card's panel, or closes it when it is the open one.
void toggleOpen(varno::UIState &ui, const QUuid &card);

} // namespace varno::parts::WorkRow
