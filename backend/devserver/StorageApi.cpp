// /storage/v1: objects in buckets, kept as files under the data folder. Who may read, write
// and remove an object is decided by the row-level security of storage.objects, exactly as
// on the hosted service: the row is written or read as the caller first, the file follows.
#include "Server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace devbackend {

namespace {

// Serves object upload, download and removal by pairing each file on disk with a row in
// storage.objects. Server::storage settles the caller from the bearer token, splits the path into
// bucket and name, checks both, looks the bucket up, and then branches on the HTTP method. Apart
// from public reads, object rows are touched between beginAs and commit or rollback, so the
// database decides what the caller may do. Deletes commit the row before removing the file, while
// uploads write the file before committing the row. Failures leave through storageError, which
// repeats the HTTP status as a string inside the JSON body.
HttpResponse storageError(int status, const QString& error, const QString& message)
{
    HttpResponse r;
    r.status = status;
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("statusCode"), QString::number(status)},
                                       {QStringLiteral("error"), error},
                                       {QStringLiteral("message"), message}})
                 .toJson(QJsonDocument::Compact);
    return r;
}

// The name is later appended to the bucket folder to form a file path, so each piece between
// slashes must be a real path component. "u1/a.png" passes, while "a//b", "a/" and "u1/../x" fail
// because one piece is empty or "..". The limit of 1024 counts UTF-16 units, not bytes.
bool validObjectName(const QString& name)
{
    if (name.isEmpty() || name.size() > 1024 || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    for (const QString& piece : name.split(QLatin1Char('/')))
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return false;
    return true;
}

// The bucket becomes one folder name under storage/, so a slash is refused by the character test.
// Dots are allowed inside, as in "my.files", but "." and ".." alone would name the storage folder
// itself or its parent.
bool validBucketName(const QString& b)
{
    if (b.isEmpty() || b.size() > 100)
        return false;
    for (QChar c : b)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')))
            return false;
    return b != QLatin1String(".") && b != QLatin1String("..");
}

// The file part of a multipart/form-data upload, as browsers and FormData send it.
bool multipartFile(const QByteArray& contentType, const QByteArray& body, QByteArray* data, QByteArray* type)
{
    const qsizetype b = contentType.indexOf("boundary=");
    if (b < 0)
        return false;
    // The 9 skips "boundary=". For "multipart/form-data; boundary=abc; charset=utf-8" this leaves
    // "abc; charset=utf-8", which is then cut at the semicolon to "abc"; surrounding quotes are
    // dropped as well.
    QByteArray boundary = contentType.mid(b + 9);
    const qsizetype semi = boundary.indexOf(';');
    if (semi >= 0)
        boundary.truncate(semi);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delim = "--" + boundary;
    qsizetype pos = body.indexOf(delim);
    while (pos >= 0) {
        pos += delim.size();
        // A delimiter followed by two dashes closes the multipart body, so no file part was found.
        if (body.mid(pos, 2) == "--")
            break;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return false;
        const QByteArray head = body.mid(pos, headEnd - pos);
        // The line break before the delimiter belongs to the delimiter, not to the content.
        // Starting the search right after the blank line lets an empty file match at once and
        // yield zero bytes.
        const qsizetype next = body.indexOf("\r\n" + delim, headEnd + 4);
        if (next < 0)
            return false;
        // A part counts as the file if it carries a filename or has an empty field name; other
        // form fields are skipped. The first match wins, and type stays untouched if the part has
        // no Content-Type line.
        if (head.toLower().contains("filename=") || head.contains("name=\"\"")) {
            *data = body.mid(headEnd + 4, next - headEnd - 4);
            for (const QByteArray& line : head.split('\n')) {
                if (line.trimmed().toLower().startsWith("content-type:"))
                    *type = line.mid(line.indexOf(':') + 1).trimmed();
            }
            return true;
        }
        // Skips the line break only, so pos rests on the next delimiter, which is what the top of
        // the loop expects to step over.
        pos = next + 2;
    }
    return false;
}

} // namespace

HttpResponse Server::storage(const HttpRequest& req, const QString& sub)
{
    Caller caller;
    const QByteArray tok = bearer(req);
    // The publishable key may arrive as the bearer token, but it stands for no user, so it is
    // treated like a missing token and gives the anonymous caller.
    if (tok.isEmpty() || tok == publishableKey_) {
        caller = anonCaller();
    } else {
        switch (callerFromToken(tok, &caller)) {
        case Jwt::Check::Valid:
            break;
        case Jwt::Check::Expired:
            return storageError(400, QStringLiteral("Unauthorized"), QStringLiteral("\"exp\" claim timestamp check failed"));
        default:
            return storageError(400, QStringLiteral("Unauthorized"), QStringLiteral("invalid signature"));
        }
    }
    if (!sub.startsWith(QLatin1String("object/")))
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Route %1:/storage/v1/%2 not found").arg(QString::fromLatin1(req.method), sub));
    // Drops "object/". With sub "object/public/avatars/u1/a.png" the steps below set publicRead,
    // then give bucket "avatars" and name "u1/a.png". The authenticated/ prefix is simply removed,
    // because reads without public/ run as the caller anyway.
    QString rest = sub.mid(7);
    bool publicRead = false;
    if (rest.startsWith(QLatin1String("authenticated/"))) {
        rest = rest.mid(14);
    } else if (rest.startsWith(QLatin1String("public/"))) {
        rest = rest.mid(7);
        publicRead = true;
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString bucket = slash < 0 ? rest : rest.left(slash);
    const QString name = slash < 0 ? QString() : rest.mid(slash + 1);
    if (!validBucketName(bucket))
        return storageError(400, QStringLiteral("InvalidBucketName"), QStringLiteral("The bucket you specified is not valid"));
    // Runs before beginAs, so the lookup does not depend on the caller's role; an unknown bucket
    // ends the request here for every method.
    PgResult b = db_.exec("select public from storage.buckets where id = $1", {bucket.toUtf8()});
    if (!b.ok() || b.rows() != 1)
        return storageError(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));
    // PostgreSQL writes a boolean in text form as "t" or "f".
    const bool bucketPublic = b.text(0, 0) == QLatin1String("t");
    const QString root = QDir(config_.dataDir).absoluteFilePath(QStringLiteral("storage/") + bucket);
    PgError err;

    // Remove a list of objects: DELETE /object/<bucket> {"prefixes": [...]}
    if (req.method == "DELETE" && name.isEmpty()) {
        QJsonParseError perr;
        const QJsonDocument doc = QJsonDocument::fromJson(req.body, &perr);
        const QJsonArray prefixes = doc.object().value(QStringLiteral("prefixes")).toArray();
        // A body that is not an object, or has no prefixes array, also ends up as an empty list,
        // so one message covers all these cases.
        if (perr.error != QJsonParseError::NoError || !doc.isObject() || prefixes.isEmpty())
            return storageError(400, QStringLiteral("Invalid Input"), QStringLiteral("body/prefixes must NOT have fewer than 1 items"));
        QStringList names;
        // All names are checked before the database is touched, so one bad entry refuses the whole
        // list and nothing is removed.
        for (const QJsonValue& v : prefixes) {
            if (!v.isString() || !validObjectName(v.toString()))
                return storageError(400, QStringLiteral("Invalid Input"), QStringLiteral("invalid object name"));
            names.append(v.toString());
        }
        // Builds a PostgreSQL array literal for $2: the names a,b and x"y become {"a,b","x\"y"}.
        // Quoting every element keeps commas and braces literal. Backslashes must be doubled
        // before quotes are escaped, or the backslash added for a quote would be doubled too.
        QByteArray arr = "{";
        for (int i = 0; i < names.size(); ++i) {
            QByteArray n = names[i].toUtf8();
            n.replace('\\', "\\\\").replace('"', "\\\"");
            arr += (i ? ",\"" : "\"") + n + '"';
        }
        arr += '}';
        if (!beginAs(caller, &err))
            return storageError(500, QStringLiteral("internal"), err.message);
        // Names that do not exist, or that row-level security hides from the caller, match no row
        // and cause no error. The reply lists just the rows really deleted, possibly as an empty
        // array.
        PgResult d = db_.exec("delete from storage.objects where bucket_id = $1 and name = any($2::text[]) "
                              "returning to_json(storage.objects.*)::text, name",
                              {bucket.toUtf8(), arr});
        if (!d.ok()) {
            err = d.error();
            rollback();
            // 42501 is PostgreSQL's insufficient_privilege; other database errors are answered
            // with 400.
            return storageError(err.sqlstate == QLatin1String("42501") ? 403 : 400, QStringLiteral("Unauthorized"), err.message);
        }
        // Files go only after the commit succeeds, so a failed commit leaves both rows and files
        // in place.
        if (!commit(&err))
            return storageError(500, QStringLiteral("internal"), err.message);
        QByteArray body = "[";
        for (int i = 0; i < d.rows(); ++i) {
            // Takes the name from the returned row, not from the request, so a file whose row the
            // caller could not delete is kept.
            QFile::remove(root + QLatin1Char('/') + d.text(i, 1));
            body += (i ? "," : "") + d.raw(i, 0);
        }
        body += ']';
        HttpResponse r;
        r.body = body;
        return r;
    }

    // An empty name fails here too, so from this point on each request addresses a single object.
    if (!validObjectName(name))
        return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: ") + name);
    const QString file = root + QLatin1Char('/') + name;

    if (req.method == "GET" || req.method == "HEAD") {
        QByteArray meta;
        // A public read skips beginAs: the bucket's public flag alone decides, and the object
        // policies are not applied to the caller.
        if (publicRead) {
            if (!bucketPublic)
                return storageError(400, QStringLiteral("not_found"), QStringLiteral("Object not found"));
            PgResult o = db_.exec("select coalesce(metadata, '{}')::text from storage.objects where bucket_id = $1 and name = $2",
                                  {bucket.toUtf8(), name.toUtf8()});
            if (!o.ok() || o.rows() != 1)
                return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
            meta = o.raw(0, 0);
        } else {
            if (!beginAs(caller, &err))
                return storageError(500, QStringLiteral("internal"), err.message);
            PgResult o = db_.exec("select coalesce(metadata, '{}')::text from storage.objects where bucket_id = $1 and name = $2",
                                  {bucket.toUtf8(), name.toUtf8()});
            PgError e2;
            // Nothing was written, so the commit just ends the transaction and its result is not
            // looked at.
            commit(&e2);
            // A row hidden by row-level security looks the same as a missing one, so both give
            // 404.
            if (!o.ok() || o.rows() != 1)
                return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
            meta = o.raw(0, 0);
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        // These keys are the ones the upload branch below stores in metadata; renaming one there
        // means renaming it here. Rows without them fall back to the defaults given here.
        const QJsonObject m = QJsonDocument::fromJson(meta).object();
        HttpResponse r;
        r.body = f.readAll();
        r.setHeader("Content-Type", m.value(QStringLiteral("mimetype")).toString(QStringLiteral("application/octet-stream")).toUtf8());
        r.setHeader("Cache-Control", m.value(QStringLiteral("cacheControl")).toString(QStringLiteral("no-cache")).toUtf8());
        r.setHeader("ETag", m.value(QStringLiteral("eTag")).toString().toUtf8());
        return r;
    }

    if (req.method == "DELETE") {
        if (!beginAs(caller, &err))
            return storageError(500, QStringLiteral("internal"), err.message);
        PgResult d = db_.exec("delete from storage.objects where bucket_id = $1 and name = $2 returning 1", {bucket.toUtf8(), name.toUtf8()});
        if (!d.ok()) {
            err = d.error();
            rollback();
            return storageError(400, QStringLiteral("Unauthorized"), err.message);
        }
        if (!commit(&err))
            return storageError(500, QStringLiteral("internal"), err.message);
        // The delete succeeds with zero rows when the object is missing or hidden from the caller,
        // so the row count tells the two outcomes apart.
        if (d.rows() == 0)
            return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        QFile::remove(file);
        HttpResponse r;
        r.body = R"({"message":"Successfully deleted"})";
        return r;
    }

    if (req.method != "POST" && req.method != "PUT")
        return storageError(405, QStringLiteral("Method Not Allowed"), QStringLiteral("Method not allowed"));

    QByteArray data = req.body;
    QByteArray type = req.header("content-type");
    if (type.toLower().startsWith("multipart/form-data")) {
        QByteArray partType;
        if (!multipartFile(type, req.body, &data, &partType))
            return storageError(400, QStringLiteral("Invalid Input"), QStringLiteral("No file found in the multipart body"));
        // The request's own type describes the multipart wrapper, so it is replaced by the type of
        // the file part.
        type = partType.isEmpty() ? QByteArray("application/octet-stream") : partType;
    }
    if (type.isEmpty())
        type = "application/octet-stream";
    // A bare number of seconds is accepted: "600" becomes "max-age=600", while a value containing
    // "=" is kept as sent.
    QByteArray cache = req.header("cache-control");
    if (cache.isEmpty())
        cache = "max-age=3600";
    else if (!cache.contains('='))
        cache = "max-age=" + cache;
    const bool upsert = req.method == "PUT" || req.header("x-upsert").toLower() == "true";
    const QByteArray etag = '"' + QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex() + '"';
    const QJsonObject meta{
        {QStringLiteral("eTag"), QString::fromLatin1(etag)},
        {QStringLiteral("size"), double(data.size())},
        {QStringLiteral("mimetype"), QString::fromUtf8(type)},
        {QStringLiteral("cacheControl"), QString::fromUtf8(cache)},
        {QStringLiteral("contentLength"), double(data.size())},
        {QStringLiteral("httpStatusCode"), 200},
        {QStringLiteral("lastModified"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    if (!beginAs(caller, &err))
        return storageError(500, QStringLiteral("internal"), err.message);
    QByteArray sql;
    // All three statements take the same four parameters in the same order, so one exec call
    // serves them. An anonymous caller has an empty userId, which nullif turns into a null owner.
    // PUT only updates, so it never creates an object.
    if (req.method == "PUT")
        sql = "update storage.objects set metadata = $4::jsonb, updated_at = now(), owner = nullif($3, '')::uuid, owner_id = nullif($3, '') "
              "where bucket_id = $1 and name = $2 returning id";
    else if (upsert)
        sql = "insert into storage.objects (bucket_id, name, owner, owner_id, metadata) values ($1, $2, nullif($3, '')::uuid, nullif($3, ''), $4::jsonb) "
              "on conflict (bucket_id, name) do update set metadata = excluded.metadata, owner = excluded.owner, owner_id = excluded.owner_id, updated_at = now() "
              "returning id";
    else
        sql = "insert into storage.objects (bucket_id, name, owner, owner_id, metadata) values ($1, $2, nullif($3, '')::uuid, nullif($3, ''), $4::jsonb) returning id";
    PgResult ins = db_.exec(sql, {bucket.toUtf8(), name.toUtf8(), caller.userId.toUtf8(), QJsonDocument(meta).toJson(QJsonDocument::Compact)});
    if (!ins.ok()) {
        err = ins.error();
        rollback();
        // 23505 is a unique violation: a plain POST hit an existing bucket and name. With upsert
        // the conflict clause turns that case into an update.
        if (err.sqlstate == QLatin1String("23505"))
            return storageError(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
        if (err.sqlstate == QLatin1String("42501"))
            return storageError(403, QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"));
        return storageError(400, QStringLiteral("Invalid Input"), err.message);
    }
    // Reached by a PUT whose target row is missing or not visible to the caller.
    if (ins.rows() != 1) {
        rollback();
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    }
    const QString id = ins.text(0, 0);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The row is written but not yet committed, so a failed write can still be rolled back.
    // QSaveFile writes to a temporary file and renames it on commit, so a failure partway leaves
    // an earlier version of the object intact.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        rollback();
        return storageError(500, QStringLiteral("internal"), QStringLiteral("cannot store the object"));
    }
    if (!commit(&err))
        return storageError(500, QStringLiteral("internal"), err.message);
    HttpResponse r;
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("Key"), bucket + QLatin1Char('/') + name}, {QStringLiteral("Id"), id}})
                 .toJson(QJsonDocument::Compact);
    return r;
}

} // namespace devbackend
