/*
 * Builds fixtures for an update round trip by running the openssl and tar command line programs
 * through one blocking helper, so both must be on the PATH. Key material is generated on the first
 * call to Keys::get() and shared afterwards by signing and by the updater configuration. A test
 * typically packs an archive, signs the file left on disk, puts the signature in a feed and serves
 * both from the loopback server. The server answers from the event loop of its own thread, so a
 * test must keep that loop running while a download is under way.
 */
#include "ReleaseKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>

#include <cstdio>
#include <unistd.h>

namespace testkit {

// Blocks the calling thread for up to 30 seconds. A timeout, a crash and a non-zero exit code all
// count as failure: the child's standard error is printed and any partial output is dropped. An
// empty result alone is ambiguous, because a successful program may print nothing; pass `ok` to
// tell the two apart.
QByteArray run(const QString &program, const QStringList &args, bool *ok, const QByteArray &input)
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    // Gives the child end-of-file on its standard input; without it a program that reads to the
    // end would wait until the timeout.
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(30000);
    const bool good = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    if (!good)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return good ? p.readAllStandardOutput() : QByteArray();
}

// ---- keys

const Keys &Keys::get()
{
    // The function-local static runs the generation once, even with concurrent first callers, and
    // later calls return the same object.
    static const Keys keys = [] {
        // Static so that the directory outlives this lambda: releaseKeyPath points into it and
        // sign() reads that file later. It is removed when the program exits normally.
        static QTemporaryDir tmp;
        Keys k;
        k.dir = tmp.path();
        const QDir d(k.dir);
        auto at = [&](const char *name) { return d.filePath(QString::fromLatin1(name)); };
        const QString ec = QStringLiteral("ec");
        run(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ec,
                                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                                        QStringLiteral("-nodes"), QStringLiteral("-keyout"), at("ca.key"),
                                        QStringLiteral("-out"), at("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                        QStringLiteral("-subj"), QStringLiteral("/CN=throwaway test authority")});
        run(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"),
                                        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                        QStringLiteral("-keyout"), at("server.key"), QStringLiteral("-out"),
                                        at("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        QFile ext(at("server.ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        run(QStringLiteral("openssl"),
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), at("server.csr"), QStringLiteral("-CA"),
             at("ca.pem"), QStringLiteral("-CAkey"), at("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
             at("server.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), at("server.ext")});
        run(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                                        QStringLiteral("-out"), at("release.key")});
        const QByteArray der = run(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"), at("release.key"),
                                                              QStringLiteral("-pubout"), QStringLiteral("-outform"),
                                                              QStringLiteral("DER")});
        k.releaseKeyPath = at("release.key");
        // The DER form of an Ed25519 public key is 44 bytes: a 12-byte algorithm header, then the
        // 32 raw key bytes kept here.
        k.releasePublic = der.right(32);
        k.ca = QSslCertificate::fromPath(at("ca.pem")).value(0);
        k.server = QSslCertificate::fromPath(at("server.pem")).value(0);
        QFile key(at("server.key"));
        key.open(QIODevice::ReadOnly);
        k.serverKey = QSslKey(key.readAll(), QSsl::Ec);
        return k;
    }();
    return keys;
}

// Ed25519 signs the message itself rather than a digest made beforehand, hence -rawin. The result
// is the raw binary signature, so it must be turned into text before it goes into feedXml().
QByteArray sign(const QString &file)
{
    return run(QStringLiteral("openssl"), {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"),
                                           Keys::get().releaseKeyPath, QStringLiteral("-rawin"), QStringLiteral("-in"), file});
}

// ---- server

HttpsServer::HttpsServer(const QSslCertificate &cert, const QSslKey &key)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(cert);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained each time.
        while (QTcpSocket *s = m_server.nextPendingConnection())
            serve(static_cast<QSslSocket *>(s));
    });
    // No port is given, so the system picks a free one and parallel test runs don't collide;
    // base() reports it.
    m_server.listen(QHostAddress::LocalHost);
}

QString HttpsServer::base() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
}

void HttpsServer::serve(QSslSocket *socket)
{
    // A request can arrive in several pieces. The handler's copy of this pointer keeps the bytes
    // between calls and frees them with the connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // For "GET /feed.xml HTTP/1.1" the second word, "/feed.xml", is the route key. A query
        // string stays part of it, so it must be in the registered path too.
        const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
        buffer->clear();
        const QString path = QString::fromLatin1(first.value(1));
        // Counted before the route lookup, so requests answered with 404 show up in hits() as
        // well.
        m_hits[path] += 1;
        const Reply reply = m_routes.value(path, Reply{404, "not here", {}, -1});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nConnection: close\r\n";
        // Announces the full body size even when the body is cut. With 1000 bytes and cutAfter
        // 300, the client is promised 1000, gets 300 and sees a broken transfer.
        if (reply.announce)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto &h : reply.headers)
            head += h.first + ": " + h.second + "\r\n";
        socket->write(head + "\r\n");
        socket->write(reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body);
        // Closes only after the pending writes have gone out; abort() here could lose the reply.
        socket->disconnectFromHost();
    });
}

// ---- releases

QByteArray makeArchive(const QString &workDir, const QString &version, qint64 extra, bool withExecutable,
                       const QByteArray &script)
{
    const QDir work(workDir);
    const QString folder = work.filePath(QStringLiteral("pack-") + version);
    // Clears what an earlier call with the same version left, such as a blob or an executable this
    // archive should lack.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/fonts"));
    if (withExecutable) {
        QFile exe(folder + QStringLiteral("/varno"));
        exe.open(QIODevice::WriteOnly);
        exe.write(script.isEmpty() ? "#!/bin/sh\necho varno " + version.toUtf8() + "\n" : script);
        exe.close();
        exe.setPermissions(exe.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    QFile marker(folder + QStringLiteral("/release.json"));
    marker.open(QIODevice::WriteOnly);
    marker.write("{\"version\":\"" + version.toUtf8() + "\"}\n");
    marker.close();
    QFile desktop(folder + QStringLiteral("/varno.desktop"));
    desktop.open(QIODevice::WriteOnly);
    desktop.write("[Desktop Entry]\nType=Application\nName=varno\nExec=varno %u\n");
    desktop.close();
    if (extra > 0) {
        QByteArray noise(extra, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run, and noise barely compresses, so the
        // archive stays about `extra` bytes long.
        QRandomGenerator gen(7);
        for (char &c : noise)
            c = char(gen.generate() & 0xff);
        QFile blob(folder + QStringLiteral("/fonts/blob.bin"));
        blob.open(QIODevice::WriteOnly);
        blob.write(noise);
    }
    const QString archive = work.filePath(QStringLiteral("varno-%1.tar.gz").arg(version));
    bool ok = false;
    // Packs from inside the folder, so entries sit at the archive's root as ./varno, without a
    // pack-<version> prefix. The archive stays in workDir, where sign() can read it.
    run(QStringLiteral("tar"), {QStringLiteral("-C"), folder, QStringLiteral("-czf"), archive, QStringLiteral(".")}, &ok);
    QFile f(archive);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QString installFake(const QString &root, const QString &version)
{
    const QString folder = QDir(root).filePath(QStringLiteral("varno-") + version);
    QDir().mkpath(folder);
    QFile exe(folder + QStringLiteral("/varno"));
    exe.open(QIODevice::WriteOnly);
    exe.write("#!/bin/sh\n");
    exe.close();
    exe.setPermissions(exe.permissions() | QFileDevice::ExeOwner);
    QFile marker(folder + QStringLiteral("/release.json"));
    marker.open(QIODevice::WriteOnly);
    marker.write("{\"version\":\"" + version.toUtf8() + "\"}\n");
    marker.close();
    const QString link = QDir(root).filePath(QStringLiteral("current"));
    // symlink() fails if the name exists, so the old link goes first; only the link is removed,
    // not the folder behind it. The latest call therefore decides what `current` points at. The
    // target is relative to root.
    QFile::remove(link);
    ::symlink(QFile::encodeName(QStringLiteral("varno-") + version).constData(), QFile::encodeName(link).constData());
    return folder + QStringLiteral("/varno");
}

// Fields are read by position and a missing one becomes empty. Length and signature are inserted
// unescaped, so they must already be fit for an attribute, as digits and base64 are.
QString feedXml(const QList<QStringList> &items)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<rss version=\"2.0\" xmlns:varno=\"urn:x-varno:update\"><channel><title>varno</title>\n");
    for (const QStringList &i : items) {
        xml += QStringLiteral("<item><varno:version>%1</varno:version>").arg(i.value(0).toHtmlEscaped());
        if (!i.value(1).isEmpty())
            xml += QStringLiteral("<varno:displayVersion>%1</varno:displayVersion>").arg(i.value(1).toHtmlEscaped());
        xml += QStringLiteral("<description>%1</description>").arg(i.value(2).toHtmlEscaped());
        // Passing the three values in one arg() call keeps a percent escape in the URL, such as
        // %20, from being taken for a placeholder.
        xml += QStringLiteral("<enclosure url=\"%1\" length=\"%2\" type=\"application/gzip\" varno:edSignature=\"%3\"/>")
                   .arg(i.value(3).toHtmlEscaped(), i.value(4), i.value(5));
        xml += QStringLiteral("</item>\n");
    }
    return xml + QStringLiteral("</channel></rss>\n");
}

update::Config configFor(const QString &feed, const QString &executable, const QString &recordPath)
{
    update::Config c;
    c.feed = QUrl(feed);
    c.publicKey = Keys::get().releasePublic;
    // Fixed, and independent of the version given to installFake().
    c.current = QVersionNumber::fromString(QStringLiteral("0.1.0"));
    c.executable = executable;
    c.recordPath = recordPath;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Added to the default authorities, so the loopback server's certificate verifies with peer
    // checking left on.
    tls.addCaCertificate(Keys::get().ca);
    c.tls = tls;
    c.transferTimeoutMs = 10000;
    c.relaunch = nullptr;
    return c;
}

} // namespace testkit
