// Turns PostgREST query parameters (select, filters, order, limit) into one SQL statement
// with text parameters. Identifiers are checked against the schema cache and quoted; values
// only ever travel as parameters.
#pragma once

#include "Pg.h"
#include "SchemaCache.h"

#include <QList>
#include <QPair>
#include <QString>

namespace devbackend {

struct RestError {
    int status = 400;
    QString code;
    QString message;
    QString details;
    QString hint;
};

struct SelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    QString name;
    QString alias;
    QString cast;
    QString hint;
    bool inner = false;
    QList<SelectItem> children;
};

class RestQuery {
public:
    RestQuery(const SchemaCache& schema, const TableInfo& table) : schema_(schema), table_(table) {}

    bool parseSelect(const QString& select, RestError* err);
    bool parseFilters(const QList<QPair<QString, QString>>& query, RestError* err);
    bool parseOrder(const QString& order, RestError* err);
    bool parseLimit(const QString& limit, const QString& offset, RestError* err);

    bool selectSql(QByteArray* sql, RestError* err);
    // The row data is the last parameter, appended by the caller after params().
    bool insertSql(const QStringList& columns, const QStringList& conflict, bool merge, bool returning, QByteArray* sql, RestError* err);
    bool updateSql(const QStringList& columns, bool returning, QByteArray* sql, RestError* err);
    bool deleteSql(bool returning, QByteArray* sql, RestError* err);

    const PgParams& params() const { return params_; }

    static bool parseSelectList(const QString& text, QList<SelectItem>* out, QString* error);
    static bool parseInList(const QString& text, QStringList* out);

private:
    bool columnList(const TableInfo& t, const QByteArray& alias, const QList<SelectItem>& items, QByteArray* out, RestError* err);
    QByteArray where() const;
    QByteArray projection(const QByteArray& from, RestError* err, bool* ok);
    QByteArray param(const std::optional<QByteArray>& v);
    RestError unknownColumn(const TableInfo& t, const QString& c) const;

    const SchemaCache& schema_;
    const TableInfo& table_;
    QList<SelectItem> select_;
    QList<QByteArray> conditions_;
    QByteArray order_;
    QByteArray limit_;
    PgParams params_;
    int aliasCounter_ = 0;
};

} // namespace devbackend
