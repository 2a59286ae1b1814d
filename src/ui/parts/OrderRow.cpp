/*
 * Draws one row of a reorderable list and turns keys, clicks and pointer moves on it into calls on
 * the sheet. The row itself changes no list: it passes on its name, or itself for a drag, and the
 * sheet moves, renames or opens the menu. While a rename editor is set, the row paints the accent
 * box in place of its name and starts no move, drag or rename. The mouse handlers share the press
 * point: a left press sets it, a drag uses it up, and a release clears it to (-1, -1).
 */
#include "ui/parts/OrderRow.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/OrderSheet.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace varno::parts {

namespace {

void paintGrip(QPainter &p, QPointF topLeft)
{
    // Three rows of two dots, 2.2 across and 1.8 apart, centred in 8 × 12.
    const qreal d = 2.2, g = 1.8;
    // 6.2 wide and 10.2 high, so the dots start 0.9 in from the left and 0.9 down from the top of
    // the 8 × 12 box.
    const qreal w = 2 * d + g, h = 3 * d + 2 * g;
    const QPointF o = topLeft + QPointF((8 - w) / 2, (12 - h) / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(T::dim5());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            p.drawEllipse(QRectF(o.x() + c * (d + g), o.y() + r * (d + g), d, d));
}

} // namespace

void paintOrderEditBox(QPainter &p, const QRectF &r)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(kit::Shapes::continuousRect(r, OrderStyle::rowRadius), accentWash(OrderStyle::editWash));
    p.setPen(QPen(accentWash(OrderStyle::editEdge), 1));
    p.drawPath(kit::Shapes::insetStrokePath(r, OrderStyle::rowRadius, 1));
    p.setPen(Qt::NoPen);
}

// The name is fixed for the row's life and is the key the sheet finds it by; a renamed entry gets
// a new row in OrderSheet::rebuild().
OrderRowView::OrderRowView(OrderSheet *sheet, QString name, int count)
    : QWidget(sheet), m_sheet(sheet), m_name(std::move(name)), m_count(count)
{
    // The sheet tells its rows by this object name and then casts to OrderRowView, so no other
    // kind of widget inside it may carry the name.
    setObjectName(QStringLiteral("orderRow"));
    setFixedHeight(OrderStyle::rowH);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_name);
    // Read with its count; a press renames it, as a double click does; the drag is two actions.
    kit::AccessibleControl a{QAccessible::ListItem, [this] { return m_name; }, {},
                             [this] { m_sheet->startRename(m_name); }};
    a.actions = {{QStringLiteral("위로 옮기기"), QStringLiteral("Alt+Up"), [this] { m_sheet->moveRow(m_name, -1); }},
                 {QStringLiteral("아래로 옮기기"), QStringLiteral("Alt+Down"), [this] { m_sheet->moveRow(m_name, 1); }},
                 {QAccessibleActionInterface::showMenuAction(), QStringLiteral("Shift+F10"), [this] { openMenuHere(); }}};
    kit::setAccessible(this, std::move(a));
}

void OrderRowView::setCount(int c)
{
    if (c != m_count) {
        m_count = c;
        update();
    }
    // Set even when the count is unchanged: a new row already holds its count, and this first call
    // is what gives it a description.
    setAccessibleDescription(QString::number(m_count));
}

void OrderRowView::setEditor(text::RuledField *f)
{
    m_editor = f;
    if (f) {
        f->setParent(this);
        f->show();
        placeEditor();
    }
    update();
}

void OrderRowView::enterEvent(QEnterEvent *)
{
    m_h = true;
    update();
}

void OrderRowView::leaveEvent(QEvent *)
{
    m_h = false;
    update();
}

void OrderRowView::focusInEvent(QFocusEvent *e)
{
    // Any reason but the mouse counts, so the sheet's own setFocus() calls, made with Tab or Other
    // as the reason, bring up the ring too.
    m_keyFocus = e->reason() != Qt::MouseFocusReason;
    update();
    QWidget::focusInEvent(e);
}

void OrderRowView::focusOutEvent(QFocusEvent *e)
{
    m_keyFocus = false;
    update();
    QWidget::focusOutEvent(e);
}

void OrderRowView::keyPressEvent(QKeyEvent *e)
{
    // Qt marks arrow keys with the keypad flag on macOS; left in, it would make the modifier tests
    // below fail.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    const int by = key == Qt::Key_Up ? -1 : 1;
    if (m_editor) {
        QWidget::keyPressEvent(e);
    } else if (vertical && mods == Qt::AltModifier) {
        m_sheet->moveRow(m_name, by);
    } else if (vertical && mods == Qt::NoModifier) {
        m_sheet->focusRow(m_name, by);
    } else if ((key == Qt::Key_Menu && mods == Qt::NoModifier) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        openMenuHere();
    } else if ((key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        m_sheet->startRename(m_name);
    } else {
        QWidget::keyPressEvent(e); // Escape and the rest go on to the sheet and the window
    }
}

void OrderRowView::openMenuHere()
{
    m_sheet->openMenu(m_name, mapToGlobal(QPoint(OrderStyle::lead + 8 + OrderStyle::gap, height() / 2)));
}

void OrderRowView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_press = e->position().toPoint();
}

void OrderRowView::mouseMoveEvent(QMouseEvent *e)
{
    if (m_editor || !(e->buttons() & Qt::LeftButton) || m_press.x() < 0)
        return;
    if ((e->position().toPoint() - m_press).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the call, which returns when the drag is over: the release that ends it
        // may not reach this row, and a stale point could start a second drag on the next move.
        m_press = QPoint(-1, -1);
        m_sheet->beginDrag(this);
    }
}

void OrderRowView::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && !m_editor)
        m_sheet->startRename(m_name);
}

void OrderRowView::contextMenuEvent(QContextMenuEvent *e)
{
    m_sheet->openMenu(m_name, e->globalPos());
}

void OrderRowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    if (m_editor) {
        paintOrderEditBox(p, r);
    } else {
        const bool dragged = m_sheet->dragging() && *m_sheet->dragging() == m_name;
        const QPainterPath box = kit::Shapes::continuousRect(r, OrderStyle::rowRadius);
        if (dragged)
            p.fillPath(box, accentWash(OrderStyle::dragTint));
        else if (m_h || (m_keyFocus && hasFocus()))
            p.fillPath(box, inkAt(OrderStyle::hoverWash));
        if (m_keyFocus && hasFocus()) {
            p.setPen(QPen(accentWash(OrderStyle::editEdge), 1));
            p.drawPath(kit::Shapes::insetStrokePath(r, OrderStyle::rowRadius, 1));
            p.setPen(Qt::NoPen);
        }
    }
    paintGrip(p, QPointF(OrderStyle::lead, (height() - 12) / 2.0));
    const QFont cf = monoFont(OrderStyle::countSize);
    const QFontMetricsF cfm(cf);
    const QString count = QString::number(m_count);
    const qreal cw = cfm.horizontalAdvance(count);
    p.setFont(cf);
    p.setPen(T::dim3());
    p.drawText(QRectF(width() - OrderStyle::trail - cw, 0, cw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, count);
    if (m_editor)
        return;
    const QFont nf = Font::sans(OrderStyle::nameSize);
    const qreal x = OrderStyle::lead + 8 + OrderStyle::gap;
    // In a row 248 wide with a count 12 wide, the name starts at 23 and gets 248 - 23 - 9 - 12 - 9
    // = 195 before it is elided.
    const qreal w = width() - x - OrderStyle::trail - cw - OrderStyle::gap;
    p.setFont(nf);
    p.setPen(T::ink());
    p.drawText(QRectF(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(nf).elidedText(flatLine(m_name), Qt::ElideRight, w));
}

void OrderRowView::placeEditor()
{
    if (!m_editor)
        return;
    const int x = OrderStyle::lead + 8 + OrderStyle::gap;
    // A fixed allowance for the count, not its measured width: a row 248 wide gives the editor 248
    // - 23 - 9 - 30 = 186.
    const int cw = 30;
    const int h = m_editor->height();
    m_editor->setGeometry(x, (height() - h) / 2, width() - x - OrderStyle::trail - cw, h);
}

} // namespace varno::parts
