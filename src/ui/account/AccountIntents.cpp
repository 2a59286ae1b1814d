/*
 * Hands each request of the account screen to the store, or to the navigation state when a team is
 * opened, and keeps no data of its own. The methods are const because they change what the two
 * pointers lead to and not this object. Store and UIState must outlive every copy.
 */
#include "ui/account/AccountIntents.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "ui/account/Export.h"
#include "ui/account/UpdateLine.h"

namespace varno::account {

void AccountIntents::rename(const QString &name) const
{
    m_store->setUserName(name);
}

void AccountIntents::flipReminder() const
{
    // Reads the setting at the moment of the call, so two flips cancel out.
    m_store->setWatcherEnabled(!m_store->s().watcherEnabled);
}

void AccountIntents::remindAfter(int minutes) const
{
    m_store->setRemindAfterMinutes(minutes);
}

void AccountIntents::flipUpdateNotice(UpdatePort *updates) const
{
    toggleNotice(*m_store, updates);
}

void AccountIntents::chooseAccent(const QString &hex) const
{
    m_store->chooseAccent(hex);
}

std::optional<QImage> AccountIntents::pickPhoto() const
{
    return m_store->pickPhoto();
}

void AccountIntents::savePhoto(const QImage &image, QRectF crop) const
{
    m_store->savePhoto(image, crop);
}

void AccountIntents::removePhoto() const
{
    m_store->removePhoto();
}

void AccountIntents::openTeam(const QUuid &id) const
{
    m_ui->goTeam(id, Pane::team, *m_store);
}

void AccountIntents::leaveTeam(const QUuid &id) const
{
    m_store->leaveTeam(id);
}

void AccountIntents::exportAll(QWidget *parent) const
{
    exportState(*m_store, parent);
}

} // namespace varno::account
