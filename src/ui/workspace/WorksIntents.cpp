/*
 * Carries out what the user asks of the works list, pairing each change in the store with the UI
 * state that has to follow it: the open note, the picked folder, the import popover or a toast.
 * The methods work through a store pointer and a UIState pointer, and docActions() packs some of
 * them as callbacks for a document view.
 */
#include "ui/workspace/WorksIntents.h"
#include "store/NowActs.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "ui/workspace/WorksModel.h"

#include <QTimer>

namespace varno::workspace {

void WorksIntents::closeNote() const
{
    m_ui->setOpenNote(std::nullopt);
}

void WorksIntents::start(const Card &card) const
{
    m_ui->setOpenNote(std::nullopt);
    m_store->startCard(card);
    m_ui->go(Pane::now);
    m_ui->setNowDetail(false);
}

void WorksIntents::finishCard(const QUuid &id) const
{
    m_ui->setOpenNote(std::nullopt);
    m_store->finishCardWithUndo(id);
}

void WorksIntents::setAside(const QString &item) const
{
    setAsideIf(*m_store, item);
}

void WorksIntents::finishNow(const QString &item) const
{
    // Checked before the note closes, so a request for an item that is no longer current leaves
    // the note open.
    if (!nowIs(*m_store, item))
        return;
    m_ui->setOpenNote(std::nullopt);
    finishNowIf(*m_store, item);
}

doc::DocActions WorksIntents::docActions() const
{
    // The callbacks hold a copy of this object, so they work after a temporary one is gone; the
    // store and UIState must still outlive them.
    const WorksIntents self = *this;
    doc::DocActions a;
    a.close = [self]() { self.closeNote(); };
    a.start = [self](const Card &card) { self.start(card); };
    a.finishCard = [self](const QUuid &id) { self.finishCard(id); };
    a.setAside = [self](const QString &item) { self.setAside(item); };
    a.finishNow = [self](const QString &item) { self.finishNow(item); };
    return a;
}

void WorksIntents::moveFolder(const QString &name, const QString &before) const
{
    m_store->moveFolder(name, before);
}

bool WorksIntents::renameFolder(const QString &from, const QString &to) const
{
    if (!m_store->renameFolder(from, to))
        return false;
    // The selection and the popover refer to the folder by name, so both must follow the rename or
    // they would point at a folder that no longer exists.
    if (m_ui->worksSeg() && *m_ui->worksSeg() == from)
        m_ui->setWorksSeg(to);
    if (m_ui->pickFor() && *m_ui->pickFor() == from)
        m_ui->setPickFor(to);
    return true;
}

bool WorksIntents::addFolderFromSheet(const QString &name) const
{
    if (!m_store->addFolder(name, QString(), false))
        return false;
    // The new folder is taken to be the last in the order, and its name is read back from there in
    // case the store keeps it in another form than the one typed.
    const QStringList &order = m_store->s().folderOrder;
    const QString made = order.isEmpty() ? name : order.last();
    UIState *ui = m_ui;
    ui->setFolderSheet(false);
    ui->setWorksSeg(made);
    ui->setOpenNote(std::nullopt);
    // The import popover opens once the sheet has gone.
    QTimer::singleShot(0, ui, [ui, made] { ui->setPickFor(made); });
    return true;
}

void WorksIntents::removeFolder(const QString &name) const
{
    if (!contains(m_store->s().folderOrder, name))
        return;
    const qint64 moved = m_store->removeFolder(name);
    m_store->showToast(folderDeletedToast(name, moved), 2.8);
}

void WorksIntents::deleteFolderFromMenu(const QString &name) const
{
    m_ui->setWorksMenu(false);
    m_ui->setWorksMenuAsk(false);
    // A folder removed meanwhile (the order sheet, another window) has nothing to report.
    const bool there = contains(m_store->s().folderOrder, name);
    const qint64 moved = there ? m_store->removeFolder(name) : 0;
    m_ui->setWorksSeg(std::nullopt);
    if (there)
        m_store->showToast(folderDeletedToast(name, moved), 2.8);
}

void WorksIntents::importCards(const QList<QUuid> &ids, const QString &folder) const
{
    m_store->importCards(ids, folder);
    m_ui->setPickFor(std::nullopt);
}

} // namespace varno::workspace
