#pragma once
// The team card panel's painted buttons: the folder button and the assignee row, and the rows of
// the assignee menu. Shared by the panel and its menus.
#include "ui/parts/ChromeButtons.h"

#include <QAccessible>
#include <QPainter>

#include <functional>

namespace varno::teamui::detail {

// A button that opens a menu, as assistive technology reads it.
inline QAccessible::State menuState(bool open)
{
    QAccessible::State s;
    s.hasPopup = true;
    s.expandable = true;
    s.expanded = open;
    s.collapsed = !open;
    return s;
}

// A painted control whose look is a function of its state.
class PaintButton : public parts::PlainButton
{
public:
    using Paint = std::function<void(QPainter &, const QRectF &, bool hovered)>;
    PaintButton(QSize size, std::function<void()> action, Paint paint)
        : parts::PlainButton(std::move(action)), m_paint(std::move(paint))
    {
        setFixedSize(size);
    }
    void setPaint(Paint p)
    {
        m_paint = std::move(p);
        update();
    }

protected:
    void hoverChanged(bool) override { update(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_paint)
            m_paint(p, QRectF(rect()), hovered());
    }

private:
    Paint m_paint;
};

} // namespace varno::teamui::detail
