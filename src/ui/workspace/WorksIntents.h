#pragma once
// What the works pane asks of the store and the navigation state: its document panel, and its
// folder menu, import popover, order sheet and chips. A copy is two pointers to objects that
// outlive every screen, so a popover may hold one past its pane.
#include "ui/doc/DocPanel.h"

class Store;

namespace varno {
class UIState;
}

namespace varno::workspace {

class WorksIntents
{
public:
    WorksIntents(Store &store, UIState &ui) : m_store(&store), m_ui(&ui) {}

    void closeNote() const;
    // Starts the card where it is filed and goes to the now pane.
    void start(const Card &card) const;
    void finishCard(const QUuid &id) const;
    void setAside(const QString &item) const;
    void finishNow(const QString &item) const;
    // The document panel's actions; each holds a copy of this object, never the pane.
    doc::DocActions docActions() const;

    // Folders.
    void moveFolder(const QString &name, const QString &before) const;
    // A rename the store accepts moves the shown folder and the import popover along with it.
    bool renameFolder(const QString &from, const QString &to) const;
    // Makes the folder, then shows it in place of the order sheet and, once the sheet has gone,
    // offers to take cards in. False: the store refused the name.
    bool addFolderFromSheet(const QString &name) const;
    // The order sheet's delete: at once, with the toast.
    void removeFolder(const QString &name) const;
    // The folder menu's delete: closes the menu, drops the folder's segment, reports what moved
    // (nothing at all when the folder is already gone).
    void deleteFolderFromMenu(const QString &name) const;
    void importCards(const QList<QUuid> &ids, const QString &folder) const;

private:
    Store *m_store;
    UIState *m_ui;
};

} // namespace varno::workspace
