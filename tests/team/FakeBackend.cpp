#include "FakeBackend.h"

#include "model/Uuid.h"

#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace teamtest {

namespace {

const QString kOffline = QStringLiteral("offline: Connection refused");

bool sameText(const QJsonValue &v, const QString &want)
{
    if (v.isString())
        return v.toString().compare(want, Qt::CaseInsensitive) == 0;
    if (v.isDouble())
        return QString::number(v.toDouble()) == want;
    return false;
}

bool matches(const QJsonObject &row, const QList<Filter> &filters)
{
    for (const Filter &f : filters) {
        const QJsonValue v = row.value(f.column);
        switch (f.op) {
        case Filter::Op::Eq:
            if (!sameText(v, f.value))
                return false;
            break;
        case Filter::Op::IsNull:
            if (!(v.isNull() || v.isUndefined()))
                return false;
            break;
        case Filter::Op::In: {
            bool any = false;
            for (const QString &want : f.values)
                any = any || sameText(v, want);
            if (!any)
                return false;
            break;
        }
        }
    }
    return true;
}

int compareValues(const QJsonValue &a, const QJsonValue &b)
{
    const bool an = a.isNull() || a.isUndefined(), bn = b.isNull() || b.isUndefined();
    if (an || bn)
        return an == bn ? 0 : (an ? 1 : -1); // nulls last
    if (a.isDouble() && b.isDouble())
        return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
    return QString::compare(a.toString().toLower(), b.toString().toLower());
}

QString teamOf(const QString &table, const QJsonObject &row)
{
    Q_UNUSED(table);
    return row.value(QStringLiteral("team_id")).toString().toLower();
}

} // namespace

// ---------------------------------------------------------------- server

void FakeServer::deliver(QObject *context, std::function<void()> reply)
{
    if (held) {
        heldContexts_.append(context);
        heldReplies_.append(std::move(reply));
        return;
    }
    QTimer::singleShot(latencyMs, context, std::move(reply));
}

void FakeServer::release()
{
    held = false;
    holdUploads = false;
    const auto contexts = std::exchange(heldContexts_, {});
    const auto replies = std::exchange(heldReplies_, {});
    for (qsizetype i = 0; i < replies.size(); ++i)
        if (contexts[i])
            QTimer::singleShot(latencyMs, contexts[i].data(), replies[i]);
}

QUuid FakeServer::userFor(const QString &email)
{
    const QString key = email.toLower();
    if (!users_.contains(key))
        users_.insert(key, QUuid::createUuid());
    return users_.value(key);
}

int FakeServer::writes() const
{
    int n = 0;
    for (const QString &e : log)
        if (!e.startsWith(QLatin1String("select")))
            ++n;
    return n;
}

void FakeServer::endChannels()
{
    for (const auto &weak : std::as_const(channels_)) {
        auto c = weak.lock();
        if (!c || !c->live_)
            continue;
        c->live_ = false;
        if (c->closed_ && c->context_)
            QTimer::singleShot(0, c->context_.data(), c->closed_);
    }
}

int FakeServer::liveChannels() const
{
    int n = 0;
    for (const auto &weak : channels_)
        if (auto c = weak.lock(); c && c->live_)
            ++n;
    return n;
}

QString FakeServer::nextStamp()
{
    const qint64 n = ++stamps_;
    return QStringLiteral("2026-01-01T00:%1:%2.%3+00:00")
        .arg(n / 60000000 % 60, 2, 10, QLatin1Char('0'))
        .arg(n / 1000000 % 60, 2, 10, QLatin1Char('0'))
        .arg(n % 1000000, 6, 10, QLatin1Char('0'));
}

QList<QJsonObject> FakeServer::rows(const QString &table, const QString &column, const QString &value) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : tables.value(table))
        if (sameText(r.value(column), value))
            out.append(r);
    return out;
}

void FakeServer::changed(const QString &table, const QString &teamID)
{
    const QString filter = QStringLiteral("team_id=eq.") + teamID.toLower();
    for (const auto &weak : std::as_const(channels_)) {
        auto c = weak.lock();
        if (!c || !c->live_ || !c->context_)
            continue;
        for (const auto &l : std::as_const(c->listeners_))
            if (l.table == table && l.filter == filter)
                QTimer::singleShot(latencyMs, c->context_.data(), l.event);
    }
}

// ---------------------------------------------------------------- channel

void FakeChannel::onChange(const QString &table, const QString &filter, std::function<void()> event)
{
    listeners_.append({table, filter, std::move(event)});
}

void FakeChannel::onClosed(std::function<void()> closed)
{
    closed_ = std::move(closed);
}

void FakeChannel::subscribe(std::function<void(Outcome)> done)
{
    server_.log << QStringLiteral("subscribe ") + name_;
    const bool fail = server_.failSubscribe || server_.offline;
    auto self = shared_from_this();
    server_.deliver(context_, [self, fail, done] {
        if (fail) {
            done(Outcome::failure(QStringLiteral("channel join refused")));
            return;
        }
        self->live_ = true;
        self->server_.channels_.append(self);
        done(Outcome::success());
    });
}

void FakeChannel::remove(std::function<void()> done)
{
    server_.log << QStringLiteral("removeChannel ") + name_;
    live_ = false;
    server_.channels_.removeIf([this](const std::weak_ptr<FakeChannel> &w) {
        auto c = w.lock();
        return !c || c.get() == this;
    });
    if (done && context_)
        QTimer::singleShot(0, context_.data(), done);
}

// ---------------------------------------------------------------- client

FakeBackend::FakeBackend(FakeServer &server) : server_(server), context_(std::make_unique<QObject>()) {}

FakeBackend::~FakeBackend() = default;

void FakeBackend::reply(std::function<void()> r)
{
    server_.deliver(context_.get(), std::move(r));
}

void FakeBackend::signInAs(const QString &email)
{
    session_ = AuthUser{server_.userFor(email), email};
}

void FakeBackend::currentSession(std::function<void(Reply<AuthUser>)> done)
{
    const auto s = session_;
    const bool offline = server_.offline;
    reply([s, offline, done] {
        if (offline)
            done(Reply<AuthUser>::failure(kOffline));
        else if (s)
            done(Reply<AuthUser>::success(*s));
        else
            done(Reply<AuthUser>::failure(QStringLiteral("Auth session missing!")));
    });
}

void FakeBackend::sendCode(const QString &email, std::function<void(Outcome)> done)
{
    server_.log << QStringLiteral("otp");
    const QString error = server_.offline ? kOffline : std::exchange(server_.sendError, {});
    if (error.isEmpty()) {
        server_.userFor(email);
        server_.codes_.insert(email.toLower(), QString::number(server_.nextCode_++));
    }
    reply([error, done] { done(error.isEmpty() ? Outcome::success() : Outcome::failure(error)); });
}

void FakeBackend::verifyCode(const QString &email, const QString &code, std::function<void(Reply<AuthUser>)> done)
{
    server_.log << QStringLiteral("verify");
    const bool ok = !server_.offline && server_.codes_.value(email.toLower()) == code;
    if (ok)
        session_ = AuthUser{server_.userFor(email), email};
    const auto s = session_;
    const bool offline = server_.offline;
    reply([ok, s, offline, done] {
        if (ok)
            done(Reply<AuthUser>::success(*s));
        else
            done(Reply<AuthUser>::failure(offline ? kOffline : QStringLiteral("Token has expired or is invalid (otp_expired)")));
    });
}

void FakeBackend::sessionFromUrl(const QUrl &url, std::function<void(Reply<AuthUser>)> done)
{
    server_.log << QStringLiteral("exchange");
    // The test link carries the e-mail whose code it stands for.
    const QString email = QUrlQuery(url).queryItemValue(QStringLiteral("email"));
    const bool ok = !email.isEmpty() && !server_.codes_.value(email.toLower()).isEmpty();
    if (ok)
        session_ = AuthUser{server_.userFor(email), email};
    const auto s = session_;
    reply([ok, s, done] {
        if (ok)
            done(Reply<AuthUser>::success(*s));
        else
            done(Reply<AuthUser>::failure(QStringLiteral("invalid flow state, no valid flow state found")));
    });
}

void FakeBackend::signOut(std::function<void(Outcome)> done)
{
    server_.log << QStringLiteral("logout");
    session_.reset();
    reply([done] { done(Outcome::success()); });
}

void FakeBackend::select(const Query &query, std::function<void(Reply<QJsonArray>)> done)
{
    server_.log << QStringLiteral("select ") + query.table;
    if (server_.offline || server_.failReads.contains(query.table)) {
        const QString error = server_.offline ? kOffline : QStringLiteral("read refused");
        reply([error, done] { done(Reply<QJsonArray>::failure(error)); });
        return;
    }
    QList<QJsonObject> rows;
    for (QJsonObject &r : server_.tables[query.table]) {
        if (!r.contains(QStringLiteral("updated_at")))
            r.insert(QStringLiteral("updated_at"), server_.nextStamp()); // a row a test put in
        if (matches(r, query.filters))
            rows.append(r);
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        for (const Order &o : query.order) {
            const int c = compareValues(a.value(o.column), b.value(o.column));
            if (c != 0)
                return o.ascending ? c < 0 : c > 0;
        }
        return false;
    });
    QJsonArray out;
    const bool embedTeams = query.columns.contains(QLatin1String("teams("));
    for (QJsonObject r : rows) {
        if (embedTeams) {
            const auto teams = server_.rows(QStringLiteral("teams"), QStringLiteral("id"),
                                            r.value(QStringLiteral("team_id")).toString());
            r.insert(QStringLiteral("teams"), teams.isEmpty() ? QJsonValue() : QJsonValue(teams.first()));
        }
        out.append(r);
    }
    reply([out, done] { done(Reply<QJsonArray>::success(out)); });
}

void FakeBackend::upsert(const QString &table, const QJsonArray &rows, const QString &onConflict,
                         std::function<void(Outcome)> done)
{
    write(table, rows, onConflict, true, std::move(done));
}

void FakeBackend::insertNew(const QString &table, const QJsonArray &rows, const QString &onConflict,
                            std::function<void(Outcome)> done)
{
    write(table, rows, onConflict, false, std::move(done));
}

void FakeBackend::write(const QString &table, const QJsonArray &rows, const QString &onConflict, bool merge,
                        std::function<void(Outcome)> done)
{
    server_.log << (merge ? QStringLiteral("upsert ") : QStringLiteral("insert ")) + table;
    const QString text = QString::fromUtf8(QJsonDocument(rows).toJson());
    if (server_.offline || server_.failWrites.contains(table)
        || (!server_.failWriteIf.isEmpty() && text.contains(server_.failWriteIf))) {
        const QString error = server_.offline ? kOffline : QStringLiteral("new row violates row-level security policy");
        reply([error, done] { done(Outcome::failure(error)); });
        return;
    }
    if (!server_.refuseRowIf.isEmpty() && text.contains(server_.refuseRowIf)) {
        ++server_.refusals;
        const QString error = QStringLiteral("new row for relation \"%1\" violates check constraint \"%1_text_check\" (23514)").arg(table);
        reply([error, done] { done(Outcome::refusal(error)); });
        return;
    }
    const QStringList keys = onConflict.split(QLatin1Char(','));
    QList<QJsonObject> &list = server_.tables[table];
    QSet<QString> teams;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        auto it = std::find_if(list.begin(), list.end(), [&](const QJsonObject &r) {
            for (const QString &k : keys)
                if (!sameText(r.value(k), row.value(k).toString()))
                    return false;
            return true;
        });
        if (it == list.end()) {
            list.append(row);
            list.last().insert(QStringLiteral("updated_at"), server_.nextStamp());
        } else if (merge) {
            for (auto f = row.constBegin(); f != row.constEnd(); ++f)
                it->insert(f.key(), f.value());
            it->insert(QStringLiteral("updated_at"), server_.nextStamp());
        }
        teams.insert(teamOf(table, row));
    }
    for (const QString &t : std::as_const(teams))
        server_.changed(table, t);
    reply([done] { done(Outcome::success()); });
}

void FakeBackend::update(const QString &table, const QJsonObject &values, const QList<Filter> &filters,
                         std::function<void(Outcome)> done)
{
    server_.log << QStringLiteral("update ") + table;
    if (server_.offline || server_.failWrites.contains(table)) {
        const QString error = server_.offline ? kOffline : QStringLiteral("update refused");
        reply([error, done] { done(Outcome::failure(error)); });
        return;
    }
    QSet<QString> teams;
    for (QJsonObject &r : server_.tables[table]) {
        if (!matches(r, filters))
            continue;
        for (auto f = values.constBegin(); f != values.constEnd(); ++f)
            r.insert(f.key(), f.value());
        r.insert(QStringLiteral("updated_at"), server_.nextStamp());
        teams.insert(teamOf(table, r));
    }
    for (const QString &t : std::as_const(teams))
        server_.changed(table, t);
    reply([done] { done(Outcome::success()); });
}

void FakeBackend::updateRows(const QString &table, const QJsonObject &values, const QList<Filter> &filters,
                             std::function<void(Outcome, QJsonArray)> done)
{
    server_.log << QStringLiteral("update ") + table;
    const QString text = QString::fromUtf8(QJsonDocument(values).toJson());
    if (server_.offline || server_.failWrites.contains(table)
        || (!server_.failWriteIf.isEmpty() && text.contains(server_.failWriteIf))) {
        const QString error = server_.offline ? kOffline : QStringLiteral("update refused");
        reply([error, done] { done(Outcome::failure(error), {}); });
        return;
    }
    if (!server_.refuseRowIf.isEmpty() && text.contains(server_.refuseRowIf)) {
        ++server_.refusals;
        const QString error = QStringLiteral("new row for relation \"%1\" violates check constraint \"%1_text_check\" (23514)").arg(table);
        reply([error, done] { done(Outcome::refusal(error), {}); });
        return;
    }
    QSet<QString> teams;
    QJsonArray changed;
    for (QJsonObject &r : server_.tables[table]) {
        if (!matches(r, filters))
            continue;
        for (auto f = values.constBegin(); f != values.constEnd(); ++f)
            r.insert(f.key(), f.value());
        r.insert(QStringLiteral("updated_at"), server_.nextStamp());
        teams.insert(teamOf(table, r));
        changed.append(r);
    }
    for (const QString &t : std::as_const(teams))
        server_.changed(table, t);
    reply([done, changed] { done(Outcome::success(), changed); });
}

void FakeBackend::remove(const QString &table, const QList<Filter> &filters, std::function<void(Outcome)> done)
{
    server_.log << QStringLiteral("delete ") + table;
    if (server_.offline || server_.failWrites.contains(table)) {
        const QString error = server_.offline ? kOffline : QStringLiteral("delete refused");
        reply([error, done] { done(Outcome::failure(error)); });
        return;
    }
    QSet<QString> teams;
    server_.tables[table].removeIf([&](const QJsonObject &r) {
        if (!matches(r, filters))
            return false;
        teams.insert(teamOf(table, r));
        return true;
    });
    for (const QString &t : std::as_const(teams))
        server_.changed(table, t);
    reply([done] { done(Outcome::success()); });
}

void FakeBackend::rpc(const QString &function, const QJsonObject &params, bool single,
                      std::function<void(Reply<QJsonValue>)> done)
{
    Q_UNUSED(single);
    server_.log << QStringLiteral("rpc ") + function;
    auto fail = [&](const QString &e) { reply([e, done] { done(Reply<QJsonValue>::failure(e)); }); };
    if (server_.offline)
        return fail(kOffline);
    if (!session_ && function != QLatin1String("invite_preview"))
        return fail(QStringLiteral("not signed in"));
    auto findTeam = [&](const QString &code) -> std::optional<QJsonObject> {
        const auto teams = server_.rows(QStringLiteral("teams"), QStringLiteral("invite_code"), code);
        if (teams.isEmpty())
            return std::nullopt;
        return teams.first();
    };
    auto addMember = [&](const QString &teamID, const QString &name, const QString &role) {
        const QString me = ::Uuid::text(session_->id);
        if (server_.rows(QStringLiteral("members"), QStringLiteral("user_id"), me).size() > 0)
            for (const QJsonObject &r : server_.rows(QStringLiteral("members"), QStringLiteral("user_id"), me))
                if (sameText(r.value(QStringLiteral("team_id")), teamID))
                    return;
        server_.tables[QStringLiteral("members")].append(
            QJsonObject{{"team_id", teamID}, {"user_id", me}, {"display_name", name}, {"role", role},
                        {"photo_at", QJsonValue::Null}, {"joined_at", double(++server_.joinCounter_)}});
        server_.changed(QStringLiteral("members"), teamID);
    };
    if (function == QLatin1String("create_team")) {
        const QString id = ::Uuid::text(QUuid::createUuid()).toLower();
        const QString code = QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QJsonObject team{{"id", id}, {"name", params.value("p_name")},
                               {"description", params.value("p_description")}, {"invite_code", code}};
        server_.tables[QStringLiteral("teams")].append(team);
        addMember(id, params.value("p_display_name").toString(), QStringLiteral("owner"));
        reply([team, done] { done(Reply<QJsonValue>::success(team)); });
        return;
    }
    if (function == QLatin1String("join_team")) {
        const auto team = findTeam(params.value("p_code").toString());
        if (!team)
            return fail(QStringLiteral("invite not found"));
        addMember(team->value("id").toString(), params.value("p_display_name").toString(), QStringLiteral("member"));
        const QJsonObject t = *team;
        reply([t, done] { done(Reply<QJsonValue>::success(t)); });
        return;
    }
    if (function == QLatin1String("invite_preview")) {
        const auto team = findTeam(params.value("p_code").toString());
        QJsonValue out = QJsonValue::Null;
        if (team) {
            QJsonArray members;
            for (const QJsonObject &m : server_.rows(QStringLiteral("members"), QStringLiteral("team_id"),
                                                     team->value("id").toString()))
                members.append(QJsonObject{{"name", m.value("display_name")}, {"role", m.value("role")}});
            out = QJsonObject{{"name", team->value("name")}, {"description", team->value("description")},
                              {"count", members.size()}, {"members", members}};
        }
        reply([out, done] { done(Reply<QJsonValue>::success(out)); });
        return;
    }
    fail(QStringLiteral("unknown function"));
}

std::shared_ptr<TeamChannel> FakeBackend::channel(const QString &name)
{
    return std::make_shared<FakeChannel>(server_, context_.get(), name);
}

void FakeBackend::upload(const QString &bucket, const QString &name, const QByteArray &bytes, const QString &,
                         const QString &, bool, std::function<void(Outcome)> done)
{
    server_.log << QStringLiteral("upload ") + name;
    if (server_.offline || server_.failUpload) {
        reply([done] { done(Outcome::failure(QStringLiteral("upload refused"))); });
        return;
    }
    server_.objects.insert(bucket + u'/' + name, bytes);
    if (server_.holdUploads) {
        server_.heldContexts_.append(context_.get());
        server_.heldReplies_.append([done] { done(Outcome::success()); });
        return;
    }
    reply([done] { done(Outcome::success()); });
}

void FakeBackend::removeObjects(const QString &bucket, const QStringList &names, std::function<void(Outcome)> done)
{
    server_.log << QStringLiteral("removeObjects");
    for (const QString &n : names)
        server_.objects.remove(bucket + u'/' + n);
    reply([done] { done(Outcome::success()); });
}

void FakeBackend::download(const QString &bucket, const QString &name, std::function<void(Reply<QByteArray>)> done)
{
    server_.log << QStringLiteral("download ") + name;
    const auto it = server_.objects.constFind(bucket + u'/' + name);
    if (server_.offline || it == server_.objects.constEnd()) {
        reply([done] { done(Reply<QByteArray>::failure(QStringLiteral("Object not found"))); });
        return;
    }
    const QByteArray bytes = *it;
    reply([bytes, done] { done(Reply<QByteArray>::success(bytes)); });
}

} // namespace teamtest
