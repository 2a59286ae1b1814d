/*
 * Wraps the X server connection that Qt owns in small helpers for atoms, key and button events,
 * input times, focus and stacking. Connection-dependent helpers start from connection() and give
 * 0, false or an empty result when it is null, so callers need no platform check. Three input
 * times are kept apart: one read from native key events, one handed in by callers, one read from
 * Qt's input events. The first and last stay 0 until their watch function has run with an
 * application object in place. activateWindow() reads none of them; its caller picks the time to
 * pass.
 */
#include "platform/X11.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QInputEvent>
#include <QPointer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if __has_include(<QtGui/qguiapplication_platform.h>)
#include <QtGui/qguiapplication_platform.h>
#endif

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xcb_keysyms.h>

namespace varno::platform::x11 {

xcb_connection_t *connection()
{
#if QT_CONFIG(xcb)
    if (auto *app = qGuiApp) {
        if (auto *x = app->nativeInterface<QNativeInterface::QX11Application>())
            return x->connection();
    }
#endif
    return nullptr;
}

uint32_t rootWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem > 0 ? it.data->root : 0;
}

uint32_t atom(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    // An atom lives as long as the server: asked once per connection, not at every use (the
    // capture key's way asks for several, each a round trip to a server that may be busy).
    static std::mutex lock;
    // The connection the cached atoms belong to. Atom numbers are the server's own, so another
    // connection empties the cache.
    static xcb_connection_t *known = nullptr;
    static QHash<QByteArray, uint32_t> atoms;
    const QByteArray key(name);
    {
        std::lock_guard<std::mutex> g(lock);
        if (known != c) {
            atoms.clear();
            known = c;
        }
        if (const auto it = atoms.constFind(key); it != atoms.constEnd())
            return it.value();
    }
    // The lock is not held during this round trip. Two threads may ask for the same name at once,
    // but the server gives both the same number, so the second insert changes nothing.
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    // A failure is not cached, so the next call asks the server again.
    if (!reply)
        return 0;
    const uint32_t a = reply->atom;
    std::free(reply);
    std::lock_guard<std::mutex> g(lock);
    // Another thread may have moved the cache to a new connection meanwhile; this atom must not be
    // filed under that one.
    if (known == c)
        atoms.insert(key, a);
    return a;
}

bool KeyChord::matches(uint8_t keycode, uint16_t keyState) const
{
    // Lock and Mod2 are left out of the mask, so they never spoil a match. With state Control
    // (0x04), a key state of 0x14 (Control and Mod2) masks to 0x04 and matches; 0x0c (Control and
    // Mod1) stays 0x0c and does not.
    constexpr uint16_t mask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    return (keyState & mask) == state && std::find(codes.begin(), codes.end(), keycode) != codes.end();
}

KeyChord keyChordOf(QKeyCombination combination)
{
    KeyChord chord;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    // The chord goes back without keycodes, so matches() is false for whatever key is pressed.
    if (mods & ~(Qt::ShiftModifier | Qt::ControlModifier))
        return chord;
    chord.state = uint16_t(((mods & Qt::ShiftModifier) ? XCB_MOD_MASK_SHIFT : 0)
                           | ((mods & Qt::ControlModifier) ? XCB_MOD_MASK_CONTROL : 0));
    const int key = combination.key();
    xcb_keysym_t sym = 0;
    // Letters use the lower-case keysym, with Shift carried in the state alone: Key_C gives 'a' +
    // 2, which is 'c'. Qt's digit values equal their keysyms and need no conversion.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        sym = xcb_keysym_t('a' + (key - Qt::Key_A));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        sym = xcb_keysym_t(key);
    else if (key == Qt::Key_Return)
        sym = 0xff0d;
    else if (key == Qt::Key_Enter)
        sym = 0xff8d;
    else if (key == Qt::Key_Space)
        sym = 0x20;
    xcb_connection_t *c = connection();
    if (!sym || !c)
        return chord;
    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);
    if (!syms)
        return chord;
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, sym)) {
        // Several keys may type the same symbol, so each keycode up to the terminator is kept.
        // This is a snapshot: after a keymap change the chord has to be built again.
        for (xcb_keycode_t *p = codes; *p != XCB_NO_SYMBOL; ++p)
            chord.codes.push_back(*p);
        std::free(codes);
    }
    xcb_key_symbols_free(syms);
    return chord;
}

std::optional<ButtonEvent> buttonEventOf(const void *xcbEvent)
{
    const auto *ev = static_cast<const xcb_generic_event_t *>(xcbEvent);
    // The top bit only marks an event sent by another client; without it both sorts compare alike.
    const uint8_t kind = ev->response_type & 0x7f;
    if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE) {
        const auto *b = static_cast<const xcb_button_press_event_t *>(xcbEvent);
        return ButtonEvent{b->event, b->event_x, b->event_y, b->detail, b->time, kind == XCB_BUTTON_PRESS};
    }
    if (kind != XCB_GE_GENERIC)
        return std::nullopt;
    // Asked once, at the first generic event, and kept for the whole process. 0 is no extension's
    // opcode and stands for no XInput.
    static const uint8_t xi = [] {
        xcb_connection_t *c = connection();
        const xcb_query_extension_reply_t *e = c ? xcb_get_extension_data(c, &xcb_input_id) : nullptr;
        return e && e->present ? e->major_opcode : uint8_t(0);
    }();
    const auto *ge = static_cast<const xcb_ge_generic_event_t *>(xcbEvent);
    if (!xi || ge->extension != xi
        || (ge->event_type != XCB_INPUT_BUTTON_PRESS && ge->event_type != XCB_INPUT_BUTTON_RELEASE))
        return std::nullopt;
    const auto *b = static_cast<const xcb_input_button_press_event_t *>(xcbEvent);
    // XInput 2 coordinates are 16.16 fixed point, and the shift drops the fraction: 0x00648000
    // (100.5) becomes 100.
    return ButtonEvent{b->event, int(b->event_x >> 16), int(b->event_y >> 16), uint8_t(b->detail), b->time,
                       ge->event_type == XCB_INPUT_BUTTON_PRESS};
}

namespace {

// Notes the time as the event arrives, before Qt handles it, and returns false so that the event
// goes on unchanged.
class KeyTimes final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        const uint8_t t = ev->response_type & ~0x80;
        if (t == XCB_KEY_PRESS)
            last = reinterpret_cast<xcb_key_press_event_t *>(ev)->time;
        return false;
    }
    uint32_t last = 0;
};
KeyTimes *g_keyTimes = nullptr; // main thread only

} // namespace

void watchKeyTimes()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (g_keyTimes || !app || !connection())
        return;
    g_keyTimes = new KeyTimes;
    app->installNativeEventFilter(g_keyTimes);
    // The filter is no QObject and cannot be a child of the application, so this signal ends its
    // life. Clearing the pointer brings lastKeyPressTime() back to 0 and lets a later application
    // start watching again.
    QObject::connect(app, &QObject::destroyed, [] {
        delete g_keyTimes;
        g_keyTimes = nullptr;
    });
}

uint32_t lastKeyPressTime()
{
    return g_keyTimes ? g_keyTimes->last : 0;
}

namespace {
std::atomic<uint32_t> g_userTime{0};
// Measures the age locally, since a server time cannot be compared with this process's clock.
QElapsedTimer g_userTimeAge; // main thread only
} // namespace

void noteUserTime(uint32_t time)
{
    g_userTime = time;
    g_userTimeAge.start();
}

uint32_t recentUserTime(int maxAgeMs)
{
    // The timer is invalid until noteUserTime() has run. With a limit of 2000, an age of 2000 ms
    // still returns the time and 2001 ms returns 0.
    if (!g_userTimeAge.isValid() || g_userTimeAge.elapsed() > maxAgeMs)
        return 0;
    return g_userTime;
}

namespace {

class InputClock final : public QObject
{
public:
    uint32_t time = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const auto t = e->type();
        // Qt delivers input to the QWindow first and then to widgets; only the first delivery is
        // counted. Taking the larger value keeps an event without a timestamp from resetting the
        // time to 0.
        if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::KeyPress)
            && o->isWindowType())
            time = std::max(time, uint32_t(static_cast<QInputEvent *>(e)->timestamp()));
        return false;
    }
};
// The application owns the clock as its parent. The QPointer turns null when the clock is deleted,
// so watching can start anew.
QPointer<InputClock> g_inputClock; // main thread only

} // namespace

void watchInputTime()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (g_inputClock || !app)
        return;
    g_inputClock = new InputClock;
    g_inputClock->setParent(app);
    app->installEventFilter(g_inputClock);
}

uint32_t lastInputTime()
{
    return g_inputClock ? g_inputClock->time : 0;
}

bool activateWindow(uint32_t window, uint32_t time, uint32_t *activeBefore)
{
    xcb_connection_t *c = connection();
    const uint32_t root = rootWindow();
    if (!c || !root || !window)
        return false;
    // A user time of 0 has a meaning of its own to window managers, a request not to be focused
    // when mapped, so it is not written.
    if (time != 0) {
        // The window's own user time tells the window manager this is the user's doing.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                            &time);
    }
    // Sent before the active window is asked for but collected after it, so the two answers share
    // one wait.
    const xcb_get_property_cookie_t checkCookie =
        xcb_get_property(c, 0, root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
    if (activeBefore) {
        *activeBefore = 0;
        xcb_get_property_reply_t *prop = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        // A missing property still yields a reply, with a value length of 0.
        if (prop && xcb_get_property_value_length(prop) >= 4)
            *activeBefore = *static_cast<uint32_t *>(xcb_get_property_value(prop));
        std::free(prop);
    }
    bool managed = false;
    xcb_get_property_reply_t *check = xcb_get_property_reply(c, checkCookie, nullptr);
    if (check) {
        // The property's presence on the root is taken as the sign that a window manager is
        // running.
        managed = xcb_get_property_value_length(check) >= 4;
        std::free(check);
    }
    if (managed) {
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = atom("_NET_ACTIVE_WINDOW");
        ev.data.data32[0] = 1; // source: an application acting on user input
        ev.data.data32[1] = time;
        ev.data.data32[2] = 0;
        // The message names the window but goes to the root with the substructure masks, which is
        // how a window manager receives such requests.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&ev));
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, time ? time : XCB_CURRENT_TIME);
    }
    xcb_flush(c);
    // True means the request was sent, not that the window has the keyboard.
    return true;
}

void focusWindowNow(QWindow *window)
{
    if (!connection() || !window)
        return;
    // Synchronous delivery changes the focus window before this call returns, where a queued event
    // would leave a gap. It updates Qt's state only and asks nothing of the server.
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(window,
                                                                                             Qt::PopupFocusReason);
}

uint32_t activeWindow()
{
    xcb_connection_t *c = connection();
    const uint32_t root = rootWindow();
    const uint32_t active = atom("_NET_ACTIVE_WINDOW");
    if (!c || !root || !active)
        return 0;
    xcb_get_property_reply_t *prop =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!prop)
        return 0;
    uint32_t win = 0;
    if (xcb_get_property_value_length(prop) >= 4)
        win = *static_cast<uint32_t *>(xcb_get_property_value(prop));
    std::free(prop);
    return win;
}

bool ownWindow(uint32_t window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(c);
    // Each client makes its window ids from its own base, so no round trip is needed. With base
    // 0x04a00000 and mask 0x001fffff, 0x04a00007 reduces to the base and is ours; 0x04c00007
    // reduces to 0x04c00000 and is not.
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool keyboardElsewhere()
{
    const uint32_t focus = inputFocus();
    return focus && focus != rootWindow() && !ownWindow(focus);
}

uint32_t inputFocus()
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!r)
        return 0;
    const uint32_t focus = r->focus;
    std::free(r);
    // No focus is already 0; pointer-root is folded into it, as neither names a window.
    return focus == XCB_INPUT_FOCUS_POINTER_ROOT ? 0 : focus;
}

uint32_t activeTopLevel()
{
    return topLevelOf(activeWindow());
}

uint32_t topLevelOf(uint32_t win)
{
    xcb_connection_t *c = connection();
    const uint32_t root = rootWindow();
    // Climbs one parent per round trip, at most 16. For a client inside a frame, the first query
    // gives the frame and the second gives the root, so the frame is returned. The root itself has
    // parent 0, which ends the loop with 0, and a window destroyed on the way also gives 0.
    for (int depth = 0; c && win && depth < 16; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr);
        if (!tree)
            return 0;
        const uint32_t parent = tree->parent;
        std::free(tree);
        if (parent == root)
            return win;
        win = parent;
    }
    return 0;
}

bool stackBelow(uint32_t window, uint32_t sibling)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !sibling)
        return false;
    // The values must follow the order of the mask bits, sibling before stack mode.
    const uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(c);
    // The request is unchecked: a server refusal, as when the two windows do not share a parent,
    // is not reported here.
    return true;
}

} // namespace varno::platform::x11
