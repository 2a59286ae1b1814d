// Membership: restoring teams at sign-in, previews, creating, joining and leaving.
#include "team/TeamSync.h"
#include "team/TeamSyncDetail.h"

#include "team/CardMerge.h"
#include "team/SignIn.h"
#include "team/TeamLog.h"
#include "team/TeamRows.h"

#include "model/Clock.h"
#include "model/Text.h"
#include "model/Uuid.h"
#include "store/FileOps.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace varno::team {

using namespace detail;

// Rebuilds the local teams from the backend's membership rows. Each kept team is adopted,
// refreshed, subscribed and card-synced before it calls next; then remote teams without a row are
// dropped, and last the active team and flags are settled and presence is published. Every
// callback holds a QPointer and stops once the object is gone.
void TeamSync::restoreTeams(Done done)
{
    const std::optional<QUuid> me = myID();
    if (!me) {
        call(done);
        return;
    }
    Query q{kMembers, QStringLiteral("team_id,teams(id,name,description,invite_code)"),
            {Filter::eq(QStringLiteral("user_id"), Uuid::text(*me))}, {}};
    QPointer<TeamSync> self = this;
    client().select(q, [self, done](Reply<QJsonArray> r) {
        if (!self)
            return;
        QString error = r.error;
        // Stays empty both when the request fails and when the reply can't be read, so an
        // unreadable reply takes the failure path and is never mistaken for "no teams", which
        // would drop every remote team below.
        std::optional<QList<TeamRow>> rows;
        if (r.ok)
            rows = readMembershipRows(r.value, &error);
        if (!rows) {
            logFailure(QStringLiteral("팀 불러오기"), error);
            self->restoreFailed();
            call(done);
            return;
        }
        // Cleared only once rows were read: while it is set, networkBack and connectionBack load
        // the teams instead of reconnecting them.
        self->restorePending_ = false;
        retire(self->restoreWork_.release());
        // A team whose leave has not reached the backend yet stays left.
        QList<TeamRow> kept;
        for (const TeamRow &row : std::as_const(*rows)) {
            // Left out of kept, the team also loses its local copy further down. retryLeave
            // depends on that, because its timer gives up while the store still holds the team.
            if (self->leaving_.contains(row.id))
                self->retryLeave(row.id);
            else
                kept.append(row);
        }
        forEachAsync(
            kept.size(),
            [self, kept](qsizetype i, std::function<void()> next) {
                if (!self)
                    return;
                const TeamRow &row = kept.at(i);
                // The stored copy wins over the row, so folders and members already held here
                // survive. Only a team new to this machine is built from the row.
                std::optional<Team> team = self->store_.team(row.id);
                if (!team)
                    team = teamFromRow(row);
                // Has to be set before subscribing: wantsChannel turns down a team that isn't
                // remote, and the new channel would be removed again.
                team->remote = true;
                self->adoptQuietly(*team);
                const QUuid id = row.id;
                // Runs before subscribe on purpose. With announce false and no channel yet,
                // refresh doesn't report the members it finds as newly joined.
                self->refresh(id, false, [self, id, next] {
                    if (!self)
                        return;
                    self->subscribe(id, [self, id, next] {
                        if (!self)
                            return;
                        self->syncCards(id, next);
                    });
                });
            },
            [self, kept, done] {
                if (!self)
                    return;
                QSet<QUuid> keptIds;
                for (const TeamRow &row : kept)
                    keptIds.insert(row.id);
                QList<QUuid> drop;
                // Teams that aren't remote are never dropped. With A and B remote, C local and
                // only A kept, drop holds just B.
                for (const Team &t : self->store_.s().teams)
                    if (t.remote && !keptIds.contains(t.id))
                        drop.append(t.id);
                forEachAsync(
                    drop.size(),
                    [self, drop](qsizetype i, std::function<void()> next) {
                        if (!self)
                            return;
                        const QUuid id = drop.at(i);
                        self->unsubscribe(id, [self, id, next] {
                            if (self)
                                self->forgetCards(id);
                            next();
                        });
                    },
                    [self, kept, keptIds, done] {
                        if (!self)
                            return;
                        // The teams leave the store in one change after their channels are let go,
                        // by the same test that filled drop.
                        self->setTeams([&](AppState &s) {
                            s.teams.removeIf([&](const Team &t) { return t.remote && !keptIds.contains(t.id); });
                        });
                        const AppState &now = self->store_.s();
                        // The active id may point at a team just removed. It then moves to the
                        // first team left, or to none when the list is empty.
                        if (now.activeTeamID) {
                            bool found = false;
                            for (const Team &t : now.teams)
                                found = found || t.id == *now.activeTeamID;
                            if (!found)
                                self->setTeams([](AppState &s) {
                                    s.activeTeamID = s.teams.isEmpty() ? std::nullopt
                                                                       : std::optional<QUuid>(s.teams.first().id);
                                });
                        }
                        self->setTeams([](AppState &s) { s.teamSignedOut = false; });
                        if (!kept.isEmpty()) {
                            self->setTeams([](AppState &s) { s.teamEnabled = true; });
                            // Covers the case the block above skips, where no active team was set
                            // at all.
                            if (!self->store_.activeTeam())
                                self->setTeams([&](AppState &s) { s.activeTeamID = kept.first().id; });
                        } else if (self->store_.s().teams.isEmpty()) {
                            // Reached with no memberships; teams that aren't remote keep the flag
                            // as it was.
                            self->setTeams([](AppState &s) { s.teamEnabled = false; });
                        }
                        // Forced, because the signature may equal the last published one and
                        // publish would then send nothing.
                        self->publish(true, done);
                    });
            });
    });
}

// Replaces the team with the same id in place, keeping its position in the list, or appends it.
// The active team and teamEnabled stay untouched, so a restore doesn't switch the person to
// another team.
void TeamSync::adoptQuietly(const Team &team)
{
    setTeams([&](AppState &s) {
        for (Team &t : s.teams)
            if (t.id == team.id) {
                t = team;
                return;
            }
        s.teams.append(team);
    });
}

// Used when the person creates or joins a team, so that team also becomes the active one. It
// enters the store first, so the active id never points at a missing team.
void TeamSync::adopt(const Team &team)
{
    adoptQuietly(team);
    setTeams([&](AppState &s) { s.activeTeamID = team.id; });
    setTeams([](AppState &s) { s.teamEnabled = true; });
}

void TeamSync::preview(const QString &code, std::function<void(std::optional<InvitePreview>)> done)
{
    QPointer<TeamSync> self = this;
    client().rpc(QStringLiteral("invite_preview"), QJsonObject{{QStringLiteral("p_code"), code}}, false,
                 [self, done](Reply<QJsonValue> r) {
                     if (!self)
                         return;
                     if (!r.ok) {
                         done(std::nullopt);
                         return;
                     }
                     // An optional inside an optional: the outer one is empty when the reply can't
                     // be read, the inner one when it holds no preview. Both reach the caller as
                     // nullopt, just like a failed request.
                     const auto p = readInvitePreview(r.value, nullptr);
                     done(p ? *p : std::nullopt);
                 });
}

// On failure this also ends the operation: it sets error_, clears busy_ and notifies, so callers
// only have to pass nullopt on. On success busy_ stays set, and the caller clears it once the team
// is live.
std::optional<TeamRow> TeamSync::teamRowOrFail(const Reply<QJsonValue> &r)
{
    QString error = r.error;
    std::optional<TeamRow> row;
    if (r.ok)
        row = readTeamRow(r.value, &error);
    if (!row) {
        error_ = message(error);
        busy_ = false;
        notify();
    }
    return row;
}

// Subscribes before syncing, so a change made during the sync is still heard. subscribe calls back
// after a failure too, so cards are synced and presence is published even without a channel.
void TeamSync::goLive(const QUuid &team, Done done)
{
    QPointer<TeamSync> self = this;
    subscribe(team, [self, team, done] {
        if (!self)
            return;
        self->syncCards(team, [self, done] {
            if (!self)
                return;
            self->publish(true, done);
        });
    });
}

void TeamSync::createTeam(const QString &name, const QString &folder, std::function<void(std::optional<Team>)> done)
{
    busy_ = true;
    error_.reset();
    notify();
    const QJsonObject params{{QStringLiteral("p_name"), cutGraphemes(name, kFolderNameLimit)},
                             {QStringLiteral("p_display_name"), displayName()},
                             {QStringLiteral("p_description"), QString()}};
    QPointer<TeamSync> self = this;
    client().rpc(QStringLiteral("create_team"), params, true, [self, folder, done](Reply<QJsonValue> r) {
        if (!self)
            return;
        const std::optional<TeamRow> row = self->teamRowOrFail(r);
        if (!row) {
            done(std::nullopt);
            return;
        }
        QString first = Text::trimSpaces(folder);
        // A folder name of spaces only is empty after trimming and gets the default name as well.
        if (first.isEmpty())
            first = kDefaultFolder;
        Team team = teamFromRow(*row);
        team.remote = true;
        // The first folder is in place before adopt, so the card sync in goLive already sees it.
        team.folders = {TeamFolder{first, {}}};
        self->adopt(team);
        const QUuid id = team.id;
        self->goLive(id, [self, team, done] {
            if (!self)
                return;
            self->busy_ = false;
            self->notify();
            done(team);
        });
    });
}

void TeamSync::joinTeam(const QString &code, std::function<void(std::optional<Team>)> done)
{
    busy_ = true;
    error_.reset();
    notify();
    const QJsonObject params{{QStringLiteral("p_code"), code}, {QStringLiteral("p_display_name"), displayName()}};
    QPointer<TeamSync> self = this;
    client().rpc(QStringLiteral("join_team"), params, true, [self, done](Reply<QJsonValue> r) {
        if (!self)
            return;
        const std::optional<TeamRow> row = self->teamRowOrFail(r);
        if (!row) {
            done(std::nullopt);
            return;
        }
        // A team already held keeps its local content when it is joined again.
        std::optional<Team> team = self->store_.team(row->id);
        if (!team)
            team = teamFromRow(*row);
        team->remote = true;
        // Joining takes back a pending leave. A retry timer already armed finds the mark gone and
        // does nothing.
        self->setLeaving(team->id, false);
        self->adopt(*team);
        const QUuid id = team->id;
        self->refresh(id, false, [self, id, done] {
            if (!self)
                return;
            self->goLive(id, [self, id, done] {
                if (!self)
                    return;
                self->busy_ = false;
                self->notify();
                // Read back from the store, because refresh and the card sync may have filled the
                // team in since adopt. Empty if it was removed meanwhile.
                done(self->store_.team(id));
            });
        });
    });
}

// Marks the team before any request goes out, so an exit halfway still leaves it to be retried.
// The team itself is not taken out of the store here.
void TeamSync::leave(const QUuid &team, Done done)
{
    const std::optional<QUuid> me = myID();
    if (!me) {
        call(done);
        return;
    }
    setLeaving(team, true);
    QPointer<TeamSync> self = this;
    unsubscribe(team, [self, team, me, done] {
        if (!self)
            return;
        self->forgetCards(team);
        // Both filters matter: the team alone would match every member's row, the user alone every
        // membership of this person.
        self->client().remove(kMembers,
                              {Filter::eq(QStringLiteral("team_id"), Uuid::text(team)),
                               Filter::eq(QStringLiteral("user_id"), Uuid::text(*me))},
                              [self, team, done](Outcome o) {
                                  if (!self)
                                      return;
                                  if (o.ok) {
                                      self->setLeaving(team, false);
                                      self->leaveRetries_.remove(team);
                                      self->cancel(self->leaveRetryWork_, team);
                                  } else {
                                      // Without this the team would come back on the next restore.
                                      logFailure(QStringLiteral("팀 나가기"), o.error);
                                      self->store_.showToast(QStringLiteral("팀에서 아직 나가지 못했어요. 다시 시도할게요"),
                                                             signin::kToastSeconds);
                                      self->retryLeave(team);
                                  }
                                  // Called after a failure as well, so done means the attempt has
                                  // ended, not that the backend has let the person go.
                                  call(done);
                              });
    });
}

QString TeamSync::leavingPath() const
{
    return options_.folder + QStringLiteral("/team-leaving.json");
}

void TeamSync::setLeaving(const QUuid &team, bool pending)
{
    // Nothing changed, so the file isn't written again.
    if (pending == leaving_.contains(team))
        return;
    if (pending)
        leaving_.insert(team);
    else
        leaving_.remove(team);
    // Kept across launches, or a restart would bring the team back.
    writer_->writeFile(leavingPath(), encodeLeaving(leaving_));
}

void TeamSync::retryLeave(const QUuid &team)
{
    // One timer per team: a second call while it waits neither restarts it nor raises the count.
    if (leaveRetryWork_.contains(team))
        return;
    // The wait grows with the square of the count: 1, 4, 9, 16, 25, then 36 times retryBase, where
    // it stays.
    const int n = qMin(leaveRetries_.value(team) + 1, 6);
    leaveRetries_.insert(team, n);
    arm(leaveRetryWork_, team, options_.intervals.retryBase * n * n, [this, team] {
        // Taken out of the map before leave runs, or a new failure would find the entry still
        // there and arm no further retry.
        retire(leaveRetryWork_.take(team));
        if (!leaving_.contains(team) || store_.team(team))
            return; // joined again meanwhile
        leave(team);
    });
}

} // namespace varno::team
