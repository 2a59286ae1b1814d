/*
 * Turns a key code and modifier mask into a chord, asks the process-wide backend to grab it, and
 * routes the backend's signals back to the object that asked. The backend knows a key only by its
 * id; a static registry maps that id to the live object for presses and for status changes. The
 * backend must be set before a key is constructed, since the grab is tried once, in the
 * constructor. Two free functions then decide which running copy answers and whether the key
 * counts as out of reach.
 */
#include "app/HotKey.h"

#include <QMetaObject>
#include <QObject>

namespace varno {

quint32 HotKey::s_nextID = 1;
QHash<quint32, HotKey *> HotKey::s_registry;
platform::HotKeyBackend *HotKey::s_backend = nullptr;

namespace {
QMetaObject::Connection g_dispatch;
QMetaObject::Connection g_settle;

struct KeyCodeMap {
    quint32 code;
    quint32 keysym;
};
// The other desktop's virtual key codes that the application uses.
constexpr KeyCodeMap kKeys[] = {
    {49, 0x20},   // space
    {36, 0xff0d}, // return
    {53, 0xff1b}, // escape
};
} // namespace

// Code 49 with mask 2048 gives keysym 0x20 with Alt. An unmapped code returns false and leaves
// `out` untouched; unlisted modifier bits are ignored.
bool HotKey::chordFor(quint32 keyCode, quint32 modifiers, platform::KeyChord *out)
{
    quint32 keysym = 0;
    for (const KeyCodeMap &k : kKeys) {
        if (k.code == keyCode)
            keysym = k.keysym;
    }
    if (!keysym)
        return false;
    Qt::KeyboardModifiers mods;
    if (modifiers & 256)  // Command
        mods |= Qt::ControlModifier;
    if (modifiers & 512)  // Shift
        mods |= Qt::ShiftModifier;
    if (modifiers & 2048) // Option
        mods |= Qt::AltModifier;
    if (modifiers & 4096) // Control
        mods |= Qt::ControlModifier;
    *out = {keysym, mods};
    return true;
}

void HotKey::setBackend(platform::HotKeyBackend *backend)
{
    // Dropping the old connections first keeps a replaced backend from still delivering presses
    // and answers here.
    QObject::disconnect(g_dispatch);
    QObject::disconnect(g_settle);
    s_backend = backend;
    if (backend) {
        g_dispatch = QObject::connect(backend, &platform::HotKeyBackend::pressed, &HotKey::dispatch);
        g_settle = QObject::connect(backend, &platform::HotKeyBackend::settled, &HotKey::settle);
    }
}

HotKey::HotKey(quint32 keyCode, quint32 modifiers, std::function<void()> callback)
    : m_callback(std::move(callback)), m_id(s_nextID++)
{
    // Registered before the grab, so an answer that arrives for this id can find its object.
    s_registry.insert(m_id, this);
    platform::KeyChord chord;
    if (!s_backend || !chordFor(keyCode, modifiers, &chord))
        return;
    m_status = statusOf(s_backend->grab(m_id, chord));
}

HotKey::Status HotKey::statusOf(platform::HotKeyBackend::Grab grab)
{
    switch (grab) {
    case platform::HotKeyBackend::Grab::Grabbed: return Status::registered;
    case platform::HotKeyBackend::Grab::Conflict: return Status::conflict;
    case platform::HotKeyBackend::Grab::Unavailable: return Status::unavailable;
    case platform::HotKeyBackend::Grab::Pending: return Status::pending;
    case platform::HotKeyBackend::Grab::Lost: return Status::lost;
    }
    return Status::unavailable;
}

QString HotKey::keyText() const
{
    return s_backend ? s_backend->keyText(m_id) : QString();
}

QString HotKey::holder() const
{
    return s_backend ? s_backend->keyHolder(m_id) : QString();
}

void HotKey::retry()
{
    // The grab's outcome is not returned here; it arrives through settle().
    if (s_backend && m_status == Status::lost)
        s_backend->retry(m_id);
}

void HotKey::settle(quint32 id, platform::HotKeyBackend::Grab result)
{
    // The first answer of a pending grab, or a later change the desktop made.
    HotKey *key = s_registry.value(id);
    if (!key || result == platform::HotKeyBackend::Grab::Pending)
        return;
    // Stored before the callback runs, so a handler that reads status() sees the new value.
    key->m_status = statusOf(result);
    if (key->onStatus)
        key->onStatus(key->m_status);
}

HotKey::~HotKey()
{
    // From here on, a press or answer for this id finds no key and is dropped.
    s_registry.remove(m_id);
}

void HotKey::dispatch(quint32 id)
{
    // The backend already delivers on the main thread after the native event.
    if (HotKey *key = s_registry.value(id); key && key->m_callback)
        key->m_callback();
}

bool decideAnswersHotKey(bool selfActive, const QDateTime &selfLaunchedAt,
                         const QList<platform::RunningCopy> &others)
{
    if (others.isEmpty() || selfActive)
        return true;
    for (const platform::RunningCopy &c : others) {
        if (c.active)
            return false;
    }
    QDateTime earliest; // invalid: the distant future
    // Copies without a valid launch time are skipped: with others at 09:05 and unknown, earliest
    // is 09:05, and a copy launched at 09:00 answers.
    for (const platform::RunningCopy &c : others) {
        if (c.launchedAt.isValid() && (!earliest.isValid() || c.launchedAt < earliest))
            earliest = c.launchedAt;
    }
    if (!earliest.isValid() || !selfLaunchedAt.isValid()) // absent own date: the distant past
        return true;
    return selfLaunchedAt <= earliest;
}

bool captureKeyMissing(HotKey::Status status, bool waylandSession)
{
    if (status == HotKey::Status::conflict || status == HotKey::Status::lost)
        return true;
    // Pending and unavailable count as missing on Wayland only; elsewhere they return false.
    return waylandSession && status != HotKey::Status::registered;
}

} // namespace varno
