// The workspace's pure rules: the floating button, the bar above the pane, the sidebar's rows
// and counts, the now card, the profile row and the shortcuts table.
#include "platform/CaptureKey.h"
#include "ui/workspace/WorkspaceModel.h"
#include "ui/workspace/WorkspaceTestEnv.h"

#include <QFont>
#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::workspace;

namespace {

// ---- floating capture button

struct FabCase {
    // Printed when the row's check fails. The checks don't stop the loop, so the name is what
    // tells one failing row from another.
    const char *name;
    // Edits a default FabInputs, so a row spells out just what differs from the defaults. The
    // first row changes nothing and thereby fixes what the defaults must give: a visible button.
    std::function<void(FabInputs &)> change;
    bool shown;
};

// Walks a table of single changes to the inputs. Most rows turn on one thing that hides the
// button; the rows expecting true guard against hiding it too eagerly, on panes or states that
// should keep it.
TEST(ShowFab, FollowsEveryConditionInOrder)
{
    // The detail needs two flags together: nowDetail with hasNow hides the button, while either
    // one alone leaves it visible. The chained assignment in the first detail row sets both. Of
    // the panes listed, account is the one that hides it.
    const FabCase cases[] = {
        {"plain now pane", [](FabInputs &) {}, true},
        {"before the tour ends", [](FabInputs &i) { i.onboarded = false; }, false},
        {"capture open", [](FabInputs &i) { i.captureOpen = true; }, false},
        {"side panel", [](FabInputs &i) { i.panel = true; }, false},
        {"team card panel", [](FabInputs &i) { i.teamDoc = true; }, false},
        {"team overlay", [](FabInputs &i) { i.teamFlow = true; }, false},
        {"note open", [](FabInputs &i) { i.openNote = true; }, false},
        {"archive document", [](FabInputs &i) { i.archiveDoc = true; }, false},
        {"past document", [](FabInputs &i) { i.pastDoc = true; }, false},
        {"card document", [](FabInputs &i) { i.cardDoc = true; }, false},
        {"detail with a now item", [](FabInputs &i) { i.nowDetail = i.hasNow = true; }, false},
        {"detail without a now item", [](FabInputs &i) { i.nowDetail = true; }, true},
        {"now item, detail closed", [](FabInputs &i) { i.hasNow = true; }, true},
        {"account pane", [](FabInputs &i) { i.pane = Pane::account; }, false},
        {"shortcuts pane", [](FabInputs &i) { i.pane = Pane::shortcuts; }, true},
        {"team pane", [](FabInputs &i) { i.pane = Pane::team; }, true},
        {"team works pane", [](FabInputs &i) { i.pane = Pane::teamhome; }, true},
        {"account before the tour ends", [](FabInputs &i) { i.pane = Pane::account; i.onboarded = false; }, false},
    };
    for (const FabCase &c : cases) {
        // Fresh inputs for each row. Reusing one object would carry a flag such as captureOpen
        // into the rows after it and hide the button there for the wrong reason.
        FabInputs in;
        c.change(in);
        EXPECT_EQ(showFab(in), c.shown) << c.name;
    }
}

// Checks the step before the table above: fabInputs has to turn the store's state and the
// navigation state into the flags showFab reads. The inputs are gathered again for each check
// because they are a snapshot, not a live view.
TEST(ShowFab, ReadsTheNavigationState)
{
    WorkspaceTestEnv t;
    EXPECT_TRUE(showFab(fabInputs(t.store->s(), t.ui)));
    t.ui.setPanel(SidePanel::review());
    EXPECT_FALSE(showFab(fabInputs(t.store->s(), t.ui)));
    t.ui.go(Pane::works); // closes the side panel
    EXPECT_TRUE(showFab(fabInputs(t.store->s(), t.ui)));
}

// ---- bar above the pane

TEST(BarModel, TitlesHintsAndWhichBarShows)
{
    // A plain state without a store is enough, since barModel takes everything it needs as
    // arguments, the time included.
    AppState s;
    s.userName = QStringLiteral("민지");
    const QDateTime now(QDate(2026, 3, 9), QTime(23, 59));
    // Stands in for the scan that counts stale cards. It answers 0, so no review pill comes into
    // these cases.
    const auto none = [] { return 0; };
    struct Case {
        Pane pane;
        bool collapsed;
        BarModel::Kind kind;
        const char *title;
        const char *hint;
    };
    // Collapsing turns the bar into chrome, which keeps the pane's title but drops its hint: works
    // has a hint at full width and none when collapsed. The now pane has no bar at all until it is
    // collapsed. The account hint is the user name set above.
    const Case cases[] = {
        {Pane::now, false, BarModel::Kind::none, "", ""},
        {Pane::works, false, BarModel::Kind::paneBar, "할 일", "그 일에 대해 내가 들고 있던 것들"},
        {Pane::archive, false, BarModel::Kind::paneBar, "끝난 일", "끝낸 것과 안 하기로 한 것"},
        {Pane::account, false, BarModel::Kind::paneBar, "계정 설정", "민지"},
        {Pane::shortcuts, false, BarModel::Kind::paneBar, "단축키", ""},
        {Pane::team, false, BarModel::Kind::paneBar, "팀 현황", "각자 지금 하는 일만"},
        {Pane::teamhome, false, BarModel::Kind::paneBar, "팀 작업들", "팀 전체"},
        {Pane::now, true, BarModel::Kind::chrome, "지금 하는 일", ""},
        {Pane::works, true, BarModel::Kind::chrome, "할 일", ""},
        {Pane::shortcuts, true, BarModel::Kind::chrome, "단축키", ""},
    };
    for (const Case &c : cases) {
        const BarModel m = barModel(c.pane, c.collapsed, s, false, none, now);
        // Names the pane and the collapsed state in any failure below, since a pane such as works
        // appears twice in the table.
        SCOPED_TRACE(paneRaw(c.pane).toStdString() + (c.collapsed ? " collapsed" : ""));
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.title, QString::fromUtf8(c.title));
        EXPECT_EQ(m.hint, QString::fromUtf8(c.hint));
        // Only the now pane's chrome carries the stage hint, the date and its bottom rule.
        EXPECT_EQ(m.nowChrome, c.collapsed && c.pane == Pane::now);
        // Ties the date to the flag in both directions: chrome for the now pane must have a date,
        // and any other bar in the table must have none.
        EXPECT_EQ(m.date.isEmpty(), !m.nowChrome);
    }

    // Without a user name the account hint is empty; no substitute text takes its place.
    s.userName.clear();
    EXPECT_EQ(barModel(Pane::account, false, s, false, none, now).hint, QString());
}

// Goes from 23:59 on 9 March to 00:00 on 10 March, so a date taken from the machine's clock or
// kept from the first call would fail. The stage text changes in the same step because an item is
// set in between.
TEST(BarModel, NowChromeShowsStageAndTodaysDate)
{
    AppState s;
    const auto none = [] { return 0; };
    BarModel m = barModel(Pane::now, true, s, false, none, QDateTime(QDate(2026, 3, 9), QTime(23, 59)));
    EXPECT_EQ(m.stage, QStringLiteral("아직 없음"));
    EXPECT_EQ(m.date, QStringLiteral("3월 9일 월"));
    // The real clock is harmless here: the checks read the stage, which depends on an item being
    // present, and the date, which comes from the time passed to barModel.
    s.now = NowItem{QStringLiteral("f"), QStringLiteral("t"), {}, QDateTime::currentDateTime(), {}, {}, {}};
    // A minute later it is another day: the text follows the time it is given.
    m = barModel(Pane::now, true, s, false, none, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    EXPECT_EQ(m.stage, QStringLiteral("지금 선택한 하나"));
    EXPECT_EQ(m.date, QStringLiteral("3월 10일 화"));
}

// Checks both the pill's number and whether the count was asked for at all, because the scan is
// handed over as a function that barModel may leave uncalled.
TEST(BarModel, ReviewPillOnlyOnWorksWithStaleCardsAndNoNoteOpen)
{
    AppState s;
    const QDateTime now = QDateTime::currentDateTime();
    int asked = 0;
    // Builds a scan that answers n and records the call. n is captured by value because the
    // parameter is gone once this outer lambda returns; asked is captured by reference so the
    // calls add up in the test's own counter.
    const auto stale = [&](int n) {
        return [&asked, n] {
            ++asked;
            return n;
        };
    };
    EXPECT_EQ(barModel(Pane::works, false, s, false, stale(12), now).review, 12);
    EXPECT_EQ(barModel(Pane::works, false, s, false, stale(0), now).review, 0);
    // Drops the calls made by the two works cases above, which may run the scan. From here on the
    // counter has to stay at 0.
    asked = 0;
    // Three ways to rule the pill out, one per line: a note is open, the pane is not works, the
    // bar is collapsed. The scan would answer 12 each time, so a 0 can't come from an absence of
    // stale cards.
    EXPECT_EQ(barModel(Pane::works, false, s, true, stale(12), now).review, 0);
    EXPECT_EQ(barModel(Pane::archive, false, s, false, stale(12), now).review, 0);
    EXPECT_EQ(barModel(Pane::works, true, s, false, stale(12), now).review, 0);
    // The stale scan is not run where the pill cannot show.
    EXPECT_EQ(asked, 0);
}

// ---- sidebar

TEST(SidebarModel, PersonalCountsAndSelection)
{
    // Two inbox cards and one in an ordered folder make 3. The card in the unlisted folder would
    // make it 4, so the count has to go through folderOrder rather than over the folders map.
    WorkspaceTestEnv t([](AppState &s) {
        s.inbox = {Card::create(QStringLiteral("a")), Card::create(QStringLiteral("b"))};
        s.folderOrder = {QStringLiteral("일")};
        s.folders.insert(QStringLiteral("일"), {Card::create(QStringLiteral("c"))});
        // A folder missing from the order is not counted.
        s.folders.insert(QStringLiteral("고아"), {Card::create(QStringLiteral("d"))});
    });
    struct Case {
        Pane pane;
        bool works, archive;
    };
    for (const Case &c : {Case{Pane::now, false, false}, Case{Pane::works, true, false},
                          Case{Pane::archive, false, true}, Case{Pane::account, false, false},
                          Case{Pane::shortcuts, false, false}}) {
        // Both rows are checked on each pane: the counts must not depend on the pane, while the
        // selection must. The account and shortcuts panes select neither row.
        const SidebarModel m = sidebarModel(*t.store, c.pane, {});
        EXPECT_EQ(m.works.count, QStringLiteral("3"));
        EXPECT_EQ(m.archive.count, QString());
        EXPECT_EQ(m.works.selected, c.works) << paneRaw(c.pane).toStdString();
        EXPECT_EQ(m.archive.selected, c.archive) << paneRaw(c.pane).toStdString();
    }

    // folderOrder still names a folder that the map no longer holds, so this also checks that such
    // a name counts as zero cards.
    t.edit([](AppState &s) {
        s.inbox.clear();
        s.folders.clear();
    });
    EXPECT_EQ(sidebarModel(*t.store, Pane::works, {}).works.count, QString()); // no zero
}

// The two seeded teams differ on purpose: the first has requests waiting, the second has just open
// cards and is the active one. That lets one model show both kinds of count and both selection
// states.
TEST(SidebarModel, TeamSectionsCountsAccentAndActiveTeam)
{
    WorkspaceTestEnv t(seedTwoTeams);
    const QList<Team> teams = t.store->s().teams;
    // The last argument lists the teams whose sections are folded. Passing the first team's id is
    // what makes a.expanded false below while b stays open.
    SidebarModel m = sidebarModel(*t.store, Pane::team, {teams.at(0).id});
    // These two stop the test on failure, because the at() calls that follow are valid only with
    // two sections present.
    ASSERT_EQ(m.teamsArea, SidebarModel::Teams::sections);
    ASSERT_EQ(m.teams.size(), 2);
    // References into m's own list. They end with the assignment to m further down, so code after
    // that has to go through m.teams again.
    const TeamSectionModel &a = m.teams.at(0), &b = m.teams.at(1);
    EXPECT_TRUE(a.first);
    EXPECT_FALSE(b.first);
    EXPECT_FALSE(a.expanded);
    EXPECT_TRUE(b.expanded);
    EXPECT_EQ(a.members, QStringLiteral("3명"));
    EXPECT_EQ(b.members, QStringLiteral("1명"));
    // Requests outrank the open count and take the accent.
    EXPECT_EQ(a.works.count, QStringLiteral("요청 2"));
    EXPECT_TRUE(a.works.accent);
    EXPECT_EQ(b.works.count, QStringLiteral("5"));
    EXPECT_FALSE(b.works.accent);
    // Only the active (second) team's rows are selected.
    EXPECT_FALSE(a.active);
    EXPECT_TRUE(b.active);
    EXPECT_FALSE(a.status.selected);
    EXPECT_TRUE(b.status.selected);
    EXPECT_FALSE(b.works.selected);
    // The pane decides which of the active team's rows is selected: team selects status, teamhome
    // selects works.
    EXPECT_TRUE(sidebarModel(*t.store, Pane::teamhome, {}).teams.at(1).works.selected);

    // No active team stored, or one that is gone: the first team is active.
    for (const std::optional<QUuid> &id : {std::optional<QUuid>(), std::optional<QUuid>(QUuid::createUuid())}) {
        // Runs once with no id and once with a fresh random one that matches no team. Both must
        // fall back to the first team, although the seed made the second one active.
        t.edit([&](AppState &s) { s.activeTeamID = id; });
        m = sidebarModel(*t.store, Pane::team, {});
        EXPECT_TRUE(m.teams.at(0).active);
        EXPECT_TRUE(m.teams.at(0).status.selected);
        EXPECT_FALSE(m.teams.at(1).active);
    }

    // Neither requests nor open cards: nothing.
    t.edit([](AppState &s) { s.teams[1].folders.clear(); });
    // The 5 counted earlier came from the folders just cleared. With nothing left the count is
    // empty text, not "0", as in the personal rows.
    EXPECT_EQ(sidebarModel(*t.store, Pane::now, {}).teams.at(1).works.count, QString());
}

// The rows amount to a short decision: sync on with teams stored gives sections, whether signed
// out or not; failing that, being signed out gives the sign-in entry; otherwise the area is empty.
TEST(SidebarModel, TeamsAreaCases)
{
    struct Case {
        const char *name;
        bool enabled, withTeams, signedOut;
        SidebarModel::Teams area;
    };
    const Case cases[] = {
        {"teams on", true, true, false, SidebarModel::Teams::sections},
        {"teams on and signed out", true, true, true, SidebarModel::Teams::sections},
        {"sync off, teams stored, signed out", false, true, true, SidebarModel::Teams::signIn},
        {"no team, signed out", true, false, true, SidebarModel::Teams::signIn},
        {"no team, signed in", true, false, false, SidebarModel::Teams::none},
        {"sync off, not signed out", false, true, false, SidebarModel::Teams::none},
    };
    for (const Case &c : cases) {
        WorkspaceTestEnv t([&](AppState &s) {
            // Seeding comes first so that the row's two flags, set after it, win over whatever the
            // seed stored in them.
            if (c.withTeams)
                seedTwoTeams(s);
            s.teamEnabled = c.enabled;
            s.teamSignedOut = c.signedOut;
        });
        const SidebarModel m = sidebarModel(*t.store, Pane::now, {});
        EXPECT_EQ(m.teamsArea, c.area) << c.name;
        // The section list must be empty outside the sections case even when teams are stored, as
        // in the two sync-off rows. A view can't draw leftover teams beside the sign-in entry.
        EXPECT_EQ(m.teams.isEmpty(), c.area != SidebarModel::Teams::sections) << c.name;
    }
}

// ---- now card

TEST(NowCardModel, ItemRestingAndOrigin)
{
    // Follows one stored item through three states: its team exists, its team is gone, and the
    // user is resting. The item itself is never removed, so the differences come from the state
    // around it.
    WorkspaceTestEnv t(seedTwoTeams);
    EXPECT_FALSE(nowCardModel(*t.store, Pane::now).item);
    const Team team = t.store->s().teams.at(0);
    // Carries the first team's id and one of its cards' ids, which is what links it to the team.
    // The origin checked below is the team's name, not the 시안 stored in the item.
    NowItem item{QStringLiteral("시안"), QStringLiteral("배너"), {}, t.clock.currentTime(), {}, team.id,
                 team.folders.at(0).cards.at(0).id};
    t.edit([&](AppState &s) { s.now = item; });
    NowCardModel m = nowCardModel(*t.store, Pane::works);
    EXPECT_TRUE(m.item);
    EXPECT_FALSE(m.onNow);
    EXPECT_TRUE(m.team);
    EXPECT_EQ(m.origin, QStringLiteral("디자인팀"));
    EXPECT_EQ(m.title, QStringLiteral("배너"));

    // A team item whose team is gone reads as personal.
    t.edit([](AppState &s) { s.teams.removeFirst(); });
    // The item still holds the id of the removed team. The lookup finds nothing, so the card falls
    // back to 개인 instead of showing an empty origin.
    m = nowCardModel(*t.store, Pane::now);
    EXPECT_FALSE(m.team);
    EXPECT_EQ(m.origin, QStringLiteral("개인"));
    EXPECT_TRUE(m.onNow);

    // Resting reads exactly like no item.
    t.edit([](AppState &s) { s.resting = true; });
    // The whole model is compared, so a title or origin left over from the stored item would fail.
    // The one true value is onNow, which follows the pane and not the item.
    EXPECT_EQ(nowCardModel(*t.store, Pane::now), (NowCardModel{false, true, {}, {}, false}));
}

// ---- profile row

TEST(ProfileRow, StatusInitialAndMenuEntries)
{
    // The flag chooses between two texts when there is no address. Once there is one, the address
    // is shown and the flag makes no difference, as the last two checks pin.
    EXPECT_EQ(profileStatus(std::nullopt, false), QStringLiteral("로그인 없이 · 이 컴퓨터에 저장"));
    EXPECT_EQ(profileStatus(std::nullopt, true), QStringLiteral("혼자 쓰는 중"));
    EXPECT_EQ(profileStatus(QStringLiteral("a@b.kr"), false), QStringLiteral("a@b.kr"));
    EXPECT_EQ(profileStatus(QStringLiteral("a@b.kr"), true), QStringLiteral("a@b.kr"));

    // Leading spaces, tabs and line breaks are skipped before the initial is taken. A missing name
    // and one made of blanks both give an empty string, so a caller has to cope with having no
    // letter to draw.
    const struct {
        QString name;
        QString initial;
    } names[] = {
        {QStringLiteral("  민지"), QStringLiteral("민")},
        {QStringLiteral("\t Kim"), QStringLiteral("K")},
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        // The letter the account pane shows for the same name: upper case, past a line break.
        {QStringLiteral("rin"), QStringLiteral("R")},
        {QStringLiteral("\n민지"), QStringLiteral("민")},
        // A decomposed syllable is one character: the whole cluster is the initial.
        {QStringLiteral("\u1100\u1161\u11A8 이"), QStringLiteral("각")},
        {QStringLiteral("👩‍💻 dev"), QStringLiteral("👩‍💻")},
    };
    for (const auto &n : names)
        EXPECT_EQ(profileInitial(n.name), n.initial) << n.name.toStdString();

    const QList<MenuEntry> out = profileMenuEntries(false);
    // Stops here on a wrong size, since at(4) below needs five entries. The list is five long
    // signed in or out; the last entry changes from 로그인 to 로그아웃.
    ASSERT_EQ(out.size(), 5);
    EXPECT_EQ(out.at(0).title, QStringLiteral("단축키"));
    EXPECT_EQ(out.at(0).trailing, QStringLiteral("Ctrl+/"));
    EXPECT_EQ(out.at(4).title, QStringLiteral("로그인"));
    EXPECT_EQ(out.at(4).trailing, QStringLiteral("팀 쓸 때 필요"));
    EXPECT_TRUE(out.at(4).ruleBefore);
    const QList<MenuEntry> in = profileMenuEntries(true);
    ASSERT_EQ(in.size(), 5);
    EXPECT_EQ(in.at(4).title, QStringLiteral("로그아웃"));
    EXPECT_EQ(in.at(4).act, MenuEntry::Act::logout);
}

// ---- shortcuts

// The status line fitted to the room the row gives it: whole clauses go before any is cut.
TEST(ProfileRow, StatusDropsWholeClausesBeforeEliding)
{
    // The limits below are measured with these same metrics and then moved by 1, so they don't
    // depend on the pixel widths a particular machine's font gives.
    const QFontMetricsF fm(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString local = QStringLiteral("로그인 없이 · 이 컴퓨터에 저장");
    const QString first = QStringLiteral("로그인 없이");
    const QString mail = QStringLiteral("someone.with.a.long.name@example.com");
    // For the two-clause text, one unit under its full width drops the second clause, and one unit
    // under the first clause's width forces eliding. The three-clause row loses just its last
    // clause. The address has no clause to drop: it shows whole at exactly its own width, so the
    // limit is inclusive, and is elided at 60.
    const struct {
        QString status;
        qreal room;
        QString shown; // empty: elided, ending in "…"
    } cases[] = {
        {local, fm.horizontalAdvance(local) + 1, local},
        {local, fm.horizontalAdvance(local) - 1, first},
        {local, fm.horizontalAdvance(first) + 1, first},
        {local, fm.horizontalAdvance(first) - 1, {}},
        {QStringLiteral("a · b · c"), fm.horizontalAdvance(QStringLiteral("a · b")) + 1, QStringLiteral("a · b")},
        {mail, fm.horizontalAdvance(mail), mail},
        {mail, 60, {}},
    };
    for (const auto &c : cases) {
        const QString shown = profileStatusFitted(c.status, fm, c.room);
        // Holds for elided text too, so the "…" has to be counted in the width and not added on
        // top of it.
        EXPECT_LE(fm.horizontalAdvance(shown), c.room) << shown.toStdString();
        if (c.shown.isEmpty())
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
        else
            EXPECT_EQ(shown, c.shown);
    }
}

TEST(Shortcuts, FiveGroupsOfTwentyOneRowsInThisDesktopsWords)
{
    const QList<ShortcutGroup> groups = shortcutGroups();
    QStringList titles;
    int rows = 0;
    for (const ShortcutGroup &g : groups) {
        titles << g.title;
        rows += int(g.rows.size());
        for (const ShortcutRow &r : g.rows) {
            for (const QString &cap : r.caps) {
                // These two are Mac modifier signs. Key caps here have to use words such as Ctrl
                // and Alt.
                EXPECT_FALSE(cap.contains(QStringLiteral("⌘")) || cap.contains(QStringLiteral("⌥")))
                    << r.description.toStdString();
            }
        }
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("어디서나"), QStringLiteral("이동"), QStringLiteral("담아두기 창에서"),
                                   QStringLiteral("메모에서"), QStringLiteral("앱")}));
    EXPECT_EQ(rows, 21);
    // Looks a row up by position, group first and then row, both from 0. Moving a row in the table
    // therefore means changing the numbers below.
    const auto row = [&](int g, int r) { return groups.at(g).rows.at(r); };
    // Alt and Space are what the row shows while the key is not held elsewhere and no desktop
    // chord is set. The next test changes both settings and has to put them back for this to hold
    // in any order.
    EXPECT_EQ(row(0, 0).caps, (QStringList{QStringLiteral("Alt"), QStringLiteral("Space")}));
    EXPECT_EQ(row(0, 1).caps, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("K")}));
    EXPECT_EQ(row(0, 2).caps, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Enter")}));
    EXPECT_EQ(row(1, 5).description, QStringLiteral("사이드바 접기 / 펼치기"));
    EXPECT_EQ(row(1, 5).caps, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("\\")}));
    EXPECT_EQ(row(2, 3).caps, (QStringList{QStringLiteral("#"), QStringLiteral("폴더 이름")}));
    EXPECT_EQ(row(3, 0).caps, (QStringList{QStringLiteral("["), QStringLiteral("]"), QStringLiteral("Space")}));
    EXPECT_EQ(row(4, 1).caps, (QStringList{QStringLiteral("Ctrl"), QStringLiteral(",")}));
}

// Where Alt+Space is out of reach (held by another program, or a Wayland session) capture opens
// only in the window, with Ctrl+N: the row leaves "어디서나" for the app's own keys and says so.
// Once GNOME's binding is made, the desktop's own chord is a key of "어디서나" again. (Building
// the held row read a list whose array had already gone: the pane crashed under the sanitizer.)
TEST(Shortcuts, TheCaptureRowNamesTheKeyThatWorksHere)
{
    // The return type is written out because the bare {} at the end gives nothing to deduce it
    // from. The group is returned by value, so it doesn't depend on the list it was found in.
    const auto find = [](const QList<ShortcutGroup> &groups, const QString &title) -> ShortcutGroup {
        for (const ShortcutGroup &g : groups)
            if (g.title == title)
                return g;
        return {};
    };
    // This setting lives outside the test and shortcutGroups reads it without being passed it, so
    // it lasts until it is set back at the end. The checks in between are EXPECTs, which let the
    // test run on to that point.
    platform::setHotKeyHeld(true);
    QList<ShortcutGroup> groups = shortcutGroups();
    // The loop keeps the temporary group alive because rows is a plain member of it. Going through
    // a function that returns a reference to the rows would not extend its life before C++23.
    for (const ShortcutRow &r : find(groups, QStringLiteral("어디서나")).rows)
        EXPECT_FALSE(r.description.startsWith(QStringLiteral("담아두기 열기"))) << "Ctrl+N works only in the window";
    // value(0) gives an empty row when the group is missing or has no rows, so a failure shows up
    // as a wrong description rather than an out-of-range access.
    const ShortcutRow windowRow = find(groups, QStringLiteral("앱")).rows.value(0);
    EXPECT_EQ(windowRow.description, QStringLiteral("담아두기 열기 (varno 창에서)"));
    EXPECT_EQ(windowRow.caps, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("N")}));
    int rows = 0;
    for (const ShortcutGroup &g : groups)
        rows += int(g.rows.size());
    // The same total as with the key free: the capture row moves from one group to the other and
    // is neither doubled nor lost.
    EXPECT_EQ(rows, 21);

    // The key still counts as held here, so this shows that a desktop chord takes precedence over
    // that. Its text is split at the plus signs into one cap per key.
    platform::setDesktopCaptureChord(QStringLiteral("Ctrl+Alt+Space"));
    groups = shortcutGroups();
    EXPECT_EQ(groups.at(0).rows.at(0).description, QStringLiteral("담아두기 열기"));
    EXPECT_EQ(groups.at(0).rows.at(0).caps,
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Space")}));
    platform::setDesktopCaptureChord(QString());
    platform::setHotKeyHeld(false);
    // Confirms that both resets took effect and the table is back to its starting state for tests
    // that run later in the same process.
    EXPECT_EQ(shortcutGroups().at(0).rows.at(0).caps, (QStringList{QStringLiteral("Alt"), QStringLiteral("Space")}));
}

} // namespace
