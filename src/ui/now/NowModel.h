#pragma once
// The now pane's decisions as pure functions of the state: widths and sizes, where the picker
// goes, which document panel shows, and what the timeline's rows and slots say.
#include "app/UIState.h"
#include "model/AppState.h"
#include "store/Store.h"

#include <QRectF>
#include <QSizeF>
#include <optional>

namespace varno::now {

struct NowStyle {
    qreal toolbarH = 44;
    qreal popW = 340;
    qreal popDefaultH = 356;
    qreal panelMin = 300, panelMax = 400, panelShare = 0.4;
    // In a narrow pane the panel gives way, down to panelFloor, so the column beside it keeps columnKeep.
    qreal panelFloor = 280, columnKeep = 268;
    qreal trailing = 56;
    qreal titleMin = 20, titleMax = 34, titleShare = 0.09;
    qreal pastTitle = 14;
    int finishMs = 420;
    int finishDelayMs = 620;
    int undoOfferMs = 10000;
    qreal pickRoomNeed = 368;
    int pickOpenDelayMs = 240;
};
inline constexpr NowStyle kNow{};

// The document panel's width for a pane `avail` wide: 40 %, kept within 300–400; in a pane too
// narrow for that and a readable column beside it, down to 280.
qreal panelWidth(qreal avail);
// The now title's size for a measured width: 34 until measured, else 9 % within 20–34.
qreal titleSize(qreal titleW);
// "지금 선택한 하나" with a now item, else "아직 없음".
QString stageHint(const AppState &s);

struct PopPlace {
    bool above = false;
    qreal x = 0, y = 0;
    qreal listMax = 300;
    bool operator==(const PopPlace &) const = default;
};
// Where the picker opens next to `anchor` in a pane of `size`. `natural` is the popover's height
// at its full list (0 before it is known: 356 is assumed); placing by the natural height rather
// than the shown one keeps the place from flipping as the list shrinks. `panelW` is the open
// document panel's width (0 when closed).
PopPlace popPlacement(const QRectF &anchor, const QSizeF &size, qreal natural, qreal panelW);

// Which document panel shows, the first rule that resolves: an entry of the timeline, a card,
// the now item.
struct DocChoice {
    enum class Kind { card, now, past } kind = Kind::now;
    QUuid id;
    bool operator==(const DocChoice &) const = default;
};
std::optional<DocChoice> docChoice(const Store &store, const UIState &ui);
// A panel is open.
bool panelOpen(const Store &store, const UIState &ui);

// The what-next prompt's headline and advice, by the entry that ended last today.
struct AskNext {
    QString headline, advice;
    bool operator==(const AskNext &) const = default;
};
AskNext askNext(const QList<HistoryItem> &today);

// Yesterday's rows while folded or open, and the toggle.
struct Yesterday {
    bool shown = false;           // yesterday has entries
    QList<HistoryItem> rows;      // the rows drawn (at 55 %)
    int hidden = 0;               // entries folded away
    QString toggle;               // "접기", "N개 더", or empty when there is none
    QString date;                 // "M월 d일" of the first entry
    bool operator==(const Yesterday &) const = default;
};
Yesterday yesterday(const Store::HistoryViews &h, bool open);
// The set-aside entry of yesterday the empty day offers to resume (the latest one).
std::optional<HistoryItem> resumeEntry(const QList<HistoryItem> &yesterday);
// The empty day's line when there is nothing to resume.
QString emptyDayText(const AppState &s, qint64 totalFiled);
// The "남은 작업들" link under a running item.
bool restVisible(const AppState &s, qint64 totalFiled, bool finishing);

// The label of the now row: "지금 하는 일 · <folder>"; the chip's team name when it is a team item
// whose team exists.
QString nowLabel(const NowItem &item);
std::optional<QString> scopeTeam(const Store &store, const NowItem &item);
// The memo preview of the now row: two lines, or the placeholder sentence.
struct NotePreview {
    QStringList lines;
    bool placeholder = false;
    bool operator==(const NotePreview &) const = default;
};
NotePreview notePreview(const QString &memo);
inline const QString kMemoPlaceholder = QStringLiteral("메모를 남겨두세요. 다시 열었을 때 바로 이어갈 수 있게.");

} // namespace varno::now
