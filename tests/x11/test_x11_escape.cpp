// One Escape closes exactly the top layer, in the composed application under a window manager,
// the layers opened with the real pointer as a person opens them: a menu over a card's panel, the
// picker over the now item's panel, the tray card and a menu of the window in either order. What
// lies on top is what the window's overlay shows on top (or the tray card, its own window).
#include "app/UIState.h"
#include "store/Store.h"
#include "support/Overlay.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "support/SuiteDesktop.h"
#include "support/Wait.h"
#include "ui/doc/FolderMenu.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/PaintedList.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/now/NowView.h"
#include "ui/now/PickPopover.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/team/TeamSettings.h"
#include "ui/text/RuledField.h"
#include "ui/workspace/ProfileRow.h"
#include "ui/workspace/WorksView.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs xdotool as a separate process and blocks until it ends. True means only that xdotool exited
// with 0; the application handles the key later, when its event loop runs, so callers wait for the
// effect. An xdotool that cannot start or crashes gives a negative code and so false.
bool key(const QString &keys)
{
    return QProcess::execute(u"xdotool"_s, {u"key"_s, keys}) == 0;
}

// The name assistive technology would read. A widget without an accessible interface gives an
// empty string, so it cannot match a control that is looked up by its text.
QString nameOf(QWidget *w)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// Each test gets its own application at one window size. The helpers open a layer and wait until
// it is really up, so a row can stack two of them and then ask the predicates which are still
// open.
class EscapeX11 : public testdesk::OnOneDesktop<::testing::TestWithParam<QSize>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
        app->window()->resize(GetParam());
        app->window()->move(0, 0);
        WAIT_FOR(app->window()->size() == GetParam(), 1000);
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
        // The order matters: cards.first() is 여행 계획, the card whose row openCardPanel clicks. All
        // of them land in the inbox, which the folder menu row relies on.
        for (const QString &t : {u"여행 계획"_s, u"장보기"_s, u"보고서 초안"_s})
            cards << *app->store().addToInbox(t);
    }

    UIState &ui() { return app->ui(); }
    workspace::WorkspaceView *workspace() const
    {
        return qobject_cast<workspace::WorkspaceView *>(app->window()->centralWidget());
    }
    QWidget *top() const { return testoverlay::top(app->window()); }
    // With no layer open top() is null, the cast gives null and the answer is false, so this
    // serves for "closed" as well.
    template<class T>
    bool onTop() const
    {
        return dynamic_cast<T *>(top()) != nullptr;
    }
    // The cast is unchecked: status() must really hold a StatusItemController.
    menubar::StatusItemController &item() { return *static_cast<menubar::StatusItemController *>(app->status()); }
    bool trayCardOpen() { return item().popoverOpen(); }

    // A failed assertion here returns only from this helper; the caller runs on, and the test body
    // finds out through HasFatalFailure.
    void click(QWidget *w, std::optional<QPoint> at = {})
    {
        QString why;
        ASSERT_TRUE(w);
        ASSERT_TRUE(testpointer::clickOn(w, &why, at)) << why.toStdString();
    }
    // When several visible widgets share the name, the last one in findChildren order is taken;
    // null when there is none.
    QWidget *control(const QString &name) const
    {
        QWidget *found = nullptr;
        for (QWidget *w : app->window()->findChildren<QWidget *>())
            if (w->isVisible() && nameOf(w) == name)
                found = w;
        return found;
    }
    void clickControl(const QString &name)
    {
        QWidget *found = nullptr;
        // The control may appear only after the layer under it is built, so it is looked up again
        // on each pass and the last result is kept for the click.
        WAIT_FOR((found = control(name)) != nullptr, 3000);
        click(found);
    }

    // The works pane (Ctrl+2) and a click on the first card's row: its panel opens beside the list.
    void openCardPanel()
    {
        ASSERT_TRUE(key(u"ctrl+2"_s));
        WAIT_FOR(ui().pane() == Pane::works && qobject_cast<workspace::WorksView *>(workspace()->paneWidget()), 3000);
        auto *works = qobject_cast<workspace::WorksView *>(workspace()->paneWidget());
        QWidget *viewport = nullptr;
        QRect row;
        // The condition also fills viewport and row. An empty rectangle counts as not ready, since
        // its centre would be no place to click.
        WAIT_FOR((viewport = works->list()->list()->viewport())
                     && !(row = works->list()->cardRect(cards.first().id)).isEmpty(),
                 3000);
        // The click goes to a point measured beforehand, so the list must have stopped moving.
        ASSERT_TRUE(testpointer::settled(viewport));
        click(viewport, row.center());
        WAIT_FOR(ui().openNote() == cards.first().id && works->panel() && works->panel()->isVisible(), 3000);
        ASSERT_TRUE(testpointer::settled(works->panel()));
    }
    // Needs both the state (a note is open) and the widget (the panel is visible in the works
    // pane); either one gone counts as closed.
    bool cardPanelOpen()
    {
        auto *works = qobject_cast<workspace::WorksView *>(workspace()->paneWidget());
        return ui().openNote().has_value() && works && works->panel() && works->panel()->isVisible();
    }
    void openProfileMenu()
    {
        click(app->window()->findChild<QWidget *>(u"profileRow"_s));
        WAIT_FOR(onTop<workspace::ProfileMenu>(), 3000);
    }
    void openTrayCard()
    {
        item().showPopover(true);
        // Open is not enough: the opacity must reach 0.99, so that the fade-in is over before the
        // next step.
        WAIT_FOR(trayCardOpen() && item().panel().window()->windowOpacity() >= 0.99, 3000);
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QList<Card> cards;
};

// Two layers up, the top one named; one Escape in the main window closes it and leaves the one
// under it open.
TEST_P(EscapeX11, OneEscapeClosesExactlyTheTopLayer)
{
    // The two predicates are asked before the Escape and again after it, so they must read the
    // live state and not remember anything from up.
    struct Row {
        const char *what;
        std::function<void()> up;
        std::function<bool()> topOpen;
        std::function<bool()> underOpen;
    };
    // The rows run in this order in one application, and what they put in the store stays for the
    // later ones.
    const std::vector<Row> rows = {
        {"the profile menu over a card's panel",
         [&] {
             openCardPanel();
             openProfileMenu();
         },
         [&] { return onTop<workspace::ProfileMenu>(); }, [&] { return cardPanelOpen(); }},
        {"the folder menu over a card's panel",
         [&] {
             openCardPanel();
             // The card lies in the inbox, so its folder button is found by the inbox's name.
             clickControl(kInboxName);
             WAIT_FOR(onTop<doc::FolderMenu>(), 3000);
         },
         [&] { return onTop<doc::FolderMenu>(); }, [&] { return cardPanelOpen(); }},
        {"the picker over the now item's panel",
         [&] {
             app->store().startNow(u"회의 준비"_s, kInboxName, QString());
             ASSERT_TRUE(key(u"ctrl+1"_s));
             WAIT_FOR(ui().pane() == Pane::now, 3000);
             ui().setNowDetail(true);
             now::NowView *view = nullptr;
             WAIT_FOR((view = workspace()->findChild<now::NowView *>()) && view->timeline()->pickAnchor()
                          && view->timeline()->pickAnchor()->isVisible(),
                      3000);
             click(view->timeline()->pickAnchor());
             WAIT_FOR(onTop<now::PickPopover>(), 3000);
         },
         [&] { return onTop<now::PickPopover>(); }, [&] { return ui().nowDetail(); }},
        {"the tray card, then the profile menu",
         [&] {
             openTrayCard();
             openProfileMenu();
         },
         [&] { return onTop<workspace::ProfileMenu>(); }, [&] { return trayCardOpen(); }},
        {"the profile menu, then the tray card",
         [&] {
             // The tray card is on top here although the keys go to the main window, so an Escape
             // received there has to close the other window's card and spare the menu.
             openProfileMenu();
             openTrayCard();
         },
         [&] { return trayCardOpen(); }, [&] { return onTop<workspace::ProfileMenu>(); }},
        {"팀 설정 with its name field being typed in (last: it leaves the team pane shown)",
         [&] {
             AppState s = app->store().s();
             const Team team = Team::create(u"디자인팀"_s);
             s.teams = {team};
             s.activeTeamID = team.id;
             s.teamEnabled = true;
             app->store().setS(s);
             ui().goTeam(team.id, Pane::team, app->store());
             clickControl(u"팀 설정"_s);
             WAIT_FOR(onTop<teamui::TeamSettings>(), 3000);
             auto *settings = dynamic_cast<teamui::TeamSettings *>(top());
             ASSERT_TRUE(settings);
             ASSERT_TRUE(testpointer::settled(settings));
             click(settings->nameField());
             // With the focus in the field, the Escape reaches a text input first and must still
             // close the settings.
             WAIT_FOR(settings->nameField()->hasFocus(), 3000);
         },
         [&] { return onTop<teamui::TeamSettings>(); }, [&] { return ui().pane() == Pane::team; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        row.up();
        // Assertions inside up leave only the lambda or helper they stand in. Without this check
        // the row would go on with layers that never opened; the return ends the whole test, later
        // rows included.
        if (HasFatalFailure())
            return;
        // Without these two checks a layer that never opened would pass as closed by the Escape.
        ASSERT_TRUE(row.topOpen());
        ASSERT_TRUE(row.underOpen());
        ASSERT_TRUE(QApplication::activeWindow() == app->window()) << "the keys are not in the window";
        ASSERT_TRUE(key(u"Escape"_s));
        // An expectation, not an assertion, so the clean-up below still runs and the next row
        // starts clean.
        EXPECT_TRUE(testwait::until([&] { return !row.topOpen(); }, 3000)) << "Escape left the top layer open";
        // What the Escape set off (queued closes, fades) has run by then.
        EXPECT_TRUE(testwait::pastTimers(300));
        EXPECT_TRUE(row.underOpen()) << "one Escape closed the layer under the top one too";
        // Back to a plain window.
        ui().setPickOpen(false);
        ui().setProfileMenu(false);
        ui().closePanels();
        item().panel().close();
        // The next row's top() must find only what that row opens. The tray card is awaited twice,
        // as no longer open and as no longer visible.
        WAIT_FOR(!top() && !trayCardOpen() && !item().panel().visible(), 3000);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EscapeX11, ::testing::Values(QSize(940, 706), QSize(760, 560)),
                         [](const ::testing::TestParamInfo<QSize> &i) {
                             // Gives names such as w940h706; gtest accepts only letters, digits
                             // and underscores here, and each name must be unique.
                             return "w" + std::to_string(i.param.width()) + "h" + std::to_string(i.param.height());
                         });

} // namespace
