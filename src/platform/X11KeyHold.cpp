#include "platform/X11KeyHoldThread.h"

#include "platform/X11.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/wait.h>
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
        } else if (keeper) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(keepUntil - Clock::now()).count();
            if (left <= 0) {
                endKeep(true);
                continue;
            }
            waitMs = int(left);
        }
        watchGrabs();
        pollfd fds[3] = {{xfd, POLLIN, 0}, {wake, POLLIN, 0}, {holder, holderGone ? short(0) : short(POLLIN), 0}};
        ::poll(fds, 3, waitMs);
        if (fds[1].revents & POLLIN) {
            uint64_t n = 0;
            [[maybe_unused]] const ssize_t r = ::read(wake, &n, sizeof n);
        }
        if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) && !fromHolder())
            holderEnded();
    }
}

bool X11KeyHold::Thread::fromHolder()
{
    chordhold::Msg m;
    for (;;) {
        const ssize_t n = ::recv(holder, &m, sizeof m, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n == sizeof m)
            onHolder(m);
    }
}

void X11KeyHold::Thread::onHolder(const chordhold::Msg &m)
{
    using chordhold::Op;
    switch (m.op) {
    case Op::pressed: {
        // The keyboard is frozen from now on, until this hold says where the keys belong or the
        // holder's deadline.
        holding = true;
        chordOut = true;
        seq = m.c;
        target = 0;
        endKeep(true);
        chordFocus = m.d;
        begun = uint64_t(seq) << 32 | m.e;
        traceCapture("hold begin (chord seen)", seq);
        std::lock_guard<std::mutex> g(lock);
        for (const Chord &e : chords)
            if (e.id == m.a)
                chordKeyUnseen = e.keycode;
        if (onPressed)
            onPressed(m.a, m.b, m.c);
        break;
    }
    case Op::chordKey:
        presses.fetch_add(1);
        chordOut = true;
        break;
    case Op::anchor:
        anchor = m.a;
        break;
    case Op::ping:
        // Answered by the UI thread: an app whose UI thread cannot answer cannot answer the person.
        if (!pongAsked.exchange(true)) {
            const uint32_t n = m.a;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this, n] {
                pongAsked = false;
                tell(Say::pong, n);
            }, Qt::QueuedConnection);
        }
        break;
    case Op::typed:
        if (typed.size() < kMostTyped)
            typed.push_back(TypedKey{uint8_t(m.a), uint16_t(m.b), m.c, m.d <= 0x10ffff ? char32_t(m.d) : char32_t(0)});
        break;
    case Op::taken: {
        traceCapture("hold: the app answers again after the holder took its windows");
        std::lock_guard<std::mutex> g(lock);
        if (const std::vector<TypedKey> keys = std::exchange(typed, {}); !keys.empty() && onTyped)
            onTyped(keys);
        if (onTaken)
            onTaken();
        break;
    }
    case Op::chordUp:
        chordKeyDown = false;
        chordOut = false;
        if (keepAsked && keeper) {
            keepAsked = false;
            keep();
        }
        break;
    case Op::ready:
        if (m.a == seq && holding) {
            chordKeyDown = m.c != 0;
            ready(m.b);
        }
        break;
    case Op::ended:
        holdEnded(m.a);
        if (m.a == seq) {
            holding = false;
            target = 0;
            traceCapture("hold ended by the holder", seq);
        }
        break;
    case Op::grabbed:
    case Op::claimed: {
        std::lock_guard<std::mutex> g(lock);
        answer = m;
        answered.notify_all();
        break;
    }
    default:
        break;
    }
}

chordhold::Msg X11KeyHold::Thread::ask(chordhold::Msg question)
{
    std::lock_guard<std::mutex> one(asking);
    std::unique_lock<std::mutex> g(lock);
    answer.reset();
    [[maybe_unused]] const ssize_t n = ::send(holder, &question, sizeof question, MSG_NOSIGNAL);
    // The holder answers at once; the wait is long for a loaded machine, and ends if it is gone.
    answered.wait_for(g, std::chrono::seconds(5), [&] { return answer.has_value() || holderGone.load(); });
    chordhold::Msg out;
    out.op = chordhold::Op::ended;
    return answer.value_or(out);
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
            if (holding && !target && !leaving) {
                holding = false;
                holdEnded(seq);
                sayToHolder(chordhold::Op::noTarget, seq);
            }
            break;
        case Say::guard:
            guard(arg);
            break;
        case Say::targetGone:
            convertAndGo();
            waitDone();
            break;
        case Say::popups:
            if (arg && !std::exchange(popupUp, true) && app)
                yieldToPopup();
            else if (!arg && std::exchange(popupUp, false) && app)
                guardKeys(true);
            if (arg)
                waitDone();
            break;
        case Say::restoreFocus:
            if (keeper) {
                traceCapture("hold keeps the keyboard from the app's window");
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, keeper, XCB_CURRENT_TIME);
                xcb_flush(c);
            }
            break;
        case Say::cover:
        case Say::coverKeyed:
        case Say::uncover: {
            covers.erase(std::remove_if(covers.begin(), covers.end(), [arg](const auto &w) { return w.first == arg; }),
                         covers.end());
            const uint32_t how = what == Say::cover ? chordhold::kCoverAlways
                : what == Say::coverKeyed          ? chordhold::kCoverWithKeyboard
                                                   : 0;
            if (how)
                covers.emplace_back(arg, how);
            sayToHolder(chordhold::Op::cover, arg, how);
            break;
        }
        case Say::pong:
            sayToHolder(chordhold::Op::pong, arg);
            break;
        case Say::retry:
            retryHolder();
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
    // The keep hears the window's focus changes.
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    if (!holding)
        return;
    target = window;
    traceCapture("hold hand to", window);
    // The holder lets the keys on once the window has the keyboard, and says so.
    sayToHolder(chordhold::Op::handTo, seq, window);
}

void X11KeyHold::Thread::onEvent(xcb_generic_event_t *ev)
{
    const uint8_t type = ev->response_type & 0x7f;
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
    // A person's click gives it to the window clicked. Another window of the app's is the UI
    // thread's to undo, which keeps the toolkit from hearing of it (dropsFocusEvent).
    if (focus == keeper || buttonDown()) {
        endKeep(true);
        return;
    }
    if (ours(focus))
        return;
    traceCapture("hold keeps the keyboard from", focus);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, keeper, XCB_CURRENT_TIME);
    xcb_flush(c);
}

void X11KeyHold::Thread::keep()
{
    if (!keeper || !app || kept || popupUp)
        return;
    if (chordKeyDown) {
        // Its repeats, which the holder lets go nowhere while no other grab is on, would come to
        // the keeper's grab as spaces: the grab waits for the key's release.
        keepAsked = true;
        return;
    }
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
    keptWindow = kept ? keeper : 0;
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
    keptWindow = 0;
    if (!std::exchange(kept, false))
        return;
    traceCapture(ungrab ? "hold keep ends" : "hold keep ends with the window");
    if (ungrab) {
        xcb_ungrab_keyboard(app, XCB_CURRENT_TIME);
        xcb_flush(app);
    }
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
    // One for the process: its thread serves the chord whenever it comes, until the toolkit goes.
    static X11KeyHold *hold = [] {
        if (!x11::connection())
            return static_cast<X11KeyHold *>(nullptr);
        auto *h = new X11KeyHold;
        if (!h->d) {
            delete h;
            return static_cast<X11KeyHold *>(nullptr);
        }
        g_started = h;
        // Before the toolkit closes its X connection, which the thread uses: the thread stops and
        // the holder, its socket closed, lets everything go and ends.
        qAddPostRoutine([] {
            if (X11KeyHold *h = g_started.exchange(nullptr))
                h->stop();
        });
        return h;
    }();
    return g_started.load() ? hold : nullptr;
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
    t->sharedFd = ::memfd_create("varno-keys", MFD_CLOEXEC);
    if (t->sharedFd >= 0 && ::ftruncate(t->sharedFd, sizeof(chordhold::Shared)) == 0) {
        void *mem = ::mmap(nullptr, sizeof(chordhold::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, t->sharedFd, 0);
        if (mem != MAP_FAILED)
            t->shared = new (mem) chordhold::Shared;
    }
    traceCapture("hold starts the holder");
    int sock = -1;
    t->holderPid = t->root && t->wake >= 0 && t->shared ? chordhold::start(sock, t->sharedFd) : -1;
    t->holder = sock;
    if (t->holderPid < 0) {
        if (t->wake >= 0)
            ::close(t->wake);
        if (t->shared)
            ::munmap(t->shared, sizeof(chordhold::Shared));
        if (t->sharedFd >= 0)
            ::close(t->sharedFd);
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
    stop();
}

void X11KeyHold::stop()
{
    if (!d || !d->worker.joinable())
        return;
    d->tell(Say::stop);
    d->worker.join();
    d->ended = true;
    // The holder hears its socket close, lets the keys go and ends.
    ::close(d->holder.exchange(-1));
    if (d->holderPid > 0)
        ::waitpid(d->holderPid, nullptr, 0);
    ::close(d->wake);
    xcb_disconnect(d->c);
}

X11KeyHold::Grab X11KeyHold::grab(quint32 id, uint8_t keycode, uint16_t mods, uint16_t numLock)
{
    chordhold::Msg m;
    m.op = chordhold::Op::grab;
    m.a = id, m.b = keycode, m.c = mods, m.d = numLock;
    const chordhold::Msg got = d->ask(m);
    if (got.op != chordhold::Op::grabbed)
        return Grab::Failed;
    if (got.a != 0)
        return got.a == 1 ? Grab::Conflict : Grab::Failed;
    std::lock_guard<std::mutex> g(d->lock);
    d->chords.push_back({id, keycode, mods, numLock});
    return Grab::Grabbed;
}

void X11KeyHold::ungrabAll()
{
    {
        std::lock_guard<std::mutex> g(d->lock);
        d->chords.clear();
    }
    d->sayToHolder(chordhold::Op::ungrabAll);
}

void X11KeyHold::setOnPressed(std::function<void(quint32, uint32_t, uint32_t)> onPressed)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->onPressed = std::move(onPressed);
}

void X11KeyHold::setOnTaken(std::function<void()> onTaken)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->onTaken = std::move(onTaken);
}

bool X11KeyHold::claim(uint32_t seq, uint32_t *deadline)
{
    // Well before its deadline the holder would say yes: it ends a hold early only at a newer
    // press, which it tells here first. One it heard a moment ago whose word is still on its way
    // is missed: the window then opens for this press and the newer one closes it, as two
    // presses do. Nearer the deadline the holder decides.
    const uint64_t begun = d->begun.load();
    constexpr int kLocalMarginMs = 50;
    if (begun >> 32 == seq && seq != 0
        && int32_t(uint32_t(begun) - chordhold::monotonicMs(Clock::now()))
               >= chordhold::kClaimMarginMs + kLocalMarginMs) {
        traceCapture("hold claimed here", seq);
        if (deadline)
            *deadline = uint32_t(begun);
        return true;
    }
    chordhold::Msg m;
    m.op = chordhold::Op::claim;
    m.a = seq;
    const chordhold::Msg got = d->ask(m);
    if (deadline)
        *deadline = got.c;
    return got.op == chordhold::Op::claimed && got.a == seq && got.b == 1;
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

bool X11KeyHold::Thread::chordKeyDownNow()
{
    xcb_query_keymap_reply_t *r = xcb_query_keymap_reply(app, xcb_query_keymap(app), nullptr);
    if (!r)
        return false;
    bool down = false;
    {
        std::lock_guard<std::mutex> g(lock);
        for (const Chord &e : chords)
            down = down || (r->keys[e.keycode / 8] & (1u << (e.keycode % 8)));
    }
    std::free(r);
    return down;
}

bool X11KeyHold::dropsGrabFocusEvent(uint8_t type, uint32_t window, uint8_t mode)
{
    if (mode != XCB_NOTIFY_MODE_GRAB && mode != XCB_NOTIFY_MODE_UNGRAB) {
        // The keyboard moved (a click elsewhere, the window manager): the grab's pair is moot.
        if (window == d->grabHidden)
            d->grabHidden = 0;
        return false;
    }
    if (type == XCB_FOCUS_IN) {
        if (mode != XCB_NOTIFY_MODE_UNGRAB || window != d->grabHidden)
            return false;
        d->grabHidden = 0;
        traceCapture("hold: the toolkit does not hear of the grab's end", window);
        return true;
    }
    // A menu's grab is the toolkit's own, and it must hear of it.
    if (type != XCB_FOCUS_OUT || mode != XCB_NOTIFY_MODE_GRAB || d->menusUp || !d->app)
        return false;
    // The chord's grab, or its repeats' (any press of its key until the holder has let it go,
    // a space typed in the line among them); the press may be read here before the hold's
    // thread has heard of it from the holder, while the key is still down.
    if (!d->chordOut.load() && !d->chordKeyDownNow())
        return false;
    d->grabHidden = window;
    traceCapture("hold: the toolkit does not hear of the chord's grab", window);
    return true;
}

bool X11KeyHold::dropsFocusEvent(uint8_t type, uint32_t window, uint8_t mode, uint8_t detail)
{
    if (detail != XCB_NOTIFY_DETAIL_POINTER && detail != XCB_NOTIFY_DETAIL_INFERIOR
        && dropsGrabFocusEvent(type, window, mode))
        return true;
    if (!d->keeping.load()) {
        d->restoring = false;
        return false;
    }
    if (detail == XCB_NOTIFY_DETAIL_POINTER || detail == XCB_NOTIFY_DETAIL_INFERIOR)
        return false;
    if (mode != XCB_NOTIFY_MODE_NORMAL && mode != XCB_NOTIFY_MODE_WHILE_GRABBED)
        return false;
    const uint32_t keeper = d->keptWindow.load();
    const bool in = type == XCB_FOCUS_IN;
    if (in && window == keeper) {
        d->restoring = false;
        return false;
    }
    if (d->restoring)
        return true;
    if (in == (window == keeper))
        return false;
    // The keeper lost the keyboard, or another window of the app's got it: to whom, and why.
    xcb_connection_t *app = d->app;
    xcb_get_input_focus_reply_t *f = xcb_get_input_focus_reply(app, xcb_get_input_focus(app), nullptr);
    const uint32_t focus = f ? f->focus : 0;
    std::free(f);
    xcb_query_pointer_reply_t *p = xcb_query_pointer_reply(app, xcb_query_pointer(app, d->root), nullptr);
    const bool click = p && (p->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
    std::free(p);
    if (focus == keeper || !d->ours(focus) || click)
        return false;
    d->restoring = true;
    d->tell(Say::restoreFocus);
    return true;
}

bool X11KeyHold::leaving() const
{
    return d->leavingNow;
}

int X11KeyHold::chordPresses() const
{
    return d->presses.load();
}

bool X11KeyHold::dropsChordKeyUp(uint8_t keycode, bool press)
{
    int key = keycode;
    if (!d->chordKeyUnseen.compare_exchange_strong(key, -1))
        return false;
    // A press of it here is a new one, and its release the app's to have.
    return !press;
}

bool X11KeyHold::keeping() const
{
    return d->keeping.load();
}

} // namespace varno::platform
