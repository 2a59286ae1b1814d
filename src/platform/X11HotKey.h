#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/X11KeyHold.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QSet>

#include <cstdint>

#include <xcb/xcb.h>

class QWindow;

// Alt+Space and friends grabbed on the root window through xcb, by the key hold's holder
// (X11KeyHold), a process of its own that hears the chord. Every chord is grabbed
// four times: plain, with NumLock, with CapsLock and with both, since X matches modifier state
// exactly.
namespace varno::platform {

class X11KeyHold;

class X11HotKey final : public HotKeyBackend, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11HotKey(QObject *parent = nullptr);
    ~X11HotKey() override;

    Grab grab(quint32 id, KeyChord chord) override;
    // A new holder, or the one there asked again: settled() says Grabbed once one holds the key.
    void retry(quint32 id) override;

    // The chord typed while the app holds the keyboard for the panel acts as the chord.
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;
    // The toolkit's menus as they show and go: the hold hands the keyboard over to them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popupGone(QObject *window);
    void coverGone(QObject *window);
    // The holder took windows of the app's off the screen while it did not answer.
    void checkTaken();
    bool takenInput(const xcb_generic_event_t *ev);
    // Hides the taken windows once the keys typed into them before they went are through.
    void letTakenGo(const std::vector<uint32_t> &taken);
    void loadModifierMasks();
    quint16 xMods(Qt::KeyboardModifiers mods) const;
    void onPressed(quint32 id, quint32 time, quint32 seq);

    X11KeyHold *m_hold = nullptr;
    quint16 m_numLock = 0;
    quint16 m_alt = 0;
    quint16 m_super = 0;
    uint32_t m_chordReleased = 0; // server time of the last release of a chord the app got
    QSet<QObject *> m_popups;     // the toolkit's menus up now
    QHash<QObject *, uint32_t> m_covers; // the app's windows up over other programs
    QSet<uint32_t> m_taken;       // taken by the holder, until shown again
    std::vector<uint32_t> m_toLetGo; // taken, still up in the toolkit until the marker comes back
    uint32_t m_takenMarker = 0;   // the client message sent after the input typed before the take
    // A taken menu's choice made by a key before it went: the keys typed on after it, for the
    // line the choice opens (the toolkit would give them to the menu gone).
    QSet<uint32_t> m_menuChose;
    std::vector<TypedKey> m_afterChoice;
    QSet<quint32> m_grabbed;      // the chords held
};

} // namespace varno::platform
