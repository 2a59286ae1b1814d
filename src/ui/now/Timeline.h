#pragma once
// Today's timeline: yesterday's entries (folded), the "오늘" divider, today's finished and
// set-aside entries, the now row, and at the bottom one slot: the what-next prompt, the empty
// day, or the "남은 작업들" link. Entry rows are painted; the now row and the slots are widgets.
#include "model/AppState.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class Store;
class QVBoxLayout;

namespace varno::now {

class PastList;
class NowRow;

// What the pane hands down on every refresh.
struct TimelineState {
    bool finishing = false;
    qreal finishT = 0; // the finish morph, 0..1
    bool pickRoom = false;
    bool pickOpen = false;
    bool yesterdayOpen = false;
    std::optional<QUuid> undoID; // the entry offering undo, while the store's token still matches
    qreal titleSize = 34;
    qreal panelPad = 0; // the open panel's width, 0 when closed
};

class Timeline : public QWidget
{
    Q_OBJECT
public:
    explicit Timeline(Store &store, QWidget *parent = nullptr);

    void sync(const TimelineState &st);
    // Only the now row's morph, on every frame of the finish.
    void setFinishProgress(qreal t);
    // The pick link or the "남은 작업들" button shown now, if any.
    QWidget *pickAnchor() const { return m_anchor; }
    // The bottom slot, for scrolling it into view.
    QWidget *pickSlot() const { return m_slot; }
    PastList *pastList() const { return m_past; }
    NowRow *nowRow() const { return m_nowRow; }
    QString slotKind() const { return m_slotKind; } // "askNext", "empty", "rest" or empty

    std::function<void()> onOpenPick;
    std::function<void(const HistoryItem &)> onOpenPast;
    std::function<void(const HistoryItem &)> onUndo;
    std::function<void()> onToggleYesterday;
    std::function<void()> onOpenNowDetail;
    std::function<void()> onSetAside;
    std::function<void()> onFinish;
    std::function<void(const HistoryItem &)> onResume;
    std::function<void(qreal)> onTitleWidth;

    static constexpr int kColumnMax = 800;
    static constexpr int kSide = 40;

private:
    void setSlot(const QString &kind, QWidget *w);
    Store &m_store;
    QVBoxLayout *m_col;
    PastList *m_past;
    QPointer<NowRow> m_nowRow;
    QPointer<QWidget> m_slot;
    QPointer<QWidget> m_anchor;
    QString m_slotKind;
    QString m_slotKey;
    TimelineState m_state;
};

} // namespace varno::now
