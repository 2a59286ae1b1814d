#include "platform/X11ChordHold.h"

#include "platform/X11ChordHoldKeys.h"

#include "platform/X11KeyHold.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <utility>
#include <vector>

#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

extern char **environ;

namespace varno::platform::chordhold {

namespace {

using Clock = std::chrono::steady_clock;

struct Holder {
    xcb_connection_t *c = nullptr;
    uint32_t root = 0;
    int sock = -1;

    struct Chord {
        uint32_t id;
        uint8_t keycode;
        uint16_t mods;
        uint16_t numLock;
        // The chord whatever NumLock and CapsLock are.
        bool heldWith(uint16_t state) const { return mods == (state & uint16_t(~(numLock | XCB_MOD_MASK_LOCK)) & 0xff); }
        uint16_t variant(int i) const
        {
            const uint16_t extra[] = {0, numLock, XCB_MOD_MASK_LOCK, uint16_t(numLock | XCB_MOD_MASK_LOCK)};
            return uint16_t(mods | extra[i]);
        }
    };
    std::vector<Chord> chords;

    bool holding = false;
    uint32_t seq = 0;
    uint32_t target = 0;
    Clock::time_point deadline;
    Clock::time_point pressedAt; // as this process heard the press
    static constexpr int kSoonMs = 40;
    uint32_t pressFocus = 0;  // the keyboard's window at the last press: where the person was
    uint32_t lastRelease = 0; // server time of the chord's last release, to tell auto-repeat
    uint8_t lastReleaseKey = 0;

    // The chord's key while it stays down after the hold has let the keys go. The chord's grab
    // ends then (not with the key's release): the keys typed meanwhile go on by the server itself,
    // as the real keys they are, to the window with the keyboard. The key's auto-repeat would go
    // there too, as spaces: a grab of the key with every other set of modifiers (its repeats come
    // with whatever modifiers are down) catches each repeat, which goes nowhere, until the key is
    // up and no repeat of it waits in the server any more; a new press it catches meanwhile goes
    // on as if the grab were not there. The key's going up is the server's raw key release
    // (XInput 2), heard whoever has the keyboard; without XInput 2 the chord's grab lasts until
    // the key goes up, as the server makes it.
    uint8_t xiOpcode = 0;
    uint32_t rawUp[256]{};     // server time of each key's last raw release
    uint8_t downKey = 0;       // the key of the last chord pressed
    bool keyDown = false;      // and it is still down
    uint8_t eatenKey = 0;      // the key whose repeats are caught (0: none)
    uint32_t repeatsLet = 0;   // repeats caught and let go
    int64_t drainMark = -1;    // repeatsLet at the last round trip once the key was up (-1: none yet)
    static bool atOrAfter(uint32_t a, uint32_t b) { return int32_t(a - b) >= 0; } // server times wrap
    void listenForKeysUp()
    {
        const xcb_query_extension_reply_t *xi = xcb_get_extension_data(c, &xcb_input_id);
        if (!xi || !xi->present)
            return;
        xcb_input_xi_query_version_reply_t *v =
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
        // Raw events reach every client that asks, whatever grab is on, from 2.1.
        const bool recent = v && (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 1));
        std::free(v);
        if (!recent)
            return;
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
                        | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS)};
        xcb_input_xi_select_events(c, root, 1, &mask.head);
        xcb_flush(c);
        xiOpcode = xi->major_opcode;
    }
    bool chordVariant(uint8_t keycode, uint16_t mods) const
    {
        for (const Chord &e : chords)
            for (int i = 0; i < 4; ++i)
                if (e.keycode == keycode && e.variant(i) == mods)
                    return true;
        return false;
    }
    // Every set of modifiers but the chord's own, which its grabs catch already.
    void grabRepeats(uint8_t keycode, bool on)
    {
        for (uint32_t mods = 0; mods <= 0xff; ++mods) {
            if (chordVariant(keycode, uint16_t(mods)))
                continue;
            if (on) // one another program holds fails alone, unchecked: its repeats are that program's
                xcb_grab_key(c, 0, root, uint16_t(mods), keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
            else
                xcb_ungrab_key(c, keycode, root, uint16_t(mods));
        }
    }
    void eatRepeats()
    {
        drainMark = -1;
        if (eatenKey == downKey)
            return;
        if (eatenKey)
            grabRepeats(eatenKey, false);
        eatenKey = downKey;
        grabRepeats(eatenKey, true);
    }
    // The key is up: once a round trip brings no repeat that waited behind another, the grabs go
    // and the app hears that the key is up. Called from the loop, with every event read handled.
    bool stopEating()
    {
        if (!eatenKey || keyDown || holding)
            return false;
        if (drainMark != int64_t(repeatsLet)) {
            drainMark = repeatsLet;
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            return true; // the events before the reply are read next
        }
        grabRepeats(eatenKey, false);
        xcb_flush(c);
        eatenKey = 0;
        traceCapture("holder: the chord's key is up");
        say(Op::chordUp);
        return true;
    }
    void onRawUp(const xcb_input_raw_key_release_event_t *raw)
    {
        const auto key = uint8_t(raw->detail);
        rawUp[key] = raw->time;
        if (keyDown && key == downKey)
            keyDown = false;
    }

    // The app's grabs, bounded: its window, the anchor's grab; and its windows over other
    // programs. While any is there the app's UI thread answers pings; when it has not for the
    // deadline (stopped, debugged, stalled) they all go off the screen, which ends the grabs too.
    uint32_t anchor = 0;
    uint32_t watched = 0;
    bool anchorGrabbed = false;
    std::vector<uint32_t> covers;
    std::vector<uint32_t> keyedCovers; // taken only when the keyboard is in one as the app stops
    Shared *shared = nullptr;
    bool broken = false; // its windows were taken for it; until it answers again
    uint32_t pings = 0;
    Clock::time_point heard, nextPing;
    bool watching() const { return watched || anchorGrabbed || !covers.empty() || !keyedCovers.empty(); }
    // From when there is something to watch: the app's last answer counts from then.
    void watchFrom(bool was)
    {
        if (was || !watching())
            return;
        heard = Clock::now();
        nextPing = heard + std::chrono::milliseconds(kPingMs);
    }
    // Where the keys typed on into the app's panel come once it is taken (KeysWhileTaken).
    uint32_t sink = 0;
    KeysWhileTaken keys;
    bool firstTaken = false; // the next key the sink gets is the first since the taking
    // The last key presses as the server heard them (raw), whoever got them.
    struct RawDown {
        uint32_t time = 0;
        uint8_t key = 0;
    };
    static constexpr std::size_t kRawKept = 64;
    RawDown rawDown[kRawKept]{};
    std::size_t rawNext = 0;
    // The key pressed last before server time `time`; 0 for none known.
    uint8_t keyBefore(uint32_t time) const
    {
        const RawDown *best = nullptr;
        for (const RawDown &r : rawDown)
            if (r.key && int32_t(time - r.time) > 0 && (!best || int32_t(r.time - best->time) > 0))
                best = &r;
        return best ? best->key : 0;
    }
    void makeSink()
    {
        sink = xcb_generate_id(c);
        const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, sink, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }
    void makeAnchor()
    {
        makeSink();
        anchor = xcb_generate_id(c);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, anchor, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(c, anchor);
        xcb_flush(c);
        say(Op::anchor, anchor);
    }
    // The app has not answered for the deadline: whatever grab it holds on its window or the
    // anchor ends with their going off the screen, and so does every window of its over other
    // programs; the keys go on to where the keyboard is, a click to the program under it.
    void breakGrabs()
    {
        traceCapture("holder: the app does not answer, its windows go", watched);
        std::vector<uint32_t> taken = covers;
        if (watched && std::find(taken.begin(), taken.end(), watched) == taken.end())
            taken.push_back(watched);
        // The keys held by the app's grab, or typed on into its panel, are the line's: they come
        // here (the panel's going ends that grab, the server playing them on to the keyboard's
        // window) and go to the app when it answers. Then the keyboard goes back to the window
        // the person was in, not into the gap before the window manager picks another; the keys
        // typed on stay the line's until a press elsewhere (KeysWhileTaken).
        const uint32_t focus = inputFocus();
        // Whichever other window of the app's has the keyboard now goes too: keys typed into an
        // app that cannot answer would show nowhere.
        if (focus && std::find(keyedCovers.begin(), keyedCovers.end(), focus) != keyedCovers.end()
            && std::find(taken.begin(), taken.end(), focus) == taken.end())
            taken.push_back(focus);
        const bool inTaken = std::find(taken.begin(), taken.end(), focus) != taken.end();
        if (inTaken && sink) {
            xcb_map_window(c, sink);
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, sink, XCB_CURRENT_TIME);
        }
        if (shared) {
            shared->gen.fetch_add(1, std::memory_order_acq_rel);
            const int n = int(std::min<std::size_t>(taken.size(), Shared::kMaxWindows));
            for (int i = 0; i < n; ++i)
                shared->windows[i] = taken[std::size_t(i)];
            shared->count = uint32_t(n);
            shared->gen.fetch_add(1, std::memory_order_release);
        }
        for (uint32_t w : taken)
            xcb_unmap_window(c, w);
        xcb_unmap_window(c, anchor);
        xcb_flush(c);
        if (inTaken && sink)
            firstTaken = keys.begin(c, sink);
        if (inTaken) {
            const bool back = pressFocus && pressFocus != root && pressFocus != XCB_INPUT_FOCUS_POINTER_ROOT
                && std::find(taken.begin(), taken.end(), pressFocus) == taken.end();
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, back ? pressFocus : uint32_t(XCB_INPUT_FOCUS_POINTER_ROOT),
                                XCB_CURRENT_TIME);
        }
        xcb_flush(c);
        broken = true;
    }

    void say(Op op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0) const
    {
        Msg m;
        m.op = op;
        m.a = a, m.b = b, m.c = c, m.d = d, m.e = e;
        [[maybe_unused]] const ssize_t n = ::send(sock, &m, sizeof m, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    uint32_t inputFocus() const
    {
        xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const uint32_t focus = r ? r->focus : 0;
        std::free(r);
        return focus;
    }
    void thaw() const
    {
        xcb_allow_events(c, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    // The server plays the kept keys on, in order, as if typed now, to the window with the
    // keyboard: the chord's grab ends, its key's repeats caught from now on. Without XInput 2 the
    // grab stays until the key goes up, the keys typed before that coming to us.
    bool release(const char *why)
    {
        if (!std::exchange(holding, false))
            return false;
        target = 0;
        traceCapture(why, seq);
        if (!xiOpcode) {
            thaw();
            return true;
        }
        // The grabs that catch the key's repeats are a few hundred requests for the X server. A
        // hold that ends soon after its press lets the keys go first, the window that gets them
        // not waiting behind those (the round trip has the server done with the release and its
        // events out before it takes them on): no repeat comes that soon (no desktop offers a
        // repeat delay under 100 ms), none waits among the held keys, and the grabs are in place
        // long before the first. A longer hold sets them first, the held keys let go after.
        const bool soon = Clock::now() - pressedAt < std::chrono::milliseconds(kSoonMs);
        if (soon) {
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            eatRepeats();
        } else {
            eatRepeats();
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        }
        xcb_flush(c);
        return true;
    }
    void ready(const char *why)
    {
        const uint32_t window = target;
        if (!release(why))
            return;
        // The keys played on are the server's before the app asks for the keyboard of its own,
        // which waits while the chord's key or a repeat of it may still come.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        say(Op::ready, seq, window, eatenKey != 0 || (!xiOpcode && keyDown) ? 1 : 0);
    }
    void end(const char *why)
    {
        if (release(why))
            say(Op::ended, seq);
    }

    void grab(const Msg &m)
    {
        const Chord chord{m.a, uint8_t(m.b), uint16_t(m.c), uint16_t(m.d)};
        xcb_void_cookie_t cookies[4];
        // owner_events 0: the whole chord is reported on the root window, to this connection only.
        // The keyboard freezes at the chord: the keys typed right after it wait in the server until
        // it is known where they belong.
        for (int i = 0; i < 4; ++i)
            cookies[i] = xcb_grab_key_checked(c, 0, root, chord.variant(i), chord.keycode, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_SYNC);
        bool conflict = false, failed = false;
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t *err = xcb_request_check(c, cookie)) {
                constexpr uint8_t kBadAccess = 10;
                (err->error_code == kBadAccess ? conflict : failed) = true;
                std::free(err);
            }
        }
        if (conflict || failed) {
            // Whatever variants we did get go, so a half grab does not swallow keys.
            for (int i = 0; i < 4; ++i)
                xcb_ungrab_key(c, chord.keycode, root, chord.variant(i));
            xcb_flush(c);
        } else {
            chords.push_back(chord);
        }
        say(Op::grabbed, conflict ? 1 : failed ? 2 : 0);
    }
    void ungrabAll()
    {
        for (const Chord &e : chords)
            for (int i = 0; i < 4; ++i)
                xcb_ungrab_key(c, e.keycode, root, e.variant(i));
        chords.clear();
        xcb_flush(c);
    }
    void handTo(uint32_t forSeq, uint32_t window)
    {
        if (!holding || forSeq != seq || !window)
            return;
        target = window;
        traceCapture("holder: hand to", window);
        // Its getting the keyboard ends the hold.
        const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        // Already the keyboard's window (shown again while it had it): no focus change will come.
        if (inputFocus() == window)
            ready("holder: ready (target had the keyboard)");
    }
    void claim(uint32_t forSeq)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const bool yes = holding && forSeq == seq && left >= kClaimMarginMs;
        if (!yes && holding && forSeq == seq)
            end("holder: claimed too late, the keys go on");
        traceCapture(yes ? "holder: claimed" : "holder: claim refused", forSeq);
        say(Op::claimed, forSeq, yes ? 1 : 0, monotonicMs(deadline));
    }

    void onKey(const xcb_key_press_event_t *key, bool press)
    {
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
            // While the chord's key stays down its grab has the keyboard (without XInput 2): other
            // keys typed meanwhile come here, named on the root, and are passed on to the window with
            // the keyboard, as sent events, which some programs ignore.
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
            lastRelease = key->time;
            lastReleaseKey = key->detail;
            // With XInput 2 only a repeat's release comes here, its press right behind it.
            if (!xiOpcode) {
                thaw();
                keyDown = false;
                say(Op::chordUp);
            }
            return;
        }
        say(Op::chordKey);
        // Auto-repeat arrives as release+press pairs with one timestamp. Any other press of the
        // key is a new one: should its last release have gone unheard, the key is up.
        const bool repeat = lastReleaseKey == key->detail && lastRelease == key->time;
        if (!repeat && key->detail == downKey)
            keyDown = false;
        const bool caught = xiOpcode && !holding; // by a grab of ours that the hold is not on
        if (repeat && caught) {
            ++repeatsLet;
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME); // it goes nowhere, the keys behind it on
            xcb_flush(c);
            return;
        }
        if (!chord && caught) {
            // A new press of the key with other modifiers, caught while its repeats are: it goes on
            // as if no grab of ours were there, before the keys behind it.
            traceCapture("holder: a new press of the chord's key goes on", key->detail);
            xcb_allow_events(c, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
            xcb_flush(c);
            return;
        }
        if (!chord || repeat) { // a press of the key with other modifiers is no chord of ours
            thaw();
            return;
        }
        if (holding) // a press before the last was answered: the last's keys go on
            end("holder: pressed again");
        // The keyboard stays frozen: the keys typed from now on wait in the server for the window
        // the press opens, or go on to the program in front when it opens none.
        holding = true;
        target = 0;
        ++seq;
        deadline = Clock::now() + std::chrono::milliseconds(kLongestMs);
        downKey = key->detail;
        // Its raw release may have come first, should the press have waited in the server.
        keyDown = !(rawUp[downKey] && atOrAfter(rawUp[downKey], key->time));
        pressedAt = Clock::now();
        traceCapture("holder: hold begins", seq);
        pressFocus = inputFocus();
        say(Op::pressed, chord->id, key->time, seq, pressFocus, monotonicMs(deadline));
    }

    void onEvent(const xcb_generic_event_t *ev)
    {
        const uint8_t type = ev->response_type & 0x7f;
        if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && keys.on()) {
            const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(ev);
            if (type == XCB_KEY_PRESS && std::exchange(firstTaken, false) && keys.closes(keyBefore(key->time))) {
                // The keys came after the panel's Escape, which the app got and the keys behind
                // it waited for: they were for the window the person was in.
                keys.end();
                keys.typeOn(true, key->detail);
            } else if (type == XCB_KEY_PRESS) {
                keys.press(key->detail, key->state);
            }
        } else if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && sink
                   && reinterpret_cast<const xcb_key_press_event_t *>(ev)->event == sink) {
            // Played on with the line's, after the key that ended it: the person's keys for the
            // window they went on in.
            keys.typeOn(type == XCB_KEY_PRESS, reinterpret_cast<const xcb_key_press_event_t *>(ev)->detail);
        } else if (type == XCB_GE_GENERIC && xiOpcode
                   && reinterpret_cast<const xcb_ge_generic_event_t *>(ev)->extension == xiOpcode
                   && reinterpret_cast<const xcb_ge_generic_event_t *>(ev)->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(ev);
            rawDown[rawNext++ % kRawKept] = {raw->time, uint8_t(raw->detail)};
        } else if (type == XCB_GE_GENERIC && xiOpcode
                   && reinterpret_cast<const xcb_ge_generic_event_t *>(ev)->extension == xiOpcode
                   && reinterpret_cast<const xcb_ge_generic_event_t *>(ev)->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            keys.end(); // a press elsewhere: the keys go where the person is from now
        } else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            onKey(reinterpret_cast<const xcb_key_press_event_t *>(ev), type == XCB_KEY_PRESS);
        } else if (type == XCB_GE_GENERIC && xiOpcode
                   && reinterpret_cast<const xcb_ge_generic_event_t *>(ev)->extension == xiOpcode
                   && reinterpret_cast<const xcb_ge_generic_event_t *>(ev)->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            onRawUp(reinterpret_cast<const xcb_input_raw_key_release_event_t *>(ev));
        } else if (type == XCB_FOCUS_IN && holding && target) {
            const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(ev);
            if (focus->event == target && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
                ready("holder: ready (target has the keyboard)");
        }
    }

    // false: the app is gone.
    bool hear()
    {
        Msg m;
        for (;;) {
            const ssize_t n = ::recv(sock, &m, sizeof m, MSG_DONTWAIT);
            if (n == 0)
                return false;
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            if (n != sizeof m)
                continue;
            const bool was = watching();
            switch (m.op) {
            case Op::watch:
                watched = m.a;
                anchorGrabbed = m.b != 0;
                watchFrom(was);
                break;
            case Op::cover:
                covers.erase(std::remove(covers.begin(), covers.end(), m.a), covers.end());
                keyedCovers.erase(std::remove(keyedCovers.begin(), keyedCovers.end(), m.a), keyedCovers.end());
                if (m.b == kCoverWithKeyboard)
                    keyedCovers.push_back(m.a);
                else if (m.b)
                    covers.push_back(m.a);
                watchFrom(was);
                break;
            case Op::pong:
                heard = Clock::now();
                if (std::exchange(broken, false)) {
                    keys.end();
                    xcb_unmap_window(c, sink);
                    xcb_map_window(c, anchor);
                    xcb_flush(c);
                    for (const KeysWhileTaken::Key &k : keys.take())
                        say(Op::typed, k.keycode, k.state, k.sym, uint32_t(k.ch));
                    say(Op::taken);
                }
                break;
            case Op::grab: grab(m); break;
            case Op::ungrabAll: ungrabAll(); break;
            case Op::handTo: handTo(m.a, m.b); break;
            case Op::noTarget:
                if (holding && m.a == seq && !target)
                    end("holder: no target");
                break;
            case Op::release:
                if (m.a == seq)
                    end("holder: released by the app");
                break;
            case Op::claim: claim(m.a); break;
            default: break;
            }
        }
    }

    void run()
    {
        const int xfd = xcb_get_file_descriptor(c);
        for (;;) {
            while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
                onEvent(ev);
                std::free(ev);
            }
            if (xcb_connection_has_error(c))
                return;
            if (stopEating())
                continue;
            int waitMs = -1;
            const Clock::time_point now = Clock::now();
            if (holding) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
                if (left <= 0) {
                    // The window never got the keyboard, or the app did not answer (busy, stopped,
                    // debugged): the keys go to wherever the keyboard is rather than wait longer.
                    end("holder: deadline");
                    continue;
                }
                waitMs = int(left);
            }
            // Pings go on while the app's windows are off the screen: its answer brings them back.
            if (watching() || broken) {
                if (!broken && now - heard > std::chrono::milliseconds(kLongestMs)) {
                    breakGrabs();
                    continue;
                }
                if (now >= nextPing) {
                    say(Op::ping, ++pings);
                    nextPing = now + std::chrono::milliseconds(kPingMs);
                }
                const auto untilPing = std::chrono::ceil<std::chrono::milliseconds>(nextPing - now).count();
                const auto untilSilent = std::chrono::ceil<std::chrono::milliseconds>(
                    heard + std::chrono::milliseconds(kLongestMs) - now).count();
                const int64_t until = broken ? untilPing : std::min<int64_t>(untilPing, untilSilent + 1);
                const int w = int(std::max<int64_t>(1, until));
                waitMs = waitMs < 0 ? w : std::min(waitMs, w);
            }
            pollfd fds[2] = {{xfd, POLLIN, 0}, {sock, POLLIN, 0}};
            ::poll(fds, 2, waitMs);
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (!hear())
                    return; // the app is gone: closing the connection ends every grab of ours
            }
        }
    }
};

// The holder's mode, asked for in the environment of the program run again: the app's pid.
constexpr char kHolderEnv[] = "VARNO_CHORD_HOLDER";

[[noreturn]] void holderMain(pid_t app)
{
    // Started in a session of its own with every signal at its default: a terminal's Ctrl+Z,
    // Ctrl+C and hang-up reach the app's process group, not this one. It goes with the app.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != app)
        ::_exit(0);
    ::prctl(PR_SET_NAME, "varno-keys");
    ::unsetenv(kHolderEnv);
    // Only the socket (3), the shared memory (4) and standard error for traces.
    if (::close_range(5, ~0U, 0) != 0) { // not every kernel has it
        std::vector<int> open;
        if (DIR *fds = ::opendir("/proc/self/fd")) {
            while (const dirent *e = ::readdir(fds))
                if (const int fd = std::atoi(e->d_name); fd > 4 && fd != ::dirfd(fds))
                    open.push_back(fd);
            ::closedir(fds);
        }
        for (int fd : open)
            ::close(fd);
    }
    Holder h;
    h.sock = 3;
    void *mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, 4, 0);
    h.shared = mem == MAP_FAILED ? nullptr : static_cast<Shared *>(mem);
    ::close(4);
    h.c = xcb_connect(nullptr, nullptr);
    if (!h.c || xcb_connection_has_error(h.c))
        ::_exit(1);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(h.c));
    h.root = it.rem > 0 ? it.data->root : 0;
    if (h.root) {
        h.listenForKeysUp();
        h.makeAnchor();
        h.run();
    }
    ::_exit(0);
}

// The program run as the holder becomes it before anything of the app's starts (before `main`),
// whatever program links this: the app, or a test of it.
[[maybe_unused]] const bool g_holderMode = [] {
    if (const char *app = std::getenv(kHolderEnv))
        holderMain(pid_t(std::atoi(app)));
    return false;
}();

} // namespace

pid_t start(int &sock, int shared)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // Above the numbers they take in the holder, so that setting one does not close the other.
    const int theirs = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    const int mem = ::fcntl(shared, F_DUPFD_CLOEXEC, 10);
    ::close(pair[1]);
    pid_t pid = -1;
    if (theirs >= 0 && mem >= 0) {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, theirs, 3);
        posix_spawn_file_actions_adddup2(&files, mem, 4);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, kHolderEnv, sizeof kHolderEnv - 1) != 0)
                env.emplace_back(*e);
        env.push_back(std::string(kHolderEnv) + "=" + std::to_string(::getpid()));
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char name[] = "varno-keys";
        char *argv[] = {name, nullptr};
        if (::posix_spawn(&pid, "/proc/self/exe", &files, &attr, argv, envp.data()) != 0)
            pid = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&files);
    }
    if (theirs >= 0)
        ::close(theirs);
    if (mem >= 0)
        ::close(mem);
    if (pid < 0) {
        ::close(pair[0]);
        return -1;
    }
    sock = pair[0];
    return pid;
}

} // namespace varno::platform::chordhold
