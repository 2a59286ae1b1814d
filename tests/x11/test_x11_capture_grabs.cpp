// Who holds the keyboard around the capture key, in the composed application under openbox with
// the real key grab: a menu of the app's keeps it for as long as it is up, whatever the app held
// it for before; the keys typed while the capture key is still down reach the program or the
// field they were typed for, as real keys, in order, and the key's own repeats type nothing.
#include "platform/X11.h"
#include "platform/X11KeyHold.h"
#include "support/CaptureDesk.h"
#include "support/Desktop.h"
#include "support/LineTerm.h"
#include "support/RealApp.h"
#include "support/TypeAtOnce.h"
#include "support/Wait.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <xcb/xcb.h>

using namespace varno;
using testterm::cardTexts;
using testterm::words;
using testterm::LineTerm;
using testterm::xdotool;

namespace {

// Another client's view: some client holds the keyboard when a grab of its own is refused.
class KeyboardProbe {
public:
    KeyboardProbe() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~KeyboardProbe() { xcb_disconnect(m_c); }
    bool grabbed() const
    {
        xcb_grab_keyboard_reply_t *r = xcb_grab_keyboard_reply(
            m_c, xcb_grab_keyboard(m_c, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const uint8_t status = r ? r->status : uint8_t(XCB_GRAB_STATUS_NOT_VIEWABLE);
        std::free(r);
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
            std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        }
        return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
    }

private:
    xcb_connection_t *m_c;
    uint32_t m_root = 0;
};

// Whether the app held the keyboard for the panel when a menu of its came up.
class MenuShowWatch final : public QObject {
public:
    MenuShowWatch() { qApp->installEventFilter(this); }
    ~MenuShowWatch() override { qApp->removeEventFilter(this); }
    bool shown = false;
    bool keptAtShow = false;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Installed after the app's own filters, so it runs before them.
        auto *w = qobject_cast<QWindow *>(o);
        if (e->type() == QEvent::Show && w && w->type() == Qt::Popup) {
            shown = true;
            keptAtShow = platform::X11KeyHold::started() && platform::X11KeyHold::started()->keeping();
        }
        return false;
    }
};

class CaptureGrabsX11 : public testapp::CaptureDesk {
protected:
    void SetUp() override
    {
        CaptureDesk::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(platform::X11KeyHold::started(), nullptr);
    }
    bool panelActive() const
    {
        return panel->panelVisible() && platform::x11::activeWindow() == uint32_t(panel->panelWindow()->winId());
    }
};

// The panel came with the keys typed after the key, and the app holds the keyboard for it a
// moment; the person right-clicks the field for its menu meanwhile. The menu has the keyboard
// for as long as it is up: once the app's moment is over too, and with another window brought
// forward by a program, the keys typed are the menu's (Escape closes it), none reach that window.
TEST_F(CaptureGrabsX11, AMenuOpenedWhileTheAppHoldsTheKeyboardKeepsItWhileUp)
{
    LineTerm front, other;
    front.start();
    other.start(QStringLiteral("other-term"), QStringLiteral("60x6+600+560"));
    if (IsSkipped() || HasFatalFailure())
        return;
    KeyboardProbe probe;
    bool tried = false;
    // The menu must come while the app still holds the keyboard for the panel, a moment that a
    // loaded machine may let pass before the click: such a round proves nothing and goes again.
    for (int round = 1; round <= 6 && !tried; ++round) {
        SCOPED_TRACE(round);
        front.activate();
        const QString otherBefore = other.typed();
        xdotool(words({"key", "alt+space"}));
        ASSERT_TRUE(testwait::until([&] { return panelActive(); }, 5000));
        auto *field = panel->panelWindow()->findChild<capture::CaptureField *>();
        ASSERT_NE(field, nullptr);
        const QPoint at = field->mapToGlobal(field->rect().center());
        MenuShowWatch watch;
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("3")});
        ASSERT_TRUE(testwait::until([&] { return QApplication::activePopupWidget() != nullptr; }, 3000))
            << "the field's menu did not come";
        if (!watch.keptAtShow) {
            xdotool(words({"key", "Escape"}));
            WAIT_FOR(QApplication::activePopupWidget() == nullptr, 3000);
            closeCapture();
            continue;
        }
        tried = true;
        // Past the app's moment: whatever it held the keyboard for has ended.
        ASSERT_TRUE(testwait::pastTimers(platform::X11KeyHold::kKeepMs + 400));
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(probe.grabbed()) << "the menu is up without the keyboard";
        xdotool({QStringLiteral("windowactivate"), other.id});
        xdotool(words({"type", "--delay", "30", "zz"}));
        xdotool(words({"key", "Escape"}));
        EXPECT_TRUE(testwait::until([&] { return QApplication::activePopupWidget() == nullptr; }, 3000))
            << "Escape did not reach the menu";
        if (QApplication::activePopupWidget())
            QApplication::activePopupWidget()->close();
        closeCapture();
        EXPECT_EQ(other.linesBefore("marker").mid(otherBefore.size()), QStringLiteral("marker\n"))
            << "keys typed while the menu was up reached another window";
    }
    EXPECT_TRUE(tried) << "the menu never came while the app held the keyboard for the panel";
}

// Alt+Space held down, Alt let go and a line typed on before the space goes up, as a quick hand
// rolls from the key into the line; the same with the space held past its repeat delay first.
// The keys typed while the space is down reach what the key opened, or the program in front when
// it opened nothing, as the real keys they are (a terminal takes no sent ones), in order, and the
// held space types nothing.
TEST_F(CaptureGrabsX11, TheKeysTypedWhileTheKeyIsDownReachWhereTheyBelong)
{
    LineTerm front;
    front.start();
    if (IsSkipped() || HasFatalFailure())
        return;
    app->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window(), testwait::scaled(5000)));
    enum class To { panel, xtermAppBusy, windowField };
    struct Case {
        const char *what;
        To to;
        bool pastRepeat; // the space held past its repeat delay before the line goes on
    };
    const Case cases[] = {
        {"the panel over the xterm", To::panel, false},
        {"the panel over the xterm, the space held long", To::panel, true},
        {"the xterm, the app too busy to answer", To::xtermAppBusy, false},
        {"the xterm, the app too busy to answer, the space held long", To::xtermAppBusy, true},
        {"the window's field", To::windowField, false},
        {"the window's field, the space held long", To::windowField, true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The line goes on with a space of its own right after the held one goes up.
        const QString head = QStringLiteral("k%1").arg(++round), tail = QStringLiteral(" down here");
        if (c.to == To::windowField) {
            app->window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
            WAIT_FOR(platform::x11::activeWindow() == uint32_t(app->window()->windowHandle()->winId()), 3000);
        } else {
            front.activate();
        }
        const QString typedBefore = front.typed();
        const QStringList cards = cardTexts(*app);
        const int pressesBefore = platform::X11KeyHold::started()->chordPresses();
        // One xdotool for each step: its type takes every argument after it as text.
        // The key that repeats is the last one pressed: the space, until the line goes on.
        const QString script = QStringLiteral("xdotool keydown alt keydown space keyup alt%1 && xdotool type --delay 40 '%2' && "
                                              "xdotool keyup space && xdotool type --delay 40 '%3' && xdotool key Return")
                                   .arg(c.pastRepeat ? QStringLiteral(" sleep 1.5") : QString(), head, tail);
        const QString line = head + tail;
        ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), script}));
        if (c.to == To::xtermAppBusy) {
            // None of the toolkit runs until well past the hold's deadline, as in a busy app.
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            ASSERT_TRUE(testwait::until([&] { return front.typed().size() > typedBefore.size() && front.typed().endsWith(u'\n'); }, 5000))
                << "the xterm has: " << front.typed().mid(typedBefore.size()).toStdString();
            ASSERT_TRUE(testwait::pastTimers(300));
            EXPECT_FALSE(panel->panelVisible());
            EXPECT_EQ(front.typed().mid(typedBefore.size()), line + QLatin1Char('\n'));
            EXPECT_EQ(cardTexts(*app), cards);
        } else {
            ASSERT_TRUE(testwait::until([&] { return cardTexts(*app).size() > cards.size(); }, 5000))
                << "no card; capture has: " << panel->model().text().toStdString();
            ASSERT_TRUE(testwait::pastTimers(300));
            QStringList added = cardTexts(*app);
            for (const QString &t : cards)
                added.removeOne(t);
            EXPECT_EQ(added, QStringList{line});
            EXPECT_EQ(panel->inApp(), c.to == To::windowField);
        }
        if (c.pastRepeat) {
            EXPECT_GT(platform::X11KeyHold::started()->chordPresses() - pressesBefore, 1) << "the space never repeated";
        }
        closeCapture();
        EXPECT_EQ(front.linesBefore("marker").mid(typedBefore.size()),
                  (c.to == To::xtermAppBusy ? line + QLatin1Char('\n') : QString()) + QStringLiteral("marker\n"));
    }
}

} // namespace
