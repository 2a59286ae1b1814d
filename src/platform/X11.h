#pragma once

#include <QKeyCombination>

#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;
class QWindow;

// Access to the X server connection that Qt already holds. Everything in this
// layer that talks to X goes through here, so running on another Qt platform
// (offscreen in unit tests, Wayland) simply finds no connection.
namespace varno::platform::x11 {

// Qt's own xcb connection, or null when Qt does not run on xcb.
xcb_connection_t *connection();

// Root window of the default screen; 0 without a connection.
uint32_t rootWindow();

// Looks up an atom by name (created when missing); 0 on failure.
uint32_t atom(const char *name);

// The server time of the user's last input that the application saw outside Qt (a grabbed
// hot key). Window managers refuse focus to a window whose request carries an older time.
void noteUserTime(uint32_t time);
// That time while it is at most maxAgeMs old, else 0.
uint32_t recentUserTime(int maxAgeMs = 2000);

// The server time of the last key press this process received, once watching has started (0
// before, or without an X connection). Text fields use it to tell the key that finished an
// input-method syllable, which the input method hands on later, from a key pressed after it.
void watchKeyTimes();
uint32_t lastKeyPressTime();

// The server time of the person's last press or key in this application, as the toolkit's
// events carry it (0 before any, or before watching started): a window manager hands the
// keyboard over only for a request as recent as the input that led to it.
void watchInputTime();
uint32_t lastInputTime();

// A key combination as the server's key events carry it: the keycodes that type its key in the
// current keymap and the state bits of Shift and Control, which every keymap puts in one place.
// No keycodes for keys other than letters, digits, Return, Enter and Space, for a combination
// with other modifiers (their bits differ between keymaps), or without an X connection.
struct KeyChord {
    std::vector<uint8_t> codes;
    uint16_t state = 0;
    // Caps Lock and Num Lock aside; Alt (Mod1) or Super (Mod4) held make another chord.
    bool matches(uint8_t keycode, uint16_t keyState) const;
};
KeyChord keyChordOf(QKeyCombination combination);

// A pointer button's press or release as the server sends it (the core event, or XInput 2's,
// which the toolkit asks for instead): the window it is for, where in it (the server's pixels),
// the button and the server time.
struct ButtonEvent {
    uint32_t window = 0;
    int x = 0, y = 0;
    uint8_t button = 0;
    uint32_t time = 0;
    bool press = false;
};
std::optional<ButtonEvent> buttonEventOf(const void *xcbEvent);

// Gives the keyboard to a top-level window as the answer to user input at `time` (0: now):
// through the window manager (_NET_ACTIVE_WINDOW) when one runs, else by setting the input
// focus directly. False without an X connection.
// With `activeBefore`, also tells the window the window manager called active just before, read
// in the same round trip to the server.
bool activateWindow(uint32_t window, uint32_t time, uint32_t *activeBefore = nullptr);

// The window the window manager calls active (_NET_ACTIVE_WINDOW); 0 for none or without an
// X connection.
uint32_t activeWindow();
// Makes `window`, which had the keyboard before one of the app's popup menus took it, the
// toolkit's focus window at once, as it becomes when the server's focus-in comes after the menu
// closed. Until then the toolkit has no focus window, and the keys read meanwhile reach no input
// method. Nothing without an X connection.
void focusWindowNow(QWindow *window);
// The window with the X input focus (a keyboard grab leaves it where it is); 0 for none or
// without an X connection.
uint32_t inputFocus();
// Whether the X window was made on the app's connection; false without one.
bool ownWindow(uint32_t window);
// Whether the keyboard is in another program's window: the X input focus on a window that is
// not the app's, the root's or none. A window of the app's giving the keyboard back then
// leaves it there: the person went on elsewhere.
bool keyboardElsewhere();
// The name of a property on a top-level QWindow of the app's: true when the key holder takes it
// off the screen while the app cannot answer (it takes input beyond its own card, or holds a
// grab), as menus and tooltips always are. Others stay up.
inline constexpr char kOffWhileStalled[] = "varnoOffWhileStalled";
// The top-level window (a child of the root: the window manager's frame) of the active window;
// 0 when there is none or no X connection.
uint32_t activeTopLevel();
// The child of the root that holds `window` (its frame under a reparenting window manager, or
// the window itself); 0 when unknown.
uint32_t topLevelOf(uint32_t window);
// Puts an unmanaged window right under `sibling`; false without an X connection.
bool stackBelow(uint32_t window, uint32_t sibling);

} // namespace varno::platform::x11
