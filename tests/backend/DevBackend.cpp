/*
 * Runs the backend executable as a child process and talks to it over HTTP. start() makes a new
 * temporary folder, launch() spawns the process on it and takes the URL and key from its first
 * output line, and request() builds on those two strings. Requests therefore need a successful
 * start() or restart() before them, and stop() clears both strings. signIn() chains the rest: it
 * asks for a code, polls the mailbox for it and trades it for tokens.
 */
#include "DevBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <sys/stat.h>

#ifndef VARNO_DEVBACKEND_EXE
#define VARNO_DEVBACKEND_EXE "varno-devbackend"
#endif

namespace varno::testing {

// An empty or unparsable body gives a null value, so callers can chain toObject() or toArray() on
// a failed reply and simply get an empty container.
QJsonValue DevBackend::Reply::json() const
{
    const QJsonDocument d = QJsonDocument::fromJson(body);
    if (d.isObject())
        return d.object();
    if (d.isArray())
        return d.array();
    return QJsonValue();
}

// The first match wins. An absent header and a header with an empty value look the same to the
// caller.
QByteArray DevBackend::Reply::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

DevBackend::DevBackend(DevBackendOptions options) : options_(std::move(options)) {}

DevBackend::~DevBackend() { stop(); }

QString DevBackend::dataDir() const { return dir_ ? dir_->filePath(QStringLiteral("data")) : QString(); }

QString DevBackend::log() const
{
    if (!dir_)
        return {};
    QFile f(dir_->filePath(QStringLiteral("server.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Looked up on each call. A variable that is set but empty counts as unset.
QString DevBackend::executable()
{
    const QString exe = qEnvironmentVariable("VARNO_DEVBACKEND");
    return exe.isEmpty() ? QStringLiteral(VARNO_DEVBACKEND_EXE) : exe;
}

bool DevBackend::isRunning() const { return process_ && process_->state() == QProcess::Running; }

bool DevBackend::start()
{
    // The old process has to be gone before the next line replaces dir_, because destroying a
    // QTemporaryDir deletes its folder.
    stop();
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varno-devbackend-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    // When the tests run as root, postgres runs as another account that must reach the folder.
    ::chmod(QFile::encodeName(dir_->path()).constData(), 0711);
    return launch();
}

bool DevBackend::restart()
{
    // Before the first start() there is no folder to reuse, so this becomes an ordinary start().
    if (!dir_)
        return start();
    stop();
    return launch();
}

bool DevBackend::launch()
{
    const QString exe = executable();
    process_ = std::make_unique<QProcess>();
    // QProcess truncates this file by default, so after restart() log() shows the new run alone.
    // It also keeps stderr out of the stdout parsed below.
    process_->setStandardErrorFile(dir_->filePath(QStringLiteral("server.log")));
    // Port 0 leaves the choice to the system, so the real port is known only from the printed URL
    // and can change on restart().
    QStringList args{QStringLiteral("--data"), dataDir(), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--jwt-exp"), QString::number(options_.jwtExpSecs),
                     QStringLiteral("--otp-interval"), QString::number(options_.otpIntervalSecs)};
    args += options_.extraArgs;
    process_->start(exe, args);
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(exe, process_->errorString());
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(90000);
    while (!deadline.hasExpired()) {
        // A child that dies early ends the wait at once instead of using up the 90 seconds.
        if (process_->state() != QProcess::Running)
            break;
        process_->waitForReadyRead(200);
        out += process_->readAllStandardOutput();
        // Output may arrive in pieces, so it is collected until one whole line is there.
        const qsizetype nl = out.indexOf('\n');
        if (nl < 0)
            continue;
        const QList<QByteArray> parts = out.left(nl).trimmed().split(' ');
        for (const QByteArray& p : parts) {
            // Both prefixes are 18 characters long, hence mid(18) in each branch. The two words
            // may come in either order and other words are ignored.
            if (p.startsWith("VARNO_BACKEND_URL="))
                url_ = QString::fromUtf8(p.mid(18));
            else if (p.startsWith("VARNO_BACKEND_KEY="))
                key_ = QString::fromUtf8(p.mid(18));
        }
        // The first line decides. If either value is missing from it, launch() fails right away
        // rather than reading on.
        if (!url_.isEmpty() && !key_.isEmpty())
            return true;
        error_ = QStringLiteral("unexpected first line: ") + QString::fromUtf8(out.left(nl));
        return false;
    }
    error_ = QStringLiteral("the stand-in did not become ready: ") + log();
    return false;
}

// Does nothing when no process exists, so the destructor, start() and restart() can call it in any
// state. The folder stays, which is what restart() and log() rely on.
void DevBackend::stop()
{
    if (process_) {
        if (process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(60000)) {
                process_->kill();
                process_->waitForFinished(5000);
            }
        }
        process_.reset();
    }
    url_.clear();
    key_.clear();
}

// Blocks the caller in a local event loop until the reply finishes or 60 seconds pass. The apikey
// header is set before the caller's headers, so a caller can replace it.
DevBackend::Reply DevBackend::request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                      const QString& bearer, const Headers& headers) const
{
    Reply out;
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(url_ + pathAndQuery));
    req.setRawHeader("apikey", key_.toUtf8());
    if (!bearer.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    bool haveType = false;
    for (const auto& h : headers) {
        req.setRawHeader(h.first, h.second);
        if (h.first.compare("content-type", Qt::CaseInsensitive) == 0)
            haveType = true;
    }
    // JSON is assumed only when there is a body and the caller named no type; uploads must pass
    // their own.
    if (!haveType && !body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // A reply that has already finished sends no further signal, and the loop would then run until
    // the timer.
    if (!reply->isFinished())
        loop.exec();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto& h : reply->rawHeaderPairs())
        out.headers.append(h);
    // An HTTP error such as 404 is not an error here: it has a status, and error stays empty.
    if (!reply->isFinished())
        out.error = QStringLiteral("timed out");
    else if (out.status == 0)
        out.error = reply->errorString();
    reply->abort();
    delete reply;
    return out;
}

QJsonArray DevBackend::mailbox(const QString& email) const
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("email"), email);
    return request("GET", QStringLiteral("/__dev/mailbox?") + q.toString(QUrl::FullyEncoded)).json().toArray();
}

// Looks at least once, even with a timeout of 0, and takes the last mail, so a newer code wins
// over an older one.
QString DevBackend::lastCode(const QString& email, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        const QJsonArray mails = mailbox(email);
        if (!mails.isEmpty())
            return mails.last().toObject().value(QStringLiteral("code")).toString();
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return {};
}

// On failure ok stays false and error names the step that failed. Later steps are not tried.
DevBackend::Session DevBackend::signIn(const QString& email) const
{
    Session s;
    s.email = email;
    Reply r = request("POST", QStringLiteral("/auth/v1/otp"),
                      QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("create_user"), true}}).toJson());
    if (r.status != 200) {
        s.error = QStringLiteral("otp: %1 %2").arg(r.status).arg(QString::fromUtf8(r.body));
        return s;
    }
    const QString code = lastCode(email);
    if (code.isEmpty()) {
        s.error = QStringLiteral("no code in the mailbox");
        return s;
    }
    r = request("POST", QStringLiteral("/auth/v1/verify"),
                QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), QStringLiteral("email")}}).toJson());
    if (r.status != 200) {
        s.error = QStringLiteral("verify: %1 %2").arg(r.status).arg(QString::fromUtf8(r.body));
        return s;
    }
    s.raw = r.json().toObject();
    s.accessToken = s.raw.value(QStringLiteral("access_token")).toString();
    s.refreshToken = s.raw.value(QStringLiteral("refresh_token")).toString();
    s.userId = s.raw.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    s.ok = !s.accessToken.isEmpty() && !s.userId.isEmpty();
    if (!s.ok)
        s.error = QStringLiteral("verify answer without a session");
    return s;
}

} // namespace varno::testing
