#pragma once
// The tray pill: a pulsing dot, the now title and a divider while there is a now item, then the
// cloud glyph and today's count, on a rounded tint. The geometry is a pure function of the
// title and the shown count (cached by the widget, so a repaint lays out no text); the paint
// reads a few animated values.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace varno::theme {
class PulseLayerView;
}

namespace varno::menubar {

class StatusModel;

struct PillStyle {
    static constexpr qreal height = 19;
    static constexpr qreal radius = 6;
    static constexpr qreal padX = 9;
    static constexpr qreal spacing = 8; // dot, title, divider, cloud group
    static constexpr qreal dot = 7;
    static constexpr qreal titleSize = 11;
    static constexpr qreal titleMax = 260;
    static constexpr qreal dividerW = 0.5;
    static constexpr qreal dividerH = 11;
    static constexpr qreal cloudW = 15;
    static constexpr qreal cloudH = 10;
    static constexpr qreal cloudGap = 5;
    static constexpr qreal countSize = 11.5;
    static constexpr qreal popScale = 1.12;
    static constexpr qreal hiddenScale = 0.6;
    static constexpr int openMs = 300;
    static constexpr int highlightMs = 200;
    static constexpr int hiddenMs = 400;
    static constexpr int popMs = 300;
    static constexpr double blinkPeriod = 1.6;
    static constexpr qreal blinkLine = 1.5;
    // The item's window holds the pill with this much room at each end.
    static constexpr qreal itemInset = 2;
    static QColor orange() { return QColor(0xE8, 0xA0, 0x62); }
};

// Where everything of one pill goes, from its left edge (origin 0, 0; height 19).
struct PillGeometry {
    QSizeF size;
    bool hasTitle = false;
    QRectF dot, title, divider, cloud, count;
    QString titleText; // elided to the title rectangle
    QString countText;
    qreal digitWidth = 0;
};

// The count's face and the width of one digit cell (every digit drawn in a cell this wide).
QFont countFont();
qreal digitCellWidth();
// The width the count text takes: one digit cell per digit.
qreal countWidth(int shown);
PillGeometry pillGeometry(const std::optional<QString> &title, int shown);

// Animated values the paint reads; 0..1 unless named otherwise.
struct PillLook {
    bool dark = false;
    qreal openT = 0;      // background brightens while the popover is open or the count bounces
    qreal highlightT = 0; // the tour's orange background
    qreal blink = 0;      // opacity of the blinking border (0 when not highlighted)
    qreal popScale = 1;   // the cloud-and-count group
    qreal hiddenT = 0;    // shrinks to 60 % and fades out
};

// Paints the pill with its top-left corner at `origin`.
void paintPill(QPainter &p, const PillGeometry &g, const PillLook &look, QPointF origin);

// The blinking border's opacity at a wall-clock time, in step with every other clock.
qreal blinkOpacity(qint64 msecsSinceEpoch);

// The point where a "+1" lands for an item of rectangle `item` (global coordinates): the
// cloud's centre, measured for the count the pill shows.
QPointF cloudPointIn(const QRectF &item, int shown);

// The pill as a widget: renders a StatusModel, centred vertically in whatever height it gets.
class StatusPillView : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPillView(StatusModel &model, QWidget *parent = nullptr);
    ~StatusPillView() override;

    // The pill's own size (without the item's insets).
    QSizeF pillSize() const { return m_geometry.size; }
    const PillGeometry &geometry() const { return m_geometry; }
    QSize sizeHint() const override;
    void setDark(bool dark);
    // Where the pill sits inside the widget.
    QRectF pillRect() const;

    // Renders the current state into an image (shots, benchmarks).
    void render(QPainter &p, QPointF origin) const;
    // Where a screen reader finds the item, for a window whose place only the tray knows (none:
    // the toolkit's idea of it).
    void setScreenRect(std::function<std::optional<QRect>()> where);

Q_SIGNALS:
    void pressed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void relayout();
    void onModelChanged();
    void animate(QVariantAnimation &a, qreal to, int ms, const QEasingCurve &curve);
    void placePulse();

    StatusModel &m_model;
    PillGeometry m_geometry;
    std::optional<QString> m_laidTitle;
    int m_laidCount = -1;
    bool m_dark = false;
    QVariantAnimation m_open, m_highlight, m_hidden, m_pop;
    QTimer m_blink;
    theme::PulseLayerView *m_pulse = nullptr;
};

} // namespace varno::menubar
