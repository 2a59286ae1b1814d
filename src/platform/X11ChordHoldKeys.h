#pragma once

// The keys the person types on into the app's panel after the holder took it off the screen
// (the app stopped or stalled): the holder holds the keyboard for them and hands them to the app
// when it answers as the keys they were (the app's input method makes them into text, as it would
// have in the panel), where they join the panel's line; none reaches another program. A
// press anywhere, Return, Escape or a key held with Control, Alt or Super ends it: the keys after
// that go where the person is. Private to X11ChordHold.
#include <cstdint>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace varno::platform::chordhold {

class KeysWhileTaken {
public:
    ~KeysWhileTaken();
    // Holds the keyboard on `sink` (a mapped window of the holder's): true when it could.
    bool begin(xcb_connection_t *c, uint32_t sink);
    bool on() const { return m_on; }
    // A key press the holder got while on; false once it ended the holding.
    bool press(uint8_t keycode, uint16_t state);
    // Whether the key closes the panel (Escape).
    bool closes(uint8_t keycode) const;
    // A key typed: its keycode and modifiers as the server gave them, its keysym, and the
    // character the keymap alone makes of it (0 for none).
    struct Key {
        uint8_t keycode = 0;
        uint16_t state = 0;
        uint32_t sym = 0;
        char32_t ch = 0;
    };
    // Lets the keyboard go; what was typed stays until taken.
    void end();
    // A key that reached the holder after the holding ended (typed after Return or Escape, or a
    // press elsewhere, and handed to it with the keys before): typed on again, as the real key it
    // was, to the window with the keyboard now.
    void typeOn(bool press, uint8_t keycode);
    // The keys typed, in order, given once.
    std::vector<Key> take();

    // The character a key types with `state` (Shift, Caps Lock), 0 for none; a key that ends the
    // line or leaves for the desktop is told apart by `press`.
    static char32_t charOf(uint32_t keysym, uint16_t state);

private:
    xcb_connection_t *m_c = nullptr;
    xcb_key_symbols_t *m_syms = nullptr;
    bool m_on = false;
    std::vector<Key> m_keys;
    static constexpr std::size_t kMost = 4096;
};

} // namespace varno::platform::chordhold
