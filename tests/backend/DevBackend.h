// Test helper: starts varno-devbackend on a free loopback port with a throwaway data folder,
// reads one-time codes from its mailbox, signs users in, and stops it again.
//
//   varno::testing::DevBackend be;
//   ASSERT_TRUE(be.start()) << be.lastError();
//   auto s = be.signIn("ann@example.com");        // s.accessToken, s.refreshToken, s.userId
//   auto r = be.request("GET", "/rest/v1/teams?select=id", {}, s.accessToken);
//
// Needs a QCoreApplication. Set VARNO_DEVBACKEND to use another executable.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;
class QTemporaryDir;

namespace varno::testing {

struct DevBackendOptions {
    int jwtExpSecs = 3600;
    int otpIntervalSecs = 0;      // no wait between two codes to one address
    QStringList extraArgs;
};

class DevBackend {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 0;           // 0: no HTTP answer (see error)
        QByteArray body;
        Headers headers;
        QString error;
        QJsonValue json() const;
        QByteArray header(const QByteArray& name) const;
    };

    struct Session {
        bool ok = false;
        QString error;
        QString email;
        QString userId;           // lower-case UUID, as the server writes it
        QString accessToken;
        QString refreshToken;
        QJsonObject raw;          // the whole verify answer
    };

    explicit DevBackend(DevBackendOptions options = {});
    ~DevBackend();
    DevBackend(const DevBackend&) = delete;
    DevBackend& operator=(const DevBackend&) = delete;

    bool start();                 // waits until the server prints its URL (up to 90 s)
    bool restart();               // stops and starts again on the same data folder
    void stop();                  // SIGTERM, then waits for postgres to be stopped
    bool isRunning() const;
    QString lastError() const { return error_; }

    static QString executable();  // VARNO_DEVBACKEND, else the one built with the tests

    QString url() const { return url_; }
    QString key() const { return key_; }
    QString dataDir() const;
    QString log() const;          // the server's log so far

    QJsonArray mailbox(const QString& email) const;
    QString lastCode(const QString& email, int timeoutMs = 5000) const;
    Session signIn(const QString& email) const;

    // One synchronous HTTP request to the stand-in; sends the publishable key as apikey and,
    // when given, the bearer token.
    Reply request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                  const QString& bearer = {}, const Headers& headers = {}) const;

private:
    bool launch();

    DevBackendOptions options_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    QString url_;
    QString key_;
    QString error_;
};

} // namespace varno::testing
