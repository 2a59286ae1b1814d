#pragma once

#include "platform/X11ChordHold.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Keys typed right after the capture chord, before the panel it opens has the keyboard, would
// otherwise go half to the program in front and half to the panel. The chord's passive grab
// freezes the keyboard at the press: the server keeps every key typed after it, in order, as the
// real keys they are. The hold leaves the keyboard frozen until it is known where those keys
// belong, then lets it go on, and the server hands them to whichever window has the keyboard:
// - the chord opened a window that takes the keys (the panel): once that window has the keyboard;
// - it opened nothing that takes keys: at once, so the program in front gets them as typed;
// - the window never got the keyboard, or the app does not say in time (busy, stopped by the
//   terminal's Ctrl+Z or a debugger): after a second, wherever the keyboard is then (a window the
//   person clicked meanwhile). A press the app hears after that opens nothing: the keys went where
//   the person was, who presses the key again.
// The window that got them keeps the keyboard a moment more (kKeepMs) against another window's
// activation (a program's, not a click): the line typed on at once is not split between the two.
// Short on purpose: a window the person brings forward by the window manager's keys afterwards
// takes the keyboard and closes the panel as always. The app's own windows are kept from it too:
// the app drops their activation's focus events and the keeper has the keyboard back.
// The app grabs the keyboard on that window meanwhile, so no key slips to the window activated
// before the focus is back; a key that did would leave the line half in each. The keys pass that
// grab one at a time, each let on by the hold once it has seen the one before (the server's
// account of the keys it delivers, its raw key events): the keep lasts while the typing goes on,
// ends on Alt or Super (the window manager's keys must reach it), and stops the keys right after
// a key that may close the window.
// A key that closes the window (Escape, the chord again) stops the keys typed after it, in the
// server, until the window has gone and the window manager has given the keyboard to the window
// the person was in: a line typed on at once goes there whole, not into the closing window.
// The chord, the keyboard frozen at its press, the deadline and the release are a process's of
// their own (the holder, X11ChordHold), which nothing done to the app stops; the app's side is a
// thread of its own with an X connection of its own, which never waits for the UI thread: the UI
// thread only says where the keys belong.
// The app's own grabs (the keep, the keys held behind Escape, the grab while the window goes)
// are on the toolkit's connection, where the keys reach the toolkit, and are this thread's alone;
// the toolkit's menus grab on that connection too, and one X client has one keyboard grab. So the
// thread hands over: as the first menu shows it ends its grabs (the menu is the person's own
// doing, which ends the keep anyway) and makes none until the last menu has gone.
namespace varno::platform {

// A key typed while the app could not answer, as the server gave it: its keycode and modifiers,
// its keysym, and the character the keymap alone makes of it (0 for none).
struct TypedKey {
    uint8_t keycode = 0;
    uint16_t state = 0;
    uint32_t keysym = 0;
    char32_t ch = 0;
};

// VARNO_TRACE_CAPTURE=1: the capture key's steps on standard error, in ms since the first one.
void traceCapture(const char *what, uint32_t arg = 0);

class X11KeyHold {
public:
    // Started by the X hot key; null without an X server (offscreen, Wayland without Xwayland).
    static X11KeyHold *shared();
    // The one shared() started, or null before: what the keys are for matters only once a chord
    // is grabbed.
    static X11KeyHold *started();
    ~X11KeyHold();

    enum class Grab { Grabbed, Conflict, Failed };
    // Grabs keycode+mods on the root window (with NumLock and CapsLock variants) as chord `id`.
    // From the UI thread.
    Grab grab(quint32 id, uint8_t keycode, uint16_t mods, uint16_t numLock);
    void ungrabAll();
    // Called on the hold's thread for each press of a chord (not its repeats), with its server
    // time and its number; the keyboard is frozen from then on until one of the calls below or
    // the deadline.
    void setOnPressed(std::function<void(quint32 id, uint32_t time, uint32_t seq)> onPressed);
    // The app's windows over other programs that take presses or keys (the capture's dim and
    // panel, menus, tooltips), as they are mapped (on) and go; from the UI thread. While any is
    // up the app's UI thread answers the holder; when it has not for the deadline (stopped,
    // debugged, stalled) the holder takes them all off the screen: a click reaches the program
    // under it, the keys the window the person was in. `onlyWithKeyboard`: taken only when it
    // has the keyboard as the app stops answering (a card that takes keys now and then).
    void cover(uint32_t window, bool on, bool onlyWithKeyboard = false);
    // From the UI thread, before it acts on any X event: the windows the holder took off the
    // screen since the last call (none: empty). Read from memory the holder writes before it
    // takes them, so the keys and presses the app was sent meanwhile are known for what they are.
    std::vector<uint32_t> takenNow();
    // Called on the hold's thread when the app answers again after the holder took its windows.
    void setOnTaken(std::function<void()> onTaken);
    // Called on the hold's thread, before onTaken, with the keys typed on into the app's panel
    // after the holder took it, which the holder kept for it (see chordhold::KeysWhileTaken):
    // composeTyped makes them the text they stand for.
    void setOnTyped(std::function<void(const std::vector<TypedKey> &)> onTyped);
    // Keys of the app's own read after its windows were taken (a menu's, after its choice): the
    // same way as the holder's. UI thread.
    void typedWhileTaken(const std::vector<TypedKey> &keys);
    // The UI thread's, for the windows taken (see takenNow): the capture keeps its line.
    void setOnWindowsTaken(std::function<void(const std::vector<uint32_t> &)> onTaken);
    void windowsTaken(const std::vector<uint32_t> &windows);
    // Called on the hold's thread when the holder ended on its own and no new one holds the key
    // (false), or one does again (true).
    void setOnHeld(std::function<void(bool held)> onHeld);
    // Once the key is not held: a holder is tried again (a new one, or the one there asked for the
    // chords again), whatever the ones before did; onHeld(true) follows when it holds the key.
    // Any thread.
    void retryHolder();
    // From the UI thread before acting on press `seq`: false when its hold has ended (the keys
    // went on to the program in front) or is about to; the press then opens nothing. `deadline`
    // gets the hold's deadline (chordhold::monotonicMs): a window shown for it after that comes
    // too late.
    bool claim(uint32_t seq, uint32_t *deadline = nullptr);

    // Where the held keys belong; any thread. Each is a no-op when no hold is on.
    // The window the held keys are for (the capture panel, once asked to take the keyboard).
    void handTo(uint32_t window);
    // The chord has been acted on; when nothing asked for the keys, they go where they would have.
    void noTarget();
    // From the UI thread, as the window the keys are for goes (before it is hidden): keys typed
    // after the key that closed it, or during the keep, wait until the keyboard is elsewhere.
    void targetGone();
    // Escape stops the keys after it while the window has the keyboard; from the UI thread, once
    // the window exists.
    void guardClosingKeys(uint32_t window);
    // The closing key was acted on and the window stays (it closed a menu): the keys go on to it.
    void keyDone();
    // Each key press the app gets from the server, on the UI thread before the toolkit has it.
    void noteAppKey(uint8_t keycode, uint16_t state);
    // Each key press and release the app gets, on the UI thread before the toolkit has it: true
    // to drop it. The chord's key goes up where the keys went, once the holder has let them go
    // while it was still down; in a window of the app's that is no key of the line typed there,
    // whose going up would show the line begun in another program.
    bool dropsChordKeyUp(uint8_t keycode, bool press);

    // While the app holds the keyboard for the panel the chord comes to the app, not to the
    // hold: the chord `id` a key of the app's is, if any; only while the keep is on.
    std::optional<quint32> keptChord(uint8_t keycode, uint16_t state) const;

    // Each focus event the app gets, on the UI thread before the toolkit has it: true to drop it.
    // While the keep is on, another window of the app's activated by a program (not a click) is
    // no reason for the line to go there: the toolkit does not hear of it and the keeper has the
    // keyboard back.
    // And whatever the keep: the focus events of the chord's own grab (the press's, and its
    // repeats' caught until the key is up, a space typed on in the line among them) are not the
    // toolkit's to hear. The keyboard stays where it is under a grab, but the toolkit takes a
    // focus-out for the window's losing it once no focus-in follows soon enough (a busy app), and
    // takes the input method away meanwhile: a syllable being composed in the window would be
    // finished from the toolkit's own copy, behind the engine's, and come out split or doubled.
    // A menu's grab, the app's own, is heard as ever; so is a move of the keyboard meanwhile.
    bool dropsFocusEvent(uint8_t type, uint32_t window, uint8_t mode, uint8_t detail);

    // A menu of the toolkit's (a window of type Qt::Popup) shows or goes, on the UI thread as it
    // does: the first to show, before the toolkit grabs the keyboard for it, waits until every
    // grab of the hold's has ended; none is made until the last has gone.
    void popupShown(bool up);

    // Keys typed after a closing key wait for the keyboard to leave the window that went; mapped
    // again meanwhile, the window would keep them waiting. Any thread.
    bool leaving() const;

    // The presses of a chord the hold has seen, its repeats included (for tests).
    int chordPresses() const;
    // The holders started after one ended on its own that hold the key (for tests).
    int restartsHeld() const;
    // The app holds the keyboard for the window that got the held keys (for tests).
    bool keeping() const;

    // Ends the thread and the holder (which lets every key go); at the toolkit's end.
    void stop();

    // The longest the keyboard stays frozen for a window that does not get it.
    static constexpr int kLongestMs = chordhold::kLongestMs;
    // How long the window that got the held keys keeps the keyboard against another window's
    // activation (not a click), from its getting them and from each key typed in it since: the
    // line typed on at once lands whole in it.
    static constexpr int kKeepMs = 400;

private:
    X11KeyHold();
    bool dropsGrabFocusEvent(uint8_t type, uint32_t window, uint8_t mode);
    struct Thread;
    std::unique_ptr<Thread> d;
};

} // namespace varno::platform
