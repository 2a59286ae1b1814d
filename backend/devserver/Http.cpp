/*
 * Turns raw connection bytes into HTTP/1.x requests and responses back into bytes, without
 * touching a socket itself. The caller appends received data to a buffer and calls
 * HttpParser::feed, which removes what it has used and reports Incomplete, Done or Error. take()
 * then hands over the finished request and resets the parser, so the bytes left in the buffer can
 * start the next request on the same connection. Head, chunk and body sizes are bounded, and each
 * refusal carries the status to answer with.
 */
#include "Http.h"

#include <QUrl>

namespace devbackend {

// Compares exactly, so the name must be given in lower case, the form parseHead stores. Of
// repeated headers the first one wins, and a missing one gives an empty value.
QByteArray HttpRequest::header(const QByteArray& lowerName) const
{
    for (const auto& h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

// Returns the first match. A missing key and a key with an empty value look the same here;
// hasQuery tells them apart.
QString HttpRequest::queryValue(const QString& key) const
{
    for (const auto& q : query)
        if (q.first == key)
            return q.second;
    return {};
}

bool HttpRequest::hasQuery(const QString& key) const
{
    for (const auto& q : query)
        if (q.first == key)
            return true;
    return false;
}

// Replaces a header of the same name in any letter case, keeping its place and spelling, or else
// appends it.
void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    headers.append({name, value});
}

QByteArray HttpResponse::reason(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Writes the complete response. Content-Length is taken from the body itself, and a body without a
// declared type is labelled as JSON, which is why handlers that answer with JSON set no type.
QByteArray HttpResponse::serialize(bool keepAlive) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    bool haveType = false;
    for (const auto& h : headers) {
        if (h.first.compare("content-type", Qt::CaseInsensitive) == 0)
            haveType = true;
        out += h.first + ": " + h.second + "\r\n";
    }
    if (!haveType && !body.isEmpty())
        out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

// Parses the head without its closing blank line. On failure it returns false with a reason, and
// out may already be partly filled.
bool HttpParser::parseHead(const QByteArray& head, HttpRequest* out, QString* error)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) {
        *error = QStringLiteral("empty request");
        return false;
    }
    QByteArray requestLine = lines.first().trimmed();
    const QList<QByteArray> parts = requestLine.split(' ');
    // Exactly three parts are required, as in "GET /auth/v1/user HTTP/1.1", and the target must
    // start with a slash, so absolute URLs and "*" are refused.
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.") || parts[0].isEmpty() || !parts[1].startsWith('/')) {
        *error = QStringLiteral("malformed request line");
        return false;
    }
    for (char c : parts[0])
        if (c < 'A' || c > 'Z') {
            *error = QStringLiteral("malformed method");
            return false;
        }
    out->method = parts[0];
    out->target = parts[1];
    // HTTP/1.1 keeps the connection open by default and 1.0 does not; the Connection header may
    // override either below.
    out->keepAlive = parts[2] != "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon as well as one with nothing before it.
        if (colon <= 0) {
            *error = QStringLiteral("malformed header line");
            return false;
        }
        QByteArray name = line.left(colon).trimmed().toLower();
        if (name.contains(' ')) {
            *error = QStringLiteral("malformed header name");
            return false;
        }
        // The split is at the first colon only, so "Host: localhost:8000" keeps its port. Repeated
        // headers are stored as separate entries.
        out->headers.append({name, line.mid(colon + 1).trimmed()});
    }
    const QByteArray conn = out->header("connection").toLower();
    if (conn.contains("close"))
        out->keepAlive = false;
    else if (conn.contains("keep-alive"))
        out->keepAlive = true;

    // The target is split while still encoded. Decoding first would turn a %3F in the path into a
    // question mark and cut the path there; the same holds for %26 and %3D in the query.
    const qsizetype q = out->target.indexOf('?');
    const QByteArray rawPath = q < 0 ? out->target : out->target.left(q);
    out->path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0) {
        const QList<QByteArray> items = out->target.mid(q + 1).split('&');
        for (const QByteArray& item : items) {
            if (item.isEmpty())
                continue;
            // Splits at the first equals sign: "a=b=c" gives key a and value "b=c". An item
            // without one becomes a key with an empty value.
            const qsizetype eq = item.indexOf('=');
            QByteArray k = eq < 0 ? item : item.left(eq);
            QByteArray v = eq < 0 ? QByteArray() : item.mid(eq + 1);
            // The plus sign has to be replaced before percent-decoding, so that "a+b%2Bc" becomes
            // "a b+c" and the encoded plus survives.
            k.replace('+', ' ');
            v.replace('+', ' ');
            out->query.append({QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v)});
        }
    }
    return true;
}

// Reads a head without consuming it, so the caller can look at a request before choosing how to
// handle it. It returns false both for an unfinished and for a malformed head, and headLength is
// set only on success, counting the blank line.
bool HttpParser::peekHead(const QByteArray& buf, HttpRequest* out, qsizetype* headLength)
{
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    QString error;
    *out = HttpRequest();
    if (!parseHead(buf.left(end), out, &error))
        return false;
    *headLength = end + 4;
    return true;
}

// The error is sticky: feed() returns it unchanged until reset() is called.
HttpParser::State HttpParser::fail(int status, const QString& text)
{
    state_ = State::Error;
    errorStatus_ = status;
    errorText_ = text;
    return state_;
}

// Can be called again whenever more bytes arrive. Progress is kept in the members, and used bytes
// are removed from buf, so the caller must keep the remainder and append to it.
HttpParser::State HttpParser::feed(QByteArray& buf)
{
    if (state_ != State::Incomplete)
        return state_;
    if (!haveHead_) {
        // Tolerate stray line breaks between keep-alive requests.
        while (buf.startsWith("\r\n"))
            buf.remove(0, 2);
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0) {
            // Without this check a client that never sends the blank line could make the buffer
            // grow without end.
            if (buf.size() > limits_.maxHeaderBytes)
                return fail(431, QStringLiteral("request head too large"));
            return state_;
        }
        if (end > limits_.maxHeaderBytes)
            return fail(431, QStringLiteral("request head too large"));
        QString error;
        if (!parseHead(buf.left(end), &req_, &error))
            return fail(400, error);
        buf.remove(0, end + 4);
        // Marks the head as consumed, so later calls go straight on to the body.
        haveHead_ = true;
        const QByteArray te = req_.header("transfer-encoding").toLower();
        const QByteArray cl = req_.header("content-length");
        // Transfer-Encoding is looked at first; when it is present, Content-Length is ignored.
        if (!te.isEmpty()) {
            if (te != "chunked")
                return fail(501, QStringLiteral("unsupported transfer encoding"));
            chunked_ = true;
        } else if (!cl.isEmpty()) {
            bool ok = false;
            contentLength_ = cl.toLongLong(&ok);
            if (!ok || contentLength_ < 0)
                return fail(400, QStringLiteral("malformed content-length"));
            // The declared length is checked before the body arrives, so an oversized upload is
            // refused without being buffered.
            if (contentLength_ > limits_.maxBodyBytes)
                return fail(413, QStringLiteral("request body too large"));
        }
    }
    if (chunked_) {
        for (;;) {
            const qsizetype lineEnd = buf.indexOf("\r\n");
            if (lineEnd < 0) {
                // A size line is short, so a kilobyte without a line end is not a chunk header.
                if (buf.size() > 1024)
                    return fail(400, QStringLiteral("malformed chunk"));
                return state_;
            }
            QByteArray sizeText = buf.left(lineEnd);
            // Anything after a semicolon is a chunk extension and is dropped.
            const qsizetype semi = sizeText.indexOf(';');
            if (semi >= 0)
                sizeText.truncate(semi);
            bool ok = false;
            // Chunk sizes are hexadecimal: "1a" means 26 bytes.
            const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return fail(400, QStringLiteral("malformed chunk size"));
            if (req_.body.size() + size > limits_.maxBodyBytes)
                return fail(413, QStringLiteral("request body too large"));
            if (size == 0) {
                // Trailers are not used; wait for the final empty line.
                const qsizetype end = buf.indexOf("\r\n\r\n", lineEnd);
                // The search starts at the line end of the size line itself, so "0\r\n\r\n"
                // without trailers matches at once: it is found at 1, and 5 bytes are removed.
                if (end < 0)
                    return buf.size() > 8192 ? fail(400, QStringLiteral("malformed trailer")) : state_;
                buf.remove(0, end + 4);
                state_ = State::Done;
                return state_;
            }
            // Nothing of an incomplete chunk is consumed; its size line is simply read again on
            // the next call.
            if (buf.size() < lineEnd + 2 + size + 2)
                return state_;
            req_.body += buf.mid(lineEnd + 2, size);
            if (buf.mid(lineEnd + 2 + size, 2) != "\r\n")
                return fail(400, QStringLiteral("malformed chunk"));
            // Removes size line, data and closing line break. For "5\r\nhello\r\n" that is 1 + 2 +
            // 5 + 2 = 10 bytes.
            buf.remove(0, lineEnd + 2 + size + 2);
        }
    }
    // Without a Content-Length the value is 0, so such a request is done as soon as its head is
    // parsed.
    if (buf.size() < contentLength_)
        return state_;
    req_.body = buf.left(contentLength_);
    buf.remove(0, contentLength_);
    state_ = State::Done;
    return state_;
}

// Meant for after Done. The reset is needed because moving leaves req_ unspecified and the parser
// would otherwise stay in Done.
HttpRequest HttpParser::take()
{
    HttpRequest r = std::move(req_);
    reset();
    return r;
}

// Clears every per-request field; a leftover chunked_ or contentLength_ would make the next
// request wait for a body it does not have.
void HttpParser::reset()
{
    state_ = State::Incomplete;
    haveHead_ = false;
    chunked_ = false;
    contentLength_ = 0;
    errorStatus_ = 0;
    errorText_.clear();
    req_ = HttpRequest();
}

} // namespace devbackend
