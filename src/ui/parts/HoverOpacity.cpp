#include "ui/parts/HoverOpacity.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace varno::parts {

HoverOpacity *HoverOpacity::attach(QWidget *w)
{
    return new HoverOpacity(w);
}

HoverOpacity::HoverOpacity(QWidget *w) : QObject(w), m_w(w)
{
    w->setAttribute(Qt::WA_Hover);
    w->installEventFilter(this);
}

qreal HoverOpacity::opacity() const
{
    return m_w && m_effect && m_w->graphicsEffect() == m_effect ? hoveredOpacity : 1.0;
}

void HoverOpacity::setHovered(bool h)
{
    if (h == m_h || !m_w)
        return;
    m_h = h;
    // The effect lives only while hovered, so it never holds the widget's one effect slot
    // against a fade that runs at another time.
    // A running fade keeps its own effect; the dim waits for the next hover.
    if (h) {
        if (m_w->graphicsEffect())
            return;
        auto *e = new QGraphicsOpacityEffect(m_w);
        e->setOpacity(hoveredOpacity);
        m_w->setGraphicsEffect(e);
        m_effect = e;
    } else if (m_effect && m_w->graphicsEffect() == m_effect) {
        m_w->setGraphicsEffect(nullptr);
    }
}

bool HoverOpacity::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_w) {
        switch (e->type()) {
        case QEvent::Enter: setHovered(true); break;
        case QEvent::Leave:
        case QEvent::Hide: setHovered(false); break;
        default: break;
        }
    }
    return false;
}

} // namespace varno::parts
