// Team card passes: scheduling, pull, merge, push and the synced snapshot.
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
    if (snap != synced_.constEnd() && !pass->conflicts.isEmpty()) {
        // The team-mate's newer title or memo stays; the person's own text is kept aside.
        Settled settled = settleConflicts(*snap, local, remote, pass->conflicts);
        pass->conflicts.clear();
        setSynced(team, settled.snapshot);
        if (!(settled.local == local))
            apply(team, settled.local);
        local = std::move(settled.local);
        QList<KeptText> kept;
        for (const KeptCardText &k : settled.kept) {
            if (k.title)
                kept.append(KeptText{KeptText::What::CardTitle, k.subject, *k.title, k.trashed});
            if (k.memo)
                kept.append(KeptText{KeptText::What::CardMemo, k.subject, *k.memo, k.trashed});
        }
        keepAside(kept);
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
            self->apply(pass->team, current == local ? merged : rebase(local, current, merged));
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

void TeamSync::push(const QUuid &team, const QList<TeamFolder> &from, const QList<TeamFolder> &to,
                    std::function<void(Outcome, const Pushed &)> done)
{
    PushPlan plan = diff(team, from, to, refused_.value(team));
    std::vector<Step> steps;
    QPointer<TeamSync> self = this;
    auto pushed = std::make_shared<Pushed>();
    // A card the backend already has goes on its own, as an update of the columns that changed
    // here: a move, a shift in its folder or an assignment never writes a title or memo a
    // team-mate changed meanwhile. A changed title or memo goes only over the version it was
    // based on (an update conditional on the row's stamp). A card the backend turned down is
    // based on what the backend kept of it. Only a card the backend never had goes whole.
    QList<CardConflict> patches;
    const Rows fromRows = rows(team, from);
    {
        const Refused refused = refused_.value(team);
        QHash<QUuid, CardRow> base;
        for (const CardRow &r : fromRows.cards)
            base.insert(r.id, r);
        plan.upsertCards.removeIf([&](const CardRow &r) {
            const auto b = base.constFind(r.id);
            if (b == base.cend())
                return false;
            const auto turned = refused.constFind(r.id);
            if (turned == refused.cend()) {
                patches.append(CardConflict{*b, r});
                return true;
            }
            if (!turned->before)
                return false;
            patches.append(CardConflict{cardRow(team, b->folder, b->position, *turned->before), r});
            return true;
        });
    }
    // A folder the agreed copy had goes as a move of that live row only: one a team-mate deleted
    // meanwhile stays deleted (nothing matches), and the pull takes it away here too. Only a name
    // the agreed copy lacks is a folder made here; a trashed row of that name is old history (its
    // cards stay trashed) and becomes the new folder.
    QList<FolderRow> madeFolders;
    QList<FolderRow> movedFolders;
    {
        QSet<QString> had;
        for (const FolderRow &r : fromRows.folders)
            had.insert(r.name);
        for (const FolderRow &r : plan.upsertFolders) {
            if (had.contains(r.name))
                movedFolders.append(r);
            else
                madeFolders.append(r);
        }
    }
    if (!madeFolders.isEmpty()) {
        steps.push_back([self, madeFolders, pushed](std::function<void(Outcome)> next) {
            self->createFolders(madeFolders, pushed, next);
        });
    }
    if (!movedFolders.isEmpty()) {
        steps.push_back([self, movedFolders](std::function<void(Outcome)> next) {
            self->moveFolders(movedFolders, next);
        });
    }
    if (!plan.upsertCards.isEmpty()) {
        steps.push_back([self, rows = plan.upsertCards, pushed](std::function<void(Outcome)> next) {
            // Cards of a folder the backend turned down stay with it.
            QList<CardRow> sent = rows;
            sent.removeIf([&](const CardRow &r) { return pushed->refusedFolders.contains(r.folder); });
            if (sent.isEmpty())
                return next(Outcome::success());
            self->insertCards(sent, pushed, next);
        });
    }
    if (!patches.isEmpty())
        steps.push_back([self, patches, pushed](std::function<void(Outcome)> next) {
            QList<CardConflict> sent = patches;
            sent.removeIf([&](const CardConflict &c) { return pushed->refusedFolders.contains(c.sent.folder); });
            if (sent.isEmpty())
                return next(Outcome::success());
            self->updateCards(sent, pushed, next);
        });
    if (!plan.removedCards.isEmpty()) {
        QStringList ids;
        for (const QUuid &id : plan.removedCards)
            ids.append(Uuid::text(id));
        steps.push_back([self, ids](std::function<void(Outcome)> next) {
            // A row already in the trash keeps the time it went there.
            self->client().update(kTeamCards, goneJson(Clock::now()),
                                  {Filter::in(QStringLiteral("id"), ids), Filter::isNull(QStringLiteral("deleted_at"))},
                                  next);
        });
    }
    if (!plan.removedFolders.isEmpty()) {
        // Where the cards of each folder removed here went: a folder renamed to a name the
        // backend turns down keeps its row and its cards, which did not move.
        QHash<QString, QString> folderOf;
        for (const TeamFolder &f : to)
            for (const TeamCard &c : f.cards)
                folderOf.insert(Uuid::text(c.id), f.name);
        QHash<QString, QSet<QString>> wentTo;
        for (const TeamFolder &f : from)
            if (plan.removedFolders.contains(f.name))
                for (const TeamCard &c : f.cards)
                    if (const auto it = folderOf.constFind(Uuid::text(c.id)); it != folderOf.cend())
                        wentTo[f.name].insert(*it);
        steps.push_back([self, team, all = plan.removedFolders, wentTo, pushed](std::function<void(Outcome)> next) {
            QStringList names = all;
            names.removeIf([&](const QString &n) {
                for (const QString &into : wentTo.value(n))
                    if (pushed->refusedFolders.contains(into))
                        return true;
                return false;
            });
            if (names.isEmpty())
                return next(Outcome::success());
            self->client().update(kTeamFolders, goneJson(Clock::now()),
                                  {Filter::eq(QStringLiteral("team_id"), Uuid::text(team)),
                                   Filter::in(QStringLiteral("name"), names), Filter::isNull(QStringLiteral("deleted_at"))},
                                  next);
        });
    }
    runSteps(std::make_shared<std::vector<Step>>(std::move(steps)), 0,
             [pushed, done = std::move(done)](Outcome o) { done(o, *pushed); });
}

void TeamSync::updateCards(const QList<CardConflict> &cards, std::shared_ptr<Pushed> pushed,
                           std::function<void(Outcome)> done)
{
    // One request per card (a move shifts every card behind it), all under way at once: the
    // rows are independent, and one after the other a long folder took seconds. The push goes on
    // once each has answered, or ends with the first failure.
    struct Join {
        qsizetype left;
        Outcome first;
    };
    auto join = std::make_shared<Join>(Join{cards.size(), Outcome::success()});
    for (const CardConflict &c : cards)
        updateCard(c.base, c.sent, pushed, [join, done](Outcome o) {
            if (!o.ok && join->first.ok)
                join->first = o;
            if (--join->left == 0)
                done(join->first);
        });
}

void TeamSync::updateCard(const CardRow &base, const CardRow &row, std::shared_ptr<Pushed> pushed,
                          std::function<void(Outcome)> done)
{
    // Only what changed here. The row's trash mark is never written: a card a team-mate trashed
    // meanwhile stays trashed.
    const QJsonObject before = toJson(base);
    const QJsonObject after = toJson(row);
    QJsonObject values;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        if (before.value(it.key()) != it.value())
            values.insert(it.key(), it.value());
    const CardWrite write{base, row, values};
    if (row.text == base.text && row.note == base.note) {
        // A move, a shift or an assignment writes no text: it goes by the row's key alone.
        sendCard(write, std::nullopt, 0, pushed, std::move(done));
        return;
    }
    // A title or memo goes only over the version it was based on: straight away when this copy
    // knows that version's stamp, else once the row is read.
    const auto known = cardStamps_.constFind(row.id);
    if (known != cardStamps_.cend() && known->text == base.text && known->note == base.note)
        sendCard(write, known->at, kStampTries, pushed, std::move(done));
    else
        recheckCard(write, kStampTries, pushed, std::move(done));
}

void TeamSync::sendCard(const CardWrite &write, const std::optional<QString> &stamp, int tries,
                        std::shared_ptr<Pushed> pushed, std::function<void(Outcome)> done)
{
    QList<Filter> filters{Filter::eq(QStringLiteral("id"), Uuid::text(write.row.id)),
                          Filter::isNull(QStringLiteral("deleted_at"))};
    if (stamp)
        filters.append(Filter::eq(kUpdatedAt, *stamp));
    QPointer<TeamSync> self = this;
    client().updateRows(kTeamCards, write.values, filters,
                        [self, write, stamp, tries, pushed, done](Outcome o, QJsonArray changed) {
                            if (!self)
                                return;
                            if (!o.ok) {
                                if (!o.refused)
                                    return done(o);
                                logFailure(QStringLiteral("팀 카드 올리기"), o.error);
                                pushed->refused.append(write.row);
                                return done(Outcome::success());
                            }
                            if (!changed.isEmpty()) {
                                self->noteCardStamp(changed.at(0).toObject());
                                pushed->landed.append(write.row.id);
                                return done(Outcome::success());
                            }
                            // No live row this member may see: trashed by a team-mate, or out of
                            // sight under row security. Never written anew; the pull settles it.
                            if (!stamp) {
                                pushed->conflicts.append(CardConflict{write.base, write.row});
                                return done(Outcome::success());
                            }
                            // The row changed since that version (or is gone): see what it holds.
                            if (tries <= 1)
                                return done(Outcome::failure(QStringLiteral("the card kept changing")));
                            self->recheckCard(write, tries - 1, pushed, done);
                        });
}

void TeamSync::recheckCard(const CardWrite &write, int tries, std::shared_ptr<Pushed> pushed,
                           std::function<void(Outcome)> done)
{
    Query q{kTeamCards, QStringLiteral("id,text,note,updated_at,deleted_at"),
            {Filter::eq(QStringLiteral("id"), Uuid::text(write.row.id))}, {}};
    QPointer<TeamSync> self = this;
    client().select(q, [self, write, tries, pushed, done](Reply<QJsonArray> r) {
        if (!self)
            return;
        if (!r.ok)
            return done(Outcome::failure(r.error));
        const QJsonObject now = r.value.isEmpty() ? QJsonObject() : r.value.at(0).toObject();
        const QJsonValue trashed = now.value(QStringLiteral("deleted_at"));
        if (r.value.isEmpty() || !(trashed.isUndefined() || trashed.isNull())) {
            // Trashed by a team-mate, or out of this member's sight: nothing is written, and the
            // pull settles what becomes of the person's words.
            pushed->conflicts.append(CardConflict{write.base, write.row});
            return done(Outcome::success());
        }
        const QJsonValue text = now.value(QStringLiteral("text"));
        const QJsonValue note = now.value(QStringLiteral("note"));
        const QString stamp = rowStamp(now);
        if (!text.isString() || !note.isString() || stamp.isEmpty())
            return done(Outcome::failure(QStringLiteral("card row without text, note or updated_at")));
        self->noteCardStamp(now);
        const CardRow &base = write.base;
        const CardRow &row = write.row;
        // A team-mate changed the same title or memo first: the pull settles which text stays.
        if ((row.text != base.text && text.toString() != base.text)
            || (row.note != base.note && note.toString() != base.note)) {
            pushed->conflicts.append(CardConflict{base, row});
            return done(Outcome::success());
        }
        // A team-mate changed other columns only: this edit goes over the row as it is now.
        self->sendCard(write, stamp, tries, pushed, done);
    });
}

void TeamSync::noteCardStamp(const QJsonObject &row)
{
    const std::optional<QUuid> id = Uuid::parse(row.value(QStringLiteral("id")).toString());
    const QJsonValue text = row.value(QStringLiteral("text"));
    const QJsonValue note = row.value(QStringLiteral("note"));
    const QString stamp = rowStamp(row);
    if (!id || !text.isString() || !note.isString() || stamp.isEmpty())
        return;
    cardStamps_.insert(*id, RowStamp{stamp, text.toString(), note.toString()});
}

void TeamSync::noteRefused(const QUuid &team, const QList<TeamFolder> &from, const QList<TeamFolder> &to,
                           const Pushed &pushed)
{
    const auto it = refused_.constFind(team);
    if (pushed.refused.isEmpty() && it == refused_.constEnd())
        return;
    Refused next = refused_.value(team);
    for (const QUuid &id : pushed.landed)
        next.remove(id);
    // Met a team-mate's newer text, or the card is gone: the pull settles it against what the
    // backend has now, which is what a later edit is over.
    for (const CardConflict &c : pushed.conflicts)
        next.remove(c.sent.id);
    // Cards gone from this machine need no holding back.
    QSet<QUuid> present;
    for (const TeamFolder &f : to)
        for (const TeamCard &c : f.cards)
            present.insert(c.id);
    next.removeIf([&](const Refused::iterator &e) { return !present.contains(e.key()); });
    for (const CardRow &row : pushed.refused) {
        RefusedCard entry{row, std::nullopt};
        const auto was = next.constFind(row.id);
        if (was != next.constEnd()) {
            entry.before = was->before; // refused again: the backend still has the first version
        } else {
            for (const TeamFolder &f : from)
                for (const TeamCard &c : f.cards)
                    if (c.id == row.id && !entry.before)
                        entry.before = c;
        }
        next.insert(row.id, entry);
    }
    if (next == refused_.value(team))
        return;
    if (next.isEmpty())
        refused_.remove(team);
    else
        refused_.insert(team, next);
    persistSnapshots();
}

void TeamSync::runSteps(std::shared_ptr<std::vector<Step>> steps, size_t i, std::function<void(Outcome)> done)
{
    if (i >= steps->size()) {
        done(Outcome::success());
        return;
    }
    QPointer<TeamSync> self = this;
    (*steps)[i]([self, steps, i, done](Outcome o) {
        if (!self)
            return;
        // The first failure ends the push; later requests are not sent.
        if (!o.ok) {
            done(o);
            return;
        }
        self->runSteps(steps, i + 1, done);
    });
}

void TeamSync::apply(const QUuid &team, const QList<TeamFolder> &folders)
{
    AppState s = store_.s();
    for (Team &t : s.teams) {
        if (t.id == team) {
            t.folders = withDoers(folders, t.folders);
            store_.setS(std::move(s));
            return; // nothing of `s` is touched after the move
        }
    }
}

} // namespace varno::team
