#pragma once
// What the team home and the team status pane ask of the store and the navigation state, in
// one place: the folder order sheet's moves, adds and renames, opening a card or the capture
// window, the invite link and the now picker's choice. The panes hold no Store of their own
// for writing; they tell this object what was pressed.
#include <QString>
#include <QUuid>

#include <optional>

class Store;

namespace varno {
class UIState;
}

namespace varno::teamui {

class TeamIntents
{
public:
    TeamIntents(Store &store, varno::UIState &ui) : m_store(&store), m_ui(&ui) {}

    // The card's panel opens, or closes when it is the one open.
    void toggleCard(const QUuid &team, const QUuid &card) const;
    void chooseFolder(const std::optional<QString> &folder) const;
    void toggleDone() const;
    void toggleSheet() const;
    void closeSheet() const;
    void moveFolder(const QUuid &team, const QString &dragged, const QString &target) const;
    // The name is capped where the server caps it; false when the store refused it.
    bool addFolder(const QUuid &team, const QString &name) const;
    bool renameFolder(const QUuid &team, const QString &from, const QString &to) const;
    // The capture window, filed to the team (and a folder of it).
    void openCapture(const QUuid &team, const std::optional<QString> &folder) const;
    // Puts the active team's invite link on the clipboard; false without a team.
    bool copyInvite() const;
    void startCard(const QUuid &team, const QUuid &card) const;
    // The board's unassigned count: the home list of all folders.
    void showUnassigned() const;

private:
    Store *m_store;
    varno::UIState *m_ui;
};

} // namespace varno::teamui
