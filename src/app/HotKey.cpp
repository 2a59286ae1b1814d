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
    }
    return Status::unavailable;
}

void HotKey::settle(quint32 id, platform::HotKeyBackend::Grab result)
{
    HotKey *key = s_registry.value(id);
    if (!key || key->m_status != Status::pending)
        return;
    key->m_status = statusOf(result);
    if (key->onStatus)
        key->onStatus(key->m_status);
}

HotKey::~HotKey()
{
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
    if (status == HotKey::Status::conflict)
        return true;
    return waylandSession && status != HotKey::Status::registered;
}

HeldKeyMessage heldKeyMessage(bool waylandSession, bool gnomeOffer)
{
    HeldKeyMessage m;
    m.text = waylandSession ? QStringLiteral("이 데스크톱(Wayland)에서는 varno가 Alt+Space를 직접 받을 수 없어요.")
                            : QStringLiteral("다른 프로그램이 Alt+Space를 쓰고 있어요.");
    m.informative = QStringLiteral(
        "담아두기는 varno 창에서 Ctrl+N이나 파일 메뉴로 열 수 있어요. 어디서든 열려면 데스크톱의 키보드 설정에서 "
        "‘varno --capture’ 명령에 단축키를 지정하세요.");
    if (gnomeOffer) {
        m.informative += QStringLiteral(" 아래 버튼을 누르면 GNOME 키보드 설정에 담아두기 단축키를 더해 드려요. "
                                        "지금 있는 단축키는 그대로 두고, 단축키 화면에서 지울 수 있어요.");
        m.offer = QStringLiteral("GNOME에 단축키 만들기(&G)"); // Alt+G, as Qt marks 확인(&O)
    }
    return m;
}

bool tellHeldKeyNow(bool held, bool toldBefore, bool captureLaunch, bool captureOpen)
{
    return held && !toldBefore && !captureLaunch && !captureOpen;
}

} // namespace varno
