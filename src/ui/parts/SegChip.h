#pragma once
// A folder chip of the segment strip (name and count) and the three-dot button beside it.
#include "ui/parts/PlainButton.h"

namespace varno::parts {

class SegChip : public PlainButton
{
    Q_OBJECT
public:
    // Room kept under the chip for its selected shadow; the chip itself is the top 24 points.
    static constexpr int shadowRoom = 2;
    SegChip(QString name, int count, bool on, std::function<void()> action, QWidget *parent = nullptr);
    void setCount(int count);
    void setOn(bool on);
    bool on() const { return m_on; }
    QString name() const { return m_name; }
    QString shownName() const; // cut to the chip's most room
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRectF chipRect() const;
    QColor labelColor() const; // current, with the hover fade

protected:
    bool hitButton(const QPoint &pos) const override;
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;
    // The selection comes from the caller, never from the click itself.
    void nextCheckState() override {}

private:
    void updateText();
    QString m_name;
    int m_count;
    bool m_on;
    Tween *m_fade;
};

class DotsH : public PlainButton
{
    Q_OBJECT
public:
    DotsH(bool active, std::function<void()> action, QString help = {}, QWidget *parent = nullptr);
    void setActive(bool active);
    bool active() const { return m_active; }
    QSize sizeHint() const override;
    QColor dotColor() const;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *) override;

private:
    bool m_active;
};

} // namespace varno::parts
