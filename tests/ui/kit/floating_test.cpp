/*
 * Checks that a floating panel can switch between refusing and taking the keyboard while shown,
 * and that a choice made while no window is shown holds at the next show. Each switch is read at
 * two levels, the widget's flags and attribute and the live native window's flags, since one could
 * change without the other.
 */
#include "ui/kit/FloatingWindow.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varno;

// Taking the keyboard changes the shown window in place; re-creating it would hide it.
TEST(FloatingWindow, TakingFocusKeepsTheShownWindow)
{
    kit::FloatingWindow panel;
    panel.resize(200, 120);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Both are kept from before the switch: a re-created window would show up as a different
    // pointer or id.
    QWindow *native = panel.windowHandle();
    const WId id = panel.winId();
    ASSERT_TRUE(native->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    panel.setTakesFocus(true);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowHandle(), native);
    EXPECT_EQ(panel.winId(), id);
    EXPECT_FALSE(native->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // The widget's own flags matter too, as Qt creates any later native window from them.
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool)) << "the other flags stay";

    panel.setTakesFocus(false);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.winId(), id);
    EXPECT_TRUE(native->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    // Hidden and shown again, it is created with the flags last chosen.
    panel.setTakesFocus(true);
    panel.hide();
    panel.show();
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST(FloatingWindow, TakingFocusBeforeTheFirstShow)
{
    kit::FloatingWindow panel;
    // No show has happened yet, so the choice has to last until the window appears.
    panel.setTakesFocus(true);
    panel.resize(100, 60);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    panel.setInputRegion(QRect(10, 10, 40, 20)); // nothing to shape offscreen; must not fail
    EXPECT_EQ(panel.inputRegion(), QRegion(10, 10, 40, 20));
}
