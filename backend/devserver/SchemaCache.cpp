/*
 * Reads tables, primary keys, foreign keys and functions from the PostgreSQL catalogs into memory
 * and answers lookups by name. load() runs three queries in turn, and the lookups then work on its
 * results without touching the database. Constraints and function signatures arrive as array text,
 * which one small parser turns into string lists. The lookups hand out pointers into the cache's
 * own containers, so another load() makes earlier pointers invalid.
 */
#include "SchemaCache.h"

#include "Pg.h"

namespace devbackend {

bool TableInfo::hasColumn(const QString& c) const { return column(c) != nullptr; }

// Linear search with an exact, case-sensitive match. The pointer refers to an element of columns
// and is null for an unknown name, which is what hasColumn() tests.
const ColumnInfo* TableInfo::column(const QString& c) const
{
    for (const auto& col : columns)
        if (col.name == c)
            return &col;
    return nullptr;
}

namespace {
QStringList pgArray(const QString& text)
{
    // Arrays of plain identifiers as text: {a,b,"c d"}
    QString t = text;
    // Dropping the first and last character turns {a,b} into a,b and {} into an empty string.
    if (t.startsWith(QLatin1Char('{')))
        t = t.mid(1, t.size() - 2);
    // Splitting an empty string would yield one empty element, so an empty array has to return
    // here.
    if (t.isEmpty())
        return {};
    QStringList out;
    for (QString p : t.split(QLatin1Char(','))) {
        if (p.startsWith(QLatin1Char('"')))
            p = p.mid(1, p.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
        out << p;
    }
    return out;
}
} // namespace

bool SchemaCache::load(PgConn& db, QString* error)
{
    // Start from nothing, because the loops below append and a second load would otherwise double
    // the entries.
    tables_.clear();
    fks_.clear();
    functions_.clear();
    PgResult cols = db.exec(
        "select n.nspname, c.relname, a.attname, t.typname, format_type(a.atttypid, a.atttypmod) "
        "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
        "join pg_type t on t.oid = a.atttypid "
        "where n.nspname in ('public', 'storage') and c.relkind in ('r', 'v', 'p', 'm') "
        "order by n.nspname, c.relname, a.attnum");
    if (!cols.ok()) {
        *error = cols.error().message;
        return false;
    }
    for (int r = 0; r < cols.rows(); ++r) {
        const QString key = cols.text(r, 0) + QLatin1Char('.') + cols.text(r, 1);
        // The first row of a table creates its entry and later rows extend it. The query sorts by
        // attnum, so columns keep their order in the table.
        TableInfo& t = tables_[key];
        t.schema = cols.text(r, 0);
        t.name = cols.text(r, 1);
        // Both type names are kept because they differ: a varchar(20) column has typname varchar
        // but format_type character varying(20).
        t.columns.append({cols.text(r, 2), cols.text(r, 3), cols.text(r, 4)});
    }
    // Numbering the key columns with ordinality keeps constraint order, so in a composite foreign
    // key columns[i] pairs with refColumns[i].
    PgResult cons = db.exec(
        "select n.nspname, c.relname, con.contype, con.conname, "
        "  array(select a.attname from unnest(con.conkey) with ordinality k(n, i) join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.n order by k.i)::text, "
        "  rc.relname, "
        "  array(select a.attname from unnest(con.confkey) with ordinality k(n, i) join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.n order by k.i)::text "
        "from pg_constraint con join pg_class c on c.oid = con.conrelid join pg_namespace n on n.oid = c.relnamespace "
        "left join pg_class rc on rc.oid = con.confrelid "
        "where n.nspname in ('public', 'storage') and con.contype in ('p', 'f')");
    if (!cons.ok()) {
        *error = cons.error().message;
        return false;
    }
    for (int r = 0; r < cons.rows(); ++r) {
        const QString key = cons.text(r, 0) + QLatin1Char('.') + cons.text(r, 1);
        if (cons.text(r, 2) == QLatin1String("p")) {
            tables_[key].primaryKey = pgArray(cons.text(r, 4));
        } else if (cons.text(r, 0) == QLatin1String("public")) {
            // Foreign keys are stored by bare table name without a schema, and only those of
            // public tables are kept.
            fks_.append({cons.text(r, 1), pgArray(cons.text(r, 4)), cons.text(r, 5), pgArray(cons.text(r, 6)), cons.text(r, 3)});
        }
    }
    PgResult fns = db.exec(
        "select p.proname, coalesce(p.proargnames::text, '{}'), "
        "  array(select format_type(t, null) from unnest(p.proargtypes) t)::text, "
        "  p.pronargdefaults, p.proretset, rt.typtype = 'c', rt.typname = 'void', "
        "  coalesce(p.proargmodes::text, '') "
        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_type rt on rt.oid = p.prorettype "
        "where n.nspname = 'public' and p.prokind = 'f'");
    if (!fns.ok()) {
        *error = fns.error().message;
        return false;
    }
    for (int r = 0; r < fns.rows(); ++r) {
        FunctionInfo f;
        f.name = fns.text(r, 0);
        QStringList names = pgArray(fns.text(r, 1));
        f.argTypes = pgArray(fns.text(r, 2));
        // proargmodes is null when every argument is an input. The query turns that into empty
        // text, the list is empty, and the names are used unfiltered.
        const QStringList modes = pgArray(fns.text(r, 7));
        if (!modes.isEmpty()) {
            // Keep the names of input arguments only (proargnames covers out arguments too).
            QStringList in;
            // Modes i, b and v are in, inout and variadic. With modes {i,i,o} and names
            // {a,b,total}, only a and b remain.
            for (int i = 0; i < modes.size() && i < names.size(); ++i)
                if (modes[i] == QLatin1String("i") || modes[i] == QLatin1String("b") || modes[i] == QLatin1String("v"))
                    in << names[i];
            names = in;
        }
        // argTypes holds input arguments only, so it sets the upper limit. Unnamed arguments can
        // leave argNames shorter than argTypes.
        f.argNames = names.mid(0, f.argTypes.size());
        f.defaults = fns.text(r, 3).toInt();
        f.returnsSet = fns.text(r, 4) == QLatin1String("t");
        f.returnsComposite = fns.text(r, 5) == QLatin1String("t");
        f.returnsVoid = fns.text(r, 6) == QLatin1String("t");
        functions_.append(f);
    }
    return true;
}

const TableInfo* SchemaCache::table(const QString& schema, const QString& name) const
{
    auto it = tables_.constFind(schema + QLatin1Char('.') + name);
    return it == tables_.constEnd() ? nullptr : &it.value();
}

// Matches a key in either direction, so callers compare fk.table to see which side refers to the
// other. A table that references itself appears once per key, and several results mean several
// possible joins.
QList<const ForeignKeyInfo*> SchemaCache::relations(const QString& a, const QString& b) const
{
    QList<const ForeignKeyInfo*> out;
    for (const auto& fk : fks_)
        if ((fk.table == a && fk.refTable == b) || (fk.table == b && fk.refTable == a))
            out.append(&fk);
    return out;
}

// Overloads share a name, so the caller has to choose among the results by their arguments.
QList<const FunctionInfo*> SchemaCache::functions(const QString& name) const
{
    QList<const FunctionInfo*> out;
    for (const auto& f : functions_)
        if (f.name == name)
            out.append(&f);
    return out;
}

} // namespace devbackend
