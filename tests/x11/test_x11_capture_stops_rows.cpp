// More of the app's windows when it cannot answer, in the composed application under openbox with
// a compositor, a tray and the real key grab, an xterm in front: the toast, the tour's keys card,
// guided sheet (with a line) and saved card, the tour's picking popover, the capture panel
// mid-line, the 파일 menu and 파일 → 담아두기 with a line typed at once; each with the UI thread
// stalled 1.5 s or the process stopped 3 s.
#include "app/UIState.h"
#include "support/LineTerm.h"
#include "support/Pointer.h"
#include "support/StopApp.h"
#include "support/StopsDesk.h"
#include "support/Wait.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/parts/Toast.h"
#include "ui/tour/TourController.h"
#include "ui/tour/TourRun.h"
#include "ui/tour/TourWindows.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace varno;
using namespace teststop;
using testterm::LineTerm;
using testterm::cardTexts;
using testterm::newCards;
using testterm::words;
using testterm::xdotool;
using TourStep = tour::TourStep;

namespace {

class StopsMoreWindows : public CaptureStopsX11, public ::testing::WithParamInterface<Stop> {
protected:
    StopsMoreWindows() { withTray = true; }
    menubar::StatusItemController &item() { return *dynamic_cast<menubar::StatusItemController *>(app->status()); }
    tour::TourRun &tourRun() { return *static_cast<tour::TourRun *>(&app->tour()); }
    TourStep step() { return tourRun().tour().step(); }
    void endTour()
    {
        if (tourRun().active())
            tourRun().controller()->skip();
        WAIT_FOR(!tourRun().active(), 3000);
        closeCapture();
        if (app->window() && app->window()->isVisible()) // the tour's end shows it
            app->window()->hide();
    }
    // The tour from its start up to `to`: welcome card, keys card, the guided sheet with `line`
    // typed, the saved card, the picking popover.
    void tourTo(TourStep to, const QString &line)
    {
        ASSERT_TRUE(tourRun().available());
        tourRun().tour().onReplay();
        WAIT_FOR(tourRun().windows()->welcome().visible(), 5000);
        ASSERT_TRUE(press(QStringLiteral("30초 둘러보기")));
        WAIT_FOR(step() == TourStep::keys && tourRun().windows()->coach().visible(), 3000);
        if (to == TourStep::keys)
            return;
        xdotool(words({"key", "alt+space"}));
        WAIT_FOR(step() == TourStep::sheet && panel->panelVisible(), 3000);
        WAIT_FOR(platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId()), 3000);
        xdotool(words({"type", "--delay", "20"}) + QStringList{line});
        WAIT_FOR(panel->model().text() == line, 3000);
        if (to == TourStep::sheet)
            return;
        xdotool(words({"key", "Return"}));
        WAIT_FOR(step() == TourStep::saved && tourRun().windows()->coach().visible(), 3000);
        if (to == TourStep::saved)
            return;
        ASSERT_TRUE(item().itemRect());
        const QPoint at = item().itemRect()->center();
        ASSERT_TRUE(testwait::pastTimers(800)); // the line's flight to the tray
        xdotool(words({"mousemove"}) + QStringList{QString::number(at.x()), QString::number(at.y())} + words({"click", "1"}));
        WAIT_FOR(step() == TourStep::picking && item().popoverOpen(), 3000);
    }
    void activateMain()
    {
        app->showWindow();
        app->window()->activateWindow();
        WAIT_FOR(platform::x11::activeWindow() == uint32_t(app->window()->winId()), 5000);
    }
    QMenu *openFileMenu()
    {
        auto *bar = app->window()->findChild<QMenuBar *>();
        auto *capture = bar ? bar->findChild<QAction *>(QStringLiteral("menuCapture")) : nullptr;
        QAction *file = nullptr;
        for (QAction *a : bar ? bar->actions() : QList<QAction *>())
            if (capture && a->menu() && a->menu()->actions().contains(capture))
                file = a;
        // Aimed at once the window has come to rest (the window manager may still move it).
        if (!file || !testpointer::settled(bar, 3000, 300))
            return nullptr;
        const QPoint title = bar->mapToGlobal(bar->actionGeometry(file).center());
        // The hand comes onto the title and presses a moment later, as a person does (the window
        // may just have come up under a pointer left there, where a press in its first half
        // second acts on nothing).
        xdotool(words({"mousemove"}) + QStringList{QString::number(title.x() - 3), QString::number(title.y())});
        xdotool(words({"mousemove"}) + QStringList{QString::number(title.x()), QString::number(title.y())}
                + words({"sleep", "0.7", "click", "1"}));
        if (!testwait::until([&] { return QApplication::activePopupWidget() == file->menu(); }, 3000))
            return nullptr;
        testwait::pastTimers(300);
        file->menu()->setActiveAction(capture);
        return file->menu();
    }
    // How often `line` is held by the capture field shown and the drafts together.
    int held(const QString &line) const
    {
        int n = panel->panelVisible() || panel->inApp() ? int(panel->model().text().count(line)) : 0;
        for (const capture::CaptureModel::Draft &d : panel->model().drafts())
            n += d.text.count(line);
        return n;
    }
};

// Each window up, the app unable to answer a while, the person typing nothing or (파일 → 담아두기)
// a line at once: 2 s after the app answers the window is up as it was, on the screen, in the
// step it was in (or closed by design: a menu chooses nothing, the capture panel keeps its line
// as a draft), its flow goes on, the keys typed are held once, and nothing reaches the xterm.
// The tour's guided sheet goes as the capture panel does: its own table below.
TEST_P(StopsMoreWindows, EachWindowIsAsItWasWhenTheAppAnswers)
{
    LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    WAIT_FOR(item().dock()->docked() && item().itemRect() && item().itemRect()->width() > 1, 10000);
    const QString sheetLine = QStringLiteral("milk run");
    const QString midLine = QStringLiteral("mid line");
    const QString menuLine = QStringLiteral("menu line");
    parts::ToastView *toast = nullptr;
    QMenu *menu = nullptr;
    struct Row {
        const char *what;
        std::function<void()> open;
        std::function<QWidget *()> window; // the window that must be back; null: closed by design
        std::function<bool()> asItWas;
        std::function<void()> goesOn; // its flow, once back
        std::function<void()> close;
        QString typed; // typed at once as the app stops
    };
    const std::vector<Row> rows = {
        {"capture panel mid-line",
         [&] {
             front.activate();
             openPanel();
             xdotool(words({"type", "--delay", "20"}) + QStringList{midLine});
             ASSERT_TRUE(testwait::until([&] { return panel->model().text() == midLine; }, 3000))
                 << panel->model().text().toStdString() << " tour: " << bool(panel->model().tour())
                 << " xterm: " << front.typed().toStdString() << " active: " << windowName(platform::x11::activeWindow())
                 << " focus: " << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName().toStdString() : "");
         },
         [] { return nullptr; }, [&] { return !panel->panelVisible() && held(midLine) == 1; },
         [&] {
             front.activate();
             openPanel(); // the key opens it again, the line offered
             EXPECT_EQ(held(midLine), 1);
         },
         [&] { closeCapture(); }, {}},
        {"toast",
         [&] {
             activateMain();
             toast = app->window()->findChild<parts::ToastView *>(QStringLiteral("toast"));
             ASSERT_NE(toast, nullptr);
             app->store().showToast(QStringLiteral("폴더 01에 두었습니다."), 30);
             WAIT_FOR(toast->isVisible(), 5000);
         },
         [&] { return app->window(); }, [&] { return toast && toast->isVisible(); }, [] {},
         [&] { app->window()->hide(); }, {}},
        {"keys card", [&] { tourTo(TourStep::keys, {}); }, [&] { return tourRun().windows()->coach().window(); },
         [&] { return step() == TourStep::keys && tourRun().windows()->coach().visible(); },
         [&] {
             xdotool(words({"key", "alt+space"}));
             WAIT_FOR(step() == TourStep::sheet && panel->panelVisible(), 3000);
         },
         [&] { endTour(); }, {}},
        {"saved card", [&] { tourTo(TourStep::saved, sheetLine); },
         [&] { return tourRun().windows()->coach().window(); },
         [&] { return step() == TourStep::saved && tourRun().windows()->coach().visible(); }, [] {},
         [&] { endTour(); }, {}},
        {"picking popover", [&] { tourTo(TourStep::picking, sheetLine); }, [&] { return item().panel().window(); },
         [&] { return step() == TourStep::picking && item().popoverOpen(); }, [] {}, [&] { endTour(); }, {}},
        {"파일 menu",
         [&] {
             activateMain();
             ASSERT_NE(menu = openFileMenu(), nullptr);
         },
         [] { return nullptr; },
         [&] { return !QApplication::activePopupWidget() && !panel->inApp() && !panel->panelVisible(); },
         [&] { ASSERT_NE(openFileMenu(), nullptr); },
         [&] {
             if (QApplication::activePopupWidget())
                 QApplication::activePopupWidget()->close();
             app->window()->hide();
         },
         {}},
        {"파일 → 담아두기 with a line typed at once",
         [&] {
             activateMain();
             ASSERT_NE(menu = openFileMenu(), nullptr);
         },
         [] { return nullptr; }, [&] { return !QApplication::activePopupWidget() && held(menuLine) == 1; }, [] {},
         [&] {
             closeCapture();
             app->window()->hide();
         },
         menuLine},
    };
    const Stop how = GetParam();
    // One row alone (VARNO_STOPS_ONLY, a part of its name): what it needs of the app then comes
    // of no earlier row (the floating panel never shown before a menu's 담아두기).
    const QString only = qEnvironmentVariable("VARNO_STOPS_ONLY");
    for (const Row &row : rows) {
        if (!only.isEmpty() && !QString::fromUtf8(row.what).contains(only))
            continue;
        SCOPED_TRACE(row.what);
        xdotool(words({"windowactivate", "--sync"}) + QStringList{front.id});
        WAIT_FOR(platform::x11::activeWindow() == front.id.toUInt(), 3000);
        ASSERT_TRUE(testwait::until([] { return !QGuiApplication::focusWindow(); }, 3000))
            << "the app kept the keyboard in " << QGuiApplication::focusWindow()->objectName().toStdString() << " "
            << QGuiApplication::focusWindow()->metaObject()->className() << " "
            << windowName(uint32_t(QGuiApplication::focusWindow()->winId()));
        row.open();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(testwait::pastTimers(400));
        QPointer<QWidget> window = row.window();
        const uint32_t id = window ? uint32_t(window->winId()) : 0;
        if (window) {
            ASSERT_TRUE(window->isVisible() && viewable(id));
        }
        const uint32_t keys = platform::x11::activeWindow();
        const QString frontBefore = front.typed();
        const QString done = front.typedFile() + QStringLiteral(".done");
        const QString typing = row.typed.isEmpty()
            ? QString()
            : QStringLiteral("sleep 0.1; xdotool key Return type --delay 20 \"$1\"; ");
        whileStopped(how, how == Stop::process ? 3000 : 1500,
                     typing + QStringLiteral("sleep %1; : > \"$2\"").arg(how == Stop::process ? 3.2 : 1.7),
                     {row.typed, done}, done);
        ASSERT_TRUE(testwait::pastTimers(2000));
        EXPECT_TRUE(row.asItWas()) << "not as it was; drafts: " << draftList().toStdString() << "; field: "
                                   << panel->model().text().toStdString();
        if (id) {
            EXPECT_TRUE(window && window->isVisible()) << "the window did not come back";
            EXPECT_TRUE(viewable(id)) << "the window is not on the screen";
        }
        EXPECT_EQ(front.typed(), frontBefore) << "keys reached the xterm";
        if (!row.typed.isEmpty() || !id) { // the keyboard stays where the person had it, or goes back there
            const uint32_t now = platform::x11::activeWindow();
            EXPECT_TRUE(now == keys || ours(now) || now == front.id.toUInt())
                << "the keyboard went to " << platform::x11::activeWindow();
        }
        row.goesOn();
        row.close();
    }
}

// The tour's guided sheet with a line, the app unable to answer (stopped 3 s, its UI thread
// stalled 1.5 s) or answering (a click into another program): the sheet goes as the capture panel
// does, its line and every key typed into it kept once for its next showing, the tour back at its
// keys card; keys typed into another program the person clicked reach it once, and the keyboard
// stays there. The key opens the sheet again with the line, and its Return saves it.
TEST_P(StopsMoreWindows, TheGuidedSheetKeepsItsLineAndTheTourGoesOn)
{
    LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    WAIT_FOR(item().dock()->docked() && item().itemRect() && item().itemRect()->width() > 1, 10000);
    const Stop how = GetParam();
    const int ms = how == Stop::process ? 3000 : 1500;
    // $1 the sheet's window, $2 the file written last, $3 what is typed. Clicks wait until the
    // sheet is off the screen (a press before that is the sheet's, which the person saw go).
    const QString gone = QStringLiteral("i=0; while [ $i -lt 200 ] && xwininfo -id \"$1\" | grep -q IsViewable; do "
                                        "i=$((i+1)); sleep 0.02; done; ");
    const QString inTerm = QStringLiteral("xdotool mousemove --window %1 40 30 click 1 sleep 0.3 type --delay 20 \"$3\"; "
                                          "xdotool key Return; ").arg(front.id);
    struct Row {
        const char *what;
        bool stops;
        QString script; // while the app cannot answer
        QString typed;
        bool toTerm; // `typed` goes to the xterm, with its Return (else into the sheet's line)
    };
    const std::vector<Row> rows = {
        {"touch nothing", true, {}, {}, false},
        {"click another program and type there", true, gone + inTerm, QStringLiteral("xt-s"), true},
        {"keep typing", true, QStringLiteral("sleep 0.4; xdotool type --delay 90 \"$3\"; "), QStringLiteral(" more words"), false},
        {"keys 0.15 s after the stop begins", true, QStringLiteral("sleep 0.15; xdotool type --delay 20 \"$3\"; "),
         QStringLiteral(" rest"), false},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString line = QStringLiteral("dentist %1").arg(++n);
        front.activate();
        const QStringList cards = cardTexts(*app);
        tourTo(TourStep::sheet, line);
        if (HasFatalFailure())
            return;
        const QString sheetId = QString::number(panel->panelWindow()->winId());
        const QString frontBefore = front.typed();
        const QString done = front.typedFile() + QStringLiteral(".done");
        if (row.stops) {
            whileStopped(how, ms, row.script + QStringLiteral("sleep %1; : > \"$2\"").arg(double(ms) / 1000.0 + 0.2),
                         {sheetId, done, row.typed}, done);
        } else {
            QFile::remove(done);
            ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sh"),
                                                {QStringLiteral("-c"), row.script + QStringLiteral(": > \"$2\""),
                                                 QStringLiteral("sh"), sheetId, done, row.typed}));
            WAIT_FOR(QFile::exists(done), 5000);
        }
        // The sheet has gone, the tour back at the key's card, the line typed nowhere else.
        WAIT_FOR(!panel->panelVisible() && step() == TourStep::keys, 3000);
        const QString toTerm = row.toTerm ? row.typed + QLatin1Char('\n') : QString();
        WAIT_FOR(front.typed().size() >= frontBefore.size() + toTerm.size(), 3000);
        ASSERT_TRUE(testwait::pastTimers(600));
        EXPECT_EQ(front.typed().mid(frontBefore.size()), toTerm);
        EXPECT_FALSE(panel->panelVisible());
        EXPECT_EQ(newCards(*app, cards), QStringList());
        // The keyboard where the person left it: the xterm (the sheet came over it, or was
        // clicked away from), whatever the app does when it answers.
        const QString after = QStringLiteral("after %1").arg(n);
        xdotool(words({"type", "--delay", "20"}) + QStringList{after});
        xdotool(words({"key", "Return"}));
        EXPECT_TRUE(testwait::until([&] { return front.typed().endsWith(after + QLatin1Char('\n')); }, 3000))
            << "the xterm got: " << front.typed().mid(frontBefore.size()).toStdString()
            << "; the keyboard is in " << windowName(platform::x11::inputFocus());
        // The tour goes on: the key opens the sheet with the line and every key typed into it.
        xdotool(words({"key", "alt+space"}));
        WAIT_FOR(step() == TourStep::sheet && panel->panelVisible(), 3000);
        WAIT_FOR(platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId()), 3000);
        EXPECT_EQ(panel->model().text(), row.toTerm ? line : line + row.typed) << "drafts: " << draftList().toStdString();
        xdotool(words({"key", "Return"}));
        WAIT_FOR(step() == TourStep::saved, 3000);
        EXPECT_EQ(newCards(*app, cards), QStringList{row.toTerm ? line : line + row.typed});
        EXPECT_EQ(draftList(), QString()); // once: filed, not kept aside too
        endTour();
    }
}

// One way of stopping per run (VARNO_STOPS_HOW, process or uiThread; both when unset): a second
// application made in the same test process after the first does not get the 파일 menu's
// keys as the first did, which is no desktop's case.
std::vector<Stop> stopsToRun()
{
    const QByteArray how = qgetenv("VARNO_STOPS_HOW");
    if (how == "process")
        return {Stop::process};
    if (how == "uiThread")
        return {Stop::uiThread};
    return {Stop::process, Stop::uiThread};
}

INSTANTIATE_TEST_SUITE_P(Stops, StopsMoreWindows, ::testing::ValuesIn(stopsToRun()),
                         [](const auto &info) { return std::string(nameOf(info.param)); });

} // namespace
