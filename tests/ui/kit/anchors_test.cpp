/*
 * Checks that a named part of a button is reported in window coordinates and stays current while
 * the button scrolls, hides, returns and is deleted. A signal spy runs beside the direct lookups,
 * so both ways of learning the rectangle must agree. The steps build on each other: later
 * positions and signal counts rest on the earlier scroll.
 */
#include "ui/kit/AnchorRegistry.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

TEST(AnchorRegistry, RectangleInWindowFollowsScrollingAndVisibility)
{
    QWidget window;
    window.resize(400, 300);
    auto *scroll = new QScrollArea(&window);
    scroll->setGeometry(100, 50, 300, 250);
    // A frame would inset the viewport and shift the expected positions by its width.
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    // Far taller than the 250 px scroll area, so scrolling to 100 below is not clamped.
    content->resize(280, 1000);
    auto *button = new QPushButton(QStringLiteral("담기"), content);
    button->setGeometry(10, 200, 80, 30);
    scroll->setWidget(content);
    auto *anchors = new kit::AnchorRegistry(&window);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    EXPECT_EQ(kit::AnchorRegistry::of(button), anchors);

    QSignalSpy changed(anchors, &kit::AnchorRegistry::rectChanged);
    anchors->set(QStringLiteral("capture"), button, QRect(0, 0, 20, 30));
    // Scroll area, button and part offsets add up: x = 100 + 10 + 0, y = 50 + 200 + 0.
    EXPECT_EQ(anchors->rect(QStringLiteral("capture")), QRect(110, 250, 20, 30));
    ASSERT_EQ(changed.size(), 1);

    scroll->verticalScrollBar()->setValue(100);
    EXPECT_EQ(anchors->rect(QStringLiteral("capture")), QRect(110, 150, 20, 30));
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.last()[1].toRect(), QRect(110, 150, 20, 30));

    scroll->verticalScrollBar()->setValue(100); // no move, no signal
    EXPECT_EQ(changed.size(), 2);

    button->hide();
    EXPECT_TRUE(anchors->rect(QStringLiteral("capture")).isEmpty());
    EXPECT_TRUE(changed.last()[1].toRect().isEmpty());
    button->show();
    // The scroll offset still holds, so it returns at y 150, not 250.
    EXPECT_EQ(changed.last()[1].toRect(), QRect(110, 150, 20, 30));

    // Gone with its widget.
    delete button;
    QApplication::processEvents();
    EXPECT_FALSE(anchors->contains(QStringLiteral("capture")));
    EXPECT_TRUE(anchors->rect(QStringLiteral("capture")).isEmpty());
    EXPECT_TRUE(changed.last()[1].toRect().isEmpty());
}
