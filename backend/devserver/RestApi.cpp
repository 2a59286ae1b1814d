// /rest/v1: the part of PostgREST's URL grammar the app and the official client use. Every
// request runs in its own transaction as the caller's role with the caller's JWT claims set,
// so the tables' row-level security decides what is seen and written.
#include "RestQuery.h"
#include "Server.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace devbackend {

namespace {

QJsonValue orNull(const QString& s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); }

HttpResponse pgrstError(int status, const QString& code, const QString& message, const QString& details = {}, const QString& hint = {})
{
    HttpResponse r;
    r.status = status;
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), code},
                                       {QStringLiteral("details"), orNull(details)},
                                       {QStringLiteral("hint"), orNull(hint)},
                                       {QStringLiteral("message"), message}})
                 .toJson(QJsonDocument::Compact);
    return r;
}

struct Prefer {
    QString ret = QStringLiteral("minimal");
    QString resolution;
    bool missingDefault = false;
};

// Header names are compared in lower case. Items may be spread over several Prefer headers or
// separated by commas within one, so both levels are walked; a later item overrides an earlier one
// and unknown items are ignored. From return=representation the first 7 characters are cut,
// leaving representation.
Prefer parsePrefer(const HttpRequest& req)
{
    Prefer p;
    for (const auto& h : req.headers) {
        if (h.first != "prefer")
            continue;
        for (const QByteArray& raw : h.second.split(',')) {
            const QString t = QString::fromUtf8(raw.trimmed());
            if (t.startsWith(QLatin1String("return=")))
                p.ret = t.mid(7);
            else if (t.startsWith(QLatin1String("resolution=")))
                p.resolution = t.mid(11);
            else if (t == QLatin1String("missing=default"))
                p.missingDefault = true;
        }
    }
    return p;
}

bool wantsObject(const HttpRequest& req)
{
    return req.header("accept").contains("application/vnd.pgrst.object");
}

// Maps a SQLSTATE to the HTTP status. Exact codes have to be tested before the class prefixes that
// contain them: 25006 gives 405 although class 25 gives 500, and P0001 gives 400 although P0 gives
// 500. A code that matches nothing, such as 22P02 for a malformed value, ends as 400.
int statusFor(const QString& s, bool anon)
{
    if (s.startsWith(QLatin1String("08")))
        return 503;
    if (s == QLatin1String("23503") || s == QLatin1String("23505"))
        return 409;
    if (s == QLatin1String("25006"))
        return 405;
    if (s == QLatin1String("42883") || s == QLatin1String("42P01"))
        return 404;
    // A refused privilege is 401 for the anon role, where signing in may help, and 403 for a
    // caller who already has another role.
    if (s == QLatin1String("42501"))
        return anon ? 401 : 403;
    if (s == QLatin1String("P0001"))
        return 400;
    if (s.startsWith(QLatin1String("0L")) || s.startsWith(QLatin1String("0P")) || s.startsWith(QLatin1String("28")))
        return 403;
    if (s.startsWith(QLatin1String("53")))
        return 503;
    if (s.startsWith(QLatin1String("54")))
        return 413;
    for (const char* c : {"09", "25", "2D", "38", "39", "3B", "40", "55", "57", "58", "F0", "HV", "XX", "P0"})
        if (s.startsWith(QLatin1String(c)))
            return 500;
    if (s == QLatin1String("42P17"))
        return 500;
    return 400;
}

} // namespace

HttpResponse Server::pgError(const PgError& e, const Caller& caller) const
{
    return pgrstError(statusFor(e.sqlstate, caller.role == QLatin1String("anon")), e.sqlstate, e.message, e.detail, e.hint);
}

// Settles the caller first, then the schema, then the path, so a bad token is reported before a
// bad path or table name. The Caller built here is handed down through restRpc or restTable to
// restQuery, which opens the transaction with it.
HttpResponse Server::rest(const HttpRequest& req, const QString& sub)
{
    Caller caller;
    const QByteArray tok = bearer(req);
    // No token, or the publishable key sent as the bearer token, means the anonymous role. The key
    // has to be compared before callerFromToken, which would otherwise check it as a JWT.
    if (tok.isEmpty() || tok == publishableKey_) {
        caller = anonCaller();
    } else {
        switch (callerFromToken(tok, &caller)) {
        case Jwt::Check::Valid:
            break;
        case Jwt::Check::Expired:
            return pgrstError(401, QStringLiteral("PGRST303"), QStringLiteral("JWT expired"));
        case Jwt::Check::Malformed:
            return pgrstError(401, QStringLiteral("PGRST301"), QStringLiteral("Expected 3 parts in JWT; got ") + QString::number(tok.count('.') + 1));
        case Jwt::Check::BadSignature:
            return pgrstError(401, QStringLiteral("PGRST301"), QStringLiteral("JWSError JWSInvalidSignature"));
        }
    }
    for (const char* h : {"accept-profile", "content-profile"}) {
        const QByteArray v = req.header(h);
        if (!v.isEmpty() && v != "public")
            return pgrstError(406, QStringLiteral("PGRST106"), QStringLiteral("The schema must be one of the following: public"),
                              QStringLiteral("Invalid schema: ") + QString::fromUtf8(v));
    }
    QString path = sub;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty()) {
        HttpResponse r;
        r.body = R"({"swagger":"2.0","info":{"title":"varno-devbackend"}})";
        return r;
    }
    if (path.startsWith(QLatin1String("rpc/")))
        return restRpc(req, caller, path.mid(4));
    if (path.contains(QLatin1Char('/')))
        return pgrstError(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));
    return restTable(req, caller, path);
}

// Runs one statement in its own transaction and shapes the answer. When a body is wanted, column 0
// of each row must already be finished JSON text, since rows are joined without being parsed:
// {"id":1} and {"id":2} become [{"id":1},{"id":2}], and no rows become []. okStatus applies to
// success only.
HttpResponse Server::restQuery(const Caller& caller, const QByteArray& sql, const PgParams& params, int okStatus,
                               bool wantBody, bool singleObject, bool rawScalar)
{
    PgError err;
    if (!beginAs(caller, &err))
        return pgError(err, caller);
    PgResult r = db_.exec(sql, params);
    if (!r.ok()) {
        err = r.error();
        rollback();
        return pgError(err, caller);
    }
    // Checked before the commit, so a write that touched no row or two rows while the client asked
    // for a single object is undone, not merely reported as an error.
    if (singleObject && r.rows() != 1) {
        rollback();
        return pgrstError(406, QStringLiteral("PGRST116"), QStringLiteral("Cannot coerce the result to a single JSON object"),
                          QStringLiteral("The result contains %1 rows").arg(r.rows()));
    }
    // Deferred constraints are checked at commit, so a statement that ran without error can still
    // fail here; the success response is built only afterwards.
    if (!commit(&err))
        return pgError(err, caller);
    HttpResponse resp;
    resp.status = okStatus;
    if (rawScalar) {
        resp.body = r.rows() > 0 && !r.isNull(0, 0) ? r.raw(0, 0) : QByteArray("null");
        return resp;
    }
    const int n = r.rows();
    resp.setHeader("Content-Range", n > 0 ? QByteArray("0-") + QByteArray::number(n - 1) + "/*" : QByteArray("*/*"));
    if (!wantBody) {
        if (okStatus == 200)
            resp.status = 204;
        return resp;
    }
    if (singleObject) {
        resp.body = r.raw(0, 0);
        resp.setHeader("Content-Type", "application/vnd.pgrst.object+json; charset=utf-8");
        return resp;
    }
    QByteArray body = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            body += ',';
        body += r.raw(i, 0);
    }
    body += ']';
    resp.body = body;
    return resp;
}

// Parses select and filters first, as the methods share them, then branches by method. RestQuery
// builds the SQL and holds the filter values; restQuery runs it. The body of a PATCH or POST
// reaches the database as one JSON parameter, so Qt's parse only checks it and supplies column
// names.
HttpResponse Server::restTable(const HttpRequest& req, const Caller& caller, const QString& tableName)
{
    const TableInfo* table = schema_.table(QStringLiteral("public"), tableName);
    if (!table)
        return pgrstError(404, QStringLiteral("PGRST205"), QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName));

    RestQuery q(schema_, *table);
    RestError qe;
    if (!q.parseSelect(req.queryValue(QStringLiteral("select")), &qe) || !q.parseFilters(req.query, &qe))
        return pgrstError(qe.status, qe.code, qe.message, qe.details, qe.hint);

    const bool object = wantsObject(req);
    if (req.method == "GET" || req.method == "HEAD") {
        if (!q.parseOrder(req.queryValue(QStringLiteral("order")), &qe) || !q.parseLimit(req.queryValue(QStringLiteral("limit")), req.queryValue(QStringLiteral("offset")), &qe))
            return pgrstError(qe.status, qe.code, qe.message, qe.details, qe.hint);
        QByteArray sql;
        if (!q.selectSql(&sql, &qe))
            return pgrstError(qe.status, qe.code, qe.message, qe.details, qe.hint);
        return restQuery(caller, sql, q.params(), 200, true, object, false);
    }

    const Prefer prefer = parsePrefer(req);
    const bool representation = prefer.ret == QLatin1String("representation");

    if (req.method == "DELETE") {
        QByteArray sql;
        if (!q.deleteSql(representation, &sql, &qe))
            return pgrstError(qe.status, qe.code, qe.message, qe.details, qe.hint);
        // Without a body there is nothing to shape as one object, so the exactly-one-row test is
        // switched off and the row count cannot roll the delete back.
        return restQuery(caller, sql, q.params(), representation ? 200 : 204, representation, object && representation, false);
    }

    if (req.method != "POST" && req.method != "PATCH")
        return pgrstError(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: ") + QString::fromLatin1(req.method));

    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(req.body, &perr);
    if (perr.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
        return pgrstError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));

    if (req.method == "PATCH") {
        if (!doc.isObject())
            return pgrstError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
        QByteArray sql;
        if (!q.updateSql(doc.object().keys(), representation, &sql, &qe))
            return pgrstError(qe.status, qe.code, qe.message, qe.details, qe.hint);
        PgParams params = q.params();
        // The body must be appended last: updateSql has already written its placeholder as one
        // more than the number of filter parameters. With two filters the body is $3.
        params.append(req.body);
        return restQuery(caller, sql, params, representation ? 200 : 204, representation, object && representation, false);
    }

    // POST: insert, or upsert with a resolution.
    QStringList keys;
    QByteArray rows = req.body;
    if (doc.isObject()) {
        keys = doc.object().keys();
        rows = '[' + req.body + ']';
    } else {
        // The column list is the union of the keys of all rows, in order of first appearance. For
        // [{"a":1},{"b":2}] it is a, b, and each row gets NULL for the key it lacks. A column
        // named in no row stays out of the insert and takes its table default.
        for (const QJsonValue& v : doc.array()) {
            if (!v.isObject())
                return pgrstError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
            for (const QString& k : v.toObject().keys())
                if (!keys.contains(k))
                    keys.append(k);
        }
        if (doc.array().isEmpty()) {
            HttpResponse r;
            r.status = 201;
            if (representation)
                r.body = "[]";
            return r;
        }
    }
    const QString columnsParam = req.queryValue(QStringLiteral("columns"));
    if (!columnsParam.isEmpty()) {
        // An explicit list replaces the keys found in the body: body keys outside it are not
        // written, and a listed column that a row lacks is inserted as NULL.
        keys.clear();
        for (QString c : columnsParam.split(QLatin1Char(','))) {
            c = c.trimmed();
            if (c.startsWith(QLatin1Char('"')) && c.endsWith(QLatin1Char('"')) && c.size() >= 2)
                c = c.mid(1, c.size() - 2);
            keys.append(c);
        }
    }
    QStringList conflict;
    const QString onConflict = req.queryValue(QStringLiteral("on_conflict"));
    // on_conflict counts only together with a resolution. Without that parameter the primary key
    // is the conflict target; if the list is then empty, insertSql writes no conflict clause and a
    // duplicate fails with 23505, sent as 409.
    if (!prefer.resolution.isEmpty()) {
        if (prefer.resolution != QLatin1String("merge-duplicates") && prefer.resolution != QLatin1String("ignore-duplicates"))
            return pgrstError(400, QStringLiteral("PGRST100"), QStringLiteral("unknown resolution ") + prefer.resolution);
        conflict = onConflict.isEmpty() ? table->primaryKey : onConflict.split(QLatin1Char(','));
        for (QString& c : conflict)
            c = c.trimmed();
    }
    QByteArray sql;
    if (!q.insertSql(keys, conflict, prefer.resolution == QLatin1String("merge-duplicates"), representation, &sql, &qe))
        return pgrstError(qe.status, qe.code, qe.message, qe.details, qe.hint);
    PgParams params = q.params();
    params.append(rows);
    return restQuery(caller, sql, params, 201, representation, object && representation, false);
}

// Chooses an overload by argument names and calls it with named arguments, so their order in the
// request does not matter. The function's return kind then decides how the result is wrapped in
// SQL and shaped by restQuery.
HttpResponse Server::restRpc(const HttpRequest& req, const Caller& caller, const QString& fnName)
{
    QJsonObject args;
    if (req.method == "POST") {
        if (!req.body.trimmed().isEmpty()) {
            QJsonParseError perr;
            const QJsonDocument doc = QJsonDocument::fromJson(req.body, &perr);
            if (perr.error != QJsonParseError::NoError || !doc.isObject())
                return pgrstError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
            args = doc.object();
        }
    } else if (req.method == "GET" || req.method == "HEAD") {
        for (const auto& q : req.query)
            if (q.first != QLatin1String("select") && q.first != QLatin1String("apikey"))
                args.insert(q.first, q.second);
    } else {
        return pgrstError(405, QStringLiteral("PGRST101"), QStringLiteral("Only GET and POST verbs are allowed for functions"));
    }
    const QStringList given = args.keys();
    const FunctionInfo* fn = nullptr;
    // An overload fits if it knows each given name and each of its required names is given.
    // Defaults sit at the end of the argument list, so with arguments a, b, c and one default, a
    // and b are required. The first fit wins.
    for (const FunctionInfo* f : schema_.functions(fnName)) {
        bool fits = true;
        for (const QString& k : given)
            if (!f->argNames.contains(k))
                fits = false;
        for (int i = 0; i < f->argNames.size() - f->defaults; ++i)
            if (!given.contains(f->argNames[i]))
                fits = false;
        if (fits) {
            fn = f;
            break;
        }
    }
    if (!fn) {
        QStringList sorted = given;
        sorted.sort();
        return pgrstError(404, QStringLiteral("PGRST202"),
                          QStringLiteral("Could not find the function public.%1(%2) in the schema cache").arg(fnName, sorted.join(QStringLiteral(", "))),
                          QStringLiteral("Searched for the function public.%1 with parameters %2 or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.")
                              .arg(fnName, sorted.join(QStringLiteral(", "))));
    }
    PgParams params;
    QByteArray call = "public." + PgConn::ident(fn->name) + '(';
    bool first = true;
    // Omitted arguments are left out of the call and take the function's default. An explicit JSON
    // null is different: it is passed as NULL and replaces the default.
    for (int i = 0; i < fn->argNames.size(); ++i) {
        const QString& name = fn->argNames[i];
        if (!args.contains(name))
            continue;
        const QJsonValue v = args.value(name);
        if (v.isNull() || v.isUndefined())
            params.append(std::nullopt);
        else if (v.isString())
            params.append(v.toString().toUtf8());
        else if (v.isBool())
            params.append(QByteArray(v.toBool() ? "true" : "false"));
        else if (v.isDouble())
            params.append(QByteArray::number(v.toDouble(), 'g', 17));
        else
            params.append(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        if (!first)
            call += ", ";
        first = false;
        // The value is already in params, so its size is the 1-based placeholder number: a first
        // argument a of type integer gives a => $1::integer.
        call += PgConn::ident(name) + " => $" + QByteArray::number(params.size()) + "::" + fn->argTypes.value(i).toUtf8();
    }
    call += ')';
    const bool object = wantsObject(req);
    if (fn->returnsVoid) {
        HttpResponse r = restQuery(caller, "select " + call, params, 200, false, false, false);
        if (r.status == 200)
            r.status = 204;
        return r;
    }
    // A set is sent as an array unless the client asked for one object. The composite case below
    // yields a single row and is shaped as an object whatever Accept says.
    if (fn->returnsSet)
        return restQuery(caller, "select to_json(_x) from " + call + " _x", params, 200, true, object, false);
    if (fn->returnsComposite)
        return restQuery(caller, "select to_json(_x) from " + call + " _x", params, 200, true, true, false);
    return restQuery(caller, "select to_json(" + call + ")", params, 200, true, false, true);
}

} // namespace devbackend
