// Rows sent as new or moved by key, and team writes that cannot land as sent: folders the backend turns down, and new cards whose row
// the team already has in the trash. Neither is sent again and again; the person's words go to
// the inbox and a toast says why.
#include "team/TeamSync.h"
#include "team/TeamSyncDetail.h"

#include "team/TeamLog.h"
#include "team/TeamRows.h"

#include "model/Uuid.h"
#include "store/Store.h"

#include <QJsonArray>
#include <QPointer>

namespace varno::team {

using namespace detail;

namespace {
const QString kFolderLine =
    QStringLiteral("— 서버가 이 폴더 이름을 받지 않아서(너무 길어요), 폴더는 팀에 만들지 않고 이름만 여기 남겼어요.");
const QString kFolderCardLine =
    QStringLiteral("— 서버가 받지 않은 폴더에 있던 카드예요. 팀에는 올라가지 않았고, 내가 쓴 글은 여기 그대로 있어요.");
} // namespace

void TeamSync::moveFolders(const QList<FolderRow> &folders, std::function<void(Outcome)> done)
{
    // One request per folder (each has its own place), all under way at once; the push goes on
    // once each has answered, or ends with the first failure.
    struct Join {
        qsizetype left;
        Outcome first;
    };
    auto join = std::make_shared<Join>(Join{folders.size(), Outcome::success()});
    for (const FolderRow &r : folders) {
        const QList<Filter> live{Filter::eq(QStringLiteral("team_id"), Uuid::text(r.team_id)),
                                 Filter::eq(QStringLiteral("name"), r.name),
                                 Filter::isNull(QStringLiteral("deleted_at"))};
        client().update(kTeamFolders, QJsonObject{{QStringLiteral("position"), r.position}}, live,
                        [join, done](Outcome o) {
                            if (!o.ok && join->first.ok)
                                join->first = o;
                            if (--join->left == 0)
                                done(join->first);
                        });
    }
}

void TeamSync::insertCards(QList<CardRow> rows, std::shared_ptr<Pushed> pushed, std::function<void(Outcome)> done)
{
    QJsonArray json;
    for (const CardRow &r : rows)
        json.append(toJson(r));
    QPointer<TeamSync> self = this;
    client().insertNew(kTeamCards, json, QStringLiteral("id"), [self, rows, pushed, done](Outcome o) {
        if (!self)
            return;
        if (o.ok) {
            for (const CardRow &r : rows) {
                pushed->landed.append(r.id);
                pushed->inserted.append(r.id);
            }
            done(o);
            return;
        }
        // Offline, time-outs, sign-in and server faults: the whole batch again later.
        if (!o.refused) {
            done(o);
            return;
        }
        if (rows.size() == 1) {
            logFailure(QStringLiteral("팀 카드 올리기"), o.error);
            pushed->refused.append(rows.first());
            done(Outcome::success());
            return;
        }
        const qsizetype half = rows.size() / 2;
        self->insertCards(rows.first(half), pushed, [self, rest = rows.mid(half), pushed, done](Outcome first) {
            if (!self)
                return;
            if (!first.ok) {
                done(first);
                return;
            }
            self->insertCards(rest, pushed, done);
        });
    });
}

void TeamSync::createFolders(QList<FolderRow> rows, std::shared_ptr<Pushed> pushed, std::function<void(Outcome)> done)
{
    QJsonArray json;
    for (const FolderRow &r : rows)
        json.append(toJson(r));
    QPointer<TeamSync> self = this;
    client().upsert(kTeamFolders, json, QStringLiteral("team_id,name"), [self, rows, pushed, done](Outcome o) {
        if (!self)
            return;
        // Offline, time-outs, sign-in and server faults: the whole batch again later.
        if (o.ok || !o.refused) {
            done(o);
            return;
        }
        if (rows.size() == 1) {
            logFailure(QStringLiteral("팀 폴더 만들기"), o.error);
            pushed->refusedFolders.append(rows.first().name);
            done(Outcome::success());
            return;
        }
        const qsizetype half = rows.size() / 2;
        self->createFolders(rows.first(half), pushed, [self, rest = rows.mid(half), pushed, done](Outcome first) {
            if (!self)
                return;
            if (!first.ok) {
                done(first);
                return;
            }
            self->createFolders(rest, pushed, done);
        });
    });
}

void TeamSync::setAsideFolders(const QUuid &team, const QList<TeamFolder> &from, const QStringList &names)
{
    if (names.isEmpty())
        return;
    const std::optional<Team> t = store_.team(team);
    if (!t)
        return;
    // A card the team has as it is here comes back to its place with the pull; every other one
    // is the person's own words and goes to the inbox whole.
    QHash<QUuid, TeamCard> had;
    for (const TeamFolder &f : from)
        for (const TeamCard &c : f.cards)
            had.insert(c.id, c);
    QList<TeamFolder> folders = plain(t->folders);
    int cards = 0;
    for (const QString &name : names) {
        const auto at = std::find_if(folders.begin(), folders.end(), [&](const TeamFolder &f) { return f.name == name; });
        if (at == folders.end())
            continue;
        store_.keepInInbox(QStringLiteral("팀 폴더 이름으로 쓰려던 글"), name + QStringLiteral("\n\n") + kFolderLine);
        for (const TeamCard &c : at->cards) {
            const auto was = had.constFind(c.id);
            if (was != had.cend() && was->text == c.text && was->note == c.note)
                continue;
            if (c.text.trimmed().isEmpty() && c.note.trimmed().isEmpty())
                continue;
            const QString title = c.text.trimmed().isEmpty() ? QStringLiteral("팀 폴더에 쓰려던 카드") : c.text;
            if (store_.keepInInbox(title, c.note.isEmpty() ? kFolderCardLine : c.note + QStringLiteral("\n\n") + kFolderCardLine))
                ++cards;
        }
        folders.erase(at);
    }
    apply(team, folders);
    QString toast = QStringLiteral("서버가 받지 않은 폴더 이름이에요(너무 길어요) · 폴더 이름");
    if (cards > 0)
        toast += QStringLiteral("과 그 안의 카드 %1개").arg(cards);
    toast += QStringLiteral("는 모아둔 일에 있어요");
    store_.showToast(toast, kKeptToastSeconds);
}

void TeamSync::keepTrashedInserts(const QList<TeamFolder> &local, const QList<TeamFolder> &remote,
                                  const QSet<QUuid> &inserted)
{
    if (inserted.isEmpty())
        return;
    QSet<QUuid> listed;
    for (const TeamFolder &f : remote)
        for (const TeamCard &c : f.cards)
            listed.insert(c.id);
    QList<KeptText> kept;
    for (const TeamFolder &f : local)
        for (const TeamCard &c : f.cards) {
            if (!inserted.contains(c.id) || listed.contains(c.id))
                continue;
            // Only words: a blank card leaves nothing to keep.
            if (!c.text.trimmed().isEmpty())
                kept.append(KeptText{KeptText::What::CardTitle, c.text, c.text, true});
            if (!c.note.trimmed().isEmpty())
                kept.append(KeptText{KeptText::What::CardMemo, c.text, c.note, true});
        }
    if (!kept.isEmpty())
        keepAside(kept);
}

} // namespace varno::team
