// The stand-in backend: one HTTP/1.1 port serving /auth/v1, /rest/v1, /storage/v1 and the
// realtime WebSocket, over a private PostgreSQL cluster with row-level security.
#pragma once

#include "Cluster.h"
#include "Http.h"
#include "Jwt.h"
#include "Pg.h"
#include "SchemaCache.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QLockFile>
#include <QObject>
#include <QTcpServer>
#include <memory>

class QTcpSocket;
class QWebSocketServer;
class QSocketNotifier;

namespace devbackend {

class Realtime;

struct Config {
    QString dataDir;
    quint16 port = 0;
    int jwtExpSecs = 3600;
    int otpIntervalSecs = 60;
    int otpExpSecs = 3600;
    int refreshReuseSecs = 10;  // a used refresh token still works this long after its use
    qsizetype maxBodyBytes = 8 * 1024 * 1024;
    int realtimeIdleSecs = 60;  // a realtime socket that sends nothing this long is closed
    QString schemaFile;   // empty: the schema built into the executable
    bool verbose = false;
};

// Who is calling: the role the request runs as and the claims handed to the database.
struct Caller {
    QString role;              // anon, authenticated or service_role
    QJsonObject claims;
    QByteArray claimsJson;
    QString userId;            // empty for anon
    QString sessionId;
    qint64 exp = 0;
};

struct MailMessage {
    QString email;
    QString code;
    QDateTime sentAt;
};

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(Config config, QObject* parent = nullptr);
    ~Server() override;

    bool start(QString* error);
    void stop();

    QString url() const;
    QByteArray publishableKey() const { return publishableKey_; }
    quint16 port() const;
    const Config& config() const { return config_; }

    // Used by the realtime part.
    PgConn& db() { return db_; }
    const SchemaCache& schema() const { return schema_; }
    Jwt::Check callerFromToken(const QByteArray& token, Caller* out) const;
    Caller anonCaller() const;
    void log(const QString& line) const;

private:
    struct Conn;

    void onNewConnection();
    void onReadyRead(QTcpSocket* s);
    void dropConnection(QTcpSocket* s);
    void upgrade(QTcpSocket* s, const HttpRequest& head);
    HttpResponse dispatch(const HttpRequest& req, QTcpSocket* s);

    // Shared request pieces.
    bool checkApiKey(const HttpRequest& req, HttpResponse* err) const;
    QByteArray bearer(const HttpRequest& req) const;
    bool beginAs(const Caller& c, PgError* err);
    void rollback();
    bool commit(PgError* err);

    // /auth/v1
    HttpResponse auth(const HttpRequest& req, const QString& sub);
    HttpResponse authOtp(const QJsonObject& body);
    HttpResponse authVerify(const QJsonObject& body);
    HttpResponse authToken(const HttpRequest& req, const QJsonObject& body);
    HttpResponse authLogout(const HttpRequest& req);
    HttpResponse authUser(const HttpRequest& req);
    // A new access token with a new refresh token (child of parentToken), or with `reuse` when given.
    HttpResponse issueSession(const QString& userId, const QString& sessionId, const QByteArray& parentToken,
                              const QByteArray& reuse = {});
    QJsonObject userJson(const QString& userId);

    // /rest/v1
    HttpResponse rest(const HttpRequest& req, const QString& sub);
    HttpResponse restTable(const HttpRequest& req, const Caller& caller, const QString& table);
    HttpResponse restRpc(const HttpRequest& req, const Caller& caller, const QString& fn);
    HttpResponse restQuery(const Caller& caller, const QByteArray& sql, const PgParams& params, int okStatus,
                           bool wantBody, bool singleObject, bool rawScalar);
    HttpResponse pgError(const PgError& e, const Caller& caller) const;

    // /storage/v1
    HttpResponse storage(const HttpRequest& req, const QString& sub);

    // /__dev
    HttpResponse devMailbox(const HttpRequest& req, QTcpSocket* s);

    bool applySql(const QByteArray& sql, const QString& what, QString* error);
    bool loadRoleSettings(QString* error);
    bool loadOrCreateSecrets(QString* error);

    Config config_;
    std::unique_ptr<QLockFile> lock_;
    Cluster cluster_;
    PgConn db_;
    PgConn listen_;
    std::unique_ptr<Jwt> jwt_;
    QByteArray publishableKey_;
    SchemaCache schema_;
    QHash<QString, QByteArray> roleSettings_; // role -> ", set_config(name, value, true)..."
    QTcpServer tcp_;
    QWebSocketServer* ws_ = nullptr;
    Realtime* realtime_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    bool drainScheduled_ = false;
    QHash<QTcpSocket*, std::shared_ptr<Conn>> conns_;
    QHash<QString, QList<MailMessage>> mailbox_;
};

} // namespace devbackend
