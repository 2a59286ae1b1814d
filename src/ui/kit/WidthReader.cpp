/*
 * Filters its parent widget's resize events, reporting widths that differ from the last.
 */
#include "ui/kit/WidthReader.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

namespace kit {

WidthReader::WidthReader(QWidget *target, std::function<void(qreal)> perform)
    : QObject(target), m_perform(std::move(perform))
{
    target->installEventFilter(this);
}

bool WidthReader::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::Resize) {
        const qreal w = static_cast<QResizeEvent *>(e)->size().width();
        if (w != m_last) {
            // Stored first, so a resize nested in m_perform compares against this width.
            m_last = w;
            if (m_perform)
                m_perform(w);
        }
    }
    // The base returns false, so the widget still gets its resize.
    return QObject::eventFilter(o, e);
}

WidthReader *readsAvailableWidth(QWidget *w, std::function<void(qreal)> perform)
{
    return new WidthReader(w, std::move(perform));
}

} // namespace kit
