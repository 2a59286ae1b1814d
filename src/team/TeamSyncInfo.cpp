// A remote team's name and description, kept the same for every member.
#include "team/TeamSync.h"
#include "team/TeamSyncDetail.h"
#include "team/TeamLog.h"

#include "model/Uuid.h"
#include "store/Store.h"

#include <QJsonObject>

namespace varno::team {

using namespace detail;

namespace {
const QString kTeams = QStringLiteral("teams");
// Long enough to read a sentence of two parts.
constexpr double kKeptToastSeconds = 8;
}

QString TeamSync::teamInfoPath() const
{
    return options_.folder + QStringLiteral("/team-info.json");
}

void TeamSync::setTeamInfo(const QUuid &team, const std::optional<TeamInfo> &info)
{
    const bool wasUnsure = infoUnsure_.remove(team);
    const auto it = teamInfo_.constFind(team);
    if (!wasUnsure && (info ? (it != teamInfo_.cend() && *it == *info) : it == teamInfo_.cend()))
        return;
    if (info)
        teamInfo_.insert(team, *info);
    else
        teamInfo_.remove(team);
    writeTeamInfo();
}

void TeamSync::writeTeamInfo()
{
    writer_->writeFile(teamInfoPath(), encodeSyncedInfos(teamInfo_, infoUnsure_));
}

void TeamSync::keepAside(const QList<KeptText> &kept)
{
    if (kept.isEmpty())
        return;
    // Each text its own card in the inbox, the text whole in its memo, where the person can copy
    // it back; the title says what it was for.
    QStringList what;
    for (const KeptText &k : kept) {
        QString title;
        QString object;
        switch (k.what) {
        case KeptText::What::TeamName:
            title = QStringLiteral("팀 이름으로 쓰려던 글 · ") + k.subject;
            object = QStringLiteral("팀 이름");
            break;
        case KeptText::What::TeamDesc:
            title = QStringLiteral("팀 설명에 쓰려던 글 · ") + k.subject;
            object = QStringLiteral("팀 설명");
            break;
        case KeptText::What::CardTitle:
            title = QStringLiteral("카드 제목으로 쓰려던 글 · ") + k.subject;
            object = QStringLiteral("카드 제목");
            break;
        case KeptText::What::CardMemo:
            title = QStringLiteral("카드 메모에 쓰려던 글 · ") + k.subject;
            object = QStringLiteral("카드 메모");
            break;
        }
        if (!what.contains(object))
            what.append(object);
        if (const std::optional<Card> card = store_.addToInbox(title))
            store_.updateNote(card->id, k.mine);
    }
    // The object particle follows the last word: 메모 ends in a vowel.
    const QString last = what.constLast();
    const QString particle = last.endsWith(QStringLiteral("메모")) ? QStringLiteral("를") : QStringLiteral("을");
    store_.showToast(QStringLiteral("팀원이 먼저 고친 ") + what.join(QStringLiteral(", ")) + particle
                         + QStringLiteral(" 그대로 두었어요 · 내가 쓴 글은 모아둔 일에 있어요"),
                     kKeptToastSeconds);
}

void TeamSync::keepReplaced(const QList<KeptText> &replaced)
{
    if (replaced.isEmpty())
        return;
    QStringList what;
    for (const KeptText &k : replaced) {
        const bool name = k.what == KeptText::What::TeamName;
        const QString object = name ? QStringLiteral("팀 이름") : QStringLiteral("팀 설명");
        if (!what.contains(object))
            what.append(object);
        const QString title = (name ? QStringLiteral("팀 이름이던 글 · ") : QStringLiteral("팀 설명에 있던 글 · ")) + k.subject;
        if (const std::optional<Card> card = store_.addToInbox(title))
            store_.updateNote(card->id, k.mine);
    }
    store_.showToast(QStringLiteral("팀 정보 기록(team-info.json)을 읽지 못해 내가 쓴 ") + what.join(QStringLiteral(", "))
                         + QStringLiteral("을 올렸어요 · 전에 있던 글은 모아둔 일에 있어요"),
                     kKeptToastSeconds);
}

void TeamSync::checkTeamInfo(const AppState &s)
{
    QSet<QUuid> present;
    for (const Team &t : s.teams) {
        if (!t.remote)
            continue;
        present.insert(t.id);
        // What was agreed is not known: the next pull settles it, and nothing goes out before.
        if (infoUnsure_.contains(t.id))
            continue;
        const TeamInfo here{t.name, t.desc};
        const auto known = teamInfo_.constFind(t.id);
        if (known == teamInfo_.cend()) {
            // First sight: the team came from the backend (create, join, restore) as it is.
            setTeamInfo(t.id, here);
        } else if (*known != here) {
            // Changed here, or changed before a quit that came before it was sent.
            const QUuid id = t.id;
            arm(teamInfoWork_, id, options_.intervals.push, [this, id] {
                if (!quitting_)
                    pushTeamInfo(id);
            });
        }
    }
    QList<QUuid> known = teamInfo_.keys();
    known.append(QList<QUuid>(infoUnsure_.cbegin(), infoUnsure_.cend()));
    for (const QUuid &gone : std::as_const(known)) {
        if (present.contains(gone))
            continue;
        cancel(teamInfoWork_, gone);
        setTeamInfo(gone, std::nullopt);
    }
}

QList<QUuid> TeamSync::unsentTeamInfo() const
{
    QList<QUuid> out;
    for (const Team &t : store_.s().teams) {
        const auto known = teamInfo_.constFind(t.id);
        if (t.remote && known != teamInfo_.cend() && *known != TeamInfo{t.name, t.desc})
            out.append(t.id);
    }
    return out;
}

void TeamSync::pushTeamInfo(const QUuid &team, Done done)
{
    const std::optional<Team> stored = store_.team(team);
    if (!stored || !stored->remote || !myID() || infoUnsure_.contains(team)) {
        call(done);
        return;
    }
    const TeamInfo known = teamInfo_.value(team);
    const TeamInfo sent{stored->name, stored->desc};
    if (known == sent) {
        call(done);
        return;
    }
    // Only over the version the change was based on: straight away when this copy knows that
    // version's stamp, else once the row is read.
    const auto stamp = infoStamps_.constFind(team);
    if (stamp != infoStamps_.cend() && stamp->text == known.name && stamp->note == known.desc)
        sendTeamInfo(team, known, sent, stamp->at, kStampTries, std::move(done));
    else
        recheckTeamInfo(team, known, sent, kStampTries, std::move(done));
}

void TeamSync::pushTeamInfoLater(const QUuid &team, int ms)
{
    // At quit the change stays unsent in team-info.json's eyes: the next start sends it.
    if (quitting_)
        return;
    QPointer<TeamSync> self = this;
    arm(teamInfoWork_, team, ms, [self, team] {
        if (self && !self->quitting_)
            self->pushTeamInfo(team);
    });
}

void TeamSync::sendTeamInfo(const QUuid &team, const TeamInfo &known, const TeamInfo &sent, const QString &stamp,
                            int tries, Done done)
{
    // Only what changed here: a field a team-mate changed meanwhile is not sent back over.
    QJsonObject values;
    if (sent.name != known.name)
        values.insert(QStringLiteral("name"), sent.name);
    if (sent.desc != known.desc)
        values.insert(QStringLiteral("description"), sent.desc);
    const QList<Filter> filters{Filter::eq(QStringLiteral("id"), Uuid::text(team)), Filter::eq(kUpdatedAt, stamp)};
    QPointer<TeamSync> self = this;
    client().updateRows(kTeams, values, filters, [self, team, known, sent, tries, done](Outcome o, QJsonArray rows) {
        if (!self) {
            call(done);
            return;
        }
        if (!o.ok) {
            logFailure(QStringLiteral("팀 정보 올리기"), o.error);
            self->pushTeamInfoLater(team, self->options_.intervals.retryBase);
            call(done);
            return;
        }
        if (rows.isEmpty()) {
            // The row changed since that version (or the team is gone): see what it holds now.
            if (tries > 1)
                self->recheckTeamInfo(team, known, sent, tries - 1, done);
            else {
                self->pushTeamInfoLater(team, self->options_.intervals.retryBase);
                call(done);
            }
            return;
        }
        const QJsonObject row = rows.at(0).toObject();
        if (const auto now = self->teamInfo_.constFind(team); now != self->teamInfo_.cend()) {
            TeamInfo landed = *now;
            if (sent.name != known.name)
                landed.name = sent.name;
            if (sent.desc != known.desc)
                landed.desc = sent.desc;
            self->setTeamInfo(team, landed);
            // A team-mate's change to the other field, which this update let be, comes in too.
            const QJsonValue name = row.value(QStringLiteral("name"));
            const QJsonValue desc = row.value(QStringLiteral("description"));
            if (name.isString() && desc.isString() && !self->quitting_)
                self->settleTeamInfo(team, TeamInfo{name.toString(), desc.toString()}, rowStamp(row));
        }
        // A presence write wakes the others' refresh, which reads the new name.
        if (!self->quitting_)
            self->publish(true);
        call(done);
    });
}

void TeamSync::recheckTeamInfo(const QUuid &team, const TeamInfo &known, const TeamInfo &sent, int tries, Done done)
{
    Query q{kTeams, QStringLiteral("name,description,updated_at"), {Filter::eq(QStringLiteral("id"), Uuid::text(team))}, {}};
    QPointer<TeamSync> self = this;
    client().select(q, [self, team, known, sent, tries, done](Reply<QJsonArray> r) {
        if (!self) {
            call(done);
            return;
        }
        if (!r.ok) {
            logFailure(QStringLiteral("팀 정보 올리기"), r.error);
            self->pushTeamInfoLater(team, self->options_.intervals.retryBase);
            call(done);
            return;
        }
        const QJsonObject row = r.value.size() == 1 ? r.value.at(0).toObject() : QJsonObject();
        const QJsonValue name = row.value(QStringLiteral("name"));
        const QJsonValue desc = row.value(QStringLiteral("description"));
        const QString stamp = rowStamp(row);
        if (!name.isString() || !desc.isString() || stamp.isEmpty()) {
            // The team is gone for this member, or its row cannot be read: nothing to write over.
            call(done);
            return;
        }
        const TeamInfo remote{name.toString(), desc.toString()};
        self->infoStamps_.insert(team, RowStamp{stamp, remote.name, remote.desc});
        if ((sent.name != known.name && remote.name != known.name) || (sent.desc != known.desc && remote.desc != known.desc)) {
            // A team-mate changed the same text first: settled as a pull would, the team-mate's
            // text staying. At quit it stays unsent, and the next start's pull settles it.
            if (!self->quitting_)
                self->settleTeamInfo(team, remote, stamp);
            call(done);
            return;
        }
        // A team-mate changed the other field only: this change goes over the row as it is now.
        self->sendTeamInfo(team, known, sent, stamp, tries, done);
    });
}

void TeamSync::pullTeamInfo(const QUuid &team)
{
    Query q{kTeams, QStringLiteral("name,description,updated_at"), {Filter::eq(QStringLiteral("id"), Uuid::text(team))}, {}};
    QPointer<TeamSync> self = this;
    client().select(q, [self, team](Reply<QJsonArray> r) {
        if (!self || !r.ok || r.value.size() != 1 || !r.value.at(0).isObject())
            return;
        const QJsonObject row = r.value.at(0).toObject();
        const QJsonValue name = row.value(QStringLiteral("name"));
        const QJsonValue desc = row.value(QStringLiteral("description"));
        if (!name.isString() || !desc.isString() || name.toString().trimmed().isEmpty())
            return;
        self->settleTeamInfo(team, TeamInfo{name.toString(), desc.toString()}, rowStamp(row));
    });
}

void TeamSync::settleTeamInfo(const QUuid &team, const TeamInfo &remote, const QString &stamp)
{
    if (!stamp.isEmpty())
        infoStamps_.insert(team, RowStamp{stamp, remote.name, remote.desc});
    const std::optional<Team> stored = store_.team(team);
    const bool unsure = infoUnsure_.contains(team);
    if (!stored || !stored->remote || (!teamInfo_.contains(team) && !unsure))
        return;
    const TeamInfo synced = teamInfo_.value(team);
    const TeamInfo here{stored->name, stored->desc};
    // Field by field: what was changed here only stays, and goes out; what was not takes the
    // team-mate's. Changed on both sides, the team's text stays and this machine's is handed
    // back to the person. With no record of what was agreed, nobody can be told to have changed
    // it first: this machine's text goes out over the version just read, and the team's text it
    // replaces is handed to the person.
    QList<KeptText> kept;
    QList<KeptText> replaced;
    const auto field = [&](const QString &mine, const QString &agreed, const QString &theirs, KeptText::What what) {
        if (mine == theirs)
            return theirs;
        if (unsure) {
            replaced.append(KeptText{what, remote.name, theirs});
            return mine;
        }
        if (mine == agreed)
            return theirs;
        if (theirs == agreed)
            return mine;
        kept.append(KeptText{what, remote.name, mine});
        return theirs;
    };
    const TeamInfo merged{field(here.name, synced.name, remote.name, KeptText::What::TeamName),
                          field(here.desc, synced.desc, remote.desc, KeptText::What::TeamDesc)};
    setTeamInfo(team, remote);
    if (merged != here)
        store_.updateTeam(team, merged.name, merged.desc);
    keepAside(kept);
    keepReplaced(replaced);
    if (merged != remote)
        pushTeamInfoLater(team, options_.intervals.push);
}

} // namespace varno::team
