// The press rule with controls that name their item, and the person's own doing: a control made
// for another item in the same place is another control under a resting pointer (a press in its
// first half second acts on nothing, a later one on the item drawn); what the hand's own press,
// wheel or keys show under the pointer is no change against it. Events go in through the window,
// on a clock of the test's own that the rule reads.
#include "ui/kit/ItemAct.h"
#include "ui/kit/PointerRest.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varno;

namespace {

struct Desk {
    qint64 clock = 10'000'000;
    QWidget host;
    QPushButton *button = nullptr;
    QStringList acted;

    Desk()
    {
        kit::setRestClock([this] { return clock; });
        host.resize(300, 200);
        button = new QPushButton(QStringLiteral("끝냈어요"), &host);
        button->setGeometry(50, 50, 120, 40);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
    }
    ~Desk() { kit::setRestClock({}); }

    QPoint spot() const { return button->geometry().center(); }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The hand brings the pointer onto the button and rests there.
    void rest()
    {
        clock += 5000;
        QTest::mouseMove(host.windowHandle(), spot() - QPoint(2, 0));
        QTest::mouseMove(host.windowHandle(), spot());
        settle();
        clock += 300;
    }
    void click()
    {
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, spot());
        settle();
    }
    // The button made to act on `item` (an outside change when it is another), drawn anew.
    void actOn(const QString &item)
    {
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        const std::function<void()> press = kit::ItemAct(item, [this](const QString &drawn) { acted << drawn; }).bind(button);
        QObject::connect(button, &QPushButton::clicked, button, press);
        button->update();
        settle();
    }
};

} // namespace

// The same button, in the same place with the same name, made for another item while the pointer
// rests on it: 0.2 s later a click acts on nothing; 0.7 and 3 s later on the item it shows.
TEST(ItemAct, AControlMadeForAnotherItemUnderARestingPointerIsAnotherControl)
{
    for (const int delay : {200, 700, 3000}) {
        SCOPED_TRACE(delay);
        Desk d;
        d.actOn(QStringLiteral("A"));
        d.rest();
        const int refused = kit::restRefusedPresses();
        d.actOn(QStringLiteral("B"));
        d.clock += delay;
        d.click();
        if (delay < kit::kRestSettleMs) {
            EXPECT_TRUE(d.acted.isEmpty());
            EXPECT_EQ(kit::restRefusedPresses(), refused + 1);
        } else {
            EXPECT_EQ(d.acted, QStringList{QStringLiteral("B")});
        }
    }
}

// What the hand's own act shows under the pointer is the hand's: a switch's new state (its
// description), rows its wheel or keys brought there. A click 0.2, 0.35 or 0.6 s later acts.
TEST(ItemAct, ThePersonsOwnPressWheelAndKeysAreNoChangeAgainstThem)
{
    enum class Own { press, wheel, key };
    for (const Own own : {Own::press, Own::wheel, Own::key}) {
        for (const int gap : {200, 350, 600}) {
            SCOPED_TRACE(std::to_string(int(own)) + ", " + std::to_string(gap) + " ms");
            Desk d;
            int presses = 0;
            // A switch: its press flips its state, which it says in its description.
            QObject::connect(d.button, &QPushButton::clicked, d.button, [&] {
                ++presses;
                d.button->setAccessibleDescription(presses % 2 ? QStringLiteral("켜짐") : QStringLiteral("꺼짐"));
                d.button->update();
            });
            d.button->setAccessibleDescription(QStringLiteral("꺼짐"));
            d.rest();
            const int refused = kit::restRefusedPresses();
            switch (own) {
            case Own::press:
                d.click();
                break;
            case Own::wheel: {
                QWheelEvent e(QPointF(d.spot()), QPointF(d.host.mapToGlobal(d.spot())), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(d.host.windowHandle(), &e);
                // What the wheel scrolled there: another row under the pointer.
                d.button->setAccessibleName(QStringLiteral("다음 줄"));
                d.button->update();
                d.settle();
                break;
            }
            case Own::key:
                QTest::keyClick(d.host.windowHandle(), Qt::Key_PageDown);
                d.button->setAccessibleName(QStringLiteral("다음 줄"));
                d.button->update();
                d.settle();
                break;
            }
            const int before = presses;
            d.clock += gap;
            d.click();
            EXPECT_EQ(presses, before + 1) << "the press after the hand's own act was held back";
            EXPECT_EQ(kit::restRefusedPresses(), refused);
        }
    }
}

// An outside change long after the hand's act is a change again.
TEST(ItemAct, AnOutsideChangeAfterTheHandsActStillCounts)
{
    Desk d;
    d.actOn(QStringLiteral("A"));
    d.rest();
    d.click();
    ASSERT_EQ(d.acted, QStringList{QStringLiteral("A")});
    d.clock += 1000;
    d.actOn(QStringLiteral("B"));
    d.clock += 200;
    const int refused = kit::restRefusedPresses();
    d.click();
    EXPECT_EQ(d.acted, QStringList{QStringLiteral("A")});
    EXPECT_EQ(kit::restRefusedPresses(), refused + 1);
}
