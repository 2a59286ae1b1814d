#pragma once
// Today's timeline: yesterday's entries (folded), the "오늘" divider, today's finished and
// set-aside entries, the now row, and at the bottom one slot: the what-next prompt, the empty
// day, or the "남은 작업들" link. Entry rows are painted; the now row and the slots are widgets.
// Everything shown comes from the timeline's value; presses go back through the callbacks.
#include "ui/now/TimelineModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace varno::now {

class PastList;
class NowRow;
class ClockLabel;

class Timeline : public QWidget
{
    Q_OBJECT
public:
    explicit Timeline(QWidget *parent = nullptr);

    void sync(const TimelineValue &v);
    const TimelineValue &value() const { return m_value; }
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
    std::function<void()> onOpenNowMemo;
    std::function<void(const QString &item)> onSetAside;
    std::function<void(const QString &item)> onFinish;
    std::function<void(const HistoryItem &)> onResume;
    std::function<void(qreal)> onTitleWidth;

    static constexpr int kColumnMax = 800;
    static constexpr int kSide = 40;
    static constexpr int kSideNarrow = 24, kNarrowRoom = 320;

private:
    void setSlot(const QString &kind, QWidget *w);
    QWidget *makeSlot(const TimelineValue &v);
    QVBoxLayout *m_col;
    PastList *m_past;
    QPointer<NowRow> m_nowRow;
    QPointer<QWidget> m_slot;
    QPointer<QWidget> m_anchor;
    QString m_slotKind;
    TimelineSlot m_slotShown;
    bool m_slotOpen = false;
    qreal m_slotTitleSize = 0;
    QPointer<ClockLabel> m_clock;
    TimelineValue m_value;
};

} // namespace varno::now
