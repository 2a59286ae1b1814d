#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace varno::update {

// One bounded GET over HTTPS. Redirects are followed only to https addresses; a body
// longer than `limit` is cut off and refused. The body goes to `sink` when one is given,
// else it is kept in memory. Nothing is sent but the request line and plain headers.
class Fetch : public QObject {
    Q_OBJECT
public:
    Fetch(QNetworkAccessManager &network, const QSslConfiguration &tls, const QUrl &url, qint64 limit,
          int timeoutMs, QIODevice *sink = nullptr, QObject *parent = nullptr);
    ~Fetch() override;

    void start();
    void cancel(const QString &why);
    QByteArray body() const { return m_body; }
    qint64 received() const { return m_received; }

Q_SIGNALS:
    void progress(qint64 bytes); // bytes that just arrived
    void done(const QString &error); // empty: the whole body arrived

private:
    void read();
    void finish();
    void fail(const QString &error);

    QNetworkAccessManager &m_network;
    QSslConfiguration m_tls;
    QUrl m_url;
    qint64 m_limit;
    int m_timeoutMs;
    QPointer<QIODevice> m_sink;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    qint64 m_received = 0;
    int m_redirects = 0;
    bool m_over = false;
};

} // namespace varno::update
