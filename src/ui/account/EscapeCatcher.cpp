#include "ui/account/EscapeCatcher.h"

#include "ui/kit/OverlayLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace varno::account {

EscapeCatcher::EscapeCatcher(QWidget *host, std::function<void()> onEscape)
    : QObject(host), m_host(host)
{
    // The host's turn comes by its level, after a popover above it and before the window's own
    // rule; a widget stacked above a host that lies in no layer keeps its keys too.
    kit::OverlayLayer::EscapeHold how;
    how.wants = [this](const QWidget *keys) {
        return !keys || !m_host || keys->window() != m_host->window() || !coveredByLayerAbove(keys);
    };
    kit::OverlayLayer::holdEscape(host, std::move(onEscape), how);
}

EscapeCatcher::~EscapeCatcher()
{
    if (m_onReturn)
        qApp->removeEventFilter(this);
    if (m_host)
        kit::OverlayLayer::releaseEscape(m_host);
}

void EscapeCatcher::setOnReturn(std::function<void()> onReturn)
{
    // Return has no path of its own in the layer: seen before the focused control, as a field
    // would take it otherwise.
    if (!m_onReturn && onReturn)
        qApp->installEventFilter(this);
    else if (m_onReturn && !onReturn)
        qApp->removeEventFilter(this);
    m_onReturn = std::move(onReturn);
}

bool EscapeCatcher::coveredByLayerAbove(const QWidget *keys) const
{
    QWidget *target = const_cast<QWidget *>(keys); // only walked and looked up
    // A layer stacked above the host's (the in-window capture over a sheet) keeps its keys. The
    // layers are the window overlay's items, or else the host's siblings.
    QWidget *stack = m_host->parentWidget();
    const kit::OverlayLayer *layer = kit::OverlayLayer::of(m_host);
    auto itemOf = [](QWidget *w, const QWidget *in) {
        while (w && w->parentWidget() != in)
            w = w->parentWidget();
        return w;
    };
    if (layer && layer->isAncestorOf(m_host)) {
        QWidget *mine = itemOf(m_host, layer);
        QWidget *theirs = itemOf(target, layer);
        if (!theirs || theirs == mine || !theirs->isVisible())
            return false;
        const QList<QWidget *> order = layer->stack();
        return order.indexOf(theirs) > order.indexOf(mine);
    }
    if (!stack)
        return false;
    QWidget *w = itemOf(target, stack);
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
    if ((code != Qt::Key_Return && code != Qt::Key_Enter) || !m_onReturn)
        return false;
    // After the current event, never inside it: the callback may delete the host.
    QTimer::singleShot(0, this, m_onReturn);
    return true;
}

} // namespace varno::account
