// The team home mounted on a store with a team.
#include "TeamFixture.h"
#include "app/UIState.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/support.h"
#include "ui/team/TeamHomeView.h"

#include <QAccessible>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace varno;

using namespace varno::teamui;
using namespace Qt::Literals::StringLiterals;

namespace {

struct HomePane : ::testing::Test {
    TeamStore ts;
    varno::UIState ui;
    QWidget window;
    std::unique_ptr<TeamHomeView> view;
    Team team = Team::create(u"디자인팀"_s);

    void mount()
    {
        varno::parts::ScreenEnv env;
        env.store = &ts.store;
        env.ui = &ui;
        view = std::make_unique<TeamHomeView>(env, &window);
        window.resize(1000, 800);
        view->resize(1000, 800);
        window.show();
        view->refreshNow();
    }
    void settle()
    {
        QApplication::processEvents();
        view->refreshNow();
    }
    QStringList keys() const
    {
        return view->openKeys();
    }
};

TEST_F(HomePane, GroupsChipsAndSegments)
{
    TeamCard a = teamCard(u"a"_s), b = teamCard(u"b"_s), done = teamCard(u"c"_s);
    done.doneAt = QDateTime::currentDateTime();
    done.doneBy = u"지훈"_s;
    team.members = {member(u"지훈"_s)};
    team.folders = {TeamFolder{u"개발"_s, {a, done}}, TeamFolder{u"디자인"_s, {b}}, TeamFolder{u"리서치"_s, {}}};
    ts.setTeam(team, u"민지"_s);
    mount();
    EXPECT_EQ(view->chipTexts(), (QStringList{u"전체"_s, u"개발"_s, u"디자인"_s, u"리서치"_s}));
    EXPECT_EQ(keys().size(), 4); // two headers, two rows; the empty folder has no group
    EXPECT_TRUE(view->clusterShown());
    EXPECT_EQ(view->clusterHelp(), u"민지 · 지훈"_s);
    EXPECT_EQ(view->doneHeaderText(), u"끝난 것 1"_s);
    EXPECT_EQ(view->doneKeys().size(), 0); // listed only while open
    view->toggleDone();
    EXPECT_EQ(view->doneKeys().size(), 1);

    view->chooseChip(u"리서치"_s);
    settle();
    EXPECT_EQ(view->emptyText(), u"이렇게 적으면 리서치로 들어와요"_s);
    EXPECT_EQ(view->doneHeaderText(), u""_s); // no finished card in that folder

    ui.setTeamSeg(u"사라진 폴더"_s); // stale: treated as none
    settle();
    EXPECT_EQ(keys().size(), 4);

    view->clickRow(a.id.toString(QUuid::WithoutBraces));
    settle();
    EXPECT_FALSE(view->clusterShown());
    EXPECT_DOUBLE_EQ(view->pad(), 380);
    Team t = ts.team();
    t.folders[0].cards.removeFirst(); // trashed by a team-mate while open
    ts.setTeam(t);
    settle();
    EXPECT_DOUBLE_EQ(view->pad(), 0);
    EXPECT_FALSE(ui.teamDoc());
    EXPECT_TRUE(view->clusterShown()); // the avatars come back with the room
}

// A teammate's name that looks like markup: every tooltip of the pane reaches a screen reader as
// the words themselves, neither the markup that keeps it from showing bold nor its escapes.
TEST_F(HomePane, TooltipsReachTheScreenReaderAsPlainWords)
{
    const QString hostile = u"<b>바다</b> & <i>"_s;
    team.members = {member(hostile)};
    team.folders = {TeamFolder{u"개발"_s, {teamCard(u"a"_s)}}};
    ts.setTeam(team, u"민지"_s);
    mount();
    ASSERT_TRUE(view->clusterShown());
    int tips = 0;
    bool hostileSeen = false;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (w->toolTip().isEmpty() || !w->isVisible())
            continue;
        ++tips;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a);
        const QString said = a->text(QAccessible::Description) + u" "_s + a->text(QAccessible::Name);
        SCOPED_TRACE(said.toStdString());
        EXPECT_FALSE(said.contains(u"<p"_s) || said.contains(u"&lt;"_s) || said.contains(u"&amp;"_s));
        hostileSeen = hostileSeen || said.contains(hostile);
    }
    EXPECT_GT(tips, 0);
    EXPECT_TRUE(hostileSeen) << "the avatars' tooltip names the teammate as typed";
}

TEST_F(HomePane, EmptyStatesAndTally)
{
    ts.setTeam(team);
    mount();
    EXPECT_EQ(view->emptyText(), u"저장 위치를 팀으로 두고 적어요"_s);
    EXPECT_EQ(view->chipTexts(), QStringList{u"전체"_s});

    TeamCard x = teamCard(u"x"_s), y = teamCard(u"y"_s);
    x.doneAt = y.doneAt = QDateTime::currentDateTime();
    x.doneBy = u"나"_s;
    y.doneBy = u"지훈"_s;
    Team t = ts.team();
    t.folders = {TeamFolder{u"개발"_s, {x, y}}};
    ts.setTeam(t, u"민지"_s);
    settle();
    EXPECT_EQ(view->emptyText(), u"팀 할 일을 모두 끝냈어요"_s);
    EXPECT_EQ(view->tallyText(), u"오늘 2개 · 민지 1 · 지훈 1"_s);
}

TEST_F(HomePane, OrderSheetAddsCappedFoldersAndRenamesFollowTheSegment)
{
    team.folders = {TeamFolder{u"개발"_s, {teamCard(u"a"_s)}}, TeamFolder{u"디자인"_s, {}}};
    ts.setTeam(team);
    mount();
    view->toggleSheet();
    ASSERT_TRUE(view->sheet());
    parts::OrderSheet *sheet = view->sheet();
    sheet->setAddText(u"  개발  "_s);
    sheet->commit(); // an existing name: refused, the sheet stays
    EXPECT_TRUE(ui.teamSheet());
    sheet->setAddText(QString(70, u'폴'));
    sheet->commit();
    EXPECT_FALSE(ui.teamSheet());
    EXPECT_EQ(ts.team().folders.last().name.size(), kFolderNameMax);
    EXPECT_EQ(ui.teamSeg(), ts.team().folders.last().name);
    settle();
    EXPECT_FALSE(view->sheet());

    view->toggleSheet();
    ui.setTeamSeg(u"개발"_s);
    EXPECT_TRUE(view->sheet()->rename(u"개발"_s, u"백엔드"_s));
    EXPECT_EQ(ui.teamSeg(), u"백엔드"_s);
    EXPECT_FALSE(view->sheet()->rename(u"백엔드"_s, u"디자인"_s)); // taken
    view->sheet()->move(u"백엔드"_s, u"디자인"_s);
    EXPECT_EQ(ts.team().folders[0].name, u"디자인"_s);
}

} // namespace

namespace {

// In a narrow list (the smallest window with a card's panel open) a row's status or meta
// elides before it reaches the avatar or the check glyph: those look the same as in a row
// whose texts are short.
TEST_F(HomePane, NarrowRowsKeepTheirTextsOffTheAvatarAndCheck)
{
    const QString longName = QString(40, u'W');
    team.members = {member(longName), member(u"W"_s)};
    TeamCard busyLong = teamCard(u"긴 이름이 하는 카드"_s), busyShort = teamCard(u"짧은 이름이 하는 카드"_s);
    busyLong.doer = longName;
    busyShort.doer = u"W"_s;
    TeamCard doneLong = teamCard(u"끝 1"_s), doneShort = teamCard(u"끝 2"_s);
    for (TeamCard *c : {&doneLong, &doneShort})
        c->doneAt = QDateTime::currentDateTime();
    doneLong.doneBy = longName;
    doneShort.doneBy = u"W"_s;
    const QString longFolder = QString(30, u'F');
    team.folders = {TeamFolder{longFolder, {busyLong, busyShort, doneLong, doneShort}}};
    ts.setTeam(team, u"민지"_s);
    ui.setTeamDoneOpen(true);
    mount();
    window.resize(260, 560);
    view->resize(260, 560);
    settle();
    auto block = [](kit::PaintedList *list, int row, QRect inRow) {
        const QImage shot = list->viewport()->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        const QRect r = inRow.translated(list->rowRect(row).topLeft());
        return shot.copy(QRect(QPointF(r.topLeft()) .toPoint() * dpr, r.size() * dpr));
    };
    kit::PaintedList *rows = view->list();
    const QStringList open = view->openKeys();
    ASSERT_EQ(open.size(), 3); // the header and the two open cards
    const int r1 = rows->indexOf(open[1]), r2 = rows->indexOf(open[2]);
    const int h = rows->rowRect(r1).height();
    const QRect avatar(6, 0, 26, h); // the avatar and a little room on both sides
    EXPECT_EQ(block(rows, r1, avatar), block(rows, r2, avatar)) << "the long status ran over the avatar";
    const QStringList done = view->doneKeys();
    ASSERT_EQ(done.size(), 2);
    const int d0 = rows->indexOf(done[0]), d1 = rows->indexOf(done[1]);
    const int dh = rows->rowRect(d0).height();
    const QRect check(8, 0, 24, dh);
    EXPECT_EQ(block(rows, d0, check), block(rows, d1, check)) << "the long meta ran over the check glyph";
}

// A large team's page is one list that scrolls itself: a screen reader is given the rows on
// screen, not every card, wherever the list is scrolled, and each row still reads as its card.
TEST_F(HomePane, LargeTeamExposesOnlyTheRowsShown)
{
    TeamFolder f{u"개발"_s, {}};
    for (int i = 0; i < 3000; ++i)
        f.cards << teamCard(u"카드 "_s + QString::number(i));
    team.folders = {f};
    ts.setTeam(team, u"민지"_s);
    ui.setTeamDoneOpen(true);
    mount();
    kit::PaintedList *list = view->list();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(iface);
    const auto names = [&] {
        QStringList out;
        for (int i = 0; i < iface->childCount(); ++i)
            if (QAccessibleInterface *c = iface->child(i); c && c->role() == QAccessible::ListItem)
                out << c->text(QAccessible::Name);
        return out;
    };
    const auto [first, last] = list->visibleRange();
    const int shown = last - first + 1;
    ASSERT_GT(shown, 5);
    ASSERT_LT(shown, 100);
    EXPECT_LE(iface->childCount(), shown + 3); // rows shown, and a hosted widget or two
    EXPECT_TRUE(names().contains(u"카드 0"_s));

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_LE(iface->childCount(), shown + 3);
    const QStringList end = names();
    EXPECT_TRUE(end.contains(u"카드 2999"_s)) << end.join(u" | "_s).toStdString();
    EXPECT_FALSE(end.contains(u"카드 0"_s));
}

} // namespace
