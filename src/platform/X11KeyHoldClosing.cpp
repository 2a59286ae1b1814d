#include "platform/X11KeyHoldThread.h"

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <initializer_list>

namespace varno::platform {

using keyhold::Clock;
using keyhold::Say;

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
            stopBehind(code);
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
    // has acted on it. Delivered while the hold is on for the window: the holder has let the
    // keys on to it, and says so soon.
    if (closer && panel && (!holding || target == panel) && !closing && !leaving)
        stopBehind(code);
}

void X11KeyHold::Thread::stopBehind(uint8_t code)
{
    closing = true;
    closingUntil = Clock::now() + std::chrono::milliseconds(kLongestMs);
    traceCapture("hold stops the keys after a closing key", code);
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
        letAllOn();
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
    leavingNow = true;
    leaveInApp = converted;
    target = 0;
    // Not knowing where the keyboard goes, a shorter wait: it may go nowhere.
    leaveUntil = Clock::now() + std::chrono::milliseconds(beforeKnown ? kLongestMs : kLongestMs / 4);
    traceCapture("hold waits for the keyboard to leave the window", window);
    leftAlready();
}

bool X11KeyHold::Thread::leftAlready()
{
    if (Clock::now() >= leaveUntil) {
        endLeave("hold leave deadline");
        return true;
    }
    // Until the window is off the screen the keys would still reach it, wherever the focus seems
    // to be meanwhile.
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, leaving), nullptr);
    const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    if (shown)
        return false;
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
    return false;
}

void X11KeyHold::Thread::endLeave(const char *why)
{
    leaving = 0;
    leavingNow = false;
    traceCapture("hold leave ends, the keyboard at", inputFocus());
    if (std::exchange(leaveInApp, false)) {
        xcb_ungrab_keyboard(app, XCB_CURRENT_TIME); // the keys it kept go on to the keyboard's window
        xcb_flush(app);
    }
    release(why);
}

void X11KeyHold::Thread::convertAndGo()
{
    bool converted = false;
    if (xiOpcode && app && !popupUp && (kept || appKeyClosing.load())) {
        // The keys after the closing key (or the keep's) wait in the app's grab on the window,
        // which its going would end, letting them into nothing: the grab moves off it, still
        // stopping them, until the hold has seen the keyboard go elsewhere. On the holder's anchor
        // rather than the root: should the app stop answering, the holder ends it.
        const uint32_t on = anchor.load() ? anchor.load() : root;
        xcb_grab_keyboard_reply_t *r = xcb_grab_keyboard_reply(
            app, xcb_grab_keyboard(app, 1, on, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC), nullptr);
        const uint8_t status = r ? r->status : uint8_t(XCB_GRAB_STATUS_NOT_VIEWABLE);
        std::free(r);
        converted = status == XCB_GRAB_STATUS_SUCCESS;
        traceCapture(converted ? "hold keeps the keys while the window goes" : "hold cannot keep the keys, status",
                     converted ? 0 : status);
    }
    appKeyClosing = false;
    gone(converted);
}

void X11KeyHold::targetGone()
{
    // The hold's thread makes the grab, the one owner of the app's: the window waits for it.
    d->tellAndWait(Say::targetGone);
}

void X11KeyHold::Thread::guard(uint32_t window)
{
    if (!xiOpcode || !window || !app)
        return;
    guarded = window;
    if (!popupUp)
        guardKeys(true);
}

void X11KeyHold::Thread::guardKeys(bool on)
{
    if (!guarded)
        return;
    // The grab stops the keys behind Escape (a sync grab freezes the keyboard at its key) until
    // the hold lets them on: to the window again, or to the one the person was in.
    for (uint8_t code : closers) {
        if (on)
            xcb_grab_key(app, 1, guarded, XCB_MOD_MASK_ANY, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
        else
            xcb_ungrab_key(app, code, guarded, XCB_MOD_MASK_ANY);
    }
    xcb_flush(app);
}

void X11KeyHold::Thread::yieldToPopup()
{
    traceCapture("hold ends its grabs for a menu");
    // The menu is the person's own doing (a click, a key in the window): what the hold kept the
    // keys for is over, and they go on to where the keyboard is.
    endKeep(false);
    closing = false;
    if (leaving)
        endLeave("hold leave ends for a menu");
    // Escape in the window would otherwise be the app's passive grab's should the menu get no
    // grab of its own (another program holds the keyboard), the keys behind it stopped for a
    // closing the window never hears of.
    guardKeys(false);
    // Whatever grab of the app's is on (the keep's, the one Escape made, the one kept while a
    // window went) ends here, before the toolkit asks for the menu's: none of the toolkit's is
    // on before its first menu shows.
    xcb_ungrab_keyboard(app, XCB_CURRENT_TIME);
    xcb_flush(app);
}

void X11KeyHold::popupShown(bool up)
{
    d->menusUp = up;
    if (up)
        d->tellAndWait(Say::popups, 1);
    else
        d->tell(Say::popups, 0);
}

void X11KeyHold::guardClosingKeys(uint32_t window)
{
    d->tell(Say::guard, window);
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

} // namespace varno::platform
