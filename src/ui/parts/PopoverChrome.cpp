/*
 * Paints a card with its shadow and lays out a widget that keeps room for that shadow. Painting
 * and margins read the same ChromeStyle::shadow(), so a new blur or offset moves both together.
 */
#include "ui/parts/PopoverChrome.h"

#include "ui/kit/OutsideClick.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Tints.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace varno::parts {

namespace {

struct ChromeStyle {
    static constexpr qreal edge = 0.5;
    static constexpr qreal edgeOpacity = 0.14;
    static kit::Shapes::Shadow shadow() { return {inkAt(0.16), 17, {0, 14}}; }
};

} // namespace

void paintPopoverChrome(QPainter &p, const QRectF &card, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    kit::Shapes::paintShadow(p, card, radius, ChromeStyle::shadow());
    // The fill comes after the shadow, covering the part of it under the card, and before the
    // edge, which it would otherwise hide.
    p.fillPath(kit::Shapes::continuousRect(card, radius), T::window());
    p.setPen(QPen(inkAt(ChromeStyle::edgeOpacity), ChromeStyle::edge));
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::insetStrokePath(card, radius, ChromeStyle::edge));
    p.restore();
}

QMargins popoverShadowMargins()
{
    const kit::Shapes::Shadow s = ChromeStyle::shadow();
    const qreal spread = s.blur * 1.5;
    const int side = int(std::ceil(spread));
    // The offset moves the shadow down, so the top needs less room and the bottom more: blur 17
    // spreads 25.5, giving sides of 26, a top of 12 and a bottom of 40. The floor at 0 matters
    // once the offset exceeds the spread.
    const int top = int(std::ceil(qMax<qreal>(0, spread - s.offset.y())));
    const int bottom = int(std::ceil(spread + s.offset.y()));
    return QMargins(side, top, side, bottom);
}

PopoverFrame::PopoverFrame(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(popoverShadowMargins());
    m_layout->setSpacing(0);
    // The shadow may lie over the control that opened the card: presses there reach it.
    kit::setPressMargins(this, popoverShadowMargins());
}

QRect PopoverFrame::cardRect() const
{
    return rect().marginsRemoved(popoverShadowMargins());
}

// Inverse of cardRect: a 200 by 100 card needs a widget of 252 by 152.
QRect PopoverFrame::geometryForCard(const QRect &card) const
{
    return card.marginsAdded(popoverShadowMargins());
}

void PopoverFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPopoverChrome(p, QRectF(cardRect()), m_radius);
}

} // namespace varno::parts
