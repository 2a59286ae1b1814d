/*
 * Paints a three-line strip from one BoardCounts value, m_c, and makes the unassigned count a
 * link. setCounts stores new counts and asks for a repaint; the drawing, the bar's segments, the
 * accessible rows and the link's place are all worked out from m_c and the current width. Painting
 * also leaves the link's rectangle in m_link, which the mouse handlers test, so the pointer
 * follows what was last drawn. The texts, fonts and gaps are written out in the painter, in
 * linkArea and in the accessible rows, and have to change together.
 */
#include "ui/team/TeamBoard.h"

#include "ui/kit/Accessible.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamPieces.h"
#include "ui/theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {
// Text sizes and vertical gaps in pixels, from top to bottom. sizeHint, line3, segments and
// paintEvent each add them up for themselves, so a new gap has to go into all four.
const struct {
    qreal line1 = 11.5, barGap = 8, bar = 6, line3Gap = 8, text = 11.5, legend = 11, below = 26;
} kBoard;

qreal line1H() { return parts::cssLine(kBoard.line1).height(parts::naturalLine(kBoard.line1)); }
qreal line3H() { return parts::cssLine(kBoard.text).height(parts::naturalLine(kBoard.text)); }
} // namespace

BoardView::BoardView(QWidget *parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is down, and the hand cursor would
    // not show on a plain hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Read as its three lines (the bar as the counts it shows); the link to the unassigned
    // cards is pressable.
    kit::setAccessibleRows(this, {[] { return QStringList{u"done"_s, u"bar"_s, u"open"_s}; }, [this](const QString &key) {
                                      kit::AccessibleItem line;
                                      line.role = QAccessible::StaticText;
                                      if (key == u"done"_s) {
                                          line.name = doneTodayLine(m_c.doneToday);
                                          line.rect = QRectF(0, 0, width(), line1H()).toAlignedRect();
                                          return std::optional(line);
                                      }
                                      // Built once for two rows: the bar reads as these counts,
                                      // and so does the third line while it shows the legend.
                                      const QString counts = u"하는 중 "_s + QString::number(m_c.doing) + u", 할 예정 "_s
                                          + QString::number(m_c.planned) + u", 아무도 안 함 "_s + QString::number(m_c.nobody);
                                      if (key == u"bar"_s) {
                                          line.name = counts;
                                          line.rect = QRectF(0, line1H(), width(), kBoard.barGap + kBoard.bar).toAlignedRect();
                                          return std::optional(line);
                                      }
                                      line.rect = line3().toAlignedRect();
                                      if (!openCardsForm(m_c)) {
                                          line.name = counts;
                                          return std::optional(line);
                                      }
                                      line.name = u"팀 작업 "_s + QString::number(m_c.open) + u"개"_s;
                                      // The same condition under which linkArea gives a rectangle,
                                      // so a link is never announced without a place.
                                      if (m_c.unassigned >= 1)
                                          line.links.push_back(kit::accessibleLink(
                                              u"담당자 없음 "_s + QString::number(m_c.unassigned) + u" →"_s,
                                              linkArea().toAlignedRect(), [this] {
                                                  // Checked at the press, not when the row is built,
                                                  // so the handler can be set at any time after
                                                  // construction.
                                                  if (onUnassigned)
                                                      onUnassigned();
                                              }));
                                      return std::optional(line);
                                  }});
}

QRectF BoardView::line3() const
{
    return QRectF(0, line1H() + kBoard.barGap + kBoard.bar + kBoard.line3Gap, width(), line3H());
}

// Measured from the counts rather than read from m_link, so linkRect and the accessible link are
// right before the first paint too.
QRectF BoardView::linkArea() const
{
    if (!openCardsForm(m_c) || m_c.unassigned < 1)
        return {};
    const QFontMetricsF fm(Font::sans(kBoard.text));
    // Repeats the painter's steps: with a count 60 wide and a dot 4 wide, the link starts at 60 +
    // 8 + 4 + 8 = 80.
    const qreal x = fm.horizontalAdvance(u"팀 작업 "_s + QString::number(m_c.open) + u"개"_s) + 8
                  + fm.horizontalAdvance(u"·"_s) + 8;
    const QString label = u"담당자 없음 "_s + QString::number(m_c.unassigned) + u" →"_s;
    const qreal lw = QFontMetricsF(Font::sans(kBoard.text, QFont::Medium)).horizontalAdvance(label);
    const QRectF l = line3();
    // The underline lies at the foot of the text and can fall just below the line; the 2 extra
    // pixels keep it inside the pressable area.
    return QRectF(x, l.y(), lw, l.height() + 2);
}

void BoardView::setCounts(const BoardCounts &c)
{
    // Equal counts cost no repaint, so callers may pass them on every refresh.
    if (c == m_c)
        return;
    m_c = c;
    updateGeometry();
    update();
}

QSize BoardView::sizeHint() const
{
    return {400, int(std::ceil(line1H() + kBoard.barGap + kBoard.bar + kBoard.line3Gap + line3H() + kBoard.below))};
}

// Empty when nothing is being done or planned, even if there are cards nobody is on; paintEvent
// then draws one grey bar. Otherwise it needs three widths from segmentWidths, as paintEvent reads
// indexes 0 to 2.
QList<QRectF> BoardView::segments() const
{
    if (m_c.doing + m_c.planned == 0)
        return {};
    const auto w = segmentWidths(width(), m_c.doing, m_c.planned, m_c.nobody);
    const qreal y = line1H() + kBoard.barGap;
    QList<QRectF> out;
    qreal x = 0;
    // Segments stand 3 px apart: widths of 100, 50 and 30 start at 0, 103 and 156.
    for (qreal sw : w) {
        out << QRectF(x, y, sw, kBoard.bar);
        x += sw + 3;
    }
    return out;
}

void BoardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal W = width();
    // Line 1, at the right end.
    p.setFont(Font::sans(kBoard.line1));
    p.setPen(T::dim2());
    p.drawText(QRectF(0, 0, W, line1H()), Qt::AlignRight | Qt::AlignVCenter, doneTodayLine(m_c.doneToday));
    // Line 2, the bar.
    const qreal barY = line1H() + kBoard.barGap;
    p.setPen(Qt::NoPen);
    const QList<QRectF> segs = segments();
    if (segs.isEmpty()) {
        p.setBrush(parts::inkAt(0.08));
        p.drawRoundedRect(QRectF(0, barY, W, kBoard.bar), 3, 3);
    } else {
        // In the order of the segments: doing, planned, nobody.
        const QColor colours[] = {T::accent(), parts::accentWash(0.32), parts::inkAt(0.08)};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(colours[i]);
            // A narrow segment gets a smaller horizontal radius, at most half its width: 4 px wide
            // gives 2 instead of 3.
            p.drawRoundedRect(segs[i], std::min<qreal>(3, segs[i].width() / 2), 3);
        }
    }
    // Line 3.
    const qreal y3 = barY + kBoard.bar + kBoard.line3Gap;
    const QRectF line(0, y3, W, line3H());
    // Cleared on every paint, so the legend form, or a count without unassigned cards, leaves no
    // pressable spot behind.
    m_link = {};
    if (openCardsForm(m_c)) {
        const QFont f = Font::sans(kBoard.text);
        p.setFont(f);
        p.setPen(T::dim2());
        const QString open = u"팀 작업 "_s + QString::number(m_c.open) + u"개"_s;
        const QFontMetricsF fm(f);
        qreal x = 0;
        p.drawText(QRectF(x, y3, W, line.height()), Qt::AlignLeft | Qt::AlignVCenter, open);
        x += fm.horizontalAdvance(open) + 8;
        if (m_c.unassigned >= 1) {
            p.setPen(T::dim5());
            p.drawText(QRectF(x, y3, W, line.height()), Qt::AlignLeft | Qt::AlignVCenter, u"·"_s);
            x += fm.horizontalAdvance(u"·"_s) + 8;
            const QFont lf = Font::sans(kBoard.text, QFont::Medium);
            const QString label = u"담당자 없음 "_s + QString::number(m_c.unassigned) + u" →"_s;
            const qreal lw = QFontMetricsF(lf).horizontalAdvance(label);
            p.setFont(lf);
            p.setPen(linkBrown());
            p.drawText(QRectF(x, y3, lw + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
            const qreal base = y3 + line.height() / 2 + QFontMetricsF(lf).height() / 2;
            p.fillRect(QRectF(x, base, lw, 1), parts::accentWash(0.4));
            m_link = linkArea();
        }
    } else {
        const QFont f = Font::sans(kBoard.legend);
        const QFontMetricsF fm(f);
        p.setFont(f);
        // The legend's dots stand for the bar's segments and keep their order.
        const std::pair<QColor, QString> items[] = {
            {T::accent(), u"하는 중 "_s + QString::number(m_c.doing)},
            {parts::accentWash(0.32), u"할 예정 "_s + QString::number(m_c.planned)},
            {parts::inkAt(0.12), u"아무도 안 함 "_s + QString::number(m_c.nobody)},
        };
        qreal x = 0;
        for (const auto &[c, t] : items) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            // Half the 6 px dot lies above the line's middle. The next entry starts 14 px after
            // this text: one 40 wide, begun at 0, puts the next dot at 11 + 40 + 14 = 65.
            p.drawEllipse(QRectF(x, line.center().y() - 3, 6, 6));
            x += 6 + 5;
            p.setPen(T::dim2());
            p.drawText(QRectF(x, y3, W, line.height()), Qt::AlignLeft | Qt::AlignVCenter, t);
            x += fm.horizontalAdvance(t) + 14;
        }
    }
}

void BoardView::mouseMoveEvent(QMouseEvent *e)
{
    setCursor(m_link.contains(e->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void BoardView::mouseReleaseEvent(QMouseEvent *e)
{
    // An empty std::function throws when called, so an unset handler has to be ruled out here.
    if (e->button() == Qt::LeftButton && m_link.contains(e->position()) && onUnassigned)
        onUnassigned();
}

} // namespace varno::teamui
