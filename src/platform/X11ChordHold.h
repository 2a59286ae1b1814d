#pragma once

// The process that holds the capture chord: its passive grab, the keyboard frozen at the press,
// the deadline and the release. A process of its own (the app's program run again in a mode of
// its own, in a session of its own, on an X connection of its own, with none of the app's
// memory), so nothing that happens to the app (busy, stopped by the
// terminal's Ctrl+Z or by a debugger, crashed, quitting) keeps the desktop's keyboard frozen for
// longer than the deadline: it lets the keys go where the person is when the app does not answer
// in time, and ends, letting everything go, when the app's end of the socket closes. The app only
// tells it where the keys belong. Private to X11KeyHold.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <sys/types.h>

namespace varno::platform::chordhold {

enum class Op : uint8_t {
    // The app's.
    grab = 1,  // a: id, b: keycode, c: mods, d: NumLock's mask → grabbed
    ungrabAll,
    handTo,    // a: seq, b: window: the held keys are for it once it has the keyboard
    noTarget,  // a: seq: nothing takes them, they go where they would have
    release,   // a: seq: let them go now
    claim,     // a: seq: may the press still open a window? → claimed
    watch,     // a: the app's window with keyboard grabs of the app's on it (or 0), b: 1 the
               // anchor's grab too (or 0): while either, the app answers pings
    pong,      // a: the ping's number, answered by the app's UI thread
    cover,     // a: a window of the app's over other programs that takes presses or keys (the
               // capture's dim and panel, a menu, a tooltip), b: kCoverAlways or
               // kCoverWithKeyboard mapped, 0 gone: while any is, the app answers pings
    // The holder's.
    pressed = 32, // a: id, b: server time, c: seq, d: the keyboard's window at the press, e: the
                  // hold's deadline (monotonicMs)
    chordKey,     // any press of a chord's key, its repeats included
    chordUp,      // the chord's key went up, and no repeat of it is left: a grab of the app's
                  // would take no space
    ready,        // a: seq, b: window: it has the keyboard, the keys went on to it; c: 1 the
                  // chord's key may still be down (or a repeat of it wait): chordUp follows
    ended,        // a: seq: the keys went on wherever the keyboard was
    grabbed,      // a: 0 grabbed, 1 held by another program, 2 failed
    claimed,      // a: seq, b: 1 yes, c: the hold's deadline (monotonicMs)
    anchor,       // a: a window of the holder's the app may grab the keyboard on (see below)
    ping,         // a: its number
    typed,        // before taken, one per key typed on into the app's panel after it was taken,
                  // held for it meanwhile, in order: a: keycode, b: its modifiers, c: its keysym,
                  // d: the character the keymap makes of it (0 for none)
    taken,        // the app is heard again after the holder took its windows off the screen (the
                  // windows are in Shared)
};

struct Msg {
    Op op{};
    uint8_t pad[3]{};
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
};

// A time of the system's monotonic clock, which both processes read alike, in ms (wrapping).
inline uint32_t monotonicMs(std::chrono::steady_clock::time_point t)
{
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// How a window of the app's goes when it does not answer: always, or only when it has the
// keyboard then (a floating card that takes keys now and then).
constexpr uint32_t kCoverAlways = 1, kCoverWithKeyboard = 2;

// The longest the keyboard stays frozen at a press.
constexpr int kLongestMs = 1000;
// A claim this close to the deadline is refused: the window it would open would come after the
// keys went on to the program in front.
constexpr int kClaimMarginMs = 250;

// The app's own keyboard grabs (kept on its own connection so the keys reach its toolkit) are on
// its window or on the holder's anchor window: when the app stops answering for longer than the
// deadline (stopped, debugged) the holder unmaps them, which ends those grabs too.
constexpr int kPingMs = 250;

// What the holder took off the screen, in memory the app and the holder share: the app reads it
// before it acts on any key it was sent meanwhile, whichever of its threads wakes first.
struct Shared {
    static constexpr int kMaxWindows = 62;
    std::atomic<uint32_t> gen{0}; // odd while the holder writes; each taking adds 2
    uint32_t count = 0;
    uint32_t windows[kMaxWindows]{};
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// Runs the holder: the app's own program again (its image, none of its memory), in a session of
// its own; `sock` gets the app's end of their socket (close-on-exec), `shared` is a memory file
// holding a Shared. -1 on failure. The holder ends at once should the thread that started it end.
pid_t start(int &sock, int shared);

} // namespace varno::platform::chordhold
