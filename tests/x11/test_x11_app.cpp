// The running shell on a real X server: Alt+Space pressed anywhere, our own
// window included, reaches the capture routing through the root-window grab.
#include "app/DelegateFixture.h"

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
    QTRY_VERIFY_WITH_TIMEOUT(capture->panelVisible(), 3000);

    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    const bool closed = QTest::qWaitFor([&] { return !capture->panelVisible(); }, 3000);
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

    xdotool({QStringLiteral("keydown"), QStringLiteral("alt+space")});
    QTest::qWait(1200); // long enough for the key to repeat
    xdotool({QStringLiteral("keyup"), QStringLiteral("alt+space")});
    QTRY_VERIFY_WITH_TIMEOUT(capture->inApp(), 3000);
    QTest::qWait(300); // a late second delivery would have arrived by now
    EXPECT_EQ(changes, QList<bool>{true});
    EXPECT_TRUE(ui().captureOpen());
    EXPECT_EQ(spaces.count, 0);
    EXPECT_EQ(field->text(), QString());

    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    const bool closed = QTest::qWaitFor([&] { return !capture->inApp(); }, 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    EXPECT_TRUE(closed);
    QTest::qWait(300);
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
