#include "platform/PortalHotKey.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QElapsedTimer>
#include <QKeySequence>

namespace varno::platform {

namespace {
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kAccel = QStringLiteral("org.kde.kglobalaccel");
constexpr int kCallTimeoutMs = 25000;

// One entry of the portal's shortcut lists, a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcut &s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, PortalShortcut &s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

QString shortcutId(quint32 id)
{
    return QStringLiteral("varno-key-%1").arg(id);
}
} // namespace

} // namespace varno::platform

Q_DECLARE_METATYPE(varno::platform::PortalShortcut)

namespace varno::platform {

namespace {
QList<PortalShortcut> shortcutsFor(quint32 id, KeyChord chord)
{
    return {{shortcutId(id),
             {{QStringLiteral("description"), QStringLiteral("varno 담아두기")},
              {QStringLiteral("preferred_trigger"), PortalHotKey::triggerFor(chord)}}}};
}

QString shortcutsSession(const QVariant &v)
{
    return v.canConvert<QDBusObjectPath>() ? v.value<QDBusObjectPath>().path() : v.toString();
}

// The daemon's answer to who holds a key, as a person knows the holder ("KRunner").
QString holderName(const QStringList &holder)
{
    const QString friendly = holder.value(2);
    return friendly.isEmpty() ? holder.value(0) : friendly;
}

// The chord as KDE's global shortcut daemon numbers keys (a Qt key with Qt's modifier bits); 0
// for a key it has no plain number for.
int accelKeyFor(KeyChord chord)
{
    int key = 0;
    if (chord.keysym == 0xff0d)
        key = Qt::Key_Return;
    else if (chord.keysym == 0xff1b)
        key = Qt::Key_Escape;
    else if (chord.keysym >= 0x61 && chord.keysym <= 0x7a)
        key = int(chord.keysym) - 0x20; // Qt names letters by their capitals
    else if (chord.keysym >= 0x20 && chord.keysym < 0x7f)
        key = int(chord.keysym);
    return key ? key | int(chord.modifiers.toInt()) : 0;
}

QList<PortalShortcut> readShortcuts(const QVariantMap &results)
{
    QList<PortalShortcut> out;
    const QVariant v = results.value(QStringLiteral("shortcuts"));
    if (v.canConvert<QDBusArgument>())
        v.value<QDBusArgument>() >> out;
    return out;
}
} // namespace

PortalHotKey::PortalHotKey(const QDBusConnection &bus, QObject *parent) : HotKeyBackend(parent), m_bus(bus)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    if (m_bus.isConnected()) {
        m_bus.connect(kPortal, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                      SLOT(onActivated(QDBusMessage)));
        m_bus.connect(kPortal, kPortalPath, kShortcuts, QStringLiteral("Deactivated"), this,
                      SLOT(onDeactivated(QDBusMessage)));
        m_bus.connect(kPortal, kPortalPath, kShortcuts, QStringLiteral("ShortcutsChanged"), this,
                      SLOT(onShortcutsChanged(QDBusMessage)));
    }
}

QString PortalHotKey::triggerFor(KeyChord chord)
{
    QString key;
    switch (chord.keysym) {
    case 0x20: key = QStringLiteral("space"); break;
    case 0xff0d: key = QStringLiteral("Return"); break;
    case 0xff1b: key = QStringLiteral("Escape"); break;
    default:
        if (chord.keysym > 0x20 && chord.keysym < 0x7f)
            key = QString(QChar(char16_t(chord.keysym))).toLower();
    }
    if (key.isEmpty())
        return {};
    QString out;
    if (chord.modifiers & Qt::ControlModifier)
        out += QStringLiteral("CTRL+");
    if (chord.modifiers & Qt::AltModifier)
        out += QStringLiteral("ALT+");
    if (chord.modifiers & Qt::ShiftModifier)
        out += QStringLiteral("SHIFT+");
    if (chord.modifiers & Qt::MetaModifier)
        out += QStringLiteral("LOGO+");
    return out + key;
}

HotKeyBackend::Grab PortalHotKey::grab(quint32 id, KeyChord chord)
{
    if (!m_bus.isConnected() || triggerFor(chord).isEmpty())
        return Grab::Unavailable;
    m_keys.insert(id, chord);
    if (!m_session.isEmpty()) {
        bind(id);
        return Grab::Pending;
    }
    const QString token = QStringLiteral("varno%1").arg(++m_tokens);
    // KDE Plasma 5.27's portal binds only what CreateSession brings (its BindShortcuts answers an
    // empty list and opens the settings); other portals ignore the option and bind below. One
    // session per connection, so the token can be the app's own name, which Plasma lists.
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QString::fromLatin1(kComponent)},
                        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcutsFor(id, chord))}};
    request(QStringLiteral("CreateSession"), {options}, token, {Ask::createSession, id});
    return Grab::Pending;
}

QString PortalHotKey::requestPath(const QString &token) const
{
    // The portal names the request after our unique name (":1.42" -> "1_42") and the token.
    QString sender = m_bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void PortalHotKey::request(const QString &method, const QVariantList &args, const QString &token, Ask ask)
{
    // Listen before asking: the Response may come before the call's reply.
    const QString path = requestPath(token);
    m_asks.insert(path, ask);
    m_bus.connect(kPortal, path, kRequest, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kShortcuts, method);
    call.setArguments(args);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path, ask](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            // No portal, or one without global shortcuts (GNOME before 48).
            m_asks.remove(path);
            qInfo().noquote() << "[varno] 전역 단축키 포털 없음:" << reply.error().name();
            finish(ask.id, Grab::Unavailable);
            return;
        }
        const QString handle = reply.value().path();
        if (handle != path && !m_asks.contains(handle)) {
            // An older portal that does not name requests by token.
            m_asks.insert(handle, m_asks.take(path));
            m_bus.connect(kPortal, handle, kRequest, QStringLiteral("Response"), this,
                          SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
        }
    });
}

void PortalHotKey::bind(quint32 id)
{
    const QList<PortalShortcut> list = shortcutsFor(id, m_keys.value(id));
    const QString token = QStringLiteral("varno%1").arg(++m_tokens);
    const QVariantMap options{{QStringLiteral("handle_token"), token}};
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(list), QString(), options}, token,
            {Ask::bind, id});
}

void PortalHotKey::onResponse(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    const auto it = m_asks.find(message.path());
    if (it == m_asks.end())
        return;
    const Ask ask = *it;
    m_asks.erase(it);
    m_bus.disconnect(kPortal, message.path(), kRequest, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    if (response != 0) {
        // 1: the user said no; 2: the desktop could not.
        finish(ask.id, Grab::Unavailable);
        return;
    }
    if (ask.step == Ask::createSession) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        if (m_session.isEmpty()) {
            finish(ask.id, Grab::Unavailable);
            return;
        }
        // Bound with the session (KDE Plasma 5.27): the key is whatever the desktop has for it.
        for (const PortalShortcut &s : readShortcuts(results)) {
            if (s.id == shortcutId(ask.id)) {
                readKey(ask.id, s.properties.value(QStringLiteral("trigger_description")).toString());
                return;
            }
        }
        bind(ask.id);
        return;
    }
    // The shortcuts the desktop bound; ours is there unless the user left it out.
    for (const PortalShortcut &s : readShortcuts(results)) {
        if (s.id == shortcutId(ask.id)) {
            m_bound.insert(s.id, ask.id);
            m_keyText.insert(ask.id, s.properties.value(QStringLiteral("trigger_description")).toString());
            finish(ask.id, Grab::Grabbed);
            return;
        }
    }
    finish(ask.id, Grab::Unavailable);
}

void PortalHotKey::readKey(quint32 id, const QString &portalSays)
{
    // Plasma 5.27's portal reports at first the key it asked for, not the one the global shortcut
    // daemon gave: a chord another program holds (KRunner's Alt+Space) goes to nobody, and a key
    // the person gave the action in System Settings is the action's whatever was asked. The
    // daemon says which; without the daemon to ask, the portal's word stands.
    QDBusMessage call = QDBusMessage::createMethodCall(kAccel, QStringLiteral("/kglobalaccel"),
                                                       QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("shortcut"));
    call << QStringList{QString::fromLatin1(kComponent), shortcutId(id), QString(), QString()};
    call.setAutoStartService(false); // asked only where it runs, never started on another desktop
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, portalSays](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QList<int>> reply = *w;
        if (reply.isError()) {
            settleKey(id, portalSays, QString());
            return;
        }
        const QList<int> keys = reply.value();
        if (keys.isEmpty()) {
            // The daemon has no such action under our name (a portal that names the component
            // otherwise): the portal's word, unless the chord asked for is another program's.
            askHolder(id, [this, id, portalSays](const QStringList &holder) {
                const bool other = !holder.isEmpty() && holder.value(1) != shortcutId(id);
                if (other)
                    qInfo().noquote() << "[varno] 전역 단축키: 데스크톱이 키를 주지 않았습니다" << holder.value(0);
                settleKey(id, other ? QString() : portalSays, other ? holderName(holder) : QString());
            });
            return;
        }
        for (const int key : keys) {
            if (key) {
                settleKey(id, QKeySequence(key).toString(QKeySequence::PortableText), QString());
                return;
            }
        }
        // The action has no key at all: the chord asked for is another program's, or nobody's.
        askHolder(id, [this, id](const QStringList &holder) {
            if (!holder.isEmpty())
                qInfo().noquote() << "[varno] 전역 단축키: 데스크톱이 키를 주지 않았습니다" << holder.value(0);
            settleKey(id, QString(), holderName(holder));
        });
    });
}

void PortalHotKey::askHolder(quint32 id, std::function<void(const QStringList &)> then)
{
    const int key = accelKeyFor(m_keys.value(id));
    if (!key) {
        then({});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kAccel, QStringLiteral("/kglobalaccel"),
                                                       QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("action"));
    call << key;
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [then = std::move(then)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        then(reply.isError() ? QStringList() : reply.value());
    });
}

void PortalHotKey::settleKey(quint32 id, const QString &key, const QString &holder)
{
    // Presses come only for a key the desktop gave; one given later (the person chose it in the
    // desktop's settings) works as soon as it is there.
    m_bound.insert(shortcutId(id), id);
    const bool first = !m_keyText.contains(id);
    if (!first && m_keyText.value(id) == key && m_holder.value(id) == holder)
        return;
    m_keyText.insert(id, key);
    m_holder.insert(id, holder);
    if (!key.isEmpty())
        qInfo().noquote() << "[varno] 전역 단축키:" << key;
    finish(id, key.isEmpty() ? Grab::Unavailable : Grab::Grabbed);
}

void PortalHotKey::onShortcutsChanged(const QDBusMessage &message)
{
    // (o session_handle, a(sa{sv}) shortcuts): the desktop gave our actions other keys.
    const QVariantList args = message.arguments();
    if (args.size() < 2 || m_session.isEmpty() || shortcutsSession(args.at(0)) != m_session)
        return;
    QList<PortalShortcut> list;
    if (args.at(1).canConvert<QDBusArgument>())
        args.at(1).value<QDBusArgument>() >> list;
    for (const PortalShortcut &s : std::as_const(list)) {
        if (const auto it = m_bound.constFind(s.id); it != m_bound.constEnd())
            readKey(*it, s.properties.value(QStringLiteral("trigger_description")).toString());
    }
}

void PortalHotKey::onActivated(const QDBusMessage &message)
{
    // (o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QVariantList args = message.arguments();
    if (args.size() < 2 || m_session.isEmpty())
        return;
    if (shortcutsSession(args.at(0)) != m_session)
        return;
    const QString id = args.at(1).toString();
    const auto it = m_bound.constFind(id);
    if (it == m_bound.constEnd())
        return;
    // Still down: the desktop's repeat of a key it saw held (KWin stalled with the key down
    // repeats it once it runs again), not a new press; it would close the panel it opened.
    // A release the portal never said does not hold the key for long.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const qint64 now = clock.elapsed();
    if (m_saysReleases && m_held.contains(id) && now - m_held.value(id) < kHeldAtMostMs)
        return;
    m_held.insert(id, now);
    Q_EMIT pressed(*it);
}

void PortalHotKey::onDeactivated(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() < 2 || m_session.isEmpty() || shortcutsSession(args.at(0)) != m_session)
        return;
    m_saysReleases = true;
    m_held.remove(args.at(1).toString());
}

void PortalHotKey::finish(quint32 id, Grab result)
{
    Q_EMIT settled(id, result);
}

} // namespace varno::platform
