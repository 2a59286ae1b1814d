#pragma once

// What the updater tests need instead of the internet: a throwaway certificate authority and
// a loopback HTTPS server it vouches for, a release key, signed release archives and a fake
// per-user installation.

#include "platform/update/Config.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

namespace update = varno::update;

namespace testkit {

// Runs a program to its end; its standard output, or an empty array with `ok` false.
QByteArray run(const QString &program, const QStringList &args, bool *ok = nullptr, const QByteArray &input = {});

struct Reply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 cutAfter = -1; // close the connection after this many body bytes (announcing all)
    bool announce = true; // false: no Content-Length, the body ends when the connection closes
};

class HttpsServer : public QObject {
    Q_OBJECT
public:
    HttpsServer(const QSslCertificate &cert, const QSslKey &key);
    QString base() const; // https://127.0.0.1:port
    void route(const QString &path, Reply reply) { m_routes.insert(path, std::move(reply)); }
    int hits(const QString &path) const { return m_hits.value(path); }

private:
    void serve(QSslSocket *socket);
    QSslServer m_server;
    QHash<QString, Reply> m_routes;
    QHash<QString, int> m_hits;
};

// Certificates and keys made once per test program.
struct Keys {
    QString dir;
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    QString releaseKeyPath;
    QByteArray releasePublic; // raw 32 bytes
    static const Keys &get();
};

QByteArray sign(const QString &file);

// A release folder packed the way scripts/release packs it. `extra` adds a file of that many
// random bytes, for downloads long enough to show progress; `script`, when given, is the
// executable's content (a shell script standing in for the new version).
QByteArray makeArchive(const QString &workDir, const QString &version, qint64 extra = 0, bool withExecutable = true,
                       const QByteArray &script = {});

// <root>/varno-<version>/{varno, release.json} and <root>/current pointing at it; returns the
// executable inside the version folder (as /proc/self/exe would name it).
QString installFake(const QString &root, const QString &version);

QString feedXml(const QList<QStringList> &items); // each: version, display, notes, url, length, signature

update::Config configFor(const QString &feed, const QString &executable, const QString &recordPath);

} // namespace testkit
