#include "ui/kit/Refresh.h"

#include <QMetaObject>

namespace varno::kit {

Refresh::Refresh(QObject *owner, std::function<void()> refresh) : QObject(owner), m_refresh(std::move(refresh)) {}

void Refresh::markDirty()
{
    if (m_dirty)
        return;
    m_dirty = true;
    // Queued on this object: deleting the view (and this helper with it) drops the call.
    QMetaObject::invokeMethod(this, &Refresh::flush, Qt::QueuedConnection);
}

void Refresh::flush()
{
    if (!m_dirty)
        return;
    m_dirty = false; // a change made by the refresh itself asks for one more turn
    if (m_refresh)
        m_refresh();
}

} // namespace varno::kit
