#include "ui/doc/DocIntents.h"

namespace varno::doc {

void DocIntents::dropCard(const QUuid &card) const
{
    // Copies: closing may delete the panel that holds this object.
    Store *store = m_store;
    const std::function<void()> close = m_actions.close;
    if (close)
        close();
    store->trashWithUndo(card);
}

} // namespace varno::doc
