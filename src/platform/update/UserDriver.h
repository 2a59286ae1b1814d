#pragma once

#include <QString>
#include <QVersionNumber>

#include <functional>

// What the updater tells whoever presents updates to the user, and the answers it takes.
// Every callback comes on the main thread.
namespace varno::update {

enum class Choice { install, skip, dismiss };

// One release on offer, as the feed gives it.
struct Offer {
    QString displayVersion;
    QVersionNumber version;
    QString description; // plain text, already bounded
};

struct UpdateError {
    QString message; // short, for people
    QString detail;  // everything known, for the log
    bool network = false; // the transfer failed: another try may work
    bool refused = false; // the archive arrived but is not the signed release; not offered again
};

class UserDriver {
public:
    virtual ~UserDriver() = default;
    // May the updater check by itself? Answered once, the first time it starts.
    virtual bool automaticChecksPermitted() = 0;
    virtual void userCheckStarted(std::function<void()> cancel) = 0;
    virtual void updateFound(const Offer &offer, std::function<void(Choice)> reply) = 0;
    virtual void noUpdateFound(const UpdateError &why, std::function<void()> acknowledge) = 0;
    virtual void updaterError(const UpdateError &error, std::function<void()> acknowledge) = 0;
    virtual void downloadStarted(std::function<void()> cancel) = 0;
    virtual void expectedLength(quint64 bytes) = 0;
    virtual void dataReceived(quint64 bytes) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double fraction) = 0;
    virtual void readyToInstall(std::function<void(Choice)> reply) = 0;
    virtual void installing(bool terminated, std::function<void()> retry) = 0;
    virtual void installedAndRelaunched(bool relaunched, std::function<void()> acknowledge) = 0;
    virtual void dismissInstallation() = 0;
    // End of every cycle: a check that found nothing, an offer answered, an error.
    virtual void cycleFinished() = 0;
};

} // namespace varno::update
