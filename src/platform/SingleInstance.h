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
