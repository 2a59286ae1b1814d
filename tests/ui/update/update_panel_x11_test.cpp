// The update panel on a real X server: top right, 344 wide, shown without taking the keyboard
// from the window the user types in, and gone 30 s after showing (8 s after the pointer
// leaves) while it only offers.
#include "UpdateFakes.h"

#include "ui/parts/NotifyFloating.h"
#include "ui/update/UpdateCard.h"
#include "ui/update/UpdatePanel.h"

#include "support/Pointer.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace varno::update;
using namespace varno::updateui;

TEST(UpdatePanelX11, TopRightWithoutTakingTheKeyboardAndGoneWhenIgnored)
{
    // Away from where any window of the test will be.
    ASSERT_TRUE(testpointer::moveOutside({10, 790}));
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.resize(400, 200);
    window.move(100, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    ModelHost host;
    host.offer(QStringLiteral("0.2.0"), QStringLiteral("하나\n둘\n셋"));
    StepScheduler clock;
    UpdatePanelController panel(*host.model, &clock);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panel()));
    ASSERT_TRUE(testpointer::settled(panel.panel())) << "the card never came to rest";

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect card = panel.panel()->cardGeometry();
    EXPECT_EQ(card.width(), 344);
    EXPECT_EQ(card.right(), area.right() - 14);
    EXPECT_EQ(card.top(), area.top() + 12);
    EXPECT_EQ(QGuiApplication::focusWindow(), window.windowHandle()) << "the card takes no keyboard";
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    // Untouched for 30 s: gone.
    clock.advance(30);
    EXPECT_FALSE(panel.visible());

    // With the real pointer: resting on the card keeps it, leaving starts 8 s.
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panel()));
    const QRect again = panel.panel()->cardGeometry();
    ASSERT_TRUE(testpointer::arriveAt(again.center()));
    ASSERT_TRUE(waitFor([&] { return !panel.hidePending(); }, 3000)) << "entering the card stops the count";
    clock.advance(60);
    EXPECT_TRUE(panel.visible());
    ASSERT_TRUE(testpointer::moveOutside({10, 790}));
    ASSERT_TRUE(waitFor([&] { return panel.hidePending(); }, 3000));
    clock.advance(7);
    EXPECT_TRUE(panel.visible());
    clock.advance(1.5);
    EXPECT_FALSE(panel.visible());
    EXPECT_EQ(QGuiApplication::focusWindow(), window.windowHandle());
}
