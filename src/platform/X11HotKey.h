#pragma once

#include "platform/HotKeyBackend.h"

#include <QAbstractNativeEventFilter>
#include <QList>

// Alt+Space and friends grabbed on the root window through xcb. Every chord is
// grabbed four times: plain, with NumLock, with CapsLock and with both, since
// X matches modifier state exactly.
namespace varno::platform {

class X11HotKey final : public HotKeyBackend, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11HotKey(QObject *parent = nullptr);
    ~X11HotKey() override;

    Grab grab(quint32 id, KeyChord chord) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Entry {
        quint32 id;
        quint8 keycode;
        quint16 mods;
    };
    void loadModifierMasks();
    quint16 xMods(Qt::KeyboardModifiers mods) const;
    static void thaw(); // lets the keyboard go on after the chord froze it
    bool forwardTyped(void *keyEvent);

    QList<Entry> m_entries;
    quint16 m_numLock = 0;
    quint16 m_alt = 0;
    quint16 m_super = 0;
    quint32 m_lastRelease = 0; // server time of the last release, to drop auto-repeat
    quint8 m_lastReleaseKey = 0;
};

} // namespace varno::platform
