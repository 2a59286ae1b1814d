// The capture key when the app cannot answer, in the composed application under openbox with a
// compositor and the real key grab, an xterm in front: no window of the app's takes a click or a
// key while it is stopped or its UI thread stalls, a press granted just before the app stops
// opens nothing when it is back, and the key outlives the process that holds it. When it answers
// again the windows that were up are up as they were, the keyboard stays where the person put it,
// and the keys typed into the panel meanwhile are its line's.
#include "app/HotKey.h"
#include "app/UIState.h"
#include "store/Store.h"
#include "platform/HotKeyBackend.h"
#include "platform/X11.h"
#include "platform/X11KeyHold.h"
#include "support/Desktop.h"
#include "support/LineTerm.h"
#include "support/RealApp.h"
#include "support/StopApp.h"
#include "support/StopsDesk.h"
#include "support/TypeAtOnce.h"
#include "support/Wait.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"
#include "ui/menubar/MenuPopoverPanel.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/menubar/StatusPill.h"
#include "ui/now/CheckInPanel.h"
#include "ui/parts/NotifyFloating.h"
#include "ui/tour/TourRun.h"
#include "ui/tour/TourWindows.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

using namespace varno;
using testterm::cardTexts;
using testterm::LineTerm;
using testterm::newCards;
using testterm::words;
using testterm::xdotool;
using teststop::readAll;
using teststop::Stop;
using teststop::whileStopped;
using namespace teststop;

namespace {

using teststop::CaptureStopsX11;

// The key holder: the child of this process that runs this program.
QList<int> holders()
{
    QList<int> out;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString &child : readAll(tasks.filePath(task + QStringLiteral("/children"))).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget();
            if (exe == self)
                out.append(child.toInt());
        }
    }
    return out;
}

// Whether `pid` is a child not yet reaped (a zombie).
bool zombie(int pid)
{
    const QString stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    return close > 0 && stat.mid(close + 2, 1) == QLatin1String("Z");
}

class CaptureStopsTable : public CaptureStopsX11, public ::testing::WithParamInterface<Stop> {};

// The panel up mid-line over an xterm, and the app stopped or its UI thread stalled for 3 s: 1.3 s
// on a click on a second xterm lands on it, not on the dim, and the line typed then reaches it;
// once the app is back nothing opens, nothing is filed, and the line typed in the panel (before the
// stop and while it still showed) waits whole as a draft. The key works again after.
TEST_P(CaptureStopsTable, AnAppThatCannotAnswerTakesNoClickAndNoKey)
{
    LineTerm front, clicked;
    front.start();
    clicked.start(QStringLiteral("clicked-term"), QStringLiteral("60x6+600+560"));
    if (IsSkipped() || HasFatalFailure())
        return;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        front.activate();
        const QStringList cards = cardTexts(*app);
        openPanel();
        const QString begun = QStringLiteral("mid stop %1").arg(round);
        xdotool(words({"type", "--delay", "20"}) + QStringList{begun});
        WAIT_FOR(panel->model().text() == begun, 3000);
        const uint32_t dim = uint32_t(panel->dimWindow()->winId());
        const uint32_t card = uint32_t(panel->panelWindow()->winId());
        const QString line = QStringLiteral("clicked %1").arg(round);
        const QString before = clicked.typed();
        const QString frontBefore = front.typed();
        const QString seen = clicked.typedFile() + QStringLiteral(".seen");
        const QString under = clicked.typedFile() + QStringLiteral(".under");
        QFile::remove(under);
        whileStopped(GetParam(), 3000,
                     QStringLiteral("sleep 0.2; xdotool type --delay 20 \"$6\"; xdotool key Return; sleep 0.9; xdotool mousemove --window \"$1\" 40 30 sleep 0.1 getmouselocation --shell "
                                    "> \"$4.part\"; mv \"$4.part\" \"$4\"; xdotool click 1 sleep 0.2 type --delay 20 \"$5\"; "
                                    "xdotool key Return; sleep 0.4; cp \"$2\" \"$3.part\" || : > \"$3.part\"; mv \"$3.part\" \"$3\""),
                     {clicked.id, clicked.typedFile(), seen, under, line, QStringLiteral(" rest")}, seen);
        const QString where = readAll(under);
        const uint32_t below = where.section(QStringLiteral("WINDOW="), 1, 1).section(QLatin1Char('\n'), 0, 0).toUInt();
        EXPECT_NE(below, 0u) << where.toStdString();
        EXPECT_TRUE(below != dim && below != card && !ours(below))
            << "a window of the app's lay under the pointer: " << where.toStdString();
        EXPECT_EQ(readAll(seen).mid(before.size()), line + QLatin1Char('\n')) << "the clicked xterm did not get the line";
        // Back: the panel and its dim are gone, nothing opens by itself, the line begun waits.
        WAIT_FOR(!panel->panelVisible() && !panel->dimWindow()->isVisible(), 3000);
        ASSERT_TRUE(testwait::pastTimers(800));
        EXPECT_FALSE(panel->panelVisible());
        EXPECT_FALSE(panel->inApp());
        // The keys typed into the panel while it still showed are lost nowhere: those the app was
        // sent join the line's draft (all of them when only its UI thread stalled), and those the
        // server held for its grab go on to the terminal the person was in; their Return files
        // nothing.
        QString kept;
        for (const capture::CaptureModel::Draft &d : panel->model().drafts())
            if (d.text.startsWith(begun))
                kept = d.text.mid(begun.size());
        const QString toFront = front.typed().mid(frontBefore.size());
        EXPECT_EQ(kept + QString(toFront).remove(u'\n'), QStringLiteral(" rest"))
            << "drafts: " << draftList().toStdString() << "; the terminal got: " << toFront.toStdString();
        // All of them, the process stopped or not: the holder kept those typed after it took the
        // panel, and handed them over.
        EXPECT_TRUE(drafted(begun + QStringLiteral(" rest"))) << draftList().toStdString();
        EXPECT_EQ(newCards(*app, cards), QStringList());
        // The keyboard stays in the xterm the person clicked: a line typed now reaches it, not the
        // one the panel came over.
        const QString later = QStringLiteral("later %1").arg(round);
        const QString frontAtReturn = front.typed();
        xdotool(words({"type", "--delay", "20"}) + QStringList{later});
        xdotool(words({"key", "Return"}));
        WAIT_FOR(clicked.typed().endsWith(later + QLatin1Char('\n')), 3000);
        EXPECT_EQ(front.typed(), frontAtReturn) << "the keyboard went back to the xterm the person had left";
        EXPECT_EQ(clicked.linesBefore("marker").mid(before.size()),
                  line + QLatin1Char('\n') + later + QStringLiteral("\nmarker\n"));
        // The key works as always.
        front.activate();
        openPanel();
        closeCapture();
    }
}

// The key pressed over an xterm, granted, and the app stopped or stalled before its panel shows
// (as a debugger's stop or a long turn lands): the line typed on reaches the xterm, and once the
// app is back no panel comes over it.
TEST_P(CaptureStopsTable, AShowingThatComesLateOpensNothing)
{
    LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    // Ahead of the app's own answer to the key: the stop comes after the press is granted.
    bool stopNext = false;
    const QString line = QStringLiteral("late showing");
    const QString seen = front.typedFile() + QStringLiteral(".seen");
    QString before;
    QObject::connect(backend.get(), &platform::HotKeyBackend::pressed, backend.get(), [&] {
        if (!std::exchange(stopNext, false))
            return;
        // What the xterm has once the press's second is over, the app still stopped.
        whileStopped(GetParam(), GetParam() == Stop::process ? 3000 : 2000,
                     QStringLiteral("sleep 0.1; xdotool type --delay 20 \"$1\"; xdotool key Return; sleep 1.2; "
                                    "cp \"$2\" \"$3.part\" || : > \"$3.part\"; mv \"$3.part\" \"$3\""),
                     {line, front.typedFile(), seen}, seen);
    });
    HotKey::setBackend(backend.get());
    front.activate();
    const QStringList cards = cardTexts(*app);
    before = front.typed();
    stopNext = true;
    xdotool(words({"key", "alt+space"}));
    WAIT_FOR(!stopNext, 5000);
    EXPECT_EQ(readAll(seen).mid(before.size()), line + QLatin1Char('\n')) << "the line did not reach the xterm";
    ASSERT_TRUE(testwait::pastTimers(800));
    EXPECT_FALSE(panel->panelVisible()) << "the panel came after the app was back";
    EXPECT_FALSE(panel->inApp());
    EXPECT_EQ(newCards(*app, cards), QStringList());
    EXPECT_EQ(front.linesBefore("marker").mid(before.size()), line + QStringLiteral("\nmarker\n"));
    // The next press opens the panel as always.
    openPanel();
    closeCapture();
}

INSTANTIATE_TEST_SUITE_P(Stops, CaptureStopsTable, ::testing::Values(Stop::process, Stop::uiThread),
                         [](const auto &info) { return info.param == Stop::process ? "process" : "uiThread"; });

// How the app could not answer, and whether the person clicked another program meanwhile.
struct WindowsCase {
    Stop how;
    bool click;
};

class StopsWindows : public CaptureStopsX11, public ::testing::WithParamInterface<WindowsCase> {
protected:
    StopsWindows() { withTray = true; }
    menubar::StatusItemController &item() { return *dynamic_cast<menubar::StatusItemController *>(app->status()); }
    tour::TourRun &tourRun() { return *static_cast<tour::TourRun *>(&app->tour()); }
    CheckInPort &checkIn() { return *app->notify(); }
    QWidget *checkInCard() { return static_cast<now::CheckInPanel *>(&checkIn())->panel(); }
    void askCheckIn()
    {
        app->store().startNow(QStringLiteral("보고서 쓰기"), kInboxName, QString());
        app->showElapsed(*app->store().s().now, 62);
        WAIT_FOR(checkIn().visible() && checkInCard()->windowOpacity() >= 0.99, 5000);
    }
};

// The app's floating windows up over an xterm (the tour's welcome card and its dim, the check-in
// card asking or picking, the tray item's card; the item docked in the tray throughout), and the
// app stopped for 3 s or its UI thread stalled for 1.5 s, the person clicking a second xterm and
// typing there meanwhile or not: 2 s after the app answers each window is up as it was, on the
// screen, in the step it was in (but the tray card, which that click in another program closes); the tray item keeps its width; the keyboard is where the person
// last put it (the line typed after reaches the clicked xterm once, nothing else); and a check-in
// shows again afterwards.
TEST_P(StopsWindows, WhatWasUpIsUpWhenTheAppAnswers)
{
    LineTerm front, clicked;
    front.start();
    clicked.start(QStringLiteral("clicked-term"), QStringLiteral("60x6+600+560"));
    if (IsSkipped() || HasFatalFailure())
        return;
    WAIT_FOR(item().dock()->docked() && item().itemRect() && item().itemRect()->width() > 1, 10000);
    struct Row {
        const char *what;
        std::function<void()> open;
        std::function<QWidget *()> window; // the window that must stay
        std::function<bool()> asItWas;
        std::function<void()> close;
    };
    const std::vector<Row> rows = {
        {"welcome card",
         [&] {
             ASSERT_TRUE(tourRun().available());
             tourRun().tour().onReplay();
             WAIT_FOR(tourRun().windows()->welcome().visible(), 5000);
         },
         [&] { return tourRun().windows()->welcome().window(); },
         [&] { return tourRun().active() && tourRun().windows()->welcome().visible(); },
         [&] {
             if (tourRun().active())
                 tourRun().controller()->skip();
             WAIT_FOR(!tourRun().active(), 3000);
         }},
        {"check-in asking", [&] { askCheckIn(); }, [&] { return checkInCard(); },
         [&] { return checkIn().visible() && checkIn().stage() == CheckInPort::Stage::ask; },
         [&] {
             checkIn().hide();
             WAIT_FOR(!checkIn().visible(), 3000);
         }},
        {"check-in picking",
         [&] {
             askCheckIn();
             ASSERT_TRUE(press(QStringLiteral("다른 일로")));
             WAIT_FOR(checkIn().stage() == CheckInPort::Stage::picking, 3000);
         },
         [&] { return checkInCard(); },
         [&] { return checkIn().visible() && checkIn().stage() == CheckInPort::Stage::picking; },
         [&] {
             checkIn().hide();
             WAIT_FOR(!checkIn().visible(), 3000);
         }},
        {"tray card",
         [&] {
             item().showPopover(true);
             WAIT_FOR(item().popoverOpen() && item().panel().window()->windowOpacity() >= 0.99, 3000);
         },
         [&] { return item().panel().window(); }, [&] { return item().popoverOpen(); },
         [&] {
             item().panel().close();
             WAIT_FOR(!item().popoverOpen(), 3000);
         }},
    };
    const WindowsCase how = GetParam();
    int round = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ++round;
        clicked.activate(); // above the main window, which a card begun may have brought up
        front.activate();
        row.open();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(testwait::pastTimers(400));
        QPointer<QWidget> window = row.window();
        ASSERT_TRUE(window && window->isVisible());
        const uint32_t id = uint32_t(window->winId());
        ASSERT_TRUE(viewable(id));
        ASSERT_TRUE(item().itemRect());
        const int itemWidth = item().itemRect()->width();
        const QString line = QStringLiteral("meanwhile %1").arg(round);
        const QString before = clicked.typed(), frontBefore = front.typed();
        const QString done = clicked.typedFile() + QStringLiteral(".done");
        const QString click = how.click
            ? QStringLiteral("sleep 0.3; xdotool mousemove --window \"$1\" 40 30 click 1 sleep 0.2 type --delay 20 \"$2\"; "
                             "xdotool key Return; ")
            : QString();
        whileStopped(how.how, how.how == Stop::process ? 3000 : 1500,
                     click + QStringLiteral("sleep %1; : > \"$3\"").arg(how.how == Stop::process ? 3.2 : 1.7),
                     {clicked.id, line, done}, done);
        ASSERT_TRUE(testwait::pastTimers(2000));
        // The tray card closes on a press in another program, a press made while the app was
        // stopped too; every other card is up as it was.
        const bool closedByThePress = how.click && QByteArray(row.what) == "tray card";
        if (closedByThePress) {
            EXPECT_FALSE(item().popoverOpen()) << "the tray card stayed open after a press in another program";
        } else {
            EXPECT_TRUE(window && window->isVisible() && row.asItWas()) << "the window did not come back as it was";
            EXPECT_TRUE(viewable(id)) << "the window is not on the screen";
        }
        EXPECT_EQ(item().itemRect() ? item().itemRect()->width() : 0, itemWidth) << "the tray item lost its width";
        EXPECT_TRUE(viewable(uint32_t(item().pill()->winId())));
        // Where the person last put the keyboard: the line typed now goes there and nowhere else.
        const QString after = QStringLiteral("after %1").arg(round);
        const uint32_t keys = how.click ? clicked.id.toUInt() : platform::x11::activeWindow();
        if (how.click) {
            EXPECT_EQ(platform::x11::activeWindow(), keys)
                << "the keyboard left the xterm the person clicked, for " << windowName(platform::x11::activeWindow());
            xdotool(words({"type", "--delay", "20"}) + QStringList{after});
            xdotool(words({"key", "Return"}));
            WAIT_FOR(clicked.typed().endsWith(after + QLatin1Char('\n')), 3000);
            EXPECT_EQ(clicked.typed().mid(before.size()), line + QLatin1Char('\n') + after + QLatin1Char('\n'));
        }
        EXPECT_EQ(front.typed(), frontBefore) << "keys reached the xterm the person had left";
        row.close();
    }
    // The check-ins go on.
    askCheckIn();
    EXPECT_TRUE(checkIn().visible() && viewable(uint32_t(checkInCard()->winId())));
    checkIn().hide();
    desktop.stopTray();
}

INSTANTIATE_TEST_SUITE_P(Stops, StopsWindows,
                         ::testing::Values(WindowsCase{Stop::uiThread, false}, WindowsCase{Stop::uiThread, true},
                                           WindowsCase{Stop::process, false}, WindowsCase{Stop::process, true}),
                         [](const auto &info) {
                             return std::string(info.param.how == Stop::process ? "process" : "uiThread")
                                 + (info.param.click ? "WithAClickElsewhere" : "");
                         });

// The holder ended on its own, as a stray kill, the out-of-memory killer or a fault of its own ends
// it: it is reaped (no zombie), a new one takes its place, and the key opens capture as before.
TEST_F(CaptureStopsX11, TheKeyOutlivesItsHolder)
{
    LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    struct Case {
        const char *how;
        int signal;
    };
    const Case cases[] = {{"killed", SIGKILL}, {"asked to end", SIGTERM}, {"crashed", SIGABRT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        const QList<int> was = holders();
        ASSERT_EQ(was.size(), 1) << "one holder runs";
        platform::X11KeyHold *hold = platform::X11KeyHold::started();
        ASSERT_NE(hold, nullptr);
        const int restarts = hold->restartsHeld();
        ASSERT_EQ(::kill(was.front(), c.signal), 0);
        WAIT_FOR(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(was.front())), 2000);
        EXPECT_FALSE(zombie(was.front()));
        // Within a second on a quiet machine; a loaded one running the sanitizers' build takes longer.
        WAIT_FOR(hold->restartsHeld() == restarts + 1, 5000);
        EXPECT_EQ(holders().size(), 1);
        EXPECT_EQ(app->hotKey()->status(), HotKey::Status::registered);
        front.activate();
        openPanel();
        const QStringList cards = cardTexts(*app);
        xdotool(words({"type", "--delay", "10", "after the holder"}));
        xdotool(words({"key", "Return"}));
        WAIT_FOR(newCards(*app, cards) == QStringList{QStringLiteral("after the holder")}, 3000);
        closeCapture();
    }
}

// Holders that keep ending: once no new one is started the key is not held, and the person is
// told so once; a while later (the first try comes 10 s on) a holder holds it again and the key
// opens the panel as before.
TEST_F(CaptureStopsX11, AKeyLostWithItsHoldersIsHeldAgainLater)
{
    LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    platform::X11KeyHold *hold = platform::X11KeyHold::started();
    ASSERT_NE(hold, nullptr);
    for (int i = 0; i < 5 && app->hotKey()->status() != HotKey::Status::lost; ++i) {
        const QList<int> was = holders();
        ASSERT_EQ(was.size(), 1) << "one holder runs";
        const int restarts = hold->restartsHeld();
        ASSERT_EQ(::kill(was.front(), SIGKILL), 0);
        WAIT_FOR(hold->restartsHeld() == restarts + 1 || app->hotKey()->status() == HotKey::Status::lost, 5000);
    }
    ASSERT_EQ(app->hotKey()->status(), HotKey::Status::lost);
    EXPECT_TRUE(holders().isEmpty());
    app->showWindow();
    QMessageBox *notice = nullptr;
    WAIT_FOR((notice = app->window()->findChild<QMessageBox *>(QStringLiteral("hotKeyLost"))) && notice->isVisible(), 3000);
    notice->close();

    // The first try is 10 s after the loss; a loaded machine running the sanitizers' build is slow.
    WAIT_FOR(app->hotKey()->status() == HotKey::Status::registered, 20000);
    EXPECT_EQ(holders().size(), 1);
    for (const QMessageBox *box : app->window()->findChildren<QMessageBox *>(QStringLiteral("hotKeyLost")))
        EXPECT_FALSE(box->isVisible()) << "told twice";
    front.activate();
    openPanel();
    const QStringList cards = cardTexts(*app);
    xdotool(words({"type", "--delay", "10", "held again"}));
    xdotool(words({"key", "Return"}));
    WAIT_FOR(newCards(*app, cards) == QStringList{QStringLiteral("held again")}, 3000);
    closeCapture();
}

} // namespace
