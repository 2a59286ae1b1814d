/*
 * Turns a subject (a card, the item under way or a past entry) into a snapshot of what the store
 * holds for it, and derives from that snapshot the title, folder, date line, commands and bar to
 * show. The snapshot is a copy, so it can outlive the item: current() finds what the item has
 * since become, while writeMemo() and rename() check the live state before choosing where typed
 * text goes. A now item is recognised throughout by its start time, which the history entry it
 * turns into shares. Nothing is cached here; each call reads the store afresh.
 */
#include "ui/doc/DocModel.h"
#include "store/NowActs.h"

#include "model/Dates.h"

namespace varno::doc {

// A subject that matches nothing leaves the DocShown as constructed, which current() tests for as
// gone.
DocShown resolve(const Store &store, const DocSubject &subject)
{
    DocShown d;
    const AppState &s = store.s();
    switch (subject.kind) {
    case DocSubject::Kind::card:
        // The item under way is tried before the cards, so a card that has been started resolves
        // as now, with the now item's title and memo, and not as a waiting card.
        if (s.now && s.now->cardID == subject.id) {
            d.kind = DocShown::Kind::now;
            d.now = *s.now;
        } else if (const std::optional<Card> c = store.card(subject.id)) {
            d.kind = DocShown::Kind::card;
            d.card = *c;
        }
        break;
    case DocSubject::Kind::now:
        if (s.now) {
            d.kind = DocShown::Kind::now;
            d.now = *s.now;
        }
        break;
    case DocSubject::Kind::past:
        for (const HistoryItem &h : s.history) {
            if (h.id == subject.id) {
                // Every state other than paused counts as done.
                d.kind = h.state == HistoryState::paused ? DocShown::Kind::paused : DocShown::Kind::done;
                d.entry = h;
                break;
            }
        }
        break;
    }
    return d;
}

namespace {
// The card behind a resolution, if any; otherwise what names the item itself.
QString itemKey(const DocShown &d)
{
    switch (d.kind) {
    case DocShown::Kind::card: return QStringLiteral("card:") + d.card.id.toString();
    case DocShown::Kind::now:
        // A waiting card and the now item started from it get the same key, so starting a card
        // does not make it a different item for sameItem(). A past entry is keyed by its own id
        // even if it ran for a card, so setting the item aside does change the key.
        if (d.now.cardID)
            return QStringLiteral("card:") + d.now.cardID->toString();
        return QStringLiteral("now:") + d.now.at.toString(Qt::ISODateWithMs);
    case DocShown::Kind::paused:
    case DocShown::Kind::done: return QStringLiteral("entry:") + d.entry.id.toString();
    case DocShown::Kind::gone: return QString();
    }
    return QString();
}
} // namespace

// Two gone resolutions are not the same item: their keys are empty, and an empty key matches
// nothing.
bool sameItem(const DocShown &a, const DocShown &b)
{
    const QString k = itemKey(a);
    return !k.isEmpty() && k == itemKey(b);
}

// Unlike itemKey(), the ids carry no prefix, and a now item goes by nowKey() even when it has a
// card behind it.
QString shownKey(const DocShown &shown)
{
    switch (shown.kind) {
    case DocShown::Kind::card: return shown.card.id.toString(QUuid::WithoutBraces);
    case DocShown::Kind::now: return nowKey(shown.now);
    case DocShown::Kind::paused:
    case DocShown::Kind::done: return shown.entry.id.toString(QUuid::WithoutBraces);
    case DocShown::Kind::gone: return QString();
    }
    return QString();
}

DocValue docValue(const Store &store, const DocSubject &subject, DocOrigin origin)
{
    return {subject, resolve(store, subject), origin};
}

// A change that came from the panel itself carries the keyboard along to any item that still
// exists; a change from elsewhere does so only if the item is the same. A card started from
// outside keeps its "card:" key and passes, while one that turned into a history entry does not.
bool keysFollow(const DocShown &was, const DocValue &now)
{
    if (now.shown.kind == DocShown::Kind::gone)
        return false;
    return now.origin == DocOrigin::panel || sameItem(was, now.shown);
}

std::optional<QUuid> movableID(const DocShown &d)
{
    if (d.kind == DocShown::Kind::card)
        return d.card.id;
    // A now item without a card also ends up with no id here, since its cardID is empty.
    if (d.kind == DocShown::Kind::now && !d.now.isTeam())
        return d.now.cardID;
    return std::nullopt;
}

QString folderName(const Store &store, const DocShown &d)
{
    switch (d.kind) {
    case DocShown::Kind::card: return store.folderOf(d.card.id).value_or(kInboxName);
    case DocShown::Kind::now:
        if (!d.now.cardID)
            return d.now.folderLabel();
        // The folder the card is in at present wins over the label the now item carries, so a move
        // made while it runs shows at once. The label serves only when the store finds no folder
        // for the card.
        return store.folderOf(*d.now.cardID).value_or(d.now.folderLabel());
    case DocShown::Kind::paused:
    case DocShown::Kind::done: return d.entry.folderName();
    case DocShown::Kind::gone: return QString();
    }
    return QString();
}

QString staticFolderLabel(const Store &store, const DocShown &d)
{
    const QString f = folderName(store, d);
    const bool entry = d.kind == DocShown::Kind::paused || d.kind == DocShown::Kind::done;
    // Only past entries get this wording; a waiting card in the inbox still shows the inbox name.
    if (entry && (f == kInboxName || f == QStringLiteral("—")))
        return QStringLiteral("폴더 없음");
    return f;
}

bool folderGlyph(const DocShown &d)
{
    return d.kind != DocShown::Kind::paused && d.kind != DocShown::Kind::done;
}

QString title(const DocShown &d)
{
    switch (d.kind) {
    case DocShown::Kind::card: return d.card.text;
    case DocShown::Kind::now: return d.now.title;
    case DocShown::Kind::paused:
    case DocShown::Kind::done: return d.entry.title;
    case DocShown::Kind::gone: return QString();
    }
    return QString();
}

// With now on 3/5, a time of 09:10 reads "오늘 09:10" for 3/5, "어제 09:10" for 3/4 and "3/1 09:10"
// for 3/1. A date after today gives a negative count and takes the M/d form too.
QString moment(const QDateTime &date, const QDateTime &now)
{
    const QString hm = Dates::string(date, QStringLiteral("HH:mm"), false);
    const qint64 days = Dates::calendarDays(date, now);
    if (days == 0)
        return QStringLiteral("오늘 ") + hm;
    if (days == 1)
        return QStringLiteral("어제 ") + hm;
    return Dates::string(date, QStringLiteral("M/d"), false) + QLatin1Char(' ') + hm;
}

QString cardWhen(const Card &c, const QDateTime &now)
{
    // A creation date ahead of the clock counts as today, so the age never reads as a negative
    // number of days.
    const qint64 d = qMax<qint64>(0, Dates::calendarDays(c.createdAt, now));
    QString age = d == 0 ? QStringLiteral("오늘") : d == 1 ? QStringLiteral("어제") : QString::number(d) + QStringLiteral("일 전");
    return Dates::string(c.createdAt, QStringLiteral("M월 d일 (E) a h:mm"), true) + QStringLiteral("  ·  ") + age;
}

When whenLine(const DocShown &d, const QDateTime &now)
{
    switch (d.kind) {
    case DocShown::Kind::card: {
        // A card never read counts from its creation. One created 20 days ago but read 2 days ago
        // is not flagged (2 > 6 fails); left unread for 7 days, it is.
        const QDateTime read = d.card.lastReadAt.value_or(d.card.createdAt);
        return {cardWhen(d.card, now), Dates::calendarDays(read, now) > 6};
    }
    case DocShown::Kind::now:
        return {Dates::string(d.now.at, QStringLiteral("HH:mm"), false) + QStringLiteral("부터  ·  지금 하는 일"), false};
    case DocShown::Kind::paused: return {moment(d.entry.endedAt, now) + QStringLiteral(" 중단"), false};
    case DocShown::Kind::done: return {moment(d.entry.endedAt, now) + QStringLiteral(" 끝냄"), false};
    case DocShown::Kind::gone: return {};
    }
    return {};
}

// Looks the text up in the store instead of using the copy in the snapshot, so a change merged in
// since then is seen. A card or entry that no longer exists gives an empty string.
QString memoText(const Store &store, const DocShown &d)
{
    switch (d.kind) {
    case DocShown::Kind::card:
        if (const std::optional<Card> c = store.card(d.card.id))
            return c->note;
        return QString();
    case DocShown::Kind::now: return store.s().now ? store.s().now->context : QString();
    case DocShown::Kind::paused:
    case DocShown::Kind::done:
        for (const HistoryItem &h : store.s().history)
            if (h.id == d.entry.id)
                return h.context;
        return QString();
    case DocShown::Kind::gone: return QString();
    }
    return QString();
}

namespace {
// The day's entry a now item became once it went (set aside or finished), if any.
std::optional<HistoryItem> entryOf(const Store &store, const NowItem &n)
{
    // Searches from the end, so if several entries share the start time, the last one in the list
    // is taken.
    for (qsizetype i = store.s().history.size() - 1; i >= 0; --i)
        if (store.s().history.at(i).at == n.at)
            return store.s().history.at(i);
    return std::nullopt;
}
} // namespace

// Follows an item through its changes: a card to the now item or its entry, a now item to its
// entry or back to its card, an entry back to its card. The result is gone only when none of these
// is found.
DocShown current(const Store &store, const DocShown &was)
{
    switch (was.kind) {
    case DocShown::Kind::card: {
        const DocShown d = resolve(store, DocSubject::card(was.card.id));
        if (d.kind != DocShown::Kind::gone)
            return d;
        // Finished without being started: the entry of the day it became. That entry names no
        // card, so it is the newest finished-at-once entry under the card's title.
        const QList<HistoryItem> &history = store.s().history;
        for (qsizetype i = history.size() - 1; i >= 0; --i) {
            const HistoryItem &h = history.at(i);
            if (h.teamID)
                continue;
            // Start equal to end marks an entry finished at once. A card done at 10:00 without
            // being started matches with 10:00 and 10:00; an entry of the same title that ran from
            // 09:30 to 10:00 does not, unless it names the card.
            if (h.cardID == was.card.id
                || (!h.cardID && h.state == HistoryState::done && h.at == h.endedAt && h.title == was.card.text))
                return resolve(store, DocSubject::past(h.id));
        }
        return d;
    }
    case DocShown::Kind::paused:
    case DocShown::Kind::done: {
        const DocShown d = resolve(store, DocSubject::past(was.entry.id));
        // Taken back (an undo of the finish): the card it ran for, where it is again.
        if (d.kind == DocShown::Kind::gone && was.entry.cardID && !was.entry.teamID)
            if (const DocShown c = resolve(store, DocSubject::card(*was.entry.cardID)); c.kind != DocShown::Kind::gone)
                return c;
        return d;
    }
    case DocShown::Kind::now:
        // The start time tells whether this is still the same item; if another has been started
        // since, the search goes on in the history.
        if (store.s().now && store.s().now->at == was.now.at)
            return resolve(store, DocSubject::now());
        if (const std::optional<HistoryItem> h = entryOf(store, was.now))
            return resolve(store, DocSubject::past(h->id));
        // A team item is not looked up among the personal cards; without an entry it ends as gone.
        if (was.now.cardID && !was.now.teamID)
            return resolve(store, DocSubject::card(*was.now.cardID));
        return {};
    case DocShown::Kind::gone: return {};
    }
    return {};
}

void writeMemo(Store &store, const DocShown &d, const QString &text)
{
    switch (d.kind) {
    case DocShown::Kind::card: store.updateNote(d.card.id, text); break;
    case DocShown::Kind::now:
        // Without this comparison, text typed for an item started at 09:00 would overwrite the
        // memo of one started at 09:40. With it, the text goes to the 09:00 entry.
        if (store.s().now && store.s().now->at == d.now.at) {
            store.updateNowContext(text);
            break;
        }
        // The item went meanwhile (set aside, finished or taken back, from here or from outside)
        // and this editor has not yet made way: what was typed goes to the day's entry it became,
        // or else to the card it ran for.
        if (const std::optional<HistoryItem> h = entryOf(store, d.now))
            store.updateHistoryContext(h->id, text);
        else if (d.now.teamID && d.now.teamCardID)
            store.setTeamCardNote(*d.now.teamID, *d.now.teamCardID, text);
        else if (d.now.cardID)
            store.updateNote(*d.now.cardID, text);
        break;
    case DocShown::Kind::paused:
    case DocShown::Kind::done: store.updateHistoryContext(d.entry.id, text); break;
    case DocShown::Kind::gone: break;
    }
}

void rename(Store &store, const DocShown &d, const QString &text)
{
    switch (d.kind) {
    case DocShown::Kind::card: store.renameCard(d.card.id, text); break;
    case DocShown::Kind::now:
        if (store.s().now && store.s().now->at == d.now.at) {
            store.renameNow(text);
            break;
        }
        // As the memo: a title still being edited when the item went is kept with it.
        if (const std::optional<HistoryItem> h = entryOf(store, d.now))
            store.renameHistory(h->id, text);
        else if (d.now.teamID && d.now.teamCardID)
            store.renameTeamCard(*d.now.teamID, *d.now.teamCardID, text);
        else if (d.now.cardID)
            store.renameCard(*d.now.cardID, text);
        break;
    case DocShown::Kind::paused:
    case DocShown::Kind::done: store.renameHistory(d.entry.id, text); break;
    case DocShown::Kind::gone: break;
    }
}

// Has a value for exactly the kinds where bar() can answer pair; done and gone have no pair of
// commands.
std::optional<Commands> commands(DocShown::Kind k)
{
    switch (k) {
    case DocShown::Kind::card: return Commands{QStringLiteral("끝냈어요"), true, QStringLiteral("지금 하기"), true};
    case DocShown::Kind::now: return Commands{QStringLiteral("나중에 하기"), false, QStringLiteral("끝냈어요"), false};
    case DocShown::Kind::paused: return Commands{QStringLiteral("끝낸 것으로"), true, QStringLiteral("이어서 하기"), true};
    default: return std::nullopt;
    }
}

Bar bar(DocShown::Kind k, bool memoFocused, bool askSwitch)
{
    // A done item is settled first because its bar stays beneath the format pill while the memo
    // has the focus. For the other kinds the pill stands alone and hides even a pending switch
    // question: card with both flags gives pill, done with both gives pillOverAsk.
    if (k == DocShown::Kind::done) {
        if (memoFocused)
            return askSwitch ? Bar::pillOverAsk : Bar::pillOverRedo;
        return askSwitch ? Bar::ask : Bar::redo;
    }
    if (memoFocused)
        return Bar::pill;
    if (askSwitch)
        return Bar::ask;
    return k == DocShown::Kind::gone ? Bar::none : Bar::pair;
}

QList<FolderRow> folderRows(const Store &store, const QString &folder, const QString &title)
{
    const std::optional<QString> suggestion = store.suggestFolder(title);
    QList<FolderRow> rows;
    auto add = [&](const QString &name) { rows.append({name, suggestion && *suggestion == name, name == folder}); };
    // An item already in the inbox gets no inbox row from here. For an item in A, with folders A
    // and B and B suggested, the rows are the inbox, A marked as current and B marked as
    // suggested.
    if (folder != kInboxName)
        add(kInboxName);
    for (const QString &name : store.s().folderOrder)
        add(name);
    return rows;
}

} // namespace varno::doc
