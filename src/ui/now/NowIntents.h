#pragma once
// What the now pane asks of the store and the navigation state, in one place: the timeline's
// presses, the picker's choice and the document panel's actions. The pane keeps only its own
// state (the finish motion, the undo offer) and tells this object what was pressed.
#include "ui/doc/DocPanel.h"

#include <functional>
#include <optional>

class Store;

namespace varno {
class UIState;
}

namespace varno::now {

class NowIntents
{
public:
    NowIntents(Store &store, UIState &ui) : m_store(store), m_ui(ui) {}

    // Set by the pane: an undoable step wrote this entry (the pane offers its undo), and the
    // pane's own finish (motion first, then finishNow()).
    std::function<void(const QUuid &)> onUndoable;
    std::function<void(const QString &item)> onFinish;

    // The store's finish of the now item `item` (NowItem::key) with its undo; `detail` opens the
    // entry it wrote. Nothing once another item is under way.
    std::optional<HistoryItem> finishNow(bool detail, const QString &item);
    void undo(const HistoryItem &entry);
    void setAside(const QString &item);
    void resume(const HistoryItem &entry);
    void openPast(const HistoryItem &entry);
    void openNowDetail();
    void toggleYesterday();
    // The picker's choice: a card while something is in hand opens that card's document;
    // otherwise the card (or a new inbox card with the typed title) starts.
    void startFromPick(const std::optional<Card> &card, const QString &folder, const QString &title);
    // The document panel's actions. They hold no pointer to this object or the pane, so a
    // panel that outlives the pane while it fades calls nothing that is gone.
    doc::DocActions docActions() const;

private:
    Store &m_store;
    UIState &m_ui;
};

} // namespace varno::now
