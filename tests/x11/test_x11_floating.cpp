// The floating windows (check-in card, resume prompt, update card, capture panel, tray popover,
// tour cards, join card) and the controls that open a popover, in the composed application under
// a window manager, with another program (an xterm) in front and the real pointer:
// - when a stage gives up the keyboard, the xterm has it back within a second and a line typed
//   then reaches its shell;
// - a click on a floating window that is not the active one acts on its control;
// - a second click at the same spot, the pointer not moved, closes what the first one opened,
//   and a double click ends as one click does;
// - Escape closes the top layer only.
#include "app/UIState.h"
#include "store/Store.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "support/SuiteDesktop.h"
#include "support/Wait.h"
#include "ui/capture/CapturePanel.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/doc/FolderMenu.h"
#include "ui/now/CheckInPanel.h"
#include "ui/parts/NotifyFloating.h"
#include "ui/tour/TourRun.h"
#include "ui/tour/TourWindows.h"
#include "ui/workspace/ProfileRow.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

bool xdotool(const QStringList &args)
{
    return QProcess::execute(u"xdotool"_s, args) == 0;
}

QString xdotoolOut(const QStringList &args)
{
    QProcess p;
    p.start(u"xdotool"_s, args);
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

qulonglong activeWindow()
{
    return xdotoolOut({u"getactivewindow"_s}).toULongLong();
}

// Another program in front: an xterm whose shell appends every line typed into it to a file.
struct Xterm {
    QTemporaryDir dir;
    QProcess process;
    qulonglong window = 0;

    QString file() const { return dir.filePath(u"typed.txt"_s); }

    bool start()
    {
        process.start(u"xterm"_s, {u"-title"_s, u"sweep-term"_s, u"-geometry"_s, u"60x6+10+560"_s, u"-e"_s, u"sh"_s,
                                   u"-c"_s, u"while IFS= read -r l; do printf '%s\\n' \"$l\" >> \"$0\"; done"_s,
                                   file()});
        if (!process.waitForStarted(5000))
            return false;
        if (!testwait::until([&] {
                window = xdotoolOut({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^sweep-term$"_s}).toULongLong();
                return window != 0;
            }, 10000))
            return false;
        return activate();
    }
    bool activate()
    {
        xdotool({u"windowactivate"_s, u"--sync"_s, QString::number(window)});
        return testwait::until([&] { return activeWindow() == window; }, 3000);
    }
    // A click of the real pointer into the xterm, as a person goes back to it.
    bool click()
    {
        const QStringList geo = xdotoolOut({u"getwindowgeometry"_s, u"--shell"_s, QString::number(window)}).split('\n');
        QPoint at, size;
        for (const QString &l : geo) {
            const QString v = l.section('=', 1);
            if (l.startsWith(u"X="_s))
                at.setX(v.toInt());
            else if (l.startsWith(u"Y="_s))
                at.setY(v.toInt());
            else if (l.startsWith(u"WIDTH="_s))
                size.setX(v.toInt());
            else if (l.startsWith(u"HEIGHT="_s))
                size.setY(v.toInt());
        }
        if (size.isNull() || !testpointer::moveOutside(at + size / 2) || !testpointer::click())
            return false;
        return testwait::until([&] { return activeWindow() == window; }, 3000);
    }
    // Types `line` and Return for whoever holds the keyboard; true once the shell wrote it.
    bool typed(const QString &line)
    {
        if (!xdotool({u"type"_s, u"--delay"_s, u"30"_s, line}) || !xdotool({u"key"_s, u"Return"_s}))
            return false;
        return testwait::until([&] {
            QFile f(file());
            return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).split('\n').contains(line);
        }, 3000);
    }
    ~Xterm()
    {
        process.kill();
        process.waitForFinished(3000);
    }
};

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

// A click on the control `find` gives, once it has come to rest; a card changing its face may
// replace the control on the way, so it is looked up again.
bool clickOn(const std::function<QWidget *()> &find)
{
    QString why = u"not found"_s;
    for (int attempt = 0; attempt < 4; ++attempt) {
        QPointer<QWidget> w;
        if (!testwait::until([&] { return (w = find()) != nullptr; }, 2000))
            break;
        if (!testpointer::settled(w) || !w)
            continue;
        if (testpointer::reach(w, w->rect().center(), 1000, &why) && w)
            return testpointer::click();
    }
    ADD_FAILURE() << "cannot click: " << why.toStdString();
    return false;
}

bool clickOn(const QString &name)
{
    return clickOn([name] { return control(name); });
}

class FloatingSweep : public testdesk::OnOneDesktop<> {
protected:
    // The window manager leaves Alt+Space to the application: the capture key is pressed for real.
    static void SetUpTestSuite()
    {
        desktop = new testdesk::Desktop();
        ASSERT_TRUE(rc.isValid());
        ASSERT_TRUE(desktop->startWindowManager(testdesk::openboxConfigWithoutAltSpace(rc.path())));
    }
    inline static QTemporaryDir rc;

    void SetUp() override
    {
        if (!testdesk::installed("xterm"))
            GTEST_SKIP() << "xterm is not installed";
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        // Team sync as the application makes it (no server): the tour's windows come with it.
        app = &real.launch({.teamSync = true, .realHotKeys = true});
        app->window()->resize(940, 540);
        app->window()->move(0, 0);
        app->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
        ASSERT_TRUE(term.start());
    }

    // A card in progress for an hour and the check-in asking about it, beside the xterm.
    void checkIn()
    {
        app->store().startNow(u"보고서 쓰기"_s, kInboxName, QString());
        app->showElapsed(*app->store().s().now, 62);
        WAIT_FOR(app->notify()->visible() && control(u"끝났어요"_s), 5000);
        WAIT_FOR(card(notify())->windowOpacity() >= 0.99, 3000);
    }
    CheckInPort &notify() { return *app->notify(); }
    static parts::FloatingCard *card(CheckInPort &port) { return static_cast<now::CheckInPanel *>(&port)->panel(); }

    // The resume prompt after five hours away from a card in progress.
    void resume()
    {
        app->store().startNow(u"보고서 쓰기"_s, kInboxName, QString());
        app->maybeResume(QDateTime::currentDateTime().addSecs(-5 * 3600));
        WAIT_FOR(app->resume()->visible() && control(u"다른 일 하기"_s), 5000);
    }

    // The update card, shown as a found release or a started download shows it.
    void updateCard()
    {
        app->updateCard()->show();
        WAIT_FOR(app->updateCard()->visible() && control(u"나중에"_s), 5000);
    }

    // The floating capture panel, as the capture key opens it: it holds the keyboard.
    capture::CapturePanel &capturePanel() { return *static_cast<capture::CapturePanel *>(app->capture()); }
    void capture()
    {
        ASSERT_TRUE(xdotool({u"key"_s, u"alt+space"_s}));
        WAIT_FOR(app->capture()->panelVisible(), 3000);
        WAIT_FOR(activeWindow() == capturePanel().panelWindow()->winId(), 3000);
    }

    // The tray item's popover over a card in progress.
    menubar::StatusItemController &item() { return *static_cast<menubar::StatusItemController *>(app->status()); }
    void popover()
    {
        app->store().startNow(u"보고서 쓰기"_s, kInboxName, QString());
        item().showPopover(true);
        WAIT_FOR(item().popoverOpen() && item().panel().window()->windowOpacity() >= 0.99, 3000);
    }

    // The tour's welcome card (it holds the code field, so it takes the keyboard) and its join card.
    tour::TourRun &tourRun() { return *static_cast<tour::TourRun *>(&app->tour()); }
    tour::TourWindows &tourWindows() { return *tourRun().windows(); }
    void welcome()
    {
        ASSERT_TRUE(tourRun().available());
        tourRun().tour().onReplay();
        WAIT_FOR(tourWindows().welcome().visible() && control(u"30초 둘러보기"_s), 3000);
        ASSERT_TRUE(testpointer::settled(tourWindows().welcome().window()));
        WAIT_FOR(activeWindow() == tourWindows().welcome().window()->winId(), 3000);
    }
    void joinCard()
    {
        ASSERT_TRUE(tourRun().available());
        tourRun().beginInvite(u"varno://j/abcd1234"_s, false);
        WAIT_FOR(tourWindows().join().visible() && control(u"나중에"_s), 5000);
        ASSERT_TRUE(testpointer::settled(tourWindows().join().window()));
        WAIT_FOR(activeWindow() == tourWindows().join().window()->winId(), 3000);
    }
    void endTour()
    {
        if (tourRun().active())
            tourRun().controller()->skip();
        WAIT_FOR(!tourRun().active(), 3000);
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    Xterm term;
};

} // namespace

// (a) The xterm gets its keys back when a stage of a floating window lets them go, or the
// window closes.
TEST_F(FloatingSweep, WhenAStageGivesUpTheKeyboardTheProgramInFrontHasItBack)
{
    struct Row {
        const char *what;
        std::function<void()> act; // from the xterm in front to a stage that wants no keys
        std::function<void()> tidy;
    };
    const auto hideCheckIn = [&] {
        notify().hide();
        WAIT_FOR(!notify().visible(), 3000);
    };
    const std::vector<Row> rows = {
        {"check-in: 끝났어요, then 잠깐 쉬기",
         [&] {
             checkIn();
             ASSERT_TRUE(clickOn(u"끝났어요"_s));
             WAIT_FOR(notify().stage() == CheckInPort::Stage::next && control(u"잠깐 쉬기"_s), 5000);
             // Its own 끝났어요 brought the next face, which shows a selected row: the keys are its.
             ASSERT_NE(activeWindow(), term.window) << "the next face after 끝났어요 has no keyboard for its ⏎";
             ASSERT_TRUE(clickOn(u"잠깐 쉬기"_s));
             WAIT_FOR(notify().stage() == CheckInPort::Stage::resting, 3000);
         },
         hideCheckIn},
        {"check-in: 다른 일로 (the list takes the keys), then Escape",
         [&] {
             checkIn();
             ASSERT_TRUE(clickOn(u"다른 일로"_s));
             WAIT_FOR(notify().stage() == CheckInPort::Stage::picking, 3000);
             WAIT_FOR(activeWindow() == card(notify())->winId(), 3000);
             ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
             WAIT_FOR(!notify().visible() || notify().stage() != CheckInPort::Stage::picking, 3000);
         },
         hideCheckIn},
        {"resume prompt: 다른 일 하기 (the check-in's list takes the keys), then Escape",
         [&] {
             resume();
             ASSERT_EQ(activeWindow(), term.window) << "the prompt never takes the keyboard";
             ASSERT_TRUE(clickOn(u"다른 일 하기"_s));
             WAIT_FOR(notify().visible() && notify().stage() == CheckInPort::Stage::picking, 3000);
             WAIT_FOR(activeWindow() == card(notify())->winId(), 3000);
             ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
             WAIT_FOR(notify().stage() == CheckInPort::Stage::ask, 3000);
         },
         hideCheckIn},
        {"capture panel: a line, then Escape",
         [&] {
             capture();
             ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"30"_s, u"memo"_s}));
             WAIT_FOR(capturePanel().model().text() == u"memo"_s, 3000);
             ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
             WAIT_FOR(!app->capture()->panelVisible(), 3000);
         },
         [] {}},
        {"capture panel: the key again",
         [&] {
             capture();
             ASSERT_TRUE(xdotool({u"key"_s, u"alt+space"_s}));
             WAIT_FOR(!app->capture()->panelVisible(), 3000);
         },
         [] {}},
        {"welcome card: 30초 둘러보기 (the keys card takes none)",
         [&] {
             welcome();
             ASSERT_TRUE(clickOn(u"30초 둘러보기"_s));
             WAIT_FOR(tourRun().step() == TourPort::Step::keys && !tourWindows().welcome().visible(), 3000);
         },
         [&] { endTour(); }},
        {"join card: 나중에",
         [&] {
             joinCard();
             ASSERT_TRUE(clickOn(u"나중에"_s));
             WAIT_FOR(!tourWindows().join().visible(), 3000);
         },
         [&] { endTour(); }},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(term.activate());
        row.act();
        if (HasFatalFailure())
            return;
        WAIT_FOR(activeWindow() == term.window, 1000);
        const QString line = u"LINE%1"_s.arg(++n);
        EXPECT_TRUE(term.typed(line)) << "the line typed for the xterm went elsewhere";
        EXPECT_EQ(activeWindow(), term.window);
        row.tidy();
    }
}

// (b) A press on a floating window that is not the active one, or is set aside, acts on its
// control, and the xterm keeps the keyboard or has it back.
TEST_F(FloatingSweep, AClickOnAnInactiveFloatingWindowActs)
{
    struct Row {
        const char *what;
        std::function<void()> up;
        QString control;
        std::function<bool()> acted;
    };
    const std::vector<Row> rows = {
        {"check-in: 네, 그대로", [&] { checkIn(); }, u"네, 그대로"_s,
         [&] { return notify().pressedKeep() || !notify().visible(); }},
        {"resume prompt: ✕", [&] { resume(); }, u"닫기"_s, [&] { return !app->resume()->visible(); }},
        {"update card: 나중에", [&] { updateCard(); }, u"나중에"_s, [&] { return !app->updateCard()->visible(); }},
        {"tray popover: 끝냈어요",
         [&] { popover(); }, u"끝냈어요 · 보고서 쓰기"_s, [&] { return !app->store().s().now.has_value(); }},
        {"welcome card, the xterm back in front: 30초 둘러보기", [&] { welcome(); }, u"30초 둘러보기"_s,
         [&] { return tourRun().step() == TourPort::Step::keys && !tourWindows().welcome().visible(); }},
        {"join card set aside by a click into the xterm: 나중에",
         [&] {
             joinCard();
             ASSERT_TRUE(term.click());
             WAIT_FOR(tourWindows().aside(), 3000);
         },
         u"나중에"_s, [&] { return !tourWindows().join().visible(); }},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(term.activate());
        row.up();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(term.activate());
        ASSERT_TRUE(clickOn(row.control));
        WAIT_FOR(row.acted(), 3000);
        // None of these leads to a stage that wants keys: the xterm keeps them, or has them back.
        WAIT_FOR(activeWindow() == term.window, 1000);
        EXPECT_TRUE(term.typed(u"AFTER%1"_s.arg(++n))) << "the line typed for the xterm went elsewhere";
        // Each corner card gives way to the others: the next one comes on a clear corner.
        notify().hide();
        WAIT_FOR(!notify().visible() && !app->resume()->visible() && !app->updateCard()->visible(), 3000);
        endTour();
    }
}

// (c) A second click at the same spot closes what the first opened; a double click opens it once.
TEST_F(FloatingSweep, ASecondClickAtTheSameSpotToggles)
{
    struct Row {
        const char *what;
        std::function<void()> prepare;
        std::function<QWidget *()> toggle;
        std::function<bool()> open;
    };
    UIState &ui = app->ui();
    const auto folderMenuShown = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *m : top->findChildren<doc::FolderMenu *>())
                if (m->isVisible())
                    return true;
        return false;
    };
    const std::vector<Row> rows = {
        {"the profile row", [&] { ui.go(Pane::now); },
         [&] { return app->window()->findChild<QWidget *>(u"profileRow"_s); }, [&] { return ui.profileMenu(); }},
        {"폴더 메뉴",
         [&] {
             app->store().addFolder(u"집"_s);
             ui.go(Pane::works);
             ui.setWorksSeg(u"집"_s);
         },
         [&] { return control(u"폴더 메뉴"_s); }, [&] { return ui.worksMenu(); }},
        {"the document panel's folder button",
         [&] {
             const std::optional<Card> card = app->store().addToInbox(u"여행 계획"_s);
             ui.go(Pane::works);
             ui.setOpenNote(card->id);
         },
         [&] { return control(kInboxName); }, folderMenuShown},
    };
    app->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        row.prepare();
        QWidget *toggle = nullptr;
        WAIT_FOR((toggle = row.toggle()) && toggle->isVisible(), 3000);
        ASSERT_FALSE(row.open());
        ASSERT_TRUE(clickOn(row.toggle));
        WAIT_FOR(row.open(), 3000);
        ASSERT_TRUE(testpointer::click()); // a second later, the pointer where it was
        WAIT_FOR(!row.open(), 3000);
        WAIT_FOR((toggle = row.toggle()) && toggle->isVisible(), 3000);
        QString why;
        ASSERT_TRUE(testpointer::reach(toggle, toggle->rect().center(), 1000, &why)) << why.toStdString();
        ASSERT_TRUE(testpointer::doubleClick(QPoint(1, 0)));
        WAIT_FOR(row.open(), 3000);
        EXPECT_TRUE(testwait::pastTimers(400)) << "settled";
        EXPECT_TRUE(row.open()) << "a double click ends open, as one click does";
        ASSERT_TRUE(testpointer::click());
        WAIT_FOR(!row.open(), 3000);
        ui.closePanels();
    }
}

// (d) Escape closes the top layer only: a menu over its window, the check-in's list over its
// question, the capture panel's menu over the panel, the tray popover over an open card.
TEST_F(FloatingSweep, EscapeClosesTheTopLayerOnly)
{
    struct Row {
        const char *what;
        std::function<void()> up; // both layers up, the keys where a person would have them
        std::function<bool()> top;
        std::function<bool()> under;
        std::function<void()> tidy;
    };
    UIState &ui = app->ui();
    const auto activateMain = [&] {
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
    };
    const std::vector<Row> rows = {
        {"the profile row's menu over the now pane",
         [&] {
             activateMain();
             ui.go(Pane::now);
             QWidget *row = nullptr;
             WAIT_FOR((row = app->window()->findChild<QWidget *>(u"profileRow"_s)) && row->isVisible(), 3000);
             ASSERT_TRUE(clickOn([&] { return app->window()->findChild<QWidget *>(u"profileRow"_s); }));
             WAIT_FOR(ui.profileMenu(), 3000);
         },
         [&] { return ui.profileMenu(); }, [&] { return ui.pane() == Pane::now && app->window()->isVisible(); },
         [] {}},
        {"the check-in's list over its question",
         [&] {
             ASSERT_TRUE(term.activate());
             checkIn();
             ASSERT_TRUE(clickOn(u"다른 일로"_s));
             WAIT_FOR(notify().stage() == CheckInPort::Stage::picking, 3000);
             WAIT_FOR(activeWindow() == card(notify())->winId(), 3000);
         },
         [&] { return notify().stage() == CheckInPort::Stage::picking; },
         [&] { return notify().visible() && notify().stage() == CheckInPort::Stage::ask; },
         [&] {
             notify().hide();
             WAIT_FOR(!notify().visible(), 3000);
         }},
        {"the capture panel's menu over the panel",
         [&] {
             ASSERT_TRUE(term.activate());
             capture();
             capturePanel().model().setMenuOpen(true);
         },
         [&] { return capturePanel().model().menuOpen(); }, [&] { return app->capture()->panelVisible(); },
         [&] {
             app->capture()->hide();
             WAIT_FOR(!app->capture()->panelVisible(), 3000);
         }},
        {"the tray popover over a card open in the window",
         [&] {
             const std::optional<Card> c = app->store().addToInbox(u"여행 계획"_s);
             activateMain();
             ui.go(Pane::works);
             ui.setOpenNote(c->id);
             WAIT_FOR(ui.openNote().has_value(), 3000);
             popover();
         },
         [&] { return item().popoverOpen(); }, [&] { return ui.openNote().has_value(); },
         [&] { ui.closePanels(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        row.up();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(row.top());
        ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
        WAIT_FOR(!row.top(), 3000);
        // What the Escape set off (queued closes, fades) has run by then.
        EXPECT_TRUE(testwait::pastTimers(300));
        EXPECT_TRUE(row.under()) << "Escape closed more than the top layer";
        row.tidy();
    }
}
