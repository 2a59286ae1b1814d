#include "platform/SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDebug>

namespace varno::platform {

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
    if (!m_bus.isConnected() || !m_bus.interface())
        return Role::Alone;
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        kBusName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qInfo().noquote() << "[varno] 세션 버스 이름을 얻지 못함:" << reply.error().message();
        return Role::Alone;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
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
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = reply.errorMessage();
        return false;
    }
    return true;
}

} // namespace varno::platform

#include "SingleInstance.moc"
