/*
 * Paints the rows of the team lists and tells how tall each kind is. Nothing is kept between
 * calls: a painter gets a rectangle and a row's data, and restores the QPainter before it returns.
 * The height functions repeat the insets that the painters take off, so the two sides have to
 * change together. Rows with something at the right end are laid out from both sides: that part is
 * measured first, and the title gets the room left between it and the avatar or check mark.
 */
#include "ui/team/TeamRowPainters.h"

#include "ui/kit/PlainText.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamPieces.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui::rowpaint {

namespace {

const struct {
    int groupTop = 22, headerBelow = 4;
    qreal rowGroupShare = 0.55; // most a row's right-hand status or meta may take of the text room
    int personH = 46, personGap = 2, avatar = 26, nameW = 44;
} kStyle;

// Leaves its pen and brush set, so it is called inside a caller's save and restore. `ink` is the
// strength of the wash.
void paintHover(QPainter &p, const QRectF &row, qreal ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(parts::inkAt(ink));
    p.drawRoundedRect(row, 8, 8);
}

} // namespace

// 22 above, 14 for the text and 4 below make 40; paintFolderHeader() takes off the same 22 and 4.
int folderHeaderHeight()
{
    return kStyle.groupTop + 14 + kStyle.headerBelow;
}

// The blank part above a folder header, by itself.
int folderGapHeight()
{
    return kStyle.groupTop;
}

int cardRowHeight()
{
    // The 8 and 9 are the top and bottom insets of paintCardRow(). Rounding the line height up
    // keeps a fractional line from losing its last pixel row.
    return int(std::ceil(parts::cssLine(14.5).height(parts::naturalLine(14.5)))) + 8 + 9;
}

int doneRowHeight()
{
    // The 12 is the inset of 6 above and below in paintDoneRow().
    return int(std::ceil(parts::naturalLine(13.5))) + 12;
}

int statusRowHeight()
{
    // 46 plus 2 makes 48. paintPersonRow() paints only the first 46, so the last 2 stay blank
    // between neighbouring rows, even under a hover wash.
    return kStyle.personH + kStyle.personGap;
}

int feedRowHeight()
{
    // The 10 is the inset of 5 above and below in paintFeedRow().
    return int(std::ceil(parts::cssLine(14).height(parts::naturalLine(14)))) + 10;
}

void paintFolderHeader(QPainter &p, const QRect &rect, const FolderHeader &h)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = parts::monoFont(10);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    const QRectF r = QRectF(rect).adjusted(8, kStyle.groupTop, -8, -kStyle.headerBelow);
    const QFontMetricsF fm(f);
    // Holds back 40 for the count: 7 of gap and 33 for its digits, so a long folder name cannot
    // push the number off the row.
    const QString shown = kit::PlainText::elide(h.name, fm, r.width() - 40);
    p.setFont(f);
    p.setPen(headingBrown());
    p.drawText(r, Qt::AlignLeft | Qt::AlignBottom, shown);
    QFont n = parts::monoFont(10);
    p.setFont(n);
    QColor dim = headingBrown();
    dim.setAlphaF(0.45f);
    p.setPen(dim);
    // Placed by the width of the shortened name, so the count follows directly after what is
    // visible.
    p.drawText(r.adjusted(fm.horizontalAdvance(shown) + 7, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom,
               QString::number(h.live));
    p.restore();
}

// Works in order from the avatar to the right-hand status and then the title, because the title's
// width depends on what the status has used.
void paintCardRow(QPainter &p, const QRect &rect, const CardRow &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row(rect);
    if (r.hovered)
        paintHover(p, row, 0.025);
    if (r.open) {
        p.setPen(Qt::NoPen);
        p.setBrush(T::accent());
        // The dot spans from 2 left of the row to 3 inside it, so a clip at the row's edge would
        // cut it.
        p.drawEllipse(QRectF(row.x() - 2.5 + 0.5, row.center().y() - 2.5, 5, 5));
    }
    const RowStatus &st = r.status;
    const QRectF inner = row.adjusted(8, 8, -8, -9);
    const QRectF av(inner.x(), inner.center().y() - 10, 20, 20);
    if (st.avatarName) {
        // Planned is tested first and shows as an accent outline, even on my own card. Otherwise
        // my card is white on accent, and someone else's is brown on a pale wash.
        QColor fg = st.planned ? T::accent() : (st.mine ? QColor(Qt::white) : linkBrown());
        QColor fill = st.planned ? T::window() : (st.mine ? T::accent() : parts::accentWash(0.16));
        // The ring width is passed every time; a transparent ring makes paintFace() skip it.
        paintFace(p, av, r.initial, Font::sans(9.5, QFont::DemiBold), fg, fill, r.photo,
                  st.planned ? T::accent() : QColor(Qt::transparent), 1.2);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(parts::inkAt(0.06));
        // With nobody to show, a blank disc stands in. Its shadow goes down first, 1 lower, so
        // that the white disc covers all but a thin lower edge.
        p.drawEllipse(av.translated(0, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(av);
        p.setPen(QPen(parts::inkAt(0.14), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(av.adjusted(0.5, 0.5, -0.5, -0.5));
        paintPersonIcon(p, av, T::dim5());
    }
    // Right-hand group at its natural size, but never over the avatar: in a narrow list it
    // elides and leaves the title a share of the row.
    qreal right = inner.right();
    const qreal titleX = av.right() + 11;
    // In a row 400 wide starting at 0, the title starts at 39 and the inner edge is 392, so the
    // status may take 353 * 0.55, about 194. The clamp keeps a very narrow row from giving a
    // negative width.
    const qreal groupMax = std::max<qreal>(0, (right - titleX) * kStyle.rowGroupShare);
    const QFont sf = Font::sans(11.5);
    const QFontMetricsF sm(sf);
    p.setFont(sf);
    if (st.kind == RowStatus::Kind::ask) {
        const QColor col = st.askToMe ? linkBrown() : T::dim2();
        // The arrow's 10 and a gap of 4 on each side are set aside before the two names share the
        // rest.
        const qreal fixed = 4 + 10 + 4;
        const qreal room = std::max<qreal>(0, groupMax - fixed);
        // The receiving name is cut first, to 60% of the room, and the sender gets whatever that
        // leaves. With a room of 176 the receiver has at most 105.6; if it needs only 50, the
        // sender may use 126.
        const QString to = kit::PlainText::elide(oneLine(st.askTo, kPersonNameMax + 8), sm, room * 0.6);
        const QString from =
            kit::PlainText::elide(oneLine(st.askFrom, kPersonNameMax), sm, std::max<qreal>(0, room - sm.horizontalAdvance(to)));
        const qreal tw = sm.horizontalAdvance(to), fw = sm.horizontalAdvance(from);
        p.setPen(col);
        // Receiver, arrow and sender are drawn from right to left, each moving `right` inwards.
        // The text boxes are 2 wider than measured, as slack for rounding.
        p.drawText(QRectF(right - tw - 1, inner.y(), tw + 2, inner.height()), Qt::AlignRight | Qt::AlignVCenter, to);
        right -= tw + 4;
        paintArrow(p, QRectF(right - 10, inner.center().y() - 4, 10, 8), col);
        right -= 10 + 4;
        p.setPen(col);
        p.drawText(QRectF(right - fw - 1, inner.y(), fw + 2, inner.height()), Qt::AlignRight | Qt::AlignVCenter, from);
        right -= fw + 11;
    } else if (st.kind != RowStatus::Kind::none) {
        // A long name gives way before what the person is doing ("하는 중").
        const QString t = kit::PlainText::elideKeeping(oneLine(st.text, kPersonNameMax + 8), st.tail, sm, groupMax);
        const qreal tw = sm.horizontalAdvance(t);
        p.setPen(st.kind == RowStatus::Kind::doing ? T::accent()
                 : st.kind == RowStatus::Kind::planned ? plannedBrown()
                                                      : T::dim3());
        p.drawText(QRectF(right - tw - 1, inner.y(), tw + 2, inner.height()), Qt::AlignRight | Qt::AlignVCenter, t);
        // The 11 is the gap to the title. With no status `right` is untouched and the title runs
        // to the inner edge.
        right -= tw + 11;
    }
    QFont tf = Font::sans(14.5);
    // Tightens the letters by 1% of the 14.5 font size.
    tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.145);
    p.setFont(tf);
    p.setPen(T::ink());
    const qreal x = av.right() + 11;
    kit::PlainText::paint(&p, QRectF(x, inner.y(), std::max<qreal>(0, right - x), inner.height()), r.text);
    p.restore();
}

// The meta is measured before the title, which gets the room between the check mark's column and
// the meta.
void paintDoneRow(QPainter &p, const QRect &rect, const DoneRow &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row(rect);
    if (r.hovered)
        paintHover(p, row, 0.025);
    const QRectF inner = row.adjusted(8, 6, -8, -6);
    parts::glyph::paintCheck(p, QRectF(inner.x() + 4, inner.center().y() - 4.5, 12, 9), T::dim2(), 1.3);
    const QFont mf = Font::sans(11);
    // The meta elides before it reaches the check glyph, leaving the title a share of the row.
    const qreal metaMax = std::max<qreal>(0, (inner.right() - (inner.x() + 20 + 11)) * kStyle.rowGroupShare);
    const QString meta = kit::PlainText::elide(r.meta, QFontMetricsF(mf), metaMax);
    const qreal mw = QFontMetricsF(mf).horizontalAdvance(meta);
    p.setFont(mf);
    p.setPen(T::dim3());
    p.drawText(QRectF(inner.right() - mw - 1, inner.y(), mw + 2, inner.height()), Qt::AlignRight | Qt::AlignVCenter, meta);
    const QFont tf = Font::sans(13.5);
    const QFontMetricsF tm(tf);
    const qreal x = inner.x() + 20 + 11;
    // Leaves 11 between title and meta, and drops to 0 when the meta and the insets use up the
    // row.
    const qreal room = std::max<qreal>(0, inner.right() - mw - 11 - x);
    const QString text = kit::PlainText::elide(r.text, tm, room);
    p.setFont(tf);
    p.setPen(T::dim1());
    p.drawText(QRectF(x, inner.y(), room + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               text);
    const qreal tw = tm.horizontalAdvance(text);
    // The strike line is a filled bar as wide as the shortened text, so it stops where the words
    // do and can be paler than they are. An empty text gives it no width.
    p.fillRect(QRectF(x, inner.center().y(), tw, 1), parts::inkAt(0.22));
    p.restore();
}

// Only a pending row uses `name`, cut to the name limit before the suffix is added. Other kinds
// get the fixed invitation line.
QString placeholderText(PersonRow::Kind kind, const QString &name)
{
    return kind == PersonRow::Kind::pending ? oneLine(name, kPersonNameMax) + u" · 초대 대기 중"_s
                                            : u"들어온 팀원이 여기 떠요"_s;
}

void paintPersonRow(QPainter &p, const QRect &rect, const PersonRow &pr)
{
    const StatusRow *r = pr.row;
    // Placeholder rows need a StatusRow as well, since their name is read from it. The return
    // comes before save(), so there is nothing to restore.
    if (!r)
        return;
    // Uses the fixed 46, not the rectangle's height, which keeps the gap below unpainted.
    const QRectF row(rect.x(), rect.y(), rect.width(), kStyle.personH);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = row;
    const qreal cy = row.center().y();
    if (pr.kind != PersonRow::Kind::status) {
        const bool pending = pr.kind == PersonRow::Kind::pending;
        // A 25 circle set in by half a pixel fills the same 26 square as a real avatar once its
        // pen of width 1 is added.
        const QRectF circle(inner.x() + 0.5, cy - 12.5, 25, 25);
        QPen dash(parts::inkAt(pending ? 0.25 : 0.30), 1);
        // Dash lengths count in pen widths, and this pen is 1 wide: 2.5 on, 2 off.
        dash.setDashPattern({2.5, 2});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        p.setFont(Font::sans(13));
        p.setPen(pending ? T::dim2() : T::dim3());
        // 38 is the avatar's 26 plus 12, so this text lines up with the names in the other rows.
        kit::PlainText::paint(&p, QRectF(inner.x() + 38, row.y(), inner.width() - 38, row.height()),
                              placeholderText(pr.kind, r->name));
        p.restore();
        return;
    }
    // Hover shows only on rows that have a card or can pick one, while a highlight shows on any
    // row and is the stronger of the two.
    if (pr.highlighted || (pr.hovered && (r->card || r->pick)))
        paintHover(p, row, pr.highlighted ? 0.04 : 0.025);
    // Avatar.
    const QRectF av(inner.x(), cy - kStyle.avatar / 2.0, kStyle.avatar, kStyle.avatar);
    QColor fg, fill, ring = Qt::transparent;
    // My own avatar is solid while live and an outline otherwise. Other people look the same in
    // both states; the dot further on marks them as live.
    if (r->me && r->live) {
        fg = Qt::white;
        fill = T::accent();
    } else if (r->me) {
        fg = T::accent();
        fill = Qt::transparent;
        ring = T::accent();
    } else {
        fg = linkBrown();
        fill = parts::accentWash(0.16);
    }
    paintFace(p, av, r->initial, Font::sans(11, QFont::DemiBold), fg, fill, pr.photo, ring, 1.2);
    qreal x = av.right() + 12;
    // Name, 44 wide, one line.
    p.setFont(Font::sans(13, QFont::DemiBold));
    p.setPen(T::body());
    kit::PlainText::paint(&p, QRectF(x, row.y(), kStyle.nameW, row.height()), oneLine(r->name, kPersonNameMax));
    // The name column has a fixed width, so the texts of rows that are not live all start 94 from
    // the left edge: 26 + 12 + 44 + 12.
    x += kStyle.nameW + 12;
    if (r->live) {
        p.setPen(Qt::NoPen);
        p.setBrush(parts::accentWash(0.15));
        p.drawEllipse(QRectF(x, cy - 6, 12, 12));
        p.setBrush(T::accent());
        p.drawEllipse(QRectF(x + 3, cy - 3, 6, 6));
        // Steps over the 12 wide dot plus a gap of 8, which puts a live row's text at 114.
        x += 12 + 12 - 4;
    }
    // Right end: the folder while live.
    qreal right = inner.right();
    if (r->live && r->group) {
        const QFont gf = Font::sans(11.5);
        // The folder is capped at 160 so that a long one leaves room for the text.
        const QString g = kit::PlainText::elide(oneLine(*r->group, kFolderNameMax), QFontMetricsF(gf), 160);
        const qreal gw = QFontMetricsF(gf).horizontalAdvance(g);
        p.setFont(gf);
        p.setPen(T::accent());
        p.drawText(QRectF(right - gw - 1, row.y(), gw + 2, row.height()), Qt::AlignRight | Qt::AlignVCenter, g);
        right -= gw + 12;
    }
    // The caret marks a row where something can be picked and nothing is live yet.
    const bool caret = r->pick && !r->live;
    QFont tf = parts::tracked(Font::sans(15, QFont::Medium), -0.225);
    const QFontMetricsF tm(tf);
    // Holds back the caret's 9 and the 8 before it, so a shortened text still leaves it room on
    // the row.
    const qreal room = std::max<qreal>(0, right - x - (caret ? 9 + 8 : 0));
    const QString text = kit::PlainText::elide(oneLine(r->text), tm, room);
    p.setFont(tf);
    p.setPen(r->live ? T::ink() : T::dim3());
    p.drawText(QRectF(x, row.y(), room + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               text);
    if (caret) {
        // Measured from the shortened text, so the caret sits 8 after the last visible character
        // and not at the row's end.
        const qreal cx = x + tm.horizontalAdvance(text) + 12 - 4;
        theme::Icons::paintCaretDown(p, QRectF(cx, cy - 3, 9, 6), T::dim3(), 1.4);
    }
    p.restore();
}

// The check mark has a column of 14 and the text starts at 26. The meta keeps its full measured
// width, and the text gets what remains after a gap of 12, down to 0.
void paintFeedRow(QPainter &p, const QRect &rect, const FeedRow &r, bool hovered)
{
    p.save();
    const QRectF row = QRectF(rect).adjusted(0, 5, 0, -5);
    p.setFont(Font::sans(13));
    p.setPen(T::dim2());
    p.drawText(QRectF(row.x(), row.y(), 14, row.height()), Qt::AlignLeft | Qt::AlignVCenter, u"✓"_s);
    const QFont mf = Font::sans(11.5);
    const qreal mw = QFontMetricsF(mf).horizontalAdvance(r.meta);
    p.setFont(mf);
    p.setPen(T::dim3());
    p.drawText(QRectF(row.right() - mw - 1, row.y(), mw + 2, row.height()), Qt::AlignRight | Qt::AlignVCenter, r.meta);
    p.setFont(Font::sans(14));
    p.setPen(hovered ? T::body() : T::dim1());
    kit::PlainText::paint(&p, QRectF(row.x() + 26, row.y(), std::max<qreal>(0, row.width() - 26 - mw - 12), row.height()),
                          r.text);
    p.restore();
}

} // namespace varno::teamui::rowpaint
