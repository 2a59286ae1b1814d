/*
 * Turns the panel's acts on a team card into store calls, and closes the panel by clearing teamDoc
 * in UIState. It holds only two borrowed pointers, so copies, like the one in the title's commit
 * callback, are cheap but must not outlive the store or the UI state. Each act on a card names it
 * by the ref passed in.
 */
#include "ui/team/TeamDocIntents.h"
#include "store/NowActs.h"

#include "app/UIState.h"
#include "store/Store.h"

namespace varno::teamui {

void TeamDocIntents::rename(const varno::TeamDocRef &ref, const QString &text) const
{
    m_store->renameTeamCard(ref.team, ref.card, text);
}

void TeamDocIntents::writeMemo(const varno::TeamDocRef &ref, const QString &text) const
{
    m_store->setTeamCardNote(ref.team, ref.card, text);
}

void TeamDocIntents::finish(const varno::TeamDocRef &ref) const
{
    m_ui->setTeamDoc(std::nullopt);
    if (m_store->iAmDoing(ref.card))
        finishNowIf(*m_store, ref.card.toString(QUuid::WithoutBraces));
    else
        m_store->markTeamCardDoneWithUndo(ref.team, ref.card);
}

void TeamDocIntents::start(const varno::TeamDocRef &ref) const
{
    m_store->startTeamCard(ref.team, ref.card);
}

void TeamDocIntents::setAside(const varno::TeamDocRef &ref) const
{
    // The store's setAside takes no card: without this check it would set aside whatever the now
    // item is.
    if (!nowIs(*m_store, ref.card.toString(QUuid::WithoutBraces)))
        return;
    m_ui->setTeamDoc(std::nullopt);
    m_store->setAside();
}

void TeamDocIntents::accept(const varno::TeamDocRef &ref) const
{
    m_store->acceptAsk(ref.team, ref.card);
}

void TeamDocIntents::trash(const varno::TeamDocRef &ref) const
{
    // Closed first, so a refresh doesn't take the trashed card for one a team-mate removed.
    m_ui->setTeamDoc(std::nullopt);
    m_store->trashTeamCardWithUndo(ref.team, ref.card);
}

void TeamDocIntents::close() const
{
    m_ui->setTeamDoc(std::nullopt);
}

void TeamDocIntents::moveTo(const varno::TeamDocRef &ref, const QString &folder) const
{
    const std::optional<Store::TeamCardRef> found = m_store->teamCard(ref.team, ref.card);
    if (found && found->folder != folder)
        m_store->moveTeamCard(ref.team, ref.card, folder);
}

void TeamDocIntents::assign(const varno::TeamDocRef &ref, const std::optional<QString> &name,
                            const std::optional<QUuid> &userID) const
{
    m_store->assign(ref.team, ref.card, name, userID);
}

} // namespace varno::teamui
