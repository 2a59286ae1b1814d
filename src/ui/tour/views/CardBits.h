#pragma once
// Small painted pieces the cards share: a hairline strip and a box that rules its child.
#include <QColor>
#include <QWidget>

namespace tourviews {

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

} // namespace tourviews
