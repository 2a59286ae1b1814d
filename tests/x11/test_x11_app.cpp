// The running shell on a real X server: Alt+Space pressed anywhere, our own
// window included, reaches the capture routing through the root-window grab.
#include "app/DelegateFixture.h"
#include "platform/X11KeyHold.h"
#include "support/Pointer.h"
#include "support/Wait.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QMenuBar>
#include <QSignalSpy>

using namespace varno;

namespace {

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

TEST_F(DelegateTest, AltSpaceOpensAndClosesTheFloatingCapture)
{
    realHotKeys = true;
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_EQ(delegate->hotKey()->status(), HotKey::Status::registered);
    delegate->window()->hide();

    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    WAIT_FOR(capture->panelVisible(), 3000);

    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    const bool closed = testwait::until([&] { return !capture->panelVisible(); }, 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    EXPECT_TRUE(closed);
}

// Counts the Space key events that reach Qt's widgets.
class SpaceKeys : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space)
            ++count;
        return false;
    }
    int count = 0;
};

// With a field in our own main window focused, the whole chord (press,
// auto-repeat, release) belongs to the hot key: the overlay opens once, the
// field gets no spaces, and a second press (NumLock on) closes it.
TEST_F(DelegateTest, AltSpaceHeldInTheFocusedMainWindowTogglesTheOverlayOnce)
{
    realHotKeys = true;
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_EQ(delegate->hotKey()->status(), HotKey::Status::registered);
    auto *field = new QLineEdit(delegate->window()->centralWidget());
    ASSERT_TRUE(focusMainWindow());
    field->setFocus();
    QList<bool> changes;
    auto forward = capture->onInAppChange;
    capture->onInAppChange = [&changes, forward](bool on) {
        changes.append(on);
        forward(on);
    };
    SpaceKeys spaces;
    qApp->installEventFilter(&spaces);
    // The pointer over the window, for caughtUp's move to reach this process.
    ASSERT_TRUE(testpointer::arriveAt(delegate->window()->geometry().center()));

    // The presses of the chord the key hold hears on its own connection, its repeats included.
    varno::platform::X11KeyHold *hold = varno::platform::X11KeyHold::started();
    ASSERT_NE(hold, nullptr);
    const int before = hold->chordPresses();
    xdotool({QStringLiteral("keydown"), QStringLiteral("alt+space")});
    // Held until the server has repeated the key twice.
    const bool repeated = testwait::until([&] { return hold->chordPresses() - before >= 3; }, 3000);
    xdotool({QStringLiteral("keyup"), QStringLiteral("alt+space")});
    ASSERT_TRUE(repeated) << "Space never repeated: " << hold->chordPresses() - before << " press(es)";
    WAIT_FOR(capture->inApp(), 3000);
    // The server sends its events in order: once a pointer move made after the release has been
    // handled here, so has every press and repeat of the chord, and what each of them queued.
    ASSERT_TRUE(testpointer::caughtUp());
    EXPECT_EQ(changes, QList<bool>{true});
    EXPECT_TRUE(ui().captureOpen());
    EXPECT_EQ(spaces.count, 0);
    EXPECT_EQ(field->text(), QString());

    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    const bool closed = testwait::until([&] { return !capture->inApp(); }, 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    EXPECT_TRUE(closed);
    ASSERT_TRUE(testpointer::caughtUp());
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_EQ(spaces.count, 0);
    qApp->removeEventFilter(&spaces);
}

TEST_F(DelegateTest, MainWindowShowsWithItsMenus)
{
    seed([](AppState &s) { s.onboarded = true; });
    launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate->window(), 3000));
    EXPECT_TRUE(delegate->window()->menuBar()->isVisible());
    EXPECT_EQ(delegate->window()->menuBar()->actions().size(), 5);
}

} // namespace
