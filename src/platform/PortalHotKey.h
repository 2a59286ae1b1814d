#pragma once

#include "platform/HotKeyBackend.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QVariantMap>

// Global keys through the desktop's GlobalShortcuts portal (KDE Plasma 5.27+, GNOME 48+): the
// app proposes a chord and the desktop asks the user to confirm or choose another. Everything is
// asynchronous; grab() answers Pending and settled() tells the outcome. Without the portal, or
// when the user declines, the key is Unavailable.
namespace varno::platform {

class PortalHotKey final : public HotKeyBackend {
    Q_OBJECT
public:
    explicit PortalHotKey(const QDBusConnection &bus, QObject *parent = nullptr);

    Grab grab(quint32 id, KeyChord chord) override;

    // The portal's name for a chord ("ALT+space"); empty for a key it cannot name.
    static QString triggerFor(KeyChord chord);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);

private:
    struct Ask {
        enum Step { createSession, bind } step;
        quint32 id;
    };
    QString requestPath(const QString &token) const;
    // Calls `method` with `args`; its Response arrives at the request of `token`.
    void request(const QString &method, const QVariantList &args, const QString &token, Ask ask);
    void bind(quint32 id);
    // Whether the key bound with the session is ours in KDE's global shortcut daemon.
    void confirmHolder(quint32 id);
    void finish(quint32 id, Grab result);

    QDBusConnection m_bus;
    QString m_session;              // the portal session's handle, once made
    QHash<quint32, KeyChord> m_keys; // asked for
    QHash<QString, Ask> m_asks;      // request path -> what it answers
    QHash<QString, quint32> m_bound; // shortcut id -> our number
    int m_tokens = 0;
};

} // namespace varno::platform
