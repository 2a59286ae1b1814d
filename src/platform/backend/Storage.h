#pragma once

#include "platform/backend/Config.h"
#include "platform/backend/Result.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

namespace varno::backend {

class Auth;
class Http;

struct UploadOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    QString cacheControl = QStringLiteral("3600"); // seconds; sent as "max-age=<n>"
    bool upsert = false;                           // replace an existing object
};

// Objects in storage buckets (/storage/v1), as the signed-in user.
class Storage : public QObject {
    Q_OBJECT
public:
    Storage(const Config &config, Http &http, Auth &auth, QObject *parent = nullptr);

    // POST /object/<bucket>/<path> with the bytes as the body.
    void upload(const QString &bucket, const QString &path, const QByteArray &data, const UploadOptions &options,
                QObject *context, Callback<void> done);
    // GET /object/<bucket>/<path>: the object's bytes.
    void download(const QString &bucket, const QString &path, QObject *context, Callback<QByteArray> done);
    // DELETE /object/<bucket> with {"prefixes": [...]}.
    void remove(const QString &bucket, const QStringList &paths, QObject *context, Callback<void> done);

    // Pure: the object URL (each path segment percent-encoded).
    static QUrl objectUrl(const QUrl &projectUrl, const QString &bucket, const QString &path);

private:
    Config config_;
    Http &http_;
    Auth &auth_;
};

} // namespace varno::backend
