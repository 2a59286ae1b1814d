#pragma once
// What the workspace, its bars, the sidebar and the profile row show, as plain values computed
// from the store and the navigation state. The widgets only apply these.
#include "app/Navigation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>

#include <optional>

class Store;
struct AppState;

namespace varno {
class UIState;
}
class QFontMetricsF;

namespace varno::workspace {


// ---- panes

QString paneTitle(Pane pane);
// The pane bar's hint; the account pane shows the user's name.
QString paneHint(Pane pane, const QString &userName);
// "지금 선택한 하나" while a now item exists, else "아직 없음".
QString stageHint(const AppState &s);

// ---- the floating capture button

struct FabInputs {
    bool onboarded = true;
    bool captureOpen = false;
    bool panel = false;
    bool teamDoc = false;
    bool teamFlow = false;
    bool openNote = false;
    bool archiveDoc = false;
    bool pastDoc = false;
    bool cardDoc = false;
    bool nowDetail = false;
    bool hasNow = false;
    Pane pane = Pane::now;
};
FabInputs fabInputs(const AppState &s, const UIState &ui);
bool showFab(const FabInputs &in);

// ---- the bar above the pane

struct BarModel {
    enum class Kind { none, chrome, paneBar };
    Kind kind = Kind::none;
    QString title;
    QString hint;        // pane bar only
    bool nowChrome = false; // the chrome on the now pane: title, stage hint, date and bottom rule
    QString stage;
    QString date;
    int review = 0; // the review pill's count; 0: no pill
    bool operator==(const BarModel &) const = default;
};
// `staleCount` is asked only when the pill could show (works pane, no note open).
BarModel barModel(Pane pane, bool collapsed, const AppState &s, bool noteOpen, const std::function<int()> &staleCount,
                  const QDateTime &now);

// ---- sidebar

struct NavRowModel {
    QString label;
    QString count;
    bool accent = false; // count in the accent colour, else dim
    bool selected = false;
    bool operator==(const NavRowModel &) const = default;
};

struct TeamSectionModel {
    QUuid id;
    QString name;
    bool first = false;
    bool active = false;
    bool expanded = true;
    QString members; // "3명"
    NavRowModel status;
    NavRowModel works;
    bool operator==(const TeamSectionModel &) const = default;
};

struct SidebarModel {
    enum class Teams { none, sections, signIn };
    NavRowModel works;
    NavRowModel archive;
    Teams teamsArea = Teams::none;
    QList<TeamSectionModel> teams;
    bool operator==(const SidebarModel &) const = default;
};
SidebarModel sidebarModel(const Store &store, Pane pane, const QSet<QUuid> &collapsedTeams);

// ---- now card

struct NowCardModel {
    bool item = false;
    bool onNow = false;
    QString title;
    QString origin; // "개인" or the team's name
    bool team = false;
    bool operator==(const NowCardModel &) const = default;
};
NowCardModel nowCardModel(const Store &store, Pane pane);

// ---- profile row and menu

// The e-mail when signed in; "혼자 쓰는 중" with a team; else the local-only line.
QString profileStatus(const std::optional<QString> &email, bool hasTeam);
// What the status line shows in `room`: whole while it fits, else without its trailing
// " · " clauses (a clause is never cut in the middle), and only a first clause too long for the
// room is elided.
QString profileStatusFitted(const QString &status, const QFontMetricsF &metrics, qreal room);
// The avatar's letter: the name's first user-perceived character, upper-cased, as every other
// avatar of the user shows it.
QString profileInitial(const QString &userName);

struct MenuEntry {
    enum class Act { shortcuts, account, create, join, login, logout };
    QString title;
    QString trailing;
    Act act = Act::shortcuts;
    bool ruleBefore = false;
    bool operator==(const MenuEntry &) const = default;
};
QList<MenuEntry> profileMenuEntries(bool signedIn);

// ---- shortcuts pane

struct ShortcutRow {
    QString description;
    QStringList caps;
};
struct ShortcutGroup {
    QString title;
    QList<ShortcutRow> rows;
};
// The listed keys in this desktop's words (Ctrl for the command key, Alt for the option key).
QList<ShortcutGroup> shortcutGroups();
// One key cap as shown on this desktop.
QString keyCapText(const QString &cap);

} // namespace varno::workspace
