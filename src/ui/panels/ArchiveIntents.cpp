/*
 * Forwards what the archive asks to the store or the navigation state, keeping nothing of its own
 * beyond the two pointers.
 */
#include "ui/panels/ArchiveIntents.h"

#include "app/Navigation.h"
#include "app/UIState.h"
#include "store/Store.h"

namespace varno::panels {

void ArchiveIntents::setQuery(const QString &text) const
{
    m_ui->setArchiveQuery(text);
}

void ArchiveIntents::showTab(const QString &tab) const
{
    m_ui->setArchiveTab(tab);
}

void ArchiveIntents::toggleDoc(const HistoryItem &item) const
{
    // Compared by id, so a row still closes its document when the entry's title or folder has
    // changed since.
    if (m_ui->archiveDoc() && m_ui->archiveDoc()->id == item.id)
        m_ui->setArchiveDoc(std::nullopt);
    else
        m_ui->setArchiveDoc(item);
}

void ArchiveIntents::restore(const QUuid &card) const
{
    m_store->restoreTrashed(card);
}

void ArchiveIntents::discard(const QUuid &card) const
{
    m_store->discardTrashed(card);
}

doc::DocActions ArchiveIntents::docActions() const
{
    // Local copies, so the lambdas capture the two pointers and not this object, which may go
    // before they run.
    Store *store = m_store;
    UIState *ui = m_ui;
    doc::DocActions a;
    a.close = [ui] { ui->setArchiveDoc(std::nullopt); };
    a.redo = [ui, store](const HistoryItem &item) {
        ui->setArchiveDoc(std::nullopt);
        store->redo(item);
        ui->go(Pane::now);
        ui->setNowDetail(false);
    };
    return a;
}

} // namespace varno::panels
