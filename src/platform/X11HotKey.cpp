#include "platform/X11HotKey.h"

#include "platform/CaptureKey.h"
#include "platform/PortalHotKey.h"
#include "platform/Session.h"
#include "platform/X11.h"
#include "platform/X11ChordHoldKeys.h"
#include "platform/X11KeyHold.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QWindow>
#include <QMetaObject>
#include <QInputMethodQueryEvent>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>
#include <QPointer>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace varno::platform {

namespace {
constexpr quint32 kNumLockSym = 0xff7f;
constexpr quint32 kAltLSym = 0xffe9;
constexpr quint32 kAltRSym = 0xffea;
constexpr quint32 kMetaLSym = 0xffe7;
constexpr quint32 kSuperLSym = 0xffeb;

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

void prepareHotKeyBackend()
{
    if (!session().wayland && x11::connection())
        X11KeyHold::shared();
}

X11HotKey::X11HotKey(QObject *parent) : HotKeyBackend(parent), m_hold(X11KeyHold::shared())
{
    loadModifierMasks();
    if (!m_hold)
        return;
    QPointer<X11HotKey> self(this);
    // On the hold's thread, the keyboard frozen: the UI thread hears of it when it can.
    m_hold->setOnPressed([self](quint32 id, uint32_t time, uint32_t seq) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, time, seq] {
                if (self)
                    self->onPressed(id, time, seq);
            },
            Qt::QueuedConnection);
    });
    // The holder took the app's windows off the screen while it did not answer: heard here too,
    // should no X event come to have it noticed.
    m_hold->setOnTaken([self] {
        QMetaObject::invokeMethod(self.data(), [self] {
            if (self)
                self->checkTaken();
        }, Qt::QueuedConnection);
    });
    // The holder ended on its own: a new one holds the key, or none could.
    m_hold->setOnHeld([self](bool held) {
        QMetaObject::invokeMethod(self.data(), [self, held] {
            if (!self)
                return;
            for (quint32 id : std::as_const(self->m_grabbed))
                Q_EMIT self->settled(id, held ? Grab::Grabbed : Grab::Lost);
        }, Qt::QueuedConnection);
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Every window's show and hide, a menu's among them, before its own handlers have it.
    QCoreApplication::instance()->installEventFilter(this);
}

X11HotKey::~X11HotKey()
{
    if (!m_hold)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    QCoreApplication::instance()->removeEventFilter(this);
    if (!m_popups.isEmpty())
        m_hold->popupShown(false);
    m_hold->setOnPressed(nullptr);
    m_hold->setOnTaken(nullptr);
    m_hold->setOnHeld(nullptr);
    m_hold->ungrabAll();
}

bool X11HotKey::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t")
        return false;
    auto *ev = static_cast<xcb_generic_event_t *>(message);
    const uint8_t kind = ev->response_type & 0x7f;
    checkTaken();
    if (kind == XCB_CLIENT_MESSAGE && m_takenMarker
        && reinterpret_cast<xcb_client_message_event_t *>(ev)->type == m_takenMarker) {
        // Every event the app had when the windows were taken is read: they go after the turn.
        QPointer<X11HotKey> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self && !self->m_toLetGo.empty())
                self->letTakenGo(std::exchange(self->m_toLetGo, {}));
        }, Qt::QueuedConnection);
        return true;
    }
    if (!m_taken.isEmpty() && takenInput(ev))
        return true;
    if (kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT) {
        auto *focus = reinterpret_cast<xcb_focus_in_event_t *>(ev);
        return m_hold->dropsFocusEvent(kind, focus->event, focus->mode, focus->detail);
    }
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(ev);
    if (m_hold->dropsChordKeyUp(key->detail, kind == XCB_KEY_PRESS))
        return true;
    if (kind == XCB_KEY_PRESS)
        m_hold->noteAppKey(key->detail, key->state);
    const std::optional<quint32> id = m_hold->keptChord(key->detail, key->state);
    if (!id)
        return false;
    if (kind == XCB_KEY_RELEASE)
        m_chordReleased = key->time;
    else if (key->time != m_chordReleased) // auto-repeat: a release and a press at one time
        onPressed(*id, key->time, 0);
    return true;
}

namespace {
enum class Cover { no, always, withKeyboard };
// How a window of the app's goes while the app cannot answer, by what it is, so that a window
// added later is covered without being named: menus and tooltips always (the toolkit's menus hold
// the keyboard and pointer), and so do the windows marked so (a dim over the screen, the capture
// panel and the tour's sheet holding the keyboard for a line). Every other window over other
// programs (frameless, on top, a tool's or unmanaged) goes when it has the keyboard as the app
// stops: keys typed into it would show nowhere. Otherwise it stays up, taking only presses on
// itself and holding no grab, as the person left it. Ordinary framed windows (the main window, a
// message box) are the window manager's to move the keyboard from, and stay.
Cover coversOthers(const QWindow *window)
{
    if (window->flags() & Qt::WindowTransparentForInput)
        return Cover::no;
    const Qt::WindowType type = window->type();
    if (type == Qt::Popup || type == Qt::ToolTip || window->property(x11::kOffWhileStalled).toBool())
        return Cover::always;
    if (window->parent() || window->isModal())
        return Cover::no;
    const Qt::WindowFlags f = window->flags();
    const bool floating = (f & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint))
        || type == Qt::Tool || type == Qt::SplashScreen;
    return floating ? Cover::withKeyboard : Cover::no;
}
} // namespace

void X11HotKey::checkTaken()
{
    const std::vector<uint32_t> taken = m_hold->takenNow();
    if (taken.empty())
        return;
    traceCapture("the holder took the app's windows", uint32_t(taken.size()));
    for (uint32_t w : taken)
        m_taken.insert(w);
    m_toLetGo.insert(m_toLetGo.end(), taken.begin(), taken.end());
    // Keys typed into a field of those windows while they were still on screen are the person's
    // words: they go on to it (takenInput), and the windows go once the last of them is through.
    // The server sends this message after every event it had for the app when asked, so its
    // return marks the end of them.
    xcb_connection_t *c = x11::connection();
    if (!m_takenMarker)
        m_takenMarker = x11::atom("_VARNO_TAKEN_INPUT_END");
    if (c && m_takenMarker) {
        xcb_client_message_event_t marker{};
        marker.response_type = XCB_CLIENT_MESSAGE;
        marker.format = 32;
        marker.window = taken.front();
        marker.type = m_takenMarker;
        xcb_send_event(c, 0, taken.front(), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&marker));
        xcb_flush(c);
    }
    // A marker that never comes (the connection broke) does not keep them up.
    QPointer<X11HotKey> self(this);
    QTimer::singleShot(c && m_takenMarker ? 500 : 0, this, [self] {
        if (self && !self->m_toLetGo.empty())
            self->letTakenGo(std::exchange(self->m_toLetGo, {}));
    });
}

void X11HotKey::letTakenGo(const std::vector<uint32_t> &taken)
{
    // The keys read before now reach their field before its window goes.
    QWindowSystemInterface::flushWindowSystemEvents();
    // The capture closes, keeping its line.
    m_hold->windowsTaken(taken);
    m_menuChose.clear();
    if (!m_afterChoice.empty())
        m_hold->typedWhileTaken(std::exchange(m_afterChoice, {}));
    xcb_connection_t *c = x11::connection();
    for (QWindow *w : QGuiApplication::allWindows()) {
        if (!w->handle() || !w->isVisible() || std::find(taken.begin(), taken.end(), uint32_t(w->winId())) == taken.end())
            continue;
        if (w->type() == Qt::Popup) {
            w->close(); // a menu chooses nothing it was not seen choosing
        } else if (w->type() == Qt::ToolTip) {
            w->hide();
        } else if (c) {
            // Anything else still up (a tour's dim, a card) comes back where it was, but not with
            // the keyboard, which stays where the person left it: a user time of 0 asks the
            // window manager not to give it one it maps.
            const auto id = xcb_window_t(w->winId());
            m_taken.remove(id);
            xcb_window_t timeWindow = id;
            if (xcb_get_property_reply_t *p = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, id, x11::atom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr)) {
                if (xcb_get_property_value_length(p) >= 4)
                    timeWindow = *static_cast<xcb_window_t *>(xcb_get_property_value(p));
                std::free(p);
            }
            const uint32_t never = 0;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, timeWindow, x11::atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL,
                                32, 1, &never);
            xcb_map_window(c, id);
        }
    }
    if (c)
        xcb_flush(c);
}

namespace {
bool isMenu(uint32_t id)
{
    for (QWindow *w : QGuiApplication::allWindows())
        if (w->handle() && uint32_t(w->winId()) == id)
            return w->type() == Qt::Popup;
    return false;
}

// The window of the app's with this id, when the keyboard in it is at a field that takes text.
bool typesText(uint32_t id)
{
    for (QWindow *w : QGuiApplication::allWindows()) {
        if (!w->handle() || uint32_t(w->winId()) != id)
            continue;
        QObject *focus = w->focusObject();
        if (!focus)
            return false;
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(focus, &query);
        return query.value(Qt::ImEnabled).toBool();
    }
    return false;
}
} // namespace

bool X11HotKey::takenInput(const xcb_generic_event_t *ev)
{
    // Keys and presses the server sent a window of the app's before the holder took it, read
    // only now: the person saw the window go, and went on elsewhere.
    uint32_t window = 0;
    switch (ev->response_type & 0x7f) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        window = reinterpret_cast<const xcb_key_press_event_t *>(ev)->event;
        break;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        window = reinterpret_cast<const xcb_button_press_event_t *>(ev)->event;
        break;
    case XCB_MOTION_NOTIFY:
        window = reinterpret_cast<const xcb_motion_notify_event_t *>(ev)->event;
        break;
    default:
        return false;
    }
    if (!m_taken.contains(window))
        return false;
    const bool stillUp = std::find(m_toLetGo.begin(), m_toLetGo.end(), window) != m_toLetGo.end();
    // A menu's presses and keys were the person's while it showed (its grab ended with its
    // going): a choice made goes where it leads (its keys typed at once on after it too), and
    // the menu closes after them choosing nothing more.
    const bool key = (ev->response_type & 0x7f) == XCB_KEY_PRESS || (ev->response_type & 0x7f) == XCB_KEY_RELEASE;
    const uint8_t code = key ? reinterpret_cast<const xcb_key_press_event_t *>(ev)->detail : 0;
    static const x11::KeyChord acts[] = {x11::keyChordOf(QKeyCombination(Qt::Key_Return)),
                                         x11::keyChordOf(QKeyCombination(Qt::Key_Enter))};
    const bool acting = key && std::any_of(std::begin(acts), std::end(acts), [code](const x11::KeyChord &k) {
        return std::find(k.codes.begin(), k.codes.end(), code) != k.codes.end();
    });
    if (stillUp && isMenu(window)) {
        // Keys after the choice reach the menu's window still, which is gone once it chose:
        // they are kept for the line the choice opens, made into text as if typed there.
        if (!key || !m_menuChose.contains(window)) {
            if (acting && (ev->response_type & 0x7f) == XCB_KEY_PRESS)
                m_menuChose.insert(window);
            return false;
        }
        const auto *k = reinterpret_cast<const xcb_key_press_event_t *>(ev);
        // A Return among them comes too, for the line to say it waits for one seen.
        if ((ev->response_type & 0x7f) == XCB_KEY_PRESS
            && !(k->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4))) {
            xcb_key_symbols_t *syms = xcb_key_symbols_alloc(x11::connection());
            const int column = (k->state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
            uint32_t sym = syms ? xcb_key_symbols_get_keysym(syms, k->detail, column) : 0;
            if (!sym && column && syms)
                sym = xcb_key_symbols_get_keysym(syms, k->detail, 0);
            if (syms)
                xcb_key_symbols_free(syms);
            m_afterChoice.push_back(TypedKey{k->detail, k->state, sym, chordhold::KeysWhileTaken::charOf(sym, k->state)});
        }
        return true;
    }
    // Clicks and motion the person did not see acted on are dropped, and so are the keys that
    // would act (Return would file a line whose window went); the keys typed into a field while
    // it showed go on to it, read before it goes.
    if (key)
        return acting || !stillUp || !typesText(window);
    return true;
}

bool X11HotKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
        return false;
    const bool on = event->type() == QEvent::Show;
    // Gone: whatever it was shown as (its flags may have changed since).
    const Cover how = on ? coversOthers(window) : Cover::no;
    if ((how != Cover::no || (!on && m_covers.contains(window))) && window->handle()) {
        const uint32_t id = uint32_t(window->winId());
        if (on) {
            m_taken.remove(id); // shown again: its own from now
            if (!m_covers.contains(window))
                connect(window, &QObject::destroyed, this, &X11HotKey::coverGone, Qt::UniqueConnection);
            m_covers.insert(window, id);
        } else {
            m_covers.remove(window);
        }
        m_hold->cover(id, on, how == Cover::withKeyboard);
    }
    if (window->type() != Qt::Popup)
        return false;
    // One X client has one keyboard grab: the toolkit grabs it for a menu on the app's connection,
    // right after the menu's window shows, and lets it go as the last one goes, before it hides.
    // The hold's grabs on that connection end first, and none is made while a menu is up, so
    // neither ends the other's.
    if (event->type() == QEvent::Show) {
        if (m_popups.contains(window))
            return false;
        const bool first = m_popups.isEmpty();
        m_popups.insert(window);
        connect(window, &QObject::destroyed, this, &X11HotKey::popupGone, Qt::UniqueConnection);
        if (first)
            m_hold->popupShown(true);
    } else {
        popupGone(window);
    }
    return false;
}

void X11HotKey::coverGone(QObject *window)
{
    if (const auto it = m_covers.constFind(window); it != m_covers.constEnd()) {
        m_hold->cover(it.value(), false);
        m_covers.erase(it);
    }
}

void X11HotKey::popupGone(QObject *window)
{
    if (m_popups.remove(window) && m_popups.isEmpty())
        m_hold->popupShown(false);
}

void X11HotKey::onPressed(quint32 id, quint32 time, quint32 seq)
{
    // Heard after its hold ended (the app was busy or stopped): the keys went where the person
    // was, typing on there; nothing opens over it. The person presses the key again.
    uint32_t deadline = 0;
    if (seq && !m_hold->claim(seq, &deadline)) {
        traceCapture("chord heard after its hold ended: nothing opens", seq);
        return;
    }
    x11::noteUserTime(time); // lets the window it opens take the keyboard
    // A window it opens after the hold's deadline (the app stopped or stalled on the way) would
    // come over the program the person went on in: it opens nothing then.
    if (seq)
        setShowingDeadline(deadline);
    Q_EMIT pressed(id);
    setShowingDeadline(std::nullopt);
    // Nothing asked for them (the press closed capture, or opened it in the window): they go to
    // whoever has the keyboard.
    m_hold->noTarget();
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
    if (!c || !m_hold)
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

    switch (m_hold->grab(id, keycode, xMods(chord.modifiers), m_numLock)) {
    case X11KeyHold::Grab::Grabbed:
        m_grabbed.insert(id);
        return Grab::Grabbed;
    case X11KeyHold::Grab::Conflict:
        return Grab::Conflict;
    case X11KeyHold::Grab::Failed:
        break;
    }
    return Grab::Unavailable;
}

void X11HotKey::retry(quint32 id)
{
    if (m_hold && m_grabbed.contains(id))
        m_hold->retryHolder();
}

} // namespace varno::platform
