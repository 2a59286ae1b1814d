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

bool EscapeCatcher::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::KeyPress || !o->isWidgetType() || !m_host || !m_host->isVisible())
        return false;
    auto *target = static_cast<QWidget *>(o);
    if (target->window() != m_host->window())
        return false;
    const int key = static_cast<QKeyEvent *>(e)->key();
    std::function<void()> run;
    if (key == Qt::Key_Escape)
        run = m_onEscape;
    else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && onReturn)
        run = onReturn;
    if (!run)
        return false;
    // After the current event, never inside it: the callback may delete the host.
    QTimer::singleShot(0, this, run);
    return true;
}

} // namespace varno::account
