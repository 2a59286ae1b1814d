#include "platform/X11KeyHold.h"

#include "platform/X11.h"

#include <QElapsedTimer>
#include <QList>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

namespace varno::platform {

void traceCapture(const char *what, uint32_t arg)
{
    static const bool on = qEnvironmentVariableIsSet("VARNO_TRACE_CAPTURE");
    if (!on)
        return;
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    std::fprintf(stderr, "[capture] %8.1f ms  %s %u\n", double(clock.nsecsElapsed()) / 1e6, what, arg);
}

namespace {
using Clock = std::chrono::steady_clock;
enum class Say { handTo, noTarget, targetGone, keyDone, stop };
} // namespace

struct X11KeyHold::Thread {
    xcb_connection_t *c = nullptr;
    uint32_t root = 0;
    int wake = -1;
    std::thread worker;

    struct Chord {
        quint32 id;
        uint8_t keycode;
        uint16_t mods;
        uint16_t numLock;
        // The chord whatever NumLock and CapsLock are.
        bool heldWith(uint16_t state) const { return mods == (state & uint16_t(~(numLock | XCB_MOD_MASK_LOCK)) & 0xff); }
    };
    std::mutex lock; // guards what the UI thread hands over: chords, onPressed, said
    std::vector<Chord> chords;
    std::function<void(quint32, uint32_t)> onPressed;
    std::vector<std::pair<Say, uint32_t>> said;
    std::atomic<int> presses{0};
    bool stopping = false;

    // The hold's thread only.
    bool holding = false;
    uint32_t target = 0;
    Clock::time_point deadline;
    uint32_t lastRelease = 0; // server time of the chord's last release, to tell auto-repeat
    uint8_t lastReleaseKey = 0;
    // The window that got the held keys keeps the keyboard for a while: the line typed on at
    // once after the chord is not split by another window activated meanwhile.
    uint32_t keeper = 0;
    Clock::time_point keepUntil;
    uint32_t appBase = 0, appMask = 0; // the app's own windows (its X connection's ids)
    // The app's own connection: the keeper's keyboard grab is the app's, so the keys it keeps
    // reach the app's toolkit as the real keys they are.
    xcb_connection_t *app = nullptr;
    bool kept = false;      // the app holds the keyboard on the keeper
    bool keepAsked = false; // the chord's key was still down: the grab waits for its release
    std::atomic<bool> keeping{false}; // kept, for the UI thread

    // The server's raw key events tell when it delivers each key, whoever has the keyboard; heard
    // only while a window of ours has the keys. 0: no such events (no XInput 2.2).
    uint8_t xiOpcode = 0;
    bool hearingRaw = false;
    std::vector<uint8_t> closers; // Escape: stopped behind, as the window may close on it
    std::vector<uint8_t> shortcuts; // Alt, Super, Control: the keep ends, the window manager's keys work
    uint32_t panel = 0;  // the window the keys were last handed to, until it goes
    // The keyboard's window before it, where the window manager gives the keyboard back; 0 when
    // that was nowhere, or not known (the window had the keyboard when handed the keys).
    uint32_t before = 0;
    bool beforeKnown = false;
    uint32_t chordFocus = 0; // the keyboard's window at the chord
    std::vector<xcb_generic_event_t *> deferred; // read ahead for the raw keys among them
    // A closing key delivered to the window: the keys after it wait in the server.
    bool closing = false;
    Clock::time_point closingUntil;
    // The window has gone: the keys after its closing key wait until the keyboard is elsewhere.
    uint32_t leaving = 0;
    bool leaveInApp = false; // they wait in the app's grab (else in the chord's)
    Clock::time_point leaveUntil;
    std::atomic<bool> appKeyClosing{false}; // the last key press the app got may close the window

    void tell(Say what, uint32_t arg = 0)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            said.emplace_back(what, arg);
        }
        poke();
    }
    void poke() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }

    void run();
    bool hear(); // false: stop
    void onEvent(xcb_generic_event_t *ev);
    void onKey(xcb_key_press_event_t *key, bool press);
    void handTo(uint32_t window);
    void ready(const char *why)
    {
        keeper = target;
        keepUntil = Clock::now() + std::chrono::milliseconds(kKeepMs);
        release(why);
        keep();
    }
    void keep();
    void endKeep(bool ungrab);
    void hearRaw(bool on);
    void listenForRawKeys();
    void onRaw(const xcb_input_raw_key_press_event_t *raw);
    void letOneOn() const
    {
        xcb_allow_events(app, XCB_ALLOW_SYNC_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(app);
    }
    void endClosing(const char *why);
    void gone(bool converted);
    bool nowhere(uint32_t focus) const
    {
        return focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root;
    }
    bool leftAlready(); // true: the wait has ended
    void endLeave(const char *why);
    void focusLeft(const xcb_focus_out_event_t *out);
    bool ours(uint32_t window) const { return appMask && (window & ~appMask) == appBase; }
    bool buttonDown() const
    {
        xcb_query_pointer_reply_t *r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        const bool down = r && (r->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
        std::free(r);
        return down;
    }
    void thaw()
    {
        xcb_allow_events(c, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    void release(const char *why)
    {
        const bool was = std::exchange(holding, false);
        target = 0;
        if (!was)
            return;
        traceCapture(why);
        // The server plays the kept keys on, in order, as if typed now: the chord's own key going
        // up (and its repeats while it stays down) still to us under its grab, which ends with
        // it, and the keys after that to the window with the keyboard.
        thaw();
    }
    uint32_t inputFocus() const
    {
        xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const uint32_t focus = r ? r->focus : 0;
        std::free(r);
        return focus;
    }
};

void X11KeyHold::Thread::run()
{
    const int xfd = xcb_get_file_descriptor(c);
    for (;;) {
        if (!hear())
            return;
        for (std::size_t i = 0; i < deferred.size(); ++i) { // handling one may defer more
            onEvent(deferred[i]);
            std::free(deferred[i]);
        }
        deferred.clear();
        while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
            onEvent(ev);
            std::free(ev);
        }
        if (xcb_connection_has_error(c))
            return;
        int waitMs = -1;
        if (leaving) {
            // No event says the window manager has given the keyboard to another window.
            if (leftAlready())
                continue;
            waitMs = 5;
        } else if (closing) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(closingUntil - Clock::now()).count();
            if (left <= 0) {
                // The app is too busy to act on the key, or never heard it (an input method kept it).
                endClosing("hold closing key deadline");
                continue;
            }
            waitMs = int(left);
        } else if (holding) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                // The window never got the keyboard (the window manager kept it elsewhere, or the
                // app is busy): the keys go to wherever it is rather than wait any longer.
                release("hold deadline");
                continue;
            }
            waitMs = int(left);
        } else if (keeper) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(keepUntil - Clock::now()).count();
            if (left <= 0) {
                endKeep(true);
                continue;
            }
            waitMs = int(left);
        }
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wake, POLLIN, 0}};
        ::poll(fds, 2, waitMs);
        if (fds[1].revents & POLLIN) {
            uint64_t n = 0;
            [[maybe_unused]] const ssize_t r = ::read(wake, &n, sizeof n);
        }
    }
}

bool X11KeyHold::Thread::hear()
{
    std::vector<std::pair<Say, uint32_t>> now;
    {
        std::lock_guard<std::mutex> g(lock);
        now.swap(said);
    }
    for (const auto &[what, arg] : now) {
        if (stopping)
            break;
        switch (what) {
        case Say::stop:
            release("hold ends with the app");
            stopping = true;
            break;
        case Say::handTo:
            handTo(arg);
            break;
        case Say::noTarget:
            if (holding && !target && !leaving)
                release("hold no target");
            break;
        case Say::targetGone:
            gone(arg != 0);
            break;
        case Say::keyDone:
            if (closing)
                endClosing("hold closing key acted on, the window stays");
            else if (!kept && app) // the app's Escape grab, should the raw key have gone unheard
                xcb_allow_events(app, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME), xcb_flush(app);
            break;
        }
    }
    return !stopping;
}

void X11KeyHold::Thread::handTo(uint32_t window)
{
    if (!window)
        return;
    if (window != panel) {
        const uint32_t focus = holding ? chordFocus : inputFocus();
        beforeKnown = focus != window;
        before = beforeKnown ? focus : 0;
    }
    panel = window;
    hearRaw(true);
    if (!holding)
        return;
    target = window;
    traceCapture("hold hand to", window);
    // Its getting the keyboard ends the hold: the hold's connection hears its focus changes too.
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    // Already the keyboard's window (shown again while it had it): no focus change will come.
    if (inputFocus() == window)
        ready("hold ready (target had the keyboard)");
}

void X11KeyHold::Thread::onEvent(xcb_generic_event_t *ev)
{
    const uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        onKey(reinterpret_cast<xcb_key_press_event_t *>(ev), type == XCB_KEY_PRESS);
        return;
    }
    if (type == XCB_FOCUS_IN && holding && target) {
        auto *focus = reinterpret_cast<xcb_focus_in_event_t *>(ev);
        if (focus->event == target && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
            ready("hold ready (target has the keyboard)");
    }
    if (type == XCB_FOCUS_OUT && keeper)
        focusLeft(reinterpret_cast<xcb_focus_out_event_t *>(ev));
    if (type == XCB_GE_GENERIC && xiOpcode) {
        auto *ge = reinterpret_cast<xcb_ge_generic_event_t *>(ev);
        if (ge->extension == xiOpcode
            && (ge->event_type == XCB_INPUT_RAW_KEY_PRESS || ge->event_type == XCB_INPUT_RAW_KEY_RELEASE))
            onRaw(reinterpret_cast<xcb_input_raw_key_press_event_t *>(ev));
    }
}

void X11KeyHold::Thread::listenForRawKeys()
{
    // Raw events reach a client whatever grab is on from XInput 2.1; 2.2 is what the server has.
    const xcb_query_extension_reply_t *xi = xcb_get_extension_data(c, &xcb_input_id);
    if (!app || !xi || !xi->present)
        return;
    xcb_input_xi_query_version_reply_t *v =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool recent = v && (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 2));
    std::free(v);
    if (!recent)
        return;
    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);
    auto codesOf = [&](std::initializer_list<uint32_t> keysyms) {
        std::vector<uint8_t> out;
        for (uint32_t sym : keysyms) {
            if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, sym)) {
                for (xcb_keycode_t *p = codes; *p != XCB_NO_SYMBOL; ++p)
                    out.push_back(*p);
                std::free(codes);
            }
        }
        return out;
    };
    closers = codesOf({0xff1b}); // Escape
    // Alt, Meta, Super and Control, left and right.
    shortcuts = codesOf({0xffe9, 0xffea, 0xffe7, 0xffe8, 0xffeb, 0xffec, 0xffe3, 0xffe4});
    xcb_key_symbols_free(syms);
    xiOpcode = xi->major_opcode;
}

void X11KeyHold::Thread::hearRaw(bool on)
{
    if (!xiOpcode || hearingRaw == on)
        return;
    hearingRaw = on;
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u};
    xcb_input_xi_select_events(c, root, 1, &mask.head);
    xcb_flush(c);
}

void X11KeyHold::Thread::onRaw(const xcb_input_raw_key_press_event_t *raw)
{
    const bool press = raw->event_type == XCB_INPUT_RAW_KEY_PRESS;
    const auto code = uint8_t(raw->detail);
    const bool closer = press && std::find(closers.begin(), closers.end(), code) != closers.end();
    if (kept) {
        // The keep's grab stopped the keys behind this one, just delivered to the window.
        if (closing)
            return;
        if (closer) {
            closing = true;
            closingUntil = Clock::now() + std::chrono::milliseconds(kLongestMs);
            traceCapture("hold stops the keys after a closing key", code);
            return;
        }
        if (press && std::find(shortcuts.begin(), shortcuts.end(), code) != shortcuts.end()) {
            // A shortcut begins (Alt+Tab, say): not the line, and the window manager's to have.
            traceCapture("hold keep ends on a modifier", code);
            endKeep(true);
            return;
        }
        if (press) // the line typed on is not split by an activation between two of its keys
            keepUntil = std::max(keepUntil, Clock::now() + std::chrono::milliseconds(kKeepMs));
        letOneOn();
        return;
    }
    // Escape delivered to the window stops the keys behind it (its grab there), until the app
    // has acted on it.
    if (closer && panel && !holding && !closing && !leaving) {
        closing = true;
        closingUntil = Clock::now() + std::chrono::milliseconds(kLongestMs);
        traceCapture("hold: a closing key stops the keys after it", code);
    }
}

void X11KeyHold::Thread::endClosing(const char *why)
{
    closing = false;
    traceCapture(why);
    if (!app)
        return;
    if (kept)
        letOneOn();
    else
        xcb_allow_events(app, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME), xcb_flush(app);
}

void X11KeyHold::Thread::gone(bool converted)
{
    const uint32_t window = panel;
    panel = 0;
    closing = false;
    hearRaw(false);
    if (converted) {
        // The app's grab moved to the root as the window went: the keep's, or the closing key's.
        keeper = 0;
        kept = keepAsked = false;
        keeping = false;
    } else {
        endKeep(false); // its closing ends the grab on it
    }
    if (!converted && !holding)
        return;
    leaving = window ? window : 1;
    leaveInApp = converted;
    target = 0;
    // Not knowing where the keyboard goes, a shorter wait: it may go nowhere.
    leaveUntil = Clock::now() + std::chrono::milliseconds(beforeKnown ? kLongestMs : kLongestMs / 4);
    traceCapture("hold waits for the keyboard to leave the window", window);
    leftAlready();
}

bool X11KeyHold::Thread::leftAlready()
{
    const uint32_t focus = inputFocus();
    if (focus != leaving && !nowhere(focus)) {
        endLeave("hold: the keyboard is elsewhere");
        return true;
    }
    // The person was nowhere before it: the window manager gives the keyboard to nothing now.
    if (beforeKnown && (nowhere(before) || before == leaving)) {
        endLeave("hold: the keyboard goes nowhere");
        return true;
    }
    if (Clock::now() >= leaveUntil) {
        endLeave("hold leave deadline");
        return true;
    }
    return false;
}

void X11KeyHold::Thread::endLeave(const char *why)
{
    leaving = 0;
    if (!holding) // its release says so
        traceCapture(why, inputFocus());
    if (std::exchange(leaveInApp, false)) {
        xcb_ungrab_keyboard(app, XCB_CURRENT_TIME); // the keys it kept go on to the keyboard's window
        xcb_flush(app);
    }
    release(why);
}

void X11KeyHold::Thread::focusLeft(const xcb_focus_out_event_t *out)
{
    if (out->event != keeper)
        return;
    // A grab (the chord's repeats, a menu) leaves the focus where it is; a move within the
    // window is none either.
    if (out->mode != XCB_NOTIFY_MODE_NORMAL && out->mode != XCB_NOTIFY_MODE_WHILE_GRABBED)
        return;
    if (out->detail == XCB_NOTIFY_DETAIL_INFERIOR || out->detail == XCB_NOTIFY_DETAIL_POINTER)
        return;
    if (!hear()) // the window closing itself says so before it goes
        return;
    if (!keeper || Clock::now() > keepUntil) {
        endKeep(true);
        return;
    }
    const uint32_t focus = inputFocus();
    // Another window of the app's (its menu, the main window it opened) has it for good reason;
    // a person's click gives it to the window clicked.
    if (focus == keeper || ours(focus) || buttonDown()) {
        endKeep(true);
        return;
    }
    traceCapture("hold keeps the keyboard from", focus);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, keeper, XCB_CURRENT_TIME);
    xcb_flush(c);
}

void X11KeyHold::Thread::keep()
{
    if (!keeper || !app || kept)
        return;
    // The chord's key going up, played on by the thaw, ends its grab; the round trip makes sure
    // the server has done so before the app asks for its own.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // The keys handed on may hold a closing key (delivered by now, its grab stopping the keys
    // after it): heard before the keep lets any on. Other events wait their turn (this may run
    // within the handling of one).
    while (xcb_generic_event_t *ev = xcb_poll_for_queued_event(c)) {
        if ((ev->response_type & 0x7f) == XCB_GE_GENERIC) {
            onEvent(ev);
            std::free(ev);
        } else {
            deferred.push_back(ev);
        }
    }
    if (!keeper)
        return;
    // Keys go to the keeper whatever the window manager does with the focus meanwhile: the line
    // typed on is not split by another window's activation, and the focus comes back to the
    // keeper before the grab ends. owner_events: keys for the app's other windows go to them.
    // Without raw key events the keys cannot be let on one at a time: they pass freely.
    const uint8_t mode = xiOpcode && hearingRaw ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
    xcb_grab_keyboard_reply_t *r = xcb_grab_keyboard_reply(
        app, xcb_grab_keyboard(app, 1, keeper, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, mode), nullptr);
    const uint8_t status = r ? r->status : uint8_t(XCB_GRAB_STATUS_NOT_VIEWABLE);
    std::free(r);
    kept = status == XCB_GRAB_STATUS_SUCCESS;
    keeping = kept;
    if (kept && mode == XCB_GRAB_MODE_SYNC && !closing)
        letOneOn();
    // Still the chord's own grab (its key held down): asked again when it goes up.
    keepAsked = status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    traceCapture(kept ? "hold keeps the keys for" : "hold cannot keep the keys, status", kept ? keeper : status);
}

void X11KeyHold::Thread::endKeep(bool ungrab)
{
    keeper = 0;
    keepAsked = false;
    keeping = false;
    if (!std::exchange(kept, false))
        return;
    traceCapture(ungrab ? "hold keep ends" : "hold keep ends with the window");
    if (ungrab) {
        xcb_ungrab_keyboard(app, XCB_CURRENT_TIME);
        xcb_flush(app);
    }
}

void X11KeyHold::Thread::onKey(xcb_key_press_event_t *key, bool press)
{
    std::lock_guard<std::mutex> g(lock);
    const Chord *chord = nullptr;
    bool ourKey = false;
    for (const Chord &e : chords) {
        if (e.keycode != key->detail)
            continue;
        ourKey = true;
        if (e.heldWith(key->state))
            chord = &e;
    }
    if (!ourKey) {
        // While the chord's key stays down its grab has the keyboard: other keys typed meanwhile
        // come here, named on the root, and are passed on to the window with the keyboard.
        const uint32_t focus = inputFocus();
        if (!focus || focus == root || focus == XCB_INPUT_FOCUS_POINTER_ROOT)
            return;
        xcb_key_press_event_t sent = *key;
        sent.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        sent.event = focus;
        sent.child = XCB_NONE;
        sent.event_x = sent.event_y = 0;
        xcb_send_event(c, 0, focus, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char *>(&sent));
        xcb_flush(c);
        return;
    }
    if (!press) {
        thaw();
        lastRelease = key->time;
        lastReleaseKey = key->detail;
        if (keepAsked && keeper) {
            keepAsked = false;
            keep();
        }
        return;
    }
    presses.fetch_add(1);
    // Auto-repeat arrives as release+press pairs with one timestamp; a press of the key with
    // other modifiers is no chord of ours either.
    if (!chord || (lastReleaseKey == key->detail && lastRelease == key->time)) {
        thaw();
        return;
    }
    // The keyboard stays frozen: the keys typed from now on wait in the server for the window
    // the press opens, or go on to the program in front when it opens none.
    holding = true;
    target = 0;
    endKeep(true);
    chordFocus = inputFocus();
    deadline = Clock::now() + std::chrono::milliseconds(kLongestMs);
    traceCapture("hold begin (chord seen)");
    if (onPressed)
        onPressed(chord->id, key->time);
}

namespace {
std::atomic<X11KeyHold *> g_started{nullptr};
} // namespace

X11KeyHold *X11KeyHold::started()
{
    return g_started.load();
}

X11KeyHold *X11KeyHold::shared()
{
    // Lives as long as the process: its thread serves the chord whenever it comes.
    static X11KeyHold *hold = [] {
        if (!x11::connection())
            return static_cast<X11KeyHold *>(nullptr);
        auto *h = new X11KeyHold;
        if (!h->d) {
            delete h;
            return static_cast<X11KeyHold *>(nullptr);
        }
        g_started = h;
        return h;
    }();
    return hold;
}

X11KeyHold::X11KeyHold()
{
    auto t = std::make_unique<Thread>();
    t->c = xcb_connect(nullptr, nullptr);
    if (!t->c || xcb_connection_has_error(t->c)) {
        if (t->c)
            xcb_disconnect(t->c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(t->c));
    t->root = it.rem > 0 ? it.data->root : 0;
    t->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!t->root || t->wake < 0) {
        if (t->wake >= 0)
            ::close(t->wake);
        xcb_disconnect(t->c);
        return;
    }
    if (xcb_connection_t *app = x11::connection()) {
        t->appBase = xcb_get_setup(app)->resource_id_base;
        t->appMask = xcb_get_setup(app)->resource_id_mask;
        t->app = app;
    }
    t->listenForRawKeys();
    d = std::move(t);
    d->worker = std::thread([t = d.get()] { t->run(); });
}

X11KeyHold::~X11KeyHold()
{
    if (!d)
        return;
    d->tell(Say::stop);
    d->worker.join();
    ::close(d->wake);
    xcb_disconnect(d->c);
}

X11KeyHold::Grab X11KeyHold::grab(quint32 id, uint8_t keycode, uint16_t mods, uint16_t numLock)
{
    const uint16_t variants[] = {0, numLock, XCB_MOD_MASK_LOCK, uint16_t(numLock | XCB_MOD_MASK_LOCK)};
    QList<xcb_void_cookie_t> cookies;
    // owner_events 0: the whole chord is reported on the root window, to this connection only.
    // The keyboard freezes at the chord: the keys typed right after it wait in the server until
    // the hold knows where they belong.
    for (uint16_t extra : variants)
        cookies.append(xcb_grab_key_checked(d->c, 0, d->root, uint16_t(mods | extra), keycode, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_SYNC));
    bool conflict = false;
    bool failed = false;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *err = xcb_request_check(d->c, cookie)) {
            constexpr uint8_t kBadAccess = 10;
            (err->error_code == kBadAccess ? conflict : failed) = true;
            std::free(err);
        }
    }
    if (conflict || failed) {
        // Release whatever variants we did get, so a half grab does not swallow keys.
        for (uint16_t extra : variants)
            xcb_ungrab_key(d->c, keycode, d->root, uint16_t(mods | extra));
        xcb_flush(d->c);
        d->poke(); // the replies waited for may have brought events along
        return conflict ? Grab::Conflict : Grab::Failed;
    }
    {
        std::lock_guard<std::mutex> g(d->lock);
        d->chords.push_back({id, keycode, mods, numLock});
    }
    d->poke();
    return Grab::Grabbed;
}

void X11KeyHold::ungrabAll()
{
    std::lock_guard<std::mutex> g(d->lock);
    for (const Thread::Chord &e : d->chords)
        for (uint16_t extra : {uint16_t(0), e.numLock, uint16_t(XCB_MOD_MASK_LOCK), uint16_t(e.numLock | XCB_MOD_MASK_LOCK)})
            xcb_ungrab_key(d->c, e.keycode, d->root, uint16_t(e.mods | extra));
    d->chords.clear();
    xcb_flush(d->c);
}

void X11KeyHold::setOnPressed(std::function<void(quint32, uint32_t)> onPressed)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->onPressed = std::move(onPressed);
}

void X11KeyHold::handTo(uint32_t window)
{
    d->tell(Say::handTo, window);
}

void X11KeyHold::noTarget()
{
    d->tell(Say::noTarget);
}

void X11KeyHold::targetGone()
{
    bool converted = false;
    if (d->xiOpcode && d->app && (d->keeping.load() || d->appKeyClosing.load())) {
        // The keys after the closing key (or the keep's) wait in the app's grab on the window,
        // which its going would end, letting them into nothing: the grab moves to the root, still
        // stopping them, until the hold has seen the keyboard go elsewhere.
        xcb_grab_keyboard_reply_t *r = xcb_grab_keyboard_reply(
            d->app,
            xcb_grab_keyboard(d->app, 1, d->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
            nullptr);
        converted = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        traceCapture(converted ? "hold keeps the keys while the window goes" : "hold cannot keep the keys, status",
                     converted ? 0 : (r ? 1 : 2));
    }
    d->appKeyClosing = false;
    d->tell(Say::targetGone, converted ? 1 : 0);
}

void X11KeyHold::guardClosingKeys(uint32_t window)
{
    if (!d->xiOpcode || !window)
        return;
    // The grab stops the keys behind Escape (a sync grab freezes the keyboard at its key) until
    // the hold lets them on: to the window again, or to the one the person was in.
    for (uint8_t code : d->closers)
        xcb_grab_key(d->app, 1, window, XCB_MOD_MASK_ANY, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    xcb_flush(d->app);
}

void X11KeyHold::keyDone()
{
    d->tell(Say::keyDone);
}

void X11KeyHold::noteAppKey(uint8_t keycode, uint16_t state)
{
    const bool closer = std::find(d->closers.begin(), d->closers.end(), keycode) != d->closers.end();
    d->appKeyClosing = closer || keptChord(keycode, state).has_value();
}

std::optional<quint32> X11KeyHold::keptChord(uint8_t keycode, uint16_t state) const
{
    if (!d->keeping.load())
        return std::nullopt;
    std::lock_guard<std::mutex> g(d->lock);
    for (const Thread::Chord &e : d->chords)
        if (e.keycode == keycode && e.heldWith(state))
            return e.id;
    return std::nullopt;
}

int X11KeyHold::chordPresses() const
{
    return d->presses.load();
}

} // namespace varno::platform
