#include "team/TeamSync.h"

#include "team/CardMerge.h"
#ifdef VARNO_TEAM_CLIENT
#include "team/ClientBackend.h"
#endif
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

namespace {

const QString kTeamFolders = QStringLiteral("team_folders");
const QString kTeamCards = QStringLiteral("team_cards");
const QString kMembers = QStringLiteral("members");
const QString kPresence = QStringLiteral("presence");
const QString kAvatars = QStringLiteral("avatars");
const QString kRedirectScheme = QStringLiteral("varno");
const QString kRedirectHost = QStringLiteral("auth-callback");

// Runs step(i, next) for i = 0 .. n-1, one after the other, then done.
void forEachAsync(qsizetype n, std::function<void(qsizetype, std::function<void()>)> step, std::function<void()> done)
{
    struct Loop {
        qsizetype n;
        std::function<void(qsizetype, std::function<void()>)> step;
        std::function<void()> done;
    };
    auto loop = std::make_shared<Loop>(Loop{n, std::move(step), std::move(done)});
    auto run = std::make_shared<std::function<void(qsizetype)>>();
    // `run` refers to itself only through the weak pointer, so the chain frees itself.
    std::weak_ptr<std::function<void(qsizetype)>> weakRun = run;
    *run = [loop, weakRun](qsizetype i) {
        if (i >= loop->n) {
            if (loop->done)
                loop->done();
            return;
        }
        auto self = weakRun.lock();
        loop->step(i, [loop, self, i] {
            if (self)
                (*self)(i + 1);
        });
    };
    (*run)(0);
}

void call(const std::function<void()> &f)
{
    if (f)
        f();
}

// A team known only from its backend row: no members, invited names or folders.
Team teamFromRow(const TeamRow &row)
{
    Team t;
    t.id = row.id;
    t.name = row.name;
    t.desc = row.description;
    t.inviteCode = row.invite_code;
    return t;
}

// A timer may be re-armed from inside its own timeout: never delete it there.
void retire(QTimer *timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
}

// Runs the event loop, user input held back, until `done` holds or `deadline` passes.
void waitUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline)
{
    if (done() || deadline.hasExpired())
        return;
    QTimer wake; // makes the last wait return at the deadline
    wake.setSingleShot(true);
    wake.start(int(deadline.remainingTime()));
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

QString avatarName(const QUuid &user)
{
    return Uuid::lowerText(user) + QStringLiteral(".png");
}

} // namespace

// One running pass of one team.
struct TeamSync::Pass {
    QUuid team;
    int gen = 0;
    bool pushFailed = false;
    Done done;
};

TeamSync::TeamSync(Store &store, Options options, QObject *parent)
    : QObject(parent), store_(store), options_(std::move(options))
{
    if (options_.folder.isEmpty())
        options_.folder = store_.folderPath();
    const QString path = options_.folder + QStringLiteral("/team-sync.json");
    synced_ = loadSnapshots(path);
    leaving_ = loadLeaving(leavingPath());
    writer_ = std::make_unique<SnapshotWriter>(path);

    connect(&store_, &Store::changed, this, &TeamSync::onStoreChanged);
    // Both subscriptions see the current state at once.
    onStoreChanged();
}

TeamSync::~TeamSync()
{
    // Timers are children of this object; the writer waits for snapshots still
    // behind a state write, then drains its queue.
    for (QTimer *t : std::as_const(cardPullWork_))
        delete t;
    for (QTimer *t : std::as_const(cardRetryWork_))
        delete t;
    for (QTimer *t : std::as_const(refreshWork_))
        delete t;
    for (QTimer *t : std::as_const(leaveRetryWork_))
        delete t;
}

void TeamSync::setError(const std::optional<QString> &e)
{
    error_ = e;
    notify();
}

// ---------------------------------------------------------------- the object

TeamBackend &TeamSync::client()
{
    if (!client_) {
#ifdef VARNO_TEAM_CLIENT
        if (!options_.makeClient)
            options_.makeClient = [folder = options_.folder] { return makeClientBackend(folder); };
#endif
        client_ = options_.makeClient();
    }
    return *client_;
}

std::optional<QUuid> TeamSync::myID()
{
    if (cachedMyID_)
        return cachedMyID_;
    if (!client_)
        return std::nullopt;
    const std::optional<AuthUser> session = client_->storedSession();
    if (session)
        cachedMyID_ = session->id;
    return cachedMyID_;
}

void TeamSync::start()
{
    QPointer<TeamSync> self = this;
    client().currentSession([self](Reply<AuthUser> r) {
        if (!self || !r.ok)
            return;
        self->email_ = r.value.email.isEmpty() ? std::nullopt : std::optional<QString>(r.value.email);
        self->notify();
        self->restoreTeams();
    });
}

bool TeamSync::hasRemoteTeams() const
{
    for (const Team &t : store_.s().teams)
        if (t.remote)
            return true;
    return false;
}

void TeamSync::shutdown()
{
    // Nothing is published or synced from here on: a "working" row that lands
    // after the "away" one would show me working forever.
    quitting_ = true;
    retire(publishWork_.release());
    retire(cardPushWork_.release());
    for (QHash<QUuid, QTimer *> *slots : {&cardPullWork_, &cardRetryWork_, &refreshWork_})
        for (QTimer *t : std::exchange(*slots, {}))
            retire(t);

    const std::optional<QUuid> me = myID();
    if (me && client_) {
        const QJsonArray rows = absentRows(store_.s(), *me, Clock::now());
        if (!rows.isEmpty()) {
            // A short wait: the reply may come after we stopped waiting.
            const QDeadlineTimer deadline(options_.intervals.quitWait);
            // A presence write still on its way goes first, so "away" is the last word.
            waitUntil([this] { return publishing_ == 0; }, deadline);
            auto finished = std::make_shared<bool>(false);
            client_->upsert(kPresence, rows, QStringLiteral("team_id,user_id"), [finished](Outcome o) {
                if (!o.ok)
                    logFailure(QStringLiteral("지금 올리기"), o.error);
                *finished = true;
            });
            waitUntil([finished] { return *finished; }, deadline);
            lastPublished_.clear();
        }
    }
    // state.json first, then the snapshot, so the snapshot is never ahead; a
    // snapshot dropped after a failed state write gets another chance here.
    // Handoffs still behind a state write settle first, or a drop would go unseen.
    writer_->drain();
    const bool snapshot = std::exchange(persistQueued_, false) || writer_->behind();
    store_.saveNowAndWait(snapshot ? writer_->afterState(snapshotsOnDisk()) : Store::AfterSave());
    writer_->drain();
}

// ---------------------------------------------------------------- store subscriptions

void TeamSync::onStoreChanged()
{
    const AppState &s = store_.s();
    const QString signature = presenceSignature(s);
    if (!storeSeen_ || signature != lastSignature_) {
        lastSignature_ = signature;
        schedulePublish();
    }
    // Cheap when the list of teams is still shared with the last one seen.
    const bool first = !storeSeen_;
    storeSeen_ = true;
    if (!first && (s.teams.constData() == lastTeams_.constData() || s.teams == lastTeams_))
        return;
    lastTeams_ = s.teams;
    QList<QList<TeamFolder>> plainLists;
    for (const Team &t : s.teams)
        if (t.remote)
            plainLists.append(plain(t.folders));
    if (!first && plainLists == lastPlain_)
        return;
    lastPlain_ = std::move(plainLists);
    scheduleCardPush();
}

// ---------------------------------------------------------------- timers

void TeamSync::arm(std::unique_ptr<QTimer> &slot, int ms, std::function<void()> fire)
{
    retire(slot.release());
    slot = std::make_unique<QTimer>();
    slot->setSingleShot(true);
    connect(slot.get(), &QTimer::timeout, this, std::move(fire));
    slot->start(ms);
}

void TeamSync::arm(QHash<QUuid, QTimer *> &slots, const QUuid &team, int ms, std::function<void()> fire)
{
    retire(slots.take(team));
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, std::move(fire));
    slots.insert(team, timer);
    timer->start(ms);
}

void TeamSync::cancel(QHash<QUuid, QTimer *> &slots, const QUuid &team)
{
    retire(slots.take(team));
}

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
    auto pass = std::make_shared<Pass>(Pass{team, cardGen_.value(team), false, std::move(done)});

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
        if (self->alive(pass->team, pass->gen))
            self->noteRefused(pass->team, from, local, pushed);
        if (o.ok) {
            if (!self->alive(pass->team, pass->gen)) {
                pass->done();
                return;
            }
            self->setSynced(pass->team, local);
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
                QStringLiteral("id,team_id,folder,position,text,note,created_at,assignee,ask_from,ask_to,done_by,done_at"),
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
    const QList<TeamFolder> local = plain(t->folders);
    const auto snap = synced_.constFind(team);
    if (snap != synced_.constEnd()) {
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

    // First sync on this machine.
    const QList<TeamFolder> merged = firstSyncMerge(local, remote);
    QPointer<TeamSync> self = this;
    auto finish = [self, pass, merged, local] {
        const std::optional<Team> now = self->store_.team(pass->team);
        if (!now) {
            pass->done();
            return;
        }
        self->setSynced(pass->team, merged);
        // Edits made while the merge was being sent stay, on top of it.
        const QList<TeamFolder> current = plain(now->folders);
        self->apply(pass->team, current == local ? merged : rebase(local, current, merged));
        pass->done();
    };
    if (merged == remote) {
        finish();
        return;
    }
    push(team, remote, merged, [self, pass, finish, remote, merged](Outcome o, const Pushed &pushed) {
        if (!self)
            return;
        if (self->alive(pass->team, pass->gen))
            self->noteRefused(pass->team, remote, merged, pushed);
        if (!o.ok) {
            logFailure(QStringLiteral("팀 카드 받기"), o.error);
            self->scheduleCardRetry(pass->team);
            pass->done();
            return;
        }
        if (!self->alive(pass->team, pass->gen)) {
            pass->done();
            return;
        }
        finish();
    });
}

void TeamSync::push(const QUuid &team, const QList<TeamFolder> &from, const QList<TeamFolder> &to,
                    std::function<void(Outcome, const Pushed &)> done)
{
    const PushPlan plan = diff(team, from, to, refused_.value(team));
    std::vector<Step> steps;
    QPointer<TeamSync> self = this;
    auto pushed = std::make_shared<Pushed>();
    if (!plan.upsertFolders.isEmpty()) {
        QJsonArray rows;
        for (const FolderRow &r : plan.upsertFolders)
            rows.append(toJson(r));
        steps.push_back([self, rows](std::function<void(Outcome)> next) {
            self->client().upsert(kTeamFolders, rows, QStringLiteral("team_id,name"), next);
        });
    }
    if (!plan.upsertCards.isEmpty()) {
        steps.push_back([self, rows = plan.upsertCards, pushed](std::function<void(Outcome)> next) {
            self->upsertCards(rows, pushed, next);
        });
    }
    if (!plan.removedCards.isEmpty()) {
        QStringList ids;
        for (const QUuid &id : plan.removedCards)
            ids.append(Uuid::text(id));
        steps.push_back([self, ids](std::function<void(Outcome)> next) {
            self->client().update(kTeamCards, goneJson(Clock::now()), {Filter::in(QStringLiteral("id"), ids)}, next);
        });
    }
    if (!plan.removedFolders.isEmpty()) {
        const QStringList names = plan.removedFolders;
        steps.push_back([self, team, names](std::function<void(Outcome)> next) {
            self->client().update(kTeamFolders, goneJson(Clock::now()),
                                  {Filter::eq(QStringLiteral("team_id"), Uuid::text(team)),
                                   Filter::in(QStringLiteral("name"), names)},
                                  next);
        });
    }
    runSteps(std::make_shared<std::vector<Step>>(std::move(steps)), 0,
             [pushed, done = std::move(done)](Outcome o) { done(o, *pushed); });
}

void TeamSync::upsertCards(QList<CardRow> rows, std::shared_ptr<Pushed> pushed, std::function<void(Outcome)> done)
{
    QJsonArray json;
    for (const CardRow &r : rows)
        json.append(toJson(r));
    QPointer<TeamSync> self = this;
    client().upsert(kTeamCards, json, QStringLiteral("id"), [self, rows, pushed, done](Outcome o) {
        if (!self)
            return;
        if (o.ok) {
            for (const CardRow &r : rows)
                pushed->landed.append(r.id);
            done(o);
            return;
        }
        // Offline, time-outs, sign-in and server faults: the whole batch again later.
        if (!o.refused) {
            done(o);
            return;
        }
        if (rows.size() == 1) {
            logFailure(QStringLiteral("팀 카드 올리기"), o.error);
            pushed->refused.append(rows.first());
            done(Outcome::success());
            return;
        }
        const qsizetype half = rows.size() / 2;
        self->upsertCards(rows.first(half), pushed, [self, rest = rows.mid(half), pushed, done](Outcome first) {
            if (!self)
                return;
            if (!first.ok) {
                done(first);
                return;
            }
            self->upsertCards(rest, pushed, done);
        });
    });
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

// ---------------------------------------------------------------- sign-in

void TeamSync::whenSignedIn(const LoginCtx &ctx, Action action, std::function<void(bool)> done)
{
    QPointer<TeamSync> self = this;
    client().currentSession([self, ctx, action = std::move(action), done = std::move(done)](Reply<AuthUser> r) {
        if (!self)
            return;
        if (r.ok) {
            self->email_ = r.value.email.isEmpty() ? std::nullopt : std::optional<QString>(r.value.email);
            self->notify();
            done(true);
            return;
        }
        self->loginCtx_ = ctx;
        self->pending_ = action;
        self->resetLogin();
        done(false);
    });
}

void TeamSync::resetLogin()
{
    linkSentTo_.reset();
    loginError_.reset();
    codeExpired_ = false;
    attempts_ = 0;
    notify();
}

void TeamSync::sendCode(const QString &address, Done done)
{
    const QString trimmed = address.trimmed();
    if (!signin::validEmail(trimmed)) {
        loginError_ = signin::kBadAddress;
        ++shakeTick_;
        notify();
        call(done);
        return;
    }
    if (resendAt_ && *resendAt_ > Clock::now() && linkSentTo_ == trimmed) {
        call(done);
        return;
    }
    busy_ = true;
    loginError_.reset();
    notify();
    QPointer<TeamSync> self = this;
    client().sendCode(trimmed, [self, trimmed, done](Outcome o) {
        if (!self)
            return;
        if (o.ok) {
            const QDateTime now = Clock::now();
            self->linkSentTo_ = trimmed;
            self->sentAt_ = now;
            self->attempts_ = 0;
            self->codeExpired_ = false;
            self->resendAt_ = now.addSecs(signin::kResendSeconds);
            ++self->clearTick_;
            self->busy_ = false;
        } else {
            logFailure(QStringLiteral("코드 보내기"), o.error);
            self->loginError_ = signin::sendFailure(o.error);
            self->busy_ = false;
        }
        self->notify();
        call(done);
    });
}

void TeamSync::verify(const QString &code, Done done)
{
    if (!linkSentTo_ || busy_) {
        call(done);
        return;
    }
    const QString digits = signin::codeDigits(code);
    if (digits.toUcs4().size() != signin::kCodeLength) {
        call(done);
        return;
    }
    if (attempts_ >= signin::kMaxAttempts) {
        loginError_ = signin::kTooManyTries;
        codeExpired_ = true;
        ++clearTick_;
        ++shakeTick_;
        notify();
        call(done);
        return;
    }
    ++attempts_;
    busy_ = true;
    loginError_.reset();
    notify();
    QPointer<TeamSync> self = this;
    client().verifyCode(*linkSentTo_, digits, [self, done](Reply<AuthUser> r) {
        if (!self)
            return;
        if (r.ok) {
            self->succeedSignIn(r.value, done);
            return;
        }
        self->busy_ = false;
        logFailure(QStringLiteral("코드 확인"), r.error);
        const signin::VerifyFailure f = signin::verifyFailure(r.error, self->sentAt_, Clock::now());
        self->loginError_ = f.message;
        if (f.expired)
            self->codeExpired_ = true;
        ++self->clearTick_;
        ++self->shakeTick_;
        self->notify();
        call(done);
    });
}

void TeamSync::succeedSignIn(const AuthUser &user, Done done)
{
    email_ = user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email);
    cachedMyID_.reset(); // a new account: read the stored session again
    notify();
    QPointer<TeamSync> self = this;
    restoreTeams([self, done] {
        if (!self)
            return;
        auto finish = [self, done] {
            if (!self)
                return;
            self->busy_ = false;
            self->resetLogin();
            call(done);
        };
        if (self->pending_) {
            Action action = std::move(*self->pending_);
            self->pending_.reset();
            action(finish);
        } else {
            finish();
        }
    });
}

bool TeamSync::handle(const QString &address)
{
    // QUrl folds scheme and host to lower case, so both are compared on the text.
    const QString prefix = kRedirectScheme + QStringLiteral("://");
    if (!address.startsWith(prefix))
        return false;
    QStringView authority = QStringView(address).mid(prefix.size());
    qsizetype end = 0;
    while (end < authority.size() && !QStringView(u"/?#").contains(authority[end]))
        ++end;
    authority = authority.left(end);
    QStringView host = authority.mid(authority.lastIndexOf(u'@') + 1);
    if (const qsizetype port = host.indexOf(u':'); port >= 0)
        host = host.left(port);
    if (host != kRedirectHost)
        return false;
    return handle(QUrl(address));
}

bool TeamSync::handle(const QUrl &url)
{
    if (url.scheme() != kRedirectScheme || url.host() != kRedirectHost)
        return false;
    // Only a sign-in this copy started may be completed by a link; anything
    // else could sign the user into an account that is not theirs.
    if (!linkSentTo_ || busy_)
        return true;
    busy_ = true;
    notify();
    QPointer<TeamSync> self = this;
    client().sessionFromUrl(url, [self](Reply<AuthUser> r) {
        if (!self)
            return;
        if (!r.ok) {
            self->busy_ = false;
            self->notify();
            return;
        }
        self->succeedSignIn(r.value, {});
    });
    return true;
}

void TeamSync::startAccountLogin(Ui ui)
{
    QPointer<TeamSync> self = this;
    Action followUp = [self, ui](std::function<void()> done) {
        call(ui.closeFlow);
        if (self)
            self->store_.showToast(QStringLiteral("로그인했어요 · ") + self->email_.value_or(QString()),
                                   signin::kToastSeconds);
        call(done);
    };
    whenSignedIn(LoginCtx::account(), followUp, [ui, followUp](bool signedIn) {
        if (signedIn)
            followUp({});
        else
            call(ui.showLogin);
    });
}

void TeamSync::logout(const Ui &ui)
{
    if (email_)
        call(ui.showLogout);
}

void TeamSync::confirmLogout(Ui ui, bool send, std::function<void(bool)> done)
{
    QPointer<TeamSync> self = this;
    auto out = [self, ui, done] {
        if (!self)
            return;
        self->signOut([self, ui, done] {
            call(ui.closeFlow);
            call(ui.goNow);
            if (self)
                self->store_.showToast(QStringLiteral("로그아웃했어요 · 내 작업은 이 컴퓨터에 그대로"), signin::kToastSeconds);
            done(true);
        });
    };
    if (!send) {
        out();
        return;
    }
    busy_ = true;
    notify();
    flushCards([self, out, done] {
        if (!self)
            return;
        self->busy_ = false;
        self->notify();
        if (self->pendingCardChanges() > 0) {
            done(false);
            return;
        }
        out();
    });
}

void TeamSync::signOut(Done done)
{
    QSet<QUuid> remote;
    for (const Team &t : store_.s().teams)
        if (t.remote)
            remote.insert(t.id);
    // No pass may start or finish while the sign-out waits for the backend.
    signingOut_ = true;
    for (const QUuid &id : std::as_const(remote)) {
        forgetCards(id);
        cancel(cardPullWork_, id);
    }
    retire(cardPushWork_.release());
    const QList<QUuid> subscribed = channels_.keys();
    QPointer<TeamSync> self = this;
    forEachAsync(
        subscribed.size(),
        [self, subscribed](qsizetype i, std::function<void()> next) {
            if (self)
                self->unsubscribe(subscribed.at(i), next);
        },
        [self, remote, done] {
            if (!self)
                return;
            auto rest = [self, remote, done] {
                if (!self)
                    return;
                self->lastPublished_.clear();
                self->client().signOut([self, remote, done](Outcome) {
                    if (!self)
                        return;
                    self->cachedMyID_.reset();
                    const QList<QUuid> photos = self->store_.memberPhotos().keys();
                    for (const QUuid &user : photos)
                        self->store_.setMemberPhoto(user, std::nullopt);
                    self->email_.reset();
                    self->notify();
                    if (self->store_.s().now && self->store_.s().now->isTeam())
                        self->store_.setAside();
                    AppState s = self->store_.s();
                    if (!remote.isEmpty()) {
                        s.teamSignedOut = true;
                        self->store_.setS(s);
                    }
                    s.teams.removeIf([&](const Team &t) { return remote.contains(t.id); });
                    self->store_.setS(s);
                    if (s.activeTeamID && remote.contains(*s.activeTeamID)) {
                        s.activeTeamID = s.teams.isEmpty() ? std::nullopt : std::optional<QUuid>(s.teams.first().id);
                        self->store_.setS(s);
                    }
                    if (s.teams.isEmpty()) {
                        s.teamEnabled = false;
                        self->store_.setS(s);
                    }
                    self->signingOut_ = false;
                    call(done);
                });
            };
            const std::optional<QUuid> me = self->myID();
            const QJsonArray rows = me ? absentRows(self->store_.s(), *me, Clock::now()) : QJsonArray();
            if (rows.isEmpty()) {
                rest();
                return;
            }
            self->client().upsert(kPresence, rows, QStringLiteral("team_id,user_id"), [rest](Outcome o) {
                if (!o.ok)
                    logFailure(QStringLiteral("로그아웃 전 지금 비우기"), o.error);
                rest();
            });
        });
}

QString TeamSync::message(const QString &description)
{
    return signin::requestMessage(description);
}

// ---------------------------------------------------------------- membership

void TeamSync::setTeams(const std::function<void(AppState &)> &change)
{
    AppState s = store_.s();
    change(s);
    store_.setS(std::move(s));
}

QString TeamSync::displayName() const
{
    return cutGraphemes(Text::trimSpaces(store_.s().userName), kNameLimit);
}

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
        std::optional<QList<TeamRow>> rows;
        if (r.ok)
            rows = readMembershipRows(r.value, &error);
        if (!rows) {
            logFailure(QStringLiteral("팀 불러오기"), error);
            call(done);
            return;
        }
        // A team whose leave has not reached the backend yet stays left.
        QList<TeamRow> kept;
        for (const TeamRow &row : std::as_const(*rows)) {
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
                std::optional<Team> team = self->store_.team(row.id);
                if (!team)
                    team = teamFromRow(row);
                team->remote = true;
                self->adoptQuietly(*team);
                const QUuid id = row.id;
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
                        self->setTeams([&](AppState &s) {
                            s.teams.removeIf([&](const Team &t) { return t.remote && !keptIds.contains(t.id); });
                        });
                        const AppState &now = self->store_.s();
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
                            if (!self->store_.activeTeam())
                                self->setTeams([&](AppState &s) { s.activeTeamID = kept.first().id; });
                        } else if (self->store_.s().teams.isEmpty()) {
                            self->setTeams([](AppState &s) { s.teamEnabled = false; });
                        }
                        self->publish(true, done);
                    });
            });
    });
}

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
                     const auto p = readInvitePreview(r.value, nullptr);
                     done(p ? *p : std::nullopt);
                 });
}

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
        if (first.isEmpty())
            first = kDefaultFolder;
        Team team = teamFromRow(*row);
        team.remote = true;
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
        std::optional<Team> team = self->store_.team(row->id);
        if (!team)
            team = teamFromRow(*row);
        team->remote = true;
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
                done(self->store_.team(id));
            });
        });
    });
}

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
    if (leaveRetryWork_.contains(team))
        return;
    const int n = qMin(leaveRetries_.value(team) + 1, 6);
    leaveRetries_.insert(team, n);
    arm(leaveRetryWork_, team, options_.intervals.retryBase * n * n, [this, team] {
        retire(leaveRetryWork_.take(team));
        if (!leaving_.contains(team) || store_.team(team))
            return; // joined again meanwhile
        leave(team);
    });
}

// ---------------------------------------------------------------- members and presence

void TeamSync::refresh(const QUuid &team, bool announce, Done done)
{
    const std::optional<QUuid> me = myID();
    if (!me) {
        call(done);
        return;
    }
    const QString teamText = Uuid::text(team);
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
            const std::optional<Team> stored = self->store_.team(team);
            if (!presenceRows || !stored) {
                call(done);
                return;
            }
            const QString teamName = stored->name;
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
            if (changed)
                self->store_.setS(std::move(s));
            for (const MemberRow &row : *memberRows) {
                if (row.user_id == *me)
                    continue;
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
                if (!row.photo_at && !self->store_.myPhoto().isNull())
                    QTimer::singleShot(0, self, [self] {
                        if (self)
                            self->pushMyPhoto();
                    });
                break;
            }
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

bool TeamSync::wantsChannel(const QUuid &team)
{
    const std::optional<Team> t = store_.team(team);
    return t && t->remote && myID().has_value();
}

void TeamSync::subscribe(const QUuid &team, Done done)
{
    if (channels_.contains(team) || subscribing_.contains(team)) {
        call(done);
        return;
    }
    subscribing_.insert(team);
    const int gen = channelGen_.value(team);
    const QString lower = Uuid::lowerText(team);
    std::shared_ptr<TeamChannel> channel = client().channel(QStringLiteral("team-") + lower);
    const QString filter = QStringLiteral("team_id=eq.") + lower;
    QPointer<TeamSync> self = this;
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
    std::weak_ptr<TeamChannel> weak = channel;
    channel->onClosed([self, team, weak] {
        if (self)
            self->onChannelEnded(team, weak.lock());
    });
    channel->subscribe([self, team, gen, channel, done](Outcome o) {
        if (!self)
            return;
        self->subscribing_.remove(team);
        if (o.ok) {
            // Unsubscribed, left or signed out while the request waited: drop it.
            if (self->channelGen_.value(team) != gen || !self->wantsChannel(team)) {
                channel->remove([done] { call(done); });
                return;
            }
            self->channels_.insert(team, channel);
            call(done);
            return;
        }
        logFailure(QStringLiteral("실시간 구독"), o.error);
        channel->remove([self, team, done] {
            if (self)
                self->resubscribeLater(team, self->options_.intervals.resubscribe);
            call(done);
        });
    });
}

void TeamSync::resubscribeLater(const QUuid &team, int ms)
{
    QPointer<TeamSync> self = this;
    QTimer::singleShot(ms, this, [self, team] {
        if (!self || !self->wantsChannel(team) || self->channels_.contains(team))
            return;
        self->subscribe(team, [self, team] {
            if (!self)
                return;
            self->refresh(team, false, [self, team] {
                if (self)
                    self->syncCards(team);
            });
        });
    });
}

void TeamSync::onChannelEnded(const QUuid &team, const std::shared_ptr<TeamChannel> &channel)
{
    const auto it = channels_.constFind(team);
    if (!channel || it == channels_.constEnd() || *it != channel)
        return; // not ours any more (removed on purpose, or a newer channel)
    channels_.remove(team);
    channel->remove({});
    // The client gave the channel up (connection lost for good, token refused):
    // subscribe again and fetch what changed meanwhile.
    resubscribeLater(team, 0);
}

void TeamSync::unsubscribe(const QUuid &team, Done done)
{
    cancel(refreshWork_, team);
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
    return team::presenceSignature(s);
}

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
    ++publishing_;
    client().upsert(kPresence, rows, QStringLiteral("team_id,user_id"), [self, signature, done](Outcome o) {
        if (!self)
            return;
        --self->publishing_;
        if (o.ok) {
            self->lastPublished_ = signature;
        } else {
            logFailure(QStringLiteral("지금 올리기"), o.error);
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
    if (quitting_ || !hasRemoteTeams() || !client_)
        return;
    arm(publishWork_, options_.intervals.publish, [this] { publish(false); });
}

// ---------------------------------------------------------------- avatars

void TeamSync::pushMyPhoto(Done done)
{
    if (!hasRemoteTeams() || !myID()) {
        call(done);
        return;
    }
    if (photoPushing_) {
        photoPushAgain_ = true;
        call(done);
        return;
    }
    photoPushing_ = true;
    auto cycle = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakCycle = cycle;
    QPointer<TeamSync> self = this;
    *cycle = [self, weakCycle, done] {
        if (!self)
            return;
        auto keep = weakCycle.lock();
        // Ends the run; a sign-out meanwhile drops a cycle still asked for.
        auto stop = [self, done] {
            if (!self)
                return;
            self->photoPushing_ = false;
            self->photoPushAgain_ = false;
            call(done);
        };
        const std::optional<QUuid> signedIn = self->myID();
        if (!signedIn || !self->hasRemoteTeams()) {
            stop();
            return;
        }
        self->photoPushAgain_ = false;
        const QUuid me = *signedIn;
        const QString name = avatarName(me);
        // After each wait: still here and still signed in as the same user.
        auto still = [self, me] { return self && self->myID() == me; };
        auto next = [self, keep, stop] {
            if (!self)
                return;
            if (self->photoPushAgain_) {
                (*keep)();
                return;
            }
            stop();
        };
        auto stamp = [self, me, next](const std::optional<QDateTime> &at) {
            const QJsonObject payload{{QStringLiteral("photo_at"),
                                       at ? QJsonValue(writeBackendDate(*at)) : QJsonValue(QJsonValue::Null)}};
            self->client().update(kMembers, payload, {Filter::eq(QStringLiteral("user_id"), Uuid::text(me))},
                                  [next](Outcome o) {
                                      if (!o.ok)
                                          logFailure(QStringLiteral("내 사진 올리기"), o.error);
                                      next();
                                  });
        };
        QByteArray bytes;
        const auto read = fileops::readWhole(self->options_.folder + QStringLiteral("/avatar.png"), &bytes);
        if (read == fileops::ReadStatus::Ok) {
            self->client().upload(kAvatars, name, bytes, QStringLiteral("image/png"), QStringLiteral("60"), true,
                                  [still, stamp, next, stop](Outcome o) {
                                      if (!still()) {
                                          stop();
                                          return;
                                      }
                                      if (!o.ok) {
                                          logFailure(QStringLiteral("내 사진 올리기"), o.error);
                                          next();
                                          return;
                                      }
                                      stamp(Clock::now());
                                  });
        } else {
            self->client().removeObjects(kAvatars, {name}, [still, stamp, stop](Outcome) {
                if (!still()) {
                    stop();
                    return;
                }
                stamp(std::nullopt);
            });
        }
    };
    (*cycle)();
}

void TeamSync::fetchPhoto(const QUuid &user)
{
    if (photoFetching_.contains(user))
        return;
    photoFetching_.insert(user);
    QPointer<TeamSync> self = this;
    client().download(kAvatars, avatarName(user), [self, user](Reply<QByteArray> r) {
        if (!self)
            return;
        if (r.ok)
            self->store_.setMemberPhoto(user, r.value);
        else
            logFailure(QStringLiteral("팀원 사진 받기"), r.error);
        self->photoFetching_.remove(user);
    });
}

} // namespace varno::team
