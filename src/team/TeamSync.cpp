#include "team/TeamSync.h"
#include "team/TeamSyncDetail.h"

#include "team/CardMerge.h"
#include "team/UnavailableBackend.h"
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

TeamSync::TeamSync(Store &store, Options options, QObject *parent)
    : QObject(parent), store_(store), options_(std::move(options))
{
    if (options_.folder.isEmpty())
        options_.folder = store_.folderPath();
    const QString path = options_.folder + QStringLiteral("/team-sync.json");
    synced_ = loadSnapshots(path);
    leaving_ = loadLeaving(leavingPath());
    writer_ = std::make_unique<SnapshotWriter>(path);
    SyncedInfosRead info = loadSyncedInfos(teamInfoPath());
    teamInfo_ = std::move(info.infos);
    infoUnsure_ = std::move(info.unsure);
    // A remote team the file does not name (the file missing, damaged, or written before the
    // team was) may hold an edit that never went out: nothing of it counts as agreed until the
    // backend's version is read. Only a team that arrives later is first seen as it is.
    for (const Team &t : store_.s().teams)
        if (t.remote && !teamInfo_.contains(t.id))
            infoUnsure_.insert(t.id);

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
    for (QTimer *t : std::as_const(teamInfoWork_))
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
        if (options_.makeClient)
            client_ = options_.makeClient();
        if (!client_)
            client_ = makeUnavailableBackend();
    }
    return *client_;
}

std::optional<QUuid> TeamSync::myID()
{
    if (!cachedMyID_ && client_) {
        const std::optional<AuthUser> session = client_->storedSession();
        if (session)
            cachedMyID_ = session->id;
    }
    // The store tells people on cards apart by account.
    if (store_.myUserID() != cachedMyID_)
        store_.setMyUserID(cachedMyID_);
    return cachedMyID_;
}

void TeamSync::start()
{
    QPointer<TeamSync> self = this;
    // The system's word that the network is back (where it can tell) sends what waits at once.
    if (!std::exchange(networkWatched_, true) && options_.watchNetwork)
        options_.watchNetwork(this, [self] {
            if (self)
                self->networkBack();
        });
    loadTeams();
}

void TeamSync::loadTeams()
{
    QPointer<TeamSync> self = this;
    client().currentSession([self](Reply<AuthUser> r) {
        if (!self)
            return;
        if (!r.ok) {
            // A session kept here that could not be checked (the backend out of reach): the
            // teams wait for it. Without one there is nobody to load teams for.
            if (self->myID())
                self->restoreFailed();
            return;
        }
        self->email_ = r.value.email.isEmpty() ? std::nullopt : std::optional<QString>(r.value.email);
        self->myID();
        self->notify();
        self->restoreTeams();
    });
}

void TeamSync::restoreFailed()
{
    if (quitting_ || signingOut_)
        return;
    restorePending_ = true;
    // Rows kept from last time are not live: the teams show the offline notice until their
    // channel is up again.
    for (const Team &t : store_.s().teams)
        if (t.remote && !channels_.contains(t.id))
            setOffline(t.id, true);
    // A steady, short wait: a team-mate's changes show within it once the backend is back,
    // and one small read per try is all it costs.
    QPointer<TeamSync> self = this;
    arm(restoreWork_, options_.intervals.restore, [self] {
        if (self && self->restorePending_ && !self->quitting_ && !self->signingOut_)
            self->loadTeams();
    });
}

bool TeamSync::hasRemoteTeams() const
{
    for (const Team &t : store_.s().teams)
        if (t.remote)
            return true;
    return false;
}

void TeamSync::flushOwnChanges(const QDeadlineTimer &deadline)
{
    // Cards and the team's name and description changed here and not sent yet go now, within
    // the quit's short wait. What does not make it stays unsent in the eyes of team-sync.json
    // and team-info.json (each holds what the backend last had), so the next start sends it
    // rather than taking the backend's older copy.
    const QList<QUuid> infos = unsentTeamInfo();
    if (pendingCardChanges() == 0 && infos.isEmpty())
        return;
    auto left = std::make_shared<int>(int(infos.size()) + 1);
    const auto one = [left] { --*left; };
    for (const QUuid &team : infos)
        pushTeamInfo(team, one);
    if (pendingCardChanges() > 0)
        flushCards(one);
    else
        one();
    // A pass already under way runs again for what came after it; the wait covers it too.
    waitUntil([this, left] { return *left == 0 && cardSyncing_.isEmpty(); }, deadline);
}

void TeamSync::shutdown()
{
    // A short wait for all of it: a reply may come after we stopped waiting.
    const QDeadlineTimer deadline(options_.intervals.quitWait);
    const auto stopTimers = [this] {
        retire(publishWork_.release());
        retire(cardPushWork_.release());
        retire(restoreWork_.release());
        for (QHash<QUuid, QTimer *> *slots : {&cardPullWork_, &cardRetryWork_, &refreshWork_, &teamInfoWork_})
            for (QTimer *t : std::exchange(*slots, {}))
                retire(t);
    };
    stopTimers();
    if (!quitting_ && !signingOut_ && client_ && myID())
        flushOwnChanges(deadline);
    // Nothing is published or synced from here on: a "working" row that lands
    // after the "away" one would show me working forever.
    quitting_ = true;
    stopTimers(); // what the flush armed

    const std::optional<QUuid> me = myID();
    if (me && client_) {
        const QJsonArray rows = absentRows(store_.s(), *me, Clock::now());
        if (!rows.isEmpty()) {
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
    // A rename goes to the teams at once: they show one name per person.
    if (const QString name = displayName(); name != lastName_) {
        const bool seen = storeSeen_;
        lastName_ = name;
        if (seen)
            pushMyName();
    }
    // Cheap when the list of teams is still shared with the last one seen.
    const bool first = !storeSeen_;
    storeSeen_ = true;
    if (!first && (s.teams.constData() == lastTeams_.constData() || s.teams == lastTeams_))
        return;
    lastTeams_ = s.teams;
    checkTeamInfo(s);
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

} // namespace varno::team
