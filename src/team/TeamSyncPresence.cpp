// Member and presence refresh, realtime subscriptions and presence publishing.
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

// ---------------------------------------------------------------- members and presence

void TeamSync::refresh(const QUuid &team, bool announce, Done done)
{
    const std::optional<QUuid> me = myID();
    if (!me) {
        call(done);
        return;
    }
    pullTeamInfo(team);
    const QString teamText = Uuid::text(team);
    // Members are read first and presence only after them. If either can't be read, nothing is
    // applied, and done is still called so that waiting chains go on.
    Query members{kMembers, QStringLiteral("user_id,display_name,role,photo_at"),
                  {Filter::eq(QStringLiteral("team_id"), teamText)}, {{QStringLiteral("joined_at")}}};
    QPointer<TeamSync> self = this;
    client().select(members, [self, team, teamText, announce, me, done](Reply<QJsonArray> mr) {
        if (!self)
            return;
        std::optional<QList<MemberRow>> memberRows;
        if (mr.ok)
            memberRows = readMemberRows(mr.value, nullptr);
        if (!memberRows) {
            call(done);
            return;
        }
        Query presence{kPresence, QStringLiteral("user_id,state,title,folder,status,card_id"),
                       {Filter::eq(QStringLiteral("team_id"), teamText)}, {}};
        self->client().select(presence, [self, team, announce, me, done, memberRows](Reply<QJsonArray> pr) {
            if (!self)
                return;
            std::optional<QList<PresenceRow>> presenceRows;
            if (pr.ok)
                presenceRows = readPresenceRows(pr.value, nullptr);
            // Read after both replies, so local changes made meanwhile count. It is empty if the
            // team was removed while the requests were out.
            const std::optional<Team> stored = self->store_.team(team);
            if (!presenceRows || !stored) {
                call(done);
                return;
            }
            const QString teamName = stored->name;
            // Ids and photo stamps as they were before the update. The join notices and the photo
            // check below compare against these, since applyRefresh changes the stored members.
            QSet<QUuid> known;
            QHash<QUuid, std::optional<QDateTime>> photoAt;
            for (const TeamMember &m : stored->members) {
                if (!m.userID)
                    continue;
                known.insert(*m.userID);
                if (!photoAt.contains(*m.userID))
                    photoAt.insert(*m.userID, m.photoAt);
            }
            const Refresh r = buildRefresh(*stored, *memberRows, *presenceRows, *me);
            AppState s = self->store_.s();
            bool changed = false;
            for (Team &t : s.teams) {
                if (t.id == team) {
                    changed = applyRefresh(t, r);
                    break;
                }
            }
            // The store is written only when something differs, so a refresh without news doesn't
            // replace the state.
            if (changed)
                self->store_.setS(std::move(s));
            for (const MemberRow &row : *memberRows) {
                if (row.user_id == *me) {
                    // Renamed while away, or by an older copy: my rows take my name again.
                    // Once per name: the row's own echo must not write it again.
                    if (row.display_name == self->displayName())
                        self->pushedName_ = row.display_name;
                    else if (self->pushedName_ != self->displayName())
                        self->pushMyName();
                    continue;
                }
                // A photo is fetched when the row has a stamp and the picture is not held here or
                // its stamp differs. A held picture with an equal stamp is left alone, and a row
                // without a stamp removes a held picture.
                const bool held = self->store_.memberPhotos().contains(row.user_id);
                if (!row.photo_at) {
                    if (held)
                        self->store_.setMemberPhoto(row.user_id, std::nullopt);
                } else if (!(held && photoAt.value(row.user_id) == syncPrecision(*row.photo_at))) {
                    self->fetchPhoto(row.user_id);
                }
            }
            for (const MemberRow &row : *memberRows) {
                if (row.user_id != *me)
                    continue;
                // The backend has no photo for me but this machine does, so it is sent up. The
                // zero timer starts that after this callback has returned.
                if (!row.photo_at && !self->store_.myPhoto().isNull())
                    QTimer::singleShot(0, self, [self] {
                        if (self)
                            self->pushMyPhoto();
                    });
                break;
            }
            // Joins are reported when a member change asked for it or the team already has a
            // channel. The first load at sign-in or on joining has neither, so existing members
            // cause no notices.
            if (announce || self->channels_.contains(team)) {
                for (const TeamMember &m : r.members)
                    if (!m.userID || !known.contains(*m.userID))
                        if (self->onMemberJoined)
                            self->onMemberJoined(m.name, teamName);
            }
            call(done);
        });
    });
}

// The announce wish sticks until the timer fires: a member change followed by a presence change in
// the same wait still announces.
void TeamSync::scheduleRefresh(const QUuid &team, bool announce)
{
    if (announce)
        refreshAnnounce_.insert(team);
    arm(refreshWork_, team, options_.intervals.refresh, [this, team] {
        retire(refreshWork_.take(team));
        const bool announce = refreshAnnounce_.remove(team);
        refresh(team, announce);
    });
}

// Asked again whenever a delayed step resumes, since the team may have been left or the person
// signed out meanwhile.
bool TeamSync::wantsChannel(const QUuid &team)
{
    const std::optional<Team> t = store_.team(team);
    return t && t->remote && myID().has_value();
}

void TeamSync::subscribe(const QUuid &team, Done done)
{
    // Keeps it to one channel per team. done is called at once even if another request is still
    // under way, so it doesn't prove the channel is up.
    if (channels_.contains(team) || subscribing_.contains(team)) {
        call(done);
        return;
    }
    subscribing_.insert(team);
    // Remembered to spot an unsubscribe during the request. If it is 3 here and unsubscribe raises
    // it to 4, the answer finds 4 and drops the channel.
    const int gen = channelGen_.value(team);
    const QString lower = Uuid::lowerText(team);
    std::shared_ptr<TeamChannel> channel = client().channel(QStringLiteral("team-") + lower);
    const QString filter = QStringLiteral("team_id=eq.") + lower;
    QPointer<TeamSync> self = this;
    // Only member changes ask for join notices. Presence changes refresh quietly, and folder or
    // card changes lead to a card pull.
    channel->onChange(kMembers, filter, [self, team] {
        if (self)
            self->scheduleRefresh(team, true);
    });
    channel->onChange(kPresence, filter, [self, team] {
        if (self)
            self->scheduleRefresh(team, false);
    });
    channel->onChange(kTeamFolders, filter, [self, team] {
        if (self)
            self->scheduleCardPull(team);
    });
    channel->onChange(kTeamCards, filter, [self, team] {
        if (self)
            self->scheduleCardPull(team);
    });
    channel->onRejoined([self, team] {
        if (self)
            self->connectionBack(team);
    });
    channel->onDropped([self, team] {
        if (self)
            self->setOffline(team, true);
    });
    // The channel holds this handler, so a shared pointer in it would keep the channel alive for
    // good.
    std::weak_ptr<TeamChannel> weak = channel;
    channel->onClosed([self, team, weak] {
        if (self)
            self->onChannelEnded(team, weak.lock());
    });
    // The callback holds the channel itself, because channels_ gets it only after success.
    channel->subscribe([self, team, gen, channel, done](Outcome o) {
        if (!self)
            return;
        // Cleared on every outcome, or later attempts for this team would return early.
        self->subscribing_.remove(team);
        if (o.ok) {
            // Unsubscribed, left or signed out while the request waited: drop it.
            if (self->channelGen_.value(team) != gen || !self->wantsChannel(team)) {
                channel->remove([done] { call(done); });
                return;
            }
            self->channels_.insert(team, channel);
            self->setOffline(team, false);
            call(done);
            return;
        }
        logFailure(QStringLiteral("실시간 구독"), o.error);
        if (self->wantsChannel(team))
            self->setOffline(team, true);
        // The next attempt is timed only after the failed channel is removed.
        channel->remove([self, team, done] {
            if (self)
                self->resubscribeLater(team, self->options_.intervals.resubscribe);
            call(done);
        });
    });
}

// Conditions are checked when the timer fires, not when it is set. A failed subscribe schedules
// the next attempt itself, so tries go on until a channel is up or the team is no longer wanted.
void TeamSync::resubscribeLater(const QUuid &team, int ms)
{
    QPointer<TeamSync> self = this;
    QTimer::singleShot(ms, this, [self, team] {
        if (!self || !self->wantsChannel(team) || self->channels_.contains(team))
            return;
        self->subscribe(team, [self, team] {
            if (!self)
                return;
            // Changes made while no channel was listening sent no event here, so members and cards
            // are fetched again.
            self->refresh(team, false, [self, team] {
                if (self)
                    self->syncCards(team);
            });
        });
    });
}

void TeamSync::connectionBack(const QUuid &team)
{
    if (quitting_ || signingOut_ || !wantsChannel(team))
        return;
    if (restorePending_) {
        // The teams were never loaded: that comes first, and brings the channels with it.
        loadTeams();
        return;
    }
    // Without a channel to hear the team on, the notice stays until one is up.
    if (channels_.contains(team))
        setOffline(team, false);
    else
        resubscribeLater(team, 0);
    // What waited for the back-off goes now, and what others changed meanwhile comes in.
    resetRetry(team);
    if (pushedName_ != displayName())
        pushMyName();
    syncCards(team);
    scheduleRefresh(team, false);
    schedulePublish();
}

void TeamSync::pushMyName()
{
    // Never the first use of the client: a rename before sign-in has nowhere to go yet.
    if (!client_ || quitting_ || signingOut_ || !hasRemoteTeams())
        return;
    const std::optional<QUuid> me = myID();
    const QString name = displayName();
    if (!me || name.isEmpty())
        return;
    // One name request at a time. A rename during it only sets the flag, and the answer then sends
    // whatever name is current.
    if (namePushing_) {
        namePushAgain_ = true;
        return;
    }
    namePushing_ = true;
    namePushAgain_ = false;
    QPointer<TeamSync> self = this;
    const QUuid who = *me;
    // Filtered by user alone, so one request renames this person in all their teams.
    client().update(kMembers, QJsonObject{{QStringLiteral("display_name"), name}},
                    {Filter::eq(QStringLiteral("user_id"), Uuid::text(who))}, [self, name, who](Outcome o) {
                        if (!self)
                            return;
                        self->namePushing_ = false;
                        // Recorded only if the same person is still signed in; another account's
                        // rows never got this name.
                        if (o.ok && self->myID() == who)
                            self->pushedName_ = name;
                        else if (!o.ok)
                            logFailure(QStringLiteral("내 이름 올리기"), o.error); // again when the connection is back
                        // Repeats only after a success. Repeating after a failure would loop
                        // without pause while offline.
                        if (o.ok && (self->namePushAgain_ || self->displayName() != name))
                            self->pushMyName();
                    });
}

void TeamSync::networkBack()
{
    if (restorePending_ && !quitting_ && !signingOut_) {
        loadTeams();
        return;
    }
    for (const Team &t : store_.s().teams)
        if (t.remote)
            connectionBack(t.id);
}

// Compares the channel itself, not just the team, so a late close of an old channel can't take
// down its successor.
void TeamSync::onChannelEnded(const QUuid &team, const std::shared_ptr<TeamChannel> &channel)
{
    const auto it = channels_.constFind(team);
    if (!channel || it == channels_.constEnd() || *it != channel)
        return; // not ours any more (removed on purpose, or a newer channel)
    // Goes out of the map first, since subscribe and resubscribeLater skip a team that still has
    // an entry.
    channels_.remove(team);
    channel->remove({});
    setOffline(team, true);
    // The client gave the channel up (connection lost for good, token refused):
    // subscribe again and fetch what changed meanwhile.
    resubscribeLater(team, 0);
}

void TeamSync::setOffline(const QUuid &team, bool off)
{
    // Listeners are told only when the state really flips.
    if (off == offline_.contains(team))
        return;
    if (off)
        offline_.insert(team);
    else
        offline_.remove(team);
    notify();
}

// Raising the generation cancels a subscribe still waiting for its answer, which has no entry in
// channels_ yet. The channel is taken from the map before it is removed, so its close isn't
// treated as a lost connection.
void TeamSync::unsubscribe(const QUuid &team, Done done)
{
    cancel(refreshWork_, team);
    setOffline(team, false);
    channelGen_.insert(team, channelGen_.value(team) + 1);
    const std::shared_ptr<TeamChannel> channel = channels_.take(team);
    if (!channel) {
        call(done);
        return;
    }
    channel->remove([done] { call(done); });
}

QString TeamSync::presenceSignature(const AppState &s)
{
    // The namespace is needed: without it the name would find this member and call itself forever.
    return team::presenceSignature(s);
}

// force skips only the comparison with the last signature; without a signed-in user, or while
// quitting, nothing is sent.
void TeamSync::publish(bool force, Done done)
{
    const std::optional<QUuid> me = myID();
    if (!me || quitting_) {
        call(done);
        return;
    }
    const QString signature = presenceSignature(store_.s());
    if (!force && signature == lastPublished_) {
        call(done);
        return;
    }
    const QJsonArray rows = presenceRows(store_.s(), *me, Clock::now());
    if (rows.isEmpty()) {
        call(done);
        return;
    }
    QPointer<TeamSync> self = this;
    // A count rather than a flag, because a forced publish can start while another is under way.
    ++publishing_;
    client().upsert(kPresence, rows, QStringLiteral("team_id,user_id"), [self, signature, done](Outcome o) {
        if (!self)
            return;
        --self->publishing_;
        if (o.ok) {
            // The signature of what was sent, not of the state now, so a change made during the
            // request still counts as unpublished.
            self->lastPublished_ = signature;
        } else {
            logFailure(QStringLiteral("지금 올리기"), o.error);
            // Goes through schedulePublish, so the retry sends the state of that moment rather
            // than these rows.
            QTimer::singleShot(self->options_.intervals.publishRetry, self, [self] {
                if (self)
                    self->schedulePublish();
            });
        }
        call(done);
    });
}

void TeamSync::schedulePublish()
{
    // Without a client there is nothing to send with, and scheduling must not be what creates one.
    if (quitting_ || !hasRemoteTeams() || !client_)
        return;
    arm(publishWork_, options_.intervals.publish, [this] { publish(false); });
}

} // namespace varno::team
