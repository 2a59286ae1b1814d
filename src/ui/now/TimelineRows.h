#pragma once
// The rows of the timeline: the painted list of past entries with its dividers, and the now row
// with its finishing morph. Both read only the timeline's value.
#include "ui/kit/PaintedList.h"
#include "ui/now/TimelineModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace varno::parts {
class PulseDot;
class ScopeChip;
class NoteLine;
class UnderlinedAction;
class OneLine;
} // namespace varno::parts
namespace varno::theme {
class HoverText;
}

namespace varno::now {

// The grid every row shares: a 42 time column, 14, an 11 rail column, 14, the content.
struct Grid {
    static constexpr int time = 42, gap = 14, rail = 11;
    static constexpr int content = time + gap + rail + gap; // 67
    static constexpr qreal railCentre = time + gap + rail / 2.0;
};

// Yesterday's and today's entries with the two dividers, on the kit's painted list at its full
// height inside the pane's scrolling; only the rows the pane shows are read out.
class PastList : public kit::PaintedList
{
    Q_OBJECT
public:
    explicit PastList(QWidget *parent = nullptr);
    // The rows and yesterday's fold of the timeline's value.
    void setRows(const std::vector<PastRow> &rows, const Yesterday &fold);
    const std::vector<PastRow> &rows() const { return m_rows; }
    const Yesterday &yesterdayFold() const { return m_yest; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Hit areas, in the list's coordinates (tests click them on its viewport).
    QRect entryRect(const QUuid &id) const;
    QRect undoRect(const QUuid &id) const;
    QRect toggleRect() const;

    std::function<void(const HistoryItem &)> onOpen;
    std::function<void(const HistoryItem &)> onUndo;
    std::function<void()> onToggle;

    static int entryHeight();
    static int dividerHeight();

protected:
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    bool viewportEvent(QEvent *e) override;

private:
    const PastRow *rowOf(int index) const;
    const PastRow *entry(const QString &key) const;
    void paintRow(const kit::RowContext &c) const;
    QString hotRow(QPoint p) const;
    void moveMouse(QPoint to);
    std::vector<kit::AccessibleItem> links(const kit::PaintedRow &row, const QRect &rect) const;
    std::vector<PastRow> m_rows;
    Yesterday m_yest;
    QPoint m_mouse{-1, -1};
    bool m_linkPressed = false; // the fold's toggle or an undo link took the press (one per gesture)
};

// The current item as the last entry of today.
class NowRow : public QWidget
{
    Q_OBJECT
public:
    NowRow(QWidget *parent = nullptr);
    void setItem(const NowItem &item, const std::optional<QString> &team, qreal titleSize);
    // The finish morph: 0 running, 1 finished look.
    void setProgress(qreal t);
    qreal progress() const { return m_t; }
    const NowItem &item() const { return m_item; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    // The title's place and size now (tests check the morph keeps its top-left fixed).
    QRectF titleRect() const;
    qreal titleScale() const;
    QWidget *memoView() const;
    QWidget *actionsView() const;

    std::function<void()> onOpen;
    std::function<void()> onOpenMemo; // the memo line: the panel, with the memo taking the keys
    // With the item the row showed at the press (NowItem::key).
    std::function<void(const QString &item)> onSetAside;
    std::function<void(const QString &item)> onFinish;
    std::function<void(qreal)> onTitleWidth;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void place();
    int titleHeight(int width) const;
    bool actionsWrap(int contentW) const;
    int actionsHeight(int contentW) const;
    void placeActions(int contentW);
    NowItem m_item;
    qreal m_titleSize = 34;
    qreal m_t = 0;
    parts::PulseDot *m_dot;
    parts::OneLine *m_label;
    parts::ScopeChip *m_chip;
    QWidget *m_title;
    parts::NoteLine *m_note;
    QWidget *m_actions;
    theme::HoverText *m_aside = nullptr;
    parts::UnderlinedAction *m_fin = nullptr;
    qreal m_lastTitleW = -1;
};

} // namespace varno::now
