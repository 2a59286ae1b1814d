#include "platform/X11HotKey.h"

#include "platform/PortalHotKey.h"
#include "platform/Session.h"
#include "platform/X11.h"
#include "platform/X11KeyHold.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace varno::platform {

namespace {
constexpr quint32 kNumLockSym = 0xff7f;
constexpr quint32 kAltLSym = 0xffe9;
constexpr quint32 kAltRSym = 0xffea;
constexpr quint32 kMetaLSym = 0xffe7;
constexpr quint32 kSuperLSym = 0xffeb;
constexpr uint8_t kBadAccess = 10;

class NullHotKey final : public HotKeyBackend {
public:
    using HotKeyBackend::HotKeyBackend;
    Grab grab(quint32, KeyChord) override { return Grab::Unavailable; }
};
} // namespace

std::unique_ptr<HotKeyBackend> createHotKeyBackend(QObject *parent)
{
    if (session().wayland)
        return std::make_unique<PortalHotKey>(QDBusConnection::sessionBus(), parent);
    if (x11::connection())
        return std::make_unique<X11HotKey>(parent);
    return std::make_unique<NullHotKey>(parent);
}

X11HotKey::X11HotKey(QObject *parent) : HotKeyBackend(parent)
{
    loadModifierMasks();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKey::~X11HotKey()
{
    if (auto *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    xcb_connection_t *c = x11::connection();
    const uint32_t root = x11::rootWindow();
    if (!c || !root)
        return;
    for (const Entry &e : std::as_const(m_entries)) {
        for (quint16 extra : {quint16(0), m_numLock, quint16(XCB_MOD_MASK_LOCK),
                              quint16(m_numLock | XCB_MOD_MASK_LOCK)})
            xcb_ungrab_key(c, e.keycode, root, quint16(e.mods | extra));
    }
    xcb_flush(c);
}

// Which of Mod1..Mod5 carry NumLock, Alt and Super differs between keymaps.
void X11HotKey::loadModifierMasks()
{
    xcb_connection_t *c = x11::connection();
    if (!c)
        return;
    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);
    auto codesOf = [&](quint32 sym) {
        QList<xcb_keycode_t> out;
        if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, sym)) {
            for (xcb_keycode_t *p = codes; *p != XCB_NO_SYMBOL; ++p)
                out.append(*p);
            std::free(codes);
        }
        return out;
    };
    const QList<xcb_keycode_t> num = codesOf(kNumLockSym);
    const QList<xcb_keycode_t> alt = codesOf(kAltLSym) + codesOf(kAltRSym) + codesOf(kMetaLSym);
    const QList<xcb_keycode_t> super = codesOf(kSuperLSym);
    xcb_key_symbols_free(syms);

    xcb_get_modifier_mapping_reply_t *map =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!map)
        return;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map);
    const int per = map->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < per; ++k) {
            const xcb_keycode_t code = codes[mod * per + k];
            if (code == 0)
                continue;
            const quint16 bit = quint16(1u << mod);
            if (num.contains(code))
                m_numLock |= bit;
            if (alt.contains(code) && mod >= 3)
                m_alt |= bit;
            if (super.contains(code) && mod >= 3)
                m_super |= bit;
        }
    }
    std::free(map);
    if (!m_alt)
        m_alt = XCB_MOD_MASK_1;
    if (!m_numLock)
        m_numLock = XCB_MOD_MASK_2;
}

quint16 X11HotKey::xMods(Qt::KeyboardModifiers mods) const
{
    quint16 out = 0;
    if (mods & Qt::ShiftModifier)
        out |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        out |= XCB_MOD_MASK_CONTROL;
    if (mods & Qt::AltModifier)
        out |= m_alt;
    if (mods & Qt::MetaModifier)
        out |= m_super ? m_super : quint16(XCB_MOD_MASK_4);
    return out;
}

HotKeyBackend::Grab X11HotKey::grab(quint32 id, KeyChord chord)
{
    xcb_connection_t *c = x11::connection();
    const uint32_t root = x11::rootWindow();
    if (!c || !root)
        return Grab::Unavailable;

    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, chord.keysym);
    xcb_key_symbols_free(syms);
    if (!codes)
        return Grab::Unavailable;
    const xcb_keycode_t keycode = codes[0];
    std::free(codes);
    if (keycode == XCB_NO_SYMBOL)
        return Grab::Unavailable;

    const quint16 mods = xMods(chord.modifiers);
    const quint16 variants[] = {0, m_numLock, XCB_MOD_MASK_LOCK, quint16(m_numLock | XCB_MOD_MASK_LOCK)};
    QList<xcb_void_cookie_t> cookies;
    // owner_events 0: the whole chord is reported on the root window. With 1,
    // while one of our windows has the focus, its release and auto-repeats
    // would reach that window as stray Space keys.
    // The keyboard freezes at the chord: the keys typed right after it wait in the server until
    // the hold knows where they belong (X11KeyHold).
    for (quint16 extra : variants)
        cookies.append(xcb_grab_key_checked(c, 0, root, quint16(mods | extra), keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
    bool conflict = false;
    bool failed = false;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *err = xcb_request_check(c, cookie)) {
            (err->error_code == kBadAccess ? conflict : failed) = true;
            std::free(err);
        }
    }
    if (conflict || failed) {
        // Release whatever variants we did get, so a half grab does not swallow keys.
        for (quint16 extra : variants)
            xcb_ungrab_key(c, keycode, root, quint16(mods | extra));
        xcb_flush(c);
        return conflict ? Grab::Conflict : Grab::Unavailable;
    }
    xcb_flush(c);
    m_entries.append({id, keycode, mods});
    return Grab::Grabbed;
}

void X11HotKey::thaw()
{
    if (xcb_connection_t *c = x11::connection()) {
        xcb_allow_events(c, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

bool X11HotKey::forwardTyped(void *message)
{
    // While the chord's key stays down its grab has the keyboard: other keys typed meanwhile come
    // here, named on the root, and are passed on to the window with the keyboard.
    auto *key = static_cast<xcb_key_press_event_t *>(message);
    const uint32_t root = x11::rootWindow();
    if (key->event != root)
        return false;
    for (const Entry &e : std::as_const(m_entries))
        if (e.keycode == key->detail)
            return false;
    xcb_connection_t *c = x11::connection();
    const uint32_t focus = x11::inputFocus();
    if (!c || !focus || focus == root)
        return true;
    xcb_key_press_event_t sent = *key;
    sent.event = focus;
    sent.child = XCB_NONE;
    sent.event_x = sent.event_y = 0;
    const uint8_t type = key->response_type & 0x7f;
    xcb_send_event(c, 0, focus, type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char *>(&sent));
    xcb_flush(c);
    return true;
}

bool X11HotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *ev = static_cast<xcb_generic_event_t *>(message);
    const uint8_t type = ev->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        X11KeyHold::shared().filter(ev);
        return false;
    }
    if (m_entries.isEmpty() || (ev->response_type & 0x80)) // keys sent by a program are no chord
        return false;
    if (forwardTyped(ev))
        return true;
    // Only grabbed chords are in m_entries, so a match is ours whichever window
    // the server names; the grab delivers each press once.
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(ev);
    const quint16 state = key->state & quint16(~(m_numLock | XCB_MOD_MASK_LOCK)) & 0xff;
    for (const Entry &e : std::as_const(m_entries)) {
        if (e.keycode != key->detail || e.mods != state)
            continue;
        if (type == XCB_KEY_RELEASE) {
            thaw();
            m_lastRelease = key->time;
            m_lastReleaseKey = key->detail;
            return true;
        }
        // Auto-repeat arrives as release+press pairs with one timestamp.
        if (m_lastReleaseKey == key->detail && m_lastRelease == key->time) {
            thaw();
            return true;
        }
        x11::noteUserTime(key->time); // lets the window it opens take the keyboard
        // The keyboard stays frozen: the keys typed from now on wait in the server for the
        // window the press opens, or go on to the program in front when it opens none.
        X11KeyHold::shared().begin();
        QPointer<X11HotKey> self(this);
        const quint32 id = e.id;
        QMetaObject::invokeMethod(
            this,
            [self, id] {
                if (self)
                    Q_EMIT self->pressed(id);
                // Nothing asked for them (the press closed capture, or opened it in the window):
                // they go to whoever has the keyboard.
                X11KeyHold::shared().noTarget();
            },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

} // namespace varno::platform
