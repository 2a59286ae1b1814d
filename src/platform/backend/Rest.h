#pragma once

#include "platform/backend/Config.h"
#include "platform/backend/Query.h"
#include "platform/backend/Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

namespace varno::backend {

class Auth;
class Http;

// Tables and procedures through the REST service (/rest/v1), as the signed-in user (or as the
// project key when nobody is signed in), so the server's row rules apply.
class Rest : public QObject {
    Q_OBJECT
public:
    Rest(const Config &config, Http &http, Auth &auth, QObject *parent = nullptr);

    // GET: the rows as a JSON array (BadReply when the answer is anything else).
    void select(const Query &query, QObject *context, Callback<QJsonArray> done);
    // POST with "Prefer: resolution=merge-duplicates": insert, or update the row whose
    // `onConflict` columns (comma-separated) match. The reply is not read.
    void upsert(const QString &table, const QJsonArray &rows, const QString &onConflict, QObject *context,
                Callback<void> done);
    // POST with "Prefer: resolution=ignore-duplicates": inserts the rows whose `onConflict`
    // columns match no row, and leaves a row that matches exactly as it is.
    void insertNew(const QString &table, const QJsonArray &rows, const QString &onConflict, QObject *context,
                   Callback<void> done);
    // PATCH of the rows the query's filters match. A query without filters is refused
    // (Invalid) rather than touching every row.
    void update(const Query &where, const QJsonObject &values, QObject *context, Callback<void> done);
    // The same PATCH with "Prefer: return=representation": the rows it changed, so a filter on a
    // column's old value makes a conditional update whose reply tells whether it matched.
    void updateRows(const Query &where, const QJsonObject &values, QObject *context, Callback<QJsonArray> done);
    // DELETE of the rows the query's filters match; refused without filters as for update.
    void remove(const Query &where, QObject *context, Callback<void> done);

    enum class Reply {
        Any,          // whatever JSON the procedure returns (null included)
        SingleObject, // exactly one JSON object ("Accept: application/vnd.pgrst.object+json")
    };
    // POST /rpc/<function> with the parameters as one JSON object.
    void rpc(const QString &function, const QJsonObject &params, Reply reply, QObject *context,
             Callback<QJsonValue> done);

private:
    void post(const QString &table, const QJsonArray &rows, const QString &onConflict, const QByteArray &prefer,
              QObject *context, Callback<void> done);
    void send(QByteArray method, const QString &path, const QByteArray &query, QByteArray body,
              QList<QPair<QByteArray, QByteArray>> headers, QObject *context,
              std::function<void(Result<QByteArray>)> done);

    Config config_;
    Http &http_;
    Auth &auth_;
};

} // namespace varno::backend
