#pragma once
// What the archive asks of the store and the navigation state: the search and the tab, opening
// a finished entry's document, the trash row's two buttons and the document panel's actions.
// It holds pointers only, so a copy in a deferred action reaches nothing that is gone with
// the pane.
#include "ui/doc/DocPanel.h"

class Store;

namespace varno {
class UIState;
}

namespace varno::panels {

class ArchiveIntents
{
public:
    ArchiveIntents(Store &store, UIState &ui) : m_store(&store), m_ui(&ui) {}

    void setQuery(const QString &text) const;
    void clearQuery() const { setQuery(QString()); }
    void showTab(const QString &tab) const;
    // A row opens its entry's document; the open entry's row closes it.
    void toggleDoc(const HistoryItem &item) const;
    void restore(const QUuid &card) const;
    void discard(const QUuid &card) const;
    // The finished entry's panel: close, and "다시 하기" which starts it again on the now pane.
    doc::DocActions docActions() const;

private:
    Store *m_store;
    UIState *m_ui;
};

} // namespace varno::panels
