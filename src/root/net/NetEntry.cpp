// The network module's entry: what the executable asks of it, made here where the network
// libraries are linked.
#include "root/NetModule.h"

#include "platform/update/Config.h"
#include "platform/update/Updater.h"
#include "team/ClientBackend.h"

#include <QDir>
#include <QNetworkInformation>
#include <QPointer>
#include <QSslCertificate>

namespace varno::net {

namespace {

std::unique_ptr<team::TeamBackend> makeClient(const QString &sessionDir)
{
    return team::makeClientBackend(sessionDir);
}

std::unique_ptr<update::UpdaterPort> makeUpdater(update::UserDriver &driver, const QString &storeFolder,
                                                 const QString &testFeed, const QByteArray &testKey, const QString &testCa)
{
    update::Config c = update::Config::fromBuild(QDir(storeFolder).filePath(QStringLiteral("update.json")));
    // With an empty `testFeed` the build's configuration stands whole, and `testKey` and `testCa`
    // are ignored.
    if (!testFeed.isEmpty()) {
        c.feed = QUrl(testFeed);
        c.publicKey = testKey;
        // Added to a copy of the default configuration, so the authorities already accepted there
        // still count beside the test one.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(testCa));
        c.tls = tls;
    }
    return std::make_unique<update::Updater>(c, driver);
}

void watchNetwork(QObject *context, std::function<void()> online)
{
    // With no backend that reports reachability, nothing is connected and `online` is never
    // called.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    // Only changes arrive: a network already online at this call does not trigger `online`. The
    // connection ends with `context`.
    if (QNetworkInformation *info = QNetworkInformation::instance())
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, context,
                         [online = std::move(online)](QNetworkInformation::Reachability r) {
                             if (r == QNetworkInformation::Reachability::Online)
                                 online();
                         });
}

// Filled by position, so the order must follow the fields of `Api`.
const Api kApi{kApiVersion, &makeClient, &makeUpdater, &watchNetwork};

} // namespace

} // namespace varno::net

// C linkage keeps the name unmangled: it must equal `kEntryName`, which the executable looks up
// with dlsym. Default visibility exports it even where the build hides symbols.
extern "C" __attribute__((visibility("default"))) const varno::net::Api *varno_net_api()
{
    return &varno::net::kApi;
}
