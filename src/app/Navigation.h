#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// The small values that name what the navigation state points at.
namespace varno {

// The seven panes of the main window, in this order.
enum class Pane { now, works, archive, account, shortcuts, team, teamhome };

inline constexpr Pane kAllPanes[] = {Pane::now,       Pane::works, Pane::archive, Pane::account,
                                     Pane::shortcuts, Pane::team,  Pane::teamhome};

// "now", "works", ... as carried by menu items.
QString paneRaw(Pane pane);
// Exactly the seven raw values (case-sensitive); none for anything else.
std::optional<Pane> paneFromRaw(const QString &raw);

// A side panel: the one of a folder, or the review of untouched cards.
struct SidePanel {
    enum class Kind { folder, review };
    Kind kind = Kind::review;
    QString folder; // only for Kind::folder

    static SidePanel forFolder(QString name) { return {Kind::folder, std::move(name)}; }
    static SidePanel review() { return {Kind::review, {}}; }
    bool operator==(const SidePanel &o) const
    {
        return kind == o.kind && (kind == Kind::review || folder == o.folder);
    }
};

// Which team or account step is shown over the workspace.
struct TeamFlow {
    enum class Kind { invite, create, joinCode, joinConfirm, joinShare, login, email, logout };
    Kind kind = Kind::create;
    QUuid team; // only for Kind::invite

    static TeamFlow invite(const QUuid &id) { return {Kind::invite, id}; }
    static TeamFlow of(Kind k) { return {k, {}}; }
    bool operator==(const TeamFlow &o) const { return kind == o.kind && (kind != Kind::invite || team == o.team); }
};

// A card in a folder.
struct CardRef {
    QUuid id;
    QString folder;
    bool operator==(const CardRef &o) const { return id == o.id && folder == o.folder; }
};

// A card of a team.
struct TeamDocRef {
    QUuid team;
    QUuid card;
    bool operator==(const TeamDocRef &o) const { return team == o.team && card == o.card; }
};

} // namespace varno
