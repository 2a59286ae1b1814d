/*
 * Turns the card's buttons into hook calls, closing the card before the follow-up action; finish
 * closes it only when finishNowIf returns true for the item.
 */
#include "ui/menubar/PopoverIntents.h"
#include "store/NowActs.h"

#include "store/Store.h"

namespace varno::menubar {

void PopoverIntents::finish(const QString &item) const
{
    if (!finishNowIf(*m_store, item))
        return;
    call(m_hooks.close);
}

void PopoverIntents::openMemo() const
{
    call(m_hooks.close);
    call(m_hooks.openNow);
}

void PopoverIntents::getUpdate() const
{
    call(m_hooks.close);
    call(m_hooks.checkUpdates);
}

void PopoverIntents::openApp() const
{
    call(m_hooks.close);
    call(m_hooks.showWindow);
}

} // namespace varno::menubar
