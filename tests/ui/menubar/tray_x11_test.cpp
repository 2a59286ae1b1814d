// The tray item on a real X server: docked into trayer (an XEmbed tray) at the width the pill
// asks for, a press on it opens the popover under it, and a press elsewhere on the screen
// closes it; with no tray at all the item still opens its popover in the corner. The whole
// application's item opens and closes its popover while its own main window is active.
#include "platform/X11.h"
#include "store/StoreFixture.h"
#include "support/Desktop.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "ui/menubar/MenuPopoverPanel.h"
#include "ui/menubar/MenuPopoverView.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/menubar/StatusPill.h"
#include "ui/support.h"
#include "ui/kit/FloatingWindow.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace varno;
using namespace varno::menubar;
namespace tray = varno::tray;

namespace {

// A click of the real pointer at `p` on one of this process's windows (the pill docked in the
// tray is one).
void pressAt(QPoint p)
{
    ASSERT_TRUE(testpointer::arriveAt(p)) << "the pointer never reached " << p.x() << "," << p.y();
    ASSERT_TRUE(testpointer::click());
}

// Where the docked item stands once the tray has laid it out: the tray host places its icons
// again after a docked window takes its width, so the place is read once it has held a moment.
template<class Rect>
QRect restingRect(Rect rect)
{
    QRect last;
    QElapsedTimer since;
    since.start();
    waitFor([&] {
        const std::optional<QRect> r = rect();
        const QRect now = r && r->width() > 1 ? *r : QRect();
        if (now.isNull() || now != last) {
            last = now;
            since.restart();
            return false;
        }
        return since.elapsed() >= 200;
    }, 3000);
    return last;
}

// The pointer onto the docked item where it rests, aimed again should the tray move it before
// the pointer got there.
template<class Rect>
bool reachItem(Rect rect)
{
    for (int tries = 0; tries < 4; ++tries) {
        const QRect r = restingRect(rect);
        if (!r.isNull() && testpointer::arriveAt(r.center(), 300))
            return true;
    }
    return false;
}

template<class Rect>
void pressItem(Rect rect)
{
    ASSERT_TRUE(reachItem(rect)) << "the pointer never reached the docked item";
    ASSERT_TRUE(testpointer::click());
}

// A click where none of this process's windows is: the bare root, another application's ground.
void pressOutside(QPoint p)
{
    ASSERT_TRUE(testpointer::moveOutside(p)) << "the pointer never reached " << p.x() << "," << p.y();
    ASSERT_TRUE(testpointer::click());
}

// Whether the X server has the window mapped and viewable (not what the toolkit believes).
bool viewable(const QWidget *w)
{
    xcb_connection_t *c = varno::platform::x11::connection();
    if (!c || !w || !w->testAttribute(Qt::WA_WState_Created))
        return false;
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(w->winId())), nullptr);
    const bool on = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return on;
}

} // namespace

class TrayX11Test : public StoreTest
{
protected:
    void SetUp() override
    {
        Brand::loadFonts();
        make();
    }
    std::unique_ptr<StatusItemController> controller(tray::TrayKind kind)
    {
        StatusItemController::Hooks h;
        h.showWindow = [this] { ++shown; };
        auto c = std::make_unique<StatusItemController>(store(), h, kind);
        c->panel().fades = false;
        return c;
    }
    int shown = 0;
};

TEST_F(TrayX11Test, NoTrayStillOpensThePopoverInTheCorner)
{
    ASSERT_EQ(tray::xembedTrayOwner(), 0u);
    EXPECT_EQ(tray::detect(), tray::TrayKind::none);
    auto c = controller(tray::TrayKind::none);
    c->clicked();
    ASSERT_TRUE(c->popoverOpen());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(c->panel().cardGeometry().top(), area.top() + 6);
    EXPECT_FALSE(c->cloudPoint());
}

TEST_F(TrayX11Test, PillDocksAtItsWidthAndAPressOpensThePopoverUnderIt)
{
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startTray());
    EXPECT_EQ(tray::detect(), tray::TrayKind::xembed);
    store().startNow(QStringLiteral("분기 보고서 정리"), QStringLiteral("모아둔 일"), QString());
    store().captureV3(QStringLiteral("우유"), Store::CaptureTarget::me());
    auto c = controller(tray::TrayKind::xembed);
    c->refresh();
    QTest::qWait(50);
    ASSERT_TRUE(c->pill());
    const int want = c->pill()->sizeHint().width();
    ASSERT_TRUE(waitFor([&] { return c->dock()->docked(); }, 10000));

    ASSERT_TRUE(waitFor([&] { return c->itemRect() && c->itemRect()->width() == want; }, 5000))
        << "docked at " << (c->itemRect() ? c->itemRect()->width() : -1) << ", asked for " << want;

    // A longer title asks for more room, and the tray gives it.
    store().startNow(QStringLiteral("분기 보고서 정리하고 팀에 공유하기"), QStringLiteral("모아둔 일"), QString());
    ASSERT_TRUE(waitFor([&] { return c->pill()->sizeHint().width() > want; }, 5000));
    const int wider = c->pill()->sizeHint().width();
    ASSERT_TRUE(waitFor([&] { return c->itemRect() && c->itemRect()->width() == wider; }, 5000))
        << "docked at " << (c->itemRect() ? c->itemRect()->width() : -1) << ", asked for " << wider;

    const QRect item = *c->itemRect();
    const auto landing = c->cloudPoint();
    ASSERT_TRUE(landing);
    EXPECT_TRUE(item.contains(*landing));
    // The "+1" lands on the count the pill shows (count − flights), not on the model's count.
    for (int i = 0; i < 9; ++i)
        store().captureV3(QStringLiteral("생각"), Store::CaptureTarget::me());
    c->refresh();
    c->flightLaunched();
    ASSERT_EQ(c->model().count(), 10);
    ASSERT_EQ(c->model().shownCount(), 9);
    ASSERT_TRUE(waitFor([&] { return c->itemRect() && c->itemRect()->width() == c->pill()->sizeHint().width(); }));
    EXPECT_EQ(c->cloudPoint(), cloudPointIn(QRectF(*c->itemRect()), 9).toPoint());
    c->landed();

    pressItem([&] { return c->itemRect(); });
    ASSERT_TRUE(waitFor([&] { return c->popoverOpen(); }, 5000));
    const QRect card = c->panel().cardGeometry();
    EXPECT_EQ(card.top(), item.bottom() + 1 + 6);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(card.left(), std::min(item.right() + 1 + 20 - 320, screen.right() + 1 - 6 - 320));

    // A press on the item again closes it; a press elsewhere on the screen closes it too.
    pressItem([&] { return c->itemRect(); });
    ASSERT_TRUE(waitFor([&] { return !c->popoverOpen(); }, 5000));
    pressItem([&] { return c->itemRect(); });
    ASSERT_TRUE(waitFor([&] { return c->popoverOpen(); }, 5000));
    pressOutside(QPoint(40, 600));
    EXPECT_TRUE(waitFor([&] { return !c->popoverOpen(); }, 5000));
}

// Under a window manager with a compositor the card has a transparent shadow margin that lies
// over the tray item; presses there reach the item. Hovering the pill shows its tooltip; the expanded list of
// today's thoughts scrolls with the wheel to its oldest row.
TEST_F(TrayX11Test, WithACompositorTheItemOpensAndClosesAndTheListScrolls)
{
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startWindowManager());
    ASSERT_TRUE(desktop.startCompositor());
    ASSERT_TRUE(desktop.startTray());
    const QString title = QStringLiteral("분기 보고서를 정리하고 팀 모두에게 공유한 뒤 다음 분기 계획까지 세우기");
    store().startNow(title, QStringLiteral("모아둔 일"), QString());
    for (int i = 0; i < 30; ++i)
        store().captureV3(QStringLiteral("생각 %1").arg(i), Store::CaptureTarget::me());
    auto c = controller(tray::TrayKind::xembed);
    c->refresh();
    // Docked, the item is first 1x1 where the tray put it; it is the pill once it has the pill's width.
    ASSERT_TRUE(waitFor([&] {
        return c->dock()->docked() && c->itemRect() && c->itemRect()->width() == c->pill()->sizeHint().width();
    }, 10000));
    const QRect item = *c->itemRect();

    // The tooltip names the whole title, though the pill cuts it.
    ASSERT_TRUE(reachItem([&] { return c->itemRect(); }));
    auto tip = [] () -> QString {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return w->property("text").toString();
        return {};
    };
    EXPECT_TRUE(waitFor([&] { return tip().contains(title); }, 5000)) << tip().toStdString();
    QAccessibleInterface *named = QAccessible::queryAccessibleInterface(c->pill());
    ASSERT_TRUE(named);
    // What a screen reader reads as its description: the tip's plain words.
    EXPECT_EQ(named->text(QAccessible::Description), QStringLiteral("지금 · ") + title);
    EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("varno · 지금 · ") + title);

    pressItem([&] { return c->itemRect(); });
    ASSERT_TRUE(waitFor([&] { return c->popoverOpen(); }, 5000));
    ASSERT_NE(c->panel().window()->geometry(), c->panel().cardGeometry()); // a shadow margin
    // The margin reaches over the item, yet the second press closes.
    EXPECT_TRUE(c->panel().window()->geometry().contains(item.center()));
    pressItem([&] { return c->itemRect(); });
    ASSERT_TRUE(waitFor([&] { return !c->popoverOpen(); }, 5000));

    pressItem([&] { return c->itemRect(); });
    ASSERT_TRUE(waitFor([&] { return c->popoverOpen(); }, 5000));
    auto *more = c->view()->findChild<QWidget *>(QStringLiteral("popoverMore"));
    ASSERT_TRUE(more);
    pressAt(more->mapToGlobal(more->rect().center()));
    QScrollArea *scroll = nullptr;
    ASSERT_TRUE(waitFor([&] {
        scroll = c->view()->findChild<QScrollArea *>(QStringLiteral("popoverThoughtsScroll"));
        return scroll && scroll->height() == 200 && c->view()->model().thoughts.size() == 30;
    }, 5000));
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_TRUE(testpointer::arriveAt(scroll->mapToGlobal(scroll->rect().center())));
    for (int i = 0; i < 60 && bar->value() < bar->maximum(); ++i)
        ASSERT_TRUE(testpointer::wheel(1));
    EXPECT_TRUE(waitFor([&] { return bar->value() == bar->maximum(); }, 3000));
    EXPECT_TRUE(c->popoverOpen());
}

TEST_F(TrayX11Test, PillDocksAgainWhenANewTrayStarts)
{
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startTray());
    auto c = controller(tray::TrayKind::xembed);
    ASSERT_TRUE(waitFor([&] { return c->dock()->docked(); }, 10000));
    ASSERT_TRUE(desktop.stopTray());
    // The tray's socket goes; the window comes back to the root (the tray kept it in its save-set).
    ASSERT_TRUE(waitFor([&] { return !c->dock()->docked(); }, 5000));
    ASSERT_TRUE(desktop.startTray());
    EXPECT_TRUE(waitFor([&] { return c->dock()->docked() && c->itemRect() && c->itemRect()->width() == c->pill()->sizeHint().width(); }, 10000));
}

// A screen reader finds the item where the tray has it now: after a finish the pill shrinks, the
// right-aligned tray moves it, and the item's place read through accessibility follows at once,
// not where the toolkit last saw it; the dock hears of the move (a location change is told).
TEST_F(TrayX11Test, AScreenReaderFindsTheItemWhereTheTrayMovedIt)
{
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startTray());
    store().startNow(QStringLiteral("분기 보고서 정리하고 팀에 공유하기, 표와 그래프까지"), QStringLiteral("모아둔 일"), QString());
    auto c = controller(tray::TrayKind::xembed);
    c->refresh();
    ASSERT_TRUE(waitFor([&] { return c->dock()->docked(); }, 10000));
    const int wide = c->pill()->sizeHint().width();
    ASSERT_TRUE(waitFor([&] { return c->itemRect() && c->itemRect()->width() == wide; }, 5000));
    const QRect before = restingRect([&] { return c->itemRect(); });
    QAccessibleInterface *item = QAccessible::queryAccessibleInterface(c->pill());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->rect(), before);

    int docMoves = 0;
    QObject::connect(c->dock(), &tray::XEmbedDock::moved, c.get(), [&] { ++docMoves; });
    store().finishNow();
    ASSERT_TRUE(waitFor([&] { return c->pill()->sizeHint().width() < wide; }, 5000));
    const int narrow = c->pill()->sizeHint().width();
    ASSERT_TRUE(waitFor([&] { return c->itemRect() && c->itemRect()->width() == narrow; }, 5000));
    const QRect after = restingRect([&] { return c->itemRect(); });
    ASSERT_NE(after.x(), before.x()) << "the tray did not move the item";
    EXPECT_EQ(item->rect(), after);
    // What tells a screen reader the item moved.
    EXPECT_GT(docMoves, 0) << "the dock never heard of the move";
}

// The whole application with its main window active: a press on its own docked pill opens the
// popover (mapped on the server, not only shown to the toolkit), and the next press closes it.
TEST(TrayX11App, WithTheMainWindowActiveThePillOpensAndClosesThePopover)
{
    Brand::loadFonts();
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startWindowManager());
    ASSERT_TRUE(desktop.startCompositor());
    ASSERT_TRUE(desktop.startTray());
    qputenv("VARNO_TRAY", "xembed");

    testapp::RealApp app;
    ASSERT_TRUE(app.seed(testapp::kOnboarded));
    app.launch();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), 5000));
    auto *item = dynamic_cast<StatusItemController *>(app->status());
    ASSERT_TRUE(item);
    ASSERT_EQ(item->tray(), tray::TrayKind::xembed);
    ASSERT_TRUE(waitFor([&] { return item->dock()->docked() && item->itemRect() && item->itemRect()->width() > 0; }, 10000));

    for (int round = 0; round < 2; ++round) {
        // The main window is the active one, as after working in it.
        const QPoint inside = app->window()->mapToGlobal(app->window()->rect().center());
        pressAt(inside);
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), 5000));
        ASSERT_FALSE(item->popoverOpen());

        pressItem([&] { return item->itemRect(); });
        ASSERT_TRUE(waitFor([&] { return item->popoverOpen() && viewable(item->panel().window()); }, 5000))
            << "round " << round << ": open " << item->popoverOpen();
        // It stays open past the press's own echo (the raw press the root watcher sees).
        ASSERT_TRUE(testpointer::caughtUp());
        ASSERT_TRUE(item->popoverOpen() && viewable(item->panel().window())) << "round " << round;

        pressItem([&] { return item->itemRect(); });
        ASSERT_TRUE(waitFor([&] { return !item->popoverOpen(); }, 5000)) << "round " << round;
        ASSERT_TRUE(waitFor([&] { return !viewable(item->panel().window()); }, 5000)) << "round " << round;
    }
    qunsetenv("VARNO_TRAY");
}

// Started before the panel's tray (at login): the application finds no tray, then docks its
// pill once one takes the manager selection, and the flight has a place to land.
TEST(TrayX11App, ATrayThatStartsAfterLaunchTakesTheItem)
{
    Brand::loadFonts();
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startWindowManager());
    ASSERT_EQ(tray::xembedTrayOwner(), 0u);

    testapp::RealApp app;
    ASSERT_TRUE(app.seed(testapp::kOnboarded));
    app.launch();
    auto *item = dynamic_cast<StatusItemController *>(app->status());
    ASSERT_TRUE(item);
    ASSERT_EQ(item->tray(), tray::TrayKind::none);
    EXPECT_FALSE(item->cloudPoint());

    ASSERT_TRUE(desktop.startTray());
    ASSERT_TRUE(waitFor([&] { return item->tray() == tray::TrayKind::xembed; }, 10000));
    ASSERT_TRUE(waitFor([&] { return item->dock()->docked() && item->itemRect() && item->itemRect()->width() > 0; },
                        10000));
    EXPECT_TRUE(item->cloudPoint());
    item->panel().fades = false;
    pressItem([&] { return item->itemRect(); });
    EXPECT_TRUE(waitFor([&] { return item->popoverOpen(); }, 5000));
}

// A press in another program closes the card wherever it lands: here in a window of another
// client that lies over the application's main window.
TEST(TrayX11App, APressInAnotherProgramsWindowOverTheMainWindowClosesThePopover)
{
    Brand::loadFonts();
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startWindowManager());
    ASSERT_TRUE(desktop.startTray());
    qputenv("VARNO_TRAY", "xembed");

    testapp::RealApp app;
    ASSERT_TRUE(app.seed(testapp::kOnboarded));
    app.launch();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), 5000));
    auto *item = dynamic_cast<StatusItemController *>(app->status());
    ASSERT_TRUE(item);
    ASSERT_TRUE(waitFor([&] { return item->dock()->docked() && item->itemRect() && item->itemRect()->width() > 0; }, 10000));
    item->panel().fades = false;
    pressItem([&] { return item->itemRect(); });
    ASSERT_TRUE(waitFor([&] { return item->popoverOpen() && viewable(item->panel().window()); }, 5000));
    ASSERT_TRUE(testpointer::caughtUp());

    // Another client's window over the middle of the main window, clear of the card.
    const QRect main = app->window()->frameGeometry();
    QRect other(main.center() - QPoint(100, 75), QSize(200, 150));
    if (other.intersects(item->panel().cardGeometry()))
        other.moveTopLeft(QPoint(main.left() + 20, main.bottom() - 170));
    ASSERT_TRUE(main.contains(other)) << "the main window is too small for the test";
    ASSERT_FALSE(other.intersects(item->panel().cardGeometry()));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t win = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, int16_t(other.x()), int16_t(other.y()),
                      uint16_t(other.width()), uint16_t(other.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, win);
    xcb_flush(c);
    ASSERT_TRUE(waitFor([&] {
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, win), nullptr);
        const bool on = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return on;
    }, 3000));
    ASSERT_TRUE(item->popoverOpen());

    pressOutside(other.center());
    EXPECT_TRUE(waitFor([&] { return !item->popoverOpen(); }, 5000))
        << "the card stayed open after a press in another program over the main window";

    // A press in the main window itself is the application's own: the card, opened again, stays.
    xcb_destroy_window(c, win);
    xcb_flush(c);
    xcb_disconnect(c);
    ASSERT_TRUE(waitFor([&] { return !item->popoverOpen() && !viewable(item->panel().window()); }, 5000));
    pressItem([&] { return item->itemRect(); });
    ASSERT_TRUE(waitFor([&] { return item->popoverOpen() && viewable(item->panel().window()); }, 5000));
    ASSERT_TRUE(testpointer::caughtUp());
    pressAt(other.center());
    ASSERT_TRUE(testpointer::caughtUp());
    EXPECT_TRUE(item->popoverOpen()) << "a press in the application's own main window closed the card";
    qunsetenv("VARNO_TRAY");
}
