// Team sync speed:
//  - BM_SteadyPass: one card pass of a team of N cards with nothing changed,
//    main-thread CPU time per pass (in-memory backend, and the real client
//    against the local stand-in).
//  - BM_EditArrival: a card edit on one user's machine until it is in the other
//    user's Store, real client, realtime on loopback, the product's debounces.
//  - BM_PathArrival: the team paths a person takes on one screen (assign, start a card,
//    finish it, leave the team) until the other user's Store shows them.
//  - BM_MoveArrival: a card moved to the top of another folder, every card behind it shifting,
//    until the other user's Store shows it (real client, the product's delays).
//  - BM_OutageHeal: both users lose the backend for a while (a relay in front of it goes
//    down); one edits meanwhile. Timed from the relay answering again until the edit is in
//    the other user's Store: the product's client settings and delays.

#include "DevBackend.h"
#include "FakeBackend.h"
#include "OutageProxy.h"
#include "TeamPeer.h"

#include "platform/backend/Backend.h"
#include "team/ClientBackend.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace varno::team;
using namespace teamtest;

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

varno::testing::DevBackend *liveServer()
{
    static varno::testing::DevBackend *dev = [] {
        auto *d = new varno::testing::DevBackend();
        if (!d->start()) {
            fprintf(stderr, "stand-in did not start: %s\n", qPrintable(d->lastError()));
            delete d;
            return static_cast<varno::testing::DevBackend *>(nullptr);
        }
        return d;
    }();
    return dev;
}

Peer::MakeClient liveClient(const QString &folder, std::optional<QUrl> through = std::nullopt)
{
    auto *dev = liveServer();
    const QUrl url = through.value_or(QUrl(dev->url()));
    const QString key = dev->key();
    return [url, key, folder] {
        varno::backend::Config c;
        c.url = url;
        c.key = key;
        c.sessionDir = folder;
        return std::make_unique<ClientBackend>(std::make_unique<varno::backend::Backend>(c, nullptr));
    };
}

int userCounter = 0;

bool signIn(Peer &p, const QString &email)
{
    p.sync->sendCode(email);
    if (!waitFor([&] { return p.sync->linkSentTo().has_value(); }, 10000))
        return false;
    p.sync->verify(liveServer()->lastCode(email));
    return waitFor([&] { return p.sync->email().has_value() && !p.sync->busy(); }, 10000);
}

std::optional<QUuid> createTeam(Peer &p, int cards)
{
    std::optional<Team> created;
    bool done = false;
    p.sync->createTeam("bench", "", [&](std::optional<Team> t) {
        created = t;
        done = true;
    });
    if (!waitFor([&] { return done; }, 20000) || !created)
        return std::nullopt;
    AppState s = p.store->s();
    for (Team &t : s.teams)
        if (t.id == created->id) {
            t.folders.clear();
            for (int f = 0; f < 20; ++f) {
                TeamFolder folder{QStringLiteral("폴더 %1").arg(f), {}};
                for (int c = 0; c < cards / 20; ++c) {
                    TeamCard card = TeamCard::create(QStringLiteral("카드 %1-%2 할 일의 제목").arg(f).arg(c),
                                                     QStringLiteral("메모 한 줄\n- 체크 항목"));
                    if (c % 3 == 0)
                        card.assignee = QStringLiteral("하나");
                    folder.cards.append(card);
                }
                t.folders.append(folder);
            }
        }
    p.store->setS(s);
    // Wait until every card is on the backend.
    if (!waitFor([&] { return p.sync->pendingCardChanges() == 0 && !p.sync->cardSyncing(created->id); }, 60000))
        return std::nullopt;
    return created->id;
}

void steadyPass(benchmark::State &state, Peer &peer, const QUuid &team)
{
    for (auto _ : state) {
        bool done = false;
        const double cpu0 = threadCpuSeconds();
        peer.sync->syncCards(team, [&] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(threadCpuSeconds() - cpu0);
    }
    state.counters["cards"] = double(state.range(0));
}

// One signed-in user against the in-memory backend, with a team of `cards` cards.
struct FakeTeam {
    FakeServer server;
    QTemporaryDir dir;
    Peer peer;
    std::optional<QUuid> team;

    explicit FakeTeam(int cards)
        : peer("하나", dir.path(), [this] {
              auto b = std::make_unique<FakeBackend>(server);
              b->signInAs("bench@example.com");
              return b;
          })
    {
        peer.open();
        peer.sync->start();
        settle(20);
        team = createTeam(peer, cards);
    }
};

void BM_SteadyPass_Fake(benchmark::State &state)
{
    FakeTeam f(int(state.range(0)));
    if (!f.team) {
        state.SkipWithError("setup failed");
        return;
    }
    steadyPass(state, f.peer, *f.team);
}
BENCHMARK(BM_SteadyPass_Fake)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// What keeping team-sync.json behind state.json costs the main thread after a
// pass that changed something: the state save is queued with the snapshot's
// copy to follow it, as TeamSync does; the disk work runs on the save threads.
// Each iteration waits, untimed, for both files before the next.
void BM_StateSaveBeforeSnapshot(benchmark::State &state)
{
    FakeTeam f(int(state.range(0)));
    if (!f.team) {
        state.SkipWithError("setup failed");
        return;
    }
    Peer &peer = f.peer;
    SnapshotWriter writer(f.dir.path() + "/bench-sync.json");
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        peer.store->saveNow(writer.afterState(peer.sync->syncedFolders()));
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        peer.store->saveNowAndWait();
        writer.drain();
    }
    state.counters["cards"] = double(state.range(0));
}
BENCHMARK(BM_StateSaveBeforeSnapshot)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// A local edit in a big team (a keystroke in a card's memo): what the store
// change costs the main thread, TeamSync's reaction included.
void BM_LocalEdit(benchmark::State &state)
{
    FakeTeam f(int(state.range(0)));
    if (!f.team) {
        state.SkipWithError("setup failed");
        return;
    }
    Peer &peer = f.peer;
    const std::optional<QUuid> &team = f.team;
    const QUuid card = peer.team(*team)->folders[10].cards[50].id;
    int n = 0;
    for (auto _ : state) {
        const QString note = QStringLiteral("memo %1").arg(++n);
        const double cpu0 = threadCpuSeconds();
        peer.store->updateTeamCard(*team, card, [&](TeamCard &c) { c.note = note; });
        state.SetIterationTime(threadCpuSeconds() - cpu0);
    }
    state.counters["cards"] = double(state.range(0));
}
BENCHMARK(BM_LocalEdit)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SteadyPass_Live(benchmark::State &state)
{
    if (!liveServer()) {
        state.SkipWithError("no stand-in");
        return;
    }
    QTemporaryDir dir;
    Peer peer("하나", dir.path(), liveClient(dir.path()));
    peer.open();
    if (!signIn(peer, QStringLiteral("bench%1@example.com").arg(++userCounter))) {
        state.SkipWithError("sign-in failed");
        return;
    }
    const auto team = createTeam(peer, int(state.range(0)));
    if (!team) {
        state.SkipWithError("setup failed");
        return;
    }
    steadyPass(state, peer, *team);
}
BENCHMARK(BM_SteadyPass_Live)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_EditArrival_Live(benchmark::State &state)
{
    if (!liveServer()) {
        state.SkipWithError("no stand-in");
        return;
    }
    QTemporaryDir dir;
    // The product's own delays.
    Peer a("하나", dir.path() + "/a", liveClient(dir.path() + "/a"));
    Peer b("두리", dir.path() + "/b", liveClient(dir.path() + "/b"));
    a.open(TeamSync::Intervals());
    b.open(TeamSync::Intervals());
    if (!signIn(a, QStringLiteral("lat-a%1@example.com").arg(++userCounter))
        || !signIn(b, QStringLiteral("lat-b%1@example.com").arg(++userCounter))) {
        state.SkipWithError("sign-in failed");
        return;
    }
    const auto team = createTeam(a, int(state.range(0)));
    std::optional<Team> joined;
    bool done = false;
    b.sync->joinTeam(a.team(*team)->inviteCode, [&](std::optional<Team> t) {
        joined = t;
        done = true;
    });
    if (!waitFor([&] { return done && joined; }, 30000)
        || !waitFor([&] { return a.sync->subscribed(*team) && b.sync->subscribed(*team); }, 10000)) {
        state.SkipWithError("join failed");
        return;
    }
    settle(1500);
    const QUuid card = a.team(*team)->folders[0].cards[0].id;
    std::vector<double> latencies;
    int n = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("edit %1").arg(++n);
        QElapsedTimer clock;
        qint64 arrivedAt = -1;
        // The moment B's store holds the edit, not the next poll.
        const auto watch = QObject::connect(b.store.get(), &Store::changed, [&] {
            const auto ref = b.store->teamCard(*team, card);
            if (arrivedAt < 0 && ref && ref->card.text == text)
                arrivedAt = clock.nsecsElapsed();
        });
        clock.start();
        a.store->renameTeamCard(*team, card, text);
        const bool arrived = waitFor([&] { return arrivedAt >= 0; }, 10000);
        QObject::disconnect(watch);
        const double seconds = double(arrivedAt) * 1e-9;
        if (!arrived) {
            state.SkipWithError("edit did not arrive");
            return;
        }
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
        settle(300);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000;
    state.counters["max_ms"] = latencies.back() * 1000;
    state.counters["cards"] = double(state.range(0));
}
BENCHMARK(BM_EditArrival_Live)->Arg(20)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Two users of the product's own client and delays in one team of `cards` cards, both live;
// `through` puts a relay between them and the stand-in.
struct Pair {
    QTemporaryDir dir;
    Peer a, b;
    QUuid team;
    Pair(std::optional<QUrl> through = std::nullopt)
        : a("하나", dir.path() + "/a", liveClient(dir.path() + "/a", through)),
          b("두리", dir.path() + "/b", liveClient(dir.path() + "/b", through))
    {
    }
    bool start(int cards)
    {
        a.open(TeamSync::Intervals());
        b.open(TeamSync::Intervals());
        if (!signIn(a, QStringLiteral("pair-a%1@example.com").arg(++userCounter))
            || !signIn(b, QStringLiteral("pair-b%1@example.com").arg(++userCounter)))
            return false;
        const auto made = createTeam(a, cards);
        if (!made)
            return false;
        team = *made;
        std::optional<Team> joined;
        bool done = false;
        b.sync->joinTeam(a.team(team)->inviteCode, [&](std::optional<Team> t) {
            joined = t;
            done = true;
        });
        if (!waitFor([&] { return done && joined; }, 30000)
            || !waitFor([&] { return a.sync->subscribed(team) && b.sync->subscribed(team); }, 10000))
            return false;
        settle(1500);
        return true;
    }
};

// Milliseconds from `act` until `shown` holds in the other user's Store (checked on each of
// its changes, so the figure is the moment it arrived, not the next poll); -1 when it did not.
double arrival(Store &other, const std::function<void()> &act, const std::function<bool()> &shown, int ms = 20000)
{
    QElapsedTimer clock;
    qint64 at = -1;
    const auto watch = QObject::connect(&other, &Store::changed, [&] {
        if (at < 0 && shown())
            at = clock.nsecsElapsed();
    });
    clock.start();
    act();
    const bool ok = waitFor([&] { return at >= 0; }, ms);
    QObject::disconnect(watch);
    return ok ? double(at) * 1e-6 : -1;
}

void report(benchmark::State &state, std::vector<double> &ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}

// 0: assign to the other user, 1: start a card (they see me at work on it), 2: finish it,
// 3: leave the team (they see me gone); each path on a fresh card, or a fresh pair to leave.
void BM_PathArrival_Live(benchmark::State &state)
{
    if (!liveServer()) {
        state.SkipWithError("no stand-in");
        return;
    }
    const int path = int(state.range(0));
    std::vector<double> ms;
    std::unique_ptr<Pair> pair;
    int n = 0;
    for (auto _ : state) {
        if (!pair || path == 3) {
            pair = std::make_unique<Pair>();
            if (!pair->start(20)) {
                state.SkipWithError("setup failed");
                return;
            }
        }
        Peer &a = pair->a, &b = pair->b;
        const QUuid team = pair->team;
        const std::optional<TeamCard> card = a.store->addTeamCard(team, a.team(team)->folders[0].name,
                                                                  QStringLiteral("길 %1").arg(++n));
        if (!card || !waitFor([&] { return b.store->teamCard(team, card->id).has_value(); }, 20000)) {
            state.SkipWithError("card did not arrive");
            return;
        }
        settle(1200);
        auto other = [&]() -> std::optional<TeamCard> {
            const auto ref = b.store->teamCard(team, card->id);
            return ref ? std::optional<TeamCard>(ref->card) : std::nullopt;
        };
        double t = -1;
        switch (path) {
        case 0:
            t = arrival(*b.store, [&] { a.store->assign(team, card->id, QStringLiteral("두리"), b.sync->myID()); },
                        [&] { return other() && other()->assignee == QStringLiteral("두리"); });
            break;
        case 1:
            t = arrival(*b.store, [&] { a.store->startTeamCard(team, card->id); },
                        [&] { return other() && other()->doer == QStringLiteral("하나"); });
            break;
        case 2:
            t = arrival(*b.store, [&] { a.store->markTeamCardDone(team, card->id); },
                        [&] { return other() && other()->isDone(); });
            break;
        case 3:
            t = arrival(*b.store, [&] { a.sync->leave(team); },
                        [&] { return b.team(team) && b.team(team)->members.isEmpty(); });
            break;
        }
        if (t < 0) {
            state.SkipWithError("the change did not arrive");
            return;
        }
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        settle(1200);
    }
    report(state, ms);
}
BENCHMARK(BM_PathArrival_Live)->ArgName("path")->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Argument: seconds offline before the relay answers again.
void BM_OutageHeal_Live(benchmark::State &state)
{
    if (!liveServer()) {
        state.SkipWithError("no stand-in");
        return;
    }
    OutageProxy proxy{QUrl(liveServer()->url())};
    if (!proxy.up()) {
        state.SkipWithError("relay did not start");
        return;
    }
    Pair pair(proxy.url());
    if (!pair.start(20)) {
        state.SkipWithError("setup failed");
        return;
    }
    Peer &a = pair.a, &b = pair.b;
    const QUuid team = pair.team;
    const QUuid card = a.team(team)->folders[0].cards[0].id;
    std::vector<double> ms;
    int n = 0, saidOffline = 0;
    for (auto _ : state) {
        proxy.down();
        const QString text = QStringLiteral("offline edit %1").arg(++n);
        a.store->renameTeamCard(team, card, text);
        settle(int(state.range(0)) * 1000);
        if (a.sync->offline(team) && b.sync->offline(team))
            ++saidOffline;
        const double t = arrival(*b.store, [&] { proxy.up(); }, [&] {
            const auto ref = b.store->teamCard(team, card);
            return ref && ref->card.text == text;
        });
        if (t < 0) {
            state.SkipWithError("the queued edit did not arrive");
            return;
        }
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        waitFor([&] { return !a.sync->offline(team) && !b.sync->offline(team); }, 20000);
        settle(1000);
    }
    report(state, ms);
    state.counters["said_offline"] = saidOffline;
}
BENCHMARK(BM_OutageHeal_Live)->ArgName("offline_s")->Arg(10)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A card moved from the top of one folder of `per_folder` cards to the top of the next: every
// card behind it in both folders shifts, and each goes as its own update of the columns that
// changed. Timed until the other user's Store holds the card in its new folder and the last card
// of the folder it left one place up.
void BM_MoveArrival_Live(benchmark::State &state)
{
    if (!liveServer()) {
        state.SkipWithError("no stand-in");
        return;
    }
    const int perFolder = int(state.range(0));
    Pair p;
    if (!p.start(20 * perFolder)) {
        state.SkipWithError("setup failed");
        return;
    }
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        const int from = n++ % 2;
        const Team t = *p.a.team(p.team);
        const QUuid card = t.folders.at(from).cards.first().id;
        const QUuid last = t.folders.at(from).cards.last().id;
        const qsizetype leftSize = t.folders.at(from).cards.size() - 1;
        const QString to = t.folders.at(1 - from).name;
        const double took = arrival(
            *p.b.store,
            [&] {
                p.a.store->moveTeamCard(p.team, card, to);
                // To the top, as a drag to the first place would put it.
                AppState s = p.a.store->s();
                for (Team &team : s.teams)
                    if (team.id == p.team)
                        for (TeamFolder &f : team.folders)
                            if (f.name == to)
                                f.cards.move(f.cards.size() - 1, 0);
                p.a.store->setS(s);
            },
            [&] {
                const Team there = *p.b.team(p.team);
                const QList<TeamCard> &left = there.folders.at(from).cards;
                const QList<TeamCard> &into = there.folders.at(1 - from).cards;
                return !into.isEmpty() && into.first().id == card && left.size() == leftSize && left.last().id == last;
            });
        if (took < 0) {
            state.SkipWithError("move did not arrive");
            return;
        }
        ms.push_back(took);
        state.SetIterationTime(took / 1000);
        settle(1500);
    }
    report(state, ms);
}
BENCHMARK(BM_MoveArrival_Live)->ArgName("per_folder")->Arg(5)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete liveServer();
    return 0;
}
