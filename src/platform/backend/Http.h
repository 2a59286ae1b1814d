#pragma once

#include "platform/backend/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace varno::backend {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct HttpReply {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// The one place that talks HTTP: every request gets a time-out; a status of 400 or more
// becomes an Error carrying the server's message text; late replies whose context object is
// gone are dropped. Internal to the client.
class Http : public QObject {
    Q_OBJECT
public:
    Http(int timeoutMs, QObject *parent = nullptr);
    ~Http() override;

    void send(const HttpRequest &request, QObject *context, Callback<HttpReply> done);
    int pending() const { return int(inFlight_.size()); }

    // The error for a reply with status >= 400. Reads the JSON error shapes of the auth, REST
    // and storage services ("msg", "message", "error_description", "error", "reason" for the
    // text; "error_code", "code", "error" for the code); a body that is not JSON becomes the
    // text itself (cut to 500 characters), an empty body the status line.
    static Error errorFromReply(int status, const QByteArray &body, const QString &reasonPhrase = {});

private:
    QNetworkAccessManager *nam_;
    int timeoutMs_;
    QHash<QNetworkReply *, bool> inFlight_;
};

} // namespace varno::backend
