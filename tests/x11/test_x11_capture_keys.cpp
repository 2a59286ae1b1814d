// The keys typed right after the capture key, in the composed application under openbox with the
// real key grab: a busy or stopped app never keeps the desktop's keyboard for more than a second, a line
// typed with no pause is saved whole wherever capture opens (the floating panel over an xterm,
// the overlay in the main window, by the key or Ctrl+N), and a window activated while the line
// is typed does not split it.
#include "platform/X11.h"
#include "support/CaptureDesk.h"
#include "support/Desktop.h"
#include "support/LineTerm.h"
#include "support/RealApp.h"
#include "support/TypeAtOnce.h"
#include "support/Wait.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace varno;
using testterm::cardTexts;
using testterm::words;
using testterm::LineTerm;
using testterm::newCards;
using testterm::saved;
using testterm::startTyping;
using testterm::xdotool;

namespace {

// Types as startTyping does and keeps this thread, the app's UI thread, busy for `stallMs` from
// then on, as a busy app is: none of the toolkit runs meanwhile. `meanwhile` is asked along the way.
void typeWhileBusy(const QStringList &args, int stallMs, const std::function<void(qint64 ms)> &meanwhile = {})
{
    ASSERT_TRUE(startTyping(args));
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < stallMs) {
        if (meanwhile)
            meanwhile(since.elapsed());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class CaptureKeysX11 : public testapp::CaptureDesk {};

// The app stopped for 3 s around the key (the whole process, as a terminal's Ctrl+Z or a debugger
// stops it, or only its UI thread, as a busy app is): the line typed on goes whole to the program
// that has the keyboard within 1.5 s, the xterm in front or another one the person clicked, and
// once the app is back nothing opens over it and nothing is filed.
TEST_F(CaptureKeysX11, AStoppedAppKeepsTheKeyboardAtMostASecond)
{
    LineTerm front, clicked;
    front.start();
    clicked.start(QStringLiteral("clicked-term"), QStringLiteral("60x6+600+560"));
    if (IsSkipped() || HasFatalFailure())
        return;
    struct Case {
        const char *what;
        bool wholeProcess; // else the UI thread only
        LineTerm *to;
    };
    const Case cases[] = {
        {"process stopped, typed on in the xterm in front", true, &front},
        {"process stopped, typed into another xterm clicked", true, &clicked},
        {"UI thread stopped, typed on in the xterm in front", false, &front},
        {"UI thread stopped, typed into another xterm clicked", false, &clicked},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        front.activate();
        const QString line = QStringLiteral("stopped keys %1").arg(++round);
        const QString typedBefore = c.to->typed();
        const QStringList cards = cardTexts(*app);
        QStringList steps = words({"key", "alt+space"});
        if (c.to == &clicked)
            steps += QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), clicked.id, QStringLiteral("40"),
                                 QStringLiteral("30"), QStringLiteral("click"), QStringLiteral("1")};
        steps += words({"type", "--delay", "1"}) + QStringList{line};
        const QString seen = c.to->typedFile() + QStringLiteral(".at1500");
        QFile::remove(seen);
        if (c.wholeProcess) {
            // Stopped, the key and the line, what the xterm has 1.5 s after the key, and back 3 s
            // after the stop: all from a shell of its own, as this process is stopped meanwhile.
            ASSERT_TRUE(QProcess::startDetached(
                QStringLiteral("sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("kill -STOP $0; (sleep 3; kill -CONT $0) & sleep 0.2; "
                                           "(sleep 1.5; cp \"$1\" \"$2.part\" || : >\"$2.part\"; mv \"$2.part\" \"$2\") & "
                                           "shift 2; xdotool \"$@\" && xdotool key Return; wait"),
                            QString::number(QCoreApplication::applicationPid()), c.to->typedFile(), seen}
                    + steps));
            // Back once the shell is done, the copy made.
            ASSERT_TRUE(testwait::until([&] { return QFile::exists(seen); }, 15000));
        } else {
            typeWhileBusy(steps, 3000, [&](qint64 ms) {
                if (ms >= 1500 && !QFile::exists(seen) && !QFile::copy(c.to->typedFile(), seen)) {
                    QFile none(seen);
                    ASSERT_TRUE(none.open(QIODevice::WriteOnly));
                }
            });
        }
        QFile at1500(seen);
        ASSERT_TRUE(at1500.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(at1500.readAll()).mid(typedBefore.size()), line + QLatin1Char('\n'))
            << "the line was not there 1.5 s after the key";
        // Back: the key heard late opens nothing over the program the person typed into.
        ASSERT_TRUE(testwait::pastTimers(800));
        EXPECT_FALSE(panel->panelVisible());
        EXPECT_FALSE(panel->inApp());
        closeCapture();
        EXPECT_EQ(newCards(*app, cards), QStringList());
        EXPECT_EQ(c.to->linesBefore("marker").mid(typedBefore.size()), line + QStringLiteral("\nmarker\n"));
        // The key again works as always.
        xdotool(words({"key", "alt+space"}));
        ASSERT_TRUE(testwait::until([&] {
            return panel->panelVisible() && platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId());
        }, 5000));
        closeCapture();
    }
}

// The panel up with the keyboard, and the app stopped as a terminal's Ctrl+Z stops it: Escape and
// a line typed on reach the xterm the person was in within 1.5 s, and once the app is back the
// panel is gone and nothing is filed.
TEST_F(CaptureKeysX11, AStoppedAppsPanelGivesTheKeyboardBack)
{
    LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    front.activate();
    const QString line = QStringLiteral("stopped with the panel up");
    const QString typedBefore = front.typed();
    const QStringList cards = cardTexts(*app);
    xdotool(words({"key", "alt+space"}));
    ASSERT_TRUE(testwait::until([&] {
        return panel->panelVisible() && platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId());
    }, 5000));
    const QString seen = front.typedFile() + QStringLiteral(".at1500");
    QFile::remove(seen);
    ASSERT_TRUE(QProcess::startDetached(
        QStringLiteral("sh"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("kill -STOP $0; (sleep 3.5; kill -CONT $0) & sleep 0.2; "
                                   "(sleep 1.5; cp \"$1\" \"$2.part\" || : >\"$2.part\"; mv \"$2.part\" \"$2\") & "
                                   "xdotool key Escape type --delay 1 \"$3\" && xdotool key Return; wait"),
                    QString::number(QCoreApplication::applicationPid()), front.typedFile(), seen, line}));
    ASSERT_TRUE(testwait::until([&] { return QFile::exists(seen); }, 15000));
    QFile at1500(seen);
    ASSERT_TRUE(at1500.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(at1500.readAll()).mid(typedBefore.size()), line + QLatin1Char('\n'))
        << "the line was not there 1.5 s after Escape";
    WAIT_FOR(!panel->panelVisible(), 3000);
    closeCapture();
    EXPECT_EQ(newCards(*app, cards), QStringList());
    EXPECT_EQ(front.linesBefore("marker").mid(typedBefore.size()), line + QStringLiteral("\nmarker\n"));
    xdotool(words({"key", "alt+space"}));
    ASSERT_TRUE(testwait::until([&] {
        return panel->panelVisible() && platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId());
    }, 5000)) << "the panel did not come back after it was taken off the screen";
    closeCapture();
}

enum class Where { mainWindowKey, mainWindowCtrlN, xtermKey };

// "note 1" and Return typed with no pause right after capture is asked for give exactly the card
// "note 1", whether the app answers at once or 100 ms late: in the window (by the key or Ctrl+N,
// the overlay's field taking the keyboard a turn later) and in the floating panel over an xterm.
class CaptureKeysTable : public CaptureKeysX11, public ::testing::WithParamInterface<Where> {};

TEST_P(CaptureKeysTable, ALineTypedAtOnceIsSavedWhole)
{
    LineTerm term;
    if (GetParam() == Where::xtermKey) {
        term.start();
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    for (const int stallMs : {0, 100}) {
        SCOPED_TRACE(stallMs);
        if (GetParam() == Where::xtermKey) {
            term.activate();
        } else {
            app->window()->show();
            app->window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
            WAIT_FOR(platform::x11::activeWindow() == uint32_t(app->window()->windowHandle()->winId()), 3000);
        }
        const QStringList cards = cardTexts(*app);
        const char *chord = GetParam() == Where::mainWindowCtrlN ? "ctrl+n" : "alt+space";
        typeWhileBusy(words({"key", chord, "type", "--delay", "1", "note 1"}), stallMs);
        ASSERT_TRUE(testwait::until([&] { return !newCards(*app, cards).isEmpty(); }, 3000))
            << "no card; capture has: " << panel->model().text().toStdString();
        EXPECT_TRUE(panel->inApp() == (GetParam() != Where::xtermKey));
        ASSERT_TRUE(testwait::pastTimers(100)); // any second card would have come
        EXPECT_EQ(newCards(*app, cards), QStringList{QStringLiteral("note 1")});
        EXPECT_EQ(panel->model().text(), QString());
        closeCapture();
    }
    if (GetParam() == Where::xtermKey) {
        EXPECT_EQ(term.linesBefore("marker"), QStringLiteral("marker\n")) << "keys meant for the panel reached the xterm";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, CaptureKeysTable,
                         ::testing::Values(Where::mainWindowKey, Where::mainWindowCtrlN, Where::xtermKey),
                         [](const auto &info) {
                             switch (info.param) {
                             case Where::mainWindowKey: return "mainWindowKey";
                             case Where::mainWindowCtrlN: return "mainWindowCtrlN";
                             case Where::xtermKey: return "xtermKey";
                             }
                             return "";
                         });

// The panel closed by Escape or by the key again, and a line typed on at once: it reaches the
// xterm the person was in, whole, however soon after the closing key it starts; none of it is
// lost in the gap before the window manager gives the keyboard back, none is filed.
TEST_F(CaptureKeysX11, ALineTypedAtOnceAfterTheClosingKeyReachesTheProgramInFront)
{
    LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    struct Case {
        const char *what;
        bool waitForPanel; // the closing key comes once the panel has the keyboard, after `pause`
        const char *pause;
        QStringList closing; // xdotool's steps
    };
    // Right after the panel has the keyboard the app holds it for the panel; later the key again
    // is the key grab's again. The key again as a hand presses it: Space a moment after Alt.
    const QStringList escape = words({"key", "--delay", "0", "Escape"});
    const QStringList again = words({"keydown", "alt", "sleep", "0.04", "key", "--delay", "0", "space", "keyup", "alt"});
    const Case cases[] = {
        {"Escape once the panel has the keyboard", true, "0", escape},
        {"the key again once the panel has the keyboard", true, "0", again},
        {"the key again half a second later", true, "0.5", again},
        {"Escape at once after the key", false, "0", escape},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString line = QStringLiteral("after close %1").arg(++round);
        front.activate();
        const QString before = front.typed();
        const QStringList cards = cardTexts(*app);
        QStringList steps;
        if (c.waitForPanel) {
            xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
            ASSERT_TRUE(testwait::until([&] {
                return panel->panelVisible() && platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId());
            }, 5000));
            steps = words({"sleep"}) + QStringList{QString::fromLatin1(c.pause)};
        } else {
            steps = words({"key", "--delay", "0", "alt+space"});
        }
        steps += c.closing + words({"type", "--delay", "30"}) + QStringList{line};
        ASSERT_TRUE(startTyping(steps));
        ASSERT_TRUE(testwait::until([&] { return front.typed().size() > before.size() && front.typed().endsWith(u'\n'); }, 5000))
            << "the xterm has: " << front.typed().mid(before.size()).toStdString();
        ASSERT_TRUE(testwait::pastTimers(300));
        EXPECT_EQ(front.linesBefore("marker").mid(before.size()), line + QStringLiteral("\nmarker\n"));
        EXPECT_EQ(newCards(*app, cards), QStringList());
        closeCapture();
    }
}

// An xterm in front, the key, a line typed at a person's pace (60 ms a key), and another window
// activated by a program 80-700 ms after the key, another xterm or the app's own main window: the
// line lands whole in one place, never split between two, never twice, and no piece of it waits
// in the panel for its next showing.
TEST_F(CaptureKeysX11, AWindowActivatedWhileTheLineIsTypedDoesNotSplitIt)
{
    LineTerm front, other;
    front.start();
    other.start(QStringLiteral("other-term"), QStringLiteral("60x6+600+560"));
    if (IsSkipped() || HasFatalFailure())
        return;
    app->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window(), testwait::scaled(5000)));
    const QString mainId = QString::number(app->window()->windowHandle()->winId());
    struct Case {
        const char *late;
        bool mainWindow;
    };
    // The later ones: after the app's first hold on the panel, while the line is still typed.
    const Case cases[] = {{"0.08", false}, {"0.1", false}, {"0.15", false}, {"0.4", false}, {"0.55", false},
                          {"0.7", false},  {"0.1", true},  {"0.4", true},   {"0.7", true}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.late) + (c.mainWindow ? " main window" : " other xterm"));
        const QString line = QStringLiteral("a late activation %1").arg(++round);
        front.activate();
        const QString frontBefore = front.typed(), otherBefore = other.typed();
        const QStringList cards = cardTexts(*app);
        ASSERT_TRUE(startTyping(words({"key", "alt+space", "type", "--delay", "60"}) + QStringList{line}));
        ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"),
                                            {QStringLiteral("sleep"), QString::fromLatin1(c.late),
                                             QStringLiteral("windowactivate"), c.mainWindow ? mainId : other.id}));
        // The Return has landed somewhere: a card, or a line in either xterm.
        ASSERT_TRUE(testwait::until([&] {
            return !newCards(*app, cards).isEmpty() || front.typed() != frontBefore || other.typed() != otherBefore;
        }, 6000)) << "the panel has: " << panel->model().text().toStdString();
        ASSERT_TRUE(testwait::pastTimers(300));
        QStringList landed = newCards(*app, cards);
        if (panel->panelVisible() && !panel->model().text().isEmpty())
            landed.append(QStringLiteral("panel: ") + panel->model().text());
        closeCapture();
        // What the panel kept from a closing that was no dismissal is offered at its next showing.
        app->showCapture(std::nullopt);
        WAIT_FOR(panel->panelVisible(), 3000);
        if (!panel->model().text().isEmpty())
            landed.append(QStringLiteral("kept: ") + panel->model().text());
        for (const capture::CaptureModel::Draft &d : panel->model().drafts())
            landed.append(QStringLiteral("kept: ") + d.text);
        while (!panel->model().drafts().isEmpty()) { // none carries over to the next row
            panel->model().recallDraft();
            panel->model().setText(QString());
        }
        closeCapture();
        for (const QString &l : front.linesBefore("marker").mid(frontBefore.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (l != QStringLiteral("marker"))
                landed.append(QStringLiteral("front: ") + l);
        for (const QString &l : other.linesBefore("marker").mid(otherBefore.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (l != QStringLiteral("marker"))
                landed.append(QStringLiteral("other: ") + l);
        ASSERT_EQ(landed.size(), 1) << landed.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(landed.first().section(QStringLiteral(": "), -1), line) << landed.first().toStdString();
        EXPECT_FALSE(landed.first().startsWith(QStringLiteral("kept")));
    }
}

// Alt+Tab at once after the panel has the keyboard, while the app holds it for the panel: the
// window manager switches as always (the panel closes as for any switch), and the line typed
// next lands in the window it switched to, not in a card.
TEST_F(CaptureKeysX11, TheWindowManagersKeysWorkRightAfterThePanelCame)
{
    LineTerm front, other;
    front.start();
    other.start(QStringLiteral("other-term"), QStringLiteral("60x6+600+560"));
    if (IsSkipped() || HasFatalFailure())
        return;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        front.activate();
        const QString frontBefore = front.typed(), otherBefore = other.typed();
        const QStringList cards = cardTexts(*app);
        xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
        ASSERT_TRUE(testwait::until([&] {
            return panel->panelVisible() && platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId());
        }, 5000));
        xdotool({QStringLiteral("key"), QStringLiteral("alt+Tab")});
        ASSERT_TRUE(testwait::until([&] { return !panel->panelVisible(); }, 3000))
            << "Alt+Tab did not reach the window manager";
        const QString line = QStringLiteral("switched %1").arg(round);
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), line + QLatin1Char('\n')});
        ASSERT_TRUE(testwait::until([&] {
            return front.typed().endsWith(line + QLatin1Char('\n')) || other.typed().endsWith(line + QLatin1Char('\n'));
        }, 5000)) << "front: " << front.typed().mid(frontBefore.size()).toStdString()
                  << " other: " << other.typed().mid(otherBefore.size()).toStdString();
        EXPECT_EQ(newCards(*app, cards), QStringList());
        closeCapture();
    }
}

// Escape that closes the destination menu leaves the panel up: the line typed on at once, whose
// keys wait behind Escape in case it closed the panel, comes to the panel whole and is filed,
// while the app holds the keyboard for the panel and after.
TEST_F(CaptureKeysX11, AnEscapeThatLeavesThePanelUpLetsTheKeysAfterItIntoThePanel)
{
    LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    int round = 0;
    for (const char *pause : {"0", "0.6"}) {
        SCOPED_TRACE(pause);
        const QString line = QStringLiteral("menu closed %1").arg(++round);
        front.activate();
        const QString before = front.typed();
        const QStringList cards = cardTexts(*app);
        xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
        ASSERT_TRUE(testwait::until([&] {
            return panel->panelVisible() && platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId());
        }, 5000));
        panel->model().setMenuOpen(true); // as its button does
        ASSERT_TRUE(startTyping(words({"sleep"}) + QStringList{QString::fromLatin1(pause)}
                                + words({"key", "--delay", "0", "Escape", "type", "--delay", "30"}) + QStringList{line}));
        ASSERT_TRUE(testwait::until([&] { return !newCards(*app, cards).isEmpty(); }, 5000))
            << "the panel has: " << panel->model().text().toStdString();
        EXPECT_EQ(newCards(*app, cards), QStringList{line});
        EXPECT_TRUE(panel->panelVisible());
        EXPECT_FALSE(panel->model().menuOpen());
        EXPECT_EQ(front.typed(), before);
        closeCapture();
    }
}

} // namespace
