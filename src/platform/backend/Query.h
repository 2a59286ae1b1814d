#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace varno::backend {

// One table request in the REST service's URL grammar: the columns to select, filters and
// orders. Values are plain text; the encoding (quoting inside in.(...), percent-encoding) is
// done here, so a folder name with commas, quotes or brackets filters exactly that name.
class Query {
public:
    explicit Query(QString table) : table_(std::move(table)) {}

    // Columns, in the service's select syntax, e.g. "team_id,teams(id,name)". Default "*".
    Query &select(QString columns);
    Query &eq(const QString &column, const QString &value);      // column=eq.value
    Query &isNull(const QString &column);                        // column=is.null
    Query &in(const QString &column, const QStringList &values); // column=in.("a","b")
    // Orders are applied in the order given; ascending, nulls last by default.
    Query &order(const QString &column, bool ascending = true, bool nullsFirst = false);

    const QString &table() const { return table_; }
    QString selectColumns() const { return select_; }

    // The query parameters in order, as decoded text: ("select", "..."), ("team_id", "eq.X"),
    // ("order", "position.asc.nullslast,name.asc.nullslast"). Filters only (no select/order)
    // for writes: see encoded(bool).
    QList<QPair<QString, QString>> params(bool withSelectAndOrder = true) const;
    // The same, percent-encoded for a URL query ("a=b&c=d"); everything outside the unreserved
    // set is escaped, '+' included (servers read a raw '+' as a space).
    QByteArray encoded(bool withSelectAndOrder = true) const;

    // A value inside in.(...): always in double quotes, with '"' and '\' escaped by a backslash.
    static QString quoteListValue(const QString &value);
    static QString inList(const QStringList &values); // "(" + quoted values joined by "," + ")"
    static QByteArray encodeParams(const QList<QPair<QString, QString>> &params);

private:
    QString table_;
    QString select_ = QStringLiteral("*");
    QList<QPair<QString, QString>> filters_;
    QStringList orders_;
};

} // namespace varno::backend
