#pragma once
// What the works pane's document panel asks of the store and the navigation state.
#include "ui/panels/DocPanel.h"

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
    void setAside() const;
    void finishNow() const;
    // The document panel's actions; each holds a copy of this object, never the pane.
    panels::DocActions docActions() const;

private:
    Store *m_store;
    UIState *m_ui;
};

} // namespace varno::workspace
