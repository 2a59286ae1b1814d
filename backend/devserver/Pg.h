// Thin RAII layer over libpq: one blocking connection, results, and error details.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace devbackend {

// What PostgreSQL said when a statement failed, kept for PostgREST-style error bodies.
struct PgError {
    QString sqlstate;
    QString message;
    QString detail;
    QString hint;
    bool isNull() const { return sqlstate.isEmpty() && message.isEmpty(); }
};

class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* r);
    PgResult(PgResult&& o) noexcept;
    PgResult& operator=(PgResult&& o) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    ~PgResult();

    bool ok() const;
    PgError error() const;
    int rows() const;
    int columns() const;
    QString columnName(int c) const;
    bool isNull(int r, int c) const;
    QByteArray raw(int r, int c) const;
    QString text(int r, int c) const { return QString::fromUtf8(raw(r, c)); }
    pg_result* handle() const { return res_; }

private:
    pg_result* res_ = nullptr;
};

// Parameters travel as text (or SQL NULL); the server infers their types from the statement.
using PgParams = QList<std::optional<QByteArray>>;

class PgConn {
public:
    PgConn() = default;
    ~PgConn();
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    bool open(const QString& conninfo, QString* error);
    void close();
    bool isOpen() const { return conn_ != nullptr; }
    pg_conn* handle() const { return conn_; }

    PgResult exec(const QByteArray& sql, const PgParams& params = {});
    // Several statements in one round trip; every result is returned in order.
    std::vector<PgResult> execBatch(const QByteArray& sql);
    // Runs a statement that must succeed (schema setup, internal book-keeping).
    bool run(const QByteArray& sql, QString* error = nullptr, const PgParams& params = {});

    QByteArray literal(const QByteArray& value) const;
    static QByteArray ident(const QString& name);
    int socket() const;

private:
    pg_conn* conn_ = nullptr;
};

} // namespace devbackend
