// The check-in card on a real X server with a window manager: it shows at the top right without
// taking the active window, takes the keyboard at its list stages only once pressed, and gives
// it back to the window that had it, ours or another program's.
// Runs as: xvfb-run test_now_checkin_x11 (it starts openbox itself when it is installed).
#include "ui/now/CheckInPanel.h"
#include "ui/now/ResumePanel.h"
#include "ui/parts/NotifyFloating.h"
#include "support/Desktop.h"
#include "support/Keys.h"
#include "support/Pointer.h"
#include "ui/support.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <gtest/gtest.h>

using namespace varno;

using namespace varno::now;

namespace {

bool windowManager = false;

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

QList<Pick> picks()
{
    return {{QUuid::createUuid(), QStringLiteral("하나"), QStringLiteral("모아둔 일")},
            {QUuid::createUuid(), QStringLiteral("둘"), QStringLiteral("모아둔 일")},
            {QUuid::createUuid(), QStringLiteral("셋"), QStringLiteral("집")}};
}

// A press on the card's top edge, where no control is.
void pressInside(CheckInPanel &panel)
{
    const QRect g = panel.panel()->cardGeometry();
    // As a person's pointer comes: the card sees it arrive before the press.
    ASSERT_TRUE(testpointer::arriveAt(QPoint(g.x() + 6, g.y() + 6)));
    ASSERT_TRUE(testpointer::click());
}

// The window the window manager calls active (xdotool reads _NET_ACTIVE_WINDOW).
qulonglong activeWindow()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    p.waitForFinished(5000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toULongLong();
}

// A window's place and size on the X server (xdotool getwindowgeometry), as the window manager
// left them; null when it cannot tell.
QRect xGeometry(qulonglong window)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(window)});
    p.waitForFinished(5000);
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    static const QRegularExpression pos(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const QRegularExpressionMatch mp = pos.match(out), ms = size.match(out);
    if (!mp.hasMatch() || !ms.hasMatch())
        return {};
    return QRect(mp.captured(1).toInt(), mp.captured(2).toInt(), ms.captured(1).toInt(), ms.captured(2).toInt());
}

// The card has reached its stage: the face is laid out, the window has its fitting height and
// the window manager has applied that height. A wrong activation asked for on the way was sent
// before that resize, so the window manager has handled it by now.
bool reachedStage(CheckInPanel &panel)
{
    parts::FloatingCard *card = panel.panel();
    return card && card->isVisible() && card->fittingHeight() == card->cardGeometry().height()
        && xGeometry(card->winId()).size() == card->size();
}

// One more round trip through the window manager: moves `window` and waits until the move is
// seen, so whatever the manager had queued before (a focus change with its _NET_ACTIVE_WINDOW)
// is done.
bool throughWindowManager(qulonglong window)
{
    const QRect before = xGeometry(window);
    if (before.isNull())
        return false;
    const int x = before.x() > 40 ? before.x() - 10 : before.x() + 10;
    xdotool({QStringLiteral("windowmove"), QString::number(window), QString::number(x), QString::number(before.y())});
    return waitFor([&] { return xGeometry(window).x() != before.x(); }, 3000);
}

// Another program with a window that takes keys: this test binary started again as
// "--other-program", printing every key it receives.
struct OtherProgram {
    QProcess process;
    qulonglong window = 0;
    QByteArray seen;

    bool start()
    {
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--other-program")});
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
            return false;
        window = process.readLine().trimmed().toULongLong();
        if (!window)
            return false;
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
        return waitFor([&] { return activeWindow() == window; }, 5000);
    }
    bool saw(const QByteArray &key)
    {
        return waitFor([&] {
            seen += process.readAllStandardOutput();
            return seen.contains(key);
        }, 3000);
    }
    ~OtherProgram()
    {
        process.kill();
        process.waitForFinished(3000);
    }
};

TEST(CheckInX11, AStageReachedByItselfNeverTakesTheKeysFromAnotherProgram)
{
    if (!windowManager)
        GTEST_SKIP() << "openbox is not installed";
    OtherProgram other;
    ASSERT_TRUE(other.start());

    CheckInPanel panel;
    QList<int> chosen;
    int cancels = 0, rests = 0;
    CheckInPanel::Callbacks cb;
    cb.onChoose = [&](int i) {
        chosen << i;
        panel.go(Stage::started);
    };
    cb.onCancel = [&] {
        ++cancels;
        panel.hide(); // Escape in "next" hides the card
    };
    cb.onRest = [&] {
        ++rests;
        panel.go(Stage::resting);
    };
    panel.setCallbacks(cb);
    panel.setTitle(QStringLiteral("보고서 쓰기"));
    panel.go(Stage::ask);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panel()));
    const qulonglong card = panel.panel()->winId();

    // "끝났어요", then the "what next" list 1.6 s later while the user types elsewhere.
    panel.go(Stage::done);
    panel.setPicks(picks());
    panel.go(Stage::next);
    ASSERT_TRUE(waitFor([&] { return reachedStage(panel); }, 5000));
    ASSERT_TRUE(throughWindowManager(other.window));
    EXPECT_EQ(activeWindow(), other.window);
    xdotool({QStringLiteral("type"), QStringLiteral("q")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(other.saw("Return"));
    EXPECT_TRUE(other.seen.contains("q"));
    EXPECT_TRUE(chosen.isEmpty());

    // Rows | pressed | how the keys leave the card. A press takes them; Escape, a pick and
    // "잠깐 쉬기" give them back to the other program.
    enum class Leave { escape, pick, rest };
    // Leave::rest follows a pick on the card left shown: its press, at the spot of the pick's
    // press and often within the double-click time, reaches the card as a double-click.
    for (Leave leave : {Leave::escape, Leave::pick, Leave::rest}) {
        SCOPED_TRACE(int(leave));
        panel.go(Stage::next);
        if (!panel.visible())
            panel.show();
        ASSERT_TRUE(waitFor([&] { return panel.panel()->isVisible(); }, 3000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panel()));
        // A card that just closed after a pick comes back through its fade: press once it is whole.
        ASSERT_TRUE(waitFor([&] { return panel.panel()->windowOpacity() >= 0.99; }, 3000));
        ASSERT_TRUE(waitFor([&] { return activeWindow() == other.window; }, 3000));
        pressInside(panel);
        ASSERT_TRUE(waitFor([&] { return activeWindow() == card; }, 3000))
            << "active " << activeWindow() << " card " << card << " other " << other.window << " takes "
            << panel.takesKeyboard() << " stage " << int(panel.stage());
        xdotool({QStringLiteral("key"), QStringLiteral("Down")});
        ASSERT_TRUE(waitFor([&] { return panel.model().sel() == 1; }, 2000));
        if (leave == Leave::escape) {
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(waitFor([&] { return cancels == 1; }, 2000));
        } else if (leave == Leave::pick) {
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            ASSERT_TRUE(waitFor([&] { return chosen == QList<int>{1}; }, 2000));
        } else {
            CheckInModel::call(panel.model().callbacks.onRest);
            EXPECT_EQ(rests, 1);
        }
        ASSERT_TRUE(waitFor([&] { return activeWindow() == other.window; }, 3000));
    }
}

// The resume prompt's "다른 일 하기" opens the card at its list in answer to a click: the list
// takes the keyboard from the program in front (the click was on our prompt), and Escape gives it
// back.
TEST(CheckInX11, TheResumePromptsOtherWorkHandsTheKeysToTheList)
{
    if (!windowManager)
        GTEST_SKIP() << "openbox is not installed";
    OtherProgram other;
    ASSERT_TRUE(other.start());

    CheckInPanel panel;
    ResumePanel resume;
    int cancels = 0;
    CheckInPanel::Callbacks cb;
    cb.onCancel = [&] {
        ++cancels;
        panel.hide();
    };
    panel.setCallbacks(cb);
    panel.setTitle(QStringLiteral("보고서 쓰기"));
    ResumePrompt prompt;
    prompt.title = QStringLiteral("보고서 쓰기");
    prompt.lastActive = QDateTime::currentDateTime().addSecs(-3 * 3600);
    prompt.switchTask = [&] {
        resume.hide(true);
        panel.setPicks(picks());
        panel.show();
        panel.go(Stage::picking);
    };
    resume.show(prompt);
    QWidget *card = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("resumeCard") && w->isVisible())
                card = w;
        return card != nullptr;
    }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
    QWidget *otherWork = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : card->findChildren<QWidget *>())
            if (w->accessibleName() == QStringLiteral("다른 일 하기") && w->isVisible())
                otherWork = w;
        return otherWork != nullptr;
    }, 3000));
    ASSERT_TRUE(waitFor([&] { return card->windowOpacity() >= 0.99; }, 3000));
    EXPECT_EQ(activeWindow(), other.window);
    QString why;
    ASSERT_TRUE(testpointer::reach(otherWork, otherWork->rect().center(), 1000, &why)) << why.toStdString();
    ASSERT_TRUE(testpointer::click());
    ASSERT_TRUE(waitFor([&] { return panel.stage() == Stage::picking && panel.visible(); }, 3000));
    ASSERT_TRUE(waitFor([&] { return activeWindow() == panel.panel()->winId(); }, 3000))
        << "the list never took the keys";
    xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    ASSERT_TRUE(waitFor([&] { return panel.model().sel() == 1; }, 2000));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return cancels == 1; }, 2000));
    ASSERT_TRUE(waitFor([&] { return activeWindow() == other.window; }, 3000));
    other.seen += other.process.readAllStandardOutput();
    EXPECT_FALSE(other.seen.contains("\x1b")) << "the escape reached the other program";
}

TEST(CheckInX11, ShowsTopRightWithoutTakingTheActiveWindowAndTakesKeysOnlyWhilePicking)
{
    if (!windowManager)
        GTEST_SKIP() << "openbox is not installed";
    QWidget work;
    work.setWindowTitle(QStringLiteral("work"));
    work.resize(400, 300);
    work.move(100, 200);
    work.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&work));
    work.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work, 3000));

    CheckInPanel panel;
    int cancels = 0;
    QList<int> chosen;
    CheckInPanel::Callbacks cb;
    cb.onCancel = [&] {
        ++cancels;
        panel.go(Stage::ask); // what the delegate does from the list
    };
    cb.onChoose = [&](int i) { chosen << i; };
    panel.setCallbacks(cb);
    panel.setTitle(QStringLiteral("보고서 쓰기"));
    panel.setSince(QStringLiteral("1시간째"));
    panel.go(Stage::ask);
    panel.show();
    QWindow *card = panel.panel()->windowHandle();
    ASSERT_TRUE(card);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panel()));
    ASSERT_TRUE(testpointer::settled(panel.panel())) << "the card never came to rest";
    // Top right of the work area, and the user's window keeps the keyboard.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect g = panel.panel()->cardGeometry();
    EXPECT_EQ(g.width(), 344);
    EXPECT_EQ(g.x(), area.right() + 1 - 358);
    EXPECT_EQ(g.y(), area.top() + 12);
    EXPECT_EQ(QGuiApplication::focusWindow(), work.windowHandle());
    // Typing goes to the user's window, not the card.
    QWidget *got = nullptr;
    ASSERT_TRUE(testkeys::type(QStringLiteral("Escape"), &got));
    EXPECT_EQ(got, &work);
    EXPECT_EQ(cancels, 0);

    // Picking: the card takes the keys once pressed.
    panel.setPicks(picks());
    panel.go(Stage::picking);
    pressInside(panel);
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == card; }, 3000));
    xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    ASSERT_TRUE(waitFor([&] { return panel.model().sel() == 1; }, 2000));
    // Keys other than the card's own pass on (nothing happens here).
    ASSERT_TRUE(testkeys::type(QStringLiteral("a"), &got));
    EXPECT_EQ(got, panel.panel());
    EXPECT_EQ(panel.model().sel(), 1);
    // Escape goes back to the question and gives the keyboard back.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return cancels == 1; }, 2000));
    EXPECT_EQ(panel.stage(), Stage::ask);
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == work.windowHandle(); }, 3000));
    EXPECT_TRUE(chosen.isEmpty());
}

TEST(CheckInX11, AShowDuringTheFadeOutKeepsTheCard)
{
    if (!parts::FloatingCard::compositing())
        GTEST_SKIP() << "no compositor: fades are instant";
    CheckInPanel panel;
    panel.setTitle(QStringLiteral("보고서 쓰기"));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panel()));
    // The fade-in has ended when the card is fully opaque; a fade back in is longer than the
    // fade-out or the dismissal it cancels, so once it has ended theirs would have too.
    const auto opaque = [&] { return panel.panel()->windowOpacity() == 1.0; };
    static_assert(parts::kFloatingCard.fadeInMs > parts::kFloatingCard.fadeOutMs &&
                  parts::kFloatingCard.fadeInMs > parts::kFloatingCard.upMs);
    WAIT_FOR(opaque(), 1000);
    panel.hide();
    ASSERT_TRUE(panel.panel()->closing()) << "the fade-out did not start";
    panel.show(); // shown again before the fade-out ends
    WAIT_FOR(opaque(), 1000);
    EXPECT_TRUE(panel.visible());
    EXPECT_TRUE(panel.panel()->isVisible());
    panel.dismissUpward();
    panel.show();
    WAIT_FOR(opaque(), 1000);
    EXPECT_TRUE(panel.panel()->isVisible());
}

} // namespace

// The other program: one window that takes keys and prints them.
int otherProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    struct Keys : QWidget {
        void keyPressEvent(QKeyEvent *e) override
        {
            const QByteArray name = e->key() == Qt::Key_Return ? QByteArray("Return") : e->text().toUtf8();
            std::fprintf(stdout, "%s\n", name.constData());
            std::fflush(stdout);
        }
    } w;
    w.setFocusPolicy(Qt::StrongFocus);
    w.setWindowTitle(QStringLiteral("other-program"));
    w.setGeometry(100, 300, 300, 200);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    std::fprintf(stdout, "%llu\n", qulonglong(w.winId()));
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--other-program") == 0)
        return otherProgram(argc, argv);
    qputenv("VARNO_REDUCE_MOTION", "0");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // With a compositor the fades run for real (without one they are instant).
    testdesk::Desktop desktop;
    if (testdesk::installed("openbox")) {
        if (!desktop.startWindowManager()) {
            std::fprintf(stderr, "openbox did not take the screen\n");
            return 1;
        }
        windowManager = true;
    }
    if (testdesk::installed("xcompmgr") && !desktop.startCompositor()) {
        std::fprintf(stderr, "xcompmgr did not take the screen\n");
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    desktop.stop();
    return rc;
}
