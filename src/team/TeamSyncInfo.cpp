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

QString TeamSync::teamInfoPath() const
{
    return options_.folder + QStringLiteral("/team-info.json");
}

void TeamSync::setTeamInfo(const QUuid &team, const std::optional<TeamInfo> &info)
{
    const auto it = teamInfo_.constFind(team);
    if (info ? (it != teamInfo_.cend() && *it == *info) : it == teamInfo_.cend())
        return;
    if (info)
        teamInfo_.insert(team, *info);
    else
        teamInfo_.remove(team);
    writer_->writeFile(teamInfoPath(), encodeSyncedInfos(teamInfo_));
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
            setTeamInfo(t.id, here);
        } else if (*known != here) {
            // Changed here, or changed before a quit that came before it was sent.
            const QUuid id = t.id;
            arm(teamInfoWork_, id, options_.intervals.push, [this, id] {
                if (!quitting_)
                    pushTeamInfo(id);
            });
        }
    }
    for (const QUuid &gone : teamInfo_.keys()) {
        if (present.contains(gone))
            continue;
        cancel(teamInfoWork_, gone);
        setTeamInfo(gone, std::nullopt);
    }
}

QList<QUuid> TeamSync::unsentTeamInfo() const
{
    QList<QUuid> out;
    for (const Team &t : store_.s().teams) {
        const auto known = teamInfo_.constFind(t.id);
        if (t.remote && known != teamInfo_.cend() && *known != TeamInfo{t.name, t.desc})
            out.append(t.id);
    }
    return out;
}

void TeamSync::pushTeamInfo(const QUuid &team, Done done)
{
    const std::optional<Team> stored = store_.team(team);
    if (!stored || !stored->remote || !myID()) {
        call(done);
        return;
    }
    const TeamInfo known = teamInfo_.value(team);
    const TeamInfo sent{stored->name, stored->desc};
    if (known == sent) {
        call(done);
        return;
    }
    // Only what changed here: a field a team-mate changed meanwhile is not sent back over.
    QJsonObject values;
    if (sent.name != known.name)
        values.insert(QStringLiteral("name"), sent.name);
    if (sent.desc != known.desc)
        values.insert(QStringLiteral("description"), sent.desc);
    QPointer<TeamSync> self = this;
    client().update(kTeams, values, {Filter::eq(QStringLiteral("id"), Uuid::text(team))}, [self, team, known, sent, done](Outcome o) {
        if (!self) {
            call(done);
            return;
        }
        if (!o.ok) {
            logFailure(QStringLiteral("팀 정보 올리기"), o.error);
            // At quit the change stays unsent in team-info.json's eyes: the next start sends it.
            if (!self->quitting_)
                self->arm(self->teamInfoWork_, team, self->options_.intervals.retryBase, [self, team] {
                    if (self && !self->quitting_)
                        self->pushTeamInfo(team);
                });
            call(done);
            return;
        }
        if (const auto now = self->teamInfo_.constFind(team); now != self->teamInfo_.cend()) {
            TeamInfo landed = *now;
            if (sent.name != known.name)
                landed.name = sent.name;
            if (sent.desc != known.desc)
                landed.desc = sent.desc;
            self->setTeamInfo(team, landed);
        }
        // A presence write wakes the others' refresh, which reads the new name.
        if (!self->quitting_)
            self->publish(true);
        call(done);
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
        const TeamInfo here{stored->name, stored->desc};
        // Field by field: what was changed here since the backend last agreed stays, and goes
        // out; what was not takes the team-mate's.
        const TeamInfo merged{here.name != synced.name ? here.name : remote.name,
                              here.desc != synced.desc ? here.desc : remote.desc};
        self->setTeamInfo(team, remote);
        if (merged != here)
            self->store_.updateTeam(team, merged.name, merged.desc);
        if (merged != remote)
            self->arm(self->teamInfoWork_, team, self->options_.intervals.push, [self, team] {
                if (self && !self->quitting_)
                    self->pushTeamInfo(team);
            });
    });
}

} // namespace varno::team
