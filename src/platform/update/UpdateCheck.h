#pragma once

#include "platform/update/UpdaterPort.h"
#include "platform/update/UserDriver.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Store;

namespace varno::update {


// The one update model: the updater's user driver and delegate, turned into a few observable
// fields for the card, the account pane and the tray. It never asks anything itself: an offer
// waits for the card's "받기", a ready install relaunches at once. Main thread only.
class UpdateCheck : public QObject, public UserDriver {
    Q_OBJECT
public:
    enum class Stage { idle, checking, found, downloading, installing };
    struct Phase {
        Stage stage = Stage::idle;
        double fraction = 0; // downloading only, whole hundredths

        static Phase downloading(double f) { return Phase{Stage::downloading, f}; }
        bool operator==(const Phase &o) const
        {
            return stage == o.stage && (stage != Stage::downloading || fraction == o.fraction);
        }
    };
    struct Found {
        QString version;
        QStringList notes;
        bool operator==(const Found &) const = default;
    };
    // Builds the updater when the model starts; with none, or none made, this copy has no
    // updater (the application's comes from its network module, root/NetModule.h).
    using UpdaterFactory = std::function<std::unique_ptr<UpdaterPort>(UserDriver &)>;

    explicit UpdateCheck(Store &store, UpdaterFactory factory = {}, QObject *parent = nullptr);
    ~UpdateCheck() override;

    Phase phase() const { return m_phase; }
    std::optional<Found> pending() const { return m_pending; }
    std::optional<QDateTime> lastCheck() const { return m_lastCheck; }
    bool failed() const { return m_failed; }
    // What went wrong, for people: set with `failed`, empty otherwise.
    QString failure() const { return m_failure; }
    bool started() const { return m_updater != nullptr; }

    std::function<void(const Found &)> onFound;
    std::function<void()> onProgress;

    void start();
    void checkNow();
    void setAutomaticChecks(bool on);
    void acceptOffer();
    // Reconsiders a due scheduled check (after waking from sleep).
    void reevaluate();

    static QStringList lines(const std::optional<QString> &text);
    static QString current();
    // The failure of a copy that has no updater.
    static QString noUpdater();

    // User driver and delegate.
    bool automaticChecksPermitted() override;
    void userCheckStarted(std::function<void()> cancel) override;
    void updateFound(const Offer &offer, std::function<void(Choice)> reply) override;
    void noUpdateFound(const UpdateError &why, std::function<void()> acknowledge) override;
    void updaterError(const UpdateError &error, std::function<void()> acknowledge) override;
    void downloadStarted(std::function<void()> cancel) override;
    void expectedLength(quint64 bytes) override;
    void dataReceived(quint64 bytes) override;
    void extractionStarted() override;
    void extractionProgress(double fraction) override;
    void readyToInstall(std::function<void(Choice)> reply) override;
    void installing(bool terminated, std::function<void()> retry) override;
    void installedAndRelaunched(bool relaunched, std::function<void()> acknowledge) override;
    void dismissInstallation() override;
    void cycleFinished() override;

Q_SIGNALS:
    // After any of phase, pending, lastCheck or failed changed.
    void changed();

private:
    void setPhase(Phase phase);
    void setPending(std::optional<Found> pending);
    void setLastCheck(QDateTime at);
    void setFailed(bool failed, const QString &why = {});

    Store &m_store;
    UpdaterFactory m_factory;
    Phase m_phase;
    std::optional<Found> m_pending;
    std::optional<QDateTime> m_lastCheck;
    bool m_failed = false;
    QString m_failure;
    std::unique_ptr<UpdaterPort> m_updater;
    bool m_started = false;
    std::function<void(Choice)> m_updateReply;
    std::function<void()> m_cancelDownload;
    quint64 m_expected = 0;
    quint64 m_received = 0;
};

} // namespace varno::update
