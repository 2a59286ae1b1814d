// Team card passes: scheduling, pull, merge and the synced snapshot (the pushes are in
// TeamSyncPush.cpp).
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

namespace {

QList<TeamFolder> withoutFolders(const QList<TeamFolder> &folders, const QStringList &names)
{
    QList<TeamFolder> out = folders;
    out.removeIf([&](const TeamFolder &f) { return names.contains(f.name); });
    return out;
}

QSet<QUuid> conflictIds(const QList<CardConflict> &conflicts)
{
    QSet<QUuid> out;
    for (const CardConflict &c : conflicts)
        out.insert(c.sent.id);
    return out;
}

} // namespace

// One running pass of one team.
struct TeamSync::Pass {
    QUuid team;
    int gen = 0;
    bool pushFailed = false;
    Done done;
    QList<CardConflict> conflicts; // card edits a team-mate's newer text turned back
    QSet<QUuid> inserted;          // cards this pass sent as new
};

// ---------------------------------------------------------------- card scheduling

void TeamSync::scheduleCardPush()
{
    arm(cardPushWork_, options_.intervals.push, [this] {
        for (const Team &t : store_.s().teams) {
            if (!t.remote)
                continue;
            const auto snap = synced_.constFind(t.id);
            if (snap == synced_.constEnd())
                continue;
            if (!(plain(t.folders) == *snap))
                syncCards(t.id);
        }
    });
}

void TeamSync::scheduleCardPull(const QUuid &team)
{
    arm(cardPullWork_, team, options_.intervals.pull, [this, team] { syncCards(team); });
}

void TeamSync::scheduleCardRetry(const QUuid &team)
{
    const int n = qMin(cardRetries_.value(team) + 1, 6);
    cardRetries_.insert(team, n);
    const int gen = cardGen_.value(team);
    arm(cardRetryWork_, team, options_.intervals.retryBase * n * n, [this, team, gen] {
        retire(cardRetryWork_.take(team));
        if (cardGen_.value(team) != gen)
            return;
        syncCards(team);
    });
}

int TeamSync::cardRetryDelay(const QUuid &team) const
{
    const QTimer *t = cardRetryWork_.value(team);
    return t && t->isActive() ? t->interval() : -1;
}

void TeamSync::resetRetry(const QUuid &team)
{
    cardRetries_.remove(team);
    cancel(cardRetryWork_, team);
}

int TeamSync::pendingCardChanges() const
{
    int count = 0;
    for (const Team &t : store_.s().teams) {
        if (!t.remote)
            continue;
        const auto snap = synced_.constFind(t.id);
        if (snap != synced_.constEnd())
            count += pendingChanges(t.id, *snap, plain(t.folders), refused_.value(t.id));
    }
    return count;
}

bool TeamSync::cardUnsent(const QUuid &team, const QUuid &card) const
{
    const std::optional<Store::TeamCardRef> here = store_.teamCard(team, card);
    const auto snap = synced_.constFind(team);
    if (!here || snap == synced_.constEnd())
        return false;
    TeamFolder one;
    one.name = here->folder;
    one.cards = {here->card};
    const TeamCard mine = plain({one}).constFirst().cards.constFirst();
    for (const TeamFolder &f : *snap)
        for (const TeamCard &c : f.cards)
            if (c.id == card)
                return f.name != here->folder || cardRow(team, f.name, 0, c) != cardRow(team, f.name, 0, mine);
    return true;
}

void TeamSync::flushCards(Done done)
{
    retire(cardPushWork_.release());
    QList<QUuid> teams;
    for (const Team &t : store_.s().teams)
        if (t.remote)
            teams.append(t.id);
    QPointer<TeamSync> self = this;
    forEachAsync(
        teams.size(),
        [self, teams](qsizetype i, std::function<void()> next) {
            if (!self)
                return;
            self->syncCards(teams.at(i), next);
        },
        std::move(done));
}

void TeamSync::forgetCards(const QUuid &team)
{
    cardGen_.insert(team, cardGen_.value(team) + 1);
    resetRetry(team);
    refused_.remove(team);
    setSynced(team, std::nullopt);
}

void TeamSync::setSynced(const QUuid &team, const std::optional<QList<TeamFolder>> &folders)
{
    const auto it = synced_.constFind(team);
    if (folders) {
        if (it != synced_.constEnd() && *it == *folders)
            return;
        synced_.insert(team, *folders);
    } else {
        if (it == synced_.constEnd())
            return;
        synced_.remove(team);
    }
    persistSnapshots();
}

Snapshots TeamSync::snapshotsOnDisk() const
{
    Snapshots out = synced_;
    for (auto it = refused_.constBegin(); it != refused_.constEnd(); ++it) {
        const auto snap = out.find(it.key());
        if (snap != out.end())
            *snap = withoutRefused(*snap, *it);
    }
    return out;
}

void TeamSync::persistSnapshots()
{
    // Written once per event-loop turn, after state.json: the snapshot on disk
    // must never be ahead of the folders on disk, or a restart would take the
    // difference for local deletions and push them. The save thread hands this
    // turn's copy to the snapshot queue once its state write is done, so the
    // main thread never waits for the disk.
    if (persistQueued_)
        return;
    persistQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!persistQueued_)
            return;
        persistQueued_ = false;
        store_.saveNow(writer_->afterState(snapshotsOnDisk()));
    });
}

// ---------------------------------------------------------------- card passes

void TeamSync::syncCards(const QUuid &team, Done done)
{
    if (quitting_) {
        call(done);
        return;
    }
    if (cardSyncing_.contains(team)) {
        cardSyncAgain_.insert(team);
        call(done);
        return;
    }
    cardSyncing_.insert(team);
    auto run = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakRun = run;
    QPointer<TeamSync> self = this;
    *run = [self, team, weakRun, done] {
        if (!self)
            return;
        self->cardSyncAgain_.remove(team);
        auto keep = weakRun.lock();
        self->syncCardsOnce(team, [self, team, keep, done] {
            if (!self)
                return;
            if (self->cardSyncAgain_.contains(team)) {
                (*keep)();
                return;
            }
            self->cardSyncing_.remove(team);
            call(done);
        });
    };
    (*run)();
}

bool TeamSync::alive(const QUuid &team, int gen)
{
    if (signingOut_ || cardGen_.value(team) != gen)
        return false;
    const std::optional<Team> t = store_.team(team);
    return t && t->remote && myID().has_value();
}

void TeamSync::syncCardsOnce(const QUuid &team, Done done)
{
    if (signingOut_ || !myID()) {
        done();
        return;
    }
    const std::optional<Team> t = store_.team(team);
    if (!t) {
        done();
        return;
    }
    auto pass = std::make_shared<Pass>(Pass{team, cardGen_.value(team), false, std::move(done), {}, {}});

    const auto snap = synced_.constFind(team);
    if (snap == synced_.constEnd()) {
        pullStage(pass);
        return;
    }
    const QList<TeamFolder> local = plain(t->folders);
    if (local.isEmpty() && !snap->isEmpty()) {
        // An empty local list is never sent as the deletion of everything.
        setSynced(team, std::nullopt);
        pullStage(pass);
        return;
    }
    if (local == *snap) {
        pullStage(pass);
        return;
    }
    QPointer<TeamSync> self = this;
    const QList<TeamFolder> from = *snap;
    push(team, from, local, [self, pass, from, local](Outcome o, const Pushed &pushed) {
        if (!self)
            return;
        if (self->alive(pass->team, pass->gen)) {
            self->noteRefused(pass->team, from, local, pushed);
            self->setAsideFolders(pass->team, from, pushed.refusedFolders);
        }
        pass->conflicts = pushed.conflicts;
        pass->inserted = QSet<QUuid>(pushed.inserted.cbegin(), pushed.inserted.cend());
        if (o.ok) {
            if (!self->alive(pass->team, pass->gen)) {
                pass->done();
                return;
            }
            // A card a team-mate's newer text turned back is not on the backend as sent: the
            // snapshot keeps what it was based on, so a quit before the pull settles it loses
            // nothing.
            // A folder the backend turned down is not there, nor the cards sent into it.
            self->setSynced(pass->team, withCardsOf(withoutFolders(local, pushed.refusedFolders), from,
                                                    conflictIds(pushed.conflicts)));
        } else {
            logFailure(QStringLiteral("팀 카드 올리기"), o.error);
            pass->pushFailed = true;
        }
        self->pullStage(pass);
    });
}

void TeamSync::pullStage(std::shared_ptr<Pass> pass)
{
    // Both reads go out together; the merge waits for both replies.
    struct Pull {
        std::optional<Reply<QJsonArray>> folders;
        std::optional<Reply<QJsonArray>> cards;
    };
    auto pull = std::make_shared<Pull>();
    const QString teamText = Uuid::text(pass->team);
    QPointer<TeamSync> self = this;
    auto both = [self, pass, pull] {
        if (!self || !pull->folders || !pull->cards)
            return;
        auto failed = [&](const QString &error) {
            logFailure(QStringLiteral("팀 카드 받기"), error);
            self->scheduleCardRetry(pass->team);
            pass->done();
        };
        if (!pull->folders->ok)
            return failed(pull->folders->error);
        if (!pull->cards->ok)
            return failed(pull->cards->error);
        const FolderRowsRead folderRows = readFolderRows(pull->folders->value);
        if (!folderRows.error.isEmpty())
            return failed(folderRows.error);
        const CardRowsRead cardRows = readCardRows(pull->cards->value);
        if (!cardRows.error.isEmpty())
            return failed(cardRows.error);
        for (const QJsonValue &row : std::as_const(pull->cards->value))
            self->noteCardStamp(row.toObject());
        pull->folders.reset();
        pull->cards.reset();
        if (!self->alive(pass->team, pass->gen)) {
            pass->done();
            return;
        }
        self->finishPull(pass, remoteFolders(folderRows.rows, cardRows.rows));
    };
    Query folders{kTeamFolders,
                  QStringLiteral("team_id,name,position"),
                  {Filter::eq(QStringLiteral("team_id"), teamText), Filter::isNull(QStringLiteral("deleted_at"))},
                  {{QStringLiteral("position")}, {QStringLiteral("name")}}};
    Query cards{kTeamCards,
                QStringLiteral("id,team_id,folder,position,text,note,created_at,assignee,ask_from,ask_to,done_by,done_at,"
                               "assignee_id,ask_from_id,ask_to_id,done_by_id,updated_at"),
                {Filter::eq(QStringLiteral("team_id"), teamText), Filter::isNull(QStringLiteral("deleted_at"))},
                {{QStringLiteral("position")}, {QStringLiteral("created_at")}, {QStringLiteral("id")}}};
    client().select(folders, [pull, both](Reply<QJsonArray> r) {
        pull->folders = std::move(r);
        both();
    });
    client().select(cards, [pull, both](Reply<QJsonArray> r) {
        pull->cards = std::move(r);
        both();
    });
}

void TeamSync::finishPull(std::shared_ptr<Pass> pass, QList<TeamFolder> remote)
{
    const QUuid team = pass->team;
    const std::optional<Team> t = store_.team(team);
    if (!t) {
        pass->done();
        return;
    }
    QList<TeamFolder> local = plain(t->folders);
    auto snap = synced_.constFind(team);
    // The rows carry the first 20,000 characters of a long memo: this machine's own text coming
    // back is no team-mate's change, and the card keeps its whole text.
    if (snap != synced_.constEnd())
        remote = withWholeTexts(remote, *snap);
    remote = withWholeTexts(remote, local);
    if (snap != synced_.constEnd() && !pass->conflicts.isEmpty()) {
        // The team-mate's newer title or memo stays; the person's own text is kept aside.
        Settled settled = settleConflicts(*snap, local, remote, pass->conflicts);
        pass->conflicts.clear();
        setSynced(team, settled.snapshot);
        if (!(settled.local == local))
            apply(team, settled.local);
        local = std::move(settled.local);
        keepAside(settled.kept);
        snap = synced_.constFind(team);
    }
    if (snap != synced_.constEnd()) {
        // A new card's insert does nothing on a row the team trashed (its first insert landed
        // and the reply was lost): the pull takes the card away, the person's words stay.
        keepTrashedInserts(local, remote, pass->inserted);
        pass->inserted.clear();
        const SteadyDecision d =
            steadyState(*snap, local, keepRefused(remote, *snap, refused_.value(team)), pass->pushFailed);
        if (d.syncAgain)
            cardSyncAgain_.insert(team);
        if (d.snapshot)
            setSynced(team, *d.snapshot);
        if (d.apply)
            apply(team, *d.apply);
        // A retried push met the team's newer text, or a card the team trashed: the person's
        // words go to the inbox, as when a conditional update is turned back.
        if (!d.kept.isEmpty())
            keepAside(d.kept);
        if (d.retry)
            scheduleCardRetry(team);
        if (d.resetRetry)
            resetRetry(team);
        pass->done();
        return;
    }

    // First sync on this machine, or with no record of what was agreed (team-sync.json lost,
    // damaged or without the team). The team's titles and memos stay and nothing is written over
    // them; differing texts here go to the person's inbox. A card the pull did not list is new,
    // unless the backend has its row all the same (in the trash): that one stays there.
    QSet<QUuid> listed;
    for (const TeamFolder &f : remote)
        for (const TeamCard &c : f.cards)
            listed.insert(c.id);
    QStringList unlisted;
    for (const TeamFolder &f : local)
        for (const TeamCard &c : f.cards)
            if (!listed.contains(c.id))
                unlisted.append(Uuid::text(c.id));
    QPointer<TeamSync> self = this;
    // A step that did not go through ends the pass, which runs again after the back-off.
    const auto goesOn = [self, pass](bool ok, const QString &error) {
        if (!ok) {
            logFailure(QStringLiteral("팀 카드 받기"), error);
            self->scheduleCardRetry(pass->team);
        }
        const bool on = ok && self->alive(pass->team, pass->gen);
        if (!on)
            pass->done();
        return on;
    };
    const auto firstSync = [self, pass, goesOn, local, remote](const QList<TeamFolder> &trashed) {
        QSet<QUuid> gone;
        for (const TeamFolder &f : trashed)
            for (const TeamCard &c : f.cards)
                gone.insert(c.id);
        const QList<TeamFolder> merged = firstSyncMerge(withoutCards(local, gone), remote);
        QList<KeptCardText> replaced = firstSyncReplaced(local, remote);
        for (KeptCardText k : firstSyncReplaced(local, trashed)) {
            k.trashed = true;
            replaced.append(k);
        }
        auto finish = [self, pass, merged, local, replaced] {
            const std::optional<Team> now = self->store_.team(pass->team);
            if (!now) {
                pass->done();
                return;
            }
            self->setSynced(pass->team, merged);
            // Edits made while the merge was being sent stay, on top of it.
            const QList<TeamFolder> current = plain(now->folders);
            if (current == local) {
                self->apply(pass->team, merged);
            } else {
                Rebased rebased = rebase(local, current, merged);
                self->apply(pass->team, rebased.folders);
                self->keepAside(rebased.kept);
            }
            keepReplacedCards(self->store_, now->name, replaced);
            pass->done();
        };
        if (merged == remote) {
            finish();
            return;
        }
        // Cards the backend has keep their texts: only their places go, by key.
        self->push(pass->team, remote, merged, [self, pass, goesOn, finish, remote, merged](Outcome o, const Pushed &pushed) {
            if (!self)
                return;
            if (self->alive(pass->team, pass->gen)) {
                self->noteRefused(pass->team, remote, merged, pushed);
                self->setAsideFolders(pass->team, remote, pushed.refusedFolders);
            }
            if (goesOn(o.ok, o.error))
                finish();
        });
    };
    if (unlisted.isEmpty()) {
        firstSync({});
        return;
    }
    Query q{kTeamCards, QStringLiteral("id,text,note"), {Filter::in(QStringLiteral("id"), unlisted)}, {}};
    client().select(q, [self, goesOn, firstSync](Reply<QJsonArray> r) {
        if (!self || !goesOn(r.ok, r.error))
            return;
        TeamFolder trashed;
        for (const QJsonValue &v : std::as_const(r.value)) {
            const QJsonObject row = v.toObject();
            const std::optional<QUuid> id = Uuid::parse(row.value(QStringLiteral("id")).toString());
            if (!id)
                continue;
            TeamCard card;
            card.id = *id;
            card.text = row.value(QStringLiteral("text")).toString();
            card.note = row.value(QStringLiteral("note")).toString();
            trashed.cards.append(card);
        }
        firstSync({trashed});
    });
}

} // namespace varno::team
