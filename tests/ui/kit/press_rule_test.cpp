// One press per gesture: pointer events go in as the window system delivers them (with their own
// timestamps, so Qt makes its double clicks as on a desktop), and each case counts the actions.
#include "ui/kit/Accessible.h"
#include "ui/kit/PressRule.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace varno;

namespace {

class Button : public QAbstractButton
{
public:
    explicit Button(QWidget *parent) : QAbstractButton(parent) { setMouseTracking(true); }
    void paintEvent(QPaintEvent *) override {}
};

// "지금 하기" at the spot where its press puts "끝냈어요"; a toggle elsewhere; a stepper whose
// repeated presses are the point.
struct Screen {
    QWidget window;
    Button *start, *finish, *toggle, *stepper;
    int started = 0, finished = 0, toggled = 0, stepped = 0;
    ulong clock = 100000;

    Screen()
    {
        window.resize(400, 200);
        start = new Button(&window);
        finish = new Button(&window);
        toggle = new Button(&window);
        stepper = new Button(&window);
        start->setGeometry(20, 20, 100, 30);
        finish->setGeometry(20, 20, 100, 30);
        toggle->setGeometry(200, 20, 100, 30);
        stepper->setGeometry(200, 100, 100, 30);
        finish->hide();
        QObject::connect(start, &QAbstractButton::clicked, [this] {
            ++started;
            start->hide();
            finish->show();
        });
        QObject::connect(finish, &QAbstractButton::clicked, [this] { ++finished; });
        QObject::connect(toggle, &QAbstractButton::clicked, [this] { ++toggled; });
        QObject::connect(stepper, &QAbstractButton::clicked, [this] { ++stepped; });
        for (QWidget *b : {start, finish, toggle})
            kit::guardPresses(b);
        new QObject(stepper); // a child of its own, as painted buttons have
        kit::guardPresses(stepper);
        kit::guardPresses(stepper, kit::Presses::Every); // a later call changes the mode
        kit::setAccessible(finish, QAccessible::Button, [this] { finish->click(); });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        kit::forgetPointer();
    }

    QPoint centre(QWidget *w) const { return w->geometry().center(); }

    void send(QEvent::Type type, QPoint at, Qt::MouseButtons held, Qt::MouseButton button)
    {
        QWindow *w = window.windowHandle();
        qt_handleMouseEvent(w, at, w->mapToGlobal(at), held, button, type, Qt::NoModifier, int(clock));
        QCoreApplication::processEvents();
    }
    void wait(int ms) { clock += ulong(ms); }
    void move(QPoint at)
    {
        wait(16);
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    }
    void click(QPoint at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        wait(40);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::LeftButton);
    }
};

struct Step {
    enum Kind { Move, Click, Wait, ShowFinish } kind;
    int ms = 0;      // Wait
    QPoint nudge{};  // Move and Click: away from the target's centre
    int target = 0;  // 0 start/finish spot, 1 toggle, 2 stepper, 3 an empty spot
};

struct Case {
    const char *what;
    std::vector<Step> steps;
    int started, finished, toggled, stepped;
};

QPoint spot(Screen &s, int target)
{
    switch (target) {
    case 1:
        return s.centre(s.toggle);
    case 2:
        return s.centre(s.stepper);
    case 3:
        return QPoint(60, 150);
    default:
        return s.centre(s.start);
    }
}

} // namespace

TEST(KitPressRule, OnePressPerGesture)
{
    using S = Step;
    const std::vector<Case> cases = {
        {"a double click on a toggle acts once",
         {{S::Move, 0, {}, 1}, {S::Click, 0, {}, 1}, {S::Wait, 80}, {S::Click, 0, {}, 1}}, 0, 0, 1, 0},
        {"a shaky double click (1 px, 0.12 s apart) acts once",
         {{S::Move, 0, {}, 1}, {S::Click, 0, {}, 1}, {S::Wait, 80}, {S::Click, 0, {1, 0}, 1}}, 0, 0, 1, 0},
        {"a triple click acts once",
         {{S::Move, 0, {}, 1}, {S::Click, 0, {}, 1}, {S::Wait, 80}, {S::Click, 0, {}, 1}, {S::Wait, 80},
          {S::Click, 0, {}, 1}},
         0, 0, 1, 0},
        {"two clicks well apart on the same toggle are two gestures",
         {{S::Move, 0, {}, 1}, {S::Click, 0, {}, 1}, {S::Wait, 900}, {S::Click, 0, {}, 1}}, 0, 0, 2, 0},
        {"two quick clicks far apart are two gestures",
         {{S::Move, 0, {}, 1}, {S::Click, 0, {}, 1}, {S::Wait, 60}, {S::Move, 0, {}, 2}, {S::Click, 0, {}, 2}}, 0, 0, 1,
         1},
        {"a double click on a button that brings another under the pointer acts once",
         {{S::Move, 0, {}, 0}, {S::Click, 0, {}, 0}, {S::Wait, 80}, {S::Click, 0, {}, 0}}, 1, 0, 0, 0},
        {"a slow double click, its second press just inside the interval, acts once",
         {{S::Move, 0, {}, 0}, {S::Click, 0, {}, 0}, {S::Wait, 320}, {S::Click, 0, {}, 0}}, 1, 0, 0, 0},
        {"a click a second later on the button that came under the still pointer acts",
         {{S::Move, 0, {}, 0}, {S::Click, 0, {}, 0}, {S::Wait, 1000}, {S::Click, 0, {}, 0}}, 1, 1, 0, 0},
        {"a double click, then a click a second later at the same spot: each gesture acts once",
         {{S::Move, 0, {}, 0}, {S::Click, 0, {}, 0}, {S::Wait, 80}, {S::Click, 0, {}, 0}, {S::Wait, 1000},
          {S::Click, 0, {}, 0}},
         1, 1, 0, 0},
        {"a quick click after a small move is still the same gesture",
         {{S::Move, 0, {}, 0}, {S::Click, 0, {}, 0}, {S::Wait, 80}, {S::Move, 0, {2, 1}, 0},
          {S::Click, 0, {2, 1}, 0}},
         1, 0, 0, 0},
        {"a button shown under a resting pointer takes its first click",
         {{S::Move, 0, {}, 0}, {S::ShowFinish}, {S::Wait, 1000}, {S::Click, 0, {}, 0}}, 0, 1, 0, 0},
        {"a stepper takes every press of a double click",
         {{S::Move, 0, {}, 2}, {S::Click, 0, {}, 2}, {S::Wait, 80}, {S::Click, 0, {}, 2}}, 0, 0, 0, 2},
    };
    for (const Case &c : cases) {
        Screen s;
        for (const Step &st : c.steps) {
            switch (st.kind) {
            case Step::Move:
                s.move(spot(s, st.target) + st.nudge);
                break;
            case Step::Click:
                s.click(spot(s, st.target) + st.nudge);
                break;
            case Step::Wait:
                s.wait(st.ms);
                break;
            case Step::ShowFinish:
                s.start->hide();
                s.finish->show();
                QCoreApplication::processEvents();
                break;
            }
        }
        EXPECT_EQ(s.started, c.started) << c.what;
        EXPECT_EQ(s.finished, c.finished) << c.what;
        EXPECT_EQ(s.toggled, c.toggled) << c.what;
        EXPECT_EQ(s.stepped, c.stepped) << c.what;
    }
}

TEST(KitPressRule, APressThroughAccessibilityIsDeliberate)
{
    // "끝냈어요" came under the pointer: the second press of the double click is refused (and
    // counted), its press action is not.
    Screen s;
    s.move(s.centre(s.start));
    s.click(s.centre(s.start));
    ASSERT_TRUE(s.finish->isVisible());
    const int refused = kit::refusedPresses();
    s.wait(80);
    s.click(s.centre(s.start));
    EXPECT_EQ(s.finished, 0);
    EXPECT_EQ(kit::refusedPresses(), refused + 1);
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(s.finish);
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->actionInterface(), nullptr);
    i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    WAIT_FOR(s.finished > 0, 2000);
    EXPECT_EQ(s.finished, 1);
}

TEST(KitPressRule, APressSentStraightToAControlActs)
{
    // As a test of a screen sends it: not from the window system, so no pointer that stood
    // still; its clicks are far apart in time.
    Screen s;
    QTest::mouseClick(s.toggle, Qt::LeftButton);
    QTest::mouseClick(s.toggle, Qt::LeftButton);
    EXPECT_EQ(s.toggled, 2);
    QTest::mouseClick(s.start, Qt::LeftButton);
    EXPECT_EQ(s.started, 1);
    // "끝냈어요" took its place: a press sent to it at the same spot acts too.
    QTest::mouseClick(s.finish, Qt::LeftButton);
    EXPECT_EQ(s.finished, 1);
}
