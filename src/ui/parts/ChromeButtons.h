#pragma once
// Controls of the window chrome: the square icon button, the sidebar glyph, the pill with the
// number of stale cards and the round floating capture button.
#include "ui/parts/PlainButton.h"

#include <QPointer>

class QPainter;

namespace varno::parts {

// Paints a label into the button's frame in the given foreground colour.
using LabelPainter = std::function<void(QPainter &, const QRectF &frame, const QColor &fg)>;

class IconButton : public PlainButton
{
    Q_OBJECT
public:
    // The label is painted centred in a frame of `size`; the whole frame takes clicks.
    IconButton(QSizeF size, QString help, std::function<void()> action, LabelPainter label, QWidget *parent = nullptr);
    // A label widget instead: centred, clicks pass through it, and its palette's text colour
    // follows the hover (ink over, dim otherwise); a label with colours of its own keeps them.
    IconButton(QSizeF size, QString help, std::function<void()> action, QWidget *label, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QColor foreground() const;

protected:
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void init(const QString &help);
    void applyForeground();
    QSizeF m_size;
    LabelPainter m_paint;
    QPointer<QWidget> m_label;
};

// The sidebar glyph: an 11 × 10 rounded frame with a bar left of the centre.
void paintSidebarIcon(QPainter &p, const QRectF &frame, const QColor &c);

class SidebarIcon : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarIcon(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The painter form, for an IconButton label.
    static LabelPainter painter();

protected:
    void paintEvent(QPaintEvent *) override;
};

class ReviewPill : public PlainButton
{
    Q_OBJECT
public:
    ReviewPill(int count, std::function<void()> action, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static QString label();

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *) override;

private:
    int m_count;
};

class CaptureFab : public PlainButton
{
    Q_OBJECT
public:
    static constexpr qreal diameter = 44;
    static constexpr qreal inset = 22; // from the pane column's bottom and right edges
    // The widget's room around the circle for its shadow; a press or a wheel turn there reaches
    // what lies beneath (the rows of the list).
    static constexpr qreal shadowRoom = 34;
    // The room a pane under the button leaves after its scrolled content, so that its last row
    // scrolls clear of the whole button, its shadow's room included.
    static constexpr int clearance = int(inset + diameter + shadowRoom) + 8;
    explicit CaptureFab(std::function<void()> action, QWidget *parent = nullptr);
    // The circle inside the widget (the widget keeps room around it for the shadow).
    QRectF circle() const;
    // The widget geometry that puts the circle `inset` in from the bottom-right of `area`.
    QRect geometryIn(const QRect &area) const;
    QSize sizeHint() const override;
    qreal lift() const; // 0 at rest, 1 fully hovered, for tests

protected:
    bool hitButton(const QPoint &pos) const override;
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;

private:
    class Tween *m_fade;
};

} // namespace varno::parts
