// A press that reshapes a scrolled pane keeps the pressed control under the pointer: rows under it
// that fold, rows above it that open, the control rebuilt by its own press; the room kept below the
// view goes back as the person scrolls up. The kit's painted list keeps the rows above a last row
// that goes under a press where they were, until the pointer leaves.
#include "ui/kit/PaintedList.h"
#include "ui/kit/ScrollAnchor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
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
    kit::ScrollArea area; // anchored by construction, before its content is set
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
        hook(onPress);
        area.resize(300, 200);
        area.show();
    }
    // As a pane's refresh does it: on the next turn of the event loop.
    void hook(std::function<void(Pane &)> onPress)
    {
        QObject::connect(sw, &QAbstractButton::clicked, sw, [this, onPress] {
            ++presses;
            QTimer::singleShot(0, &area, [this, onPress] { onPress(*this); });
        });
    }
    // The switch made anew in its place (a header rebuilt when its team folds).
    void rebuild(std::function<void(Pane &)> onPress)
    {
        auto *fresh = new Button;
        delete col->replaceWidget(sw, fresh);
        delete sw;
        sw = fresh;
        hook(onPress);
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }
    QPoint swAt() const { return sw->mapTo(area.window(), QPoint(0, 0)); }
    // The hand comes to the spot from beside it, then clicks.
    void clickAt(QPoint p)
    {
        QTest::mouseMove(area.windowHandle(), p - QPoint(1, 0));
        QTest::mouseMove(area.windowHandle(), p);
        QTest::mouseClick(area.windowHandle(), Qt::LeftButton, {}, p);
    }
};

void foldAndRebuild(Pane &p)
{
    for (QWidget *w : p.below)
        w->setVisible(!w->isVisible());
    p.rebuild(foldAndRebuild);
}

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
        {"it is made anew and the rows under it fold", false, foldAndRebuild},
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

namespace {

// Twenty rows of 40 px in a view of 200; a click on a row takes it out of the list on the next
// turn, as a row's "throw away" does.
struct Rows {
    kit::PaintedList list;
    QStringList keys;

    Rows()
    {
        for (int i = 0; i < 20; ++i)
            keys.append(QString::number(i));
        set();
        QObject::connect(&list, &kit::PaintedList::clicked, &list, [this](const QString &key) {
            QTimer::singleShot(0, &list, [this, key] {
                keys.removeAll(key);
                set();
            });
        });
        list.resize(300, 200);
        list.show();
    }
    void set()
    {
        std::vector<kit::PaintedRow> rows;
        for (const QString &k : keys)
            rows.push_back({k, 0, 40});
        list.setItems(std::move(rows));
    }
    QString keyAt(QPoint p) const
    {
        const int i = list.rowAt(p.y());
        return i < 0 ? QString() : list.row(i).key;
    }
    QWindow *win() { return list.windowHandle(); }
    QPoint inWindow(QPoint viewport) const { return list.viewport()->mapTo(&list, viewport); }
};

} // namespace

TEST(ScrollAnchor, APaintedListThatLosesItsLastRowUnderAPressKeepsTheRowsAboveInPlace)
{
    Rows r;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&r.list));
    QScrollBar *sb = r.list.verticalScrollBar();
    sb->setValue(sb->maximum());
    const QPoint last(20, 190), twoAbove(20, 110);
    ASSERT_EQ(r.keyAt(last), u"19");
    ASSERT_EQ(r.keyAt(twoAbove), u"17");

    QTest::mouseClick(r.win(), Qt::LeftButton, {}, r.inWindow(last));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.keys.contains(u"19"); }));
    EXPECT_EQ(r.keyAt(twoAbove), u"17") << "the rows dropped under the pointer";
    EXPECT_EQ(r.keyAt(last - QPoint(0, 40)), u"18");

    // The row aimed at goes, and no other.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(r.win(), Qt::LeftButton, {}, r.inWindow(twoAbove));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.keys.size() == 18; }));
    EXPECT_FALSE(r.keys.contains(u"17"));
    EXPECT_TRUE(r.keys.contains(u"16") && r.keys.contains(u"18"));

    // The wheel lets go: the room below goes as the person scrolls up, and never comes back.
    const int top = sb->value();
    QWheelEvent up(QPointF(20, 100), r.list.viewport()->mapToGlobal(QPointF(20, 100)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(r.list.viewport(), &up);
    EXPECT_LT(sb->value(), top);
    EXPECT_EQ(sb->maximum(), r.list.contentHeight() - r.list.viewport()->height());
}
