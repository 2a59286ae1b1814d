/*
 * Paints the small shapes the cards share and wraps a card in a widget that carries its shadow.
 * The host works out its margin once from the shadow's reach; after that an event filter on the
 * card keeps the host's size in step, and the shadow is drawn from the card's geometry at each
 * repaint.
 */
#include "ui/tour/views/CardBits.h"

#include <QPainter>

namespace varno::tourviews {

Strip::Strip(QColor color, int w, int h, bool round, QWidget *parent) : QWidget(parent), m_color(color), m_round(round)
{
    // A width of 0 or less fixes only the height, so the layout may stretch the strip into a
    // hairline.
    if (w > 0)
        setFixedSize(w, h);
    else
        setFixedHeight(h);
}

void Strip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    if (m_round)
        p.drawEllipse(QRectF(rect()));
    else
        p.drawRect(QRectF(rect()));
}

RuledBox::RuledBox(QColor color, qreal width, QWidget *parent) : QWidget(parent), m_color(color), m_width(width) {}

void RuledBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRectF(0, height() - m_width, width(), m_width), m_color);
}

} // namespace varno::tourviews

#include <QEvent>
#include <cmath>

namespace varno::tourviews {

ShadowHost::ShadowHost(QWidget *card, kit::Shapes::Shadow shadow, qreal radius, QWidget *parent)
    : QWidget(parent), m_card(card), m_shadow(shadow), m_radius(radius),
      m_margin(int(std::ceil(kit::Shapes::shadowReach(shadow))))
{
    setAttribute(Qt::WA_TranslucentBackground);
    card->setParent(this);
    card->installEventFilter(this);
    follow();
}

void ShadowHost::follow()
{
    m_card->adjustSize();
    m_card->move(m_margin, m_margin);
    setFixedSize(m_card->size() + QSize(2 * m_margin, 2 * m_margin));
    update();
}

bool ShadowHost::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_card && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)) {
        // A layout request means the content changed, so the card must take its new size before
        // the host measures it. A margin of 50 around a 300 by 200 card makes a 400 by 300 host.
        if (e->type() == QEvent::LayoutRequest)
            m_card->adjustSize();
        if (size() != m_card->size() + QSize(2 * m_margin, 2 * m_margin))
            setFixedSize(m_card->size() + QSize(2 * m_margin, 2 * m_margin));
        update();
    }
    return QWidget::eventFilter(o, e);
}

void ShadowHost::paintEvent(QPaintEvent *)
{
    // A hidden card keeps its geometry, so without this test its shadow would be left standing
    // alone.
    if (!m_card->isVisible())
        return;
    QPainter p(this);
    kit::Shapes::paintShadow(p, QRectF(m_card->geometry()), m_radius, m_shadow);
}

} // namespace varno::tourviews
