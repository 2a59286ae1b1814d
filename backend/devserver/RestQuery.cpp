/*
 * Turns a PostgREST-style query string into one SQL statement for a single table. The parse
 * methods check the text and collect select items, conditions, ordering, limits and bound values
 * in members; the methods ending in Sql then render those into a statement, so parsing has to come
 * first. The target table is known as _t0 throughout, and embedded tables get _t1, _t2 and so on
 * from a shared counter. Writes run inside a WITH clause named _w, from which the result is
 * selected. A method that returns false has filled in the error, and its SQL must not be run.
 */
#include "RestQuery.h"

#include <QRegularExpression>

namespace devbackend {

namespace {

const QStringList kReserved = {QStringLiteral("select"), QStringLiteral("order"), QStringLiteral("limit"), QStringLiteral("offset"),
                               QStringLiteral("on_conflict"), QStringLiteral("columns"), QStringLiteral("apikey")};

RestError parseError(const QString& message, const QString& details = {})
{
    RestError e;
    e.status = 400;
    e.code = QStringLiteral("PGRST100");
    e.message = message;
    e.details = details;
    return e;
}

// A cast cannot be a bound parameter and goes into the SQL as text, so its shape is limited to a
// type name, which may contain spaces, with an optional [] at the end. double precision and text[]
// pass; numeric;x does not.
bool validCast(const QString& c)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_ ]*(\\[\\])?$"));
    return re.match(c).hasMatch();
}

// *foo* becomes %foo%. A % or _ already in the value stays and acts as a LIKE wildcard too.
QByteArray likePattern(const QString& v)
{
    QString p = v;
    p.replace(QLatin1Char('*'), QLatin1Char('%'));
    return p.toUtf8();
}

// Writes the items as one Postgres array literal. Each is quoted so that commas, braces or the
// word NULL inside it stay plain text. Backslashes are doubled before quotes are escaped, or those
// added for the quotes would be doubled as well. The items a,b and x"y give {"a,b","x\"y"}.
QByteArray arrayLiteral(const QStringList& items)
{
    QByteArray out = "{";
    for (int i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        QByteArray v = items[i].toUtf8();
        v.replace('\\', "\\\\").replace('"', "\\\"");
        out += '"' + v + '"';
    }
    out += '}';
    return out;
}

} // namespace

RestError RestQuery::unknownColumn(const TableInfo& t, const QString& c) const
{
    RestError e;
    e.status = 400;
    e.code = QStringLiteral("42703");
    e.message = QStringLiteral("column %1.%2 does not exist").arg(t.name, c);
    return e;
}

// Stores a value and returns its placeholder, which counts from 1 because the value is appended
// first. Placeholders are positions in params_, so entries must not be removed or reordered later.
QByteArray RestQuery::param(const std::optional<QByteArray>& v)
{
    params_.append(v);
    return '$' + QByteArray::number(params_.size());
}

// First splits the text at top-level commas, then takes each part to pieces.
// id,author:users!inner(name) splits into id and author:users!inner(name); the second yields alias
// author, name users, the inner flag, and children read from name by a recursive call. After a
// failure out may still hold the items read so far.
bool RestQuery::parseSelectList(const QString& text, QList<SelectItem>* out, QString* error)
{
    // Split at top-level commas, recursing into parentheses.
    QList<QString> parts;
    int depth = 0;
    bool quoted = false;
    QString cur;
    for (QChar ch : text) {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted) {
            if (ch == QLatin1Char('('))
                ++depth;
            else if (ch == QLatin1Char(')')) {
                if (--depth < 0) {
                    *error = QStringLiteral("unbalanced parentheses");
                    return false;
                }
            } else if (ch == QLatin1Char(',') && depth == 0) {
                parts.append(cur);
                cur.clear();
                continue;
            }
        }
        cur += ch;
    }
    if (depth != 0 || quoted) {
        *error = QStringLiteral("unbalanced parentheses or quotes");
        return false;
    }
    parts.append(cur);
    for (QString p : parts) {
        p = p.trimmed();
        if (p.isEmpty()) {
            *error = QStringLiteral("empty item in select");
            return false;
        }
        SelectItem item;
        const qsizetype paren = p.indexOf(QLatin1Char('('));
        QString head = paren >= 0 ? p.left(paren) : p;
        if (paren >= 0) {
            // Only the closing parenthesis may end an embed. users(a)b(c) ends in one too, but its
            // inner text a)b(c then fails the depth check in the recursive call. Empty parentheses
            // are read as *.
            if (!p.endsWith(QLatin1Char(')'))) {
                *error = QStringLiteral("text after an embedded resource");
                return false;
            }
            item.kind = SelectItem::Kind::Embed;
            const QString inner = p.mid(paren + 1, p.size() - paren - 2).trimmed();
            if (!parseSelectList(inner.isEmpty() ? QStringLiteral("*") : inner, &item.children, error))
                return false;
        }
        // The cast is cut off before the alias is looked for, as :: contains the alias separator.
        // total:price::text gives cast text, then alias total and name price.
        const qsizetype castAt = head.indexOf(QLatin1String("::"));
        if (castAt >= 0) {
            item.cast = head.mid(castAt + 2).trimmed();
            head = head.left(castAt);
        }
        // alias:name (but not the "::" of a cast, removed above)
        const qsizetype colon = head.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            item.alias = head.left(colon).trimmed();
            head = head.mid(colon + 1);
        }
        const qsizetype bang = head.indexOf(QLatin1Char('!'));
        if (bang >= 0) {
            // inner makes the embed a condition on the parent row, and left names what happens
            // anyway. Another word is kept as the hint by which columnList picks the foreign key;
            // the last one wins.
            const QStringList hints = head.mid(bang + 1).split(QLatin1Char('!'));
            head = head.left(bang);
            for (const QString& h : hints) {
                if (h == QLatin1String("inner"))
                    item.inner = true;
                else if (h != QLatin1String("left"))
                    item.hint = h;
            }
        }
        item.name = head.trimmed();
        if (item.name.startsWith(QLatin1Char('"')) && item.name.endsWith(QLatin1Char('"')) && item.name.size() >= 2)
            item.name = item.name.mid(1, item.name.size() - 2);
        if (item.name == QLatin1String("*") && item.kind != SelectItem::Kind::Embed) {
            item.kind = SelectItem::Kind::Star;
        } else if (item.name.isEmpty()) {
            *error = QStringLiteral("empty column name");
            return false;
        }
        if (!item.cast.isEmpty() && !validCast(item.cast)) {
            *error = QStringLiteral("invalid cast ") + item.cast;
            return false;
        }
        out->append(item);
    }
    return true;
}

// Reads a list such as (1,"a,b", c) into 1, then a,b, then c. Quotes protect commas and outer
// spaces, and a backslash takes the next character literally, but only inside quotes. () gives an
// empty list, which becomes the array {} and equals no value.
bool RestQuery::parseInList(const QString& text, QStringList* out)
{
    QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('(')) || !t.endsWith(QLatin1Char(')')))
        return false;
    t = t.mid(1, t.size() - 2);
    out->clear();
    if (t.isEmpty())
        return true;
    QString cur;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (quoted) {
            if (ch == QLatin1Char('\\') && i + 1 < t.size()) {
                cur += t[++i];
            } else if (ch == QLatin1Char('"')) {
                quoted = false;
            } else {
                cur += ch;
            }
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
            wasQuoted = true;
            cur = cur.trimmed();
        } else if (ch == QLatin1Char(',')) {
            out->append(wasQuoted ? cur : cur.trimmed());
            cur.clear();
            wasQuoted = false;
        } else {
            cur += ch;
        }
    }
    if (quoted)
        return false;
    out->append(wasQuoted ? cur : cur.trimmed());
    return true;
}

// Items are added to select_ without clearing it, so this is meant to run once per object. Column
// and table names are not checked until columnList renders them.
bool RestQuery::parseSelect(const QString& select, RestError* err)
{
    QString error;
    if (!parseSelectList(select.trimmed().isEmpty() ? QStringLiteral("*") : select, &select_, &error)) {
        *err = parseError(QStringLiteral("\"failed to parse select parameter (%1)\"").arg(select), error);
        return false;
    }
    return true;
}

// Each filter becomes one condition, and where() joins them with and, so age=gte.18&age=lt.65 is a
// range. For age=not.gte.18 the not. is cut off, the first dot splits gte from 18, and the
// condition is not (_t0.age >= $1), with 18 bound as a parameter.
bool RestQuery::parseFilters(const QList<QPair<QString, QString>>& query, RestError* err)
{
    for (const auto& [key, raw] : query) {
        if (kReserved.contains(key))
            continue;
        if (key.contains(QLatin1Char('.')) || key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not")) {
            *err = parseError(QStringLiteral("unsupported filter ") + key);
            return false;
        }
        if (!table_.hasColumn(key)) {
            *err = unknownColumn(table_, key);
            return false;
        }
        QString value = raw;
        bool negate = false;
        if (value.startsWith(QLatin1String("not."))) {
            negate = true;
            value = value.mid(4);
        }
        const qsizetype dot = value.indexOf(QLatin1Char('.'));
        if (dot <= 0) {
            *err = parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(raw), QStringLiteral("expected an operator"));
            return false;
        }
        const QString op = value.left(dot);
        const QString operand = value.mid(dot + 1);
        const QByteArray col = "_t0." + PgConn::ident(key);
        QByteArray cond;
        static const QHash<QString, QByteArray> cmp = {
            {QStringLiteral("eq"), "="}, {QStringLiteral("neq"), "<>"}, {QStringLiteral("gt"), ">"},
            {QStringLiteral("gte"), ">="}, {QStringLiteral("lt"), "<"}, {QStringLiteral("lte"), "<="},
        };
        if (cmp.contains(op)) {
            cond = col + ' ' + cmp.value(op) + ' ' + param(operand.toUtf8());
        } else if (op == QLatin1String("like") || op == QLatin1String("ilike")) {
            // The cast to text lets patterns run on columns of other types. op is one of two fixed
            // words here, so it can stand in the SQL itself.
            cond = col + "::text " + op.toUtf8() + ' ' + param(likePattern(operand));
        } else if (op == QLatin1String("in")) {
            QStringList items;
            if (!parseInList(operand, &items)) {
                *err = parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(raw), QStringLiteral("expected a list in parentheses"));
                return false;
            }
            cond = col + " = any(" + param(arrayLiteral(items)) + ')';
        } else if (op == QLatin1String("is")) {
            const QString v = operand.toLower();
            if (v == QLatin1String("null"))
                cond = col + " is null";
            else if (v == QLatin1String("not_null"))
                cond = col + " is not null";
            else if (v == QLatin1String("true"))
                cond = col + " is true";
            else if (v == QLatin1String("false"))
                cond = col + " is false";
            else if (v == QLatin1String("unknown"))
                cond = col + " is unknown";
            else {
                *err = parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(raw), QStringLiteral("is takes null, not_null, true, false or unknown"));
                return false;
            }
        } else {
            *err = parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(raw), QStringLiteral("unknown operator ") + op);
            return false;
        }
        conditions_.append(negate ? "not (" + cond + ')' : cond);
    }
    return true;
}

// created.desc.nullslast gives order by _t0.created desc nulls last. Blank text leaves the query
// unordered, while an empty term, as in a,,b, fails as an unknown column.
bool RestQuery::parseOrder(const QString& order, RestError* err)
{
    if (order.trimmed().isEmpty())
        return true;
    QList<QByteArray> terms;
    for (const QString& term : order.split(QLatin1Char(','))) {
        const QStringList bits = term.trimmed().split(QLatin1Char('.'));
        const QString c = bits.value(0);
        if (!table_.hasColumn(c)) {
            *err = unknownColumn(table_, c);
            return false;
        }
        QByteArray t = "_t0." + PgConn::ident(c);
        for (int i = 1; i < bits.size(); ++i) {
            const QString& m = bits[i];
            if (m == QLatin1String("asc"))
                t += " asc";
            else if (m == QLatin1String("desc"))
                t += " desc";
            else if (m == QLatin1String("nullsfirst"))
                t += " nulls first";
            else if (m == QLatin1String("nullslast"))
                t += " nulls last";
            else {
                *err = parseError(QStringLiteral("\"failed to parse order (%1)\"").arg(order), QStringLiteral("unknown modifier ") + m);
                return false;
            }
        }
        terms.append(t);
    }
    order_ = " order by " + terms.join(", ");
    return true;
}

// limit=10 and offset=20 leave limit 10 offset 20 in limit_. The parsed number is written, not the
// client's text; 0 is accepted, and a value too large for 64 bits is a parse error. Text is
// appended, so a second call would repeat the clauses.
bool RestQuery::parseLimit(const QString& limit, const QString& offset, RestError* err)
{
    bool ok = true;
    if (!limit.isEmpty()) {
        const qlonglong n = limit.toLongLong(&ok);
        if (!ok || n < 0) {
            *err = parseError(QStringLiteral("\"failed to parse limit (%1)\"").arg(limit));
            return false;
        }
        limit_ += " limit " + QByteArray::number(n);
    }
    if (!offset.isEmpty()) {
        const qlonglong n = offset.toLongLong(&ok);
        if (!ok || n < 0) {
            *err = parseError(QStringLiteral("\"failed to parse offset (%1)\"").arg(offset));
            return false;
        }
        limit_ += " offset " + QByteArray::number(n);
    }
    return true;
}

// Writes the select list for one table and calls itself for each embed, with alias naming the
// current row. If posts.author_id refers to users.id, users(name) becomes (select to_json(_x1)
// from (select _t1.name as name from public.users _t1 where _t1.id = _t0.author_id) _x1) as users.
bool RestQuery::columnList(const TableInfo& t, const QByteArray& alias, const QList<SelectItem>& items, QByteArray* out, RestError* err)
{
    QList<QByteArray> cols;
    for (const SelectItem& it : items) {
        if (it.kind == SelectItem::Kind::Star) {
            for (const ColumnInfo& c : t.columns)
                cols.append(alias + '.' + PgConn::ident(c.name) + " as " + PgConn::ident(c.name));
            continue;
        }
        if (it.kind == SelectItem::Kind::Column) {
            if (!t.hasColumn(it.name)) {
                *err = unknownColumn(t, it.name);
                return false;
            }
            QByteArray expr = alias + '.' + PgConn::ident(it.name);
            if (!it.cast.isEmpty())
                expr += "::" + it.cast.toUtf8();
            cols.append(expr + " as " + PgConn::ident(it.alias.isEmpty() ? it.name : it.alias));
            continue;
        }
        // Embedded resource through a foreign key, either direction.
        const TableInfo* child = schema_.table(t.schema, it.name);
        QList<const ForeignKeyInfo*> rels = child ? schema_.relations(t.name, it.name) : QList<const ForeignKeyInfo*>();
        // A hint matches a foreign key's name or its columns joined by commas. Exactly one
        // relationship must remain: none ends in PGRST200, several in PGRST201.
        if (!it.hint.isEmpty()) {
            QList<const ForeignKeyInfo*> picked;
            for (const ForeignKeyInfo* fk : rels)
                if (fk->name == it.hint || fk->columns.join(QLatin1Char(',')) == it.hint)
                    picked.append(fk);
            rels = picked;
        }
        if (!child || rels.isEmpty()) {
            err->status = 400;
            err->code = QStringLiteral("PGRST200");
            err->message = QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache").arg(t.name, it.name);
            err->hint.clear();
            err->details = QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema 'public', but no matches were found.").arg(t.name, it.name);
            return false;
        }
        if (rels.size() > 1) {
            err->status = 300;
            err->code = QStringLiteral("PGRST201");
            err->message = QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'").arg(t.name, it.name);
            return false;
        }
        const ForeignKeyInfo* fk = rels.first();
        // The number is taken before the recursion, so nested embeds get higher ones and can name
        // this row without a clash. The _x name below reads the counter afterwards and may repeat
        // a nested one, but each is confined to its own subquery.
        const QByteArray ca = "_t" + QByteArray::number(++aliasCounter_);
        QByteArray inner;
        if (!columnList(*child, ca, it.children, &inner, err))
            return false;
        // To-one means that this table holds the key. A table that refers to itself meets both
        // tests, so its parent row is embedded, not its children.
        const bool toOne = fk->table == t.name && fk->refTable == child->name;
        QList<QByteArray> join;
        for (int i = 0; i < fk->columns.size(); ++i) {
            if (toOne)
                join.append(ca + '.' + PgConn::ident(fk->refColumns[i]) + " = " + alias + '.' + PgConn::ident(fk->columns[i]));
            else
                join.append(ca + '.' + PgConn::ident(fk->columns[i]) + " = " + alias + '.' + PgConn::ident(fk->refColumns[i]));
        }
        const QByteArray from = " from public." + PgConn::ident(child->name) + ' ' + ca + " where " + join.join(" and ");
        const QByteArray x = "_x" + QByteArray::number(aliasCounter_);
        // A missing parent row gives null from the scalar subquery. json_agg over no rows is NULL
        // as well, so coalesce turns it into [] for the to-many direction.
        QByteArray expr = toOne ? "(select to_json(" + x + ") from (select " + inner + from + ") " + x + ')'
                                : "coalesce((select json_agg(" + x + ") from (select " + inner + from + ") " + x + "), '[]'::json)";
        cols.append(expr + " as " + PgConn::ident(it.alias.isEmpty() ? it.name : it.alias));
        if (it.inner)
            conditions_.append(toOne ? "exists (select 1" + from + ')' : "exists (select 1" + from + ')');
    }
    if (cols.isEmpty()) {
        *err = parseError(QStringLiteral("empty select"));
        return false;
    }
    *out = cols.join(", ");
    return true;
}

QByteArray RestQuery::where() const
{
    return conditions_.isEmpty() ? QByteArray() : " where " + conditions_.join(" and ");
}

// Makes each row one JSON value in column 0, where restQuery reads it. When *ok comes back false,
// the returned text is incomplete and must be dropped.
QByteArray RestQuery::projection(const QByteArray& from, RestError* err, bool* ok)
{
    QByteArray cols;
    *ok = columnList(table_, "_t0", select_, &cols, err);
    return "select to_json(_x) from (select " + cols + from + ") _x";
}

bool RestQuery::selectSql(QByteArray* sql, RestError* err)
{
    QByteArray cols;
    // Must come before where(): an embed marked inner adds an exists condition to conditions_
    // while its column is being written.
    if (!columnList(table_, "_t0", select_, &cols, err))
        return false;
    *sql = "select to_json(_x) from (select " + cols + " from public." + PgConn::ident(table_.name) + " _t0" + where() + order_ + limit_ + ") _x";
    return true;
}

bool RestQuery::insertSql(const QStringList& columns, const QStringList& conflict, bool merge, bool returning, QByteArray* sql, RestError* err)
{
    QList<QByteArray> cols;
    for (const QString& c : columns) {
        if (!table_.hasColumn(c)) {
            err->status = 400;
            err->code = QStringLiteral("PGRST204");
            err->message = QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(c, table_.name);
            return false;
        }
        cols.append(PgConn::ident(c));
    }
    for (const QString& c : conflict) {
        if (!table_.hasColumn(c)) {
            *err = unknownColumn(table_, c);
            return false;
        }
    }
    if (cols.isEmpty()) {
        *err = parseError(QStringLiteral("Empty or invalid json"));
        err->code = QStringLiteral("PGRST102");
        return false;
    }
    const QByteArray rowsParam = '$' + QByteArray::number(params_.size() + 1);
    QByteArray ins = "insert into public." + PgConn::ident(table_.name) + " as _t0 (" + cols.join(", ") + ") select " + cols.join(", ")
                     + " from json_populate_recordset(null::public." + PgConn::ident(table_.name) + ", " + rowsParam + "::json) _j";
    if (!conflict.isEmpty()) {
        QList<QByteArray> target;
        for (const QString& c : conflict)
            target.append(PgConn::ident(c));
        ins += " on conflict (" + target.join(", ") + ')';
        if (merge) {
            // The conflict columns are set too, to an equal value, so the list cannot be empty,
            // and merged rows are returned as written. With do nothing, a conflicting row is
            // missing from the result.
            QList<QByteArray> sets;
            for (const QByteArray& c : cols)
                sets.append(c + " = excluded." + c);
            ins += " do update set " + sets.join(", ");
        } else {
            ins += " do nothing";
        }
    }
    // Returns all columns whatever select asks for: the projection reads _w under the name _t0 in
    // place of the table, and an embed may join on a column that was not selected.
    ins += " returning _t0.*";
    // One null per written row lets restQuery count the rows without fetching their data.
    if (!returning) {
        *sql = "with _w as (" + ins + ") select null from _w";
        return true;
    }
    bool ok = false;
    const QByteArray proj = projection(" from _w _t0", err, &ok);
    *sql = "with _w as (" + ins + ") " + proj;
    return ok;
}

// Sets only the columns named in the body: {"note":null} writes NULL to note and leaves the others
// alone. _j is the body as a single row, so each matched row gets the same values.
bool RestQuery::updateSql(const QStringList& columns, bool returning, QByteArray* sql, RestError* err)
{
    QList<QByteArray> sets;
    for (const QString& c : columns) {
        if (!table_.hasColumn(c)) {
            err->status = 400;
            err->code = QStringLiteral("PGRST204");
            err->message = QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(c, table_.name);
            return false;
        }
        sets.append(PgConn::ident(c) + " = _j." + PgConn::ident(c));
    }
    const QByteArray rowParam = '$' + QByteArray::number(params_.size() + 1);
    if (sets.isEmpty()) {
        // Nothing to change: no row is touched.
        *sql = "select null where " + rowParam + "::text is null";
        return true;
    }
    // returning names _t0 because a plain * would add the columns of _j, which have the same
    // names.
    const QByteArray upd = "update public." + PgConn::ident(table_.name) + " _t0 set " + sets.join(", ")
                           + " from (select * from json_populate_record(null::public." + PgConn::ident(table_.name) + ", " + rowParam + "::json)) _j"
                           + where() + " returning _t0.*";
    if (!returning) {
        *sql = "with _w as (" + upd + ") select null from _w";
        return true;
    }
    bool ok = false;
    const QByteArray proj = projection(" from _w _t0", err, &ok);
    *sql = "with _w as (" + upd + ") " + proj;
    return ok;
}

bool RestQuery::deleteSql(bool returning, QByteArray* sql, RestError* err)
{
    // where() is rendered before projection() runs, so a condition that an inner embed adds there
    // does not limit which rows are deleted. The returned rows show the values from before the
    // delete.
    const QByteArray del = "delete from public." + PgConn::ident(table_.name) + " _t0" + where() + " returning _t0.*";
    if (!returning) {
        *sql = "with _w as (" + del + ") select null from _w";
        return true;
    }
    bool ok = false;
    const QByteArray proj = projection(" from _w _t0", err, &ok);
    *sql = "with _w as (" + del + ") " + proj;
    return ok;
}

} // namespace devbackend
