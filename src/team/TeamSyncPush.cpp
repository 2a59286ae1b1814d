// Team card pushes: the writes one pass sends, each over the value it was based on, and the
// refusals and stamps that come back.
#include "team/TeamSync.h"
#include "team/TeamSyncDetail.h"

#include "team/CardMerge.h"
#include "team/TeamLog.h"
#include "team/TeamRows.h"

#include "model/Clock.h"
#include "model/Text.h"
#include "model/Uuid.h"
#include "store/Store.h"

#include <QPointer>
#include <QTimer>

namespace varno::team {

using namespace detail;

void TeamSync::push(const QUuid &team, const QList<TeamFolder> &from, const QList<TeamFolder> &to,
                    std::function<void(Outcome, const Pushed &)> done)
{
    PushPlan plan = diff(team, from, to, refused_.value(team));
    tellCutMemos(to, plan.upsertCards);
    std::vector<Step> steps;
    QPointer<TeamSync> self = this;
    auto pushed = std::make_shared<Pushed>();
    // A card the backend already has goes on its own, as an update of the columns that changed
    // here: a move, a shift in its folder or an assignment never writes a title or memo a
    // team-mate changed meanwhile. A changed title or memo goes only over the version it was
    // based on (an update conditional on the row's stamp). A card the backend turned down is
    // based on what the backend kept of it. Only a card the backend never had goes whole.
    QList<CardConflict> patches;
    const Rows fromRows = rows(team, from);
    {
        const Refused refused = refused_.value(team);
        QHash<QUuid, CardRow> base;
        for (const CardRow &r : fromRows.cards)
            base.insert(r.id, r);
        plan.upsertCards.removeIf([&](const CardRow &r) {
            const auto b = base.constFind(r.id);
            if (b == base.cend())
                return false;
            const auto turned = refused.constFind(r.id);
            if (turned == refused.cend()) {
                patches.append(CardConflict{*b, r});
                return true;
            }
            if (!turned->before)
                return false;
            patches.append(CardConflict{cardRow(team, b->folder, b->position, *turned->before), r});
            return true;
        });
    }
    // A folder the agreed copy had goes as a move of that live row only: one a team-mate deleted
    // meanwhile stays deleted (nothing matches), and the pull takes it away here too. Only a name
    // the agreed copy lacks is a folder made here; a trashed row of that name is old history (its
    // cards stay trashed) and becomes the new folder.
    QList<FolderRow> madeFolders;
    QList<FolderRow> movedFolders;
    {
        QSet<QString> had;
        for (const FolderRow &r : fromRows.folders)
            had.insert(r.name);
        for (const FolderRow &r : plan.upsertFolders) {
            if (had.contains(r.name))
                movedFolders.append(r);
            else
                madeFolders.append(r);
        }
    }
    if (!madeFolders.isEmpty()) {
        steps.push_back([self, madeFolders, pushed](std::function<void(Outcome)> next) {
            self->createFolders(madeFolders, pushed, next);
        });
    }
    if (!movedFolders.isEmpty()) {
        steps.push_back([self, movedFolders](std::function<void(Outcome)> next) {
            self->moveFolders(movedFolders, next);
        });
    }
    // A card the person took back from their own trash by undo may already lie in the team's
    // trash, where an insert does nothing: its row is brought back first, written whole. A card
    // the backend never had matches no row here and is inserted below.
    QList<CardRow> revived;
    for (const CardRow &r : std::as_const(plan.upsertCards))
        if (store_.revivedTeamCards().contains(r.id))
            revived.append(r);
    if (!revived.isEmpty())
        steps.push_back([self, revived](std::function<void(Outcome)> next) { self->reviveCards(revived, next); });
    if (!plan.upsertCards.isEmpty()) {
        steps.push_back([self, rows = plan.upsertCards, pushed](std::function<void(Outcome)> next) {
            // Cards of a folder the backend turned down stay with it.
            QList<CardRow> sent = rows;
            sent.removeIf([&](const CardRow &r) { return pushed->refusedFolders.contains(r.folder); });
            if (sent.isEmpty())
                return next(Outcome::success());
            self->insertCards(sent, pushed, next);
        });
    }
    if (!patches.isEmpty())
        steps.push_back([self, patches, pushed](std::function<void(Outcome)> next) {
            QList<CardConflict> sent = patches;
            sent.removeIf([&](const CardConflict &c) { return pushed->refusedFolders.contains(c.sent.folder); });
            if (sent.isEmpty())
                return next(Outcome::success());
            self->updateCards(sent, pushed, next);
        });
    if (!plan.removedCards.isEmpty()) {
        QStringList ids;
        for (const QUuid &id : plan.removedCards)
            ids.append(Uuid::text(id));
        steps.push_back([self, ids](std::function<void(Outcome)> next) {
            // A row already in the trash keeps the time it went there.
            self->client().update(kTeamCards, goneJson(Clock::now()),
                                  {Filter::in(QStringLiteral("id"), ids), Filter::isNull(QStringLiteral("deleted_at"))},
                                  next);
        });
    }
    if (!plan.removedFolders.isEmpty()) {
        // Where the cards of each folder removed here went: a folder renamed to a name the
        // backend turns down keeps its row and its cards, which did not move.
        QHash<QString, QString> folderOf;
        for (const TeamFolder &f : to)
            for (const TeamCard &c : f.cards)
                folderOf.insert(Uuid::text(c.id), f.name);
        QHash<QString, QSet<QString>> wentTo;
        for (const TeamFolder &f : from)
            if (plan.removedFolders.contains(f.name))
                for (const TeamCard &c : f.cards)
                    if (const auto it = folderOf.constFind(Uuid::text(c.id)); it != folderOf.cend())
                        wentTo[f.name].insert(*it);
        steps.push_back([self, team, all = plan.removedFolders, wentTo, pushed](std::function<void(Outcome)> next) {
            QStringList names = all;
            names.removeIf([&](const QString &n) {
                for (const QString &into : wentTo.value(n))
                    if (pushed->refusedFolders.contains(into))
                        return true;
                return false;
            });
            if (names.isEmpty())
                return next(Outcome::success());
            self->client().update(kTeamFolders, goneJson(Clock::now()),
                                  {Filter::eq(QStringLiteral("team_id"), Uuid::text(team)),
                                   Filter::in(QStringLiteral("name"), names), Filter::isNull(QStringLiteral("deleted_at"))},
                                  next);
        });
    }
    runSteps(std::make_shared<std::vector<Step>>(std::move(steps)), 0,
             [pushed, done = std::move(done)](Outcome o) { done(o, *pushed); });
}

void TeamSync::tellCutMemos(const QList<TeamFolder> &to, const QList<CardRow> &sent)
{
    // The row carries the first 20,000 characters of a longer memo; the card here keeps it whole.
    // The person hears it once per card, the first time such a row goes.
    QSet<QUuid> going;
    for (const CardRow &r : sent)
        going.insert(r.id);
    bool tell = false;
    for (const TeamFolder &f : to)
        for (const TeamCard &c : f.cards)
            if (going.contains(c.id) && !toldCut_.contains(c.id) && noteCut(c)) {
                toldCut_.insert(c.id);
                tell = true;
            }
    if (tell)
        store_.showToast(QStringLiteral("메모가 길어 팀원에게는 앞의 20,000자까지만 보여요 · 이 컴퓨터에는 모두 남아 있어요"),
                         kKeptToastSeconds);
}

void TeamSync::updateCards(const QList<CardConflict> &cards, std::shared_ptr<Pushed> pushed,
                           std::function<void(Outcome)> done)
{
    // One request per card (a move shifts every card behind it), all under way at once: the
    // rows are independent, and one after the other a long folder took seconds. The push goes on
    // once each has answered, or ends with the first failure.
    struct Join {
        qsizetype left;
        Outcome first;
    };
    auto join = std::make_shared<Join>(Join{cards.size(), Outcome::success()});
    for (const CardConflict &c : cards)
        updateCard(c.base, c.sent, pushed, [join, done](Outcome o) {
            if (!o.ok && join->first.ok)
                join->first = o;
            if (--join->left == 0)
                done(join->first);
        });
}

void TeamSync::reviveCards(QList<CardRow> rows, std::function<void(Outcome)> done)
{
    if (rows.isEmpty())
        return done(Outcome::success());
    const CardRow row = rows.takeFirst();
    QJsonObject values = toJson(row);
    values.remove(QStringLiteral("id"));
    QPointer<TeamSync> self = this;
    client().update(kTeamCards, values,
                    {Filter::eq(QStringLiteral("id"), Uuid::text(row.id)),
                     Filter::eq(QStringLiteral("team_id"), Uuid::text(row.team_id))},
                    [self, row, rest = std::move(rows), done](Outcome o) {
                        if (!self)
                            return;
                        if (!o.ok && !o.refused)
                            return done(o); // tried again with the next pass
                        if (!o.ok)
                            logFailure(QStringLiteral("팀 카드 되살리기"), o.error);
                        self->store_.forgetRevived({row.id});
                        self->reviveCards(rest, done);
                    });
}

void TeamSync::updateCard(const CardRow &base, const CardRow &row, std::shared_ptr<Pushed> pushed,
                          std::function<void(Outcome)> done)
{
    // Only what changed here. The row's trash mark is never written: a card a team-mate trashed
    // meanwhile stays trashed.
    const QJsonObject before = toJson(base);
    const QJsonObject after = toJson(row);
    QJsonObject values;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        if (before.value(it.key()) != it.value())
            values.insert(it.key(), it.value());
    const CardWrite write{base, row, values};
    if (row.text == base.text && row.note == base.note) {
        // A move, a shift or an assignment writes no text: it goes by the row's key alone.
        sendCard(write, std::nullopt, 0, pushed, std::move(done));
        return;
    }
    // A title or memo goes only over the version it was based on: straight away when this copy
    // knows that version's stamp, else once the row is read.
    const auto known = cardStamps_.constFind(row.id);
    if (known != cardStamps_.cend() && known->text == base.text && known->note == base.note)
        sendCard(write, known->at, kStampTries, pushed, std::move(done));
    else
        recheckCard(write, kStampTries, pushed, std::move(done));
}

void TeamSync::sendCard(const CardWrite &write, const std::optional<QString> &stamp, int tries,
                        std::shared_ptr<Pushed> pushed, std::function<void(Outcome)> done)
{
    QList<Filter> filters{Filter::eq(QStringLiteral("id"), Uuid::text(write.row.id)),
                          Filter::isNull(QStringLiteral("deleted_at"))};
    if (stamp)
        filters.append(Filter::eq(kUpdatedAt, *stamp));
    QPointer<TeamSync> self = this;
    client().updateRows(kTeamCards, write.values, filters,
                        [self, write, stamp, tries, pushed, done](Outcome o, QJsonArray changed) {
                            if (!self)
                                return;
                            if (!o.ok) {
                                if (!o.refused)
                                    return done(o);
                                logFailure(QStringLiteral("팀 카드 올리기"), o.error);
                                pushed->refused.append(write.row);
                                return done(Outcome::success());
                            }
                            if (!changed.isEmpty()) {
                                self->noteCardStamp(changed.at(0).toObject());
                                pushed->landed.append(write.row.id);
                                return done(Outcome::success());
                            }
                            // No live row this member may see: trashed by a team-mate, or out of
                            // sight under row security. Never written anew; the pull settles it.
                            if (!stamp) {
                                pushed->conflicts.append(CardConflict{write.base, write.row});
                                return done(Outcome::success());
                            }
                            // The row changed since that version (or is gone): see what it holds.
                            if (tries <= 1)
                                return done(Outcome::failure(QStringLiteral("the card kept changing")));
                            self->recheckCard(write, tries - 1, pushed, done);
                        });
}

void TeamSync::recheckCard(const CardWrite &write, int tries, std::shared_ptr<Pushed> pushed,
                           std::function<void(Outcome)> done)
{
    Query q{kTeamCards, QStringLiteral("id,text,note,updated_at,deleted_at"),
            {Filter::eq(QStringLiteral("id"), Uuid::text(write.row.id))}, {}};
    QPointer<TeamSync> self = this;
    client().select(q, [self, write, tries, pushed, done](Reply<QJsonArray> r) {
        if (!self)
            return;
        if (!r.ok)
            return done(Outcome::failure(r.error));
        const QJsonObject now = r.value.isEmpty() ? QJsonObject() : r.value.at(0).toObject();
        const QJsonValue trashed = now.value(QStringLiteral("deleted_at"));
        if (r.value.isEmpty() || !(trashed.isUndefined() || trashed.isNull())) {
            // Trashed by a team-mate, or out of this member's sight: nothing is written, and the
            // pull settles what becomes of the person's words.
            pushed->conflicts.append(CardConflict{write.base, write.row});
            return done(Outcome::success());
        }
        const QJsonValue text = now.value(QStringLiteral("text"));
        const QJsonValue note = now.value(QStringLiteral("note"));
        const QString stamp = rowStamp(now);
        if (!text.isString() || !note.isString() || stamp.isEmpty())
            return done(Outcome::failure(QStringLiteral("card row without text, note or updated_at")));
        self->noteCardStamp(now);
        const CardRow &base = write.base;
        const CardRow &row = write.row;
        // A team-mate changed the same title or memo first: the pull settles which text stays.
        if ((row.text != base.text && text.toString() != base.text)
            || (row.note != base.note && note.toString() != base.note)) {
            pushed->conflicts.append(CardConflict{base, row});
            return done(Outcome::success());
        }
        // A team-mate changed other columns only: this edit goes over the row as it is now.
        self->sendCard(write, stamp, tries, pushed, done);
    });
}

void TeamSync::noteCardStamp(const QJsonObject &row)
{
    const std::optional<QUuid> id = Uuid::parse(row.value(QStringLiteral("id")).toString());
    const QJsonValue text = row.value(QStringLiteral("text"));
    const QJsonValue note = row.value(QStringLiteral("note"));
    const QString stamp = rowStamp(row);
    if (!id || !text.isString() || !note.isString() || stamp.isEmpty())
        return;
    cardStamps_.insert(*id, RowStamp{stamp, text.toString(), note.toString()});
}

void TeamSync::noteRefused(const QUuid &team, const QList<TeamFolder> &from, const QList<TeamFolder> &to,
                           const Pushed &pushed)
{
    const auto it = refused_.constFind(team);
    if (pushed.refused.isEmpty() && it == refused_.constEnd())
        return;
    Refused next = refused_.value(team);
    for (const QUuid &id : pushed.landed)
        next.remove(id);
    // Met a team-mate's newer text, or the card is gone: the pull settles it against what the
    // backend has now, which is what a later edit is over.
    for (const CardConflict &c : pushed.conflicts)
        next.remove(c.sent.id);
    // Cards gone from this machine need no holding back.
    QSet<QUuid> present;
    for (const TeamFolder &f : to)
        for (const TeamCard &c : f.cards)
            present.insert(c.id);
    next.removeIf([&](const Refused::iterator &e) { return !present.contains(e.key()); });
    for (const CardRow &row : pushed.refused) {
        RefusedCard entry{row, std::nullopt};
        const auto was = next.constFind(row.id);
        if (was != next.constEnd()) {
            entry.before = was->before; // refused again: the backend still has the first version
        } else {
            for (const TeamFolder &f : from)
                for (const TeamCard &c : f.cards)
                    if (c.id == row.id && !entry.before)
                        entry.before = c;
        }
        next.insert(row.id, entry);
    }
    if (next == refused_.value(team))
        return;
    if (next.isEmpty())
        refused_.remove(team);
    else
        refused_.insert(team, next);
    persistSnapshots();
}

void TeamSync::runSteps(std::shared_ptr<std::vector<Step>> steps, size_t i, std::function<void(Outcome)> done)
{
    if (i >= steps->size()) {
        done(Outcome::success());
        return;
    }
    QPointer<TeamSync> self = this;
    (*steps)[i]([self, steps, i, done](Outcome o) {
        if (!self)
            return;
        // The first failure ends the push; later requests are not sent.
        if (!o.ok) {
            done(o);
            return;
        }
        self->runSteps(steps, i + 1, done);
    });
}

void TeamSync::apply(const QUuid &team, const QList<TeamFolder> &folders)
{
    AppState s = store_.s();
    for (Team &t : s.teams) {
        if (t.id == team) {
            t.folders = withDoers(folders, t.folders);
            store_.setS(std::move(s));
            return; // nothing of `s` is touched after the move
        }
    }
}

} // namespace varno::team
