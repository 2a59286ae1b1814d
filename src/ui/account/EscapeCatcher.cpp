#include "ui/account/EscapeCatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace varno::account {

EscapeCatcher::EscapeCatcher(QWidget *host, std::function<void()> onEscape)
    : QObject(host), m_host(host), m_onEscape(std::move(onEscape))
{
    qApp->installEventFilter(this);
}

EscapeCatcher::~EscapeCatcher()
{
    qApp->removeEventFilter(this);
}

bool EscapeCatcher::coveredByLayerAbove(QWidget *target) const
{
    // A layer stacked above the host (the in-window capture over the team flow) keeps its keys.
    QWidget *stack = m_host->parentWidget();
    if (!stack)
        return false;
    QWidget *w = target;
    while (w && w->parentWidget() != stack)
        w = w->parentWidget();
    if (!w || w == m_host || !w->isVisible())
        return false;
    const QObjectList &order = stack->children();
    return order.indexOf(w) > order.indexOf(m_host);
}

bool EscapeCatcher::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::KeyPress || !o->isWidgetType() || !m_host || !m_host->isVisible())
        return false;
    // An unhandled key travels up to the parents: judge it by the widget it was sent to.
    auto *key = static_cast<QKeyEvent *>(e);
    QWidget *target = static_cast<QWidget *>(o);
    const bool propagated = key == m_event && key->timestamp() == m_stamp && m_target
                            && (m_target == target || target->isAncestorOf(m_target));
    if (!propagated) {
        m_event = key;
        m_stamp = key->timestamp();
        m_target = target;
    } else {
        target = m_target;
    }
    if (target->window() != m_host->window() || coveredByLayerAbove(target))
        return false;
    const int code = key->key();
    std::function<void()> run;
    if (code == Qt::Key_Escape)
        run = m_onEscape;
    else if ((code == Qt::Key_Return || code == Qt::Key_Enter) && onReturn)
        run = onReturn;
    if (!run)
        return false;
    // After the current event, never inside it: the callback may delete the host.
    QTimer::singleShot(0, this, run);
    return true;
}

} // namespace varno::account
