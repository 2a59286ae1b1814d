#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>

// Stand-ins for the desktops' idle services on a private session bus: GNOME's idle monitor
// (GetIdletime, AddUserActiveWatch, WatchFired) and the freedesktop screen saver
// (GetSessionIdleTime in milliseconds, as KDE answers).
class FakeIdleService final : public QDBusVirtualObject {
public:
    enum class Kind { mutter, screenSaver };

    FakeIdleService(const QDBusConnection &bus, Kind kind) : m_bus(bus), m_kind(kind)
    {
        m_bus.registerVirtualObject(path(), this);
        m_bus.interface()->registerService(service());
    }
    ~FakeIdleService() override { gone(); }

    QString service() const
    {
        return m_kind == Kind::mutter ? QStringLiteral("org.gnome.Mutter.IdleMonitor")
                                      : QStringLiteral("org.freedesktop.ScreenSaver");
    }
    QString path() const
    {
        return m_kind == Kind::mutter ? QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core")
                                      : QStringLiteral("/org/freedesktop/ScreenSaver");
    }
    // The service leaves the bus (a compositor that ended).
    void gone()
    {
        if (m_gone)
            return;
        m_gone = true;
        m_bus.interface()->unregisterService(service());
        m_bus.unregisterObject(path());
    }

    // The idle time the next question reads.
    qint64 idleMs = 0;
    // The screen saver is there but cannot tell (KWin on Wayland).
    bool unsupported = false;
    int questions = 0;

    // Input arrives: idle time starts again and every armed user-active watch fires once.
    void input()
    {
        idleMs = 0;
        const QList<uint> armed = m_watches;
        m_watches.clear();
        for (uint id : armed)
            fire(id);
    }
    // A watch of someone else fires (the signal is seen by every listener here).
    void fire(uint id)
    {
        QDBusMessage sig = QDBusMessage::createSignal(path(), QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                                      QStringLiteral("WatchFired"));
        sig << id;
        m_bus.send(sig);
    }
    qsizetype armedWatches() const { return m_watches.size(); }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        QDBusMessage reply;
        if (m_kind == Kind::mutter && member == QLatin1String("GetIdletime")) {
            ++questions;
            reply = message.createReply(QVariant::fromValue(qulonglong(idleMs)));
        } else if (m_kind == Kind::mutter && member == QLatin1String("AddUserActiveWatch")) {
            const uint id = m_next++;
            m_watches.append(id);
            reply = message.createReply(QVariant::fromValue(id));
        } else if (m_kind == Kind::screenSaver && member == QLatin1String("GetSessionIdleTime")) {
            ++questions;
            reply = unsupported ? message.createErrorReply(QDBusError::NotSupported,
                                                           QStringLiteral("GetSessionIdleTime is not supported on this platform"))
                                : message.createReply(QVariant::fromValue(uint(idleMs)));
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        }
        connection.send(reply);
        return true;
    }

private:
    QDBusConnection m_bus;
    Kind m_kind;
    QList<uint> m_watches;
    uint m_next = 40; // ids that differ from anyone else's below
    bool m_gone = false;
};
