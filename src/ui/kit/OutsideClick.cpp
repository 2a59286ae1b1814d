#include "ui/kit/OutsideClick.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>

namespace varno::kit {

DismissOnOutsideClick::DismissOnOutsideClick(QWidget *content, std::function<void()> onDismiss)
    : QObject(content), m_content(content), m_onDismiss(std::move(onDismiss))
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    now = [] { return clock.elapsed(); };
    content->installEventFilter(this);
    if (content->isVisible())
        install();
}

DismissOnOutsideClick::~DismissOnOutsideClick()
{
    remove();
}

void DismissOnOutsideClick::install()
{
    remove(); // exactly one filter, however often the content shows
    m_shownAt = now();
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void DismissOnOutsideClick::remove()
{
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
    m_monitoring = false;
}

bool DismissOnOutsideClick::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_content) {
        if (e->type() == QEvent::Show)
            install();
        else if (e->type() == QEvent::Hide)
            remove();
        return false;
    }
    if (m_monitoring && e->type() == QEvent::MouseButtonRelease && o->isWidgetType()) {
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton)
            return false;
        // A release reaches several receivers (the widget, then its parents), and after a drag
        // it goes to the widget where the press began, wherever the pointer is: judge it once,
        // at the first receiver, by where the pointer is.
        const QPoint g = me->globalPosition().toPoint();
        if (me->timestamp() == m_lastStamp && g == m_lastPos)
            return false;
        m_lastStamp = me->timestamp();
        m_lastPos = g;
        if (m_content && m_content->isVisible() && m_content->rect().contains(m_content->mapFromGlobal(g)))
            return false;
        for (const auto &ig : m_ignored)
            if (ig && ig->isVisible() && ig->rect().contains(ig->mapFromGlobal(g)))
                return false;
        if (now() - m_shownAt <= graceMs)
            return false; // the click that opened it, or one right after
        QPointer<DismissOnOutsideClick> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_onDismiss)
                self->m_onDismiss();
        });
    }
    return false; // the click goes on to its target
}

} // namespace varno::kit
