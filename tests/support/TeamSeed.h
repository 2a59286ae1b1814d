#pragma once
// A team for the screens of the composed application, made the store's only one, active and
// turned on: one given whole, or one folder holding one card with a teammate.
#include "store/Store.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace testapp {

// Makes `team` the store's only team, the active one, with teams turned on.
inline void setOnlyTeam(Store &store, const Team &team)
{
    AppState s = store.s();
    s.teams = {team};
    s.activeTeamID = team.id;
    s.teamEnabled = true;
    store.setS(s);
}

struct SeededTeam {
    Team team;
    TeamCard card;
};

// Gives `store` the team as its only one; `description`, when given, is the team's.
inline SeededTeam seedTeam(Store &store, const std::optional<QString> &description = std::nullopt)
{
    Team t = Team::create(QStringLiteral("디자인팀"));
    if (description)
        t.desc = *description;
    TeamMember m;
    m.id = QUuid::createUuid();
    m.name = QStringLiteral("준호");
    t.members.append(m);
    const TeamCard card = TeamCard::create(QStringLiteral("시안 정리"));
    t.folders = {TeamFolder{QStringLiteral("개발"), {card}}};
    setOnlyTeam(store, t);
    return {t, card};
}

} // namespace testapp
