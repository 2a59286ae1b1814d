#include "platform/X11KeyHoldThread.h"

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

using keyhold::Clock;
using keyhold::Say;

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
                letAllOn();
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
        traceCapture(press ? "hold passes on a key down" : "hold passes on a key up", key->detail);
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
        traceCapture("hold: the chord's key up", key->detail);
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
