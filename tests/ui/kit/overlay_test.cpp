#include "ui/kit/OutsideClick.h"
#include "ui/kit/FloatingWindow.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/PointerRest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// A window with a pane column holding a scrolled list of buttons, and its overlay layer.
struct Window {
    QWidget host;
    QWidget *column;
    QScrollArea *scroll;
    QPushButton *anchor;
    QPushButton *pane;
    kit::OverlayLayer *layer;
    qint64 clock = 0;
    int paneClicks = 0;

    Window()
    {
        host.resize(600, 400);
        column = new QWidget(&host);
        column->setGeometry(200, 0, 400, 400);
        pane = new QPushButton(QStringLiteral("pane"), column);
        pane->setGeometry(0, 0, 400, 60);
        QObject::connect(pane, &QPushButton::clicked, [this] { ++paneClicks; });
        scroll = new QScrollArea(column);
        scroll->setGeometry(0, 60, 400, 340);
        auto *content = new QWidget;
        content->resize(380, 2000);
        anchor = new QPushButton(QStringLiteral("anchor"), content);
        anchor->setGeometry(20, 100, 120, 30);
        scroll->setWidget(content);
        layer = new kit::OverlayLayer(&host);
        layer->setClock([this] { return clock; });
        // The press rule reads the same clock: "a second later" is a second later for both.
        kit::setRestClock([this] { return clock; });
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
    }

    QWidget *item(QSize hint, int z, kit::OverlayLayer::Options o = {})
    {
        auto *w = new QWidget;
        w->setMinimumSize(hint);
        w->setMaximumSize(hint);
        o.z = z;
        layer->add(w, o);
        return w;
    }

    ~Window() { kit::setRestClock({}); }

    QPoint inHost(QWidget *w, QPoint p = {}) const { return w->mapTo(&const_cast<QWidget &>(host), p); }
    QWidget *hit(QPoint p) { return host.childAt(p); }
};

void clickWindowAt(QWidget *host, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    // Through the window, so Qt's own hit testing picks the receiver.
    QTest::mouseClick(host->windowHandle(), b, {}, p);
    QApplication::processEvents();
}

} // namespace

TEST(OverlayLayer, TransparentWhereNoItemIsShown)
{
    Window w;
    const QPoint onPane = w.inHost(w.pane, {50, 30});
    EXPECT_EQ(w.hit(onPane), w.pane) << "an empty layer takes no clicks";
    EXPECT_TRUE(w.layer->isHidden());

    QWidget *menu = w.item({100, 80}, 0);
    w.layer->placeIn(menu, w.column, Qt::AlignRight | Qt::AlignTop);
    menu->show();
    EXPECT_FALSE(w.layer->isHidden());
    EXPECT_EQ(w.hit(w.inHost(w.column, {350, 20})), menu);
    EXPECT_EQ(w.hit(onPane), w.pane) << "beside the item the pane still gets the click";
    clickWindowAt(&w.host, onPane);
    EXPECT_EQ(w.paneClicks, 1);

    menu->hide();
    EXPECT_TRUE(w.layer->isHidden());
    EXPECT_EQ(w.hit(w.inHost(w.column, {350, 20})), w.pane);
}

TEST(OverlayLayer, OrdersByZThenByOrderOfAdding)
{
    Window w;
    // Every item fills the column, so the topmost one takes the click.
    QWidget *capture = w.item({1, 1}, kit::OverlayLayer::ZInWindowCapture);
    QWidget *side = w.item({1, 1}, kit::OverlayLayer::ZSidePanel);
    QWidget *flow = w.item({1, 1}, kit::OverlayLayer::ZTeamFlow);
    QWidget *plainA = w.item({1, 1}, 0);
    QWidget *plainB = w.item({1, 1}, 0);
    for (QWidget *it : {capture, side, flow, plainA, plainB}) {
        w.layer->placeIn(it, w.column);
        it->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    for (QWidget *it : {side, plainB, capture, plainA, flow})
        it->show();
    EXPECT_EQ(w.layer->stack(), (QList<QWidget *>{plainA, plainB, side, capture, flow}));
    const QPoint mid = w.inHost(w.column, {200, 200});
    EXPECT_EQ(w.hit(mid), flow);
    flow->hide();
    EXPECT_EQ(w.hit(mid), capture);
    capture->hide();
    side->hide();
    EXPECT_EQ(w.hit(mid), plainB);
}

// A button that makes way (the floating "+") is hidden while a popover lies over its face, from
// the popover's first frame, and back when the popover goes or moves off; an item that no rule
// closes (a toast) does not move it.
TEST(OverlayLayer, AButtonThatMakesWayStepsAsideWhileAPopoverCoversIt)
{
    Window w;
    kit::OverlayLayer::Options aside;
    aside.stepsAside = true;
    QWidget *plus = w.item({60, 60}, kit::OverlayLayer::ZCaptureButton, aside);
    plus->setContentsMargins(10, 10, 10, 10); // its face: the shadow around it is no part of it
    w.layer->placeIn(plus, w.column, Qt::AlignRight | Qt::AlignBottom);
    plus->show();
    const QPoint face = w.inHost(plus, {30, 30});
    ASSERT_EQ(w.hit(face), plus);

    kit::OverlayLayer::Options rules;
    rules.outsideClick = true;
    QWidget *popover = w.item({200, 200}, kit::OverlayLayer::ZPaneMenus, rules);
    QWidget *toast = w.item({200, 200}, kit::OverlayLayer::ZToast);
    toast->setGeometry(QRect(w.inHost(plus), QSize(200, 200)).translated(-150, -150));
    toast->show();
    EXPECT_TRUE(plus->isVisible()) << "a toast moved the button";
    toast->hide();

    popover->setGeometry(QRect(w.inHost(plus), QSize(200, 200)).translated(-195, -195)); // over the shadow only
    popover->show();
    EXPECT_TRUE(plus->isVisible()) << "a popover over its shadow alone hid it";
    popover->move(popover->pos() + QPoint(20, 20)); // over its face
    EXPECT_FALSE(plus->isVisible()) << "it stayed under the popover";
    EXPECT_EQ(w.hit(face - QPoint(15, 15)), popover);
    popover->move(popover->pos() - QPoint(20, 20));
    EXPECT_TRUE(plus->isVisible()) << "it did not come back once the popover moved off";

    popover->move(popover->pos() + QPoint(20, 20));
    ASSERT_FALSE(plus->isVisible());
    popover->hide();
    EXPECT_TRUE(plus->isVisible()) << "it did not come back once the popover closed";
    EXPECT_EQ(w.hit(face), plus);
}

TEST(OverlayLayer, PopoverOpensOneLevelAboveItsOpener)
{
    Window w;
    // A panel at the team card's level with a button in it, and a popover the button opens.
    QWidget *panel = w.item({200, 300}, kit::OverlayLayer::ZTeamCard);
    w.layer->placeIn(panel, w.column, Qt::AlignRight | Qt::AlignTop);
    panel->show();
    auto *button = new QPushButton(QStringLiteral("담당"), panel);
    button->setGeometry(10, 10, 80, 24);
    button->show();
    // Something between the side panel and the team card: a popover of a pane (the old fixed
    // level of the panel's popovers) must not cover the new one.
    QWidget *paneMenu = w.item({300, 200}, kit::OverlayLayer::ZPaneMenus);
    w.layer->placeIn(paneMenu, w.column, Qt::AlignRight | Qt::AlignTop);
    paneMenu->show();

    EXPECT_EQ(w.layer->levelOf(button), int(kit::OverlayLayer::ZTeamCard));
    EXPECT_EQ(w.layer->levelOf(w.pane), int(kit::OverlayLayer::ZPanes));
    EXPECT_EQ(w.layer->levelAbove(w.pane), int(kit::OverlayLayer::ZPaneMenus));

    auto *picker = new QWidget;
    picker->setMinimumSize(150, 90);
    picker->setMaximumSize(150, 90);
    w.layer->openAbove(picker, button, {}, kit::OverlayLayer::Edge::Below);
    picker->show();
    EXPECT_EQ(w.layer->zOf(picker), kit::OverlayLayer::ZTeamCard + 1);
    EXPECT_EQ(w.layer->stack().constLast(), picker);
    const QPoint row = picker->geometry().center();
    EXPECT_EQ(w.hit(row), picker) << "the picker's rows take the click, not the panel under it";

    // A menu opened from inside the picker goes one level higher again.
    auto *sub = new QPushButton(QStringLiteral("하위"), picker);
    auto *menu = new QWidget;
    menu->setMinimumSize(60, 40);
    w.layer->openAbove(menu, sub, {}, kit::OverlayLayer::Edge::Right);
    EXPECT_EQ(w.layer->zOf(menu), kit::OverlayLayer::ZTeamCard + 2);
}

TEST(OverlayLayer, StaysAbovePanesAddedLater)
{
    Window w;
    QWidget *toast = w.item({200, 40}, kit::OverlayLayer::ZToast);
    w.layer->placeIn(toast, nullptr, Qt::AlignBottom | Qt::AlignHCenter, {0, 0, 0, 20});
    toast->show();
    auto *late = new QPushButton(QStringLiteral("late"), &w.host);
    late->setGeometry(w.host.rect());
    late->show();
    QApplication::processEvents();
    EXPECT_EQ(w.hit(toast->geometry().center()), toast);
    EXPECT_EQ(toast->geometry(), QRect(200, 340, 200, 40));
}

TEST(OverlayLayer, AnchoredItemFollowsScrollingAndIsClampedInside)
{
    Window w;
    QWidget *pop = w.item({150, 100}, 0);
    w.layer->placeAt(pop, w.anchor, kit::OverlayLayer::Edge::Below, kit::OverlayLayer::Align::Start, {0, 4});
    pop->show();
    const QRect a(w.inHost(w.anchor), w.anchor->size());
    EXPECT_EQ(pop->geometry(), QRect(a.left(), a.bottom() + 1 + 4, 150, 100));

    w.scroll->verticalScrollBar()->setValue(60);
    QApplication::processEvents();
    EXPECT_EQ(pop->geometry().top(), a.bottom() + 1 + 4 - 60) << "follows the scrolled anchor";

    // Opening above the anchor near the top edge: clamped to stay inside the window.
    w.scroll->verticalScrollBar()->setValue(120);
    w.layer->placeAt(pop, w.anchor, kit::OverlayLayer::Edge::Above, kit::OverlayLayer::Align::End);
    EXPECT_EQ(pop->geometry().top(), 0);
    // Right of an anchor near the window's right edge: clamped too.
    w.layer->placeAt(pop, w.pane, kit::OverlayLayer::Edge::Right, kit::OverlayLayer::Align::Center);
    EXPECT_EQ(pop->geometry().right(), w.host.width() - 1);
}

TEST(OverlayLayer, ItemFollowsItsOwnSizeHint)
{
    Window w;
    auto *tip = new QLabel(QStringLiteral("짧은 말"));
    w.layer->add(tip, {});
    w.layer->placeAt(tip, w.pane, kit::OverlayLayer::Edge::Below, kit::OverlayLayer::Align::End);
    tip->show();
    const int right = tip->geometry().right();
    tip->setText(QStringLiteral("이제 훨씬 더 길어진 설명 한 줄"));
    QApplication::processEvents();
    EXPECT_EQ(tip->size(), tip->sizeHint());
    EXPECT_EQ(tip->geometry().right(), right) << "still lined up on the anchor's end";
    EXPECT_TRUE(w.layer->mask().contains(tip->geometry().topLeft()));
}

TEST(OverlayLayer, AreaItemFollowsTheWindowSize)
{
    Window w;
    QWidget *fab = w.item({44, 44}, kit::OverlayLayer::ZCaptureButton);
    w.layer->placeIn(fab, w.column, Qt::AlignRight | Qt::AlignBottom, {22, 22, 22, 22});
    fab->show();
    EXPECT_EQ(fab->geometry(), QRect(600 - 22 - 44, 400 - 22 - 44, 44, 44));
    w.host.resize(800, 500);
    w.column->setGeometry(200, 0, 600, 500);
    QApplication::processEvents();
    EXPECT_EQ(fab->geometry(), QRect(800 - 22 - 44, 500 - 22 - 44, 44, 44));
    EXPECT_EQ(w.layer->geometry(), w.host.rect());
}

TEST(OverlayLayer, OutsideClickClosesThroughTheLayer)
{
    Window w;
    bool open = true;
    kit::OverlayLayer::Options o;
    o.outsideClick = true;
    QWidget *menu = w.item({120, 90}, 0, [&] {
        o.onClose = [&] { open = false; };
        return o;
    }());
    w.layer->placeIn(menu, w.column, Qt::AlignRight | Qt::AlignTop);
    menu->show();
    const QPoint onPane = w.inHost(w.pane, {40, 30});
    // The click that opened it (within the grace time) passes.
    w.clock += 100;
    clickWindowAt(&w.host, onPane);
    EXPECT_TRUE(open);
    // Inside: stays. Outside, right button too: closes, and the click still reaches the pane.
    w.clock += 1000;
    clickWindowAt(&w.host, menu->geometry().center());
    EXPECT_TRUE(open);
    clickWindowAt(&w.host, onPane, Qt::RightButton);
    EXPECT_FALSE(open);
    open = true;
    clickWindowAt(&w.host, onPane);
    EXPECT_FALSE(open);
    EXPECT_EQ(w.paneClicks, 2);
}

TEST(OverlayLayer, EscapeClosesTheTopmostItemThatTakesIt)
{
    Window w;
    kit::OverlayLayer::Options esc;
    esc.escape = true;
    QWidget *panel = w.item({200, 300}, kit::OverlayLayer::ZSidePanel, esc);
    QWidget *sheet = w.item({200, 100}, kit::OverlayLayer::ZTeamFlow, esc);
    QWidget *toast = w.item({100, 30}, kit::OverlayLayer::ZToast); // ignores Escape
    for (QWidget *it : {panel, sheet, toast}) {
        w.layer->placeIn(it, w.column, Qt::AlignCenter);
        it->show();
    }
    w.pane->setFocus();
    QTest::keyClick(w.pane, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isHidden());
    EXPECT_FALSE(panel->isHidden());
    EXPECT_FALSE(toast->isHidden());
    QTest::keyClick(w.pane, Qt::Key_Escape);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(w.layer->closeTopOnEscape()) << "nothing left that takes Escape";

    // A text field being edited inside an item that asks for it keeps its Escape.
    kit::OverlayLayer::Options yield = esc;
    yield.escapeYieldsToEditor = true;
    w.layer->add(sheet, yield);
    auto *field = new QLineEdit(sheet);
    sheet->show();
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isHidden());
    w.pane->setFocus();
    QTest::keyClick(w.pane, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isHidden());

    // A field that says when Escape is its own keeps only those; otherwise it hands over what it
    // holds, then the item closes, with the one key.
    bool own = true;
    QStringList steps;
    kit::OverlayLayer::setFieldEscape(field, {[&] { return own; }, [&] {
                                                  steps << QStringLiteral("settled");
                                                  EXPECT_FALSE(sheet->isHidden());
                                              }});
    sheet->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isHidden());
    EXPECT_TRUE(steps.isEmpty());
    own = false;
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isHidden());
    EXPECT_EQ(steps, QStringList{QStringLiteral("settled")});
}

TEST(OverlayLayer, DeletedItemsLeaveTheLayer)
{
    Window w;
    QWidget *menu = w.item({100, 100}, 0);
    w.layer->placeAt(menu, w.anchor, kit::OverlayLayer::Edge::Below);
    menu->show();
    delete menu;
    EXPECT_TRUE(w.layer->stack().isEmpty());
    EXPECT_TRUE(w.layer->isHidden());
    w.scroll->verticalScrollBar()->setValue(100); // the anchor moves: nothing left to place
    EXPECT_EQ(kit::OverlayLayer::of(w.pane), w.layer);
}

TEST(OverlayLayer, OpenPopoverIsTheOnePathForPopoversAndMenus)
{
    Window w;
    QWidget *panel = w.item({200, 300}, kit::OverlayLayer::ZTeamCard);
    w.layer->placeIn(panel, w.column, Qt::AlignRight | Qt::AlignTop);
    panel->show();
    auto *button = new QPushButton(QStringLiteral("폴더"), panel);
    button->setGeometry(10, 10, 80, 24);
    button->show();

    int closes = 0;
    auto *menu = new QWidget;
    menu->setFixedSize(120, 80);
    kit::OverlayLayer::Popover how;
    how.offset = {0, 4};
    how.onClose = [&] {
        ++closes;
        menu->hide();
    };
    EXPECT_EQ(kit::OverlayLayer::openPopover(menu, button, how), w.layer);
    menu->show();
    EXPECT_EQ(menu->parentWidget(), w.layer);
    EXPECT_EQ(w.layer->zOf(menu), kit::OverlayLayer::ZTeamCard + 1) << "one level above the panel that opened it";
    EXPECT_EQ(menu->geometry().topLeft(), button->mapTo(w.layer, QPoint(0, button->height() + 4)));
    EXPECT_EQ(w.hit(menu->geometry().center()), menu);

    // The anchor (its toggle) never closes it; an outside click after the grace time does.
    w.clock += 1000;
    clickWindowAt(&w.host, w.inHost(button, {5, 5}));
    EXPECT_EQ(closes, 0);
    clickWindowAt(&w.host, w.inHost(w.pane, {40, 30}));
    EXPECT_EQ(closes, 1);

    // Escape closes it; a field being edited inside it keeps its Escape first.
    kit::OverlayLayer::openPopover(menu, button, how);
    menu->show();
    auto *field = new QLineEdit(menu);
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    w.pane->setFocus();
    QTest::keyClick(w.pane, Qt::Key_Escape);
    EXPECT_EQ(closes, 2);

    // Opened from a pane it sits at the panes' menu level, above the side panel.
    auto *paneMenu = new QWidget;
    paneMenu->setFixedSize(50, 50);
    kit::OverlayLayer::openPopover(paneMenu, w.anchor, {});
    EXPECT_EQ(w.layer->zOf(paneMenu), int(kit::OverlayLayer::ZPaneMenus));

    // An opener that places it itself keeps its geometry when the anchor scrolls.
    kit::OverlayLayer::Popover own;
    own.ownPlace = true;
    kit::OverlayLayer::openPopover(paneMenu, w.anchor, own);
    paneMenu->setGeometry(300, 200, 50, 50);
    paneMenu->show();
    w.scroll->verticalScrollBar()->setValue(60);
    EXPECT_EQ(paneMenu->geometry(), QRect(300, 200, 50, 50));
}

TEST(OverlayLayer, OpenPopoverNeverFallsBackToAParentOutsideALayer)
{
    // A window that has no layer yet gets one; the popover lies in it, above the window's panes.
    QWidget host;
    host.resize(300, 200);
    auto *anchor = new QPushButton(QStringLiteral("열기"), &host);
    anchor->setGeometry(10, 10, 80, 24);
    auto *cover = new QWidget(&host);
    cover->setGeometry(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_EQ(kit::OverlayLayer::of(anchor), nullptr);

    auto *pop = new QWidget;
    pop->setFixedSize(100, 60);
    kit::OverlayLayer *layer = kit::OverlayLayer::openPopover(pop, anchor, {});
    pop->show();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(kit::OverlayLayer::of(anchor), layer);
    EXPECT_EQ(pop->parentWidget(), layer);
    EXPECT_EQ(host.childAt(pop->mapTo(&host, QPoint(50, 30))), pop);
    // A second popover from the same window shares that layer.
    auto *other = new QWidget;
    EXPECT_EQ(kit::OverlayLayer::openPopover(other, cover, {}), layer);
    EXPECT_EQ(kit::OverlayLayer::openPopover(nullptr, anchor, {}), nullptr);
}

// A popover's shadow margin lying over the toggle that opened it: presses there reach the toggle
// (a second click on it closes the popover), and presses on the margin over anything else count
// as outside the popover, which closes while the press acts where it landed.
TEST(OverlayLayer, APopoversShadowMarginPassesPressesToWhatLiesUnderIt)
{
    Window w;
    bool open = true;
    QWidget *menu = new QWidget;
    menu->setFixedSize(200, 120);
    kit::setPressMargins(menu, QMargins(20, 30, 20, 20));
    kit::OverlayLayer::Popover how;
    how.edge = kit::OverlayLayer::Edge::Below;
    how.offset = QPoint(0, -40); // the top margin over the lower part of the anchor
    how.onClose = [&] {
        open = false;
        menu->hide();
    };
    kit::OverlayLayer::openPopover(menu, w.anchor, how);
    menu->show();
    int toggles = 0;
    QObject::connect(w.anchor, &QPushButton::clicked, [&] {
        ++toggles;
        open = !open;
        menu->setVisible(open);
    });
    w.clock += 1000;
    const QPoint onAnchor = w.inHost(w.anchor, {w.anchor->width() / 2, 10});
    ASSERT_EQ(w.hit(onAnchor), menu) << "the margin lies over the anchor";
    clickWindowAt(&w.host, onAnchor);
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(open);
    // Opened again, a deliberate press later (the closing changed what lies under the pointer);
    // a press on the card itself stays with the card.
    w.clock += 1000;
    clickWindowAt(&w.host, onAnchor);
    ASSERT_TRUE(open && menu->isVisible());
    w.clock += 1000;
    clickWindowAt(&w.host, w.inHost(menu, {100, 60}));
    EXPECT_TRUE(open);
    EXPECT_EQ(toggles, 2);
    // The margin beside the card, over the pane's scroll area: outside, so it closes.
    clickWindowAt(&w.host, w.inHost(menu, {5, 60}));
    EXPECT_FALSE(open);
    EXPECT_EQ(toggles, 2);
}

// A layer that passes its own presses beneath (where only an item that takes no presses lies, a
// toast) still keeps those a popover on it left unaccepted: a press or a wheel turn on a popover's
// plain area never acts on the pane under the popover.
TEST(OverlayLayer, ALayerPassesOnlyItsOwnPressesBeneath)
{
    Window w;
    kit::passPressesBeneath(w.layer);
    // Both over the pane (the window's x 200–600, y 0–60).
    QWidget *band = w.item(QSize(300, 40), kit::OverlayLayer::ZToast);
    band->setAttribute(Qt::WA_TransparentForMouseEvents);
    w.layer->placeIn(band, nullptr, Qt::AlignTop | Qt::AlignLeft, {210, 10, 0, 0});
    band->show();
    QWidget *plain = w.item(QSize(300, 40), kit::OverlayLayer::ZPaneMenus);
    w.layer->placeIn(plain, nullptr, Qt::AlignTop | Qt::AlignLeft, {210, 10, 0, 0});

    struct Case {
        const char *what;
        bool popoverShown;
        int paneClicks;
    };
    for (const Case &c : {Case{"a popover's plain area keeps the press", true, 0},
                          Case{"where only the band lies, the pane under it gets it", false, 1}}) {
        SCOPED_TRACE(c.what);
        plain->setVisible(c.popoverShown);
        QApplication::processEvents();
        QApplication::processEvents(); // drawn, then read by the press rule before the clock moves on
        ASSERT_EQ(w.hit(w.inHost(w.pane, {100, 30})), c.popoverShown ? plain : w.layer);
        w.paneClicks = 0;
        w.clock += 1000;
        const QPoint at = w.inHost(w.pane, {100, 30});
        clickWindowAt(&w.host, at);
        EXPECT_EQ(w.paneClicks, c.paneClicks);
    }
}

// Escape's one path with holds: by level (the window's rule after everything of the panes, the
// tour's skip after that rule, passing the key on), a hold that does not want the key passing its
// turn down, and a floating card taking the window's Escape only while it opened after the
// window's top.
TEST(OverlayLayer, EscapeTakesHoldsByLevelAndAFloatingCardByWhenItOpened)
{
    struct Sink : QWidget {
        int escapes = 0;
        void keyPressEvent(QKeyEvent *e) override { escapes += e->key() == Qt::Key_Escape; }
    };
    Window w;
    auto *sink = new Sink;
    sink->setParent(w.column);
    sink->setFocusPolicy(Qt::StrongFocus);
    sink->setGeometry(0, 0, 10, 10);
    sink->show();
    w.host.activateWindow();
    sink->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.host));
    const auto escape = [&] {
        QTest::keyClick(sink, Qt::Key_Escape);
        QApplication::processEvents(); // holds close after the key
    };

    int rule = 0, skip = 0, card = 0;
    bool ruleWants = true;
    kit::OverlayLayer::EscapeHold ruleHow;
    ruleHow.level = kit::OverlayLayer::ZPanes - 1;
    ruleHow.wants = [&](const QWidget *) { return ruleWants; };
    kit::OverlayLayer::holdEscape(&w.host, [&] { ++rule; }, ruleHow);
    kit::OverlayLayer::EscapeHold skipHow;
    skipHow.level = kit::OverlayLayer::ZPanes - 2;
    skipHow.passOn = true;
    skipHow.tag = &skip;
    kit::OverlayLayer::holdEscape(&w.host, [&] { ++skip; }, skipHow);

    escape();
    EXPECT_EQ(rule, 1);
    EXPECT_EQ(skip, 0) << "the lower hold had its turn too";
    EXPECT_EQ(sink->escapes, 0) << "a hold that takes the key ends it";
    ruleWants = false;
    escape();
    EXPECT_EQ(rule, 1);
    EXPECT_EQ(skip, 1) << "a hold that does not want the key passes its turn down";
    EXPECT_EQ(sink->escapes, 1) << "a hold that passes the key on left it to the control";
    ruleWants = true;

    // A floating card opened after the window's top takes the window's Escape, and only that one.
    kit::FloatingWindow floating;
    floating.resize(50, 50);
    floating.show();
    kit::OverlayLayer::EscapeHold cardHow;
    cardHow.floating = true;
    kit::OverlayLayer::holdEscape(&floating, [&] { ++card; }, cardHow);
    escape();
    EXPECT_EQ(card, 1);
    EXPECT_EQ(rule, 1);
    // A menu of the window opened after the card is the top: the card waits.
    kit::OverlayLayer::Options esc;
    esc.escape = true;
    QWidget *menu = w.item({100, 80}, kit::OverlayLayer::ZPaneMenus, esc);
    menu->show();
    escape();
    EXPECT_TRUE(menu->isHidden());
    EXPECT_EQ(card, 1);
    escape();
    EXPECT_EQ(card, 2) << "with the menu gone the card is newer than the window's rule";
    // The window's rule made anew (something it closes opened after the card) comes first.
    kit::OverlayLayer::holdEscape(&w.host, [&] { ++rule; }, ruleHow);
    escape();
    EXPECT_EQ(rule, 2);
    EXPECT_EQ(card, 2);

    kit::OverlayLayer::releaseEscape(&w.host);
    kit::OverlayLayer::releaseEscape(&w.host, &skip);
    kit::OverlayLayer::releaseEscape(&floating);
    escape();
    EXPECT_EQ(rule + skip + card, 5);
    EXPECT_EQ(sink->escapes, 2) << "nothing held: the key goes to the control";
}

// An item that does not fit under its anchor is never lifted over it (where a second press on
// the anchor closes it): it goes beside the anchor where the window has room for it, else above
// it, and an item that may shrink takes the room under it.
TEST(OverlayLayer, AnItemThatDoesNotFitBelowNeverLiesOverItsAnchor)
{
    const struct {
        const char *name;
        QSize hint;
        int anchorY; // the anchor's top in the scrolled content (which starts 60 down a window 400 tall)
        bool fit;    // fitHeight, least 80
        const char *where; // "beside", "above", "below"
    } cases[] = {
        {"narrow, near the bottom", {150, 300}, 300, false, "beside"},
        {"as wide as the window, room above", {600, 200}, 300, false, "above"},
        {"shrinks into the room below", {150, 300}, 200, true, "below"},
        {"fits below", {150, 100}, 100, false, "below"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.anchor->move(20, c.anchorY);
        QWidget *pop = w.item(c.hint, 0);
        if (c.fit)
            pop->setMinimumSize(c.hint.width(), 80);
        kit::OverlayLayer::Options o;
        o.fitHeight = c.fit;
        w.layer->remove(pop);
        w.layer->add(pop, o);
        w.layer->placeAt(pop, w.anchor, kit::OverlayLayer::Edge::Below, kit::OverlayLayer::Align::Start, {0, 4});
        pop->show();
        QApplication::processEvents();
        const QRect a(w.inHost(w.anchor), w.anchor->size());
        const QRect g = pop->geometry();
        EXPECT_FALSE(g.intersects(a)) << "over its anchor: " << g.x() << "," << g.y() << " " << g.width() << "x"
                                      << g.height() << "; anchor at " << a.x() << "," << a.y();
        EXPECT_TRUE(w.host.rect().contains(g)) << "past the window";
        const std::string where = c.where;
        if (where == "beside")
            EXPECT_TRUE(g.right() < a.left() || g.left() > a.right());
        else if (where == "above")
            EXPECT_LT(g.bottom(), a.top());
        else
            EXPECT_GT(g.top(), a.bottom());
    }
}
