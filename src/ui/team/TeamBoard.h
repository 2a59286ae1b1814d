#pragma once

// The board strip of the status screen: today's finished count, a bar of the open cards by
// who is on them, and a legend or the count of open cards with a link to the unassigned ones.
#include "ui/team/TeamModel.h"

#include <QWidget>

#include <functional>

namespace varno::teamui {

class BoardView : public QWidget
{
    Q_OBJECT
public:
    explicit BoardView(QWidget *parent = nullptr);
    void setCounts(const BoardCounts &c);
    const BoardCounts &counts() const { return m_c; }
    // The link to the cards without an assignee.
    std::function<void()> onUnassigned;
    QRectF linkRect() const { return linkArea(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    // The three segments' rectangles (empty when the bar is one grey bar).
    QList<QRectF> segments() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    // Where line 3 sits and where its link is drawn (empty without one), from the counts.
    QRectF line3() const;
    QRectF linkArea() const;

    BoardCounts m_c;
    QRectF m_link;
};

} // namespace varno::teamui
