#pragma once
// What the document panel shows for its subject, as pure functions of the store: the resolved
// item, its folder, title and when line, the memo it edits and the commands that fit its state.
#include "model/Records.h"
#include "store/Store.h"

#include <QDateTime>
#include <optional>

namespace varno::doc {

// What a panel shows: a personal card, the now item, or a timeline entry.
struct DocSubject {
    enum class Kind { card, now, past } kind = Kind::now;
    QUuid id;
    static DocSubject card(const QUuid &id) { return {Kind::card, id}; }
    static DocSubject now() { return {Kind::now, {}}; }
    static DocSubject past(const QUuid &id) { return {Kind::past, id}; }
    bool operator==(const DocSubject &) const = default;
};

// The subject as the store has it now.
struct DocShown {
    enum class Kind { card, now, paused, done, gone } kind = Kind::gone;
    Card card;
    NowItem now;
    HistoryItem entry;
};
DocShown resolve(const Store &store, const DocSubject &subject);

// Whether two resolutions are one item: the same card, entry or now item, a card and the now
// item it runs as included.
bool sameItem(const DocShown &a, const DocShown &b);
// Which item a resolution is, as the controls drawn for it name it: the card's or entry's id,
// the now item's key (NowItem::key); empty when gone.
QString shownKey(const DocShown &shown);

// Where a change of what the panel shows came from: the person's own step in the panel (its
// start, resume or redo), or anything else (an assistant, the check-in card, undo, the tray, a
// team-mate, another screen).
enum class DocOrigin { panel, outside };

// What the panel shows, as one value: the subject as the store resolves it, and where the change
// that brought it came from.
struct DocValue {
    DocSubject subject;
    DocShown shown;
    DocOrigin origin = DocOrigin::outside;
};
DocValue docValue(const Store &store, const DocSubject &subject, DocOrigin origin);

// Whether the keys being typed go on into the editors built for `now` after `was`: when the same
// item goes on, or the person's own step in the panel brought it; never for another item brought
// from outside, whose editors start without the keyboard.
bool keysFollow(const DocShown &was, const DocValue &now);

// The item `was` showed, as the store has it now: a now item that went is its entry of the day
// (or the card it ran for, taken back), a card that started is the now item; gone when it is
// nowhere. What a panel holding on to the item being typed in shows meanwhile.
DocShown current(const Store &store, const DocShown &was);

// The card a folder move applies to.
std::optional<QUuid> movableID(const DocShown &d);
QString folderName(const Store &store, const DocShown &d);
// The static label of an item that cannot move: "폴더 없음" for a set-aside or finished entry
// without a folder.
QString staticFolderLabel(const Store &store, const DocShown &d);
bool folderGlyph(const DocShown &d);
QString title(const DocShown &d);

struct When {
    QString text;
    bool emphasised = false;
    bool operator==(const When &) const = default;
};
When whenLine(const DocShown &d, const QDateTime &now);
// "오늘 14:05", "어제 14:05", "3/5 14:05".
QString moment(const QDateTime &date, const QDateTime &now);
// "3월 5일 (목) 오후 2:05  ·  어제"
QString cardWhen(const Card &c, const QDateTime &now);

// The memo the panel edits, read from the store each time.
QString memoText(const Store &store, const DocShown &d);
// Writes the memo to the item it was read for (a now item that went since: to its entry of the
// day); nothing for a gone item.
void writeMemo(Store &store, const DocShown &d, const QString &text);
void rename(Store &store, const DocShown &d, const QString &text);

// The command pair of a state: secondary and primary labels; none for done and gone.
struct Commands {
    QString secondary;
    bool secondaryGlyph = false;
    QString primary;
    bool primaryIcon = false;
    bool operator==(const Commands &) const = default;
};
std::optional<Commands> commands(DocShown::Kind k);
// What the bottom of the panel shows.
enum class Bar { pair, ask, redo, pill, pillOverRedo, pillOverAsk, none };
Bar bar(DocShown::Kind k, bool memoFocused, bool askSwitch);

// The folder menu's rows: "모아둔 일" first unless that is where the card is, then every folder.
struct FolderRow {
    QString name;
    bool suggested = false;
    bool current = false;
    bool operator==(const FolderRow &) const = default;
};
QList<FolderRow> folderRows(const Store &store, const QString &folder, const QString &title);

inline const QString kDocMemoID = QStringLiteral("doc");

} // namespace varno::doc
