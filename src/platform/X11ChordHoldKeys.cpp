#include "platform/X11ChordHoldKeys.h"

#include "platform/X11KeyHold.h"

#include <cstdlib>
#include <utility>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace varno::platform::chordhold {

namespace {
constexpr uint32_t kReturn = 0xff0d, kEnter = 0xff8d, kEscape = 0xff1b;
// Control, Meta, Alt, Super and Hyper, left and right.
bool leavesForTheDesktop(uint32_t sym)
{
    return (sym >= 0xffe3 && sym <= 0xffe4) || (sym >= 0xffe7 && sym <= 0xffee);
}
} // namespace

KeysWhileTaken::~KeysWhileTaken()
{
    if (m_syms)
        xcb_key_symbols_free(m_syms);
}

bool KeysWhileTaken::begin(xcb_connection_t *c, uint32_t sink)
{
    m_c = c;
    if (m_syms) // the keymap as it is now
        xcb_key_symbols_free(m_syms);
    m_syms = xcb_key_symbols_alloc(c);
    xcb_grab_keyboard_reply_t *r = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, sink, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    m_on = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    traceCapture(m_on ? "holder: holds the keys typed on into the panel" : "holder: cannot hold the keys typed on");
    return m_on;
}

char32_t KeysWhileTaken::charOf(uint32_t sym, uint16_t state)
{
    char32_t ch = 0;
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        ch = char32_t(sym);
    else if (sym >= 0x01000100 && sym <= 0x0110ffff)
        ch = char32_t(sym - 0x01000000);
    // Caps Lock: a letter the keymap gives in lower case.
    if ((state & XCB_MOD_MASK_LOCK) && !(state & XCB_MOD_MASK_SHIFT) && ch >= U'a' && ch <= U'z')
        ch = ch - U'a' + U'A';
    return ch;
}

bool KeysWhileTaken::press(uint8_t keycode, uint16_t state)
{
    if (!m_on)
        return false;
    const int column = (state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
    uint32_t sym = m_syms ? xcb_key_symbols_get_keysym(m_syms, keycode, column) : 0;
    if (!sym && column && m_syms)
        sym = xcb_key_symbols_get_keysym(m_syms, keycode, 0);
    // Return and Escape end the line (nothing is filed, nothing runs elsewhere); a key with
    // Control, Alt or Super is for the desktop or another program, which gets the keys from then.
    const bool held = state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    if (sym == kReturn || sym == kEnter || sym == kEscape || leavesForTheDesktop(sym) || held) {
        end();
        return false;
    }
    // Every key as it was (a Backspace too): the input method the app has makes the text of
    // them, and without one the keymap does.
    m_keys.push_back(Key{keycode, state, sym, charOf(sym, state)});
    if (m_keys.size() >= kMost)
        end();
    return m_on;
}

bool KeysWhileTaken::closes(uint8_t keycode) const
{
    return keycode && m_syms && xcb_key_symbols_get_keysym(m_syms, keycode, 0) == kEscape;
}

void KeysWhileTaken::end()
{
    if (!std::exchange(m_on, false) || !m_c)
        return;
    xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
    xcb_flush(m_c);
    traceCapture("holder: lets the keys typed on go", uint32_t(m_keys.size()));
}

void KeysWhileTaken::typeOn(bool press, uint8_t keycode)
{
    if (!m_c)
        return;
    xcb_test_fake_input(m_c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_c);
}

std::vector<KeysWhileTaken::Key> KeysWhileTaken::take()
{
    return std::exchange(m_keys, {});
}

} // namespace varno::platform::chordhold
