#pragma once
// Small painted pieces the cards share: a hairline strip and a box that rules its child.
#include <QColor>
#include <QWidget>

namespace varno::tourviews {

// A strip `height` points high filled with one colour (hairlines, dots).
class Strip : public QWidget
{
    Q_OBJECT
public:
    Strip(QColor color, int w, int h, bool round, QWidget *parent = nullptr);
    void setColor(QColor c) { m_color = c; update(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
    bool m_round;
};

// Draws a rule of `width` along its bottom edge, under its layout's content.
class RuledBox : public QWidget
{
    Q_OBJECT
public:
    RuledBox(QColor color, qreal width, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
    qreal m_width;
};

} // namespace varno::tourviews

#include "ui/kit/Shapes.h"

namespace varno::tourviews {

// The shadows the cards cast; a card's panel keeps a margin of their reach around it.
namespace Shadows {
inline kit::Shapes::Shadow paper() { return {QColor(0x14, 0x13, 0x0F, 82), 26, {0, 24}}; }
inline kit::Shapes::Shadow coach() { return {QColor(0x14, 0x13, 0x0F, 128), 22, {0, 20}}; }
inline kit::Shapes::Shadow pill() { return {QColor(0x14, 0x13, 0x0F, 115), 15, {0, 14}}; }
inline kit::Shapes::Shadow toast() { return {QColor(0x14, 0x13, 0x0F, 77), 18, {0, 14}}; }
} // namespace Shadows

// A transparent margin around one card that paints the card's shadow; the card keeps its own
// size and the host follows it.
class ShadowHost : public QWidget
{
    Q_OBJECT
public:
    ShadowHost(QWidget *card, kit::Shapes::Shadow shadow, qreal radius, QWidget *parent = nullptr);
    QWidget *card() const { return m_card; }
    int margin() const { return m_margin; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void follow();
    QWidget *m_card;
    kit::Shapes::Shadow m_shadow;
    qreal m_radius;
    int m_margin;
};

} // namespace varno::tourviews
