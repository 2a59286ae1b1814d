// The floating windows and the controls that open a popover, in the composed application under a
// window manager, with another program (an xterm) in front and the real pointer:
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
#include "ui/doc/FolderMenu.h"
#include "ui/now/CheckInPanel.h"
#include "ui/parts/NotifyFloating.h"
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
    void SetUp() override
    {
        if (!testdesk::installed("xterm"))
            GTEST_SKIP() << "xterm is not installed";
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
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
        parts::FloatingCard *card = static_cast<now::CheckInPanel *>(app->notify())->panel();
        WAIT_FOR(card->windowOpacity() >= 0.99, 3000);
    }
    CheckInPort &notify() { return *app->notify(); }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    Xterm term;
};

} // namespace

// (a) The xterm gets its keys back when a stage of a floating window lets them go.
TEST_F(FloatingSweep, WhenAStageGivesUpTheKeyboardTheProgramInFrontHasItBack)
{
    struct Row {
        const char *what;
        std::function<void()> act; // from the xterm in front to a stage that wants no keys
    };
    const std::vector<Row> rows = {
        {"check-in: 끝났어요, then 잠깐 쉬기",
         [&] {
             ASSERT_TRUE(clickOn(u"끝났어요"_s));
             WAIT_FOR(notify().stage() == CheckInPort::Stage::next && control(u"잠깐 쉬기"_s), 5000);
             ASSERT_EQ(activeWindow(), term.window) << "the xterm keeps the keyboard through 끝났어요";
             ASSERT_TRUE(clickOn(u"잠깐 쉬기"_s));
             WAIT_FOR(notify().stage() == CheckInPort::Stage::resting, 3000);
         }},
        {"check-in: 다른 일로 (the list takes the keys), then Escape",
         [&] {
             ASSERT_TRUE(clickOn(u"다른 일로"_s));
             WAIT_FOR(notify().stage() == CheckInPort::Stage::picking, 3000);
             parts::FloatingCard *card = static_cast<now::CheckInPanel *>(app->notify())->panel();
             WAIT_FOR(activeWindow() == card->winId(), 3000);
             ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
             WAIT_FOR(!notify().visible() || notify().stage() != CheckInPort::Stage::picking, 3000);
         }},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(term.activate());
        checkIn();
        row.act();
        if (HasFatalFailure())
            return;
        WAIT_FOR(activeWindow() == term.window, 1000);
        const QString line = u"LINE%1"_s.arg(++n);
        EXPECT_TRUE(term.typed(line)) << "the line typed for the xterm went elsewhere";
        EXPECT_EQ(activeWindow(), term.window);
        notify().hide();
        WAIT_FOR(!notify().visible(), 3000);
    }
}

// (b) A press on a floating window that is not the active one acts on its control.
TEST_F(FloatingSweep, AClickOnAnInactiveFloatingWindowActs)
{
    checkIn();
    ASSERT_EQ(activeWindow(), term.window);
    ASSERT_TRUE(clickOn(u"네, 그대로"_s));
    WAIT_FOR(notify().pressedKeep() || !notify().visible(), 3000);
    EXPECT_EQ(activeWindow(), term.window);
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

// (d) Escape closes the top layer only.
TEST_F(FloatingSweep, EscapeClosesTheTopLayerOnly)
{
    UIState &ui = app->ui();
    app->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
    ui.go(Pane::now);
    QWidget *row = nullptr;
    WAIT_FOR((row = app->window()->findChild<QWidget *>(u"profileRow"_s)) && row->isVisible(), 3000);
    ASSERT_TRUE(clickOn([&] { return app->window()->findChild<QWidget *>(u"profileRow"_s); }));
    WAIT_FOR(ui.profileMenu(), 3000);
    ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
    WAIT_FOR(!ui.profileMenu(), 3000);
    EXPECT_EQ(ui.pane(), Pane::now);
    EXPECT_TRUE(app->window()->isVisible());
}
