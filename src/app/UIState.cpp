/*
 * Converts panes to and from their text names and carries out the moves that change several
 * navigation fields at once. Those moves use the ordinary setters, so a field that really differs
 * is announced by itself, and an observer may run while later fields still hold their old values.
 */
#include "app/UIState.h"

#include "store/Store.h"

namespace varno {

QString paneRaw(Pane pane)
{
    switch (pane) {
    case Pane::now: return QStringLiteral("now");
    case Pane::works: return QStringLiteral("works");
    case Pane::archive: return QStringLiteral("archive");
    case Pane::account: return QStringLiteral("account");
    case Pane::shortcuts: return QStringLiteral("shortcuts");
    case Pane::team: return QStringLiteral("team");
    case Pane::teamhome: return QStringLiteral("teamhome");
    }
    return {};
}

std::optional<Pane> paneFromRaw(const QString &raw)
{
    for (Pane p : kAllPanes) {
        // Comparing against paneRaw keeps both directions in step without a second table of names.
        if (paneRaw(p) == raw)
            return p;
    }
    return std::nullopt;
}

UIState::UIState(QObject *parent) : QObject(parent) {}

void UIState::go(Pane pane)
{
    setPane(pane);
    setPanel(std::nullopt);
    setArchiveDoc(std::nullopt);
    setPastDoc(std::nullopt);
    setCardDoc(std::nullopt);
    setOpenNote(std::nullopt);
    setTeamDoc(std::nullopt);
    setProfileMenu(false);
    setPickOpen(false);
    setFolderSheet(false);
    setPickFor(std::nullopt);
    setWorksMenu(false);
    setWorksMenuAsk(false);
    setTeamSheet(false);
    // An empty std::function throws when called, so the hook is tested first.
    if (endMemoEditing)
        endMemoEditing();
}

void UIState::goTeam(const QUuid &id, Pane pane, Store &store)
{
    // Through the published state, so it is announced and saved like any change.
    store.setActiveTeam(id);
    go(pane);
}

bool UIState::anyPanel() const
{
    return m_teamDoc || m_openNote || m_archiveDoc || m_nowDetail || m_pastDoc || m_cardDoc;
}

void UIState::closePanels()
{
    setTeamDoc(std::nullopt);
    setOpenNote(std::nullopt);
    setArchiveDoc(std::nullopt);
    setNowDetail(false);
    setPastDoc(std::nullopt);
    setCardDoc(std::nullopt);
    if (endMemoEditing)
        endMemoEditing();
}

} // namespace varno
