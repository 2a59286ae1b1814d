#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// One running copy per user: the first copy owns a well-known name on the
// session bus and serves org.freedesktop.Application; later launches hand
// their URLs (Open), a desktop action (ActivateAction) or a plain reopen
// (Activate) to it and leave.
namespace varno::platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static const QString kBusName;
    static const QString kObjectPath;

    enum class Role {
        Primary,   // we own the name and serve requests
        Secondary, // another copy owns it: forward and exit
        Alone,     // no session bus: run without the single-instance rule
    };

    explicit SingleInstance(QObject *parent = nullptr);
    SingleInstance(const QDBusConnection &bus, QObject *parent = nullptr);

    Role claim();

    // The desktop action that toggles quick capture (`varno --capture`, "담아두기").
    static const QString kCaptureAction;

    // From a secondary: ActivateAction(action) when one is given, else Open(urls) when there
    // are URLs, otherwise Activate. False when the running copy could not be reached.
    bool forward(const QStringList &urls, QString *error = nullptr, const QString &action = QString());

    enum class Handed {
        yes,     // the running copy took the request
        nobody,  // no bus, or nobody owns the name: this launch starts in full
        refused, // the owner answered with an error (in `error`)
    };
    // The same request made by a launch before its toolkit starts (the capture key's command
    // waits on it): one private connection to the bus at `busAddress` (empty: the session's)
    // and the call itself, with no look-up of the name first (a name nobody owns fails at once).
    static Handed forwardDirect(const QStringList &urls, const QString &action, const QByteArray &busAddress,
                                QString *error = nullptr);

Q_SIGNALS:
    void activateRequested();
    void openRequested(const QStringList &urls);
    // A known desktop action; unknown ones count as a plain reopen.
    void actionRequested(const QString &name);

private:
    friend class ApplicationAdaptor;
    QDBusConnection m_bus;
};

} // namespace varno::platform
