#include "ui/parts/HoverOpacity.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace parts {

HoverOpacity *HoverOpacity::attach(QWidget *w)
{
    return new HoverOpacity(w);
}

HoverOpacity::HoverOpacity(QWidget *w) : QObject(w), m_w(w)
{
    w->setAttribute(Qt::WA_Hover);
    w->installEventFilter(this);
}

void HoverOpacity::setHovered(bool h)
{
    if (h == m_h || !m_w)
        return;
    m_h = h;
    // The effect lives only while hovered, so it never holds the widget's one effect slot
    // against a fade that runs at another time.
    if (h) {
        auto *e = new QGraphicsOpacityEffect(m_w);
        e->setOpacity(hoveredOpacity);
        m_w->setGraphicsEffect(e);
    } else if (qobject_cast<QGraphicsOpacityEffect *>(m_w->graphicsEffect())) {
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

} // namespace parts
