/*
 * Lets one launch own a session bus name and serve requests there, while later launches pass
 * theirs on to it. claim() asks the bus for the name and, once it is owned, exports
 * ApplicationAdaptor, which turns incoming calls into this class's signals. The same request can
 * be sent in two ways: forward() uses the Qt connection, and forwardDirect() uses libdbus with the
 * message that requestMessage() builds. Both pick the method in the same order, so a change to
 * one, or to the adaptor's slots, has to be matched in the other.
 */
#include "platform/SingleInstance.h"

#include "platform/BusAnswer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDebug>

#include <dbus/dbus.h>

#include <cstring>

namespace varno::platform {

namespace {
// RequestName's flag and answers (the bus daemon's numbers).
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;
// How long a start waits for the bus to say whether another copy runs: a live bus answers in
// milliseconds; without an answer this copy runs on its own.
constexpr int kClaimMs = 5000;
constexpr int kForwardMs = 10000;
} // namespace

const QString SingleInstance::kBusName = QStringLiteral("app.varno.Varno");
const QString SingleInstance::kObjectPath = QStringLiteral("/app/varno/Varno");
const QString SingleInstance::kCaptureAction = QStringLiteral("capture");

// The slots are the bus interface: their names and parameter types give the signatures callers
// must match, so QVariantMap is a{sv}, QVariantList is av and QStringList is as. The adaptor is a
// child of its owner, so m_owner stays valid as long as calls can arrive.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance *owner) : QDBusAbstractAdaptor(owner), m_owner(owner) {}

public Q_SLOTS:
    void Activate(const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        Q_EMIT m_owner->activateRequested();
    }
    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        Q_EMIT m_owner->openRequested(uris);
    }
    void ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &platformData)
    {
        Q_UNUSED(parameter);
        Q_UNUSED(platformData);
        if (name == SingleInstance::kCaptureAction)
            Q_EMIT m_owner->actionRequested(name);
        else
            Q_EMIT m_owner->activateRequested();
    }

private:
    SingleInstance *m_owner;
};

SingleInstance::SingleInstance(QObject *parent) : SingleInstance(QDBusConnection::sessionBus(), parent) {}

SingleInstance::SingleInstance(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) {}

SingleInstance::Role SingleInstance::claim()
{
    if (!m_bus.isConnected())
        return Role::Alone;
    // Asked with a deadline, not a blocking call: a bus going away as the session ends would
    // hold a blocking one, and the start, for good.
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("RequestName"));
    request << kBusName << uint(kDoNotQueue);
    const std::optional<QDBusMessage> reply = answerWithin(m_bus.asyncCall(request, kClaimMs), kClaimMs);
    // No answer, an error or an empty reply all end as Alone, not Secondary: a launch must not
    // forward and exit unless the bus has said that another copy holds the name.
    if (!reply || reply->type() != QDBusMessage::ReplyMessage || reply->arguments().isEmpty()) {
        qInfo().noquote() << "[varno] 세션 버스 이름을 얻지 못함:"
                          << (reply ? reply->errorMessage() : QStringLiteral("응답 없음"));
        return Role::Alone;
    }
    const uint result = reply->arguments().constFirst().toUInt();
    // With queueing declined, a name held by another connection is answered with 3, which makes
    // this launch Secondary. An answer of 4 means this same connection already holds it, so it
    // still serves.
    if (result != kPrimaryOwner && result != kAlreadyOwner)
        return Role::Secondary;
    // Created before the registration because ExportAdaptors exposes the adaptors that are
    // children of the registered object. Being a child, it is deleted with this object.
    new ApplicationAdaptor(this);
    if (!m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        qInfo().noquote() << "[varno] 세션 버스 객체 등록 실패";
    return Role::Primary;
}

bool SingleInstance::forward(const QStringList &urls, QString *error, const QString &action)
{
    const QString iface = QStringLiteral("org.freedesktop.Application");
    QDBusMessage call;
    // An action takes precedence, and any URLs given with it are not sent.
    if (!action.isEmpty()) {
        call = QDBusMessage::createMethodCall(kBusName, kObjectPath, iface, QStringLiteral("ActivateAction"));
        call << action << QVariantList() << QVariantMap();
    } else if (urls.isEmpty()) {
        call = QDBusMessage::createMethodCall(kBusName, kObjectPath, iface, QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(kBusName, kObjectPath, iface, QStringLiteral("Open"));
        call << urls << QVariantMap();
    }
    const std::optional<QDBusMessage> reply = answerWithin(m_bus.asyncCall(call, kForwardMs), kForwardMs);
    if (!reply || reply->type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = reply ? reply->errorMessage() : QStringLiteral("응답 없음");
        return false;
    }
    return true;
}

namespace {

// An array carries its element type even when it is empty, so it is opened with that signature and
// closed at once: "v" writes an av, "{sv}" an a{sv}.
bool appendEmptyArray(DBusMessageIter *it, const char *elementSignature)
{
    DBusMessageIter sub;
    return dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, elementSignature, &sub)
           && dbus_message_iter_close_container(it, &sub);
}

bool appendString(DBusMessageIter *it, const QByteArray &utf8)
{
    // libdbus takes the address of the value, which for a string is the address of a char pointer.
    // It copies the text into the message, so callers may pass a temporary.
    const char *text = utf8.constData();
    return dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &text);
}

// The call as forward() makes it; null when it could not be built.
DBusMessage *requestMessage(const QStringList &urls, const QString &action)
{
    const QByteArray name = SingleInstance::kBusName.toUtf8();
    const QByteArray path = SingleInstance::kObjectPath.toUtf8();
    const char *method = !action.isEmpty() ? "ActivateAction" : urls.isEmpty() ? "Activate" : "Open";
    DBusMessage *m = dbus_message_new_method_call(name.constData(), path.constData(), "org.freedesktop.Application",
                                                  method);
    if (!m)
        return nullptr;
    dbus_message_set_auto_start(m, FALSE); // a running copy or none: the bus starts nothing
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    // The arguments must match the adaptor's slots: "capture" gives s, av, a{sv}; URLs give as,
    // a{sv}; a plain reopen gives a{sv} alone. After a failed append, ok stays false, the later
    // steps are skipped and the message is dropped.
    bool ok = true;
    if (!action.isEmpty()) {
        ok = appendString(&it, action.toUtf8()) && appendEmptyArray(&it, "v");
    } else if (!urls.isEmpty()) {
        // QString's UTF-8 is well formed whatever bytes the arguments held, as the bus demands.
        DBusMessageIter list;
        ok = dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &list);
        for (const QString &url : urls)
            ok = ok && appendString(&list, url.toUtf8());
        ok = ok && dbus_message_iter_close_container(&it, &list);
    }
    ok = ok && appendEmptyArray(&it, "{sv}");
    if (!ok) {
        dbus_message_unref(m);
        return nullptr;
    }
    return m;
}

} // namespace

// Blocks the caller until the owner answers or kForwardMs passes. Refused is the starting value,
// so it also covers a timeout and a message that could not be built; only the two errors for a
// name without an owner turn it into nobody.
SingleInstance::Handed SingleInstance::forwardDirect(const QStringList &urls, const QString &action,
                                                     const QByteArray &busAddress, QString *error)
{
    DBusError err;
    dbus_error_init(&err);
    DBusConnection *c = nullptr;
    if (busAddress.isEmpty()) {
        c = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    } else {
        c = dbus_connection_open_private(busAddress.constData(), &err);
        // Unlike dbus_bus_get_private(), opening by address does not register with the bus, and
        // the bus accepts no other calls before that. A private connection must be closed before
        // its last reference is dropped, here and at the end.
        if (c && !dbus_bus_register(c, &err)) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
            c = nullptr;
        }
    }
    if (!c) {
        // No session bus: as with the toolkit's connection, the launch starts in full, alone.
        dbus_error_free(&err);
        return Handed::nobody;
    }
    // libdbus by default ends the process when a bus connection is lost, which would take this
    // launch down with it.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    Handed handed = Handed::refused;
    if (DBusMessage *call = requestMessage(urls, action)) {
        DBusMessage *reply = dbus_connection_send_with_reply_and_block(c, call, kForwardMs, &err);
        dbus_message_unref(call);
        // An error answer comes back as null with err filled in, so a non-null reply means the
        // owner accepted the call.
        if (reply) {
            handed = Handed::yes;
            dbus_message_unref(reply);
        } else if (dbus_error_has_name(&err, DBUS_ERROR_SERVICE_UNKNOWN)
                   || dbus_error_has_name(&err, DBUS_ERROR_NAME_HAS_NO_OWNER)) {
            handed = Handed::nobody; // the copy that listened quit meanwhile, or runs in another session
        } else if (error) {
            *error = dbus_error_is_set(&err) ? QString::fromUtf8(err.message) : QStringLiteral("응답 없음");
        }
    } else if (error) {
        *error = QStringLiteral("요청을 만들지 못함");
    }
    // Comes after the message text has been copied into the caller's string, since this frees it.
    dbus_error_free(&err);
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return handed;
}

} // namespace varno::platform

#include "SingleInstance.moc"
