#pragma once
// A team for the screens of the composed application: one folder holding one card, a teammate,
// made the active team and turned on.
#include "store/Store.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace testapp {

struct SeededTeam {
    Team team;
    TeamCard card;
};

// Gives `store` the team as its only one; `description`, when given, is the team's.
inline SeededTeam seedTeam(Store &store, const std::optional<QString> &description = std::nullopt)
{
    AppState s = store.s();
    Team t = Team::create(QStringLiteral("디자인팀"));
    if (description)
        t.desc = *description;
    TeamMember m;
    m.id = QUuid::createUuid();
    m.name = QStringLiteral("준호");
    t.members.append(m);
    const TeamCard card = TeamCard::create(QStringLiteral("시안 정리"));
    t.folders = {TeamFolder{QStringLiteral("개발"), {card}}};
    s.teams = {t};
    s.activeTeamID = t.id;
    s.teamEnabled = true;
    store.setS(s);
    return {t, card};
}

} // namespace testapp
