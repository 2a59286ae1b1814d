#pragma once
// Coalesces change signals into one refresh per event-loop turn: any number of markDirty()
// calls (store, UI state, photos) make exactly one call of the refresh function on the next
// turn. Owned by the view; nothing runs once it is gone.
#include <QObject>
#include <functional>

namespace varno::kit {

class Refresh : public QObject
{
    Q_OBJECT
public:
    // `owner` also parents this helper, so the pending call dies with the view.
    Refresh(QObject *owner, std::function<void()> refresh);
    // Asks for one refresh on the next turn (idempotent until it runs).
    void markDirty();
    bool dirty() const { return m_dirty; }
    // Runs a pending refresh now (tests, or a view that must be current before it paints).
    void flush();

private:
    std::function<void()> m_refresh;
    bool m_dirty = false;
};

} // namespace varno::kit
