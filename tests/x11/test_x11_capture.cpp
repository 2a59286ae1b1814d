// Quick capture of the real application under a window manager, with and without a compositor:
// a stray click beside the card closes the floating panel and keeps the typed line either way,
// a cold `varno --capture` opens the floating panel, not the main window, and a line typed right
// after the capture key over an xterm lands whole in the panel. In the window, with
// 50 folders, at the default size (940 × 706) and the least (760 × 560), through the pointer:
// the dim covers the sidebar too, the folder strip keeps what it announces in view, and the
// floating "+" never covers an open popover's controls.
#include "platform/X11.h"
#include "support/Wait.h"
#include "support/SuiteDesktop.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "support/LineTerm.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/tour/Tour.h"
#include "ui/tour/TourRun.h"
#include "ui/tour/TourWindows.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorkspaceControls.h"
#include "ui/workspace/WorksPopovers.h"
#include "ui/workspace/WorksView.h"
#include "ui/workspace/WorkspaceView.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

using namespace varno;
using testterm::LineTerm;
using testterm::saved;
using testterm::xdotool;


namespace {

class CaptureX11 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Without the window manager's own Alt+Space window menu, which would hold the key.
        ASSERT_TRUE(desktop.startWindowManager(testdesk::openboxConfigWithoutAltSpace(rc.path())));
        if (GetParam()) {
            ASSERT_TRUE(desktop.startCompositor());
        }
    }
    QTemporaryDir rc;
    testdesk::Desktop desktop;
};

TEST_P(CaptureX11, AStrayClickBesideTheCardKeepsTheTypedLine)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    auto *panel = dynamic_cast<capture::CapturePanel *>(app.capture());
    ASSERT_NE(panel, nullptr);
    // Another program in front: capture opens as the floating panel.
    // The main window first: shown late, it would take the keyboard from the other one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window(), testwait::scaled(5000)));
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setGeometry(20, 500, 300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, testwait::scaled(3000)));
    WAIT_FOR(platform::x11::activeWindow() == quint32(other.winId()), 3000);

    app.showCapture(std::nullopt);
    WAIT_FOR(panel->panelVisible() && panel->panelWindow()->isActiveWindow(), 3000);
    ASSERT_FALSE(panel->inApp());
    WAIT_FOR(panel->panelWindow()->isAncestorOf(QApplication::focusWidget()), 3000);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("call mom")});
    WAIT_FOR(panel->model().text() == QStringLiteral("call mom"), 3000);

    // Beside the card: on the dim with a compositor, on the other program without one.
    const QPoint beside = other.mapToGlobal(QPoint(150, 100));
    ASSERT_TRUE(testpointer::arriveAt(beside));
    ASSERT_TRUE(testpointer::click());
    WAIT_FOR(!panel->panelVisible(), 3000);

    app.showCapture(std::nullopt);
    WAIT_FOR(panel->panelVisible(), 3000);
    // Offered beside an empty field; ↑ brings it back.
    EXPECT_TRUE(panel->model().text().isEmpty());
    ASSERT_FALSE(panel->model().drafts().isEmpty());
    EXPECT_EQ(panel->model().drafts().first().text, QStringLiteral("call mom"));
    panel->model().recallDraft();
    EXPECT_EQ(panel->model().text(), QStringLiteral("call mom"));
    // Escape puts a line brought back back; emptying it is the deliberate way to drop it.
    panel->dismiss();
    app.showCapture(std::nullopt);
    WAIT_FOR(panel->panelVisible(), 3000);
    EXPECT_TRUE(panel->model().text().isEmpty());
    ASSERT_EQ(panel->model().drafts().size(), 1);
    EXPECT_EQ(panel->model().drafts().first().text, QStringLiteral("call mom"));
    panel->model().recallDraft();
    panel->model().setText(QString());
    panel->dismiss();
    app.showCapture(std::nullopt);
    WAIT_FOR(panel->panelVisible(), 3000);
    EXPECT_TRUE(panel->model().text().isEmpty());
    EXPECT_TRUE(panel->model().drafts().isEmpty());
    panel->dismiss();
    real.terminate();
}

// Launched by the desktop action with nothing running: the floating panel over the program in
// front, the main window left unshown; Escape leaves that program as it was.
TEST_P(CaptureX11, AColdCaptureLaunchOpensTheFloatingPanel)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch({.arguments = {QStringLiteral("--capture")}});
    auto *panel = dynamic_cast<capture::CapturePanel *>(app.capture());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(testwait::pastTimers(600)); // what the start put off has run
    EXPECT_FALSE(app.window()->isVisible());
    app.toggleCapture();
    WAIT_FOR(panel->panelVisible(), 3000);
    EXPECT_FALSE(panel->inApp());
    EXPECT_FALSE(app.window()->isVisible());
    panel->dismiss();
    real.terminate();
}

// The person leaves the main window for another program and presses the key at once: the
// floating panel opens over that program, not the sheet in the window now behind it.
TEST_P(CaptureX11, TheKeyRightAfterSwitchingAwayOpensTheFloatingPanel)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch({.realHotKeys = true});
    auto *panel = dynamic_cast<capture::CapturePanel *>(app.capture());
    ASSERT_NE(panel, nullptr);
    app.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window(), testwait::scaled(5000)));
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("300x100+900+500"),
                                             QStringLiteral("other program")});
    ASSERT_TRUE(other.waitForStarted());
    QString otherId;
    ASSERT_TRUE(waitFor([&] {
        QProcess find;
        find.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--class"), QStringLiteral("xmessage")});
        find.waitForFinished();
        otherId = QString::fromLatin1(find.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0);
        return !otherId.isEmpty();
    }, 5000));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        app.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window(), testwait::scaled(5000)));
        // Both in one run: the switch and the key reach this process in the same turn, as a
        // quick hand's do.
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherId, QStringLiteral("key"),
                 QStringLiteral("alt+space")});
        WAIT_FOR(panel->panelVisible() || panel->inApp(), 3000);
        EXPECT_FALSE(panel->inApp()) << "capture opened in the window behind the other program";
        WAIT_FOR(panel->panelVisible() && panel->panelWindow()->isActiveWindow(), 3000);
        panel->dismiss();
        WAIT_FOR(!panel->panelVisible() && !panel->inApp(), 3000);
    }
    other.terminate();
    other.waitForFinished();
    real.terminate();
}

// A quick hand types the line right after the capture key, over an xterm: every key reaches the
// panel, in order, and none the xterm, though the panel took a while to take the keyboard.
TEST_P(CaptureX11, KeysTypedRightAfterTheKeyLandWholeInThePanel)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch({.realHotKeys = true});
    auto *panel = dynamic_cast<capture::CapturePanel *>(app.capture());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(testwait::pastTimers(600)); // the panel is built
    LineTerm term;
    term.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    const QStringList lines = {QStringLiteral("quick note"), QStringLiteral("buy milk today")};
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        term.activate();
        // One run, no pause: the keys are on their way before the panel is even mapped.
        xdotool({QStringLiteral("key"), QStringLiteral("alt+space"), QStringLiteral("type"), QStringLiteral("--delay"),
                 QStringLiteral("1"), line});
        ASSERT_TRUE(testwait::until([&] { return panel->panelVisible() && panel->panelWindow()->isActiveWindow(); }, 3000))
            << "visible " << panel->panelVisible() << " text " << panel->model().text().toStdString()
            << " active " << platform::x11::activeWindow() << " qt "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none")
            << " focus " << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName().toStdString() : "none")
            << " state " << int(QGuiApplication::applicationState());
        ASSERT_TRUE(testwait::until([&] { return panel->model().text() == line; }, 3000))
            << "the panel has: " << panel->model().text().toStdString() << "; the xterm: " << term.typed().toStdString();
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        WAIT_FOR(saved(app, line), 3000);
        panel->dismiss();
        WAIT_FOR(!panel->panelVisible(), 3000);
    }

    // The chord held down past the keyboard's repeat delay: its repeats neither close the panel
    // (each grabs the keyboard for a moment) nor type spaces, and the line typed after it lands.
    term.activate();
    xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("keydown"), QStringLiteral("space")});
    ASSERT_TRUE(testwait::until([&] { return panel->panelVisible() && panel->panelWindow()->isActiveWindow(); }, 3000));
    QTest::qWait(1200); // the person's thumb stays on the key; the server repeats it from 660 ms
    xdotool({QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("keyup"), QStringLiteral("alt"),
             QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), QStringLiteral("held chord")});
    ASSERT_TRUE(testwait::until([&] { return panel->model().text() == QStringLiteral("held chord"); }, 3000))
        << "visible " << panel->panelVisible() << " the panel has: " << panel->model().text().toStdString()
        << "; the xterm: " << term.typed().toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    WAIT_FOR(saved(app, QStringLiteral("held chord")), 3000);
    panel->dismiss();
    WAIT_FOR(!panel->panelVisible(), 3000);

    // The xterm's first line is the one typed for it now: it got none of the others' keys.
    EXPECT_EQ(term.linesBefore("marker"), QStringLiteral("marker\n")) << "keys meant for the panel reached the xterm";
    real.terminate();
}

// The key pressed while nothing can open (the tour's welcome card holds the desktop): the line
// typed right after it is the program in front's, whole, and no card is saved.
TEST_P(CaptureX11, KeysTypedRightAfterAKeyThatOpensNothingReachTheProgramInFront)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    // Team sync as the application makes it (no server): the tour's windows come with it.
    AppDelegate &app = real.launch({.teamSync = true, .realHotKeys = true});
    auto *panel = dynamic_cast<capture::CapturePanel *>(app.capture());
    ASSERT_NE(panel, nullptr);
    auto &tour = *static_cast<tour::TourRun *>(&app.tour());
    ASSERT_TRUE(tour.available());
    tour.tour().onReplay();
    WAIT_FOR(tour.windows()->welcome().visible(), 3000);
    // The card asks for the keyboard for a while after it came up (unmanaged with a compositor).
    WAIT_FOR(QGuiApplication::focusWindow() == tour.windows()->welcome().window()->windowHandle(), 3000);
    ASSERT_TRUE(testwait::pastTimers(900));
    LineTerm term;
    term.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    term.activate();
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space"), QStringLiteral("type"), QStringLiteral("--delay"),
             QStringLiteral("1"), QStringLiteral("smoke line")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_EQ(term.linesBefore("marker"), QStringLiteral("smoke line\nmarker\n"));
    EXPECT_FALSE(panel->panelVisible());
    EXPECT_FALSE(saved(app, QStringLiteral("smoke line")));
    real.terminate();
}

INSTANTIATE_TEST_SUITE_P(Compositor, CaptureX11, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "composited" : "bare"; });

// ---- in the window, with many folders, at both sizes

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString folderName(int i)
{
    return QStringLiteral("폴더 %1").arg(i, 2, 10, QLatin1Char('0'));
}

// 50 folders of a few cards each, and a few cards in the inbox.
QByteArray fiftyFolders()
{
    QJsonObject s = QJsonDocument::fromJson(testapp::kOnboarded).object();
    QJsonArray order;
    QJsonObject folders;
    const QString at = QStringLiteral("2026-03-01T00:00:00Z");
    const auto cards = [&](const QString &what, int n) {
        QJsonArray list;
        for (int c = 0; c < n; ++c)
            list.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                    {"text", QStringLiteral("%1 %2").arg(what).arg(c)},
                                    {"createdAt", at},
                                    {"note", QString()}});
        return list;
    };
    s.insert("inbox", cards(QStringLiteral("inbox card"), 3));
    for (int f = 1; f <= 50; ++f) {
        order.append(folderName(f));
        folders.insert(folderName(f), cards(QStringLiteral("card of %1").arg(f), 4));
    }
    s.insert("folderOrder", order);
    s.insert("folders", folders);
    return QJsonDocument(s).toJson(QJsonDocument::Compact);
}

class CaptureWindowX11 : public testdesk::OnOneDesktop<::testing::TestWithParam<QSize>> {
protected:
    void launch()
    {
        ASSERT_TRUE(real.seed(fiftyFolders()));
        app = &real.launch();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
        app->window()->resize(GetParam());
        WAIT_FOR(app->window()->size() == GetParam(), 1000);
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
        workspace = qobject_cast<workspace::WorkspaceView *>(app->window()->centralWidget());
        ASSERT_NE(workspace, nullptr);
        panel = dynamic_cast<capture::CapturePanel *>(app->capture());
        ASSERT_NE(panel, nullptr);
    }
    // Ctrl+N, as a person opens capture in the window; the card up and holding the keyboard.
    void openInWindow()
    {
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+n")});
        WAIT_FOR(panel->inApp() && workspace->layer(workspace::Layer::capture), 3000);
        overlay = workspace->layer(workspace::Layer::capture);
        sheet = overlay->findChild<capture::CaptureSheet *>();
        ASSERT_NE(sheet, nullptr);
        WAIT_FOR(overlay->isVisible() && sheet->field()->hasFocus(), 3000);
    }
    // `w` shows whole in the folder strip, inside the card, inside the window, and a press on
    // its middle lands on it.
    void expectInView(QWidget *w, const char *what)
    {
        SCOPED_TRACE(what);
        ASSERT_NE(w, nullptr);
        WAIT_FOR(w->isVisible() && globalRect(sheet->strip()->viewport()).contains(globalRect(w)), 2000);
        const QRect card = sheet->cardRect().translated(sheet->mapToGlobal(QPoint(0, 0)));
        EXPECT_TRUE(card.contains(globalRect(w))) << globalRect(w).x() << ".." << globalRect(w).right() << " in "
                                                  << card.x() << ".." << card.right();
        EXPECT_TRUE(globalRect(app->window()).contains(globalRect(w)));
        EXPECT_TRUE(testpointer::hits(w, globalRect(w).center()));
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    workspace::WorkspaceView *workspace = nullptr;
    capture::CapturePanel *panel = nullptr;
    QWidget *overlay = nullptr;
    capture::CaptureSheet *sheet = nullptr;
};

// The dim lies over the whole workspace: the sidebar's rows are under it, a click on one closes
// the capture (what was typed waits for the next showing, as after a click on the dim) and leaves
// the pane as it was; while the card is up, the keys stay with it.
TEST_P(CaptureWindowX11, TheDimCoversTheSidebarAndHoldsTheKeyboard)
{
    launch();
    openInWindow();
    EXPECT_EQ(globalRect(overlay), globalRect(workspace));
    const QRect card = sheet->cardRect().translated(sheet->mapToGlobal(QPoint(0, 0)));
    EXPECT_TRUE(globalRect(app->window()).contains(card));
    EXPECT_EQ(card.top() - globalRect(workspace).top(), 72);

    // A pane that comes up under the card (an assistant's move, say; the window's own commands
    // close the capture first) does not take the keyboard from it.
    app->ui().go(Pane::works);
    WAIT_FOR(app->ui().pane() == Pane::works && qobject_cast<workspace::WorksView *>(workspace->paneWidget()), 3000);
    ASSERT_TRUE(testwait::pastTimers(100)); // what the pane put off (its focus, say) has run
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("buy milk")});
    WAIT_FOR(panel->model().text() == QStringLiteral("buy milk"), 3000);
    EXPECT_TRUE(sheet->field()->hasFocus());

    app->ui().go(Pane::now);
    WAIT_FOR(app->ui().pane() == Pane::now, 3000);

    // The sidebar's "할 일" lies under the dim: the press lands on the dim, not on the row. (Its
    // start: in the least window the card, centred in the window, covers the row's middle.)
    QWidget *row = workspace->sidebar()->worksRow();
    const QPoint at = row->mapToGlobal(QPoint(24, row->height() / 2));
    ASSERT_FALSE(card.contains(at));
    ASSERT_TRUE(testpointer::arriveAt(at));
    EXPECT_FALSE(testpointer::hits(row, at));
    EXPECT_TRUE(testpointer::hits(overlay, at)) << "a press would hit "
        << (QApplication::widgetAt(at) ? QApplication::widgetAt(at)->metaObject()->className() : "nothing");
    ASSERT_TRUE(testpointer::click());
    WAIT_FOR(!panel->inApp() && !app->ui().captureOpen(), 3000);
    ASSERT_TRUE(testpointer::caughtUp());
    EXPECT_EQ(app->ui().pane(), Pane::now) << "the click went through to the sidebar";
    EXPECT_EQ(app->store().s().inbox.size(), 3) << "nothing was saved";

    // Escape closes it wherever the keyboard was; a line brought back it puts back, one emptied
    // is gone.
    openInWindow();
    EXPECT_TRUE(panel->model().text().isEmpty());
    ASSERT_FALSE(panel->model().drafts().isEmpty());
    EXPECT_EQ(panel->model().drafts().first().text, QStringLiteral("buy milk"));
    xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    WAIT_FOR(panel->model().text() == QStringLiteral("buy milk"), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    WAIT_FOR(!panel->inApp(), 3000);
    openInWindow();
    EXPECT_TRUE(panel->model().text().isEmpty());
    ASSERT_FALSE(panel->model().drafts().isEmpty());
    EXPECT_EQ(panel->model().drafts().first().text, QStringLiteral("buy milk"));
    xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    WAIT_FOR(panel->model().text() == QStringLiteral("buy milk"), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"), QStringLiteral("Escape")});
    WAIT_FOR(!panel->inApp(), 3000);
    openInWindow();
    EXPECT_TRUE(panel->model().text().isEmpty());
    EXPECT_TRUE(panel->model().drafts().isEmpty());
    real.terminate();
}

// What the strip announces ("+ #… 새 폴더"), highlights (a typed folder) or picks (Tab) is
// scrolled into the card, also far along 50 chips.
TEST_P(CaptureWindowX11, TheFolderStripKeepsWhatItAnnouncesInView)
{
    launch();
    openInWindow();
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("buy milk #groceries")});
    WAIT_FOR(panel->model().newTag() == QStringLiteral("groceries"), 3000);
    expectInView(sheet->newFolderPill(), "the new folder's pill");

    // Back to nothing announced: the strip's start, "폴더" and the first chips.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    WAIT_FOR(panel->model().text().isEmpty(), 3000);
    WAIT_FOR(sheet->strip()->horizontalScrollBar()->value() == 0, 2000);

    panel->model().setText(QStringLiteral("#") + folderName(37));
    WAIT_FOR(panel->model().typedFolder() == folderName(37), 3000);
    QWidget *typed = sheet->chipWidget(folderName(37));
    expectInView(typed, "the typed folder's chip");

    panel->model().setText(QString());
    WAIT_FOR(panel->model().text().isEmpty(), 3000);
    for (int i = 0; i < 12; ++i)
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    WAIT_FOR(panel->model().picked() == folderName(12), 3000);
    expectInView(sheet->chipWidget(folderName(12)), "the chip Tab picked");
    // Clicked where it shows, it drops the pick.
    ASSERT_TRUE(testpointer::arriveAt(globalRect(sheet->chipWidget(folderName(12))).center()));
    ASSERT_TRUE(testpointer::click());
    WAIT_FOR(!panel->model().picked(), 3000);

    // The floating sheet keeps its strip the same way.
    panel->dismiss();
    WAIT_FOR(!panel->inApp(), 3000);
    panel->show();
    WAIT_FOR(panel->panelVisible(), 3000);
    sheet = panel->sheet();
    panel->model().setText(QStringLiteral("buy milk #groceries"));
    WAIT_FOR(panel->model().newTag() == QStringLiteral("groceries"), 3000);
    WAIT_FOR(globalRect(sheet->strip()->viewport()).contains(globalRect(sheet->newFolderPill())), 2000);
    panel->dismiss();
    real.terminate();
}

// The import popover over the works list, at the window's bottom right where the "+" floats:
// the end of its button takes the press, and the press imports the ticked card.
TEST_P(CaptureWindowX11, TheCaptureButtonLiesUnderAnOpenPopover)
{
    launch();
    app->ui().go(Pane::works);
    WAIT_FOR(qobject_cast<workspace::WorksView *>(workspace->paneWidget()), 2000);
    auto *works = qobject_cast<workspace::WorksView *>(workspace->paneWidget());
    WAIT_FOR(workspace->layer(workspace::Layer::fab) && workspace->layer(workspace::Layer::fab)->isVisible(), 2000);
    const QString into = folderName(50);
    app->ui().setWorksSeg(into);
    app->ui().setPickFor(into);
    WAIT_FOR(works->list()->importPopover() && works->list()->importPopover()->isVisible(), 3000);
    workspace::ImportPopover *pop = works->list()->importPopover();
    ASSERT_FALSE(app->store().s().inbox.isEmpty());
    const QUuid card = app->store().s().inbox.first().id;
    pop->toggle(card);
    QWidget *button = pop->findChild<QWidget *>(QStringLiteral("importButton"));
    ASSERT_NE(button, nullptr);
    WAIT_FOR(pop->buttonText() == QStringLiteral("1개 가져오기"), 2000);
    ASSERT_TRUE(testpointer::settled(pop)) << "the popover never came to rest";
    EXPECT_NE(workspace->layer(workspace::Layer::fab), nullptr) << "the button still floats beside it";

    // The button's far end, where the "+" would be, then its middle: each lands on the button.
    QString why;
    ASSERT_TRUE(testpointer::reach(button, QPoint(button->width() - 4, button->height() / 2), 1000, &why))
        << why.toStdString();
    ASSERT_TRUE(testpointer::click());
    WAIT_FOR(!app->ui().pickFor(), 3000);
    bool moved = false;
    for (const Card &c : app->store().s().folders.value(into))
        moved = moved || c.id == card;
    EXPECT_TRUE(moved) << "the ticked card went into " << into.toStdString();
    EXPECT_FALSE(panel->inApp()) << "the press opened capture instead";
    real.terminate();
}

INSTANTIATE_TEST_SUITE_P(Sizes, CaptureWindowX11, ::testing::Values(QSize(940, 706), QSize(760, 560)),
                         [](const auto &info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

} // namespace
