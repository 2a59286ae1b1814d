// A widget larger than what it draws (a round button with room for its shadow, floating over a
// list) takes presses, releases and wheel turns only inside its shape; beside it they reach the
// widget beneath, as a whole click.
#include "ui/kit/OutsideClick.h"
#include "ui/kit/OverlayLayer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// Counts what reaches it.
class Counter : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0, releases = 0, wheels = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
    void wheelEvent(QWheelEvent *) override { ++wheels; }
};

// A list beneath, and a 100 × 100 widget over its corner in the window's overlay layer that
// draws a circle 40 across in its middle.
struct Scene {
    QWidget window;
    Counter *list = new Counter(&window);
    kit::OverlayLayer *layer = kit::OverlayLayer::on(&window);
    Counter *button = new Counter;

    Scene()
    {
        window.resize(300, 300);
        list->setGeometry(0, 0, 300, 300);
        kit::OverlayLayer::Options options;
        options.z = kit::OverlayLayer::ZCaptureButton;
        layer->add(button, options);
        button->setGeometry(150, 150, 100, 100);
        button->show();
        kit::setPressShape(button, [](QPoint p) {
            const QPoint d = p - QPoint(50, 50);
            return d.x() * d.x() + d.y() * d.y() <= 20 * 20;
        });
        window.show();
    }
};

} // namespace

TEST(PressShape, PressesAndWheelTurnsBesideTheShapeReachTheWidgetBeneath)
{
    struct Case {
        const char *what;
        QPoint at; // in the window
        bool onShape;
    };
    const Case cases[] = {
        {"the circle's middle", {200, 200}, true},
        {"just inside the circle's left edge", {181, 200}, true},
        {"15 px left of the circle", {165, 200}, false},
        {"in the shadow's room below the circle", {200, 240}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
        QTest::mouseClick(s.window.windowHandle(), Qt::LeftButton, {}, c.at);
        QWheelEvent wheel(QPointF(c.at - QPoint(150, 150)), QPointF(s.window.mapToGlobal(c.at)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s.button, &wheel);
        Counter *takes = c.onShape ? s.button : s.list;
        Counter *not_ = c.onShape ? s.list : s.button;
        EXPECT_EQ(takes->presses, 1);
        EXPECT_EQ(takes->releases, 1);
        EXPECT_EQ(takes->wheels, 1);
        EXPECT_EQ(not_->presses + not_->releases + not_->wheels, 0);
    }
}
