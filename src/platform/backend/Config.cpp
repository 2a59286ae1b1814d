#include "platform/backend/Config.h"

#include "model/AppPaths.h"

#include <QtGlobal>

#ifndef VARNO_BACKEND_URL_DEFAULT
#define VARNO_BACKEND_URL_DEFAULT ""
#endif
#ifndef VARNO_BACKEND_KEY_DEFAULT
#define VARNO_BACKEND_KEY_DEFAULT ""
#endif

namespace varno::backend {

bool Config::configured() const
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http") && !key.isEmpty();
}

QString Config::effectiveStorageKey() const
{
    return storageKey.isEmpty() ? defaultStorageKey(url) : storageKey;
}

Config Config::fromBuildAndEnvironment(const QString &sessionDir)
{
    Config c;
    QString url = QString::fromUtf8(VARNO_BACKEND_URL_DEFAULT);
    QString key = QString::fromUtf8(VARNO_BACKEND_KEY_DEFAULT);
    const QByteArray envUrl = qgetenv("VARNO_BACKEND_URL");
    const QByteArray envKey = qgetenv("VARNO_BACKEND_KEY");
    if (!envUrl.isEmpty())
        url = QString::fromUtf8(envUrl);
    if (!envKey.isEmpty())
        key = QString::fromUtf8(envKey);
    url = url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    c.url = url.isEmpty() ? QUrl() : QUrl(url, QUrl::StrictMode);
    c.key = key.trimmed();
    c.sessionDir = sessionDir;
    c.storageKey = storageKeyFor(qgetenv("VARNO_STATE_DIR"));
    return c;
}

Config Config::forApplication()
{
    return fromBuildAndEnvironment(AppPaths::dir());
}

QString storageKeyFor(const QByteArray &stateDir)
{
    if (stateDir.isEmpty())
        return {};
    quint64 h = 5381;
    for (char ch : stateDir)
        h = h * 33 + quint64(static_cast<unsigned char>(ch));
    return QStringLiteral("varno-auth-") + QString::number(h, 36);
}

QString defaultStorageKey(const QUrl &projectUrl)
{
    const QString host = projectUrl.host();
    const QString ref = host.section(u'.', 0, 0);
    return QStringLiteral("sb-") + (ref.isEmpty() ? QStringLiteral("local") : ref) + QStringLiteral("-auth-token");
}

} // namespace varno::backend
