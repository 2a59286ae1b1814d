/*
 * Paints the card's pieces by hand from values given at construction; none of them reads the
 * store. The lists and buttons derive their size hints and their painting from the same constants,
 * so a change to one side has to be carried to the other. Rows of the two lists are not widgets,
 * so they are described to screen readers separately, with rectangles that repeat the painted
 * offsets. Buttons pass their action to the PlainButton base and add only their look, size and hit
 * shape.
 */
#include "ui/menubar/PopoverParts.h"
#include "ui/parts/Hairline.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Shapes.h"
#include "ui/menubar/StatusPill.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/Type.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <functional>

namespace varno::menubar {

using P = PopoverStyle;

namespace {

// Centres the font's ascent plus descent in the height and returns the baseline. With top 0,
// height 18, ascent 11 and descent 3 it gives (18 + 11 - 3) / 2 = 13, leaving 2 free above and
// below.
qreal baselineIn(const QFontMetricsF &fm, qreal top, qreal height)
{
    return top + (height + fm.ascent() - fm.descent()) / 2;
}

} // namespace

// Rounded up because widget heights are whole pixels; rounding down could clip the bottom of the
// line.
int lineBoxHeight(qreal size)
{
    return int(std::ceil(parts::cssLine(size).height(parts::naturalLine(size))));
}

// ---- LineText, WrapText

namespace {

// Uses the same cssLine and naturalLine pair as lineBoxHeight, so the two have to change together
// for a LineText to match that height.
parts::LineLook popoverLine(qreal size)
{
    parts::LineLook look;
    look.place = parts::LineLook::Place::LineBox;
    look.box = parts::cssLine(size);
    look.natural = parts::naturalLine(size);
    look.trailing = 0;
    look.minWidth = 0;
    return look;
}

parts::WrapLook popoverWrap(qreal lineGap, qreal padY)
{
    parts::WrapLook look;
    look.box = {lineGap, padY, padY};
    // The same 280 that the lists, the update row, the section break and the offer box give as
    // their hint width.
    look.hintWidth = 280;
    return look;
}

} // namespace

LineText::LineText(const QString &text, qreal size, QFont::Weight weight, QColor color, QWidget *parent)
    : parts::OneLine(text, Font::sans(size, weight), color, popoverLine(size), parent)
{
}

WrapText::WrapText(const QString &text, QFont font, QColor color, qreal lineGap, qreal padY, QWidget *parent)
    : parts::WrapText(text, std::move(font), color, popoverWrap(lineGap, padY), parent)
{
}

// ---- NowDot

NowDot::NowDot(QColor color, bool pulsing, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(7, 7);
    // The ring needs a parent to live in, so a dot without one stays plain even when pulsing is
    // asked for. m_pulse is then null, which the move and show handlers test.
    if (pulsing && parent) {
        // The ring lives in the parent so it can grow beyond the dot.
        m_pulse = new theme::PulseLayerView(parent);
        m_pulse->configure(T::alpha(T::accent(), 0.26), 3, 2.2);
        // Puts the ring at the bottom of the parent's stacking order; a newly created sibling
        // would otherwise be painted over the dot.
        m_pulse->lower();
    }
}

void NowDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(rect()));
}

// The ring is a sibling, so moving the dot does not carry it along. geometry() is in the parent's
// coordinates, the same ones the ring is placed in.
void NowDot::moveEvent(QMoveEvent *)
{
    if (m_pulse)
        m_pulse->placeAround(QRectF(geometry()));
}

// A child created under a parent that is already visible stays hidden until it is shown, so the
// ring is placed and shown together with the dot.
void NowDot::showEvent(QShowEvent *)
{
    if (m_pulse) {
        m_pulse->placeAround(QRectF(geometry()));
        m_pulse->show();
    }
}

// ---- FinishButton

namespace finish {
constexpr qreal size = 12.5;
constexpr qreal padX = 3, gap = 5, glyphW = 11, glyphH = 9, glyphLine = 1.4;
QFont font()
{
    return Font::sans(size, QFont::Medium);
}
} // namespace finish

FinishButton::FinishButton(const QString &title, std::function<void()> action, QWidget *parent)
    : parts::PlainButton(std::move(action), parent), m_fade(new theme::HoverFade(this))
{
    setObjectName(QStringLiteral("popoverFinish"));
    setLabelText(QStringLiteral("끝냈어요"));
    // Begins with what it shows, so a voice command by the label still finds it.
    setAccessibleName(QStringLiteral("끝냈어요 · ") + kit::PlainText::flatten(title));
    setCursor(Qt::PointingHandCursor);
    // Each change of the fade asks for a repaint, and paintEvent reads the current value;
    // hoverChanged only sets where the fade is heading.
    connect(m_fade, &theme::HoverFade::changed, this, [this] { update(); });
}

void FinishButton::hoverChanged(bool on)
{
    m_fade->setTarget(on);
}

// The fixed parts add up to 3 + 11 + 5 + 3 = 22, so a label 40.4 wide gives 62.4, rounded up to 63
// to keep its last pixel.
QSize FinishButton::sizeHint() const
{
    const QFont f = finish::font();
    const qreal text = QFontMetricsF(f).horizontalAdvance(QStringLiteral("끝냈어요"));
    return QSize(int(std::ceil(finish::padX * 2 + finish::glyphW + finish::gap + text)),
                 lineBoxHeight(finish::size));
}

void FinishButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    // The highlighter band: from 58 % to 92 % of the label's height.
    p.fillRect(QRectF(0, h * 0.58, width(), h * 0.34), P::marker());
    const QColor c = theme::mix(T::body(), T::ink(), m_fade->value());
    const QFont f = finish::font();
    const QFontMetricsF fm(f);
    // The baseline comes from the line box and not from the widget's height, so text and glyph
    // hold their place if a layout makes the button taller, while the band above scales with it.
    const qreal base = parts::cssLine(finish::size).firstBaseline(f, parts::naturalLine(finish::size));
    // Centres the glyph half an ascent above the baseline, then moves it down by 1. With a
    // baseline of 14 and an ascent of 12 its top is 14 - 6 - 4.5 + 1 = 4.5.
    const QRectF glyph(finish::padX, base - fm.ascent() / 2 - finish::glyphH / 2 + 1, finish::glyphW, finish::glyphH);
    parts::glyph::paintDone(p, glyph, c, finish::glyphLine);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QPointF(finish::padX + finish::glyphW + finish::gap, base), QStringLiteral("끝냈어요"));
}

// ---- ThoughtList

namespace thought {
constexpr qreal textSize = 12.5, whereSize = 10.5, gap = 8;
QFont textFont()
{
    return Font::sans(textSize, QFont::Normal);
}
QFont whereFont()
{
    return Font::sans(whereSize, QFont::Normal);
}
} // namespace thought

namespace {

// One static text per painted row, keyed by its index, for a screen reader.
void exposeIndexedRows(QWidget *w, std::function<qsizetype()> count, std::function<kit::AccessibleItem(int)> item)
{
    // Both callbacks ask for the count when they are called, so the keys follow the rows as they
    // are at that moment.
    kit::setAccessibleRows(w, {[count] {
                                   QStringList keys;
                                   for (qsizetype i = 0; i < count(); ++i)
                                       keys << QString::number(i);
                                   return keys;
                               },
                               [count, item](const QString &key) -> std::optional<kit::AccessibleItem> {
                                   const int i = key.toInt();
                                   // A key kept from an earlier query may lie past the end by now;
                                   // it yields nothing instead of reading outside the list.
                                   if (i < 0 || i >= count())
                                       return std::nullopt;
                                   kit::AccessibleItem it = item(i);
                                   it.role = QAccessible::StaticText;
                                   return it;
                               }});
}

} // namespace

ThoughtList::ThoughtList(QList<PopoverModel::Thought> rows, QWidget *parent) : QWidget(parent), m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("popoverThoughts"));
    // Never squeezed to the scroll area's 200: the rows beyond it scroll.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("오늘 담은 일"));
    // One text per thought, read whole with where it went.
    exposeIndexedRows(this, [this] { return m_rows.size(); }, [this](int i) {
        kit::AccessibleItem it;
        it.name = m_rows.at(i).text;
        it.description = m_rows.at(i).where;
        // Has to match the row offsets in paintEvent, or a reader would point at the wrong row.
        // With a row height of 16, row 2 starts at 2 * (16 + 4) = 40.
        it.rect = QRect(0, i * (rowHeight() + P::rowGap), width(), rowHeight());
        return it;
    });
}

int ThoughtList::rowHeight() const
{
    // Taken from the larger of the row's two text sizes; the smaller destination sits on the same
    // baseline.
    return lineBoxHeight(thought::textSize);
}

QSize ThoughtList::sizeHint() const
{
    const int n = int(m_rows.size());
    // There is one gap fewer than rows: 3 rows of 16 need 3 * 16 + 2 * 4 = 56. The test for zero
    // keeps an empty list from asking for -4.
    return QSize(280, n ? n * rowHeight() + (n - 1) * P::rowGap : 0);
}

void ThoughtList::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const QFont tf = thought::textFont(), wf = thought::whereFont();
    const QFontMetricsF tfm(tf), wfm(wf);
    const int rh = rowHeight();
    for (int i = 0; i < m_rows.size(); ++i) {
        const int top = i * (rh + P::rowGap);
        // Skips rows outside the area to repaint, which matters when the list is taller than its
        // viewport and scrolling uncovers only a strip.
        if (top > e->rect().bottom() || top + rh < e->rect().top())
            continue;
        const auto &row = m_rows.at(i);
        // Rows share the first baseline; the destination is never compressed.
        const qreal base = top + parts::cssLine(thought::textSize).firstBaseline(tf, parts::naturalLine(thought::textSize));
        // The destination takes its own width up to 60 % of the row, and the text gets the rest
        // less the gap. At width 280 a destination 200 wide is held to 168, which leaves 280 - 168
        // - 8 = 104 for the text.
        const qreal whereW = std::min<qreal>(wfm.horizontalAdvance(row.where), width() * 0.6);
        const qreal textW = std::max<qreal>(0, width() - whereW - thought::gap);
        p.setFont(tf);
        p.setPen(T::body());
        p.drawText(QPointF(0, base), kit::PlainText::elide(row.text, tfm, textW));
        p.setFont(wf);
        p.setPen(T::dim3());
        p.drawText(QPointF(width() - whereW, base), kit::PlainText::elide(row.where, wfm, whereW));
    }
}

// ---- MemberList

MemberList::MemberList(QList<PopoverModel::Member> rows, QHash<QUuid, QImage> photos, QWidget *parent)
    : QWidget(parent), m_rows(std::move(rows)), m_photos(std::move(photos))
{
    setObjectName(QStringLiteral("popoverMembers"));
    setAccessibleName(QStringLiteral("팀원"));
    exposeIndexedRows(this, [this] { return m_rows.size(); }, [this](int i) {
        kit::AccessibleItem it;
        it.name = m_rows.at(i).name;
        it.description = m_rows.at(i).doing;
        // Repeats paintEvent's offsets, so row 1 starts at 18 + 8 = 26.
        it.rect = QRect(0, i * (rowHeight + gap), width(), rowHeight);
        return it;
    });
}

QSize MemberList::sizeHint() const
{
    const int n = int(m_rows.size());
    // Three members need 3 * 18 + 2 * 8 = 70; an empty list asks for no height.
    return QSize(280, n ? n * rowHeight + (n - 1) * gap : 0);
}

void MemberList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont initialFont = Font::sans(8.5, QFont::DemiBold), text = Font::sans(12, QFont::Normal);
    const QFontMetricsF fm(text);
    for (int i = 0; i < m_rows.size(); ++i) {
        const auto &row = m_rows.at(i);
        const qreal top = i * (rowHeight + gap);
        const QRectF disc(0, top, 18, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(T::alpha(T::accent(), 0.16));
        p.drawEllipse(disc);
        // A member without a user id, or whose id is not in the table, yields a null image and
        // falls back to the initial. With no initial either, only the tinted disc remains.
        const QImage photo = row.userID ? m_photos.value(*row.userID) : QImage();
        if (!photo.isNull()) {
            // Fills the disc keeping its aspect; the overflow is cropped.
            QPainterPath clip;
            clip.addEllipse(disc);
            // Saving and restoring limits the clip to this photo; left in place it would also cut
            // off the name and the rows after it.
            p.save();
            p.setClipPath(clip);
            // A 200 × 100 photo becomes 36 × 18 for the 18 × 18 disc; centred, it reaches 9 past
            // each side, and the clip removes that.
            const QSizeF s = QSizeF(photo.size()).scaled(disc.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(disc.center() - QPointF(s.width() / 2, s.height() / 2), s), photo);
            p.restore();
        } else if (!row.initial.isEmpty()) {
            p.setFont(initialFont);
            p.setPen(P::initial());
            p.drawText(disc, Qt::AlignCenter, row.initial);
        }
        const qreal base = baselineIn(fm, top, rowHeight);
        // The disc's 18 and 8 of space, the same for each row, so the names line up with or
        // without a photo.
        qreal x = 18 + 8;
        const qreal nameW = fm.horizontalAdvance(row.name);
        p.setFont(text);
        p.setPen(T::sub());
        p.drawText(QPointF(x, base), row.name);
        x += nameW + 8;
        p.setPen(T::dim2());
        // Gets what the name leaves: at width 280 a name 60 wide puts x at 26 + 60 + 8 = 94, so
        // 186 remain. A long name could make this negative, hence the floor of 0.
        p.drawText(QPointF(x, base), kit::PlainText::elide(row.doing, fm, std::max<qreal>(0, width() - x)));
    }
}

// ---- UpdateRow

namespace updaterow {
constexpr int padTop = P::sectionPad;
constexpr int rowH = 18;
} // namespace updaterow

UpdateRow::UpdateRow(const QString &text, std::function<void()> action, QWidget *parent)
    : parts::PlainButton(std::move(action), parent)
{
    setObjectName(QStringLiteral("popoverUpdate"));
    setLabelText(text);
    setCursor(Qt::PointingHandCursor);
}

QSize UpdateRow::sizeHint() const
{
    // 12 of padding plus 18 of row, 30 in all. The padding is part of the widget so that it can be
    // clicked, and a break above it with padding of its own would double the space.
    return QSize(280, updaterow::padTop + updaterow::rowH);
}

void UpdateRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal top = updaterow::padTop, h = updaterow::rowH;
    p.setPen(Qt::NoPen);
    p.setBrush(T::accent());
    p.drawEllipse(QRectF(0, top + (h - 6) / 2, 6, 6));
    const QFont main = Font::sans(12, QFont::Medium), get = Font::sans(12, QFont::Normal);
    const QFontMetricsF mfm(main), gfm(get);
    const QString getText = QStringLiteral("받기 ›");
    const qreal getW = gfm.horizontalAdvance(getText);
    p.setFont(main);
    p.setPen(T::ink());
    // The label starts at 14, after the 6 wide dot and 8 of space, and stops 8 before the action
    // text. At width 280 with that text 40 wide it has 280 - 14 - 40 - 8 = 218.
    p.drawText(QPointF(6 + 8, baselineIn(mfm, top, h)), kit::PlainText::elide(labelText(), mfm, width() - 14 - getW - 8));
    p.setFont(get);
    p.setPen(hovered() ? T::ink() : T::dim2());
    p.drawText(QPointF(width() - getW, baselineIn(gfm, top, h)), getText);
}

// ---- SectionBreak

SectionBreak::SectionBreak(bool pad, QWidget *parent)
    : QWidget(parent), m_height(P::sectionGap + (pad ? P::sectionPad : 1))
{
    // The height is 14 + 12 = 26 with padding and 14 + 1 = 15 without; that last 1 leaves room for
    // the 0.5 hairline.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(m_height);
}

QSize SectionBreak::sizeHint() const
{
    return QSize(280, m_height);
}

void SectionBreak::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    parts::fillHairline(p, QRectF(0, P::sectionGap, width(), 0.5), P::hairline());
}

// ---- OfferBox

namespace offer {
constexpr int padY = 10, padX = 12, gap = 10, buttonH = 28, buttonPad = 12;
// Measured by buttonRect and painted by the button, so the capsule's width follows this text.
const QString choose = QStringLiteral("이걸로 ▸");
QFont labelFont()
{
    return Font::sans(10.5, QFont::Normal);
}
QFont titleFont()
{
    return Font::sans(13.5, QFont::Normal);
}
QFont buttonFont()
{
    return Font::sans(12, QFont::DemiBold);
}
} // namespace offer

namespace offer {
// "이걸로 ▸": ink capsule, the capsule is its hit shape.
class ChooseButton final : public parts::PlainButton
{
public:
    ChooseButton(std::function<void()> action, QWidget *parent) : parts::PlainButton(std::move(action), parent)
    {
        setObjectName(QStringLiteral("popoverChoose"));
        setLabelText(choose);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The point (0, 0) is inside the widget but outside the capsule's rounded end, so a press
    // there does not count.
    bool hitButton(const QPoint &pos) const override
    {
        return kit::Shapes::capsule(QRectF(rect())).contains(QPointF(pos));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(kit::Shapes::capsule(QRectF(rect())), T::ink());
        p.setFont(buttonFont());
        p.setPen(T::shell());
        p.drawText(QRectF(rect()), Qt::AlignCenter, choose);
    }
};
} // namespace offer

// The button is a child, so Qt deletes it with the box. No layout holds it, which is why
// resizeEvent has to place it.
OfferBox::OfferBox(const QString &label, const QString &title, std::function<void()> choose, QWidget *parent)
    : QWidget(parent), m_label(label), m_title(title), m_button(new offer::ChooseButton(std::move(choose), this))
{
    setObjectName(QStringLiteral("popoverOffer"));
    // Read as it is shown, the caption over the title; the title alone says not what it is.
    const QString said = label.isEmpty() ? title : label + QStringLiteral(" · ") + title;
    // The closure keeps its own copy, since the local string is gone once the constructor returns.
    kit::setAccessibleText(this, [said] { return said; });
    setAccessibleName(said);
}

void OfferBox::resizeEvent(QResizeEvent *)
{
    m_button->setGeometry(buttonRect());
}

QSize OfferBox::sizeHint() const
{
    // Whichever is taller decides, the two lines with 2 between them or the button. Text 35 high
    // beats the button's 28, so the box asks for 35 + 20 = 55.
    const int text = QFontMetrics(offer::labelFont()).height() + 2 + QFontMetrics(offer::titleFont()).height();
    return QSize(280, std::max(text, offer::buttonH) + 2 * offer::padY);
}

QRect OfferBox::buttonRect() const
{
    // The width is rounded up and padded on both sides. A text 40 wide gives 40 + 24 = 64, so in a
    // box 280 wide the button's left edge is 280 - 12 - 64 = 204.
    const int w = int(std::ceil(QFontMetricsF(offer::buttonFont()).horizontalAdvance(offer::choose))) + 2 * offer::buttonPad;
    return QRect(width() - offer::padX - w, (height() - offer::buttonH) / 2, w, offer::buttonH);
}

void OfferBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    p.fillPath(kit::Shapes::continuousRect(box, 10), P::pickFill());
    p.setPen(QPen(P::pickBorder(), 1));
    p.setBrush(Qt::NoBrush);
    // A pen centred on the box's own edge would lose its outer half beyond the widget, so the
    // border follows an inset path with the same radius of 10.
    p.drawPath(kit::Shapes::insetStrokePath(box, 10, 1));

    const QRect button = buttonRect();
    // Keeps both lines clear of the button: with its left edge at 204 they have 204 - 10 - 12 =
    // 182 before they are elided.
    const qreal textW = button.left() - offer::gap - offer::padX;
    const QFontMetricsF lfm(offer::labelFont()), tfm(offer::titleFont());
    const qreal block = lfm.height() + 2 + tfm.height();
    // The two lines are centred as one block, so a box 55 high with a block of 35 starts the label
    // at 10. Extra height is shared equally above and below.
    const qreal top = (height() - block) / 2;
    p.setFont(offer::labelFont());
    p.setPen(T::dim1());
    p.drawText(QPointF(offer::padX, top + lfm.ascent()), kit::PlainText::elide(m_label, lfm, textW));
    p.setFont(offer::titleFont());
    p.setPen(T::ink());
    p.drawText(QPointF(offer::padX, top + lfm.height() + 2 + tfm.ascent()), kit::PlainText::elide(m_title, tfm, textW));
}

} // namespace varno::menubar
