// A press that reshapes a scrolled pane keeps the pressed control under the pointer: rows under it
// that fold, rows above it that open; the room kept below the view goes back as the person
// scrolls up.
#include "ui/kit/ScrollAnchor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace varno;

namespace {

class Button : public QAbstractButton
{
public:
    Button() { setFixedHeight(40); }
    void paintEvent(QPaintEvent *) override {}
};

QWidget *row(int h)
{
    auto *w = new QWidget;
    w->setFixedHeight(h);
    return w;
}

// Eight rows, a row above the switch (shown or not), the switch, and two rows under it.
struct Pane {
    QScrollArea area;
    QWidget *page = new QWidget;
    QVBoxLayout *col = new QVBoxLayout(page);
    QWidget *above = row(64);
    QList<QWidget *> below{row(32), row(32)};
    Button *sw = new Button;
    int presses = 0;

    Pane(bool aboveShown, std::function<void(Pane &)> onPress)
    {
        col->setContentsMargins(0, 10, 0, 10);
        col->setSpacing(0);
        for (int i = 0; i < 8; ++i)
            col->addWidget(row(40));
        col->addWidget(above);
        above->setVisible(aboveShown);
        col->addWidget(sw);
        for (QWidget *w : below)
            col->addWidget(w);
        area.setFrameShape(QFrame::NoFrame);
        area.setWidgetResizable(true);
        area.setWidget(page);
        kit::anchorPresses(&area);
        // As a pane's refresh does it: on the next turn of the event loop.
        QObject::connect(sw, &QAbstractButton::clicked, sw, [this, onPress] {
            ++presses;
            QTimer::singleShot(0, sw, [this, onPress] { onPress(*this); });
        });
        area.resize(300, 200);
        area.show();
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }
    QPoint swAt() const { return sw->mapTo(area.window(), QPoint(0, 0)); }
    void clickAt(QPoint p) { QTest::mouseClick(area.windowHandle(), Qt::LeftButton, {}, p); }
};

} // namespace

TEST(ScrollAnchor, APressThatReshapesTheScrolledPaneKeepsTheControlUnderThePointer)
{
    struct Case {
        const char *what;
        bool aboveShown;
        std::function<void(Pane &)> onPress;
    };
    const Case cases[] = {
        {"the rows under it fold", false,
         [](Pane &p) {
             for (QWidget *w : p.below)
                 w->setVisible(!w->isVisible());
         }},
        {"a row above it opens", false, [](Pane &p) { p.above->setVisible(!p.above->isVisible()); }},
        {"a row above it closes", true, [](Pane &p) { p.above->setVisible(!p.above->isVisible()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pane p(c.aboveShown, c.onPress);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.area));
        p.settle();
        QScrollBar *sb = p.area.verticalScrollBar();
        ASSERT_GT(sb->maximum(), 0);
        sb->setValue(sb->maximum());
        p.settle();
        const QPoint at = p.swAt();
        const QPoint spot = at + QPoint(10, 20);

        p.clickAt(spot);
        p.settle();
        EXPECT_EQ(p.presses, 1);
        EXPECT_EQ(p.swAt(), at) << "the control moved from under the pointer";
        // A second click at the same spot presses it again, and it stays.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        p.clickAt(spot);
        p.settle();
        EXPECT_EQ(p.presses, 2);
        EXPECT_EQ(p.swAt(), at);
    }
}

TEST(ScrollAnchor, TheRoomKeptBelowGoesBackAsThePersonScrollsUp)
{
    Pane p(false, [](Pane &pane) {
        for (QWidget *w : pane.below)
            w->hide();
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.area));
    p.settle();
    QScrollBar *sb = p.area.verticalScrollBar();
    sb->setValue(sb->maximum());
    p.settle();
    const int natural = p.page->height() - 64;
    p.clickAt(p.swAt() + QPoint(10, 20));
    p.settle();
    ASSERT_GT(p.page->height(), natural) << "no room was kept";
    // Scrolled up a step at a time until the top (as the wheel or the keys do).
    for (int i = 0; i < 20 && sb->value() > 0; ++i) {
        sb->triggerAction(QAbstractSlider::SliderPageStepSub);
        p.settle();
    }
    EXPECT_EQ(sb->value(), 0);
    EXPECT_EQ(p.page->height(), qMax(natural, p.area.viewport()->height()));
}
