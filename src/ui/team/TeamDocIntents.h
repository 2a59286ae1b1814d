#pragma once
// What the team card panel asks of the store and the navigation state, in one place: its title
// and memo edits, its footer's and menus' commands, closing it. The panel reads the store and
// UIState and writes its edits and commands through this object; the one write outside it lets
// go of a card that vanished from the store (dropVanishedDoc, which the team panes call too).
#include "app/Navigation.h"

#include <QString>
#include <QUuid>

#include <optional>

class Store;

namespace varno {
class UIState;
}

namespace varno::teamui {

class TeamDocIntents
{
public:
    TeamDocIntents(Store &store, varno::UIState &ui) : m_store(&store), m_ui(&ui) {}

    void rename(const varno::TeamDocRef &ref, const QString &text) const;
    // The card's memo, and the now item's while that card is the now item.
    void writeMemo(const varno::TeamDocRef &ref, const QString &text) const;
    // Finishing the card I work on ends my now item too; the panel closes. Both this and the
    // trash are the person's own acts: Ctrl+Z takes them back.
    void finish(const varno::TeamDocRef &ref) const;
    void start(const varno::TeamDocRef &ref) const;
    // Sets the card aside while it is my now item; nothing otherwise.
    void setAside(const varno::TeamDocRef &ref) const;
    void accept(const varno::TeamDocRef &ref) const;
    void trash(const varno::TeamDocRef &ref) const;
    void close() const;
    // Into another folder of its team; its own folder changes nothing (a move there would only
    // push it to the end for everyone).
    void moveTo(const varno::TeamDocRef &ref, const QString &folder) const;
    void assign(const varno::TeamDocRef &ref, const std::optional<QString> &name,
                const std::optional<QUuid> &userID) const;

private:
    Store *m_store;
    varno::UIState *m_ui;
};

} // namespace varno::teamui
