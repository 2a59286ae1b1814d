// Navigation state: defaults, go, closePanels, anyPanel and the small values.
#include "app/UIState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;

namespace {

// Drives a UIState through its setters, go() and closePanels(), then reads the result back from
// the getters and the changed signal. go() clears what was opened for the old pane, while
// closePanels() clears less and keeps the pane. Later checks in a test build on what its earlier
// steps left open, so the order of the calls matters. The last two tests need no UIState: they
// check the text forms of the panes and the equality of the small value types.
HistoryItem entry()
{
    HistoryItem h;
    h.id = QUuid::createUuid();
    h.title = QStringLiteral("x");
    return h;
}

TEST(UIStateTest, FreshInstanceDefaults)
{
    UIState ui;
    EXPECT_EQ(ui.pane(), Pane::now);
    EXPECT_EQ(ui.archiveTab(), QStringLiteral("done"));
    EXPECT_TRUE(ui.archiveQuery().isEmpty());
    EXPECT_TRUE(ui.collapsedTeams().isEmpty());
    EXPECT_FALSE(ui.sidebarCollapsed() || ui.profileMenu() || ui.captureOpen() || ui.nowDetail() ||
                 ui.pickOpen() || ui.yesterdayOpen() || ui.folderSheet() || ui.worksMenu() ||
                 ui.worksMenuAsk() || ui.teamSheet() || ui.teamDoneOpen());
    // These getters return values that may be absent, so the operands ask whether something is
    // set, not whether it is true.
    EXPECT_FALSE(ui.teamFlow() || ui.pendingJoinTeam() || ui.pastDoc() || ui.cardDoc() || ui.worksSeg() ||
                 ui.openNote() || ui.panel() || ui.pickFor() || ui.archiveDoc() || ui.teamDoc() || ui.teamSeg());
    EXPECT_FALSE(ui.finishHook);
    ui.onOpenCapture(std::nullopt); // does nothing, but is callable
}

TEST(UIStateTest, GoClosesWhatBelongsToThePaneAndKeepsTheRest)
{
    UIState ui;
    // A counter rather than a flag, so that a second call during the same go() would fail the
    // test.
    int memoEnds = 0;
    ui.endMemoEditing = [&] { ++memoEnds; };
    // The values set from here on differ from their defaults, so a field that go() clears can be
    // told apart from one it leaves.
    ui.setNowDetail(true);
    ui.setTeamFlow(TeamFlow::of(TeamFlow::Kind::login));
    ui.setPanel(SidePanel::review());
    ui.setArchiveDoc(entry());
    ui.setPastDoc(entry());
    ui.setCardDoc(CardRef{QUuid::createUuid(), QStringLiteral("f")});
    ui.setOpenNote(QUuid::createUuid());
    ui.setTeamDoc(TeamDocRef{QUuid::createUuid(), QUuid::createUuid()});
    ui.setProfileMenu(true);
    ui.setPickOpen(true);
    ui.setFolderSheet(true);
    ui.setPickFor(QStringLiteral("f"));
    ui.setWorksMenu(true);
    ui.setWorksMenuAsk(true);
    ui.setTeamSheet(true);
    ui.setWorksSeg(QStringLiteral("f"));
    ui.setArchiveQuery(QStringLiteral("q"));
    ui.setSidebarCollapsed(true);

    ui.go(Pane::works);
    EXPECT_EQ(ui.pane(), Pane::works);
    EXPECT_FALSE(ui.panel() || ui.archiveDoc() || ui.pastDoc() || ui.cardDoc() || ui.openNote() || ui.teamDoc());
    EXPECT_FALSE(ui.profileMenu() || ui.pickOpen() || ui.folderSheet() || ui.pickFor() || ui.worksMenu() ||
                 ui.worksMenuAsk() || ui.teamSheet());
    EXPECT_EQ(memoEnds, 1);
    // Left alone: the now item's panel, the overlay and passing choices.
    EXPECT_TRUE(ui.nowDetail());
    EXPECT_TRUE(ui.teamFlow().has_value());
    EXPECT_EQ(ui.worksSeg(), QStringLiteral("f"));
    EXPECT_EQ(ui.archiveQuery(), QStringLiteral("q"));
    EXPECT_TRUE(ui.sidebarCollapsed());
}

TEST(UIStateTest, SettersAnnounceOnlyRealChanges)
{
    UIState ui;
    QSignalSpy spy(&ui, &UIState::changed);
    // Going to the pane already shown, with nothing open, changes nothing.
    ui.go(Pane::now);
    EXPECT_EQ(spy.count(), 0);

    // One id shared by the steps: the second call of a setter must pass an equal value, and a new
    // id made inside the lambda would count as a change.
    const QUuid team = QUuid::createUuid();
    const struct {
        UIState::Field field;
        std::function<void()> set;
    } steps[] = {
        {UIState::Field::pane, [&] { ui.setPane(Pane::works); }},
        {UIState::Field::sidebarCollapsed, [&] { ui.setSidebarCollapsed(true); }},
        {UIState::Field::teamFlow, [&] { ui.setTeamFlow(TeamFlow::invite(team)); }},
        {UIState::Field::panel, [&] { ui.setPanel(SidePanel::forFolder(QStringLiteral("f"))); }},
        {UIState::Field::archiveQuery, [&] { ui.setArchiveQuery(QStringLiteral("q")); }},
        {UIState::Field::collapsedTeams, [&] { ui.setCollapsedTeams({team}); }},
    };
    for (const auto &s : steps) {
        // Drops the signals of the step before, so that at(0) belongs to this step.
        spy.clear();
        s.set();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).value<UIState::Field>(), s.field);
        s.set(); // the same value again
        EXPECT_EQ(spy.count(), 1) << "announced a value that did not change";
    }
    // Another team in the same kind of flow is a change.
    spy.clear();
    ui.setTeamFlow(TeamFlow::invite(QUuid::createUuid()));
    EXPECT_EQ(spy.count(), 1);

    // go() announces exactly the fields it changes, the pane first.
    ui.setProfileMenu(true);
    spy.clear();
    ui.go(Pane::now);
    // Three, because the steps left the pane on works and a folder panel open, and the profile
    // menu was opened just now. The sidebar, team flow, archive query and collapsed teams are set
    // too, but go() keeps them and so stays silent about them.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).value<UIState::Field>(), UIState::Field::pane);
    EXPECT_EQ(spy.at(1).at(0).value<UIState::Field>(), UIState::Field::panel);
    EXPECT_EQ(spy.at(2).at(0).value<UIState::Field>(), UIState::Field::profileMenu);
}

TEST(UIStateTest, AnyPanelAndClosePanels)
{
    UIState ui;
    EXPECT_FALSE(ui.anyPanel());
    ui.setPanel(SidePanel::forFolder(QStringLiteral("f")));
    EXPECT_FALSE(ui.anyPanel()); // side panels do not count
    ui.setNowDetail(true);       // counts even without a now item
    EXPECT_TRUE(ui.anyPanel());

    // A mix: the team flow and pickOpen must survive closePanels(), as must the side panel set
    // above, while the now detail must not.
    ui.setTeamFlow(TeamFlow::invite(QUuid::createUuid()));
    ui.setPickOpen(true);
    ui.setCardDoc(CardRef{QUuid::createUuid(), QStringLiteral("f")});
    ui.closePanels();
    EXPECT_FALSE(ui.anyPanel());
    EXPECT_TRUE(ui.panel().has_value());
    EXPECT_TRUE(ui.teamFlow().has_value());
    EXPECT_TRUE(ui.pickOpen());
    EXPECT_EQ(ui.pane(), Pane::now);
}

TEST(UIStateTest, PaneRawValues)
{
    for (Pane p : kAllPanes)
        EXPECT_EQ(paneFromRaw(paneRaw(p)), p);
    EXPECT_EQ(paneFromRaw(QStringLiteral("teamhome")), Pane::teamhome);
    // The match is exact: another case, an empty string or a leading space gives no pane instead
    // of a default one.
    EXPECT_FALSE(paneFromRaw(QStringLiteral("Team")));
    EXPECT_FALSE(paneFromRaw(QString()));
    EXPECT_FALSE(paneFromRaw(QStringLiteral(" now")));
}

TEST(UIStateTest, SmallValuesCompareByMeaning)
{
    const QUuid a = QUuid::createUuid();
    // The extra parentheses are needed: the preprocessor splits macro arguments at commas inside
    // braces, but not at commas inside parentheses.
    EXPECT_FALSE((CardRef{a, QStringLiteral("x")} == CardRef{a, QStringLiteral("y")}));
    // The target is the same, but an absent second value is not equal to a given one.
    EXPECT_FALSE((CapturePreset{Store::CaptureTarget::me(), std::nullopt} ==
                  CapturePreset{Store::CaptureTarget::me(), QStringLiteral("모아둔 일")}));
    EXPECT_TRUE((CapturePreset{Store::CaptureTarget::team(a), std::nullopt} ==
                 CapturePreset{Store::CaptureTarget::team(a), std::nullopt}));
    EXPECT_TRUE(SidePanel::review() == SidePanel::review());
    EXPECT_FALSE(SidePanel::forFolder(QStringLiteral("a")) == SidePanel::forFolder(QStringLiteral("b")));
    EXPECT_FALSE(TeamFlow::invite(a) == TeamFlow::invite(QUuid::createUuid()));
    EXPECT_TRUE(TeamFlow::of(TeamFlow::Kind::email) == TeamFlow::of(TeamFlow::Kind::email));
}

} // namespace
