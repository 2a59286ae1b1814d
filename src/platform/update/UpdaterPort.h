#pragma once

// What the update model asks of the updater. The updater itself speaks to the network, and
// the application opens the network libraries only after its first paint: through this, the
// model does not tie the application's start to them.

#include <QDateTime>
#include <QString>

#include <optional>

namespace varno::update {

class UpdaterPort {
public:
    virtual ~UpdaterPort() = default;
    // False with `error` when this copy cannot update.
    virtual bool start(QString *error) = 0;
    virtual void setAutomaticChecks(bool on) = 0;
    virtual void setAutomaticDownloads(bool on) = 0;
    virtual void setCheckInterval(int seconds) = 0;
    virtual std::optional<QDateTime> lastCheckDate() const = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
    // Runs a scheduled check when one is due.
    virtual void reevaluate() = 0;
};

} // namespace varno::update
