// A remote team's name and description, kept the same for every member.
#include "team/TeamSync.h"
#include "team/TeamSyncDetail.h"
#include "team/TeamLog.h"

#include "model/TextMerge.h"
#include "model/Uuid.h"
#include "store/Store.h"

#include <QJsonObject>

namespace varno::team {

using namespace detail;

namespace {
const QString kTeams = QStringLiteral("teams");
// Only texts with words in them: a blank one has nothing to hand back.
template <class Kept> QList<Kept> withWords(const QList<Kept> &kept)
{
    QList<Kept> out;
    for (const Kept &k : kept)
        if (!k.mine.trimmed().isEmpty())
            out.append(k);
    return out;
}
const QString kTrashedLine = QStringLiteral("— 팀원이 이 카드를 휴지통으로 옮겨서, 카드는 그대로 두고 내가 쓴 글만 여기 남겼어요.");
const QString kRefusedLine = QStringLiteral("— 서버가 이 글을 받지 않아서 팀에는 전에 있던 글을 그대로 두고 내가 쓴 글만 여기 남겼어요.");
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
    // Each text its own card in the inbox, the text whole in its memo, where the person can copy
    // it back; the title says what it was for. A blank text (the person emptied the field) has
    // nothing to copy back: no card, and the toast only says the team's text stayed.
    QStringList what;
    QStringList turnedDown;
    int trashed = 0;
    int filed = 0;
    for (const KeptText &k : kept) {
        const bool blank = k.mine.trimmed().isEmpty();
        if (blank && k.trashed)
            continue;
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
        // The words first, whole, to copy back; then why they are here.
        const QString note = k.trashed   ? k.mine + QStringLiteral("\n\n") + kTrashedLine
                             : k.refused ? k.mine + QStringLiteral("\n\n") + kRefusedLine
                                         : k.mine;
        if (k.trashed)
            ++trashed;
        else if (k.refused) {
            if (!turnedDown.contains(object))
                turnedDown.append(object);
        } else if (!what.contains(object))
            what.append(object);
        if (!blank && store_.keepInInbox(title, note))
            ++filed;
    }
    const QString where = filed > 0 ? QStringLiteral(" · 내가 쓴 글은 모아둔 일에 있어요") : QString();
    if (!turnedDown.isEmpty()) {
        store_.showToast(QStringLiteral("서버가 받지 않은 ") + turnedDown.join(QStringLiteral(", "))
                             + QStringLiteral("이에요 · 팀에는 전에 있던 글을 두었어요") + where,
                         kKeptToastSeconds);
        return;
    }
    if (what.isEmpty()) {
        if (trashed > 0)
            store_.showToast(QStringLiteral("팀원이 휴지통으로 옮긴 카드예요") + where, kKeptToastSeconds);
        return;
    }
    // The object particle follows the last word: 메모 ends in a vowel.
    const QString last = what.constLast();
    const QString particle = last.endsWith(QStringLiteral("메모")) ? QStringLiteral("를") : QStringLiteral("을");
    store_.showToast(QStringLiteral("팀원이 먼저 고친 ") + what.join(QStringLiteral(", ")) + particle
                         + QStringLiteral(" 그대로 두었어요") + (trashed > 0 ? QStringLiteral(" · 휴지통으로 옮긴 카드도 있어요") : QString())
                         + where,
                     kKeptToastSeconds);
}

void TeamSync::keepAside(const QList<KeptCardText> &cards)
{
    QList<KeptText> kept;
    for (const KeptCardText &k : cards) {
        if (k.title)
            kept.append(KeptText{KeptText::What::CardTitle, k.subject, *k.title, k.trashed});
        if (k.memo)
            kept.append(KeptText{KeptText::What::CardMemo, k.subject, *k.memo, k.trashed});
    }
    if (!kept.isEmpty())
        keepAside(kept);
}

void TeamSync::keepReplaced(const QList<KeptText> &given)
{
    const QList<KeptText> replaced = withWords(given);
    if (replaced.isEmpty())
        return;
    // Nobody can say who wrote these: this copy lost its record of what was agreed. The cards
    // and the notice say where the text was, not whose it is.
    QStringList what;
    for (const KeptText &k : replaced) {
        const bool name = k.what == KeptText::What::TeamName;
        const QString object = name ? QStringLiteral("팀 이름") : QStringLiteral("팀 설명");
        if (!what.contains(object))
            what.append(object);
        store_.keepInInbox(QStringLiteral("이 컴퓨터에 있던 ") + object + QStringLiteral(" · ") + k.subject, k.mine);
    }
    store_.showToast(QStringLiteral("팀 정보 기록(team-info.json)을 읽지 못해 서버의 ") + what.join(QStringLiteral(", "))
                         + QStringLiteral("을 그대로 두었어요 · 이 컴퓨터에 있던 글은 모아둔 일에 있어요"),
                     kKeptToastSeconds);
}

namespace detail {

// The inbox card of a first sync that kept the team's card texts over differing ones here: one
// per team, every card's texts whole, under the card's title as the team has it. Nobody can tell
// an unsent edit from an old copy here, so the words say where the texts were, not whose they are.
void keepReplacedCards(Store &store, const QString &team, const QList<KeptCardText> &replaced)
{
    if (replaced.isEmpty())
        return;
    QStringList parts;
    for (const KeptCardText &k : replaced) {
        // A blank title or memo holds nothing to copy back.
        const bool title = k.title && !k.title->trimmed().isEmpty();
        const bool memo = k.memo && !k.memo->trimmed().isEmpty();
        if (!title && !memo)
            continue;
        QString part = QStringLiteral("카드 · ") + k.subject;
        if (k.trashed)
            part += QStringLiteral(" (서버에서 휴지통에 있는 카드)");
        if (title)
            part += QStringLiteral("\n이 컴퓨터에 있던 제목: ") + *k.title;
        if (memo)
            part += QStringLiteral("\n이 컴퓨터에 있던 메모:\n") + *k.memo;
        parts.append(part);
    }
    if (parts.isEmpty())
        return;
    // A memo may hold blank lines of its own: a rule marks where the next card begins.
    store.keepInInbox(QStringLiteral("이 컴퓨터에 있던 카드 글 · ") + team, parts.join(QStringLiteral("\n\n――――――\n\n")));
    store.showToast(QStringLiteral("카드 기록(team-sync.json)을 읽지 못해 서버의 카드 글을 그대로 두었어요 · "
                                   "이 컴퓨터에 있던 글은 모아둔 일에 있어요"),
                    kKeptToastSeconds);
}

} // namespace detail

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
            if (o.refused)
                self->refuseTeamInfo(team, known, sent);
            else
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
            self->markLanded(team, known, sent);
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

void TeamSync::refuseTeamInfo(const QUuid &team, const TeamInfo &known, const TeamInfo &sent)
{
    const std::optional<Team> t = store_.team(team);
    if (!t || !t->remote)
        return;
    // A field that was not sent, or was typed on since (a shorter text may land), stays as it
    // is; one still as sent goes back to the text the backend kept, with nothing left unsent.
    QList<KeptText> kept;
    const auto field = [&](const QString &here, const std::optional<QString> &base, const QString &was,
                           const QString &turned, KeptText::What what) -> std::pair<QString, std::optional<QString>> {
        if (turned == was || here != turned)
            return {here, base};
        kept.append(KeptText{what, known.name, turned, false, true});
        return {was, std::nullopt};
    };
    const auto name = field(t->name, t->nameBase, known.name, sent.name, KeptText::What::TeamName);
    const auto desc = field(t->desc, t->descBase, known.desc, sent.desc, KeptText::What::TeamDesc);
    if (kept.isEmpty())
        return;
    store_.syncTeamTexts(team, name.first, desc.first, name.second, desc.second);
    keepAside(kept);
    // What a team-mate wrote meanwhile comes in as a pull would bring it.
    if (!quitting_)
        pullTeamInfo(team);
}

void TeamSync::markLanded(const QUuid &team, const TeamInfo &known, const TeamInfo &sent)
{
    const std::optional<Team> t = store_.team(team);
    if (!t)
        return;
    // What was typed after the sent text is over that text now.
    const auto after = [](const std::optional<QString> &base, bool wasSent, const QString &here,
                          const QString &landed) -> std::optional<QString> {
        if (!wasSent)
            return base;
        if (here == landed)
            return std::nullopt;
        return landed;
    };
    store_.syncTeamTexts(team, t->name, t->desc, after(t->nameBase, sent.name != known.name, t->name, sent.name),
                         after(t->descBase, sent.desc != known.desc, t->desc, sent.desc));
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
    // Field by field. Only an edit made here, and still unsent, goes out, and only when the team
    // still has the text it was made over; changed on both sides, the team's text stays and this
    // machine's is handed back to the person. A text that merely differs, with no edit behind it,
    // gives way to the team's: with no record of what was agreed (team-info.json lost or damaged,
    // a data folder put back from a copy) it may be an old copy, so it is kept aside without
    // saying who wrote it.
    QList<KeptText> kept;
    QList<KeptText> replaced;
    struct Field {
        QString text;
        std::optional<QString> base;
    };
    const auto field = [&](const QString &mine, const std::optional<QString> &pending, const QString &agreed,
                           const QString &theirs, KeptText::What what) -> Field {
        if (mine == theirs)
            return {theirs, std::nullopt};
        // An edit recorded only as a difference from team-info.json counts as well.
        std::optional<QString> base = pending;
        if (!base && !unsure && mine != agreed)
            base = agreed;
        if (!base) {
            if (unsure)
                replaced.append(KeptText{what, remote.name, mine, false});
            return {theirs, std::nullopt};
        }
        if (*base == theirs)
            return {mine, theirs};
        // Changed on both sides: merged as the open editor merges them, the merged text still to
        // go up; where both changed the same words, the team's stays and this machine's is kept.
        const text::TextMerge merged = text::mergeText(*base, mine, theirs, what == KeptText::What::TeamName);
        if (!merged.clash)
            return {merged.text, theirs};
        kept.append(KeptText{what, remote.name, mine, false});
        return {theirs, std::nullopt};
    };
    const Field name = field(stored->name, stored->nameBase, synced.name, remote.name, KeptText::What::TeamName);
    const Field desc = field(stored->desc, stored->descBase, synced.desc, remote.desc, KeptText::What::TeamDesc);
    setTeamInfo(team, remote);
    store_.syncTeamTexts(team, name.text, desc.text, name.base, desc.base);
    keepAside(kept);
    keepReplaced(replaced);
    if (TeamInfo{name.text, desc.text} != remote)
        pushTeamInfoLater(team, options_.intervals.push);
}

} // namespace varno::team
