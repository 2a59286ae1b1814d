// One-level undo of a finish or a pick, reverting only the action's own changes.

#include "model/Korean.h"
#include "store/Store.h"
#include "store/StoreText.h"
#include "store/SaveScope.h"
#include "store/UndoMerge.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace undomerge {

namespace {

// Puts back the value from before the action when the current value is still
// the one the action left.
template <typename T>
void merge3(T &cur, const T &before, const T &after)
{
    if (!sameValue(before, after) && sameValue(cur, after))
        cur = before;
}

bool sameItem(const std::optional<NowItem> &a, const std::optional<NowItem> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return a->at == b->at && a->cardID == b->cardID && a->teamID == b->teamID && a->teamCardID == b->teamCardID;
}

enum class Kind { inbox, folder, trash };

struct Place
{
    Kind kind = Kind::inbox;
    QString folder;
    qsizetype index = 0;
    Card card;
};

QHash<QUuid, Place> places(const AppState &s)
{
    QHash<QUuid, Place> out;
    auto add = [&](Kind kind, const QString &folder, const QList<Card> &list) {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (!out.contains(list.at(i).id))
                out.insert(list.at(i).id, Place{kind, folder, i, list.at(i)});
    };
    add(Kind::inbox, QString(), s.inbox);
    for (const QString &name : s.folderOrder)
        if (const QList<Card> *cards = s.folders.find(name))
            add(Kind::folder, name, *cards);
    add(Kind::trash, QString(), s.trash);
    return out;
}

bool samePlace(const Place &a, const Place &b)
{
    return a.kind == b.kind && (a.kind != Kind::folder || storetext::same(a.folder, b.folder));
}

QList<Card> *listOf(AppState &s, Kind kind, const QString &folder)
{
    switch (kind) {
    case Kind::inbox:
        return &s.inbox;
    case Kind::trash:
        return &s.trash;
    case Kind::folder:
        return storetext::listed(s.folderOrder, folder) ? &s.folders[folder] : nullptr;
    }
    return nullptr;
}

void removeAt(AppState &s, const Place &p, const QUuid &id)
{
    if (QList<Card> *list = listOf(s, p.kind, p.folder)) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (list->at(i).id == id) {
                list->removeAt(i);
                return;
            }
        }
    }
}

void insertAt(AppState &s, const Place &p)
{
    if (QList<Card> *list = listOf(s, p.kind, p.folder)) {
        list->insert(std::min(p.index, list->size()), p.card);
        return;
    }
    // Its folder is gone since: the card waits in the inbox.
    Card c = p.card;
    c.filedAt.reset();
    s.inbox.prepend(c);
}

bool cardListsShared(const AppState &a, const AppState &b)
{
    if (a.inbox.constData() != b.inbox.constData() || a.trash.constData() != b.trash.constData())
        return false;
    if (a.folderOrder != b.folderOrder || a.folders.size() != b.folders.size())
        return false;
    for (const QString &name : a.folderOrder) {
        const QList<Card> *x = a.folders.find(name);
        const QList<Card> *y = b.folders.find(name);
        if (!x || !y || x->constData() != y->constData())
            return false;
    }
    return true;
}

void revertCards(const AppState &before, const AppState &after, AppState &out)
{
    if (cardListsShared(before, after))
        return;
    const QHash<QUuid, Place> b = places(before);
    const QHash<QUuid, Place> a = places(after);
    QHash<QUuid, Place> c = places(out);

    // Cards the action made: gone again unless touched since.
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        if (b.contains(it.key()))
            continue;
        auto cur = c.constFind(it.key());
        if (cur != c.constEnd() && samePlace(*cur, *it) && cur->card == it->card)
            removeAt(out, *cur, it.key());
    }
    c = places(out);

    // Cards the action removed or moved: back where they were. Walk in the order
    // of `before` so indexes fill up from the front.
    const auto restoreOrder = [&](Kind kind, const QString &folder, const QList<Card> &list) {
        for (const Card &card : list) {
            const Place &was = b.value(card.id);
            if (!samePlace(was, Place{kind, folder, 0, {}}))
                continue; // a duplicate id elsewhere; the first one counts
            auto now = a.constFind(card.id);
            if (now == a.constEnd()) {
                if (!c.contains(card.id)) {
                    insertAt(out, was);
                    c.insert(card.id, was);
                }
                continue;
            }
            if (samePlace(*now, was) && now->card == was.card)
                continue;
            auto cur = c.constFind(card.id);
            if (cur != c.constEnd() && samePlace(*cur, *now) && cur->card == now->card) {
                removeAt(out, *cur, card.id);
                insertAt(out, was);
                c.insert(card.id, was);
            }
        }
    };
    restoreOrder(Kind::inbox, QString(), before.inbox);
    for (const QString &name : before.folderOrder)
        if (const QList<Card> *cards = before.folders.find(name))
            restoreOrder(Kind::folder, name, *cards);
    restoreOrder(Kind::trash, QString(), before.trash);
}

void revertHistory(const AppState &before, const AppState &after, AppState &out)
{
    if (before.history.constData() == after.history.constData())
        return;
    QHash<QUuid, qsizetype> b, a;
    for (qsizetype i = 0; i < before.history.size(); ++i)
        b.insert(before.history.at(i).id, i);
    for (qsizetype i = 0; i < after.history.size(); ++i)
        a.insert(after.history.at(i).id, i);

    auto find = [&](const QUuid &id) -> qsizetype {
        for (qsizetype i = 0; i < out.history.size(); ++i)
            if (out.history.at(i).id == id)
                return i;
        return -1;
    };

    // Entries the action wrote.
    for (const HistoryItem &h : after.history) {
        if (b.contains(h.id))
            continue;
        const qsizetype i = find(h.id);
        if (i >= 0)
            out.history.removeAt(i);
    }
    // Entries the action changed or removed.
    for (qsizetype k = 0; k < before.history.size(); ++k) {
        const HistoryItem &was = before.history.at(k);
        auto ai = a.constFind(was.id);
        const qsizetype i = find(was.id);
        if (ai == a.constEnd()) {
            if (i < 0)
                out.history.insert(std::min(k, out.history.size()), was);
            continue;
        }
        const HistoryItem &then = after.history.at(*ai);
        if (then == was || i < 0)
            continue;
        HistoryItem &cur = out.history[i];
        merge3(cur.folder, was.folder, then.folder);
        merge3(cur.title, was.title, then.title);
        merge3(cur.at, was.at, then.at);
        merge3(cur.endedAt, was.endedAt, then.endedAt);
        merge3(cur.state, was.state, then.state);
        merge3(cur.context, was.context, then.context);
        merge3(cur.cardID, was.cardID, then.cardID);
        merge3(cur.teamID, was.teamID, then.teamID);
        merge3(cur.teamCardID, was.teamCardID, then.teamCardID);
    }
}

const TeamCard *findTeamCard(const AppState &s, const QUuid &teamID, const QUuid &cardID)
{
    for (const Team &t : s.teams) {
        if (t.id != teamID)
            continue;
        for (const TeamFolder &f : t.folders)
            for (const TeamCard &c : f.cards)
                if (c.id == cardID)
                    return &c;
        return nullptr; // only the first team with that id counts
    }
    return nullptr;
}

TeamCard *findTeamCard(AppState &s, const QUuid &teamID, const QUuid &cardID)
{
    for (Team &t : s.teams) {
        if (t.id != teamID)
            continue;
        for (TeamFolder &f : t.folders)
            for (TeamCard &c : f.cards)
                if (c.id == cardID)
                    return &c;
        return nullptr;
    }
    return nullptr;
}

// Team cards the action took out of their team (the person's own trash): back in their folder
// at their place, unless the card is there again already. A folder gone since is made again at
// the end, as a card brought back from the trash is. Returns the cards put back.
QList<QUuid> restoreTeamCards(const AppState &before, const AppState &after, AppState &out)
{
    QList<QUuid> back;
    for (const Team &t : before.teams) {
        for (const TeamFolder &f : t.folders) {
            for (qsizetype i = 0; i < f.cards.size(); ++i) {
                const TeamCard &was = f.cards.at(i);
                if (findTeamCard(after, t.id, was.id) || findTeamCard(out, t.id, was.id))
                    continue;
                Team *team = nullptr;
                for (Team &x : out.teams)
                    if (x.id == t.id) {
                        team = &x;
                        break;
                    }
                if (!team)
                    continue; // the team is gone: nothing to put it back into
                TeamFolder *into = nullptr;
                for (TeamFolder &g : team->folders)
                    if (storetext::same(g.name, f.name)) {
                        into = &g;
                        break;
                    }
                if (!into) {
                    team->folders.append(TeamFolder{f.name, {}});
                    into = &team->folders.last();
                }
                into->cards.insert(std::min(i, into->cards.size()), was);
                back.append(was.id);
            }
        }
    }
    return back;
}

void revertTeamCards(const AppState &before, const AppState &after, AppState &out)
{
    if (before.teams.constData() == after.teams.constData())
        return;
    for (const Team &t : after.teams) {
        for (const TeamFolder &f : t.folders) {
            for (const TeamCard &then : f.cards) {
                const TeamCard *was = findTeamCard(before, t.id, then.id);
                if (!was || *was == then)
                    continue;
                TeamCard *cur = findTeamCard(out, t.id, then.id);
                if (!cur)
                    continue;
                merge3(cur->text, was->text, then.text);
                merge3(cur->note, was->note, then.note);
                merge3(cur->assignee, was->assignee, then.assignee);
                merge3(cur->askFrom, was->askFrom, then.askFrom);
                merge3(cur->askTo, was->askTo, then.askTo);
                merge3(cur->doer, was->doer, then.doer);
                merge3(cur->doneBy, was->doneBy, then.doneBy);
                merge3(cur->doneAt, was->doneAt, then.doneAt);
                merge3(cur->assigneeID, was->assigneeID, then.assigneeID);
                merge3(cur->askFromID, was->askFromID, then.askFromID);
                merge3(cur->askToID, was->askToID, then.askToID);
                merge3(cur->doneByID, was->doneByID, then.doneByID);
            }
        }
    }
}

} // namespace

AppState revert(const AppState &before, const AppState &after, const AppState &current, QList<QUuid> *restored)
{
    AppState out = current;
    if (!sameValue(before.now, after.now) && sameItem(current.now, after.now))
        out.now = before.now;
    merge3(out.myStatus, before.myStatus, after.myStatus);
    merge3(out.resting, before.resting, after.resting);
    revertHistory(before, after, out);
    revertCards(before, after, out);
    revertTeamCards(before, after, out);
    if (before.teams.constData() != after.teams.constData()) {
        const QList<QUuid> back = restoreTeamCards(before, after, out);
        if (restored)
            restored->append(back);
    }
    return out;
}

} // namespace undomerge

// ---------------------------------------------------------------- Store

namespace {
QString undoneToast(const QString &title, const QString &act)
{
    const QString name = Korean::shortened(title.trimmed());
    return name.isEmpty() ? act + QStringLiteral(" 것을 되돌렸습니다.")
                          : QStringLiteral("‘%1’ %2 것을 되돌렸습니다.").arg(name, act);
}
} // namespace

void Store::takeUndoSnapshot(const QString &told)
{
    m_undo = std::make_unique<UndoRecord>();
    m_undo->before = m_s;
    m_undo->told = told.isEmpty() ? QStringLiteral("되돌렸습니다.") : told;
    ++m_undoToken;
    // The action follows at once; if it is none of the operations that bind the
    // record themselves, the next turn of the event loop binds it.
    QPointer<Store> self(this);
    const qint64 token = m_undoToken;
    QTimer::singleShot(0, this, [self, token] {
        if (self && self->m_undoToken == token)
            self->bindUndo();
    });
}

void Store::dropUndoSnapshot()
{
    if (!m_undo)
        return;
    m_undo.reset();
    ++m_undoToken;
}

void Store::undoLast()
{
    if (!m_undo)
        return;
    SaveScope durable(*this);
    bindUndo();
    std::unique_ptr<UndoRecord> record = std::move(m_undo);
    ++m_undoToken;
    // Latest footprint first, so each revert sees the state its step left.
    AppState out = m_s;
    QList<QUuid> restored;
    for (auto it = record->joined.crbegin(); it != record->joined.crend(); ++it)
        out = undomerge::revert(it->first, it->second, out, &restored);
    out = undomerge::revert(record->before, *record->after, out, &restored);
    // A team card the person took back from their own trash goes back to the team, even where
    // the trash has reached it already: the sync brings that row back to life.
    for (const QUuid &id : std::as_const(restored))
        m_revivedTeamCards.insert(id);
    setS(std::move(out));
    // Said, so an undo is never silent about what it took back.
    showToast(record->told, 2.6);
}

void Store::joinUndo(const std::function<void()> &followUp)
{
    if (!m_undo) {
        followUp();
        return;
    }
    bindUndo();
    AppState before = m_s;
    const qint64 token = m_undoToken;
    followUp();
    // A follow-up that took or dropped a snapshot itself is not joined.
    if (m_undo && m_undoToken == token)
        m_undo->joined.emplace_back(std::move(before), m_s);
}

std::optional<HistoryItem> Store::finishNowWithUndo()
{
    // Nothing to finish takes no snapshot: an earlier undo stays on offer.
    if (!m_s.now)
        return std::nullopt;
    const qsizetype before = m_s.history.size();
    takeUndoSnapshot(undoneToast(m_s.now->title, QStringLiteral("끝낸")));
    finishNow();
    if (m_s.history.size() > before)
        return m_s.history.last();
    return std::nullopt;
}

void Store::finishCardWithUndo(const QUuid &id)
{
    const std::optional<Card> c = card(id);
    takeUndoSnapshot(undoneToast(c ? c->text : QString(), QStringLiteral("끝낸")));
    finishCard(id);
}

HistoryItem Store::markDoneWithUndo(const HistoryItem &entry)
{
    takeUndoSnapshot(undoneToast(entry.title, QStringLiteral("끝낸")));
    return markDone(entry);
}

void Store::trashWithUndo(const QUuid &id)
{
    const std::optional<Card> c = card(id);
    if (!c)
        return; // nothing goes: an earlier undo stays on offer
    takeUndoSnapshot(undoneToast(c->text, QStringLiteral("버린")));
    trash(id);
    bindUndo();
}

void Store::trashTeamCardWithUndo(const QUuid &teamID, const QUuid &cardID)
{
    const std::optional<TeamCardRef> ref = teamCard(teamID, cardID);
    if (!ref)
        return; // nothing goes: an earlier undo stays on offer
    takeUndoSnapshot(undoneToast(ref->card.text, QStringLiteral("버린")));
    trashTeamCard(teamID, cardID);
    bindUndo();
}

void Store::markTeamCardDoneWithUndo(const QUuid &teamID, const QUuid &cardID)
{
    const std::optional<TeamCardRef> ref = teamCard(teamID, cardID);
    if (!ref || ref->card.isDone())
        return;
    takeUndoSnapshot(undoneToast(ref->card.text, QStringLiteral("끝낸")));
    markTeamCardDone(teamID, cardID);
}

void Store::forgetRevived(const QList<QUuid> &ids)
{
    for (const QUuid &id : ids)
        m_revivedTeamCards.remove(id);
}

void Store::bindUndo()
{
    if (m_undo && !m_undo->after)
        m_undo->after = m_s;
}
