/*
 * Paints two buttons by hand: a chip with a name and a count, and a row of three dots. The owner
 * holds the state: a press runs the action, and new values come in through setCount(), setOn() or
 * setActive(). Each of these returns early when nothing changed; otherwise it asks for a repaint,
 * and the two chip setters also report a possible new width. The chip's sizeHint() and
 * paintEvent() measure with the same fonts and insets, so a change to one must be made in the
 * other.
 */
#include "ui/parts/SegChip.h"
#include "ui/kit/Accessible.h"

#include "ui/kit/PlainText.h"
#include "ui/kit/PointerRest.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace varno::parts {

namespace {

struct ChipStyle {
    static constexpr qreal height = 24;
    static constexpr qreal inset = 9;
    static constexpr qreal gap = 5;
    static constexpr qreal radius = 7;
    static constexpr qreal textSize = 12;
    static constexpr qreal countSize = 9.5;
    static constexpr qreal countOpacity = 0.5;
    static constexpr int hoverMs = 140;
    static constexpr qreal nameMax = 220; // a longer folder name is cut with "…"; the strip keeps its other chips
};

struct DotsStyle {
    static constexpr qreal dot = 2.5;
    static constexpr qreal gap = 3.5;
    static constexpr qreal leading = 8;
    static constexpr qreal trailing = 12;
    static constexpr qreal height = 24;
};

const kit::Shapes::Shadow kChipShadow{T::alpha(T::ink(), 0.06), 1, {0, 1}};

} // namespace

// The name goes through flatLine() once, here, so the painted text, the spoken label and the rest
// subject all start from the same string.
SegChip::SegChip(QString name, int count, bool on, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_name(flatLine(std::move(name))), m_count(count), m_on(on),
      m_fade(new Tween(this, ChipStyle::hoverMs))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Checkable only so that accessibility reads the selected chip as checked.
    setCheckable(true);
    setChecked(on);
    // What a press on it acts on is its folder, wherever its count puts it.
    setProperty(kit::kRestSubject, m_name);
    updateText();
}

void SegChip::updateText()
{
    // Read out as "name count".
    setLabelText(m_name + QLatin1Char(' ') + QString::number(m_count));
}

// The count is part of the spoken label and of the width: going from 9 to 10 adds a digit, so the
// layout has to ask for the size again.
void SegChip::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateText();
    updateGeometry();
    update();
}

void SegChip::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // A click leaves the checked state alone because nextCheckState() is empty, so it has to
    // follow m_on here.
    setChecked(on);
    updateGeometry(); // the name's weight changes its width
    update();
}

// Measured in the weight the chip is painted in, so a long name can be cut at another place once
// the chip is selected. m_name keeps the whole name.
QString SegChip::shownName() const
{
    const QFontMetricsF nm(Font::sans(ChipStyle::textSize, m_on ? QFont::DemiBold : QFont::Normal));
    return kit::PlainText::elide(m_name, nm, ChipStyle::nameMax);
}

QSize SegChip::sizeHint() const
{
    const QFontMetricsF nm(Font::sans(ChipStyle::textSize, m_on ? QFont::DemiBold : QFont::Normal));
    const QFontMetricsF cm(monoFont(ChipStyle::countSize));
    // Rounded up so that a fraction is not cut off: a name of 40.3 and a count of 6 need 18 + 40.3
    // + 5 + 6 = 69.3, so the chip is 70 wide.
    const qreal w = 2 * ChipStyle::inset + nm.horizontalAdvance(shownName()) + ChipStyle::gap
                    + cm.horizontalAdvance(QString::number(m_count));
    return QSize(int(std::ceil(w)), int(ChipStyle::height) + shadowRoom);
}

QRectF SegChip::chipRect() const
{
    return QRectF(0, 0, width(), ChipStyle::height);
}

// The shadow room takes no press: y = 25 is inside the 26-point widget but below the chip.
bool SegChip::hitButton(const QPoint &pos) const
{
    return chipRect().contains(QPointF(pos));
}

void SegChip::hoverChanged(bool h)
{
    m_fade->setTarget(h);
}

// The selected chip is in full ink whatever the hover; the others go from dim at fade 0 to ink at
// 1.
QColor SegChip::labelColor() const
{
    return m_on ? T::ink() : theme::mix(T::dim1(), T::ink(), m_fade->value());
}

void SegChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = chipRect();
    // Only the selected chip has a body. The shadow goes first, so the fill covers its inner part
    // and the hairline stays on top.
    if (m_on) {
        kit::Shapes::paintShadow(p, r, ChipStyle::radius, kChipShadow);
        p.fillPath(kit::Shapes::continuousRect(r, ChipStyle::radius), T::window());
        p.setPen(QPen(inkAt(0.08), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(kit::Shapes::insetStrokePath(r, ChipStyle::radius, 0.5));
    }
    const QColor c = labelColor();
    const QFont nf = Font::sans(ChipStyle::textSize, m_on ? QFont::DemiBold : QFont::Normal);
    const QFont cf = monoFont(ChipStyle::countSize);
    const QFontMetricsF nm(nf), cm(cf);
    // Both texts sit centred in the chip.
    qreal x = ChipStyle::inset;
    p.setFont(nf);
    p.setPen(c);
    const QString name = shownName();
    p.drawText(QPointF(x, (r.height() - nm.height()) / 2 + nm.ascent()), name);
    x += nm.horizontalAdvance(name) + ChipStyle::gap;
    p.setFont(cf);
    p.setPen(T::alpha(c, ChipStyle::countOpacity));
    p.drawText(QPointF(x, (r.height() - cm.height()) / 2 + cm.ascent()), QString::number(m_count));
}

DotsH::DotsH(bool active, std::function<void()> action, QString help, QWidget *parent)
    : PlainButton(std::move(action), parent), m_active(active)
{
    if (!help.isEmpty())
        kit::setToolTip(this, help);
    setLabelText(help);
    setFixedSize(sizeHint());
}

void DotsH::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QSize DotsH::sizeHint() const
{
    // 8 + 3 × 2.5 + 2 × 3.5 + 12 = 34.5, so the button is 35 wide.
    const qreal w = DotsStyle::leading + 3 * DotsStyle::dot + 2 * DotsStyle::gap + DotsStyle::trailing;
    // Same room underneath as the chips beside it, so they centre alike.
    return QSize(int(std::ceil(w)), int(DotsStyle::height) + SegChip::shadowRoom);
}

bool DotsH::hitButton(const QPoint &pos) const
{
    return QRectF(0, 0, width(), DotsStyle::height).contains(QPointF(pos));
}

QColor DotsH::dotColor() const
{
    return m_active || hovered() ? T::ink() : T::dim2();
}

void DotsH::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor());
    const qreal y = (DotsStyle::height - DotsStyle::dot) / 2;
    for (int i = 0; i < 3; ++i) {
        // The dots start at x = 8, 14 and 20; the last ends at 22.5.
        const qreal x = DotsStyle::leading + i * (DotsStyle::dot + DotsStyle::gap);
        p.drawEllipse(QRectF(x, y, DotsStyle::dot, DotsStyle::dot));
    }
}

} // namespace varno::parts
