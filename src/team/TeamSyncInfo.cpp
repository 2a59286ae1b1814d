// A remote team's name and description, kept the same for every member.
#include "team/TeamSync.h"
#include "team/TeamSyncDetail.h"
#include "team/TeamLog.h"

#include "model/Uuid.h"
#include "store/Store.h"

#include <QJsonObject>

namespace varno::team {

using namespace detail;

namespace {
const QString kTeams = QStringLiteral("teams");
}

void TeamSync::checkTeamInfo(const AppState &s)
{
    QSet<QUuid> present;
    for (const Team &t : s.teams) {
        if (!t.remote)
            continue;
        present.insert(t.id);
        const TeamInfo here{t.name, t.desc};
        const auto known = teamInfo_.constFind(t.id);
        if (known == teamInfo_.cend()) {
            // First sight: the team came from the backend (create, join, restore) as it is.
            teamInfo_.insert(t.id, here);
        } else if (*known != here) {
            const QUuid id = t.id;
            arm(teamInfoWork_, id, options_.intervals.push, [this, id] { pushTeamInfo(id); });
        }
    }
    for (auto it = teamInfo_.begin(); it != teamInfo_.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        cancel(teamInfoWork_, it.key());
        it = teamInfo_.erase(it);
    }
}

void TeamSync::pushTeamInfo(const QUuid &team)
{
    const std::optional<Team> stored = store_.team(team);
    if (!stored || !stored->remote || quitting_ || !myID())
        return;
    const TeamInfo sent{stored->name, stored->desc};
    if (teamInfo_.value(team) == sent)
        return;
    QJsonObject values;
    values.insert(QStringLiteral("name"), sent.name);
    values.insert(QStringLiteral("description"), sent.desc);
    QPointer<TeamSync> self = this;
    client().update(kTeams, values, {Filter::eq(QStringLiteral("id"), Uuid::text(team))}, [self, team, sent](Outcome o) {
        if (!self)
            return;
        if (!o.ok) {
            logFailure(QStringLiteral("팀 정보 올리기"), o.error);
            self->arm(self->teamInfoWork_, team, self->options_.intervals.retryBase,
                      [self, team] { if (self) self->pushTeamInfo(team); });
            return;
        }
        if (self->teamInfo_.contains(team))
            self->teamInfo_.insert(team, sent);
        // A presence write wakes the others' refresh, which reads the new name.
        self->publish(true);
    });
}

void TeamSync::pullTeamInfo(const QUuid &team)
{
    Query q{kTeams, QStringLiteral("name,description"), {Filter::eq(QStringLiteral("id"), Uuid::text(team))}, {}};
    QPointer<TeamSync> self = this;
    client().select(q, [self, team](Reply<QJsonArray> r) {
        if (!self || !r.ok || r.value.size() != 1 || !r.value.at(0).isObject())
            return;
        const QJsonObject row = r.value.at(0).toObject();
        const QJsonValue name = row.value(QStringLiteral("name"));
        const QJsonValue desc = row.value(QStringLiteral("description"));
        if (!name.isString() || !desc.isString() || name.toString().trimmed().isEmpty())
            return;
        const TeamInfo remote{name.toString(), desc.toString()};
        const std::optional<Team> stored = self->store_.team(team);
        if (!stored || !stored->remote || !self->teamInfo_.contains(team))
            return;
        const TeamInfo synced = self->teamInfo_.value(team);
        if (remote == synced)
            return;
        const TeamInfo here{stored->name, stored->desc};
        self->teamInfo_.insert(team, remote);
        // An edit of ours still on its way wins; otherwise take the team-mate's.
        if (here == synced)
            self->store_.updateTeam(team, remote.name, remote.desc);
    });
}

} // namespace varno::team
