#include "platform/SingleInstance.h"

#include "platform/BusAnswer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDebug>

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
    if (!reply || reply->type() != QDBusMessage::ReplyMessage || reply->arguments().isEmpty()) {
        qInfo().noquote() << "[varno] 세션 버스 이름을 얻지 못함:"
                          << (reply ? reply->errorMessage() : QStringLiteral("응답 없음"));
        return Role::Alone;
    }
    const uint result = reply->arguments().constFirst().toUInt();
    if (result != kPrimaryOwner && result != kAlreadyOwner)
        return Role::Secondary;
    new ApplicationAdaptor(this);
    if (!m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        qInfo().noquote() << "[varno] 세션 버스 객체 등록 실패";
    return Role::Primary;
}

bool SingleInstance::forward(const QStringList &urls, QString *error, const QString &action)
{
    const QString iface = QStringLiteral("org.freedesktop.Application");
    QDBusMessage call;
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

} // namespace varno::platform

#include "SingleInstance.moc"
