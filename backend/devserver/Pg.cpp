/*
 * Wraps a blocking libpq connection and its results so that the owning objects release both.
 * PgConn sends statements through exec, run or execBatch; the first and last hand back PgResult
 * objects that each own one libpq result, while run reduces the outcome to a bool and an error
 * text. A call on a closed connection yields an empty PgResult or an empty list rather than an
 * exception, so callers check ok() before reading rows.
 */
#include "Pg.h"

#include <libpq-fe.h>

#include <vector>

namespace devbackend {

PgResult::PgResult(pg_result* r) : res_(r) {}
// The source is emptied so that only one object calls PQclear on the result.
PgResult::PgResult(PgResult&& o) noexcept : res_(o.res_) { o.res_ = nullptr; }
PgResult& PgResult::operator=(PgResult&& o) noexcept
{
    if (this != &o) {
        if (res_)
            PQclear(res_);
        res_ = o.res_;
        o.res_ = nullptr;
    }
    return *this;
}
PgResult::~PgResult()
{
    if (res_)
        PQclear(res_);
}

bool PgResult::ok() const
{
    if (!res_)
        return false;
    auto s = PQresultStatus(res_);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

PgError PgResult::error() const
{
    PgError e;
    if (!res_) {
        e.sqlstate = QStringLiteral("08006");
        e.message = QStringLiteral("no result from the database");
        return e;
    }
    auto field = [this](int code) {
        const char* v = PQresultErrorField(res_, code);
        return v ? QString::fromUtf8(v) : QString();
    };
    e.sqlstate = field(PG_DIAG_SQLSTATE);
    e.message = field(PG_DIAG_MESSAGE_PRIMARY);
    e.detail = field(PG_DIAG_MESSAGE_DETAIL);
    e.hint = field(PG_DIAG_MESSAGE_HINT);
    // Errors raised by libpq itself carry no separate message field, so the full text is used
    // instead.
    if (e.message.isEmpty())
        e.message = QString::fromUtf8(PQresultErrorMessage(res_)).trimmed();
    return e;
}

int PgResult::rows() const { return res_ ? PQntuples(res_) : 0; }
int PgResult::columns() const { return res_ ? PQnfields(res_) : 0; }
QString PgResult::columnName(int c) const { return QString::fromUtf8(PQfname(res_, c)); }
bool PgResult::isNull(int r, int c) const { return PQgetisnull(res_, r, c); }
QByteArray PgResult::raw(int r, int c) const
{
    // Empty bytes can mean NULL or an empty string; isNull tells them apart.
    if (!res_ || r >= rows() || c >= columns() || PQgetisnull(res_, r, c))
        return {};
    return QByteArray(PQgetvalue(res_, r, c), PQgetlength(res_, r, c));
}

PgConn::~PgConn() { close(); }

bool PgConn::open(const QString& conninfo, QString* error)
{
    close();
    conn_ = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn_) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        // A failed connection attempt still leaves an object that PQfinish must free. The error
        // text is copied first because it lives in that object.
        close();
        return false;
    }
    // Notices (e.g. "relation already exists, skipping") are noise for a server log.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    return true;
}

void PgConn::close()
{
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
}

PgResult PgConn::exec(const QByteArray& sql, const PgParams& params)
{
    if (!conn_)
        return PgResult();
    // These pointers borrow from params, which outlives the blocking call. A null pointer is sent
    // as SQL NULL.
    std::vector<const char*> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    for (const auto& p : params) {
        values.push_back(p ? p->constData() : nullptr);
        lengths.push_back(p ? int(p->size()) : 0);
    }
    pg_result* r = PQexecParams(conn_, sql.constData(), int(params.size()), nullptr,
                                values.empty() ? nullptr : values.data(),
                                lengths.empty() ? nullptr : lengths.data(), nullptr, 0);
    if (!r && PQstatus(conn_) == CONNECTION_BAD)
        PQreset(conn_);
    return PgResult(r);
}

std::vector<PgResult> PgConn::execBatch(const QByteArray& sql)
{
    std::vector<PgResult> out;
    if (!conn_ || !PQsendQuery(conn_, sql.constData()))
        return out;
    // libpq accepts no new command until PQgetResult has returned null, so the loop drains the
    // connection. After a failing statement the server skips the rest of the string, so the list
    // can be shorter than the number of statements.
    while (pg_result* r = PQgetResult(conn_))
        out.emplace_back(r);
    return out;
}

bool PgConn::run(const QByteArray& sql, QString* error, const PgParams& params)
{
    PgResult r = exec(sql, params);
    if (!r.ok()) {
        if (error) {
            PgError e = r.error();
            *error = e.message + (e.detail.isEmpty() ? QString() : QStringLiteral(" (") + e.detail + QStringLiteral(")"));
        }
        return false;
    }
    return true;
}

QByteArray PgConn::literal(const QByteArray& value) const
{
    char* s = PQescapeLiteral(conn_, value.constData(), size_t(value.size()));
    if (!s)
        return QByteArrayLiteral("NULL");
    QByteArray out(s);
    PQfreemem(s);
    return out;
}

QByteArray PgConn::ident(const QString& name)
{
    QByteArray n = name.toUtf8();
    // A quote inside the name is doubled, so we"ird becomes "we""ird" and stays one identifier.
    n.replace('"', "\"\"");
    return '"' + n + '"';
}

int PgConn::socket() const { return conn_ ? PQsocket(conn_) : -1; }

} // namespace devbackend
