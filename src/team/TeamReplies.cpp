/*
 * Translates between the backend's JSON rows and the app's team state. The readers are all or
 * nothing: the first faulty field gives nullopt and, if `error` is set, a text that says where it
 * was. In the other direction, presenceRows and absentRows build one row per remote team for this
 * user. buildRefresh joins member and presence rows with the stored team into a Refresh without
 * changing that team; applyRefresh then puts the result in and reports whether anything differed.
 */
#include "team/TeamReplies.h"

#include "model/NameText.h"
#include "model/Uuid.h"
#include "team/RowFields.h"
#include "team/TeamRows.h"

namespace varno::team {

// Without a member in the "owner" role the first member's name stands in; only an empty list gives
// nullopt.
std::optional<QString> InvitePreview::owner() const
{
    for (const Member &m : members)
        if (m.role == QLatin1String("owner"))
            return m.name;
    if (!members.isEmpty())
        return members.first().name;
    return std::nullopt;
}

namespace {

using Fields = detail::RowFields;

bool object(const QJsonValue &v, QString *error, const QString &what)
{
    if (v.isObject())
        return true;
    if (error)
        *error = what + QStringLiteral(": expected an object");
    return false;
}

// `one` fills a fresh row and returns false on a fault, which discards the rows read so far. The
// index is put before its text: a fault in the third row of "members" is reported as "members[2]."
// followed by what `one` wrote.
template <class T, class F>
std::optional<QList<T>> readList(const QJsonArray &a, QString *error, const QString &what, F one)
{
    QList<T> out;
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString where = QStringLiteral("%1[%2]").arg(what).arg(i);
        if (!object(a.at(i), error, where))
            return std::nullopt;
        T row;
        QString why;
        if (!one(a.at(i).toObject(), row, &why)) {
            if (error)
                *error = where + QStringLiteral(".") + why;
            return std::nullopt;
        }
        out.append(std::move(row));
    }
    return out;
}

} // namespace

// The cleaned name is used only if something is left of it; a name that cleans to nothing stays as
// received, so cleaning never blanks it.
std::optional<TeamRow> readTeamRow(const QJsonValue &v, QString *error)
{
    if (!object(v, error, QStringLiteral("team")))
        return std::nullopt;
    Fields f{v.toObject(), error};
    TeamRow row;
    if (!f.uuid(QStringLiteral("id"), row.id) || !f.string(QStringLiteral("name"), row.name)
        || !f.string(QStringLiteral("description"), row.description)
        || !f.string(QStringLiteral("invite_code"), row.invite_code))
        return std::nullopt;
    // A name stored by an older copy may carry direction overrides or line breaks.
    if (const QString clean = Text::cleanName(row.name); !clean.isEmpty())
        row.name = clean;
    return row;
}

// Each row is a membership with its team embedded under "teams". A row without that object fails
// in readTeamRow, and with it the whole list.
std::optional<QList<TeamRow>> readMembershipRows(const QJsonArray &a, QString *error)
{
    return readList<TeamRow>(a, error, QStringLiteral("members"), [](const QJsonObject &o, TeamRow &row, QString *why) {
        Fields f{o, why};
        QUuid teamID;
        if (!f.uuid(QStringLiteral("team_id"), teamID))
            return false;
        const auto team = readTeamRow(o.value(QStringLiteral("teams")), why);
        if (!team)
            return false;
        row = *team;
        row.id = teamID; // the membership names the team; the embedded row agrees
        return true;
    });
}

// The two optionals mean different things. An empty outer one is a malformed reply, with the fault
// in `error`; a filled outer one around an empty inner one is a JSON null, a valid answer that
// carries no invite. Callers must test the outer one first.
std::optional<std::optional<InvitePreview>> readInvitePreview(const QJsonValue &v, QString *error)
{
    if (v.isNull())
        return std::optional<InvitePreview>();
    if (!object(v, error, QStringLiteral("invite")))
        return std::nullopt;
    Fields f{v.toObject(), error};
    InvitePreview p;
    // `count` is taken as sent and is not compared with the length of the member list read below.
    if (!f.string(QStringLiteral("name"), p.name) || !f.string(QStringLiteral("description"), p.description)
        || !f.integer(QStringLiteral("count"), p.count))
        return std::nullopt;
    const QJsonValue members = v.toObject().value(QStringLiteral("members"));
    if (!members.isArray()) {
        f.fail(QStringLiteral("members"), QStringLiteral("expected an array"));
        return std::nullopt;
    }
    auto list = readList<InvitePreview::Member>(
        members.toArray(), error, QStringLiteral("members"),
        [](const QJsonObject &o, InvitePreview::Member &m, QString *why) {
            Fields mf{o, why};
            return mf.string(QStringLiteral("name"), m.name) && mf.string(QStringLiteral("role"), m.role)
                   && mf.optString(QStringLiteral("now"), m.now);
        });
    if (!list)
        return std::nullopt;
    p.members = std::move(*list);
    return std::optional<InvitePreview>(std::move(p));
}

std::optional<QList<MemberRow>> readMemberRows(const QJsonArray &a, QString *error)
{
    return readList<MemberRow>(a, error, QStringLiteral("members"), [](const QJsonObject &o, MemberRow &r, QString *why) {
        Fields f{o, why};
        return f.uuid(QStringLiteral("user_id"), r.user_id) && f.string(QStringLiteral("display_name"), r.display_name)
               && f.string(QStringLiteral("role"), r.role) && f.optDate(QStringLiteral("photo_at"), r.photo_at);
    });
}

std::optional<QList<PresenceRow>> readPresenceRows(const QJsonArray &a, QString *error)
{
    return readList<PresenceRow>(a, error, QStringLiteral("presence"), [](const QJsonObject &o, PresenceRow &r, QString *why) {
        Fields f{o, why};
        // Any text is accepted as state. buildRefresh gives a meaning to "team" and "private" and
        // treats all others as doing nothing.
        return f.uuid(QStringLiteral("user_id"), r.user_id) && f.string(QStringLiteral("state"), r.state)
               && f.optString(QStringLiteral("title"), r.title) && f.optString(QStringLiteral("folder"), r.folder)
               && f.optString(QStringLiteral("status"), r.status) && f.optUuid(QStringLiteral("card_id"), r.card_id);
    });
}

// Joins what presenceRows takes from the state but leaves out the time, so the signature does not
// change merely because time passes. Absent values add an empty part, which keeps the later ones
// in place: with nothing running, no status and no remote team the result is five bars.
QString presenceSignature(const AppState &s)
{
    QStringList parts;
    const std::optional<NowItem> &now = s.now;
    parts << (now ? now->title : QString());
    parts << (now && now->teamID ? Uuid::text(*now->teamID) : QString());
    parts << (now && now->teamCardID ? Uuid::text(*now->teamCardID) : QString());
    parts << (now ? now->folder : QString());
    parts << s.myStatus.value_or(QString());
    QStringList ids;
    // Remote teams count because each gets its own presence row: joining or leaving one changes
    // the signature even while the running item stays the same.
    for (const Team &t : s.teams)
        if (t.remote)
            ids << Uuid::text(t.id);
    parts << ids.join(QLatin1Char(','));
    return parts.join(QLatin1Char('|'));
}

namespace {

// An absent value becomes an explicit null, so every row carries the same columns.
QJsonValue orNull(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

QJsonObject presenceRow(const QUuid &team, const QUuid &me, const QString &state, const std::optional<QString> &title,
                        const std::optional<QString> &folder, const std::optional<QString> &status,
                        const QDateTime &now, const std::optional<QUuid> &card)
{
    return QJsonObject{{QStringLiteral("team_id"), Uuid::text(team)},
                       {QStringLiteral("user_id"), Uuid::text(me)},
                       {QStringLiteral("state"), state},
                       {QStringLiteral("title"), orNull(title)},
                       {QStringLiteral("folder"), orNull(folder)},
                       {QStringLiteral("status"), orNull(status)},
                       {QStringLiteral("updated_at"), writeBackendDate(now)},
                       {QStringLiteral("card_id"), card ? QJsonValue(Uuid::text(*card)) : QJsonValue(QJsonValue::Null)}};
}

} // namespace

// Decides what each team may see. Title, folder and card id go only to the team whose card is
// running; the other remote teams get "private" without them. With remote teams A and B and a card
// of A running, A's row is "team" with the title and B's is "private" with nulls. The status goes
// to all of them, cut once to 20.
QJsonArray presenceRows(const AppState &s, const QUuid &me, const QDateTime &now)
{
    QJsonArray out;
    std::optional<QString> status;
    if (s.myStatus)
        status = cutGraphemes(*s.myStatus, 20);
    for (const Team &t : s.teams) {
        if (!t.remote)
            continue;
        // An empty teamID never equals t.id, so it needs no test of its own. An item that names
        // the team but no card of it counts as private.
        const bool here = s.now && s.now->teamCardID && s.now->teamID == t.id;
        if (!s.now)
            out.append(presenceRow(t.id, me, QStringLiteral("none"), {}, {}, status, now, {}));
        else if (here)
            out.append(presenceRow(t.id, me, QStringLiteral("team"), cutGraphemes(s.now->title, kCardTextLimit),
                                   cutGraphemes(s.now->folder, kFolderNameLimit), status, now, s.now->teamCardID));
        else
            out.append(presenceRow(t.id, me, QStringLiteral("private"), {}, {}, status, now, {}));
    }
    return out;
}

// Differs from the idle rows of presenceRows in the status: kAway is sent in place of the user's
// own, and the running item is ignored.
QJsonArray absentRows(const AppState &s, const QUuid &me, const QDateTime &now)
{
    QJsonArray out;
    for (const Team &t : s.teams)
        if (t.remote)
            out.append(presenceRow(t.id, me, QStringLiteral("none"), {}, {}, kAway, now, {}));
    return out;
}

// The member rows decide who is in the result and in which order. A stored member without a row
// disappears, and `me` is left out throughout.
Refresh buildRefresh(const Team &stored, const QList<MemberRow> &members, const QList<PresenceRow> &presence,
                     const QUuid &me)
{
    Refresh out;
    for (const MemberRow &row : members) {
        if (row.user_id == me)
            continue;
        const PresenceRow *p = nullptr;
        for (const PresenceRow &pr : presence)
            if (pr.user_id == row.user_id) {
                p = &pr;
                break;
            }
        TeamMember m;
        bool found = false;
        // Stored members are matched by user id, not by name. A match is copied first, so fields
        // not overwritten below survive the refresh; without one a new member is created, even if
        // a stored one has the same name.
        for (const TeamMember &sm : stored.members)
            if (sm.userID && *sm.userID == row.user_id) {
                m = sm;
                found = true;
                break;
            }
        if (!found)
            m = TeamMember::create(row.display_name);
        m.userID = row.user_id;
        m.name = row.display_name;
        // Kept at the precision state.json keeps, so a restart does not make
        // every photo look new.
        m.photoAt = row.photo_at ? std::optional<QDateTime>(syncPrecision(*row.photo_at)) : std::nullopt;
        // Without a presence row the status goes too, while the last branch, for states such as
        // "none", keeps the status the row brought. That is how the kAway of absentRows reaches
        // the other members.
        if (!p) {
            m.now.clear();
            m.folder.clear();
            m.status.reset();
        } else if (p->state == QLatin1String("team")) {
            m.now = p->title.value_or(QString());
            m.folder = p->folder.value_or(QString());
            m.status = p->status;
        } else if (p->state == QLatin1String("private")) {
            // The fixed text stands in for the title; a title or folder in a "private" row is not
            // used.
            m.now = kPrivateWork;
            m.folder.clear();
            m.status = p->status;
        } else {
            m.now.clear();
            m.folder.clear();
            m.status = p->status;
        }
        out.members.append(std::move(m));
    }
    // Maps a running card to the name of whoever works on it. The name comes from the member row,
    // so a presence row of someone no longer in the team adds nothing.
    for (const PresenceRow &p : presence) {
        if (p.user_id == me || p.state != QLatin1String("team") || !p.card_id)
            continue;
        for (const MemberRow &row : members)
            if (row.user_id == p.user_id) {
                out.doers.insert(*p.card_id, row.display_name);
                break;
            }
    }
    return out;
}

// Each part is compared before it is assigned, so applying the same refresh twice returns false
// the second time.
bool applyRefresh(Team &team, const Refresh &refresh)
{
    bool changed = false;
    if (!(team.members == refresh.members)) {
        team.members = refresh.members;
        changed = true;
    }
    // buildRefresh leaves the user out of the members, so the invitations are cleared only once
    // somebody else is in the team.
    if (!refresh.members.isEmpty() && !team.invited.isEmpty()) {
        team.invited.clear();
        changed = true;
    }
    for (TeamFolder &f : team.folders)
        for (TeamCard &c : f.cards) {
            // Every card is visited, not just those in `doers`, because a card nobody works on any
            // more must lose its old name: a stored doer with no entry here becomes empty and
            // counts as a change.
            const auto it = refresh.doers.constFind(c.id);
            std::optional<QString> doer;
            if (it != refresh.doers.constEnd())
                doer = *it;
            if (c.doer != doer) {
                c.doer = doer;
                changed = true;
            }
        }
    return changed;
}

} // namespace varno::team
