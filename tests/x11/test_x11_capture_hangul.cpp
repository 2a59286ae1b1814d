// Capture in the main window under a real Korean input method (ibus with its Hangul engine), in
// the composed application under openbox with the real key grab: a Hangul line typed with no
// pause right after the capture key, Ctrl+N or a click on the capture button lands whole in the
// field, in the order typed, on a loaded machine too.
// Runs as: xvfb-run dbus-run-session -- test_x11_capture_hangul (a private bus and ibus).
#include "platform/X11.h"
#include "support/CaptureDesk.h"
#include "support/Hangul.h"
#include "support/LineTerm.h"
#include "support/StopApp.h"
#include "support/Wait.h"
#include "ui/support.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"
#include "ui/text/RuledField.h"
#include "ui/kit/PointerRest.h"
#include "app/UIState.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStyleHints>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <gtest/gtest.h>

using namespace varno;
using testterm::cardTexts;

namespace {

// The capture field shown in the main window, if any.
capture::CaptureField *inAppField(QWidget *window)
{
    for (auto *f : window->findChildren<capture::CaptureField *>())
        if (f->isVisible())
            return f;
    return nullptr;
}

class CaptureHangulX11 : public testapp::CaptureDesk {
protected:
    void activateMain()
    {
        app->window()->show();
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
        WAIT_FOR(platform::x11::activeWindow() == uint32_t(app->window()->windowHandle()->winId()), 3000);
    }

    // Hangul on for the app's input context, in the capture field itself; capture closed after.
    void hangulOn()
    {
        ASSERT_NO_FATAL_FAILURE(activateMain());
        testterm::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+n")});
        capture::CaptureField *field = nullptr;
        ASSERT_TRUE(testwait::until([&] { return (field = inAppField(app->window())) && field->hasFocus(); }, 3000));
        ASSERT_TRUE(hangul::ensureOn([&] { return field->text(); }));
        closeCapture();
    }

    // Capture in the window shows `line` whole, its last syllable still composed, and Return
    // files it as the one new card; capture is closed after.
    void expectFiledWhole(const QString &line, const QStringList &cardsBefore)
    {
        ASSERT_TRUE(hangul::caughtUp(5000));
        capture::CaptureField *field = inAppField(app->window());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->shownText(), line);
        EXPECT_EQ(panel->model().shownText(), line);
        EXPECT_TRUE(field->hasFocus());
        // Return finishes the syllable, the next one (once the engine has said so, which takes a
        // while on a loaded machine) files the line.
        hangul::typeKeys({QStringLiteral("Return")});
        ASSERT_TRUE(hangul::caughtUp(5000));
        hangul::typeKeys({QStringLiteral("Return")});
        EXPECT_TRUE(testwait::until([&] { return cardTexts(*app).size() > cardsBefore.size(); }, 5000));
        QStringList added = cardTexts(*app);
        for (const QString &c : cardsBefore)
            added.removeOne(c);
        EXPECT_EQ(added, QStringList{line});
        closeCapture();
    }
};

// What makes the app late with the keys typed after the opener.
enum class Pace {
    atOnce,  // free to answer at once
    busy,    // busy until the line is typed: it reads the opener and the line together
    stalled, // busy half a second each time it hears a keyboard grab's focus-out, as a loaded
             // machine leaves it (the grab's own focus-in then comes after the toolkit gave up
             // waiting for one)
    loaded,  // a machine loaded by busy loops, two per core
};

const char *nameOf(Pace p)
{
    switch (p) {
    case Pace::atOnce:
        return "at once";
    case Pace::busy:
        return "busy";
    case Pace::stalled:
        return "stalled at the grab";
    case Pace::loaded:
        return "loaded";
    }
    return "";
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

// Busy loops for as long as it lives: the machine's every core shared.
class BusyLoops
{
public:
    explicit BusyLoops(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setStandardOutputFile(QProcess::nullDevice());
            p->start(QStringLiteral("yes"), QStringList{});
            m_loops.push_back(std::move(p));
        }
    }
    ~BusyLoops()
    {
        for (auto &p : m_loops) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// Stalls the UI thread half a second once the toolkit has heard a keyboard grab's focus-out on
// `window`, as a loaded machine does at any moment.
class GrabStall final : public QAbstractNativeEventFilter
{
public:
    explicit GrabStall(QWidget *window) : m_window(uint32_t(window->winId())) { qApp->installNativeEventFilter(this); }
    ~GrabStall() override { qApp->removeNativeEventFilter(this); }
    int stalls = 0;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7f) != XCB_FOCUS_OUT)
            return false;
        auto *out = reinterpret_cast<xcb_focus_out_event_t *>(ev);
        if (out->event != m_window || out->mode != XCB_NOTIFY_MODE_GRAB)
            return false;
        ++stalls;
        QTimer::singleShot(0, [] { QThread::msleep(500); });
        return false;
    }

private:
    uint32_t m_window;
};

// "메모 가나다" typed as its keys (ibus-hangul's two-set layout) with no pause right after
// whatever opens capture in the window: Ctrl+N, the capture key, a click on the capture button;
// the app answering at once, busy until the line is typed (it then reads the opener and the
// line together), stalled right after a keyboard grab, or on a loaded machine. The field shows
// exactly that, its syllables and the space in the order typed, the last syllable still being
// composed. Return then files it whole.
TEST_F(CaptureHangulX11, AHangulLineTypedAtOnceLandsWholeInTheField)
{
    ASSERT_NO_FATAL_FAILURE(hangulOn());

    // The window's capture button as it shows now (the bar's, the corner's, the empty pane's).
    QWidget *button = nullptr;
    for (const char *name : {"chromeCapture", "captureFab", "keysMini", "inputMini"}) {
        for (QWidget *w : app->window()->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (!button && w->isVisible())
                button = w;
    }
    ASSERT_NE(button, nullptr);
    const QPoint buttonAt = button->mapToGlobal(button->rect().center());
    const QStringList click{QStringLiteral("mousemove"), QString::number(buttonAt.x()), QString::number(buttonAt.y()),
                            QStringLiteral("click"), QStringLiteral("1")};

    const QString keys = QStringLiteral("apah rkskek");
    const QString line = QStringLiteral("메모 가나다");
    // A line in about fifty splits on a loaded machine without the fix: more rounds there to
    // catch it (VARNO_HANGUL_LOADED_ROUNDS for a longer measure).
    const int loadedRounds = qEnvironmentVariableIsSet("VARNO_HANGUL_LOADED_ROUNDS")
                                 ? qEnvironmentVariableIntValue("VARNO_HANGUL_LOADED_ROUNDS")
                                 : 6;
    const int loops = 2 * QThread::idealThreadCount();
    int round = 0;
    int late = 0;
    const int doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    QElapsedTimer lastClick;
    QElapsedTimer roundEnded;
    for (const Pace pace : {Pace::atOnce, Pace::busy, Pace::stalled, Pace::loaded}) {
        std::unique_ptr<BusyLoops> load;
        if (pace == Pace::loaded) {
            load = std::make_unique<BusyLoops>(loops);
            QTest::qWait(3000); // the load average climbs
        }
        std::unique_ptr<GrabStall> stall;
        if (pace == Pace::stalled)
            stall = std::make_unique<GrabStall>(app->window());
        const int rounds = pace == Pace::loaded ? loadedRounds : 2;
        for (const char *opener : {"ctrl+n", "alt+space", "click"}) {
            for (int i = 0; i < rounds; ++i) {
                SCOPED_TRACE(std::string(opener) + " " + nameOf(pace) + " round " + std::to_string(++round));
                ASSERT_NO_FATAL_FAILURE(activateMain());
                const QStringList cards = cardTexts(*app);
                const bool clicks = std::string(opener) == "click";
                // A round takes less than the desktop's double-click interval here: a click at the
                // same spot sooner would be the second press of a double click, which never acts.
                // A person's next click comes later.
                if (clicks && lastClick.isValid())
                    QTest::qWait(std::max<int>(0, doubleClick - int(lastClick.elapsed())));
                // The last round's capture came and went under the resting pointer: a press in the
                // half second after that acts on nothing, and the person's next press comes later.
                if (clicks && roundEnded.isValid())
                    QTest::qWait(std::max<int>(0, varno::kit::kRestSettleMs + 100 - int(roundEnded.elapsed())));
                QStringList typing = clicks ? click : QStringList{QStringLiteral("key"), QString::fromLatin1(opener)};
                typing << QStringLiteral("type") << QStringLiteral("--delay") << QStringLiteral("1") << keys;
                // Busy: the UI thread waits for the typing to end, as a busy app is, and reads the
                // opener and the line together.
                if (pace == Pace::busy)
                    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), typing), 0);
                else
                    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"), typing));
                if (clicks)
                    lastClick.start();
                const bool opened = testwait::until(
                    [&] { return panel->inApp() && panel->model().shownText().size() >= line.size(); }, 5000);
                if (!opened && pace == Pace::loaded && !panel->inApp() && !panel->panelVisible()) {
                    // The app heard the capture key after the holder had let the keys go on (a
                    // second): it opens nothing, as designed; the line went where the keyboard was.
                    ++late;
                    continue;
                }
                ASSERT_TRUE(opened) << "capture has: " << panel->model().shownText().toStdString();
                ASSERT_NO_FATAL_FAILURE(expectFiledWhole(line, cards));
                roundEnded.start();
            }
        }
        if (load)
            std::cout << "load average after the loaded rounds: " << loadAverage().toStdString() << std::endl;
        if (stall) { // the capture key's grab was heard, and stalled on
            EXPECT_GT(stall->stalls, 0);
        }
    }
    // Most keys are acted on in time even so.
    EXPECT_LT(late, loadedRounds) << late << " capture keys heard too late on the loaded machine";
    std::cout << "loaded rounds whose capture key was heard too late: " << late << std::endl;
}

// The same line typed at once after choosing 담아두기 in the 파일 menu, by Return or a click,
// the app answering at once or busy until the line is typed: the menu is up as the line's first
// keys come, and still they go to the input method for the field.
TEST_F(CaptureHangulX11, AHangulLineTypedAtOnceAfterTheFileMenusCaptureLandsWhole)
{
    ASSERT_NO_FATAL_FAILURE(hangulOn());

    auto *bar = app->window()->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    auto *capture = bar->findChild<QAction *>(QStringLiteral("menuCapture"));
    ASSERT_NE(capture, nullptr);
    QAction *fileMenu = nullptr;
    for (QAction *a : bar->actions())
        if (a->menu() && a->menu()->actions().contains(capture))
            fileMenu = a;
    ASSERT_NE(fileMenu, nullptr);
    const QString keys = QStringLiteral("apah rkskek");
    const QString line = QStringLiteral("메모 가나다");
    int round = 0;
    for (const bool busy : {false, true}) {
        for (const char *how : {"return", "click"}) {
            SCOPED_TRACE(std::string(how) + (busy ? " busy" : " at once") + " round " + std::to_string(++round));
            ASSERT_NO_FATAL_FAILURE(activateMain());
            const QStringList cards = cardTexts(*app);
            // The menu opened as a person opens it, with a click on its title.
            const QPoint title = bar->mapToGlobal(bar->actionGeometry(fileMenu).center());
            testterm::xdotool({QStringLiteral("mousemove"), QString::number(title.x()), QString::number(title.y()),
                               QStringLiteral("click"), QStringLiteral("1")});
            QMenu *menu = fileMenu->menu();
            ASSERT_TRUE(testwait::until([&] { return QApplication::activePopupWidget() == menu; }, 3000));
            QTest::qWait(300);
            QStringList typing;
            if (std::string(how) == "return") {
                menu->setActiveAction(capture);
                typing << QStringLiteral("key") << QStringLiteral("Return");
            } else {
                const QPoint at = menu->mapToGlobal(menu->actionGeometry(capture).center());
                typing << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                       << QStringLiteral("click") << QStringLiteral("1");
            }
            typing << QStringLiteral("type") << QStringLiteral("--delay") << QStringLiteral("1") << keys;
            if (busy)
                ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), typing), 0);
            else
                ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"), typing));
            ASSERT_TRUE(testwait::until(
                [&] { return panel->inApp() && panel->model().shownText().size() >= line.size(); }, 5000))
                << "capture has: " << panel->model().shownText().toStdString();
            ASSERT_NO_FATAL_FAILURE(expectFiledWhole(line, cards));
            QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        }
    }
}

// The picker asked for by Ctrl+K or 파일 → 할 일 고르기 (Return), a Hangul line typed on at once,
// the app answering at once or busy until the line is typed: the picker's field holds the line
// whole, its syllables in the order typed (the space after the last one finishes it).
TEST_F(CaptureHangulX11, AHangulLineTypedAtOnceAfterThePickerIsAskedForLandsWholeInItsField)
{
    ASSERT_NO_FATAL_FAILURE(hangulOn());
    auto *bar = app->window()->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    auto *pick = bar->findChild<QAction *>(QStringLiteral("menuPick"));
    ASSERT_NE(pick, nullptr);
    QAction *fileMenu = nullptr;
    for (QAction *a : bar->actions())
        if (a->menu() && a->menu()->actions().contains(pick))
            fileMenu = a;
    ASSERT_NE(fileMenu, nullptr);
    const auto pickField = [&]() -> text::RuledField * {
        for (auto *f : app->window()->findChildren<text::RuledField *>(QStringLiteral("pickSearch")))
            if (f->isVisible())
                return f;
        return nullptr;
    };
    const QString keys = QStringLiteral("apah rkskek ");
    const QString line = QStringLiteral("메모 가나다 ");
    int round = 0;
    for (const bool busy : {false, true}) {
        for (const bool byMenu : {false, true}) {
            SCOPED_TRACE(std::string(byMenu ? "menu" : "ctrl+k") + (busy ? " busy" : " at once") + " round "
                         + std::to_string(++round));
            ASSERT_NO_FATAL_FAILURE(activateMain());
            QStringList typing;
            if (byMenu) {
                const QPoint title = bar->mapToGlobal(bar->actionGeometry(fileMenu).center());
                testterm::xdotool({QStringLiteral("mousemove"), QString::number(title.x()), QString::number(title.y()),
                                   QStringLiteral("click"), QStringLiteral("1")});
                ASSERT_TRUE(testwait::until([&] { return QApplication::activePopupWidget() == fileMenu->menu(); }, 3000));
                QTest::qWait(300);
                fileMenu->menu()->setActiveAction(pick);
                typing << QStringLiteral("key") << QStringLiteral("Return");
            } else {
                typing << QStringLiteral("key") << QStringLiteral("ctrl+k");
            }
            typing << QStringLiteral("type") << QStringLiteral("--delay") << QStringLiteral("20") << keys;
            if (busy)
                ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), typing), 0);
            else
                ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"), typing));
            EXPECT_TRUE(testwait::until([&] { return pickField() && pickField()->text().size() >= line.size(); }, 5000));
            ASSERT_TRUE(hangul::caughtUp(5000));
            ASSERT_NE(pickField(), nullptr);
            EXPECT_EQ(pickField()->text(), line);
            app->ui().setPickOpen(false);
            WAIT_FOR(!pickField(), 3000);
        }
    }
}

// The capture panel up over an xterm with Hangul on, and the app stopped (3 s) or its UI thread
// stalled (3 s): the keys the person types into the panel meanwhile, which the key's holder keeps
// for it, come back as the syllables the input method makes of them, not as the keymap's Latin
// letters, and join the line begun; a syllable still being composed as the keys end is finished.
// Nothing reaches the xterm, nothing is typed twice.
TEST_F(CaptureHangulX11, HangulTypedWhileTheAppCannotAnswerComesBackAsHangul)
{
    using teststop::Stop;
    ASSERT_NO_FATAL_FAILURE(hangulOn());
    testterm::LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    struct Row {
        Stop how;
        QStringList begun;   // keys typed before the stop
        QStringList meanwhile; // keys typed while the app cannot answer
        QString line;        // the draft kept: the line begun and what came of the keys
    };
    const QStringList hangeul{QStringLiteral("g"), QStringLiteral("k"), QStringLiteral("s"),
                              QStringLiteral("r"), QStringLiteral("m"), QStringLiteral("f")};
    const QStringList memo{QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("a"), QStringLiteral("h"),
                           QStringLiteral("space")};
    const Row rows[] = {
        {Stop::process, {}, hangeul + QStringList{QStringLiteral("space")}, QStringLiteral("한글 ")},
        {Stop::uiThread, {}, QStringList{QStringLiteral("d"), QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("s"),
                                         QStringLiteral("u"), QStringLiteral("d"), QStringLiteral("space")},
         QStringLiteral("안녕 ")},
        {Stop::process, memo, hangeul, QStringLiteral("메모 한글")},
        {Stop::uiThread, memo, hangeul + QStringList{QStringLiteral("BackSpace")}, QStringLiteral("메모 한그")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(teststop::nameOf(row.how)) + ": " + row.line.toStdString());
        front.activate();
        testterm::xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
        WAIT_FOR(panel->panelVisible() && platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId()), 5000);
        QTest::qWait(300); // the input context attaches to the panel
        QString begun;
        if (!row.begun.isEmpty()) {
            hangul::typeKeys(row.begun);
            ASSERT_TRUE(hangul::caughtUp(5000));
            begun = QStringLiteral("메모 ");
            WAIT_FOR(panel->model().text() == begun, 3000);
        }
        const QString frontBefore = front.typed();
        const QString done = front.typedFile() + QStringLiteral(".done");
        teststop::whileStopped(row.how, 3000,
                               QStringLiteral("sleep 1.5; xdotool key --delay 80 $1; : > \"$2\""),
                               {row.meanwhile.join(QLatin1Char(' ')), done}, done);
        const auto kept = [&] {
            for (const capture::CaptureModel::Draft &d : panel->model().drafts())
                if (d.text == row.line.trimmed()) // a draft is kept without its trailing space
                    return true;
            return false;
        };
        EXPECT_TRUE(testwait::until(kept, 5000)) << [&] {
            QStringList out;
            for (const capture::CaptureModel::Draft &d : panel->model().drafts())
                out << d.text;
            return out.join(QStringLiteral(" | ")).toStdString();
        }();
        EXPECT_FALSE(panel->panelVisible());
        ASSERT_TRUE(testwait::pastTimers(500));
        EXPECT_EQ(front.typed(), frontBefore) << "keys reached the xterm";
    }
}

} // namespace
