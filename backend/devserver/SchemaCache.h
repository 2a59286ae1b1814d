// What the REST and realtime parts need to know about the public schema, read once at start
// (as PostgREST keeps its schema cache).
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace devbackend {

class PgConn;

struct ColumnInfo {
    QString name;
    QString typeName;   // pg_type.typname, as realtime reports it (int8, uuid, timestamptz, ...)
    QString sqlType;    // format_type, usable in casts
};

struct TableInfo {
    QString schema;
    QString name;
    QList<ColumnInfo> columns;
    QStringList primaryKey;
    bool hasColumn(const QString& c) const;
    const ColumnInfo* column(const QString& c) const;
};

struct ForeignKeyInfo {
    QString table;          // referencing table
    QStringList columns;
    QString refTable;       // referenced table
    QStringList refColumns;
    QString name;
};

struct FunctionInfo {
    QString name;
    QStringList argNames;
    QStringList argTypes;   // format_type of each input argument
    int defaults = 0;       // trailing arguments with defaults
    bool returnsSet = false;
    bool returnsComposite = false;
    bool returnsVoid = false;
};

class SchemaCache {
public:
    bool load(PgConn& db, QString* error);
    const TableInfo* table(const QString& schema, const QString& name) const;
    QList<const ForeignKeyInfo*> relations(const QString& a, const QString& b) const;
    QList<const FunctionInfo*> functions(const QString& name) const;

private:
    QHash<QString, TableInfo> tables_;   // "schema.name"
    QList<ForeignKeyInfo> fks_;
    QList<FunctionInfo> functions_;
};

} // namespace devbackend
