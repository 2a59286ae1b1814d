#pragma once
// The rows of the timeline: the painted list of past entries with its dividers, and the now row
// with its finishing morph.
#include "ui/kit/Accessible.h"
#include "ui/now/NowModel.h"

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

// Yesterday's and today's entries with the two dividers, painted; one widget for any number.
class PastList : public QWidget
{
    Q_OBJECT
public:
    struct Row {
        enum class Kind { yesterdayDivider, todayDivider, entry } kind = Kind::entry;
        HistoryItem item;
        bool faded = false; // yesterday's rows at 55 %
        bool undo = false;  // shows "되돌리기"
        int y = 0, h = 0;
    };
    explicit PastList(QWidget *parent = nullptr);
    void setContent(const Store::HistoryViews &h, bool yesterdayOpen, const std::optional<QUuid> &undoID);
    const std::vector<Row> &rows() const { return m_rows; }
    const Yesterday &yesterdayFold() const { return m_yest; }
    QSize sizeHint() const override;
    // Hit areas, in this widget's coordinates (tests click them).
    QRect rowRect(const QUuid &id) const;
    QRect undoRect(const QUuid &id) const;
    QRect toggleRect() const;

    std::function<void(const HistoryItem &)> onOpen;
    std::function<void(const HistoryItem &)> onUndo;
    std::function<void()> onToggle;

    static int entryHeight();
    static int dividerHeight();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    bool event(QEvent *e) override;

private:
    const Row *rowAt(int y) const;
    QRect hotRow(QPoint p) const;
    void moveMouse(QPoint to);
    std::optional<kit::AccessibleItem> accessibleRow(int i) const;
    std::vector<Row> m_rows;
    std::vector<int> m_entries; // indexes of the entry rows
    Yesterday m_yest;
    int m_height = 0;
    QPoint m_mouse{-1, -1};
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
    std::function<void()> onSetAside;
    std::function<void()> onFinish;
    std::function<void(qreal)> onTitleWidth;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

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
    QWidget *m_aside = nullptr;
    QWidget *m_fin = nullptr;
    qreal m_lastTitleW = -1;
};

} // namespace varno::now
