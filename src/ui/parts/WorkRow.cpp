/*
 * Turns a card into a row's texts, measures the row and paints it, keeping no state between calls.
 * value() picks the texts from the card and the time passed in; layout() places them, and both
 * paint() and titleRect() take their positions from it, so an editor laid over the title meets the
 * drawn one. height() adds up the same paddings and line boxes on its own, so a new or moved part
 * must be entered there as well as in layout().
 */
#include "ui/parts/WorkRow.h"

#include "app/UIState.h"
#include "model/Memo.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace varno::parts::WorkRow {

namespace {

struct RowStyle {
    static constexpr qreal padTop = 8, padSide = 8, padBottom = 9;
    static constexpr qreal gap = 12;     // between dot, texts, spacer and the trailing label
    static constexpr qreal lineGap = 3;  // between title and memo line
    static constexpr qreal radius = 8;
    static constexpr qreal wash = 0.025;
    static constexpr qreal titleSize = 14.5;
    static constexpr qreal titleTracking = -0.145;
    static constexpr qreal memoSize = 12.5;
    static constexpr qreal trailingSize = 11.5;
    static constexpr qreal dot = 7;
    static constexpr qreal ring = 1.2;
    static constexpr qreal dotBaseline = 7.7325; // the dot's baseline guide below its top
    static constexpr qint64 hourMs = 3600 * 1000;
    static constexpr qint64 staleDays = 7;
};

const QString kNow = QStringLiteral("지금 하는 중");

QFont titleFont()
{
    QFont f = Font::sans(RowStyle::titleSize);
    f.setLetterSpacing(QFont::AbsoluteSpacing, RowStyle::titleTracking);
    return f;
}

qreal titleBox()
{
    return cssLine(RowStyle::titleSize).height(naturalLine(RowStyle::titleSize));
}

qreal memoBox()
{
    return cssLine(RowStyle::memoSize).height(naturalLine(RowStyle::memoSize));
}

// The age text and the stale check both count from this date, so reading a card again starts its
// age afresh.
QDateTime reference(const Card &card)
{
    return card.lastReadAt ? *card.lastReadAt : card.createdAt;
}

} // namespace

qint64 days(const QDateTime &since, const QDateTime &now, const QTimeZone &tz)
{
    if (!since.isValid() || !now.isValid())
        return 0;
    // Dates are taken in tz before subtracting, so 23:50 to 00:10 the next day counts as 1
    // although only 20 minutes passed.
    const qint64 n = since.toTimeZone(tz).date().daysTo(now.toTimeZone(tz).date());
    return n > 0 ? n : 0;
}

QString ageText(const Card &card, const QDateTime &now, const QTimeZone &tz)
{
    // A future date (clock set back) gives a negative interval, which counts as just now.
    if (card.lastReadAt && card.lastReadAt->msecsTo(now) < RowStyle::hourMs && *card.lastReadAt != card.createdAt)
        return QStringLiteral("방금 다시 읽음");
    // Also reached when the last reading equals the creation time, which counts as written, not as
    // read again.
    const QDateTime d = reference(card);
    if (d.msecsTo(now) < RowStyle::hourMs)
        return QStringLiteral("방금");
    const qint64 n = days(d, now, tz);
    if (n == 0)
        return QStringLiteral("오늘");
    if (n == 1)
        return QStringLiteral("어제");
    return QString::number(n) + QStringLiteral("일 전");
}

bool stale(const Card &card, const QDateTime &now, const QTimeZone &tz)
{
    // Calendar days, not hours: a card from the 1st turns stale as the 8th begins in tz.
    return days(reference(card), now, tz) >= RowStyle::staleDays;
}

QColor Value::trailingColor() const
{
    return isNow || accentTrailing ? T::accent() : T::dim3();
}

Value value(const Card &card, bool isNow, const QDateTime &now, const QTimeZone &tz)
{
    Value v;
    v.title = flatLine(card.text);
    v.lead = flatLine(Memo::lead(card.note));
    v.isNow = isNow;
    if (isNow) {
        // accentTrailing stays false here; trailingColor() gives the accent through isNow.
        v.trailing = kNow;
    } else {
        v.trailing = ageText(card, now, tz);
        v.accentTrailing = stale(card, now, tz);
    }
    return v;
}

qreal height(bool hasLead)
{
    qreal h = RowStyle::padTop + titleBox() + RowStyle::padBottom;
    if (hasLead)
        h += RowStyle::lineGap + memoBox();
    return h;
}

qreal height(const Card &card)
{
    // flatLine() never empties a text, so this agrees with the height taken from the finished
    // Value.
    return height(!Memo::lead(card.note).isEmpty());
}

namespace {

struct Geometry {
    qreal titleBaseline;
    qreal memoBaseline;
    qreal textX;
    qreal textW;
    qreal trailingX;
};

Geometry layout(const QRectF &row, const Value &v)
{
    Geometry g;
    const QFont tf = titleFont();
    g.titleBaseline = row.top() + RowStyle::padTop + cssLine(RowStyle::titleSize).firstBaseline(tf, naturalLine(RowStyle::titleSize));
    const QFont mf = Font::sans(RowStyle::memoSize);
    g.memoBaseline = row.top() + RowStyle::padTop + titleBox() + RowStyle::lineGap
                     + cssLine(RowStyle::memoSize).firstBaseline(mf, naturalLine(RowStyle::memoSize));
    // The trailing label keeps its full width; the texts take what is left.
    const qreal trailingW = QFontMetricsF(Font::sans(RowStyle::trailingSize)).horizontalAdvance(v.trailing);
    g.trailingX = row.right() - RowStyle::padSide - trailingW;
    g.textX = row.left() + RowStyle::padSide + RowStyle::dot + RowStyle::gap;
    // One gap on each side of an empty spacer. In a row from 0 to 400 with a label 50 wide,
    // trailingX is 342, textX 27 and textW 291; a row too narrow gives 0.
    g.textW = qMax<qreal>(0, g.trailingX - 2 * RowStyle::gap - g.textX);
    return g;
}

} // namespace

QRectF titleRect(const QRectF &row, const Value &v)
{
    const Geometry g = layout(row, v);
    // The whole width open to the title, not the width of its text.
    return QRectF(g.textX, row.top() + RowStyle::padTop, g.textW, titleBox());
}

void paint(QPainter &p, const QRectF &row, const Paint &ctx)
{
    if (!ctx.value)
        return;
    const Value &v = *ctx.value;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (ctx.hover > 0)
        p.fillPath(kit::Shapes::continuousRect(row, RowStyle::radius), inkAt(RowStyle::wash * ctx.hover));
    const Geometry g = layout(row, v);

    // The dot sits on the title's first line.
    const QRectF dot(row.left() + RowStyle::padSide, g.titleBaseline - RowStyle::dotBaseline, RowStyle::dot, RowStyle::dot);
    const qreal now = qBound<qreal>(0, ctx.now, 1);
    // The fill's opacity and the ring's colour follow the same value, so the dot changes as one.
    if (now > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(accentWash(now));
        p.drawEllipse(dot);
    }
    QPen ring(theme::mix(T::dim5(), T::accent(), now), RowStyle::ring, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen so the stroke's outer edge stays on the dot's: the path is 5.8 wide
    // and the ring brings it back to 7.
    const qreal in = RowStyle::ring / 2;
    p.drawEllipse(dot.adjusted(in, in, -in, -in));

    // The title is elided with the font it is drawn in, tracking included; other metrics would cut
    // it at the wrong place.
    const QFont tf = titleFont();
    p.setFont(tf);
    p.setPen(T::ink());
    p.drawText(QPointF(g.textX, g.titleBaseline), QFontMetricsF(tf).elidedText(v.title, Qt::ElideRight, g.textW));
    if (!v.lead.isEmpty()) {
        const QFont mf = Font::sans(RowStyle::memoSize);
        p.setFont(mf);
        p.setPen(T::dim2());
        p.drawText(QPointF(g.textX, g.memoBaseline), QFontMetricsF(mf).elidedText(v.lead, Qt::ElideRight, g.textW));
    }
    p.setFont(Font::sans(RowStyle::trailingSize));
    p.setPen(v.trailingColor());
    // Shares the title's baseline, so the smaller label lines up with the title and not with the
    // row's middle.
    p.drawText(QPointF(g.trailingX, g.titleBaseline), v.trailing);
    p.restore();
}

QString accessibleText(const Value &v)
{
    QStringList parts{v.title};
    if (!v.lead.isEmpty())
        parts << v.lead;
    parts << v.trailing;
    return parts.join(QStringLiteral(", "));
}

void toggleOpen(varno::UIState &ui, const QUuid &card)
{
    // The optional is tested before it is read: with no card open, or another one, the click opens
    // this card.
    if (ui.openNote() && *ui.openNote() == card)
        ui.setOpenNote(std::nullopt);
    else
        ui.setOpenNote(card);
}

} // namespace varno::parts::WorkRow
