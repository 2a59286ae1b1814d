#include "platform/backend/Http.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace varno::backend {

namespace {

QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys, const char **used = nullptr)
{
    for (const char *k : keys) {
        const QJsonValue v = o.value(QLatin1String(k));
        if (v.isString() && !v.toString().trimmed().isEmpty()) {
            if (used)
                *used = k;
            return v.toString();
        }
    }
    return {};
}

} // namespace

Http::Http(int timeoutMs, QObject *parent) : QObject(parent), nam_(new QNetworkAccessManager(this)), timeoutMs_(timeoutMs)
{
}

Http::~Http()
{
    // No callback may run while the client is being torn down.
    for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) {
        QNetworkReply *reply = it.key();
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
    inFlight_.clear();
}

Error Http::errorFromReply(int status, const QByteArray &body, const QString &reasonPhrase)
{
    Error e;
    e.kind = Error::Kind::Http;
    e.httpStatus = status;
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &perr);
    if (perr.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject o = doc.object();
        const char *used = nullptr;
        e.message = firstText(o, {"msg", "message", "error_description", "error", "reason"}, &used);
        const char *codeUsed = nullptr;
        e.code = firstText(o, {"error_code", "code", "error"}, &codeUsed);
        if (codeUsed && used && qstrcmp(codeUsed, used) == 0)
            e.code.clear(); // "error" was the only text: it is the message, not a separate code
    } else {
        e.message = QString::fromUtf8(body).trimmed().left(500);
    }
    if (e.message.isEmpty())
        e.message = reasonPhrase.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                           : QStringLiteral("HTTP %1 %2").arg(status).arg(reasonPhrase);
    return e;
}

void Http::send(const HttpRequest &request, QObject *context, Callback<HttpReply> done)
{
    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    QNetworkReply *reply = nam_->sendCustomRequest(req, request.method, request.body);
    inFlight_.insert(reply, false);

    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, reply] {
        if (!inFlight_.contains(reply))
            return;
        inFlight_[reply] = true; // timed out
        reply->abort();
    });
    timer->start(timeoutMs_);

    const bool hadContext = context != nullptr;
    QPointer<QObject> ctx(context);
    connect(reply, &QNetworkReply::finished, this, [this, reply, hadContext, ctx, done = std::move(done)] {
        const bool timedOut = inFlight_.value(reply, false);
        inFlight_.remove(reply);
        reply->deleteLater();
        if (hadContext && !ctx)
            return;

        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (timedOut) {
            done(Error::make(Error::Kind::Timeout,
                             QStringLiteral("The request timed out after %1 s").arg(timeoutMs_ / 1000.0)));
            return;
        }
        const auto netError = reply->error();
        if (!statusAttr.isValid()
            || (netError != QNetworkReply::NoError && netError < QNetworkReply::ProxyConnectionRefusedError)) {
            done(Error::make(Error::Kind::Network, reply->errorString()));
            return;
        }
        HttpReply r;
        r.status = statusAttr.toInt();
        r.body = reply->readAll();
        r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        if (r.status >= 400) {
            done(errorFromReply(r.status, r.body,
                                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
            return;
        }
        done(std::move(r));
    });
}

} // namespace varno::backend
