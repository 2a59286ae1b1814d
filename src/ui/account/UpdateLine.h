#pragma once
// What the account pane reads of the update check and the two things it asks of it. The
// pane talks to this small port so it can run (and be tested) without an updater.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class Store;

namespace varno::account {

struct UpdateView {
    bool checking = false;
    std::optional<QString> pendingVersion;
    std::optional<QDateTime> lastCheck;
    bool failed = false;
    QString failure;
    QString current = QStringLiteral(VARNO_VERSION);
};

class UpdatePort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual UpdateView view() const = 0;
    virtual bool hasUpdater() const = 0;
    virtual void clearFailed() = 0;
    virtual void userCheck() = 0;                 // a user-initiated check
    // The daily check; true when turning it on started a check by itself.
    virtual bool setAutomaticChecks(bool on) = 0;

Q_SIGNALS:
    void changed();
};

// "지금 확인" and "받기": without an updater nothing is checked, so a failure stays shown.
void checkNow(UpdatePort *port);
// The notice switch: one check at most when it is turned on.
void toggleNotice(Store &store, UpdatePort *port);

} // namespace varno::account

namespace varno::update {
class UpdateCheck;
}

namespace varno::account {

// The port over the application's update check.
UpdatePort *makeUpdatePort(update::UpdateCheck &check, QObject *parent);

} // namespace varno::account
