#include "platform/backend/Query.h"

#include <QUrl>

namespace varno::backend {

Query &Query::select(QString columns)
{
    select_ = std::move(columns);
    return *this;
}

Query &Query::eq(const QString &column, const QString &value)
{
    filters_.append({column, QStringLiteral("eq.") + value});
    return *this;
}

Query &Query::isNull(const QString &column)
{
    filters_.append({column, QStringLiteral("is.null")});
    return *this;
}

Query &Query::in(const QString &column, const QStringList &values)
{
    filters_.append({column, QStringLiteral("in.") + inList(values)});
    return *this;
}

Query &Query::order(const QString &column, bool ascending, bool nullsFirst)
{
    orders_.append(column + QLatin1String(ascending ? ".asc" : ".desc") +
                   QLatin1String(nullsFirst ? ".nullsfirst" : ".nullslast"));
    return *this;
}

QList<QPair<QString, QString>> Query::params(bool withSelectAndOrder) const
{
    QList<QPair<QString, QString>> out;
    if (withSelectAndOrder)
        out.append({QStringLiteral("select"), select_});
    out.append(filters_);
    if (withSelectAndOrder && !orders_.isEmpty())
        out.append({QStringLiteral("order"), orders_.join(u',')});
    return out;
}

QByteArray Query::encoded(bool withSelectAndOrder) const
{
    return encodeParams(params(withSelectAndOrder));
}

QString Query::quoteListValue(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    for (QChar c : value) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

QString Query::inList(const QStringList &values)
{
    QStringList quoted;
    quoted.reserve(values.size());
    for (const QString &v : values)
        quoted.append(quoteListValue(v));
    return u'(' + quoted.join(u',') + u')';
}

QByteArray Query::encodeParams(const QList<QPair<QString, QString>> &params)
{
    QByteArray out;
    for (const auto &[k, v] : params) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(k);
        out += '=';
        out += QUrl::toPercentEncoding(v);
    }
    return out;
}

} // namespace varno::backend
