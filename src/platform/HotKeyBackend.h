#pragma once

#include <QObject>
#include <QString>
#include <memory>

// System-wide hot keys. The application asks for a key chord under a number of
// its own; a press anywhere on the desktop is reported as pressed(number).
namespace varno::platform {

// A key named by its X keysym (0x20 is the space bar) plus modifiers.
struct KeyChord {
    quint32 keysym = 0;
    Qt::KeyboardModifiers modifiers;
};

class HotKeyBackend : public QObject {
    Q_OBJECT
public:
    enum class Grab {
        Grabbed,     // the chord is ours
        Conflict,    // another program holds it
        Unavailable, // no global keys here (offscreen; a Wayland session without the portal)
        Pending,     // asked; the answer comes later through settled()
        Lost,        // was held, and what held it could not be had again
    };

    using QObject::QObject;
    ~HotKeyBackend() override = default;

    virtual Grab grab(quint32 id, KeyChord chord) = 0;
    // The key the desktop gave the action, as a person reads it ("Meta+Space"); empty when the
    // desktop does not say (then it is the chord asked for, if grabbed).
    virtual QString keyText(quint32 id) const { return (void)id, QString(); }
    // Who holds the chord asked for, when the action got no key and the desktop names the holder
    // ("KRunner"); empty otherwise.
    virtual QString keyHolder(quint32 id) const { return (void)id, QString(); }
    // Asks again for a chord that was Lost: settled() says Grabbed once it is held again, and
    // nothing while it still cannot be had.
    virtual void retry(quint32 id) { (void)id; }

Q_SIGNALS:
    // Delivered on the main thread after the native event has been handled.
    void pressed(quint32 id);
    // The answer for a grab that returned Pending; again whenever the desktop later gives the
    // action another key or takes it away (the person changed it in the desktop's settings).
    void settled(quint32 id, varno::platform::HotKeyBackend::Grab result);
};

// On a Wayland session the desktop's GlobalShortcuts portal (an X grab through Xwayland never
// sees keys typed into native windows); else the X11 backend when Qt runs on xcb; otherwise one
// that reports Unavailable.
std::unique_ptr<HotKeyBackend> createHotKeyBackend(QObject *parent = nullptr);
// Once the toolkit is up: on X11 the process that will hold the keys starts now, and is ready
// by the time the key is grabbed.
void prepareHotKeyBackend();

} // namespace varno::platform
