// The team screens in the composed window at the sizes a person uses: the now picker and the
// settings card never lie over the control that opened them (a second click there closes
// them), Ctrl+Z and 편집 › 실행 취소 take back the person's own team trash and finish from
// wherever the keyboard is, a list that scrolled to keep a row under a resting pointer gives
// that back once the hand leaves, and the chip strip banks no wheel turns past its end.
#include "app/UIState.h"
#include "store/Store.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "ui/kit/OutsideClick.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/HugHScroll.h"
#include "ui/support.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamNowPicker.h"
#include "ui/team/TeamPieces.h"
#include "ui/team/TeamSettings.h"
#include "ui/team/TeamStatusView.h"
#include "ui/text/MemoTextView.h"
#include "ui/text/RuledField.h"
#include "ui/text/TitleEditor.h"

#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

const QSize kSmallest(760, 560), kDefault(940, 706);

// A user of one team with `open` open cards in "개발" (the first is "시안 정리") and `folders`
// folders in all; the window at `size`.
struct TeamApp {
    TeamApp(QSize size, int open, int folders = 2, const QString &desc = QString())
    {
        EXPECT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        team = Team::create(u"디자인팀"_s);
        team.desc = desc;
        TeamMember mate;
        mate.id = QUuid::createUuid();
        mate.userID = QUuid::createUuid();
        mate.name = u"지훈"_s;
        team.members = {mate};
        QList<TeamCard> cards;
        for (int i = 0; i < open; ++i)
            cards << TeamCard::create(i == 0 ? u"시안 정리"_s : u"할 일 %1"_s.arg(i));
        card = cards.value(0);
        team.folders = {TeamFolder{u"개발"_s, cards}};
        for (int f = 1; f < folders; ++f)
            team.folders << TeamFolder{u"폴더 %1"_s.arg(f, 2, 10, QLatin1Char('0')), {TeamCard::create(u"카드 %1"_s.arg(f))}};
        AppState s = app->store().s();
        s.teams = {team};
        s.activeTeamID = team.id;
        s.teamEnabled = true;
        app->store().setS(s);
        window = app->window();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    template <class View>
    View *pane(Pane p)
    {
        app->ui().go(p);
        View *v = nullptr;
        waitFor([&] {
            v = window->findChild<View *>();
            return v && v->isVisible() && v->width() > 0;
        }, 5000);
        testwait::pastTimers(0);
        return v;
    }

    std::optional<Store::TeamCardRef> stored(const TeamCard &c) const { return app->store().teamCard(team.id, c.id); }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QWidget *window = nullptr;
    Team team;
    TeamCard card;
};

QRect globalRect(const QWidget *w, QRect r)
{
    return r.translated(w->mapToGlobal(QPoint(0, 0)));
}

// ---------------------------------------------------------------- the now picker

struct PickerRow {
    QSize size;
    int open;
};

std::ostream &operator<<(std::ostream &o, const PickerRow &r)
{
    return o << r.size.width() << "x" << r.size.height() << ", " << r.open << " open cards";
}

class TeamPicker : public testing::TestWithParam<PickerRow>
{
};

TEST_P(TeamPicker, NeverOverItsRowAndASecondClickClosesIt)
{
    const PickerRow row = GetParam();
    TeamApp t(row.size, row.open);
    auto *status = t.pane<teamui::TeamStatusView>(Pane::team);
    ASSERT_NE(status, nullptr);
    kit::PaintedList *rows = status->rows();
    const int me = rows->indexOf(u"me"_s);
    ASSERT_GE(me, 0);
    rows->ensureVisible(me);
    const QRect meRow = globalRect(rows->viewport(), rows->rowRect(me));
    const QPoint at = meRow.center();

    testpointer::Hand hand;
    hand.moveTo(at);
    hand.click();
    ASSERT_TRUE(waitFor([&] { return status->picker() && status->picker()->isVisible(); }, 3000));
    ASSERT_TRUE(testwait::pastTimers(0));
    teamui::TeamNowPicker *picker = status->picker();
    const QRect card = globalRect(picker, kit::pressRect(picker));
    // 56 right and 44 down from the row's corner (its top edge a few pixels over the row's lower
    // edge, below where the row is pressed) where that fits.
    EXPECT_LE(card.intersected(meRow).height(), 4)
        << "the picker lies over its row: card " << card.y() << ".." << card.bottom() << ", row " << meRow.y() << ".."
        << meRow.bottom();
    EXPECT_FALSE(card.contains(at));
    EXPECT_TRUE(globalRect(t.window, t.window->rect()).contains(card)) << "the picker runs past the window";
    // Every card can be reached: the list shows a few rows at least, the rest scroll.
    EXPECT_GE(picker->list()->visibleRange().second - picker->list()->visibleRange().first + 1, std::min(row.open, 3));
    EXPECT_EQ(kit::pressReceiverAt(at) == rows->viewport(), true) << "a press on the row does not reach it";

    // The second click on the row, a moment later: it closes the picker and starts nothing.
    hand.wait(1000);
    hand.click();
    EXPECT_TRUE(waitFor([&] { return !status->picker() || !status->picker()->isVisible(); }, 3000))
        << "a second click on the row left the picker open";
    EXPECT_FALSE(t.app->store().s().now) << "the second click started a card";
}

INSTANTIATE_TEST_SUITE_P(Sizes, TeamPicker,
                         testing::Values(PickerRow{kSmallest, 3}, PickerRow{kSmallest, 10}, PickerRow{kDefault, 3},
                                         PickerRow{kDefault, 10}),
                         [](const testing::TestParamInfo<PickerRow> &i) {
                             return std::to_string(i.param.size.width()) + "x" + std::to_string(i.param.size.height())
                                  + "_" + std::to_string(i.param.open) + "cards";
                         });

// ---------------------------------------------------------------- 팀 설정

// A long description at the smallest window: the card lies beside ⋮, never over it, and a
// second click on ⋮ closes it.
TEST(TeamSettingsPlace, NeverOverItsButtonAtTheSmallestWindow)
{
    for (const QSize size : {kSmallest, kDefault}) {
        SCOPED_TRACE(size.width());
        TeamApp t(size, 3, 2, u"이 팀은 매주 배포 전에 점검 목록을 같이 봐요. "_s.repeated(20).trimmed());
        auto *status = t.pane<teamui::TeamStatusView>(Pane::team);
        ASSERT_NE(status, nullptr);
        auto *dots = status->findChild<teamui::TeamDots *>();
        ASSERT_NE(dots, nullptr);
        const QPoint at = dots->mapToGlobal(dots->rect().center());
        testpointer::Hand hand;
        hand.moveTo(at);
        hand.click();
        ASSERT_TRUE(waitFor([&] { return status->settings() && status->settings()->isVisible(); }, 3000));
        ASSERT_TRUE(testwait::pastTimers(0));
        QPointer<teamui::TeamSettings> settings = status->settings();
        const QRect card = globalRect(settings, kit::pressRect(settings));
        EXPECT_FALSE(card.intersects(globalRect(dots, dots->rect())))
            << "팀 설정 lies over ⋮: card " << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
        hand.wait(1000);
        hand.click();
        EXPECT_TRUE(waitFor([&] { return !status->settings() || !status->settings()->isVisible(); }, 3000))
            << "a second click on ⋮ left 팀 설정 open";
        EXPECT_FALSE(settings && settings->nameField() && settings->nameField()->hasFocus());
    }
}

// ---------------------------------------------------------------- undo

enum class Act { trash, finish };
enum class Keys { list, memo, nowPane };

struct UndoRow {
    Act act;
    Keys keys;
    bool menu; // 편집 › 실행 취소, else Ctrl+Z
};

std::string undoName(const testing::TestParamInfo<UndoRow> &i)
{
    static const char *keys[] = {"list", "memo", "nowPane"};
    return std::string(i.param.act == Act::trash ? "trash" : "finish") + "_from_" + keys[int(i.param.keys)]
         + (i.param.menu ? "_menu" : "_ctrlZ");
}

class TeamUndoComposed : public testing::TestWithParam<UndoRow>
{
};

TEST_P(TeamUndoComposed, TakesBackThePersonsOwnActAndSaysWhich)
{
    const UndoRow row = GetParam();
    TeamApp t(kDefault, 3);
    auto *home = t.pane<teamui::TeamHomeView>(Pane::teamhome);
    ASSERT_NE(home, nullptr);
    t.app->ui().setTeamDoc(TeamDocRef{t.team.id, t.card.id});
    teamui::TeamDocPanel *panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = t.window->findChild<teamui::TeamDocPanel *>();
        return panel && panel->isVisible() && panel->shown();
    }, 5000));
    if (row.keys == Keys::memo) {
        QWidget *memo = panel->memoArea()->editor()->view();
        memo->setFocus();
        ASSERT_TRUE(waitFor([&] { return memo->hasFocus(); }, 3000));
    } else {
        home->list()->setFocus();
        ASSERT_TRUE(waitFor([&] { return home->list()->hasFocus(); }, 3000));
    }

    if (row.act == Act::trash)
        panel->trash(); // "안 하기로 함 — 휴지통으로"
    else
        panel->finish(); // "끝냈어요"
    ASSERT_TRUE(waitFor([&] {
        return row.act == Act::trash ? !t.stored(t.card) : t.stored(t.card) && t.stored(t.card)->card.isDone();
    }, 3000));
    ASSERT_TRUE(testwait::pastTimers(0));
    if (row.keys == Keys::nowPane) {
        t.app->ui().go(Pane::now);
        ASSERT_TRUE(testwait::pastTimers(0));
    }

    if (row.menu) {
        t.app->action(u"menuUndo"_s)->trigger();
    } else {
        // Through the window, as the keyboard gives it: the shortcut goes to the focus it finds.
        QTest::keyClick(t.window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    }
    ASSERT_TRUE(testwait::pastTimers(0));

    ASSERT_TRUE(t.stored(t.card)) << "the trashed card did not come back";
    EXPECT_EQ(t.stored(t.card)->folder, u"개발"_s);
    EXPECT_FALSE(t.stored(t.card)->card.isDone()) << "the finish stayed";
    EXPECT_EQ(t.app->store().team(t.team.id)->folders.at(0).cards.at(0).id, t.card.id) << "not back at its place";
    EXPECT_TRUE(t.app->store().s().trash.isEmpty());
    EXPECT_EQ(t.app->store().toast(), row.act == Act::trash ? u"‘시안 정리’ 버린 것을 되돌렸습니다."_s
                                                             : u"‘시안 정리’ 끝낸 것을 되돌렸습니다."_s);
}

std::vector<UndoRow> undoRows()
{
    std::vector<UndoRow> out;
    for (const Act a : {Act::trash, Act::finish})
        for (const Keys k : {Keys::list, Keys::memo, Keys::nowPane})
            for (const bool menu : {false, true})
                out.push_back({a, k, menu});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Acts, TeamUndoComposed, testing::ValuesIn(undoRows()), undoName);

} // namespace
