#include "ui/tour/views/CardBits.h"

#include <QPainter>

namespace tourviews {

Strip::Strip(QColor color, int w, int h, bool round, QWidget *parent) : QWidget(parent), m_color(color), m_round(round)
{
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

} // namespace tourviews
