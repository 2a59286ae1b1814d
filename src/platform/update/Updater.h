#pragma once

#include "platform/update/Config.h"
#include "platform/update/Feed.h"
#include "platform/update/Install.h"
#include "platform/update/UpdaterPort.h"
#include "platform/update/UserDriver.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QFile;

namespace varno::update {

class Fetch;

// Checks the feed, downloads and verifies an accepted release, installs it beside the
// running one and relaunches; tells the user driver at every step. One check or download at
// a time. Main thread only.
class Updater : public QObject, public UpdaterPort {
    Q_OBJECT
public:
    Updater(Config config, UserDriver &driver, QObject *parent = nullptr);
    ~Updater() override;

    // False with `error` when this copy cannot update: no feed address or key in the build,
    // a feed that is not https, a copy that was not installed as a release.
    bool start(QString *error) override;
    bool started() const { return m_started; }

    void setAutomaticChecks(bool on) override;
    bool automaticChecks() const { return m_automatic; }
    // Downloads wait for the user's answer whatever this says; kept for the driver's setup.
    void setAutomaticDownloads(bool on) override { m_automaticDownloads = on; }
    void setCheckInterval(int seconds) override;
    std::optional<QDateTime> lastCheckDate() const override { return m_lastCheck; }

    // A check the user asked for; ignored while a check, download or install runs.
    void checkForUpdates() override;
    // Runs a scheduled check when one is due (also after waking from sleep).
    void reevaluate() override;

    // Archives refused after download (wrong length or signature), as version and signature;
    // the feed's entry for one of them is not offered again.
    const QStringList &refused() const { return m_refused; }

    bool busy() const { return m_state == State::checking || m_state == State::downloading || m_state == State::installing; }
    const Installation &installation() const { return m_at; }

private:
    enum class State { idle, checking, offered, downloading, installing, relaunching };

    void check(bool user);
    void feedArrived(const QString &error);
    void download();
    void downloaded(const QString &error);
    void installed(const QString &error);
    void relaunch();
    enum class Failure { other, network, refused };
    void fail(const QString &message, const QString &detail, Failure kind = Failure::other);
    void endCycle();
    void schedule();
    void readRecord();
    void writeRecord();
    QString stagingFolder() const;
    // Removes the downloaded archive and its staging folder.
    void dropDownload();

    Config m_config;
    UserDriver &m_driver;
    Installation m_at;
    QNetworkAccessManager m_network;
    QTimer m_timer;
    State m_state = State::idle;
    bool m_started = false;
    bool m_automatic = false;
    bool m_automaticDownloads = false;
    bool m_asked = false;
    bool m_userCheck = false;
    std::optional<QDateTime> m_lastCheck;
    QString m_relaunchedTo;
    QStringList m_refused;
    std::optional<FeedItem> m_offer;
    quint64 m_offerSerial = 0;
    QPointer<Fetch> m_fetch;
    std::unique_ptr<QFile> m_file;
    QPointer<Installer> m_installer;
};

} // namespace varno::update
