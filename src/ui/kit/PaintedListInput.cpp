// A painted list's painting and the hand on it: rows painted, hover, presses, clicks, the
// context menu and the keyboard moves of the selection.
#include "ui/kit/PaintedList.h"

#include "ui/kit/PressRule.h"

#include <QAccessibleEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace varno::kit {


void PaintedList::updateRow(const QString &key)
{
    const QRect r = rowRect(indexOf(key));
    if (!r.isNull())
        viewport()->update(r);
}

void PaintedList::setSelectedKey(const QString &key)
{
    const int at = indexOf(key);
    const QString k = at >= 0 ? key : QString();
    if (k == m_selected)
        return;
    const QString old = m_selected;
    m_selected = k;
    updateRow(old);
    updateRow(k);
    remember(1, at);
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&ev);
    }
    Q_EMIT selectionChanged(k);
}

void PaintedList::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    if (!m_painter || m_rows.empty())
        return;
    const QRect clip = e->rect();
    const bool focused = hasFocus();
    for (int i = firstFrom(clip.top()); i < count(); ++i) {
        const QRect r = rowRect(i);
        if (r.top() > clip.bottom())
            break;
        if (r.height() <= 0 || m_rows[size_t(i)].widget)
            continue;
        const PaintedRow &row = m_rows[size_t(i)];
        keyAt(size_t(i));
        p.save();
        p.setClipRect(r);
        m_painter(RowContext{&p, r, i, row, row.key == m_hover, row.key == m_selected, row.key == m_pressed, focused});
        p.restore();
    }
}

void PaintedList::setHover(const QString &key)
{
    if (key == m_hover)
        return;
    const QString old = m_hover;
    m_hover = key;
    updateRow(old);
    updateRow(key);
    Q_EMIT hoveredChanged(key);
}

void PaintedList::rehitTest(bool hand)
{
    if (!m_mouseInside) {
        setHover(QString());
        return;
    }
    const int i = hitRow(m_mouse);
    const bool on = i >= 0 && m_rows[size_t(i)].selectable;
    const QString key = on ? row(i).key : QString();
    // Hover follows the hand: a row that came under a resting pointer (the list opened, scrolled
    // or changed there) is not hovered, so a list keeps its keyboard selection until the
    // pointer moves.
    if (!hand && key != m_hover) {
        setHover(QString());
        return;
    }
    setHover(key);
    if (on)
        remember(0, i);
}

bool PaintedList::pointerMoved(const QPoint &local, const QPoint &global)
{
    m_mouseInside = true;
    m_mouse = local;
    const bool moved = global != m_global;
    m_global = global;
    return moved;
}

bool PaintedList::viewportEvent(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Leave:
        m_mouseInside = false;
        letGo();
        rehitTest();
        break;
    case QEvent::Enter: {
        // Where the pointer is, not a move: the list may have come up under a resting pointer. (A
        // hand crossing into the list is reported as a move there too.)
        m_mouseInside = true;
        m_mouse = static_cast<QEnterEvent *>(e)->position().toPoint();
        rehitTest();
        break;
    }
    case QEvent::LayoutRequest:
        // A hosted widget asks for another height.
        if (measureWidgets()) {
            computeTops();
            relayoutScroll();
            placeWidgets();
            placeEditor();
            viewport()->update();
            m_keysValid = false;
        }
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void PaintedList::mouseMoveEvent(QMouseEvent *e)
{
    // A move reported where the pointer already was is no motion of the hand.
    rehitTest(pointerMoved(e->position().toPoint(), e->globalPosition().toPoint()));
}

void PaintedList::mousePressEvent(QMouseEvent *e)
{
    pointerMoved(e->position().toPoint(), e->globalPosition().toPoint());
    rehitTest(true);
    if (e->button() != Qt::LeftButton)
        return;
    m_anchored = !m_fit;
    const int i = hitRow(m_mouse);
    // One press per gesture: the second press of a double click (on the row that slid or
    // opened under the pointer after the first) is no click.
    const bool on = i >= 0 && m_rows[size_t(i)].selectable && pressActs(e);
    if (on)
        remember(2, i);
    m_pressed = on ? row(i).key : QString();
    updateRow(m_pressed);
}

void PaintedList::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QString pressed = m_pressed;
    m_pressed.clear();
    updateRow(pressed);
    const int i = hitRow(e->position().toPoint());
    // A click is a press and a release on the same row.
    if (!pressed.isEmpty() && i >= 0 && row(i).key == pressed)
        pressRow(pressed);
}

void PaintedList::pressRow(const QString &key)
{
    setSelectedKey(key);
    Q_EMIT clicked(key);
}

void PaintedList::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int i = hitRow(e->position().toPoint());
    if (i >= 0 && m_rows[size_t(i)].selectable)
        Q_EMIT doubleClicked(row(i).key);
}

void PaintedList::contextMenuEvent(QContextMenuEvent *e)
{
    int i = -1;
    QPoint global = e->globalPos();
    if (e->reason() == QContextMenuEvent::Keyboard) {
        i = indexOf(m_selected);
        if (i >= 0)
            global = viewport()->mapToGlobal(rowRect(i).center());
    } else {
        i = hitRow(viewport()->mapFromGlobal(e->globalPos()));
    }
    if (i < 0 || !m_rows[size_t(i)].selectable)
        return;
    Q_EMIT contextRequested(row(i).key, global);
    e->accept();
}

void PaintedList::moveSelection(int step)
{
    if (m_rows.empty())
        return;
    int i = indexOf(m_selected);
    const int n = count();
    if (i < 0)
        i = step > 0 ? -1 : n;
    const int dir = step > 0 ? 1 : -1;
    const int t = std::clamp(i + step, 0, n - 1);
    int target = -1;
    // The nearest selectable row at or past the target, else the nearest one back towards i.
    for (int j = t; j >= 0 && j < n && target < 0; j += dir)
        if (m_rows[size_t(j)].selectable)
            target = j;
    for (int j = t - dir; target < 0 && j != i && j >= 0 && j < n; j -= dir)
        if (m_rows[size_t(j)].selectable)
            target = j;
    if (target < 0)
        return;
    setSelectedKey(row(target).key);
    ensureVisible(target);
}

void PaintedList::keyPressEvent(QKeyEvent *e)
{
    m_anchored = false;
    if (keyHook && keyHook(e))
        return;
    const int page = std::max(1, visibleRange().second - visibleRange().first);
    switch (e->key()) {
    case Qt::Key_Down: moveSelection(1); break;
    case Qt::Key_Up: moveSelection(-1); break;
    case Qt::Key_PageDown: moveSelection(page); break;
    case Qt::Key_PageUp: moveSelection(-page); break;
    case Qt::Key_Home: moveSelection(-count()); break;
    case Qt::Key_End: moveSelection(count()); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_selected.isEmpty())
            Q_EMIT activated(m_selected);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        trimSlack();
        return;
    }
    trimSlack();
    e->accept();
}

} // namespace varno::kit
