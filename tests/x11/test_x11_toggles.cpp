// Every control that opens a menu, a popover or a sheet (or folds a section), one by one in the
// composed application under a window manager, with the real pointer:
// - a click opens it;
// - a second click a moment later, the pointer not moved, closes it;
// - a double click ends as one click does: open.
#include "app/MainWindow.h"
#include "app/UIState.h"
#include "store/Store.h"
#include "support/Overlay.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "support/SuiteDesktop.h"
#include "support/TeamSeed.h"
#include "support/Wait.h"
#include "ui/capture/SheetParts.h"
#include "ui/doc/FolderMenu.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/OrderSheet.h"
#include "ui/menubar/MenuPopoverPanel.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/menubar/StatusPill.h"
#include "ui/now/NowModel.h"
#include "ui/now/NowView.h"
#include "ui/now/PickPopover.h"
#include "ui/team/TeamSettings.h"
#include "ui/workspace/ProfileRow.h"
#include "ui/workspace/WorksPopovers.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

QString nameOf(QWidget *w)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// The shown control read out as `name` in any of the application's windows (the last found).
QWidget *control(const QString &name)
{
    QWidget *found = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget *w : top->findChildren<QWidget *>())
            if (w->isVisible() && nameOf(w) == name)
                found = w;
    }
    return found;
}

// The shown widget called `object` in any of the application's windows.
QWidget *shown(const QString &object)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QWidget *w : top->findChildren<QWidget *>(object))
            if (w->isVisible())
                return w;
    return nullptr;
}

// A shown widget of class T (some have no meta-object of their own, so no qobject_cast).
template<class T>
bool anyShown()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QWidget *w : top->findChildren<QWidget *>())
            if (dynamic_cast<T *>(w) && w->isVisible())
                return true;
    return false;
}

// Whether the overlay's top is, or holds, a widget `is` picks out.
bool onTop(QWidget *window, const std::function<bool(QWidget *)> &is)
{
    QWidget *top = testoverlay::top(window);
    if (!top)
        return false;
    if (is(top))
        return true;
    const QList<QWidget *> inside = top->findChildren<QWidget *>();
    return std::any_of(inside.begin(), inside.end(), is);
}

template<class T>
bool isA(QWidget *w)
{
    return dynamic_cast<T *>(w) != nullptr;
}

bool named(QWidget *w, const QString &object)
{
    return w->objectName() == object;
}

// One control that opens (or folds) something, and how to tell it is open.
struct Toggle {
    const char *what;
    std::function<void()> prepare;     // brings the control on screen, closed
    std::function<QWidget *()> find;   // the control, looked up again each time
    std::function<bool()> open;        // what the control opens is open
    std::function<void()> tidy = [] {}; // back to a plain window after the row
};

class Toggles : public testdesk::OnOneDesktop<> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        app->window()->resize(940, 600);
        app->window()->move(0, 0);
        app->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
    }

    // A team with a folder and a card, active, with a teammate.
    void withTeam()
    {
        const testapp::SeededTeam seeded = testapp::seedTeam(app->store());
        team = seeded.team;
        teamCard = seeded.card;
    }

    // Waits until `find` gives a shown control that has come to rest, and brings the pointer onto
    // its middle; the control then, or null.
    QWidget *reach(const std::function<QWidget *()> &find)
    {
        QString why = u"not found"_s;
        for (int attempt = 0; attempt < 4; ++attempt) {
            QPointer<QWidget> w;
            if (!testwait::until([&] { return (w = find()) && w->isVisible(); }, 3000))
                break;
            if (!testpointer::settled(w) || !w)
                continue;
            if (testpointer::reach(w, w->rect().center(), 1000, &why) && w)
                return w;
        }
        ADD_FAILURE() << "cannot reach the control: " << why.toStdString();
        return nullptr;
    }

    // The table's three gestures on each row.
    void run(const std::vector<Toggle> &rows)
    {
        for (const Toggle &row : rows) {
            SCOPED_TRACE(row.what);
            row.prepare();
            ASSERT_TRUE(reach(row.find));
            ASSERT_FALSE(row.open()) << "open before any click";

            ASSERT_TRUE(testpointer::click());
            WAIT_FOR(row.open(), 3000);
            // A second click where the first one was, the pointer not moved, a moment later.
            ASSERT_TRUE(testpointer::click());
            EXPECT_TRUE(testwait::until([&] { return !row.open(); }, 3000))
                << "a second click at the same spot leaves it open";
            if (row.open()) {
                row.tidy();
                continue;
            }

            // A double click, as a hand makes it, ends as one click does.
            ASSERT_TRUE(reach(row.find));
            ASSERT_TRUE(testpointer::doubleClick(QPoint(1, 0)));
            EXPECT_TRUE(testwait::until([&] { return row.open(); }, 3000)) << "a double click left it closed";
            ASSERT_TRUE(testpointer::caughtUp());
            EXPECT_TRUE(testwait::pastTimers(400));
            EXPECT_TRUE(row.open()) << "a double click ends open, as one click does";
            row.tidy();
        }
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    Team team;
    TeamCard teamCard;
};

} // namespace

TEST_F(Toggles, InTheWindowASecondClickAtTheSameSpotClosesAndADoubleClickEndsOpen)
{
    UIState &ui = app->ui();
    withTeam();
    QWidget *window = app->window();
    const auto top = [window](std::function<bool(QWidget *)> is) {
        return [window, is] { return onTop(window, is); };
    };
    const auto folded = [&] { return ui.collapsedTeams().contains(team.id); };
    const std::vector<Toggle> rows = {
        {"the profile row", [&] { ui.go(Pane::now); },
         [&] { return app->window()->findChild<QWidget *>(u"profileRow"_s); }, top(isA<workspace::ProfileMenu>),
         [&] { ui.setProfileMenu(false); }},
        {"a team's fold chevron", [&] { ui.setCollapsedTeams({}); },
         [&] { return app->window()->findChild<QWidget *>(u"teamFold"_s); }, folded,
         [&] { ui.setCollapsedTeams({}); }},
        {"폴더 메뉴",
         [&] {
             app->store().addFolder(u"집"_s);
             ui.go(Pane::works);
             ui.setWorksSeg(u"집"_s);
         },
         [&] { return control(u"폴더 메뉴"_s); }, top(isA<workspace::FolderMenu>), [&] { ui.setWorksMenu(false); }},
        {"폴더 정리 (the folder order sheet)", [&] { ui.go(Pane::works); },
         [&] { return app->window()->findChild<QWidget *>(u"folderSheetDots"_s); }, top(isA<workspace::FolderOrderSheet>),
         [&] { ui.setFolderSheet(false); }},
        {"the document panel's folder button",
         [&] {
             const std::optional<Card> card = app->store().addToInbox(u"여행 계획"_s);
             ui.go(Pane::works);
             ui.setOpenNote(card->id);
         },
         [&] { return control(kInboxName); }, top(isA<doc::FolderMenu>),
         [&] { ui.closePanels(); }},
        {"the team panel's folder button",
         [&] {
             ui.goTeam(team.id, Pane::teamhome, app->store());
             ui.setTeamDoc(TeamDocRef{team.id, teamCard.id});
         },
         [] { return shown(u"folderButton"_s); }, top([](QWidget *w) { return named(w, u"teamFolderMenu"_s); }),
         [&] { ui.closePanels(); }},
        {"the team panel's assignee row",
         [&] {
             ui.goTeam(team.id, Pane::teamhome, app->store());
             ui.setTeamDoc(TeamDocRef{team.id, teamCard.id});
         },
         [] { return shown(u"assignRow"_s); }, top([](QWidget *w) { return named(w, u"assignPicker"_s); }),
         [&] { ui.closePanels(); }},
        {"팀 작업들's 폴더 정리", [&] { ui.goTeam(team.id, Pane::teamhome, app->store()); },
         [] { return control(u"폴더 정리"_s); }, top(isA<parts::OrderSheet>), [&] { ui.setTeamSheet(false); }},
        {"팀 설정", [&] { ui.goTeam(team.id, Pane::team, app->store()); }, [] { return control(u"팀 설정"_s); },
         top(isA<teamui::TeamSettings>), [&] { ui.go(Pane::now); }},
        {"the \"+\" (quick capture in the window)",
         [&] {
             ui.go(Pane::works);
         },
         [&] { return app->window()->findChild<QWidget *>(u"captureFab"_s); },
         [window] {
             const kit::OverlayLayer *layer = kit::OverlayLayer::of(window);
             QWidget *t = testoverlay::top(window);
             return t && layer->zOf(t) == kit::OverlayLayer::ZInWindowCapture;
         },
         [&] { app->capture()->hide(); }},
    };
    run(rows);
}

// The capture sheet's destination chip opens its menu of destinations (a team to send to), in
// the window and in the floating panel; the menu's shadow lies over the chip.
TEST_F(Toggles, TheCaptureDestinationChipClosesItsMenuOnASecondClick)
{
    withTeam();
    app->ui().go(Pane::works);
    const auto chip = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *c : top->findChildren<capture::DestChip *>())
                if (c->isVisible())
                    return static_cast<QWidget *>(c);
        return static_cast<QWidget *>(nullptr);
    };
    const auto menuOpen = [] { return anyShown<capture::MenuPanel>(); };
    const auto closeCapture = [&] {
        app->capture()->hide();
        WAIT_FOR(!anyShown<capture::DestChip>(), 3000);
    };
    const std::vector<Toggle> rows = {
        {"in the window",
         [&] {
             app->ui().onOpenCapture(std::nullopt);
             WAIT_FOR(app->capture()->inApp() && anyShown<capture::DestChip>(), 3000);
         },
         chip, menuOpen, closeCapture},
        {"in the floating panel",
         [&] {
             app->capture()->show();
             WAIT_FOR(app->capture()->panelVisible() && anyShown<capture::DestChip>(), 3000);
         },
         chip, menuOpen, closeCapture},
    };
    run(rows);
}

// The tray item, docked in an XEmbed tray: its popover.
TEST_F(Toggles, TheTrayItemClosesItsPopoverOnASecondClickAndOpensOnceOnADoubleClick)
{
    if (!testdesk::installed("trayer"))
        GTEST_SKIP() << "trayer is not installed";
    real.terminate();
    ASSERT_TRUE(desktop->startCompositor());
    ASSERT_TRUE(desktop->startTray());
    qputenv("VARNO_TRAY", "xembed");
    testapp::RealApp trayed;
    ASSERT_TRUE(trayed.seed(testapp::kOnboarded));
    trayed.launch();
    qunsetenv("VARNO_TRAY");
    auto *item = dynamic_cast<menubar::StatusItemController *>(trayed->status());
    ASSERT_TRUE(item);
    WAIT_FOR(item->dock()->docked() && item->itemRect() && item->itemRect()->width() > 1, 10000);
    // The docked pill is one of this process's windows: reached as any control.
    const std::vector<Toggle> rows = {
        {"the tray item", [] {}, [&] { return static_cast<QWidget *>(item->pill()); },
         [&] { return item->popoverOpen(); }, [&] { item->panel().close(); }},
    };
    run(rows);
    desktop->stopTray();
}

// "남은 작업들" near the bottom of the day, clicked where it stands: the picker opens without
// moving the link from under the pointer, so a second click there closes it again; it never
// lands on a picker row that a scroll brought under the pointer (which would open a card).
TEST_F(Toggles, ThePickerLinkNearTheBottomClosesOnASecondClickAndOpensNothingElse)
{
    UIState &ui = app->ui();
    AppState s = app->store().s();
    const QDateTime now = QDateTime::currentDateTime();
    s.history.clear();
    for (int i = 0; i < 3; ++i) {
        HistoryItem h;
        h.id = QUuid::createUuid();
        h.folder = kInboxName;
        h.title = u"끝낸 일 %1"_s.arg(i + 1);
        h.at = now.addSecs(-3600 * (4 - i));
        h.endedAt = h.at.addSecs(1800);
        s.history.append(h);
    }
    s.inbox.clear();
    for (const QString &text : {u"전화하기"_s, u"장보기"_s, u"편지 쓰기"_s}) {
        Card c;
        c.id = QUuid::createUuid();
        c.text = text;
        c.createdAt = now;
        s.inbox.append(c);
    }
    NowItem n;
    n.title = u"보고서 쓰기"_s;
    n.folder = kInboxName;
    n.at = now.addSecs(-600);
    s.now = n;
    app->store().setS(s);
    ui.closePanels();
    ui.go(Pane::now);
    auto *view = app->window()->findChild<now::NowView *>();
    ASSERT_TRUE(view);

    QWidget *link = reach([] { return control(u"남은 작업들"_s); });
    ASSERT_TRUE(link);
    const QRect r(link->mapTo(view, QPoint(0, 0)), link->size());
    ASSERT_LT(view->height() - r.bottom(), now::kNow.pickRoomNeed) << "the link has room enough below it";
    const QRect linkAt(link->mapToGlobal(QPoint(0, 0)), link->size());

    ASSERT_TRUE(testpointer::click());
    WAIT_FOR(ui.pickOpen() && view->picker() && view->picker()->isVisible(), 3000);
    ASSERT_TRUE(testpointer::settled(view->picker()));
    // The picker's shadow may lie over the link; the link itself has not moved.
    QWidget *after = control(u"남은 작업들"_s);
    ASSERT_TRUE(after);
    EXPECT_EQ(QRect(after->mapToGlobal(QPoint(0, 0)), after->size()), linkAt) << "the link left the pointer";

    ASSERT_TRUE(testpointer::click());
    EXPECT_TRUE(testwait::until([&] { return !ui.pickOpen(); }, 3000)) << "a second click at the same spot leaves it open";
    ASSERT_TRUE(testpointer::caughtUp());
    EXPECT_FALSE(ui.cardDoc()) << "the second click opened a card";
    ASSERT_TRUE(app->store().s().now);
    EXPECT_EQ(app->store().s().now->title, u"보고서 쓰기"_s);
}

// 계정 설정 at the default size, scrolled to its bottom: the reminder switch turned off folds the
// minutes under it, and the pane keeps the switch under the pointer, so a second click at the
// same spot turns it on again (it does not press "보기" of "쓰는 법 다시 보기", which would
// start the tour).
TEST_F(Toggles, TheReminderSwitchAtTheBottomOfTheAccountPaneTakesBothClicksAtOneSpot)
{
    app->window()->resize(MainWindow::kDefaultSize);
    UIState &ui = app->ui();
    ASSERT_TRUE(app->store().s().watcherEnabled);
    ui.go(Pane::account);
    QScrollArea *pane = nullptr;
    WAIT_FOR((pane = app->window()->findChild<QScrollArea *>(u"accountPane"_s)) && pane->isVisible()
                 && pane->verticalScrollBar()->maximum() > 0,
             3000);
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
    const auto watcher = [&] { return app->store().s().watcherEnabled; };

    QWidget *sw = reach([&] { return pane->findChild<QWidget *>(u"reminder"_s); });
    ASSERT_TRUE(sw);
    const QPoint at = sw->mapToGlobal(QPoint(0, 0));
    ASSERT_TRUE(testpointer::click());
    WAIT_FOR(!watcher(), 3000);
    ASSERT_TRUE(testpointer::caughtUp());
    WAIT_FOR(!pane->findChild<QWidget *>(u"minutes30"_s)->isVisible(), 3000);
    EXPECT_TRUE(testwait::until([&] { return sw->mapToGlobal(QPoint(0, 0)) == at; }, 1000))
        << "the switch moved from under the pointer";

    ASSERT_TRUE(testpointer::click());
    EXPECT_TRUE(testwait::until(watcher, 3000)) << "the second click did not reach the switch";
    ASSERT_TRUE(testpointer::caughtUp());
    EXPECT_TRUE(testwait::pastTimers(300));
    EXPECT_FALSE(app->tour().active()) << "the second click started the tour";
}
