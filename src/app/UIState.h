#pragma once

#include "app/CapturePreset.h"
#include "app/Navigation.h"
#include "model/Records.h"
#include "model/TeamRecords.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

class Store;

namespace varno {

// The navigation state of the main window: which pane, panel, popover, sheet
// or overlay is open, and a few passing choices of the screens. One instance,
// made by the application delegate, never saved. Main thread only.
//
// A setter announces changed(field) after storing a different value; assigning
// the value a field already holds announces nothing. Observers read the new
// value through the getter.
class UIState final : public QObject {
    Q_OBJECT
public:
    enum class Field {
        pane, sidebarCollapsed, profileMenu, captureOpen, teamFlow, pendingJoinTeam, nowDetail,
        pastDoc, cardDoc, pickOpen, yesterdayOpen, worksSeg, openNote, panel, folderSheet, pickFor,
        worksMenu, worksMenuAsk, archiveTab, archiveQuery, archiveDoc, teamDoc, teamSeg, teamSheet,
        teamDoneOpen, collapsedTeams,
    };
    Q_ENUM(Field)

    explicit UIState(QObject *parent = nullptr);

#define VARNO_UI_FIELD(Type, name, setter, init)                                                                  \
public:                                                                                                          \
    const Type &name() const { return m_##name; }                                                                \
    void setter(Type value)                                                                                      \
    {                                                                                                            \
        if (m_##name == value)                                                                                   \
            return;                                                                                              \
        m_##name = std::move(value);                                                                             \
        Q_EMIT changed(Field::name);                                                                             \
    }                                                                                                            \
                                                                                                                 \
private:                                                                                                         \
    Type m_##name = init;

    VARNO_UI_FIELD(Pane, pane, setPane, Pane::now)
    VARNO_UI_FIELD(bool, sidebarCollapsed, setSidebarCollapsed, false)
    VARNO_UI_FIELD(bool, profileMenu, setProfileMenu, false)
    VARNO_UI_FIELD(bool, captureOpen, setCaptureOpen, false)
    VARNO_UI_FIELD(std::optional<TeamFlow>, teamFlow, setTeamFlow, std::nullopt)
    VARNO_UI_FIELD(std::optional<Team>, pendingJoinTeam, setPendingJoinTeam, std::nullopt)
    VARNO_UI_FIELD(bool, nowDetail, setNowDetail, false)
    VARNO_UI_FIELD(std::optional<HistoryItem>, pastDoc, setPastDoc, std::nullopt)
    VARNO_UI_FIELD(std::optional<CardRef>, cardDoc, setCardDoc, std::nullopt)
    VARNO_UI_FIELD(bool, pickOpen, setPickOpen, false)
    VARNO_UI_FIELD(bool, yesterdayOpen, setYesterdayOpen, false)
    VARNO_UI_FIELD(std::optional<QString>, worksSeg, setWorksSeg, std::nullopt)
    VARNO_UI_FIELD(std::optional<QUuid>, openNote, setOpenNote, std::nullopt)
    VARNO_UI_FIELD(std::optional<SidePanel>, panel, setPanel, std::nullopt)
    VARNO_UI_FIELD(bool, folderSheet, setFolderSheet, false)
    VARNO_UI_FIELD(std::optional<QString>, pickFor, setPickFor, std::nullopt)
    VARNO_UI_FIELD(bool, worksMenu, setWorksMenu, false)
    VARNO_UI_FIELD(bool, worksMenuAsk, setWorksMenuAsk, false)
    VARNO_UI_FIELD(QString, archiveTab, setArchiveTab, QStringLiteral("done"))
    VARNO_UI_FIELD(QString, archiveQuery, setArchiveQuery, QString())
    VARNO_UI_FIELD(std::optional<HistoryItem>, archiveDoc, setArchiveDoc, std::nullopt)
    VARNO_UI_FIELD(std::optional<TeamDocRef>, teamDoc, setTeamDoc, std::nullopt)
    VARNO_UI_FIELD(std::optional<QString>, teamSeg, setTeamSeg, std::nullopt)
    VARNO_UI_FIELD(bool, teamSheet, setTeamSheet, false)
    VARNO_UI_FIELD(bool, teamDoneOpen, setTeamDoneOpen, false)
    VARNO_UI_FIELD(QSet<QUuid>, collapsedTeams, setCollapsedTeams, {})
#undef VARNO_UI_FIELD

public:
    // Plain fields: stored actions that announce nothing.
    // Opens quick capture, optionally with a preset; set once at launch.
    std::function<void(std::optional<CapturePreset>)> onOpenCapture = [](std::optional<CapturePreset>) {};
    // Finishes the now item the way the now pane does; set by the now pane while shown.
    std::function<void()> finishHook;
    // Ends memo editing (the shared memo focus); installed by the application.
    std::function<void()> endMemoEditing;
    // Writes what a screen has begun and not yet stored (the now pane's pending finish); set by
    // that screen while shown, run by the stop sequence before the final save.
    std::function<void()> settleHook;

    // Shows a pane and closes what belongs to the previous one.
    void go(Pane pane);
    // Makes the team active through the store, then shows the pane.
    void goTeam(const QUuid &id, Pane pane, Store &store);
    // Any document panel or note open (not side panels, overlays or popovers).
    bool anyPanel() const;
    // Closes every document panel and the open note.
    void closePanels();

Q_SIGNALS:
    void changed(varno::UIState::Field field);
};

} // namespace varno
