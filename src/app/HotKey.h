#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/RunningCopies.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace varno {

// One system-wide hot key, registered for the life of the process. Key codes
// and modifier masks are the other desktop's numbers (49 = space, 2048 =
// Option), mapped here to X keysyms and Qt modifiers (Option is Alt, Command
// is Ctrl).
class HotKey {
public:
    // pending: the desktop is asking the user (the GlobalShortcuts portal); onStatus follows.
    // lost: it was registered, and what held it ended and could not be had again.
    enum class Status { registered, conflict, unavailable, pending, lost };

    // Uses the process-wide backend (setBackend); without one the key is unavailable.
    HotKey(quint32 keyCode, quint32 modifiers, std::function<void()> callback);
    ~HotKey();
    HotKey(const HotKey &) = delete;
    HotKey &operator=(const HotKey &) = delete;

    quint32 id() const { return m_id; }
    Status status() const { return m_status; }
    // The key the desktop gave the action as a person reads it, where it says ("Meta+Space").
    QString keyText() const;
    // Who holds the chord, where the action got no key and the desktop names the holder.
    QString holder() const;
    // A lost key asked for again; onStatus follows once it is held.
    void retry();
    // Called when a pending registration settles, and again when the desktop changes the key.
    std::function<void(Status)> onStatus;

    // The backend every HotKey registers with; its presses are dispatched by id.
    static void setBackend(platform::HotKeyBackend *backend);
    // Maps the other desktop's key code and modifier mask to a chord; false when unknown.
    static bool chordFor(quint32 keyCode, quint32 modifiers, platform::KeyChord *out);

private:
    static void dispatch(quint32 id);
    static void settle(quint32 id, platform::HotKeyBackend::Grab result);
    static Status statusOf(platform::HotKeyBackend::Grab grab);

    std::function<void()> m_callback;
    quint32 m_id = 0;
    Status m_status = Status::unavailable;

    static quint32 s_nextID;
    static QHash<quint32, HotKey *> s_registry;
    static platform::HotKeyBackend *s_backend;
};

// Of several running copies in this session exactly one answers the hot key: the one in
// front, or when none is, the one launched first. Copies in other sessions (another X login,
// a remote desktop) are not among `others`: each session's copy answers its own keys.
bool decideAnswersHotKey(bool selfActive, const QDateTime &selfLaunchedAt,
                         const QList<platform::RunningCopy> &others);

// Whether the capture key is out of reach: another program holds it, or on a Wayland session the
// desktop has not bound it (an X grab through Xwayland never sees keys typed into native windows,
// so it never counts there).
bool captureKeyMissing(HotKey::Status status, bool waylandSession);

} // namespace varno
