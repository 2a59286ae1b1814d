// The tray item's pure parts: what a state means for the item, the pill's geometry, where the
// popover goes, and what the popover card shows.
#include "ui/kit/Accessible.h"
#include "store/StoreFixture.h"
#include "ui/menubar/MenuPopoverPanel.h"
#include "ui/menubar/PopoverModel.h"
#include "ui/menubar/StatusModel.h"
#include "ui/menubar/StatusPill.h"
#include "ui/menubar/StatusItemController.h"

#include <QPainter>
#include "ui/support.h"
#include "ui/theme/Theme.h"

#include <QSignalSpy>

#include <QAccessible>
#include <gtest/gtest.h>

using namespace varno;

using namespace varno::menubar;
using varno::StatusPick;

namespace {

// Leaves the team ids unset, so a test that needs a team item has to add them to the returned
// value itself.
NowItem nowItem(const QString &title)
{
    NowItem n;
    n.title = title;
    n.folder = QStringLiteral("모아둔 일");
    n.at = Clock::now();
    return n;
}

} // namespace

// Feeds states straight to statusFacts, with no store or controller. Title and tooltip are checked
// separately because resting removes only the title: a resting item has no title on the pill but
// keeps "지금 · 보고서" as its tip.
TEST(StatusFactsTest, TitleCountAndTooltipFollowTheState)
{
    struct Case {
        const char *name;
        // nullopt leaves the state without a now item.
        std::optional<QString> now;
        // Three-valued like the state's own field: unset and false must both show the title, and
        // only true hides it.
        std::optional<bool> resting;
        std::optional<QString> title;
        QString tooltip;
    };
    const Case cases[] = {
        {"no now item", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("오늘 떠오른 생각")},
        {"now item", QStringLiteral("보고서"), std::nullopt, QStringLiteral("보고서"), QStringLiteral("지금 · 보고서")},
        {"resting hides the title, not the tip", QStringLiteral("보고서"), true, std::nullopt,
         QStringLiteral("지금 · 보고서")},
        {"resting false counts as not resting", QStringLiteral("보고서"), false, QStringLiteral("보고서"),
         QStringLiteral("지금 · 보고서")},
        {"breaks and controls flatten", QStringLiteral("첫 줄\n\t둘째\u2028셋째\u0007"), std::nullopt,
         QStringLiteral("첫 줄 둘째 셋째"), QStringLiteral("지금 · 첫 줄 둘째 셋째")},
        {"a right-to-left override cannot turn the tip around", QStringLiteral("\u202E보고서"), std::nullopt,
         QStringLiteral("보고서"), QStringLiteral("지금 · 보고서")},
        {"markup stays text", QStringLiteral("<b>굵게</b>"), std::nullopt, QStringLiteral("<b>굵게</b>"),
         QStringLiteral("지금 · <b>굵게</b>")},
    };
    for (const Case &c : cases) {
        AppState s;
        if (c.now)
            s.now = nowItem(*c.now);
        s.resting = c.resting;
        // The count is passed in and not worked out from the state, so 4 must come back unchanged
        // in each case.
        const StatusFacts f = statusFacts(s, 4);
        EXPECT_EQ(f.title, c.title) << c.name;
        EXPECT_EQ(f.tooltip, c.tooltip) << c.name;
        EXPECT_EQ(f.count, 4) << c.name;
    }
}

// The first half checks the bare subtraction: 5 thoughts with 2 in flight show 3, while 3 with 5
// in flight would be -2 and shows 0. The second half counts signals on a fresh model, so each
// expected total depends on the calls before it.
TEST(StatusModelTest, ShownCountNeverGoesBelowZeroAndOnlyRealChangesPublish)
{
    EXPECT_EQ(StatusModel::shownCountOf(3, 5), 0);
    EXPECT_EQ(StatusModel::shownCountOf(0, 1), 0);
    EXPECT_EQ(StatusModel::shownCountOf(5, 2), 3);

    StatusModel m;
    QSignalSpy changed(&m, &StatusModel::changed);
    QSignalSpy metrics(&m, &StatusModel::metricsChanged);
    // Both values equal those a fresh model starts with, so neither setter may publish.
    m.setCount(0);
    m.setTitle(std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    m.setInFlight(1);
    EXPECT_EQ(metrics.count(), 1); // a flight alone changes what the pill shows
    // Clamped to 0, which still differs from the 1 set before. It therefore counts as a real
    // change and publishes both signals once more.
    m.setInFlight(-4);
    EXPECT_EQ(m.inFlight(), 0);
    m.setOpen(true);
    m.setPop(true);
    EXPECT_EQ(metrics.count(), 2); // open and pop do not change the size
    // The four are the flight going to 1, the flight going back to 0, open and pop. The two
    // setters that changed nothing add none.
    EXPECT_EQ(changed.count(), 4);
}

TEST(PillGeometryTest, WidthsFollowTheLayout)
{
    // The fonts must be in place before the first width is measured, since the expected sums below
    // reuse measured text widths.
    Brand::loadFonts();
    const qreal cw = countWidth(7);
    const PillGeometry bare = pillGeometry(std::nullopt, 7);
    EXPECT_FALSE(bare.hasTitle);
    // From left to right: padding 9, cloud 15, gap 5, the count, padding 9. The later sums use the
    // same parts.
    EXPECT_DOUBLE_EQ(bare.size.width(), 9 + 15 + 5 + cw + 9);
    EXPECT_DOUBLE_EQ(bare.size.height(), 19);
    EXPECT_DOUBLE_EQ(bare.cloud.left(), 9);

    const PillGeometry shortTitle = pillGeometry(QStringLiteral("메일"), 7);
    EXPECT_LT(shortTitle.title.width(), 60); // not padded to the cap
    // A title adds 7 + 8 + 8 + 0.5 + 8 = 31.5 plus its own width between the left padding and the
    // cloud. The rest equals the bare pill.
    EXPECT_DOUBLE_EQ(shortTitle.size.width(), 9 + 7 + 8 + shortTitle.title.width() + 8 + 0.5 + 8 + 15 + 5 + cw + 9);
    EXPECT_EQ(shortTitle.titleText, QStringLiteral("메일"));

    // 200 wide syllables run far past the cap of 260, so the text has to be cut and end in an
    // ellipsis.
    const PillGeometry longTitle = pillGeometry(QString(200, QChar(u'가')), 7);
    EXPECT_DOUBLE_EQ(longTitle.title.width(), 260);
    EXPECT_TRUE(longTitle.titleText.endsWith(QChar(0x2026)));

    // Digits of equal width: 10 is one digit cell wider than 9.
    EXPECT_DOUBLE_EQ(countWidth(10) - countWidth(9), digitCellWidth());
    const QRectF item(100, 0, 80, 24);
    // The point is measured from the item's right edge, so a wider count pushes the cloud to the
    // left: x for 10 is one digit cell smaller than x for 9.
    EXPECT_DOUBLE_EQ(cloudPointIn(item, 9).x() - cloudPointIn(item, 10).x(), digitCellWidth());
    // 180 is the item's right edge, 100 + 80. Going left from there: 2 of margin, 9 of padding,
    // the count, the gap of 5 and half of the 15 wide cloud, which gives its centre.
    EXPECT_DOUBLE_EQ(cloudPointIn(item, 9).x(), 180 - 2 - 9 - countWidth(9) - 5 - 7.5);
    EXPECT_DOUBLE_EQ(cloudPointIn(item, 9).y(), 12);
}

TEST(PillGeometryTest, BlinkFlashesFadesAndRestsInStepWithTheClock)
{
    constexpr qint64 ref = 978307200000LL; // 2001-01-01 UTC
    EXPECT_NEAR(blinkOpacity(ref), 0.9, 1e-9);
    // The fade runs from 0.9 to 0 over the first 1120 ms of a 1600 ms cycle, so 560 ms is halfway
    // and gives 0.45.
    EXPECT_NEAR(blinkOpacity(ref + 560), 0.45, 1e-9);
    EXPECT_NEAR(blinkOpacity(ref + 1200), 0.0, 1e-9); // the quiet 0.48 s
    // A thousand whole cycles later the phase is the same. The opacity depends on the clock alone,
    // not on when the blinking began.
    EXPECT_NEAR(blinkOpacity(ref + 1600 * 1000 + 560), 0.45, 1e-9);
}

// The card is 320 by 200 in each case. Its right edge aims for 20 past the item's right edge, then
// x is held 6 inside the screen, and y is 6 below the item, or 6 above it when there is no room
// below.
TEST(PopoverPlacementTest, CardStaysOnScreenAndFlipsAboveABottomItem)
{
    struct Case {
        const char *name;
        QRect anchor, screen;
        QPoint card;
        bool above;
    };
    const QRect screen(0, 0, 1280, 800);
    // For the first case the right edge is 900 + 80 + 20 = 1000, so x is 680, and y is 24 + 6 =
    // 30. On the narrow screen the right limit gives 300 - 6 - 320 = -26, left of the left limit
    // of 6, so the right limit has to be applied last. The bottom item would put the card's top at
    // 806 on a screen 800 high, so it flips.
    const Case cases[] = {
        {"ends 20 right of the item", QRect(900, 0, 80, 24), screen, QPoint(1000 - 320, 30), false},
        {"near the left edge", QRect(10, 0, 80, 24), screen, QPoint(6, 30), false},
        {"near the right edge", QRect(1250, 0, 20, 24), screen, QPoint(1280 - 6 - 320, 30), false},
        {"narrow screen: the right limit wins", QRect(100, 0, 50, 24), QRect(0, 0, 300, 800), QPoint(300 - 6 - 320, 30),
         false},
        {"second screen", QRect(2000, 0, 80, 24), QRect(1280, 0, 1280, 800), QPoint(2100 - 320, 30), false},
        {"bottom panel opens upwards", QRect(900, 776, 80, 24), screen, QPoint(680, 776 - 6 - 200), true},
    };
    for (const Case &c : cases) {
        const PopoverPlacement p = placePopover(c.anchor, c.screen, QSize(320, 200));
        EXPECT_EQ(p.card.topLeft(), c.card) << c.name;
        EXPECT_EQ(p.above, c.above) << c.name;
    }
}

TEST(PopoverTextTest, DestinationsInitialsAndDoers)
{
    // Only the part after the last separator is kept, and a text with no separator comes back
    // whole.
    EXPECT_EQ(destinationOf(QStringLiteral("내 작업 · 장보기")), QStringLiteral("장보기"));
    EXPECT_EQ(destinationOf(QStringLiteral("모아둔 일")), QStringLiteral("모아둔 일"));
    EXPECT_EQ(destinationOf(QStringLiteral("팀 · 디자인 · 시안")), QStringLiteral("시안"));


    Team team = Team::create(QStringLiteral("디자인"));
    TeamMember mina = TeamMember::create(QStringLiteral("미나"));
    TeamFolder first{QStringLiteral("하나"), {}}, second{QStringLiteral("둘"), {}};
    TeamCard done = TeamCard::create(QStringLiteral("끝난 일"));
    done.doer = QStringLiteral("미나");
    // The done time takes this card out of the search, although it comes first in the first folder
    // and names the same doer.
    done.doneAt = Clock::now();
    TeamCard inSecond = TeamCard::create(QStringLiteral("둘째 폴더 일"));
    inSecond.doer = QStringLiteral("미나");
    TeamCard inFirst = TeamCard::create(QStringLiteral("첫 폴더 일"));
    // The decomposed name holds other code units than the member's. A plain comparison would miss
    // this card and fall through to the one in the second folder.
    inFirst.doer = QStringLiteral("미나").normalized(QString::NormalizationForm_D); // typed elsewhere
    first.cards = {done, inFirst};
    second.cards = {inSecond};
    // The list takes copies of the folders, so their cards have to be filled in before this line.
    team.folders = {first, second};

    EXPECT_EQ(memberDoing(team, mina), QStringLiteral("첫 폴더 일"));
    // With only the second folder left, its open card is found next.
    team.folders = {second};
    mina.now = QStringLiteral("회의");
    EXPECT_EQ(memberDoing(team, mina), QStringLiteral("둘째 폴더 일")); // the card wins over `now`
    team.folders = {};
    EXPECT_EQ(memberDoing(team, mina), QStringLiteral("회의"));
    mina.now.clear();
    EXPECT_EQ(memberDoing(team, mina), QStringLiteral("아직 고른 일 없음"));
}

// Adds the capture helper to the store fixture. Tests call make() first, then rebuild the popover
// model after each change, because a model already returned does not follow the store.
class PopoverModelTest : public StoreTest
{
protected:
    void capture(int n)
    {
        for (int i = 1; i <= n; ++i) {
            store().captureV3(QStringLiteral("생각 %1").arg(i), Store::CaptureTarget::me());
            // A minute between captures gives each thought its own time, which makes newest first
            // a definite order.
            m_clock.advanceSecs(60);
        }
    }
};

// Three thoughts fit without a toggle. With four, the folded card shows three and offers "더보기",
// and the third argument of popoverModel unfolds it to all four.
TEST_F(PopoverModelTest, ThoughtsAreNewestFirstAndFoldAtFour)
{
    make();
    PopoverModel m = popoverModel(store(), std::nullopt, false, std::nullopt);
    EXPECT_EQ(m.thoughtsHeader, QStringLiteral("오늘 떠오른 생각 0"));
    EXPECT_TRUE(m.thoughts.isEmpty());
    EXPECT_FALSE(m.toggle);
    EXPECT_EQ(m.now.header, QStringLiteral("지금"));
    EXPECT_EQ(m.now.title, QStringLiteral("아직 없음"));
    EXPECT_FALSE(m.now.present);

    capture(3);
    m = popoverModel(store(), std::nullopt, false, std::nullopt);
    ASSERT_EQ(m.thoughts.size(), 3);
    EXPECT_EQ(m.thoughts.first().text, QStringLiteral("생각 3"));
    EXPECT_EQ(m.thoughts.first().where, QStringLiteral("모아둔 일"));
    EXPECT_FALSE(m.toggle);

    capture(1);
    m = popoverModel(store(), std::nullopt, false, std::nullopt);
    // The header counts all of today's thoughts, including the one folded away.
    EXPECT_EQ(m.thoughtsHeader, QStringLiteral("오늘 떠오른 생각 4"));
    ASSERT_EQ(m.thoughts.size(), 3);
    EXPECT_EQ(m.thoughts.first().text, QStringLiteral("생각 1")); // numbering restarted: the newest
    EXPECT_EQ(m.toggle, QStringLiteral("더보기"));
    m = popoverModel(store(), std::nullopt, true, std::nullopt);
    EXPECT_EQ(m.thoughts.size(), 4);
    EXPECT_EQ(m.toggle, QStringLiteral("접기"));
}

// Walks one store through several states: teams off, teams on, team renamed with members, and team
// removed. The order matters, since each step edits the state left by the one before.
TEST_F(PopoverModelTest, TeamSectionNowCardPickAndUpdate)
{
    AppState s = fresh();
    Team team = Team::create(QStringLiteral("디자인"));
    s.teams = {team};
    s.teamEnabled = false;
    NowItem now = nowItem(QStringLiteral("시안 검토"));
    now.teamID = team.id;
    // A fresh id that matches no card. The header and the team name must not depend on finding the
    // card.
    now.teamCardID = QUuid::createUuid();
    s.now = now;
    make(s);

    PopoverModel m = popoverModel(store(), std::nullopt, false, std::nullopt);
    EXPECT_FALSE(m.team); // teams off: no section
    EXPECT_EQ(m.now.header, QStringLiteral("지금 작업 중"));
    EXPECT_EQ(m.now.team, QStringLiteral("디자인"));
    EXPECT_FALSE(m.update);

    AppState on = store().s();
    on.teamEnabled = true;
    store().setS(on);
    m = popoverModel(store(), std::nullopt, false, QStringLiteral("1.2.0"));
    ASSERT_TRUE(m.team);
    EXPECT_EQ(m.team->name, QStringLiteral("디자인"));
    EXPECT_TRUE(m.team->members.isEmpty());
    EXPECT_EQ(m.update, QStringLiteral("새 버전 1.2.0"));

    // The three names probe different edges: an empty one must give an empty initial, one with a
    // line break and markup must become one line with the markup kept as text, and a decomposed
    // one must be composed before its first character is taken.
    on.teams[0].members = {TeamMember::create(QString()), TeamMember::create(QStringLiteral("하늘\n<i>x</i>")),
                           TeamMember::create(QStringLiteral("김민수").normalized(QString::NormalizationForm_D))};
    on.teams[0].name = QStringLiteral("다른 팀"); // renamed: the now item's team is still found by id
    store().setS(on);
    m = popoverModel(store(), StatusPick{QStringLiteral("방금 담아둔 것"), QStringLiteral("보고서"), {}}, false, std::nullopt);
    ASSERT_EQ(m.team->members.size(), 3);
    EXPECT_EQ(m.team->members[0].initial, QString());
    EXPECT_EQ(m.team->members[2].initial, QStringLiteral("김")); // the whole syllable, not its first jamo
    EXPECT_EQ(m.team->members[1].name, QStringLiteral("하늘 <i>x</i>"));
    EXPECT_EQ(m.team->members[1].doing, QStringLiteral("아직 고른 일 없음"));
    EXPECT_TRUE(m.picking);
    EXPECT_EQ(m.pickTitle, QStringLiteral("보고서"));
    EXPECT_EQ(m.now.team, QStringLiteral("다른 팀"));

    on.teams.clear();
    store().setS(on);
    m = popoverModel(store(), std::nullopt, false, std::nullopt);
    // The now item still carries its team ids after the team is removed, so the scope stays while
    // the name is empty.
    EXPECT_TRUE(m.now.scope);
    EXPECT_FALSE(m.now.team); // the team is gone: a chip without a name
}

TEST(PillLookTest, BackgroundFollowsSchemeOpenAndHighlight)
{
    Brand::loadFonts();
    const PillGeometry g = pillGeometry(std::nullopt, 3);
    // The background sampled at the pill's left padding, over white.
    const auto sample = [&](const PillLook &look) {
        // The pill is 19 high and drawn at (2, 2), so the image leaves 2 pixels around it.
        QImage img(QSize(int(g.size.width()) + 4, 23), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        paintPill(p, g, look, QPointF(2, 2));
        p.end();
        // x = 6 lies 4 pixels into the pill, inside the padding of 9 and clear of the cloud, and y
        // = 11 is about its middle, away from the rounded corners.
        return img.pixelColor(6, 11);
    };
    const auto over = [](QColor tint) {
        const qreal a = tint.alphaF();
        // Blends the tint over white as the painter does: black at 0.06 leaves 0.94 per channel,
        // about 240 of 255.
        return QColor::fromRgbF(float(tint.redF() * a + (1 - a)), float(tint.greenF() * a + (1 - a)),
                                float(tint.blueF() * a + (1 - a)));
    };
    const auto near = [](QColor a, QColor b) {
        // Two levels of slack per channel absorb the rounding of 8-bit premultiplied colours.
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    struct Case {
        const char *name;
        // Filled by position in the cases: dark, open and highlight come first and hidden last, so
        // reordering the fields would change what the cases mean.
        PillLook look;
        QColor expect;
    };
    const QColor orange35 = T::alpha(PillStyle::orange(), 0.35);
    const Case cases[] = {
        {"light idle", PillLook{false, 0, 0, 0, 1, 0}, over(T::alpha(Qt::black, 0.06))},
        {"light open", PillLook{false, 1, 0, 0, 1, 0}, over(T::alpha(Qt::black, 0.12))},
        {"dark open", PillLook{true, 1, 0, 0, 1, 0}, over(T::alpha(Qt::white, 0.22))},
        {"highlight wins over open", PillLook{false, 1, 1, 0, 1, 0}, over(orange35)},
    };
    for (const Case &c : cases) {
        const QColor got = sample(c.look);
        EXPECT_TRUE(near(got, c.expect)) << c.name << ": " << got.name().toStdString() << " vs "
                                         << c.expect.name().toStdString();
    }
    // Hidden: nothing drawn, yet the pill keeps its size in the tray.
    EXPECT_EQ(sample(PillLook{false, 0, 0, 0, 1, 1}), QColor(Qt::white));
    // Declared before the view that shows it, so it is destroyed after the view.
    StatusModel m;
    StatusPillView view(m);
    const QSize before = view.sizeHint();
    m.setHidden(true);
    EXPECT_EQ(view.sizeHint(), before);
}

// Qt draws a tip that looks like markup as rich text, so the visible tip has to be escaped, while
// the accessible description keeps the raw text so that no entities are read out.
TEST(PlainToolTipTest, MarkupFromTeamMatesShowsAsTextAndIsReadAsItIs)
{
    QWidget w;
    const QString text = QStringLiteral("지금 · <img src=x>&amp;");
    kit::setToolTip(&w, text);
    // The typed "&amp;" is escaped too and becomes "&amp;amp;", so the reader sees exactly what
    // was typed.
    EXPECT_TRUE(w.toolTip().contains(QStringLiteral("&lt;img src=x&gt;&amp;amp;")));
    EXPECT_FALSE(w.toolTip().contains(QStringLiteral("<img")));
    // Qt keeps and owns this interface, so it is not deleted here and can be asked again after the
    // tip changes.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&w);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(QAccessible::Description), text);
    // A plain tip later: the description follows it.
    kit::setToolTip(&w, QStringLiteral("지금"));
    // Text without markup is stored unchanged, with no wrapping around it.
    EXPECT_EQ(w.toolTip(), QStringLiteral("지금"));
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("지금"));
}
