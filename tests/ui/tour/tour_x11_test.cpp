// The first launch on a real X server with a window manager and a compositor: the welcome card
// comes up on its own, "30초 둘러보기" leads to the keys card, and the cards that never take the
// keyboard leave the active window alone. Runs as: xvfb-run test_tour_x11 (it starts openbox and
// xcompmgr itself).
#include "support/Wait.h"
#include "ui/ShownTexts.h"
#include "platform/X11.h"
#include "support/Desktop.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "support/WindowManager.h"
#include "store/Store.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/TourSheet.h"
#include "ui/text/RuledField.h"
#include "ui/tour/TourRun.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/TourKit.h"
#include "ui/tour/views/WelcomeCard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace varno;
using namespace varno::capture;
using namespace varno::tour;


namespace {

QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The window the window manager calls active.
quint64 activeWindow()
{
    return xdotool({QStringLiteral("getactivewindow")}).toULongLong();
}

// A window of another application, counting the presses that reach it.
class Neighbour final : public QWidget {
public:
    Neighbour()
    {
        setWindowTitle(QStringLiteral("other"));
        setGeometry(100, 120, 1000, 560);
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

void clickAt(const QPoint &at)
{
    ASSERT_TRUE(testpointer::arriveAt(at)) << at.x() << "," << at.y();
    ASSERT_TRUE(testpointer::click());
}

// The top-level windows from bottom to top, as the X server stacks them.
QList<quint64> stacking()
{
    QList<quint64> out;
    xcb_connection_t *c = platform::x11::connection();
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, platform::x11::rootWindow()), nullptr);
    if (!tree)
        return out;
    const xcb_window_t *kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        out.append(kids[i]);
    free(tree);
    return out;
}

// The frame the window manager put around `w` (its ancestor under the root).
quint64 topLevelOf(QWidget *w)
{
    xcb_connection_t *c = platform::x11::connection();
    quint64 win = w->winId();
    for (int i = 0; i < 16; ++i) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(win)), nullptr);
        if (!tree)
            return 0;
        const quint64 parent = tree->parent;
        free(tree);
        if (parent == platform::x11::rootWindow())
            return win;
        win = parent;
    }
    return 0;
}

class TourX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!testdesk::installed("openbox") || !testdesk::installed("xcompmgr"))
            return;
        desktop = new testdesk::Desktop();
        ready = desktop->startWindowManager() && desktop->startCompositor();
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }

    void SetUp() override
    {
        for (const char *tool : {"openbox", "xcompmgr"})
            if (!testdesk::installed(tool))
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(ready) << "openbox and xcompmgr did not take the screen";
    }

    // A state file to start from (none: a fresh data folder).
    void seed(const QByteArray &json) { ASSERT_TRUE(real.seed(json)); }

    // A fresh data folder: no state file at all.
    void launch()
    {
        app = &real.launch({.teamSync = true, .stateDirEnv = true});
        run = dynamic_cast<TourRun *>(&app->tour());
    }
    void TearDown() override { real.terminate(); }

    inline static testdesk::Desktop *desktop = nullptr;
    inline static bool ready = false;
    testapp::RealApp real;
    FakeHotKeys &hotKeys = real.hotKeys;
    AppDelegate *app = nullptr;
    TourRun *run = nullptr;
};

// The texts of the labels on a card, for what the card says.
QStringList labelTexts(QWidget *card)
{
    return testui::shownTexts(card);
}

QAbstractButton *buttonNamed(QWidget *in, const QString &text)
{
    if (in)
        for (auto *b : in->findChildren<QAbstractButton *>())
            if (b->text() == text)
                return b;
    return nullptr;
}

// A control by the name it gives screen readers (the cards' text buttons are no QAbstractButton).
QWidget *controlNamed(QWidget *in, const QString &name)
{
    if (in)
        for (auto *w : in->findChildren<QWidget *>())
            if (w->accessibleName() == name && w->isVisible())
                return w;
    return nullptr;
}

} // namespace

TEST_F(TourX11, FirstLaunchRunsTheTourWithoutTheMainWindow)
{
    QElapsedTimer clock;
    clock.start();
    launch();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->available()) << "the real app has the tour's windows";
    TourWindows *w = run->windows();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->welcome().visible()) << "the card waits a moment after launch";
    WAIT_FOR(w->welcome().visible(), 3000);
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_TRUE(app->window() == nullptr || !app->window()->isVisible()) << "no main window on a first launch";
    EXPECT_TRUE(run->active());
    EXPECT_FALSE(app->store().s().onboarded);

    // The card sits 26.8 % down the work area, 440 wide, centred.
    QWidget *card = w->welcome().card();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto onScreen = [&] { return QRect(w->welcome().window()->geometry().topLeft() + w->welcome().window()->inset(), card->size()); };
    WAIT_FOR(std::abs(onScreen().top() - (area.top() + area.height() * 0.268)) <= 1.5, 2000);
    EXPECT_EQ(onScreen().width(), 440);
    EXPECT_NEAR(onScreen().center().x(), area.center().x(), 1.5);

    // "30초 둘러보기" pressed with the real pointer, once the entrance has brought it to rest.
    QAbstractButton *start = nullptr;
    for (auto *b : card->findChildren<QAbstractButton *>())
        if (b->text() == QStringLiteral("30초 둘러보기"))
            start = b;
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(testpointer::settled(start)) << "the card never came to rest";
    clickAt(start->mapToGlobal(start->rect().center()));
    WAIT_FOR(run->step() == TourPort::Step::keys, 3000);
    WAIT_FOR(w->coach().visible(), 2000);
    EXPECT_FALSE(w->welcome().visible());
    EXPECT_NE(w->coach().card()->findChild<QWidget *>(), nullptr);
    EXPECT_EQ(w->coach().card()->width(), 420);
    EXPECT_TRUE(app->window() == nullptr || !app->window()->isVisible());
}

TEST_F(TourX11, CoachMateAndToastLeaveTheActiveWindowAlone)
{
    // Another window, as another application's would be.
    Neighbour other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const QPoint low = other.mapToGlobal(QPoint(50, other.height() - 60));
    clickAt(low);
    WAIT_FOR(other.presses == 1, 2000);

    launch();
    ASSERT_NE(run, nullptr);
    TourWindows *w = run->windows();
    WAIT_FOR(w->welcome().visible(), 3000);
    ASSERT_TRUE(tourCompositing()) << "xcompmgr runs: margins, dim and flight are on";
    // The welcome card took the keyboard; give it back to the other window first, so that the
    // window manager does not spend the next click on focusing.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 3000));
    run->controller()->start();
    // The flight covers the screen and takes no click.
    ASSERT_NE(w->flyPanel(), nullptr);
    ASSERT_TRUE(w->flyPanel()->isVisible());
    clickAt(low);
    WAIT_FOR(other.presses == 2, 2000);
    WAIT_FOR(w->coach().visible(), 3000);
    const quint64 active = activeWindow();
    ASSERT_EQ(active, other.winId());

    // The coach card's transparent margin lets a click through to the window beneath.
    const QRect coachWindow = w->coach().window()->geometry();
    EXPECT_EQ(w->coach().window()->margin(), 96);
    const QPoint inMargin(coachWindow.left() + 40, coachWindow.center().y());
    ASSERT_TRUE(other.frameGeometry().contains(inMargin));
    clickAt(inMargin);
    WAIT_FOR(other.presses == 3, 2000);
    EXPECT_EQ(activeWindow(), active);

    // A new coach card, the mate screen and the join toast come and go.
    Tour &t = run->tour();
    t.setMode(TourMode::invited);
    t.setStep(TourStep::pinned);
    WAIT_FOR(w->mate().visible(), 3000);
    run->controller()->memberJoined(QStringLiteral("한결"), QStringLiteral("디자인"));
    WAIT_FOR(w->toast().visible(), 3000);
    t.setStep(TourStep::folder);
    WAIT_FOR(w->coach().visible() && w->coach().signature().startsWith(QStringLiteral("folder")), 3000);
    // The cards have come and gone: the folder card is up and at rest, their timers have run,
    // the window manager has done what they asked of it and the events it sent back are in.
    ASSERT_TRUE(testpointer::settled(w->coach().card())) << "the card never came to rest";
    ASSERT_TRUE(testwait::pastTimers(600));
    ASSERT_TRUE(testdesk::windowManagerCaughtUp(&other));
    ASSERT_TRUE(testpointer::caughtUp());
    EXPECT_EQ(activeWindow(), active);
    EXPECT_EQ(QGuiApplication::focusWindow(), other.windowHandle());

    // A click on the coach card reaches its button without taking the keyboard.
    t.setStep(TourStep::pinned);
    WAIT_FOR(w->coach().visible() && w->coach().signature().startsWith(QStringLiteral("pinned")), 3000);
    QAbstractButton *next = nullptr;
    for (auto *b : w->coach().card()->findChildren<QAbstractButton *>())
        if (b->text() == QStringLiteral("다음"))
            next = b;
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(testpointer::settled(next)) << "the card never came to rest";
    clickAt(next->mapToGlobal(next->rect().center()));
    WAIT_FOR(run->step() == TourPort::Step::folder, 3000);
    WAIT_FOR(w->coach().visible() && w->coach().signature().startsWith(QStringLiteral("folder")), 3000);
    ASSERT_TRUE(testpointer::settled(w->coach().card())) << "the card never came to rest";
    ASSERT_TRUE(testwait::pastTimers(300));
    ASSERT_TRUE(testdesk::windowManagerCaughtUp(&other));
    ASSERT_TRUE(testpointer::caughtUp());
    EXPECT_EQ(activeWindow(), active);
}

// The welcome card holds the keyboard when it comes up: Return from the real keyboard starts.
TEST_F(TourX11, ReturnOnTheWelcomeCardStarts)
{
    launch();
    ASSERT_NE(run, nullptr);
    TourWindows *w = run->windows();
    WAIT_FOR(w->welcome().visible(), 3000);
    WAIT_FOR(QGuiApplication::focusWindow() == w->welcome().window()->windowHandle(), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    WAIT_FOR(run->step() == TourPort::Step::keys, 3000);
    EXPECT_FALSE(w->welcome().visible());
}

// Another application in front during a join step: the join card goes right under its window
// (not under everything) and comes back on top after.
TEST_F(TourX11, JoinCardStandsAsideUnderTheActiveWindow)
{
    Neighbour beneath; // a window further down, as a desktop's would be
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    Neighbour other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    launch();
    ASSERT_NE(run, nullptr);
    TourWindows *w = run->windows();
    WAIT_FOR(w->welcome().visible(), 3000);
    run->beginInvite(QStringLiteral("varno://j/abcd1234"), false);
    WAIT_FOR(w->join().visible(), 3000);
    // The card is up and at rest and the window manager has done what it asked (its activation
    // among it), so the activation below comes last.
    ASSERT_TRUE(testpointer::settled(w->join().window())) << "the card never came to rest";
    ASSERT_TRUE(testdesk::windowManagerCaughtUp(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 3000));
    WAIT_FOR(activeWindow() == other.winId(), 3000);

    const quint64 join = w->join().window()->winId();
    const quint64 frame = topLevelOf(&other);
    ASSERT_NE(frame, 0u);
    EXPECT_GT(stacking().indexOf(join), stacking().indexOf(frame)) << "on top while the tour is in front";
    w->setAside(true);
    WAIT_FOR(stacking().indexOf(join) == stacking().indexOf(frame) - 1, 2000);
    EXPECT_GT(stacking().indexOf(join), stacking().indexOf(topLevelOf(&beneath))) << "not under everything";
    EXPECT_TRUE(w->dim() == nullptr || !w->dim()->isVisible());

    w->setAside(false);
    WAIT_FOR(stacking().indexOf(join) > stacking().indexOf(frame), 2000);
    WAIT_FOR(w->dim() && w->dim()->isVisible(), 2000);

    // A click on the tint does nothing, and leaves the card above it.
    ASSERT_TRUE(testpointer::settled(w->dim())) << "the tint never came to rest";
    clickAt(QPoint(20, 780));
    ASSERT_TRUE(testpointer::caughtUp());
    EXPECT_GT(stacking().indexOf(join), stacking().indexOf(w->dim()->winId()));
    EXPECT_EQ(other.presses, 0);
    EXPECT_EQ(run->step(), TourPort::Step::joinSheet);
}

// "쓰는 법 다시 보기 · 보기" in the account pane brings the welcome card back.
TEST_F(TourX11, ReplayFromTheAccountPaneShowsTheWelcomeCard)
{
    seed(R"({"version":1,"onboarded":true,"userName":"민지","tours":["personal"]})");
    launch();
    ASSERT_NE(run, nullptr);
    TourWindows *w = run->windows();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(app->window(), nullptr);
    WAIT_FOR(app->window()->isVisible(), 3000);
    EXPECT_FALSE(run->active());
    app->openWorkspace(Pane::account);
    QWidget *see = nullptr;
    WAIT_FOR((see = app->window()->findChild<QWidget *>(QStringLiteral("replayTour"))) && see->isVisible(), 3000);
    QString why;
    ASSERT_TRUE(testpointer::clickOn(see, &why)) << why.toStdString();
    WAIT_FOR(run->active() && run->step() == TourPort::Step::welcome, 3000);
    WAIT_FOR(w->welcome().visible(), 3000);
    EXPECT_EQ(run->tour().mode(), TourMode::personal);
    EXPECT_TRUE(app->store().s().onboarded) << "a replay takes nothing back";
}

// Where another program holds Alt+Space the tour says so in its own words, and no message box
// opens over it: not over the keys card, the guided sheet, the folder card, nor the first tip.
TEST_F(TourX11, HeldKeyIsToldByTheTourNotByAMessageBox)
{
    hotKeys.answer = platform::HotKeyBackend::Grab::Conflict;
    launch();
    ASSERT_NE(run, nullptr);
    TourWindows *w = run->windows();
    WAIT_FOR(w->welcome().visible(), 3000);
    run->controller()->start();
    WAIT_FOR(run->step() == TourPort::Step::keys && w->coach().visible(), 3000);
    const QString heldHint = tourviews::CoachCard::keysHint(true);
    EXPECT_TRUE(labelTexts(w->coach().card()).contains(heldHint)) << labelTexts(w->coach().card()).join(u" | ").toStdString();

    // The guided sheet does not offer the key either.
    run->openSheet();
    CaptureModel *sheet = captureModelOf(app->capture());
    ASSERT_NE(sheet, nullptr);
    WAIT_FOR(sheet->tour().has_value(), 3000);
    EXPECT_TRUE(sheet->tour()->hotKeyHeld);
    const QString hint = kit::PlainText::wholeText(tourSheetView(*sheet, *sheet->tour()).hint);
    EXPECT_FALSE(hint.contains(QStringLiteral("어느 앱에서든"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("다른 프로그램"))) << hint.toStdString();
    app->capture()->hide();
    WAIT_FOR(run->step() == TourPort::Step::keys, 3000);

    // The folder card's key picture says the same.
    run->tour().setStep(TourStep::folder);
    WAIT_FOR(w->coach().signature().startsWith(QStringLiteral("folder")), 3000);
    EXPECT_TRUE(labelTexts(w->coach().card()).contains(heldHint));

    // The first tip in the main window, and no box over it.
    run->controller()->openApp();
    WAIT_FOR(app->window() && app->window()->isVisible(), 3000);
    // What the window's showing set off has run: the box would be up by now.
    ASSERT_TRUE(testwait::pastTimers(500));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(top);
        EXPECT_FALSE(box && box->objectName() == QStringLiteral("hotKeyConflict") && box->isVisible());
    }
}

// Without a tray (this program runs with none) the pinned card does not point at the top.
TEST_F(TourX11, PinnedCardWithoutATrayPointsNowhere)
{
    launch();
    ASSERT_NE(run, nullptr);
    TourWindows *w = run->windows();
    WAIT_FOR(w->welcome().visible(), 3000);
    run->tour().setStep(TourStep::pinned);
    WAIT_FOR(w->coach().visible() && w->coach().signature().startsWith(QStringLiteral("pinned")), 3000);
    const QStringList texts = labelTexts(w->coach().card());
    for (const QString &t : texts)
        EXPECT_FALSE(t.contains(QStringLiteral("↑"))) << t.toStdString();
    EXPECT_NE(buttonNamed(w->coach().card(), QStringLiteral("다음")), nullptr) << "the way on stays";
}

// The welcome card's code field shows an example while empty, even with the keyboard in it, and
// its error line stays with the typed text when the entry closes and opens again.
TEST_F(TourX11, WelcomeCodeFieldShowsItsExampleAndKeepsItsError)
{
    launch();
    ASSERT_NE(run, nullptr);
    TourWindows *w = run->windows();
    WAIT_FOR(w->welcome().visible(), 3000);
    auto *card = qobject_cast<tourviews::WelcomeCard *>(w->welcome().card());
    ASSERT_NE(card, nullptr);
    QWidget *join = controlNamed(card, QStringLiteral("초대 코드로 참여"));
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(testpointer::settled(join)) << "the card never came to rest";
    clickAt(join->mapToGlobal(join->rect().center()));
    text::RuledField *field = card->codeField();
    WAIT_FOR(field->isVisible() && field->hasFocus(), 3000);
    EXPECT_TRUE(field->placeholderShown());
    EXPECT_TRUE(field->look().placeholder.startsWith(QUrl(Store::kInviteSite).host() + QStringLiteral("/j/")))
        << field->look().placeholder.toStdString();

    xdotool({QStringLiteral("type"), QStringLiteral("zz")});
    WAIT_FOR(field->text() == QStringLiteral("zz"), 3000);
    EXPECT_FALSE(field->placeholderShown()) << "not kept while typing";
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    WAIT_FOR(run->tour().codeError(), 3000);
    auto errorShown = [&] { return labelTexts(card).contains(QStringLiteral("코드를 다시 확인해 주세요.")); };
    WAIT_FOR(errorShown(), 3000);

    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    WAIT_FOR(!run->tour().codeEntry() && !card->codeEntry(), 3000);
    EXPECT_TRUE(run->tour().codeError());
    join = controlNamed(card, QStringLiteral("초대 코드로 참여"));
    ASSERT_NE(join, nullptr);
    // The link came back under the pointer: once the card has come to rest after the entry
    // closed, a click there acts.
    ASSERT_TRUE(testpointer::settled(join)) << "the card never came to rest";
    clickAt(join->mapToGlobal(join->rect().center()));
    WAIT_FOR(card->codeEntry(), 3000);
    EXPECT_TRUE(errorShown()) << "the error comes back with the entry";
    EXPECT_EQ(field->text(), QStringLiteral("zz"));
}

// Last, as it stops the compositor: a bare desktop gets the cards without margins, shaped to
// their corners, and neither dim nor flight; the welcome card still takes Return.
TEST_F(TourX11, WithoutACompositorCardsAreBare)
{
    ASSERT_TRUE(desktop->stopCompositor());
    WAIT_FOR(!tourCompositing(), 3000);
    launch();
    ASSERT_NE(run, nullptr);
    TourWindows *w = run->windows();
    WAIT_FOR(w->welcome().visible(), 3000);
    EXPECT_EQ(w->welcome().window()->margin(), 0);
    EXPECT_FALSE(w->welcome().window()->mask().isEmpty()) << "cut to the card's corners";
    WAIT_FOR(QGuiApplication::focusWindow() == w->welcome().window()->windowHandle(), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    WAIT_FOR(run->step() != TourPort::Step::welcome, 3000);
    EXPECT_EQ(w->flyPanel(), nullptr);
    WAIT_FOR(w->coach().visible(), 3000);

    run->beginInvite(QStringLiteral("varno://j/abcd1234"), false);
    WAIT_FOR(w->join().visible(), 3000);
    EXPECT_TRUE(w->dim() == nullptr || !w->dim()->isVisible());
}

