#pragma once
// The frame of popover cards: window paper in a continuous rounded rectangle, a hairline edge
// inside it and a soft shadow below.
#include <QMargins>
#include <QWidget>

class QPainter;
class QVBoxLayout;

namespace varno::parts {

// Paints shadow, fill and edge of a card occupying `card`.
void paintPopoverChrome(QPainter &p, const QRectF &card, qreal radius);
// Room the shadow needs around the card, per side.
QMargins popoverShadowMargins();

// A card with that frame. The widget keeps transparent room for the shadow around the card;
// content goes into layout(), which already sits on the card.
class PopoverFrame : public QWidget
{
    Q_OBJECT
public:
    explicit PopoverFrame(qreal radius, QWidget *parent = nullptr);
    QVBoxLayout *cardLayout() const { return m_layout; }
    QRect cardRect() const;
    // The widget geometry whose card lies at `card` (in parent coordinates).
    QRect geometryForCard(const QRect &card) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_radius;
    QVBoxLayout *m_layout;
};

} // namespace varno::parts
