// Two users on the local stand-in backend: A works through the sync engine, B's team screens
// on B's store show it within the sync's own delays.
#include "../../team/OutageProxy.h"
#include "../../team/TeamPeer.h"
#include "support/LiveStand.h"

#include "app/UIState.h"
#include "platform/backend/Backend.h"
#include "team/ClientBackend.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamBoard.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamStatusView.h"
#include "ui/team/TeamPieces.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varno;

using namespace teamtest;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(TeamLiveScreens, BSeesWhatADoes)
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
    varno::parts::ScreenEnv env;
    env.store = b->store.get();
    env.ui = &ui;
    QWidget window;
    auto *view = new teamui::TeamStatusView(env, &window);
    auto *home = new teamui::TeamHomeView(env, &window);
    auto *panel = new teamui::TeamDocPanel(env, &window);
    window.resize(1900, 800);
    view->setGeometry(0, 0, 900, 800);
    home->setGeometry(900, 0, 1000, 800);
    panel->setGeometry(1520, 0, 380, 800);
    window.show();
    auto fresh = [&] {
        QApplication::processEvents();
        view->refreshNow();
        home->refreshNow();
        panel->refreshNow();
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

    // A works on something personal: B sees only that A is busy.
    a->store->startNow(u"가계부 정리"_s, u"일"_s, u"비밀 메모"_s);
    ASSERT_TRUE(waitFor([&] {
        fresh();
        return view->statusRows().size() == 2 && view->statusRows()[1].text == u"개인 작업 중"_s;
    }, 20000));
    EXPECT_TRUE(view->statusRows()[1].live);
    EXPECT_FALSE(view->statusRows()[1].card);

    // A's new photo reaches A's avatar on B's screen.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    a->store->savePhoto(image, QRectF(0, 0, 16, 16));
    a->sync->pushMyPhoto();
    ASSERT_TRUE(waitFor([&] {
        fresh();
        return !teamui::memberPhoto(*b->store, view->statusRows()[1].userID).isNull();
    }, 20000));
    const QRect aRow = view->rows()->rowRect(view->rows()->indexOf(view->statusRows()[1].key));
    const QImage shot = view->rows()->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(int((aRow.x() + 13) * dpr), int((aRow.y() + 23) * dpr)), QColor(Qt::blue));

    // A adds folders and puts the last one first: B's chips follow.
    ASSERT_TRUE(a->store->addTeamFolder(team, u"가"_s));
    ASSERT_TRUE(a->store->addTeamFolder(team, u"나"_s));
    const QString first = a->team(team)->folders[0].name;
    ASSERT_TRUE(waitFor([&] { fresh(); return home->chipTexts() == QStringList{u"전체"_s, first, u"가"_s, u"나"_s}; },
                        20000));
    a->store->moveTeamFolder(team, u"나"_s, first);
    ASSERT_TRUE(waitFor([&] { fresh(); return home->chipTexts() == QStringList{u"전체"_s, u"나"_s, first, u"가"_s}; },
                        20000));

    // B has a card open when A trashes it: B's panel closes and leaves nothing behind.
    const std::optional<TeamCard> open = a->store->addTeamCard(team, u"가"_s, u"B가 여는 카드"_s);
    ASSERT_TRUE(open);
    ASSERT_TRUE(waitFor([&] { return b->store->teamCard(team, open->id).has_value(); }, 20000));
    ui.setTeamDoc(varno::TeamDocRef{team, open->id});
    fresh();
    ASSERT_TRUE(panel->shown());
    EXPECT_FALSE(home->clusterShown());
    EXPECT_GE(home->pad(), 300);
    panel->memoArea()->setFocus(); // mid-edit, too
    a->store->trashTeamCard(team, open->id);
    ASSERT_TRUE(waitFor([&] { fresh(); return !b->store->teamCard(team, open->id); }, 20000));
    fresh();
    EXPECT_FALSE(panel->shown());
    EXPECT_FALSE(ui.teamDoc());
    EXPECT_EQ(home->pad(), 0);
    EXPECT_TRUE(home->clusterShown());
    EXPECT_EQ(b->store->teamCard(team, card->id)->card.text, u"같이 할 카드"_s); // nothing else went with it

    // A renames the team: B's header shows the new name.
    a->store->updateTeam(team, u"새 이름"_s, std::nullopt);
    ASSERT_TRUE(waitFor([&] { fresh(); return view->titleText() == u"새 이름"_s; }, 20000));
}

// The backend goes away for both: B's screens say the team is offline and stop showing A at
// work; A's edit made meanwhile reaches B once the backend answers again, and the notice goes.
TEST(TeamLiveScreens, AnOutageIsSaidAndHeals)
{
    Stand stand;
    ASSERT_TRUE(stand.dev.start()) << stand.dev.lastError().toStdString();
    OutageProxy proxy{QUrl(stand.dev.url())};
    ASSERT_TRUE(proxy.up());
    auto b = stand.users.user(u"두리"_s, proxy.url());
    auto a = stand.users.user(u"하나"_s, proxy.url());
    const std::optional<Team> made = stand.teamOf(*b, *a);
    ASSERT_TRUE(made);
    const QUuid team = made->id;
    const std::optional<TeamCard> card = a->store->addTeamCard(team, a->team(team)->folders[0].name, u"카드"_s);
    ASSERT_TRUE(card);
    a->store->startTeamCard(team, card->id);

    varno::UIState ui;
    varno::parts::ScreenEnv env;
    env.store = b->store.get();
    env.ui = &ui;
    env.team = b->sync.get();
    QWidget window;
    auto *view = new teamui::TeamStatusView(env, &window);
    auto *home = new teamui::TeamHomeView(env, &window);
    window.resize(1900, 800);
    view->setGeometry(0, 0, 900, 800);
    home->setGeometry(900, 0, 1000, 800);
    window.show();
    auto noticeShown = [](QWidget *pane) {
        QWidget *n = pane->findChild<QWidget *>(u"teamOffline"_s);
        return n && n->isVisible();
    };
    auto mateLive = [&] { return view->statusRows().size() == 2 && view->statusRows()[1].live; };
    // Team home's rows say who is at work on a card ("하나 하는 중").
    auto homeSaysAtWork = [&] {
        auto *list = home->findChild<varno::kit::PaintedList *>();
        QAccessibleInterface *rows = list ? QAccessible::queryAccessibleInterface(list) : nullptr;
        for (int i = 0; rows && i < rows->childCount(); ++i)
            if (rows->child(i)->text(QAccessible::Description).contains(u"하는 중"_s))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return mateLive(); }, 20000));
    ASSERT_TRUE(waitFor(homeSaysAtWork, 20000));
    EXPECT_FALSE(noticeShown(view));
    EXPECT_FALSE(noticeShown(home));

    proxy.down();
    EXPECT_TRUE(waitFor([&] { return b->sync->offline(team) && a->sync->offline(team); }, 20000));
    EXPECT_TRUE(waitFor([&] { return noticeShown(view) && noticeShown(home) && !mateLive(); }, 5000))
        << "B's screens look live while the team is offline";
    EXPECT_FALSE(homeSaysAtWork()) << "team home shows A at work while the team is offline";
    a->store->renameTeamCard(team, card->id, u"오프라인에서 고침"_s);

    ASSERT_TRUE(proxy.up());
    EXPECT_TRUE(waitFor([&] {
        const auto ref = b->store->teamCard(team, card->id);
        return ref && ref->card.text == u"오프라인에서 고침"_s;
    }, 20000));
    EXPECT_TRUE(waitFor([&] { return !noticeShown(view) && !noticeShown(home) && !b->sync->offline(team); }, 20000));
    EXPECT_TRUE(waitFor([&] { return mateLive(); }, 20000));
}

} // namespace
