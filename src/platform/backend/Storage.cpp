/*
 * Moves objects in and out of storage buckets over HTTP. A call wraps the caller's callback with
 * guard, gets a bearer token through withToken, then builds a request and hands it to Http. A
 * failure at either stage reaches the callback as an error instead of a result. Calls change no
 * member, so they need no particular order.
 */
#include "platform/backend/Storage.h"

#include "platform/backend/Auth.h"
#include "platform/backend/Guard.h"
#include "platform/backend/Http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varno::backend {

using detail::guard;
using detail::later;

// The config is copied, so later changes to the caller's one go unnoticed. Http and Auth are held
// by reference and must outlive this object.
Storage::Storage(const Config &config, Http &http, Auth &auth, QObject *parent)
    : QObject(parent), config_(config), http_(http), auth_(auth)
{
}

QUrl Storage::objectUrl(const QUrl &projectUrl, const QString &bucket, const QString &path)
{
    QString p = projectUrl.path(QUrl::FullyEncoded) + QStringLiteral("/storage/v1/object/") +
                QString::fromLatin1(QUrl::toPercentEncoding(bucket));
    // Encoding segment by segment keeps the slashes as separators, and empty segments vanish: "/a
    // b//c.png" in bucket "pics" ends as /storage/v1/object/pics/a%20b/c.png.
    for (const QString &seg : path.split(u'/', Qt::SkipEmptyParts))
        p += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(seg));
    QUrl u = projectUrl;
    // The path is already encoded. The default DecodedMode would take its percent signs literally
    // and turn %20 into %2520.
    u.setPath(p, QUrl::TolerantMode);
    return u;
}

namespace {

void withToken(Auth &auth, QObject *owner, const Config &config, std::function<void(Result<QString>)> next)
{
    if (!config.configured()) {
        // Queued, so the error never arrives before the calling method has returned, and it is
        // dropped if the owner is destroyed first.
        QMetaObject::invokeMethod(owner, [next] {
            next(Error::make(Error::Kind::NotConfigured, QStringLiteral("backend not configured")));
        }, Qt::QueuedConnection);
        return;
    }
    auth.bearer(owner, std::move(next));
}

QList<QPair<QByteArray, QByteArray>> baseHeaders(const Config &c, const QString &token)
{
    return {{"apikey", c.key.toUtf8()},
            {"Authorization", "Bearer " + token.toUtf8()},
            {"X-Client-Info", "varno/" VARNO_VERSION}};
}

} // namespace

void Storage::upload(const QString &bucket, const QString &path, const QByteArray &data, const UploadOptions &options,
                     QObject *context, Callback<void> done)
{
    auto g = guard(context, std::move(done));
    // Arguments are captured by value because the token may arrive after the caller's references
    // have ended.
    withToken(auth_, this, config_, [this, g, bucket, path, data, options](Result<QString> token) {
        if (!token)
            return g(token.error());
        HttpRequest req{"POST", objectUrl(config_.url, bucket, path), baseHeaders(config_, token.value()), data};
        req.headers.append(QPair<QByteArray, QByteArray>("Content-Type", options.contentType.toUtf8()));
        req.headers.append(QPair<QByteArray, QByteArray>("Cache-Control", "max-age=" + options.cacheControl.toUtf8()));
        req.headers.append(QPair<QByteArray, QByteArray>("x-upsert", options.upsert ? "true" : "false"));
        http_.send(req, this, [g](Result<HttpReply> r) {
            if (!r)
                return g(r.error());
            // Success carries no value; the reply body is ignored.
            g(Result<void>());
        });
    });
}

void Storage::download(const QString &bucket, const QString &path, QObject *context, Callback<QByteArray> done)
{
    auto g = guard(context, std::move(done));
    withToken(auth_, this, config_, [this, g, bucket, path](Result<QString> token) {
        if (!token)
            return g(token.error());
        HttpRequest req{"GET", objectUrl(config_.url, bucket, path), baseHeaders(config_, token.value()), {}};
        http_.send(req, this, [g](Result<HttpReply> r) {
            if (!r)
                return g(r.error());
            // The reply is this lambda's own copy, so its body can be moved out.
            g(std::move(r.value().body));
        });
    });
}

void Storage::remove(const QString &bucket, const QStringList &paths, QObject *context, Callback<void> done)
{
    auto g = guard(context, std::move(done));
    // Nothing to delete counts as success, with no token or request, even when the backend is not
    // configured.
    if (paths.isEmpty())
        return later(this, g, Result<void>());
    withToken(auth_, this, config_, [this, g, bucket, paths](Result<QString> token) {
        if (!token)
            return g(token.error());
        QUrl u = config_.url;
        u.setPath(u.path(QUrl::FullyEncoded) + QStringLiteral("/storage/v1/object/") +
                      QString::fromLatin1(QUrl::toPercentEncoding(bucket)),
                  QUrl::TolerantMode);
        // Paths travel as JSON strings here, so they are not percent-encoded as in objectUrl().
        QJsonObject body{{QStringLiteral("prefixes"), QJsonArray::fromStringList(paths)}};
        HttpRequest req{"DELETE", u, baseHeaders(config_, token.value()), QJsonDocument(body).toJson(QJsonDocument::Compact)};
        req.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json"));
        http_.send(req, this, [g](Result<HttpReply> r) {
            if (!r)
                return g(r.error());
            g(Result<void>());
        });
    });
}

} // namespace varno::backend
