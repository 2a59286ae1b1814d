/*
 * Runs one GET through QNetworkAccessManager and reports how it ended through done. start connects
 * the reply's signals: redirects and the announced length are judged as they come in, read moves
 * each chunk to the sink or to m_body, and finish settles the result. An ending sets m_over before
 * it emits done, which keeps later signals from reporting a second outcome. Nothing resets m_over
 * or the byte count, so an object serves a single start.
 */
#include "platform/update/Fetch.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace varno::update {

namespace {
constexpr int kMaxRedirects = 5;
}

Fetch::Fetch(QNetworkAccessManager &network, const QSslConfiguration &tls, const QUrl &url, qint64 limit,
             int timeoutMs, QIODevice *sink, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_tls(tls)
    , m_url(url)
    , m_limit(limit)
    , m_timeoutMs(timeoutMs)
    , m_sink(sink)
{
}

Fetch::~Fetch()
{
    // Destroying a running fetch emits no done. The disconnect has to come before abort, because
    // abort makes the reply emit finished, which would call into an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void Fetch::start()
{
    if (m_url.scheme() != QLatin1String("https")) {
        // Reported on the next turn, like every other outcome.
        QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("refused a non-https address: %1").arg(m_url.toDisplayString())); },
                                  Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(m_url);
    request.setSslConfiguration(m_tls);
    // With this policy Qt holds each redirect until redirectAllowed is emitted, which gives the
    // handler below the chance to look at the target first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(m_timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("varno"));
    m_reply = m_network.get(request);
    // 0 means an unlimited buffer in Qt; the bound on the body comes from read, which empties the
    // buffer and counts what it took.
    m_reply->setReadBufferSize(0);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &to) {
        if (to.scheme() != QLatin1String("https")) {
            fail(QStringLiteral("refused a redirect to a non-https address: %1").arg(to.toDisplayString()));
            return;
        }
        ++m_redirects;
        Q_EMIT m_reply->redirectAllowed();
    });
    // Only an early way out: an answer without a Content-Length passes here, and read still counts
    // the bytes that really arrive.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        bool ok = false;
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && announced > m_limit)
            fail(QStringLiteral("the answer is larger than %1 bytes").arg(m_limit));
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &Fetch::read);
    connect(m_reply, &QNetworkReply::finished, this, &Fetch::finish);
}

// Emits done before it returns, and does nothing once the fetch is over. `why` must not be empty,
// since listeners take an empty text as success.
void Fetch::cancel(const QString &why)
{
    fail(why);
}

void Fetch::read()
{
    if (m_over || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return; // the body of a redirect is not ours
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    // Tested before the chunk is stored. With a limit of 10 and 8 bytes received, a chunk of 3 is
    // refused whole and the sink keeps its 8; a chunk of 2 still fits.
    if (m_received + chunk.size() > m_limit) {
        fail(QStringLiteral("the answer is larger than %1 bytes").arg(m_limit));
        return;
    }
    if (m_sink) {
        if (m_sink->write(chunk) != chunk.size()) {
            fail(QStringLiteral("cannot write the download: %1").arg(m_sink->errorString()));
            return;
        }
    } else {
        m_body.append(chunk);
    }
    m_received += chunk.size();
    Q_EMIT progress(chunk.size());
}

void Fetch::finish()
{
    if (m_over || !m_reply)
        return;
    // Picks up bytes still in the buffer. This can itself fail on the limit or the sink, hence the
    // second look at m_over.
    read();
    if (m_over)
        return;
    QNetworkReply *reply = m_reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports 4xx and 5xx answers as errors, so the status test below is left with the other
    // answers that are not a plain 200, such as 204.
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("%1 (%2)").arg(reply->errorString(), reply->url().toDisplayString()));
        return;
    }
    if (status != 200) {
        fail(QStringLiteral("HTTP %1 from %2").arg(status).arg(reply->url().toDisplayString()));
        return;
    }
    m_over = true;
    m_reply = nullptr;
    reply->deleteLater();
    Q_EMIT done(QString());
}

void Fetch::fail(const QString &error)
{
    if (m_over)
        return;
    // m_over is set and the reply detached before abort, whose finished signal would otherwise
    // lead back into finish. done comes last, when the state is settled.
    m_over = true;
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    Q_EMIT done(error);
}

} // namespace varno::update

// Its meta-object compiled with it, apart from the rest of the library's: the update model,
// which the executable links, then does not bring this file and the network libraries along.
#include "moc_Fetch.cpp"
