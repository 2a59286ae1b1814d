// Hot key grab, conflicts and idle time against a real X server (Xvfb), with
// input synthesised by xdotool (the pointer through the tests' pointer helper).
#include "platform/HotKeyBackend.h"
#include "platform/IdleTime.h"
#include "platform/WindowHints.h"
#include "platform/X11.h"
#include "platform/X11HotKey.h"
#include "support/Pointer.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using varno::platform::HotKeyBackend;
using varno::platform::KeyChord;

namespace {

constexpr quint32 kSpace = 0x20;
constexpr quint32 kF9 = 0xffc6;

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

// Whether no other client holds `code` with `mods` on the root: a connection of its own takes the
// grab and lets it go again, each answered by the server.
bool chordFree(xcb_keycode_t code, uint16_t mods)
{
    xcb_connection_t *probe = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(probe)) {
        xcb_disconnect(probe);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(probe)).data->root;
    xcb_generic_error_t *err = xcb_request_check(
        probe, xcb_grab_key_checked(probe, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool free = err == nullptr;
    std::free(err);
    if (free)
        std::free(xcb_request_check(probe, xcb_ungrab_key_checked(probe, code, root, mods)));
    xcb_disconnect(probe);
    return free;
}

TEST(X11HotKeyTest, AltSpaceReachesTheCallbackAlsoWithNumLock)
{
    ASSERT_NE(varno::platform::x11::connection(), nullptr);
    auto keys = varno::platform::createHotKeyBackend();
    ASSERT_EQ(keys->grab(7, KeyChord{kSpace, Qt::AltModifier}), HotKeyBackend::Grab::Grabbed);
    QSignalSpy pressed(keys.get(), &HotKeyBackend::pressed);

    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    ASSERT_TRUE(pressed.wait(3000));
    EXPECT_EQ(pressed.takeFirst().at(0).toUInt(), 7u);

    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    const bool withNumLock = pressed.wait(3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    ASSERT_TRUE(withNumLock);

    // Space alone and Ctrl+Space are not ours: the Alt+Space typed after them is the one press
    // that comes (the server sends key events in the order they were typed).
    pressed.clear();
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+space")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    ASSERT_TRUE(pressed.wait(3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed.count(), 1);
}

TEST(X11HotKeyTest, ChordHeldByAnotherClientIsAConflict)
{
    // Another X client takes Alt+F9 first.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(other);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, kF9);
    ASSERT_NE(codes, nullptr);
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    xcb_key_symbols_free(syms);
    xcb_generic_error_t *err = xcb_request_check(
        other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_1, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(err, nullptr);

    auto keys = varno::platform::createHotKeyBackend();
    EXPECT_EQ(keys->grab(1, KeyChord{kF9, Qt::AltModifier}), HotKeyBackend::Grab::Conflict);

    // Once the other program lets go, the grab succeeds. The server lets go when it has seen
    // the connection close, which a probe of our own, free to take the chord then, tells.
    xcb_disconnect(other);
    ASSERT_TRUE(waitFor([&] { return chordFree(code, XCB_MOD_MASK_1); }, 2000));
    EXPECT_EQ(keys->grab(2, KeyChord{kF9, Qt::AltModifier}), HotKeyBackend::Grab::Grabbed);
}

TEST(X11IdleTest, InputResetsIdleSeconds)
{
    auto idle = varno::platform::createIdleSource();
    const auto idleFor = [&](double s) {
        return waitFor([&] { return idle->secondsSinceInput().value_or(0) >= s; }, 10000);
    };
    // No window of this test is there to see the moves: the X server's pointer is watched.
    ASSERT_TRUE(testpointer::moveOutside(QPoint(10, 10)));
    ASSERT_TRUE(idleFor(1.0));
    ASSERT_TRUE(testpointer::moveOutside(QPoint(200, 150)));
    const std::optional<double> after = idle->secondsSinceInput();
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(*after, 0.8);

    ASSERT_TRUE(idleFor(1.0));
    xdotool({QStringLiteral("key"), QStringLiteral("shift")});
    EXPECT_LT(*idle->secondsSinceInput(), 0.8);
}

TEST(X11HintsTest, StickyAndKindLandOnTheWindow)
{
    QWindow w;
    w.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    w.create();
    varno::platform::setWindowKind(&w, varno::platform::WindowKind::Notification);
    varno::platform::setSkipTaskbar(&w);
    varno::platform::setSticky(&w);

    xcb_connection_t *c = varno::platform::x11::connection();
    const auto readAtoms = [&](const char *prop) {
        QList<xcb_atom_t> out;
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, static_cast<xcb_window_t>(w.winId()), varno::platform::x11::atom(prop),
                                XCB_ATOM_ATOM, 0, 64),
            nullptr);
        if (r) {
            auto *atoms = static_cast<xcb_atom_t *>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                out.append(atoms[i]);
            std::free(r);
        }
        return out;
    };
    EXPECT_TRUE(readAtoms("_NET_WM_WINDOW_TYPE").contains(varno::platform::x11::atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")));
    const QList<xcb_atom_t> state = readAtoms("_NET_WM_STATE");
    EXPECT_TRUE(state.contains(varno::platform::x11::atom("_NET_WM_STATE_STICKY")));
    EXPECT_TRUE(state.contains(varno::platform::x11::atom("_NET_WM_STATE_SKIP_TASKBAR")));
}

} // namespace
