#pragma once

#include "platform/HotKeyBackend.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QVariantMap>

#include <functional>

// Global keys through the desktop's GlobalShortcuts portal (KDE Plasma 5.27+, GNOME 48+): the
// app proposes a chord and the desktop asks the user to confirm or choose another. Everything is
// asynchronous; grab() answers Pending and settled() tells the outcome, and again whenever the
// desktop gives the action another key (its ShortcutsChanged). Without the portal, or when the
// user declines, the key is Unavailable. The key is whatever the desktop gave the action, which
// need not be the chord asked for.
namespace varno::platform {

class PortalHotKey final : public HotKeyBackend {
    Q_OBJECT
public:
    explicit PortalHotKey(const QDBusConnection &bus, QObject *parent = nullptr);

    Grab grab(quint32 id, KeyChord chord) override;
    QString keyText(quint32 id) const override { return m_keyText.value(id); }
    QString keyHolder(quint32 id) const override { return m_holder.value(id); }

    // The session's token, which Plasma's portal takes for the component's name in its global
    // shortcut daemon and so in System Settings' list.
    static constexpr const char *kComponent = "varno";

    // The portal's name for a chord ("ALT+space"); empty for a key it cannot name.
    static QString triggerFor(KeyChord chord);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);
    void onDeactivated(const QDBusMessage &message);
    void onShortcutsChanged(const QDBusMessage &message);

private:
    struct Ask {
        enum Step { createSession, bind } step;
        quint32 id;
    };
    QString requestPath(const QString &token) const;
    // Calls `method` with `args`; its Response arrives at the request of `token`.
    void request(const QString &method, const QVariantList &args, const QString &token, Ask ask);
    void bind(quint32 id);
    // The key KDE's global shortcut daemon has for the action now; without the daemon, the
    // portal's word (`portalSays`).
    void readKey(quint32 id, const QString &portalSays);
    // Who holds the chord asked for in the daemon: [component, action, component's name, ...];
    // empty when nobody does, or there is no daemon to ask.
    void askHolder(quint32 id, std::function<void(const QStringList &)> then);
    void settleKey(quint32 id, const QString &key, const QString &holder);
    void finish(quint32 id, Grab result);

    QDBusConnection m_bus;
    QString m_session;              // the portal session's handle, once made
    QHash<quint32, KeyChord> m_keys; // asked for
    QHash<QString, Ask> m_asks;      // request path -> what it answers
    QHash<QString, quint32> m_bound; // shortcut id -> our number
    QHash<quint32, QString> m_keyText;
    QHash<quint32, QString> m_holder;
    int m_tokens = 0;
    // Shortcuts pressed and not yet let go (since when, monotonic ms), once the portal has been
    // seen to say when a key is let go: a desktop that was stalled with the key down repeats its
    // activation.
    QHash<QString, qint64> m_held;
    bool m_saysReleases = false;
    static constexpr qint64 kHeldAtMostMs = 5000;
};

} // namespace varno::platform
