/*
 * Turns table queries, row writes and procedure calls into HTTP requests under the project's
 * /rest/v1/ path and hands the results to callbacks. The public calls go through send(), which
 * checks the configuration, gets a bearer token from Auth and then passes the request to Http.
 * They bind the callback to the caller's context themselves and give send() no context of its own.
 * Errors from the token or the request are passed on, and updates and deletes without a filter are
 * refused before anything is sent.
 */
#include "platform/backend/Rest.h"

#include "platform/backend/Auth.h"
#include "platform/backend/Guard.h"
#include "platform/backend/Http.h"

#include <QJsonDocument>

namespace varno::backend {

using detail::guard;
using detail::later;

namespace {

// Parses any JSON text, scalars and null included (QJsonDocument alone takes only objects and
// arrays). An empty body reads as null.
Result<QJsonValue> parseJson(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError err{};
    // The brackets turn any value into an array: a body of 5 is parsed as [5] and element 0 is
    // returned.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &err);
    // The size check catches text that becomes valid through the brackets alone: "1,2" parses as
    // [1,2], which has two elements and is refused.
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return Error::make(Error::Kind::BadReply,
                           QStringLiteral("reply is not JSON: ") + QString::fromUtf8(body.left(200)));
    return doc.array().at(0);
}

// In PostgREST the query string selects the rows, so a PATCH or DELETE without a filter would
// reach the whole table.
Error refusedWithoutFilter(const QString &what, const QString &table)
{
    return Error::make(Error::Kind::Invalid, what + QStringLiteral(" of ") + table + QStringLiteral(" without a filter refused"));
}

} // namespace

Rest::Rest(const Config &config, Http &http, Auth &auth, QObject *parent)
    : QObject(parent), config_(config), http_(http), auth_(auth)
{
}

// Expects path and query already percent-encoded. The method, body and headers are held by the
// token callback, because the request is built when the token arrives.
void Rest::send(QByteArray method, const QString &path, const QByteArray &query, QByteArray body,
                QList<QPair<QByteArray, QByteArray>> headers, QObject *context,
                std::function<void(Result<QByteArray>)> done)
{
    auto g = guard<QByteArray>(context, std::move(done));
    if (!config_.configured())
        return later(this, g, Result<QByteArray>(Error::make(Error::Kind::NotConfigured, QStringLiteral("backend not configured"))));
    auth_.bearer(this, [this, g, method = std::move(method), path, query, body = std::move(body),
                        headers = std::move(headers)](Result<QString> token) {
        // Without a token no request is made; the caller gets Auth's error.
        if (!token)
            return g(token.error());
        QUrl url = config_.url;
        // TolerantMode keeps the escapes made by the callers: a table "a b" arrives as "a%20b" and
        // stays so.
        url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral("/rest/v1/") + path, QUrl::TolerantMode);
        if (!query.isEmpty())
            url.setQuery(QString::fromLatin1(query), QUrl::TolerantMode);
        HttpRequest req{method, url, headers, body};
        // Prepending twice puts apikey first and Authorization second, ahead of the caller's
        // headers.
        req.headers.prepend(QPair<QByteArray, QByteArray>("Authorization", "Bearer " + token.value().toUtf8()));
        req.headers.prepend(QPair<QByteArray, QByteArray>("apikey", config_.key.toUtf8()));
        req.headers.append(QPair<QByteArray, QByteArray>("X-Client-Info", "varno/" VARNO_VERSION));
        http_.send(req, this, [g](Result<HttpReply> r) {
            if (!r)
                return g(r.error());
            g(std::move(r.value().body));
        });
    });
}

void Rest::select(const Query &query, QObject *context, Callback<QJsonArray> done)
{
    auto g = guard(context, std::move(done));
    send("GET", QString::fromLatin1(QUrl::toPercentEncoding(query.table())), query.encoded(true), {},
         {{"Accept", "application/json"}}, nullptr, [g](Result<QByteArray> r) {
             if (!r)
                 return g(r.error());
             auto v = parseJson(r.value());
             if (!v)
                 return g(v.error());
             // An empty body reads as null and so ends here as an error; a query without matches
             // has to answer with [].
             if (!v.value().isArray())
                 return g(Error::make(Error::Kind::BadReply, QStringLiteral("select reply is not a JSON array")));
             g(v.value().toArray());
         });
}

// With merge-duplicates PostgREST updates a row that already exists, using the values sent.
void Rest::upsert(const QString &table, const QJsonArray &rows, const QString &onConflict, QObject *context,
                  Callback<void> done)
{
    post(table, rows, onConflict, "resolution=merge-duplicates,return=minimal", context, std::move(done));
}

// With ignore-duplicates a row that already exists is left as it is, and the call still succeeds.
void Rest::insertNew(const QString &table, const QJsonArray &rows, const QString &onConflict, QObject *context,
                     Callback<void> done)
{
    post(table, rows, onConflict, "resolution=ignore-duplicates,return=minimal", context, std::move(done));
}

void Rest::post(const QString &table, const QJsonArray &rows, const QString &onConflict, const QByteArray &prefer,
                QObject *context, Callback<void> done)
{
    auto g = guard(context, std::move(done));
    // Nothing to write counts as success without a request, reported through later() like the
    // refusals.
    if (rows.isEmpty())
        return later(this, g, Result<void>());
    QByteArray query;
    // Names the columns that decide what a duplicate is. Left out, PostgREST goes by the primary
    // key.
    if (!onConflict.isEmpty())
        query = Query::encodeParams({{QStringLiteral("on_conflict"), onConflict}});
    send("POST", QString::fromLatin1(QUrl::toPercentEncoding(table)), query,
         QJsonDocument(rows).toJson(QJsonDocument::Compact),
         {{"Content-Type", "application/json"}, {"Prefer", prefer}}, nullptr,
         [g](Result<QByteArray> r) {
             if (!r)
                 return g(r.error());
             g(Result<void>());
         });
}

void Rest::update(const Query &where, const QJsonObject &values, QObject *context, Callback<void> done)
{
    auto g = guard(context, std::move(done));
    const QByteArray filters = where.encoded(false);
    // The encoded filters are checked, not the query object, so the test covers exactly what would
    // be sent.
    if (filters.isEmpty())
        return later(this, g, Result<void>(refusedWithoutFilter(QStringLiteral("update"), where.table())));
    send("PATCH", QString::fromLatin1(QUrl::toPercentEncoding(where.table())), filters,
         QJsonDocument(values).toJson(QJsonDocument::Compact),
         {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}}, nullptr, [g](Result<QByteArray> r) {
             if (!r)
                 return g(r.error());
             g(Result<void>());
         });
}

// Like update(), but return=representation makes the server send back the changed rows. When no
// row matches, the array is empty and the call succeeds, so the caller can tell from it whether
// something changed.
void Rest::updateRows(const Query &where, const QJsonObject &values, QObject *context, Callback<QJsonArray> done)
{
    auto g = guard(context, std::move(done));
    const QByteArray filters = where.encoded(false);
    if (filters.isEmpty())
        return later(this, g, Result<QJsonArray>(refusedWithoutFilter(QStringLiteral("update"), where.table())));
    send("PATCH", QString::fromLatin1(QUrl::toPercentEncoding(where.table())), filters,
         QJsonDocument(values).toJson(QJsonDocument::Compact),
         {{"Content-Type", "application/json"}, {"Accept", "application/json"}, {"Prefer", "return=representation"}},
         nullptr, [g](Result<QByteArray> r) {
             if (!r)
                 return g(r.error());
             auto v = parseJson(r.value());
             if (!v)
                 return g(v.error());
             if (!v.value().isArray())
                 return g(Error::make(Error::Kind::BadReply, QStringLiteral("update reply is not a JSON array")));
             g(v.value().toArray());
         });
}

// Takes the same filter check as the updates. The server is asked for no body, so success means
// the request was accepted, not that a row existed.
void Rest::remove(const Query &where, QObject *context, Callback<void> done)
{
    auto g = guard(context, std::move(done));
    const QByteArray filters = where.encoded(false);
    if (filters.isEmpty())
        return later(this, g, Result<void>(refusedWithoutFilter(QStringLiteral("delete"), where.table())));
    send("DELETE", QString::fromLatin1(QUrl::toPercentEncoding(where.table())), filters, {},
         {{"Prefer", "return=minimal"}}, nullptr, [g](Result<QByteArray> r) {
             if (!r)
                 return g(r.error());
             g(Result<void>());
         });
}

// Calls a database procedure with its arguments as one JSON object in the body.
void Rest::rpc(const QString &function, const QJsonObject &params, Reply reply, QObject *context,
               Callback<QJsonValue> done)
{
    auto g = guard(context, std::move(done));
    // This media type makes PostgREST answer with the object itself instead of an array around it.
    const QByteArray accept = reply == Reply::SingleObject ? "application/vnd.pgrst.object+json" : "application/json";
    send("POST", QStringLiteral("rpc/") + QString::fromLatin1(QUrl::toPercentEncoding(function)), {},
         QJsonDocument(params).toJson(QJsonDocument::Compact),
         {{"Content-Type", "application/json"}, {"Accept", accept}}, nullptr, [g, reply](Result<QByteArray> r) {
             if (!r)
                 return g(r.error());
             auto v = parseJson(r.value());
             if (!v)
                 return g(v.error());
             // Other reply kinds let any JSON value through, including the null that an empty body
             // gives; here null, a scalar or an array is an error.
             if (reply == Reply::SingleObject && !v.value().isObject())
                 return g(Error::make(Error::Kind::BadReply, QStringLiteral("procedure reply is not one JSON object")));
             g(v.value());
         });
}

} // namespace varno::backend
