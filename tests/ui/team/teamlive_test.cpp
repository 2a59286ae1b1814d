// Two users on the local stand-in backend: A works through the sync engine, B's status pane
// on B's store shows it within the sync's own delays.
#include "../../team/TeamPeer.h"
#include "DevBackend.h"

#include "app/UIState.h"
#include "platform/backend/Backend.h"
#include "team/ClientBackend.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamBoard.h"
#include "ui/team/TeamStatusView.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace teamtest;
using namespace Qt::Literals::StringLiterals;
using varno::testing::DevBackend;
using varno::testing::DevBackendOptions;

namespace {

struct Stand {
    DevBackend dev{[] {
        DevBackendOptions o;
        o.otpIntervalSecs = 3;
        return o;
    }()};
    QTemporaryDir dir;
    int users = 0;

    std::unique_ptr<Peer> user(const QString &name)
    {
        const QString email = u"teamui%1@example.com"_s.arg(++users);
        const QString folder = dir.path() + u'/' + name;
        const QUrl url(dev.url());
        const QString key = dev.key();
        auto peer = std::make_unique<Peer>(name, folder, [url, key, folder] {
            varno::backend::Config c;
            c.url = url;
            c.key = key;
            c.sessionDir = folder;
            c.storageKey = u"varno-auth-test"_s;
            c.requestTimeoutMs = 4000;
            c.joinTimeoutMs = 3000;
            c.reconnectDelaysMs = {200, 300, 500};
            return std::make_unique<varno::team::ClientBackend>(std::make_unique<varno::backend::Backend>(c, nullptr));
        });
        peer->open();
        peer->sync->sendCode(email);
        EXPECT_TRUE(waitFor([&] { return peer->sync->linkSentTo().has_value(); }, 20000));
        peer->sync->verify(dev.lastCode(email));
        EXPECT_TRUE(waitFor([&] { return peer->sync->email().has_value() && !peer->sync->busy(); }, 20000));
        return peer;
    }
};

TEST(TeamLiveScreens, BSeesAJoinStartAndFinish)
{
    Stand stand;
    ASSERT_TRUE(stand.dev.start()) << stand.dev.lastError().toStdString();
    auto b = stand.user(u"두리"_s);
    auto a = stand.user(u"하나"_s);

    // B makes the team and watches it alone.
    std::optional<Team> created;
    b->sync->createTeam(u"라이브 팀"_s, QString(), [&](std::optional<Team> t) { created = t; });
    ASSERT_TRUE(waitFor([&] { return created.has_value(); }, 20000));
    varno::UIState ui;
    varno::ScreenEnv env;
    env.store = b->store.get();
    env.ui = &ui;
    QWidget window;
    auto *view = new teamui::TeamStatusView(env, &window);
    window.resize(900, 800);
    view->resize(900, 800);
    window.show();
    auto fresh = [&] {
        QApplication::processEvents();
        view->refreshNow();
    };
    fresh();
    EXPECT_EQ(view->box(), teamui::TeamBox::alone);

    // A joins: the invite box gives way.
    bool joined = false;
    a->sync->joinTeam(created->inviteCode, [&](std::optional<Team> t) { joined = t.has_value(); });
    ASSERT_TRUE(waitFor([&] { return joined; }, 20000));
    ASSERT_TRUE(waitFor([&] { fresh(); return view->box() != teamui::TeamBox::alone; }, 20000));
    EXPECT_EQ(view->statusRows().size(), 2);
    EXPECT_EQ(view->statusRows()[1].name, u"하나"_s);

    // A starts a card: A's row is live on B's screen.
    const QUuid team = created->id;
    ASSERT_TRUE(waitFor([&] { return a->team(team).has_value() && a->sync->subscribed(team); }, 20000));
    const std::optional<TeamCard> card = a->store->addTeamCard(team, a->team(team)->folders[0].name, u"같이 할 카드"_s);
    ASSERT_TRUE(card);
    a->store->startTeamCard(team, card->id);
    ASSERT_TRUE(waitFor([&] {
        fresh();
        return view->box() == teamui::TeamBox::board && view->statusRows().size() == 2 && view->statusRows()[1].live
            && view->statusRows()[1].text == u"같이 할 카드"_s && view->board()->counts().doing == 1;
    }, 20000)); // the presence text comes first, the card's doer with the member refresh

    // A finishes: B's board counts it and the feed shows it.
    a->store->finishNow();
    ASSERT_TRUE(waitFor([&] {
        fresh();
        return view->board() && view->board()->counts().doneToday == 1 && view->feedItems().size() == 1;
    }, 20000));
    EXPECT_EQ(view->feedItems()[0].text, u"같이 할 카드"_s);
}

} // namespace
