// The team card panel in the composed window (the workspace with the composition root's layers)
// of one user, with a team-mate on the local stand-in backend: its popovers open above the
// panel and their rows reach the backend, and people are told apart by account.
#include "support/LiveStand.h"

#include "app/UIState.h"
#include "root/CompositionRoot.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/workspace/WorkspaceView.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::workspace;

using namespace teamtest;
using namespace Qt::Literals::StringLiterals;

namespace {

// A click through the window, so Qt's own hit testing picks the receiver: a popover drawn
// under the panel would let the panel take it.
void clickAt(QWidget *window, QWidget *target)
{
    const QPoint p = target->mapTo(window, target->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, p);
}

// The card's row as the stand-in holds it, read with A's session.
QJsonObject rowOnServer(Peer &reader, const QUuid &card)
{
    std::optional<QJsonArray> rows;
    varno::team::Query q{u"team_cards"_s, u"folder,assignee,assignee_id,done_by,done_by_id"_s,
                         {varno::team::Filter::eq(u"id"_s, card.toString(QUuid::WithoutBraces))}, {}};
    reader.sync->client().select(q, [&](varno::team::Reply<QJsonArray> r) { rows = r.ok ? r.value : QJsonArray(); });
    if (!waitFor([&] { return rows.has_value(); }, 10000) || rows->isEmpty())
        return {};
    return rows->first().toObject();
}

TEST(TeamWindow, PanelPopoversAssignAndMoveOnTheBackend)
{
    Stand stand;
    ASSERT_TRUE(stand.dev.start()) << stand.dev.lastError().toStdString();
    auto b = stand.user(u"두리"_s);
    auto a = stand.user(u"나"_s); // a team-mate whose name reads like "me"
    const std::optional<Team> made = stand.teamOf(*b, *a);
    ASSERT_TRUE(made);
    const QUuid team = made->id;
    const QString first = b->team(team)->folders[0].name;
    ASSERT_TRUE(b->store->addTeamFolder(team, u"다음"_s));
    const std::optional<TeamCard> card = b->store->addTeamCard(team, first, u"넘길 카드"_s);
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitFor([&] { return a->store->teamCard(team, card->id).has_value(); }, 20000));
    ASSERT_TRUE(waitFor([&] {
        const std::optional<Team> t = b->team(team);
        return t && t->members.size() == 1 && t->members[0].userID == a->sync->myID();
    }, 20000));

    // B's window, as the app composes it.
    varno::UIState ui;
    varno::parts::ScreenEnv env;
    env.store = b->store.get();
    env.ui = &ui;
    env.team = b->sync.get();
    varno::workspace::WorkspaceView view(env, varno::CompositionRoot::workspaceFactories());
    view.resize(1100, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ui.go(varno::Pane::teamhome);
    ui.setTeamDoc(varno::TeamDocRef{team, card->id});
    teamui::TeamDocPanel *panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = view.findChild<teamui::TeamDocPanel *>();
        return panel && panel->isVisible() && panel->shown();
    }, 10000));
    QWidget *assignRow = panel->findChild<QWidget *>(u"assignRow"_s);
    ASSERT_NE(assignRow, nullptr);

    // The assignee picker: its row for A lies above the panel and assigns the card to A.
    clickAt(&view, assignRow);
    QWidget *picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        picker = view.findChild<QWidget *>(u"assignPicker"_s);
        return picker && picker->isVisible();
    }));
    QWidget *mateRow = picker->findChild<QWidget *>(u"person1"_s);
    ASSERT_NE(mateRow, nullptr);
    EXPECT_EQ(mateRow->accessibleName(), u"나"_s);
    EXPECT_EQ(view.childAt(mateRow->mapTo(&view, mateRow->rect().center())), mateRow)
        << "the picker's row is covered";
    clickAt(&view, mateRow);
    EXPECT_TRUE(waitFor([&] {
        const QJsonObject row = rowOnServer(*a, card->id);
        return row.value(u"assignee"_s).toString() == u"나"_s
            && QUuid(row.value(u"assignee_id"_s).toString()) == a->sync->myID();
    }, 20000)) << "the stand-in never got A as the assignee";
    // B sees A by A's name; A counts it as their own plan.
    EXPECT_EQ(panel->assignText(), u"나가 할 예정"_s);
    EXPECT_FALSE(b->store->plannedByMe(b->store->teamCard(team, card->id)->card));
    EXPECT_TRUE(waitFor([&] {
        const auto ref = a->store->teamCard(team, card->id);
        return ref && a->store->plannedByMe(ref->card);
    }, 20000));

    // The folder menu: its row for the other folder moves the card there for everyone.
    QWidget *folderButton = panel->findChild<QWidget *>(u"folderButton"_s);
    ASSERT_NE(folderButton, nullptr);
    clickAt(&view, folderButton);
    QWidget *menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = view.findChild<QWidget *>(u"teamFolderMenu"_s);
        return menu && menu->isVisible();
    }));
    QWidget *next = menu->findChild<QWidget *>(u"folderRow:다음"_s);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(view.childAt(next->mapTo(&view, next->rect().center())), next) << "the folder row is covered";
    clickAt(&view, next);
    EXPECT_TRUE(waitFor([&] { return rowOnServer(*a, card->id).value(u"folder"_s).toString() == u"다음"_s; }, 20000));
    EXPECT_TRUE(waitFor([&] {
        const auto ref = a->store->teamCard(team, card->id);
        return ref && ref->folder == u"다음"_s;
    }, 20000));

    // A finishes it: B's panel names A, never "me".
    a->store->markTeamCardDone(team, card->id);
    EXPECT_TRUE(waitFor([&] {
        const auto ref = b->store->teamCard(team, card->id);
        return ref && ref->card.doneBy == u"나"_s;
    }, 20000));
    EXPECT_TRUE(waitFor([&] { return panel->assignText().startsWith(u"나가 완료함"_s); }, 5000)) << panel->assignText().toStdString();
}

} // namespace
