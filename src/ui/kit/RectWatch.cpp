/*
 * One event filter sits on the target and its ancestors up to the window, because a widget gets no
 * event of its own when an ancestor moves. A change of parent rebuilds that chain before the
 * callback runs.
 */
#include "ui/kit/RectWatch.h"

#include <QEvent>

namespace varno::kit {

RectWatch::RectWatch(QWidget *target, std::function<void()> changed, QObject *parent)
    : QObject(parent), m_target(target), m_changed(std::move(changed))
{
    hook();
}

RectWatch::~RectWatch()
{
    unhook();
}

QRect RectWatch::rectIn(const QWidget *target, const QWidget *to, QRect sub)
{
    if (!target || !to || !target->isVisible())
        return {};
    const QRect r = sub.isNull() ? target->rect() : sub;
    // mapTo() needs an ancestor, and the shared window serves both sides: a target at x 50 and
    // `to` at x 20 give x 30.
    if (target->window() != to->window())
        return {};
    return QRect(target->mapTo(to->window(), r.topLeft()), r.size())
        .translated(-to->mapTo(to->window(), QPoint(0, 0)));
}

void RectWatch::hook()
{
    for (QWidget *w = m_target; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_chain << w;
        if (w->isWindow())
            break;
    }
}

void RectWatch::unhook()
{
    // Widgets destroyed since hook() read as null here and are skipped.
    for (const auto &w : std::as_const(m_chain))
        if (w)
            w->removeEventFilter(this);
    m_chain.clear();
}

bool RectWatch::eventFilter(QObject *, QEvent *e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        unhook();
        hook();
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_changed)
            m_changed();
        break;
    default:
        break;
    }
    return false;
}

} // namespace varno::kit
