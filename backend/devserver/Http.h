// Minimal HTTP/1.1 request parsing and response writing for the stand-in.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace devbackend {

struct HttpRequest {
    QByteArray method;
    QByteArray target;            // as sent: path plus query
    QString path;                 // percent-decoded path
    QList<QPair<QString, QString>> query;   // decoded, in order
    QList<QPair<QByteArray, QByteArray>> headers;   // names lower-cased
    QByteArray body;
    bool keepAlive = true;

    QByteArray header(const QByteArray& lowerName) const;
    QString queryValue(const QString& key) const;
    bool hasQuery(const QString& key) const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray serialize(bool keepAlive) const;
    static QByteArray reason(int status);
};

// Incremental parser: feed bytes as they arrive; a request is done when state() is Done.
class HttpParser {
public:
    enum class State { Incomplete, Done, Error };
    struct Limits {
        qsizetype maxHeaderBytes = 64 * 1024;
        qsizetype maxBodyBytes = 8 * 1024 * 1024;
    };

    explicit HttpParser(Limits limits) : limits_(limits) {}

    // Consumes from buf what belongs to this request.
    State feed(QByteArray& buf);
    State state() const { return state_; }
    int errorStatus() const { return errorStatus_; }
    QString errorText() const { return errorText_; }
    // After a refused body: how many of its bytes the client may still send.
    qsizetype announcedBodyBytes() const { return contentLength_; }
    // The head is in and the body is still to come; the request as far as it is known.
    bool headComplete() const { return haveHead_; }
    const HttpRequest& pending() const { return req_; }
    HttpRequest take();
    void reset();

    // Headers of a request whose head is complete in buf, without consuming; for upgrade checks.
    static bool peekHead(const QByteArray& buf, HttpRequest* out, qsizetype* headLength);

private:
    State fail(int status, const QString& text);
    static bool parseHead(const QByteArray& head, HttpRequest* out, QString* error);

    Limits limits_;
    State state_ = State::Incomplete;
    bool haveHead_ = false;
    bool chunked_ = false;
    qsizetype contentLength_ = 0;
    int errorStatus_ = 0;
    QString errorText_;
    HttpRequest req_;
};

} // namespace devbackend
