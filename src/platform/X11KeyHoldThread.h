#pragma once

// The key hold's thread, shared by the files that make it up: X11KeyHold.cpp (the holder's word,
// and the keep) and X11KeyHoldClosing.cpp (the server's raw keys, and the keys behind a key that
// closes the window). Not for use elsewhere. The chord itself is the holder's (X11ChordHold).

#include "platform/X11ChordHold.h"
#include "platform/X11KeyHold.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace varno::platform {

namespace keyhold {
using Clock = std::chrono::steady_clock;
enum class Say { handTo, noTarget, guard, targetGone, keyDone, restoreFocus, popups, cover, coverKeyed, uncover, pong, retry, stop };
} // namespace keyhold

struct X11KeyHold::Thread {
    using Clock = keyhold::Clock;
    using Say = keyhold::Say;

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
    std::mutex lock; // guards what the UI thread hands over: chords, onPressed, said, answer
    std::vector<Chord> chords;
    std::function<void(quint32, uint32_t, uint32_t)> onPressed;
    std::function<void()> onTaken;
    std::function<void(const std::vector<TypedKey> &)> onTyped; // under lock
    std::vector<TypedKey> typed;                                 // the holder's, until it says taken
    static constexpr std::size_t kMostTyped = 4096;
    std::function<void(bool)> onHeld;
    std::function<void(const std::vector<uint32_t> &)> onWindowsTaken; // the UI thread's
    std::vector<std::pair<Say, uint32_t>> said;
    std::atomic<int> presses{0};
    // The key of the last chord pressed, until the app gets a press or a release of it: the key
    // goes up wherever the keyboard is by then, the app's window among them.
    std::atomic<int> chordKeyUnseen{-1};
    bool stopping = false;

    // The holder: a process of its own that holds the chord (X11ChordHold), and its socket.
    std::atomic<int> holder{-1};
    pid_t holderPid = -1;
    // What it took off the screen (chordhold::Shared), and the last taking the UI thread read.
    int sharedFd = -1;
    chordhold::Shared *shared = nullptr;
    uint32_t takenRead = 0; // the UI thread's
    // The app's windows over other programs, said to each holder (the hold's thread only), each
    // with how it goes (chordhold::Op::cover's b).
    std::vector<std::pair<uint32_t, uint32_t>> covers;
    // Holders that ended on their own lately: one ending is met with a new one, not a run of them.
    std::vector<Clock::time_point> restarts;
    bool lost = false; // none could be had: the key is not held
    void holderEnded();
    bool startHolder(); // true: it holds the chords
    void retryHolder(); // the app asks again once the key is lost
    void heldIs(bool held);
    bool regrab();
    std::atomic<bool> pongAsked{false}; // the UI thread has a pong to send
    std::atomic<int> holdersHeld{0};    // holders started since the first that hold the key
    std::atomic<bool> ended{false};
    std::mutex asking; // one question to the holder at a time
    std::condition_variable answered;
    std::optional<chordhold::Msg> answer;
    std::atomic<bool> holderGone{false};
    // The hold the holder last said it began, as its press number (high half) and its deadline
    // (chordhold::monotonicMs, low half); 0 once it said the hold ended. For the UI thread's claim.
    std::atomic<uint64_t> begun{0};
    void holdEnded(uint32_t ofSeq)
    {
        uint64_t was = begun.load();
        while (was >> 32 == ofSeq && !begun.compare_exchange_weak(was, 0)) {
        }
    }
    chordhold::Msg ask(chordhold::Msg question);
    void sayToHolder(chordhold::Op op, uint32_t a = 0, uint32_t b = 0) const
    {
        chordhold::Msg m;
        m.op = op;
        m.a = a, m.b = b;
        [[maybe_unused]] const ssize_t n = ::send(holder, &m, sizeof m, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    std::atomic<uint32_t> anchor{0}; // the holder's window for the app's grab while a window goes
    uint32_t watchedSaid = 0;
    bool anchorSaid = false;
    // The holder bounds the app's own grabs: on the panel (the keep's, Escape's) and on the anchor.
    bool watchSaid = false;
    void watchGrabs()
    {
        const bool anchorOn = leaving && leaveInApp;
        if (watchSaid && panel == watchedSaid && anchorOn == anchorSaid)
            return;
        watchSaid = true;
        watchedSaid = panel;
        anchorSaid = anchorOn;
        sayToHolder(chordhold::Op::watch, panel, anchorOn ? 1 : 0);
    }
    bool fromHolder(); // false: the holder is gone
    void onHolder(const chordhold::Msg &m);

    // The hold's thread only. The holder holds the keyboard at the press `seq` until it hears
    // where the keys belong, or its deadline.
    bool holding = false;
    uint32_t seq = 0;
    uint32_t target = 0;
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
    bool chordKeyDown = false; // the holder said so with the keys: until it says the key is up
    std::atomic<bool> keeping{false}; // kept, for the UI thread
    std::atomic<uint32_t> keptWindow{0}; // the keeper, for the UI thread
    bool restoring = false; // the UI thread's: an activation of an app's window is being undone
    // The chord's key is the holder's: from its press until the holder says it is up and none of
    // its repeats is caught any more (its grabs on the key are gone). Set on the hold's thread.
    std::atomic<bool> chordOut{false};
    // The UI thread's: a menu of the toolkit's is up (its grab is the app's own), and the app's
    // window whose focus-out for a grab of the holder's the toolkit was not told of.
    bool menusUp = false;
    uint32_t grabHidden = 0;
    bool chordKeyDownNow(); // on the app's connection, from the UI thread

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
    std::atomic<bool> leavingNow{false}; // leaving, for the UI thread
    bool leaveInApp = false; // they wait in the app's grab (else in the chord's)
    Clock::time_point leaveUntil;
    std::atomic<bool> appKeyClosing{false}; // the last key press the app got may close the window

    void tell(Say what, uint32_t arg = 0)
    {
        if (ended)
            return;
        {
            std::lock_guard<std::mutex> g(lock);
            said.emplace_back(what, arg);
        }
        poke();
    }
    // From the UI thread, for what must be done on the server before it goes on (the grabs of the
    // app's that end before the toolkit makes one of its own): waits until the thread has done it.
    // Bounded, as the thread never waits for the UI thread.
    uint64_t waitsAsked = 0, waitsDone = 0; // guarded by lock
    void tellAndWait(Say what, uint32_t arg = 0)
    {
        if (ended)
            return;
        uint64_t ticket = 0;
        {
            std::lock_guard<std::mutex> g(lock);
            said.emplace_back(what, arg);
            ticket = ++waitsAsked;
        }
        poke();
        std::unique_lock<std::mutex> g(lock);
        answered.wait_for(g, std::chrono::milliseconds(kLongestMs / 2), [&] { return waitsDone >= ticket; });
    }
    void waitDone()
    {
        std::lock_guard<std::mutex> g(lock);
        ++waitsDone;
        answered.notify_all();
    }
    void poke() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }

    void run();
    bool hear(); // false: stop
    void onEvent(xcb_generic_event_t *ev);
    void handTo(uint32_t window);
    void ready(uint32_t window)
    {
        holding = false;
        target = 0;
        traceCapture("hold: the keys went on to", window);
        keeper = popupUp ? 0 : window; // a menu is up: it has the keyboard, and the person's doing
        keepUntil = Clock::now() + std::chrono::milliseconds(kKeepMs);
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
    // The app's grab stops no more keys (it stays, for the key it holds for).
    void letAllOn() const
    {
        xcb_allow_events(app, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(app);
    }
    void stopBehind(uint8_t code); // a closing key delivered: the keys after it wait
    void endClosing(const char *why);
    void gone(bool converted);
    void convertAndGo(); // the window goes: its keys wait, then go where the keyboard is
    void guard(uint32_t window);
    uint32_t guarded = 0; // the window whose closing keys the app's passive grab stops behind them
    void guardKeys(bool on);
    // A menu of the toolkit's is up: its keyboard grab is the app's one while it is (one X client
    // has one), so the hold makes none and ends its own as the first menu comes.
    bool popupUp = false;
    void yieldToPopup();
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
    // The holder lets the keys on, in order, to the window with the keyboard.
    void release(const char *why)
    {
        const bool was = std::exchange(holding, false);
        target = 0;
        if (!was)
            return;
        traceCapture(why);
        sayToHolder(chordhold::Op::release, seq);
    }
    uint32_t inputFocus() const
    {
        xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const uint32_t focus = r ? r->focus : 0;
        std::free(r);
        return focus;
    }
};

} // namespace varno::platform
