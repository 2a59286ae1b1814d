// The memo view's gutter: boxes, bullets and numbers drawn beside the lines, the checklist
// badge, the strike over ticked items, hints on empty items, and the press that ticks a box.
#include "ui/text/MemoTextView.h"

#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace varno::text {

namespace {

// The marks drawn in the gutter, relative to a line's box.
struct GutterLook {
    qreal hitRight = 21;        // clicks left of this may tick a box
    qreal hitSlop = 4;
    qreal boxTop = 5, boxSide = 16, boxRadius = 4.5;
    // The inset is half the stroke (1.3 / 2 = 0.65), so the outer edge of an empty box's outline
    // falls on the same 16 by 16 square that a ticked box fills. Change the two together.
    qreal boxStroke = 1.3, boxInset = 0.65, boxOpacity = 0.32;
    qreal tickWidth = 1.7;
    qreal numberRight = 16;     // numbers end here
    // 5.5 plus half of 5 puts the dot's centre at 8, the middle of a 16 wide checkbox, so bullets
    // and boxes line up in one column.
    qreal bulletLeft = 5.5, bulletSide = 5;
    qreal badgeAbove = 19, badgeText = 16, badgeTick = 1.4, badgeSize = 11;
};
constexpr GutterLook kGutterLook;

} // namespace

// Finds the checklist line whose box lies under `pt`, or returns an invalid block. The kind is
// read from the block state that MemoStyler::highlightBlock stores, so the answer is only as fresh
// as the last highlighting. `pt` must be in the same coordinates as lineBoxOf.
QTextBlock MemoTextView::tickBoxAt(QPointF pt) const
{
    const GutterLook &g = kGutterLook;
    QTextBlock hit;
    if (pt.x() >= g.hitRight)
        return hit;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (MemoStyler::kindOfState(b.userState()) != Memo::Kind::check)
            continue;
        const QRectF box = lineBoxOf(b);
        // Blocks run downwards, so once a line starts well below the point no later one can hold
        // it. The hit area starts 1 below the line's top (5 - 4), which leaves the 30 as slack.
        if (box.top() > pt.y() + 30)
            break;
        const QRectF area = QRectF(box.x(), box.y() + g.boxTop, g.boxSide, g.boxSide)
                                .adjusted(-g.hitSlop, -g.hitSlop, g.hitSlop, g.hitSlop);
        // The search goes on after a match, so where the slop of two boxes overlaps the lower line
        // wins.
        if (area.contains(pt))
            hit = b;
    }
    return hit;
}

void MemoTextView::paintStrike(QPainter &p, const QTextBlock &b) const
{
    const MemoLook &L = kMemoLook;
    // Ink at 30 % across the item's text on each of its lines, at the font's strike position.
    const QTextLayout *tl = b.layout();
    const QString t = b.text();
    // The marker characters are still in the text, only hidden, so the strike has to start after
    // them.
    const int from = Memo::marker(t).length;
    const MemoLineStyle &st = memoStyle(Memo::Kind::check);
    const QFontMetricsF fm(Brand::nsFont(st.size, st.step));
    const QPointF origin = tl->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    p.save();
    p.setPen(QPen(T::alpha(L.ink, 0.3), qMax<qreal>(1, fm.lineWidth())));
    for (int i = 0; i < tl->lineCount(); ++i) {
        const QTextLine l = tl->lineAt(i);
        const int start = qMax(l.textStart(), from);
        int end = l.textStart() + l.textLength();
        // Leaves the space at a wrap or at the end of the text unstruck. A line holding nothing
        // but the marker or spaces ends up with end <= start and is skipped.
        while (end > start && t.at(end - 1).isSpace())
            --end;
        if (end <= start)
            continue;
        // Rounds in painted coordinates, then takes the origin off again because drawLine adds it
        // back. With origin 10.3, ascent 15 and strike position 5, floor(20.3) + 0.5 gives 20.5,
        // the middle of a pixel row, so a 1 wide line does not blur over two rows.
        const qreal y = std::floor(origin.y() + l.y() + l.ascent() - fm.strikeOutPos()) + 0.5 - origin.y(); // crisp
        p.drawLine(origin + QPointF(l.cursorToX(start), y), origin + QPointF(l.cursorToX(end), y));
    }
    p.restore();
}

void MemoTextView::paintMarks(QPainter &p, const QRect &dirty)
{
    const MemoLook &L = kMemoLook;
    const GutterLook &g = kGutterLook;
    // Widened by 27 up and down because a mark can reach outside its line's box: the badge starts
    // 19 above it.
    const QRectF area = QRectF(dirty).adjusted(0, -27, 0, 27);
    int counter = 0;
    bool badgeDone = false;
    const QColor accent = T::accent();
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        const int state = b.userState();
        const Memo::Kind k = MemoStyler::kindOfState(state);
        // Counted before any line is skipped, so numbers stay right when only part of the memo is
        // repainted. Any other kind resets it: num, num, text, num gives 1, 2, 0, 1.
        counter = k == Memo::Kind::num ? counter + 1 : 0;
        const QRectF box = lineBoxOf(b);
        if (box.y() - 15 - 12 > dirty.bottom())
            break;
        if (k == Memo::Kind::check && !badgeDone) {
            badgeDone = true;
            // Only the first checklist line can carry the badge, and not when it opens the memo,
            // where no line stands above it.
            if (b.blockNumber() == m_badgeBlock && b.blockNumber() != 0) {
                // Count as the model does.
                const auto prog = &m_progress;
                if (prog->total > 0) {
                    const QPointF pt(box.x(), box.y() - g.badgeAbove);
                    p.save();
                    QPen pen(L.dimInk, g.badgeTick, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                    p.setPen(pen);
                    QPainterPath tick;
                    tick.moveTo(pt + QPointF(0.909, 7.589));
                    tick.lineTo(pt + QPointF(3.636, 10.167));
                    tick.lineTo(pt + QPointF(9.091, 4.567));
                    p.drawPath(tick);
                    QFont f = Brand::nsFont(g.badgeSize, 400);
                    p.setFont(f);
                    const QString s = QString::number(prog->done) + QStringLiteral(" / ") + QString::number(prog->total);
                    p.drawText(QRectF(pt.x() + g.badgeText, pt.y(), 80, 14), Qt::AlignLeft | Qt::AlignTop, s);
                    p.restore();
                }
            }
        }
        // Vertical overlap is enough, whatever the horizontal extent of the dirty area. The second
        // test also takes boxes of zero width, which QRectF::intersects rejects.
        if (!box.intersects(area) && !(box.bottom() >= area.top() && box.top() <= area.bottom()))
            continue;
        const qreal h = box.height();
        switch (k) {
        case Memo::Kind::num: {
            QFont f = Brand::nsFont(L.bodySize, 400);
            p.setFont(f);
            p.setPen(L.marker);
            const QString s = QString::number(counter) + QLatin1Char('.');
            const qreal w = QFontMetricsF(f).horizontalAdvance(s);
            // Right-aligned by hand: if "12." measures 14, it starts at 2 and ends at 16. The
            // width has 2 to spare so that rounding does not cut the last glyph.
            p.drawText(QRectF(box.x() + g.numberRight - w, box.y(), w + 2, h), Qt::AlignLeft | Qt::AlignVCenter, s);
            break;
        }
        case Memo::Kind::bullet:
            p.setPen(Qt::NoPen);
            p.setBrush(L.marker);
            p.drawEllipse(QRectF(box.x() + g.bulletLeft, box.center().y() - g.bulletSide / 2, g.bulletSide, g.bulletSide));
            break;
        case Memo::Kind::check: {
            const QRectF sq(box.x(), box.y() + g.boxTop, g.boxSide, g.boxSide);
            if (MemoStyler::checkedOfState(state)) {
                QPainterPath path;
                path.addRoundedRect(sq, g.boxRadius, g.boxRadius);
                p.fillPath(path, accent);
                QPen pen(L.tick, g.tickWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                p.setPen(pen);
                // A bullet painted earlier leaves its brush on the painter, and drawPath would
                // fill the open tick with it.
                p.setBrush(Qt::NoBrush);
                QPainterPath tick;
                const QPointF o = sq.topLeft();
                tick.moveTo(o + QPointF(3.5 + 1, 4.5 + 3.6));
                tick.lineTo(o + QPointF(3.5 + 3.4, 4.5 + 5.8));
                tick.lineTo(o + QPointF(3.5 + 8, 4.5 + 1.2));
                p.drawPath(tick);
                paintStrike(p, b);
            } else {
                QPainterPath path;
                const qreal in = g.boxInset;
                path.addRoundedRect(sq.adjusted(in, in, -in, -in), g.boxRadius, g.boxRadius);
                p.setPen(QPen(T::alpha(L.ink, g.boxOpacity), g.boxStroke));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            break;
        }
        default:
            break;
        }
        // Hint on an item or heading that holds only its marker.
        if (k == Memo::Kind::check || k == Memo::Kind::h1 || k == Memo::Kind::h2 || k == Memo::Kind::h3) {
            const QString t = b.text();
            // Equal lengths mean nothing follows the marker; a single typed space already removes
            // the hint.
            if (t.size() == Memo::marker(t).length) {
                const MemoLineStyle &st = memoStyle(k);
                const QString hint = k == Memo::Kind::check ? QStringLiteral("할 일") : QStringLiteral("제목");
                // A checklist hint starts past the gutter, clear of the box; headings have no
                // gutter mark, so theirs starts at the line's left edge.
                const qreal x = box.x() + (k == Memo::Kind::check ? L.gutter : 0);
                p.setFont(Brand::nsFont(st.size, st.step));
                p.setPen(L.dimInk);
                p.drawText(QRectF(x, box.y(), qMax(box.width() - x, 10.0), h), Qt::AlignLeft | Qt::AlignVCenter, hint);
            }
        }
    }
}


} // namespace varno::text
