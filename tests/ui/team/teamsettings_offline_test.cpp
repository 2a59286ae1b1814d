// 팀 설정 open on team status in the composed window while the team's backend goes away: the
// offline notice comes in above the rows, the page keeps the row under a resting pointer still,
// and the person then takes the pointer to the settings card's description and types. Letting go
// of the page's hold moves nothing: the press lands on the field drawn there, the words go into
// the description (kept by the sync's own queue), and the card's controls read as showing.
#include "team/FakeBackend.h"
#include "team/TeamPeer.h"

#include "app/UIState.h"
#include "root/CompositionRoot.h"
#include "store/Store.h"
#include "support/HandClock.h"
#include "support/Pointer.h"
#include "ui/kit/PaintedList.h"
#include "ui/team/TeamSettings.h"
#include "ui/team/TeamStatusView.h"
#include "ui/text/NoteEditor.h"
#include "ui/text/RuledField.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varno;
using namespace teamtest;
using namespace Qt::Literals::StringLiterals;

namespace {

// A shown control of the card (named, pressable or editable) that reads as not showing.
void notShowing(QAccessibleInterface *i, QStringList &out, int depth = 0)
{
    if (!i || !i->isValid() || depth > 32)
        return;
    const QAccessible::State st = i->state();
    auto *w = qobject_cast<QWidget *>(i->object());
    // Qt's own scroll machinery of a field, hidden, is no control of the card.
    if (w && w->isHidden())
        return;
    if (st.invisible || st.offscreen)
        out << i->text(QAccessible::Name) + u" ("_s + (w ? QString::fromLatin1(w->metaObject()->className()) : u"row"_s)
                   + u")"_s;
    for (int c = 0; c < i->childCount(); ++c)
        notShowing(i->child(c), out, depth + 1);
}

} // namespace

TEST(TeamSettingsOffline, APressAfterTheNoticeLandsOnTheDescriptionDrawnThere)
{
    FakeServer server;
    QTemporaryDir dir;
    Peer peer(u"하나"_s, dir.path(), [&server] {
        auto b = std::make_unique<FakeBackend>(server);
        b->signInAs(u"ann@example.com"_s);
        return b;
    });
    peer.open();
    peer.sync->start();
    ASSERT_TRUE(waitFor([&] { return peer.sync->email().has_value(); }));
    std::optional<Team> made;
    bool done = false;
    peer.sync->createTeam(u"디자인팀"_s, QString(), [&](std::optional<Team> t) {
        made = t;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(made);
    const QUuid team = made->id;
    peer.store->updateTeam(team, std::nullopt, u"시안을 같이 봐요"_s);
    AppState s = peer.store->s();
    s.activeTeamID = team;
    s.teamEnabled = true;
    peer.store->setS(s);
    ASSERT_TRUE(waitFor([&] { return peer.sync->subscribed(team); }));

    UIState ui;
    parts::ScreenEnv env;
    env.store = peer.store.get();
    env.ui = &ui;
    env.team = peer.sync.get();
    workspace::WorkspaceView view(env, CompositionRoot::workspaceFactories());
    view.resize(760, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ui.go(Pane::team);
    teamui::TeamStatusView *status = nullptr;
    ASSERT_TRUE(waitFor([&] { return (status = view.findChild<teamui::TeamStatusView *>()) && status->isVisible(); }));
    testwait::pastTimers(300);

    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    QWidget *dots = nullptr;
    for (QWidget *w : status->findChildren<QWidget *>())
        if (w->accessibleName() == u"팀 설정"_s && w->isVisible())
            dots = w;
    ASSERT_NE(dots, nullptr);
    hand.click(dots);
    ASSERT_TRUE(waitFor([&] { return status->settings() && status->settings()->isVisible(); }));
    testwait::pastTimers(300);
    teamui::TeamSettings *card = status->settings();
    text::NoteEditor *desc = card->descField();

    // The pointer rests on the page beside the card, on my own row.
    kit::PaintedList *rows = status->rows();
    const QRect me = rows->rowRect(rows->indexOf(u"me"_s));
    const QPoint rest = rows->viewport()->mapToGlobal(QPoint(me.left() + 20, me.center().y()));
    ASSERT_FALSE(QRect(card->mapToGlobal(QPoint(0, 0)), card->size()).contains(rest))
        << "the card covers the row: the case proves nothing";
    hand.moveTo(rest);
    hand.wait(600);
    testwait::pastTimers(100);

    server.offline = true;
    server.endChannels();
    ASSERT_TRUE(waitFor([&] { return peer.sync->offline(team); }));
    ASSERT_TRUE(waitFor([&] {
        QWidget *n = status->findChild<QWidget *>(u"teamOffline"_s);
        return n && n->isVisible();
    }));
    testwait::pastTimers(300);
    QStringList hidden;
    notShowing(QAccessible::queryAccessibleInterface(card), hidden);
    EXPECT_TRUE(hidden.isEmpty()) << "read as not showing: " << hidden.join(u", "_s).toStdString();

    // The hand goes to the description where it is drawn now, rests, and presses.
    const QPoint drawn = desc->mapToGlobal(desc->rect().center());
    hand.moveTo(drawn);
    hand.wait(700);
    hand.click();
    testwait::pastTimers(100);
    EXPECT_EQ(desc->mapToGlobal(desc->rect().center()), drawn) << "the card moved as the pointer left the page";
    EXPECT_TRUE(desc->hasFocus()) << "the press missed the description drawn under it";
    for (const char c : std::string("abc"))
        QTest::keyClick(view.windowHandle(), c);
    testwait::pastTimers(300);
    EXPECT_EQ(desc->mapToGlobal(desc->rect().center()), drawn) << "the card moved as the words were stored";
    EXPECT_EQ(peer.store->team(team)->desc, u"시안을 같이 봐요abc"_s) << "the words typed went elsewhere";

    hidden.clear();
    notShowing(QAccessible::queryAccessibleInterface(card), hidden);
    EXPECT_TRUE(hidden.isEmpty()) << "read as not showing: " << hidden.join(u", "_s).toStdString();
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(desc)->state().invisible);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(desc)->state().offscreen);

    // Kept through the outage and sent once the backend answers again.
    server.offline = false;
    EXPECT_TRUE(waitFor([&] {
        const QList<QJsonObject> r = server.rows(u"teams"_s, u"id"_s, team.toString(QUuid::WithoutBraces));
        return !r.isEmpty() && r.first().value(u"description"_s).toString() == u"시안을 같이 봐요abc"_s;
    }, 20000)) << "the words typed offline never reached the team";
}
